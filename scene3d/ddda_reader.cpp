// Parsing and conversion of "DDDA" text models. The text is read in chunks
// through FileStream; every count is checked against the bytes left before
// anything is allocated for it, and data ending inside a counted loop is a
// read error, so a short or hostile file ends at once.
#include "scene3d/ddda_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/error.h"
#include "core/number_text.h"
#include "files/file_stream.h"
#include "scene3d/mesh_containers.h"

// ---- numbers ----------------------------------------------------------------

namespace {

// Turns the text of a model into a DddaModel, and that into frames of mesh vertices. Bytes pass
// from ByteSource to Tokenizer, which cuts them into tokens, and read_structure asks for numbers
// in a fixed order: tag, version, uvs, faces, frames. indices_valid then checks the finished model
// against itself, since the faces are read before the frames they index. ddda_convert_to_mesh uses
// the indices without checking them again, so it must be given a model for which ddda_read
// returned true.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

float ddda_number_value(const char* t, size_t n) {
    size_t i = 0;
    bool negative = false;
    if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // The sign is kept apart because from_chars does not take a leading plus. "+1.5e3x" hands over
    // "1.5e3" and gives 1500.
    const size_t start = i;
    size_t digits = 0;
    while (i < n && is_digit(t[i])) ++i, ++digits;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && is_digit(t[i])) ++i, ++digits;
    }
    // digits counts both sides of the point, so ".5" and "5." are numbers, while "-", "." and
    // "abc" end here as 0.
    if (digits == 0) return 0.0f;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        // The exponent is scanned with j and taken into i only once a digit is seen, so "2e" and
        // "2e+" read as 2.
        size_t j = i + 1;
        if (j < n && (t[j] == '+' || t[j] == '-')) ++j;
        if (j < n && is_digit(t[j])) {
            while (j < n && is_digit(t[j])) ++j;
            i = j;
        }
    }
    double value = 0.0;
    const auto res = std::from_chars(t + start, t + i, value, std::chars_format::general);
    // from_chars reports too large and too small values with the same error and leaves value
    // unchanged, so the text decides: "1e999" becomes infinity and "1e-999" becomes 0.
    if (res.ec == std::errc::result_out_of_range)
        value = number_text_overflows(t + start, t + i) ? HUGE_VAL : 0.0;
    else if (res.ec != std::errc())
        value = 0.0;
    return static_cast<float>(negative ? -value : value);
}

// ---- tokens -------------------------------------------------------------------

namespace {

// Bytes of a FileStream taken a chunk at a time.
class ByteSource {
public:
    explicit ByteSource(FileStream* s) : s_(s) {}
    int get() {
        // fill overwrites the buffer, so it runs only once the last byte was handed out. Bytes
        // come back as 0 to 255, which keeps -1 free for the end of the data or a failed read.
        if (pos_ == len_ && !fill()) return -1;
        return buf_[pos_++];
    }
    // Includes the unread part of the buffer; without it can_hold would refuse a small file, which
    // sits in the buffer whole after the first read.
    uint64_t bytes_left() const { return stream_left() + (len_ - pos_); }

private:
    // Both numbers are unsigned, so a position past the size would wrap to a huge remainder
    // without the comparison.
    uint64_t stream_left() const { return s_->size > s_->position ? s_->size - s_->position : 0; }
    bool fill() {
        const uint64_t left = stream_left();
        if (left == 0) return false;
        const size_t n = left < sizeof buf_ ? static_cast<size_t>(left) : sizeof buf_;
        if (!s_->read(buf_, static_cast<int64_t>(n))) return false;
        pos_ = 0;
        len_ = n;
        return true;
    }
    // Borrowed: ddda_read opens the stream and closes it after parsing.
    FileStream* s_;
    uint8_t buf_[1 << 16];
    size_t pos_ = 0, len_ = 0;
};

enum class Token { found, end, too_long };

class Tokenizer {
public:
    explicit Tokenizer(FileStream* s) : bytes_(s) {}

    // The next token into text_/length_.
    Token next() {
        length_ = 0;
        // Counts the separators and token bytes of this call together; the 1024th gives too_long.
        // So length_ stays within 1023 and the closing zero fits in text_.
        int used = 0;
        bool started = false;
        for (;;) {
            const int c = bytes_.get();
            if (c < 0) break;
            if (c == '#') {
                // A comment runs to its line end whatever its length and
                // takes no room in the token buffer.
                skip_line();
                // A comment also ends a token: "12#x" with "34" on the next line gives 12, then
                // 34.
                if (started) break;
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                if (started) break;
                if (++used > DDDA_TOKEN_MAX) return Token::too_long;
                continue;
            }
            if (++used > DDDA_TOKEN_MAX) return Token::too_long;
            text_[length_++] = static_cast<char>(c);
            started = true;
        }
        text_[length_] = 0;
        return started ? Token::found : Token::end;
    }

    // A number outside any counted loop: the end of the data reads as 0.
    bool number_or_zero(float* out) {
        const Token t = next();
        if (t == Token::too_long) return false;
        *out = t == Token::found ? ddda_number_value(text_, length_) : 0.0f;
        return true;
    }
    // A number inside a counted loop: the data must not end here.
    bool number(float* out) {
        if (next() != Token::found) return false;
        *out = ddda_number_value(text_, length_);
        return true;
    }
    // The value passes through float, so whole numbers are exact up to 16777216. The fraction is
    // cut off: "-3.9" gives -3.
    bool integer(int64_t* out) {
        float f;
        if (!number(&f)) return false;
        *out = truncated(f);
        return true;
    }
    // Outside a loop missing data reads as 0, so a file may stop before its faces or frames and
    // still be accepted with empty lists.
    bool count(int64_t* out, bool inside_loop) {
        float f = 0;
        if (!(inside_loop ? number(&f) : number_or_zero(&f))) return false;
        *out = truncated(f);
        return true;
    }
    // Whether count items of per_item numbers can still follow: each number
    // takes a byte and a separator, the last one perhaps no separator.
    bool can_hold(int64_t count, int64_t per_item) const {
        // Negative counts pass too, and the callers skip the resize for them, so they act as empty
        // lists.
        if (count <= 0) return true;
        // Three uvs are 6 numbers and need at least 6 + 5 = 11 bytes. Counts stay within 32 bits,
        // so the product fits in int64_t.
        return count * per_item * 2 - 1 <= static_cast<int64_t>(bytes_.bytes_left());
    }

    const char* text() const { return text_; }
    size_t length() const { return length_; }

private:
    static int64_t truncated(float f) {
        // Both ends are clamped so that the callers' casts to int32_t keep the value: "1e999"
        // becomes 2147483647. The comparison is negated so that a NaN enters this branch as well.
        if (!(f > -2147483648.0f)) return f != f ? 0 : INT32_MIN;
        if (f >= 2147483648.0f) return INT32_MAX;
        return static_cast<int64_t>(f);
    }
    void skip_line() {
        for (int c = bytes_.get(); c >= 0 && c != '\n'; c = bytes_.get()) {
        }
    }
    ByteSource bytes_;
    char text_[DDDA_TOKEN_MAX + 1] = {};
    size_t length_ = 0;
};

bool read_structure(Tokenizer& in, DddaModel* model) {
    if (in.next() != Token::found || in.length() != 4 || std::memcmp(in.text(), "DDDA", 4) != 0) return false;
    if (!in.number_or_zero(&model->version) || model->version > DDDA_VERSION_MAX) return false;
    // Larger versions were refused just above, so this holds for 1.1 alone. A missing version
    // reads as 0 and means three numbers per vertex.
    const bool with_normals = model->version >= DDDA_VERSION_MAX;

    int64_t count = 0;
    if (!in.count(&count, false) || !in.can_hold(count, 2)) return false;
    if (count > 0) model->uvs.resize(static_cast<size_t>(count));
    for (DddaUv& uv : model->uvs)
        if (!in.number(&uv.u) || !in.number(&uv.v)) return false;

    if (!in.count(&count, false) || !in.can_hold(count, 4)) return false;
    if (count > 0) model->faces.resize(static_cast<size_t>(count));
    for (DddaFace& face : model->faces) {
        int64_t r, g, b, corners;
        if (!in.integer(&r) || !in.integer(&g) || !in.integer(&b) || !in.integer(&corners)) return false;
        face.r = static_cast<int32_t>(r);
        face.g = static_cast<int32_t>(g);
        face.b = static_cast<int32_t>(b);
        // Checked before either list grows, so a huge corner count fails here and not in an
        // allocation. Both lists get the same length, which indices_valid and the conversion rely
        // on.
        if (!in.can_hold(corners, 2)) return false;
        if (corners > 0) {
            face.vertex_indices.resize(static_cast<size_t>(corners));
            face.uv_indices.resize(static_cast<size_t>(corners));
        }
        for (size_t k = 0; k < face.vertex_indices.size(); ++k) {
            int64_t vi, ui;
            if (!in.integer(&vi) || !in.integer(&ui)) return false;
            face.vertex_indices[k] = static_cast<int32_t>(vi);
            face.uv_indices[k] = static_cast<int32_t>(ui);
        }
    }

    // A frame takes at least its own vertex count, hence one number per frame here; its vertices
    // are checked once that count is known.
    if (!in.count(&count, false) || !in.can_hold(count, 1)) return false;
    if (count > 0) model->frames.resize(static_cast<size_t>(count));
    const int64_t per_vertex = with_normals ? 6 : 3;
    for (std::vector<DddaVertex>& frame : model->frames) {
        int64_t n;
        if (!in.count(&n, true) || !in.can_hold(n, per_vertex)) return false;
        if (n > 0) frame.resize(static_cast<size_t>(n));
        for (DddaVertex& v : frame) {
            if (!in.number(&v.x) || !in.number(&v.y) || !in.number(&v.z)) return false;
            if (with_normals && (!in.number(&v.nx) || !in.number(&v.ny) || !in.number(&v.nz))) return false;
        }
    }
    return true;
}

// Every index must name an entry in every frame and in the uv table (when
// there is one), and the expanded mesh must stay within its limit.
bool indices_valid(const DddaModel& m) {
    // The shortest frame decides, as the same indices are used in every frame: with frames of 8
    // and 6 vertices, index 6 is refused.
    size_t fewest = SIZE_MAX;
    for (const auto& frame : m.frames) fewest = frame.size() < fewest ? frame.size() : fewest;
    int64_t per_frame = 0;
    for (const DddaFace& face : m.faces) {
        // The extra one is the fan marker added by the conversion: 12 faces of four corners make
        // 60 vertices per frame.
        per_frame += 1 + static_cast<int64_t>(face.vertex_indices.size());
        for (size_t k = 0; k < face.vertex_indices.size(); ++k) {
            const int32_t vi = face.vertex_indices[k], ui = face.uv_indices[k];
            if (vi < 0 || (!m.frames.empty() && static_cast<size_t>(vi) >= fewest)) return false;
            if (!m.uvs.empty() && (ui < 0 || static_cast<size_t>(ui) >= m.uvs.size())) return false;
        }
    }
    return per_frame * static_cast<int64_t>(m.frames.size()) <= DDDA_MESH_VERTICES_MAX;
}

}  // namespace

bool ddda_read(DddaModel* model, const char* file_name) {
    *model = DddaModel{};
    FileStream s{};
    if (!file_name || !s.open_read(file_name)) return false;
    // The tokenizer holds a 64 KiB buffer, so it goes on the heap to spare the stack.
    auto in = std::make_unique<Tokenizer>(&s);
    const bool ok = read_structure(*in, model) && indices_valid(*model);
    s.close();
    return ok;
}

// ---- conversion -------------------------------------------------------------

namespace {

// Newell's normal of a face's corners in one frame, for files that carry no
// normals; a degenerate face faces +z.
void face_normal(const DddaFace& face, const std::vector<DddaVertex>& frame, float* n) {
    // The sum points along the normal and is twice the area long: the square (0,0), (1,0), (1,1),
    // (0,1) at z = 0 gives (0, 0, 2), so n becomes (0, 0, 1).
    double x = 0, y = 0, z = 0;
    const size_t count = face.vertex_indices.size();
    for (size_t k = 0; k < count; ++k) {
        const DddaVertex& a = frame[static_cast<size_t>(face.vertex_indices[k])];
        const DddaVertex& b = frame[static_cast<size_t>(face.vertex_indices[(k + 1) % count])];
        x += (double(a.y) - b.y) * (double(a.z) + b.z);
        y += (double(a.z) - b.z) * (double(a.x) + b.x);
        z += (double(a.x) - b.x) * (double(a.y) + b.y);
    }
    const double l = std::sqrt(x * x + y * y + z * z);
    // A face without corners leaves the sums at 0 and ends here too; the negated comparison also
    // catches a NaN length.
    if (!(l > 1e-12) || !std::isfinite(l)) {
        n[0] = n[1] = 0.0f;
        n[2] = 1.0f;
        return;
    }
    n[0] = static_cast<float>(x / l);
    n[1] = static_cast<float>(y / l);
    n[2] = static_cast<float>(z / l);
}

}  // namespace

void ddda_convert_to_mesh(const DddaModel& model, MeshObject* mesh) {
    mesh->clear(true);
    mesh->normals_ready = 1;
    const bool file_normals = model.version >= DDDA_VERSION_MAX;
    MeshVertex marker{};
    mesh_vertex_set_colour(&marker, MESH_COMMAND_FAN);
    int64_t per_frame = 0;
    for (const DddaFace& face : model.faces) per_frame += 1 + static_cast<int64_t>(face.vertex_indices.size());
    // growlist_reserve is given a 32-bit count; a larger model leaves the mesh cleared and without
    // frames.
    if (per_frame > INT32_MAX) return;

    for (const auto& frame : model.frames) {
        MeshFrame built;
        // Reserving the markers and corners up front means that a lack of memory drops the whole
        // frame, not part of it. Frames after a skipped one move down one place.
        if (!growlist_reserve(&built.source, static_cast<int32_t>(per_frame))) {
            error_log_appendf("DDDA: frame %d skipped: no memory for %lld vertices\n", mesh->frames.count,
                              static_cast<long long>(per_frame));
            continue;
        }
        for (const DddaFace& face : model.faces) {
            // The marker opens the fan and the face's corners must follow it directly, so the
            // order of the appends matters.
            vertex_list_append(&built.source, marker);
            float n[3] = {};
            if (!file_normals) face_normal(face, frame, n);
            // Red goes in the low byte, and the masks keep a channel out of its neighbours: (255,
            // 128, 0) packs to 0x0080FF, and a red of 300 becomes 44.
            const uint32_t colour = static_cast<uint32_t>(face.r & 255) | static_cast<uint32_t>(face.g & 255) << 8 |
                                    static_cast<uint32_t>(face.b & 255) << 16;
            for (size_t k = 0; k < face.vertex_indices.size(); ++k) {
                const DddaVertex& p = frame[static_cast<size_t>(face.vertex_indices[k])];
                MeshVertex v{};
                v.x = p.x;
                v.y = p.y;
                v.z = p.z;
                v.nx = file_normals ? p.nx : n[0];
                v.ny = file_normals ? p.ny : n[1];
                v.nz = file_normals ? p.nz : n[2];
                if (!model.uvs.empty()) {
                    const DddaUv& uv = model.uvs[static_cast<size_t>(face.uv_indices[k])];
                    v.u = uv.u;
                    v.v = -uv.v;
                }
                mesh_vertex_set_colour(&v, colour);
                vertex_list_append(&built.source, v);
            }
        }
        growlist_append(&mesh->frames, std::move(built));
    }
    mesh_build_colour_list(mesh);
}
