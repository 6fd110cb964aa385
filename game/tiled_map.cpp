// Tile-map reader. It keeps the layout rules of the format (any non-digit separates
// numbers, "[layer]" inside the header part is not a layer, surplus numbers are
// ignored) and is strict where a loose read would hurt later: keys only at line
// starts in the header, the size of the opened file (the media archive too), the
// last number of the file kept, and a map too small for the game refused at load.
#include "game/tiled_map.h"

#include <string_view>

#include "core/error.h"
#include "files/file_stream.h"
#include "files/media_archive.h"

TiledMap game_map;
RtString game_map_text;
RtString game_map_header_text;
RtArray<int32_t> game_map_layer_starts;

namespace {

const char* g_last_error = "";

std::string_view text_view(const RtString& s) { return std::string_view(s.data, s.length); }

int32_t find_from(std::string_view text, std::string_view needle, size_t start) {
    if (start >= text.size()) return -1;
    size_t p = text.find(needle, start);
    return p == std::string_view::npos ? -1 : int32_t(p);
}

int32_t fail(const char* why) {
    g_last_error = why;
    return 0;
}

void map_reset() {
    game_map.width = game_map.height = game_map.layer_count = 0;
    array_dim_records(&game_map.layers, 0);
}

}  // namespace

const char* tiled_map_last_error() { return g_last_error; }

void tiled_map_report_error(const char* message) {
    RtString line(message);
    error_log_append(message);
    error_log_append("\n");
    stderr_print(&line);
    stderr_print_cstr("\n");
}

bool tiled_map_is_digit(char c) { return c >= '0' && c <= '9'; }

int32_t tiled_map_read_file(const char* path) {
    string_assign_cstr(&game_map_text, "");
    // A file on disk wins; otherwise the archive appended to the executable.
    char resolved[MEDIA_NAME_MAX];
    const char* name = path;
    if (MediaArchive::resolve(media_archive_memory, path, resolved, true) && resolved[0]) name = resolved;
    FileStream stream{};
    if (!stream.open_read(name)) return fail("Could not open file");
    uint64_t size = stream.file_size();
    if (size > uint64_t(1) << 28) {
        stream.close();
        return fail("Could not open file");
    }
    char* buf = string_get_buffer(&game_map_text, uint32_t(size));
    bool ok = size == 0 || stream.read(buf, int64_t(size));
    stream.close();
    if (!ok) {
        string_assign_cstr(&game_map_text, "");
        return fail("Could not open file");
    }
    buf[size] = 0;
    game_map_text.length = uint32_t(size);
    return 1;
}

int32_t tiled_map_find_header() {
    std::string_view text = text_view(game_map_text);
    if (text.find("[header]") == std::string_view::npos) return -1;
    int32_t e = find_from(text, "[tilesets]", 0);
    if (e < 0) e = find_from(text, "[layer]", 0);
    if (e < 0) e = int32_t(text.size());
    game_map_header_text = RtString(game_map_text.data, uint32_t(e));
    return e;
}

int32_t tiled_map_header_int(const char* key) {
    // Only a key that begins a line of the header part counts, so "tilewidth="
    // is never read as "width=".
    std::string_view header = text_view(game_map_header_text), k(key);
    for (size_t p = header.find(k); p != std::string_view::npos; p = header.find(k, p + 1)) {
        if (p != 0 && header[p - 1] != '\n' && header[p - 1] != '\r') continue;
        int64_t value = 0;
        for (size_t i = p + k.size(); i < header.size() && tiled_map_is_digit(header[i]); ++i) {
            value = value * 10 + (header[i] - '0');
            if (value > INT32_MAX) value = INT32_MAX;
        }
        return int32_t(value);
    }
    return 0;
}

void tiled_map_read_size() {
    game_map.width = tiled_map_header_int("width=");
    game_map.height = tiled_map_header_int("height=");
}

int32_t tiled_map_find_layers() {
    std::string_view text = text_view(game_map_text);
    // Counted first and sized once: growing the list by one per marker copies it each time, and a
    // file of a million markers would then take hours before the size check could refuse it.
    int32_t count = 0;
    for (size_t start = game_map_header_text.length, p;
         start < text.size() && (p = text.find("[layer]", start)) != std::string_view::npos; start = p + 7)
        ++count;
    array_dim_int(&game_map_layer_starts, count > 0 ? count : 1, 0, 0, 0);
    int32_t n = 0;
    for (int32_t p, start = int32_t(game_map_header_text.length);
         size_t(start) < text.size() && (p = find_from(text, "[layer]", size_t(start))) >= 0; start = p + 7)
        game_map_layer_starts.at(n++) = p + 7;
    return count;
}

RtString tiled_map_layer_type(const RtString& text) {
    std::string_view t = text_view(text);
    int32_t p = find_from(t, "type=", 0);
    if (p < 0) return RtString();
    size_t s = size_t(p) + 5;
    if (s >= t.size()) return RtString();
    int32_t e = find_from(t, "data=", s);
    size_t end = e < 0 ? t.size() : size_t(e);
    std::string_view v = t.substr(s, end - s);
    const char* blanks = " \t\r\n\f\v";
    size_t a = v.find_first_not_of(blanks);
    if (a == std::string_view::npos) return RtString();
    size_t b = v.find_last_not_of(blanks);
    v = v.substr(a, b - a + 1);
    return RtString(v.data(), uint32_t(v.size()));
}

int64_t tiled_map_parse_layer_data(int32_t n, const RtString& text) {
    std::string_view t = text_view(text);
    int32_t p = find_from(t, "data=", 0);
    if (p < 0) return 0;
    const int32_t w = game_map.width, h = game_map.height;
    if (w <= 0 || h <= 0) return 0;
    RtArray<int32_t>& data = game_map.layers.at(n).data;
    int32_t x = 0, y = 0;
    int64_t stored = 0, pending = -1;
    auto store = [&]() {
        data.at(x, y) = int32_t(pending);
        pending = -1;
        ++stored;
        if (++x == w) x = 0, ++y;
    };
    for (size_t i = size_t(p) + 5; i < t.size() && y < h; ++i) {
        char c = t[i];
        if (tiled_map_is_digit(c)) {
            pending = (pending < 0 ? 0 : pending) * 10 + (c - '0');
            if (pending > INT32_MAX) pending = INT32_MAX;
        } else if (pending >= 0) {
            store();
        }
    }
    if (pending >= 0 && y < h) store();  // a file may end right after its last number
    return stored;
}

int64_t tiled_map_parse_layer(int32_t n, const RtString& text) {
    MapLayer& layer = game_map.layers.at(n);
    layer.type = tiled_map_layer_type(text);
    if (game_map.width > 0 && game_map.height > 0)
        array_dim_int_exact(&layer.data, game_map.width, game_map.height, 0, 0);
    return tiled_map_parse_layer_data(n, text);
}

int64_t tiled_map_parse_layer_n(int32_t n) {
    int32_t begin = game_map_layer_starts.at(n);
    int32_t end = n + 1 < game_map.layer_count ? game_map_layer_starts.at(n + 1) : int32_t(game_map_text.length);
    return tiled_map_parse_layer(n, RtString(game_map_text.data + begin, uint32_t(end - begin)));
}

int32_t tiled_map_parse_all_layers() {
    game_map.layer_count = tiled_map_find_layers();
    array_dim_records(&game_map.layers, game_map.layer_count);
    int32_t complete = 0;
    const int64_t cells = int64_t(game_map.width) * game_map.height;
    for (int32_t n = 0; n < game_map.layer_count; ++n)
        if (tiled_map_parse_layer_n(n) >= cells && cells > 0) ++complete;
    return complete;
}

int32_t tiled_map_parse_text() {
    if (tiled_map_find_header() < 0) return fail("FAILED TO GET HEADER");
    tiled_map_read_size();
    const int64_t cells = int64_t(game_map.width) * game_map.height;
    if (game_map.width < MAP_MIN_WIDTH || game_map.height < MAP_MIN_HEIGHT || cells > MAP_MAX_CELLS) {
        int32_t w = game_map.width, h = game_map.height;
        map_reset();
        game_map.width = w, game_map.height = h;
        return fail("MAP SIZE NOT PLAYABLE");
    }
    // Every layer holds all cells: refuse before allocating what a flood of
    // "[layer]" markers would ask for.
    if (int64_t(tiled_map_find_layers()) * cells > MAP_MAX_TOTAL_CELLS) {
        map_reset();
        return fail("MAP TOO LARGE");
    }
    int32_t complete = tiled_map_parse_all_layers();
    if (game_map.layer_count == 0) return fail("FAILED TO FIND LAYERS");
    if (game_map.layer_count < MAP_MIN_LAYERS) return fail("TOO FEW LAYERS");
    if (complete < game_map.layer_count) return fail("LAYER DATA INCOMPLETE");
    return 1;
}

int32_t tiled_map_load(const char* path) {
    g_last_error = "";
    map_reset();
    if (!tiled_map_read_file(path)) return 0;
    return tiled_map_parse_text();
}
