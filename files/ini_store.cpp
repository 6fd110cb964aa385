// INI parsing, lookup and write-back. Lines are read whole up to 1023 bytes
// (the rest of a longer line is dropped rather than read as a line of its
// own), so an over-long value can never turn into a bogus pair; a file that
// lost data that way (not a comment's rest, which is never kept), or holds a
// NUL (which ends the text of its line), is never written back, or the cut
// lines would replace the whole ones. So a put never stores what would read
// back otherwise, and a put never drops pairs of a file it did not read.
#include "files/ini_store.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.h"
#include "files/file_read_hold.h"
#include "files/file_replacement.h"
#include "files/file_stream.h"
#include "files/media_archive.h"
#include "files/memory_block.h"
#include "files/store_lock.h"
#include "platform/fs.h"

namespace {

constexpr int32_t LINE_MAX_BYTES = 1024;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool equal_ignoring_case(const RtString* a, const RtString* b) {
    if (a->length != b->length) return false;
    for (uint32_t i = 0; i < a->length; ++i)
        if (ascii_lower(static_cast<unsigned char>(a->data[i])) != ascii_lower(static_cast<unsigned char>(b->data[i])))
            return false;
    return true;
}

// Whether the text holds a NUL or any of the given bytes.
bool holds_nul_or(const RtString* text, std::string_view bytes) {
    const std::string_view t(text->data, text->length);
    return t.find('\0') != std::string_view::npos || t.find_first_of(bytes) != std::string_view::npos;
}

// A section name or a key ends at the first blank, NUL or "=" when read.
bool is_one_word(const RtString* text) { return !holds_nul_or(text, " \t\r\n="); }

// Whether a put's lines read back exactly as given: the header "[" name "]" and
// the pair line key "=" value, each whole in the loader's buffer. A key must not
// start the line as a header or a comment; a value loses its leading blanks and
// its trailing bytes below 32; a line feed in it would split the line, and a
// NUL would lock the file against write-back. An empty key or value writes no
// pair line: it only has to name things that can exist.
bool reads_back(const RtString* section, const RtString* key, const RtString* value) {
    if (!is_one_word(section) || size_t{section->length} + 2 >= LINE_MAX_BYTES) return false;
    if (key->length == 0) return true;
    if (!is_one_word(key) || key->data[0] == '[' || key->data[0] == ';') return false;
    if (value->length == 0) return true;
    const unsigned char first = static_cast<unsigned char>(value->data[0]);
    const unsigned char last = static_cast<unsigned char>(value->data[value->length - 1]);
    return !is_blank(static_cast<char>(first)) && last >= 32 && !holds_nul_or(value, "\n") &&
           size_t{key->length} + 1 + size_t{value->length} < LINE_MAX_BYTES;
}

int32_t find_section(const IniStore& store, const RtString* name) {
    for (int32_t i = 0; i < store.sections.count; ++i)
        if (equal_ignoring_case(&store.sections[i].name, name)) return i;
    return -1;
}

int32_t find_key(const IniSection& section, const RtString* key) {
    for (int32_t i = 0; i < section.pairs.count; ++i)
        if (equal_ignoring_case(&section.pairs[i].key, key)) return i;
    return -1;
}

// What a load gathers before it is stored. Vectors grow by doubling, so a file of a million
// lines reads in linear time; the store's own lists, which grow by a fixed step and would copy
// themselves once per step, are each sized once from what was gathered.
struct Gathered {
    std::vector<IniSection> sections;
    RtString name;               // of the current section
    std::vector<IniPair> pairs;  // of the current section, so far
    bool lost = false;           // memory ran out: some of the file is not in the store
};

// The current section, when it has pairs, joins the gathered ones. Its pair list holds what was
// read, not the 512 pairs a section added by ini_put starts with (a file of many small sections
// would take thousands of times its size), and then grows as an added section's does.
void flush_section(Gathered& g) {
    if (g.pairs.empty()) return;
    IniSection s;
    s.name = g.name;
    s.pairs.step = 1;
    s.pairs.min = 1;
    if (!growlist_reserve(&s.pairs, static_cast<int32_t>(g.pairs.size()))) {
        g.lost = true;
        g.pairs.clear();
        return;
    }
    s.pairs.step = 128;
    s.pairs.min = 512;
    for (IniPair& p : g.pairs) growlist_append(&s.pairs, std::move(p));
    g.sections.push_back(std::move(s));
    g.pairs.clear();
}

// What a line's text meant to the loader, for whether a cut or a CR in it could hide data.
enum class LineUse {
    pair,             // a pair line: its value runs to the end and keeps any CR in it
    text_to_its_end,  // a header whose name runs to the end, or a line read as nothing
    rest_ignored,     // a comment, or a header whose name ended: nothing after that is read
};

// One line of INI text into the current section.
LineUse parse_line(Gathered& g, const char* line) {
    const char* p = line;
    while (is_blank(*p)) ++p;
    if (*p == ';') return LineUse::rest_ignored;
    if (*p == '[') {
        ++p;
        while (is_blank(*p)) ++p;
        const char* end = p;
        while (*end && !is_blank(*end) && *end != '=') ++end;
        const LineUse use = *end ? LineUse::rest_ignored : LineUse::text_to_its_end;
        uint32_t n = static_cast<uint32_t>(end - p);
        if (n > 0 && p[n - 1] == ']') --n;
        if (n == 0) return use;  // "[]" keeps the current section
        flush_section(g);
        g.name = RtString(p, n);
        return use;
    }
    const char* key = p;
    while (*p && !is_blank(*p) && *p != '=') ++p;
    if (!*p) return LineUse::text_to_its_end;
    uint32_t key_len = static_cast<uint32_t>(p - key);
    while (is_blank(*p)) ++p;
    if (*p != '=') return LineUse::text_to_its_end;
    ++p;
    while (is_blank(*p)) ++p;
    size_t value_len = strlen(p);
    while (value_len > 0 && static_cast<unsigned char>(p[value_len - 1]) < 32) --value_len;
    if (value_len == 0) return LineUse::pair;
    g.pairs.push_back(IniPair{RtString(key, key_len), RtString(p, static_cast<uint32_t>(value_len))});
    return LineUse::pair;
}

// Whether bytes hold a CR followed by more than blanks: in a file of LF lines, an editor that
// ended a line there with a CR alone. `after_cr` carries a CR at the end over to the next call.
bool cr_before_text(const char* bytes, size_t n, bool* after_cr) {
    for (size_t i = 0; i < n; ++i) {
        if (*after_cr && !is_blank(bytes[i])) return true;
        *after_cr = bytes[i] == '\r' || (*after_cr && is_blank(bytes[i]));
    }
    return false;
}

// Whether the part of a line the loader skipped (bytes from..to of the stream) holds a CR
// followed by more than blanks. The stream's position is kept.
bool skipped_cr_before_text(FileStream& s, uint64_t from, uint64_t to, bool after_cr) {
    const uint64_t resume = s.position;
    bool found = false;
    char chunk[4096];
    for (uint64_t at = from; at < to && !found;) {
        const uint64_t n = to - at < sizeof chunk ? to - at : sizeof chunk;
        s.position = at;
        if (!s.read(chunk, static_cast<int64_t>(n))) {
            found = true;  // unread: count it as hiding something
            break;
        }
        found = cr_before_text(chunk, n, &after_cr);
        at += n;
    }
    s.position = resume;
    return found;
}

}  // namespace

void IniStore::clear() {
    growlist_clear(&sections, true);
    string_assign_cstr(&file_name, "");
    dirty = 0;
    unreadable = 0;
}

void IniStore::load(const RtString* name) {
    clear();
    sections.step = 16;
    sections.min = 8;
    char resolved[MEDIA_NAME_MAX];
    bool found = MediaArchive::resolve(media_archive_memory, name->data, resolved, true);
    file_name = found ? RtString(resolved) : *name;  // a long name is never cut
    // Held from before the open to the end of the read: a writer in place waits for it.
    FileReadHold hold;
    file_read_hold_take(&hold, file_name.data);
    FileStream s{};
    if (!s.open_read_text(file_name.data)) {
        file_read_hold_release(&hold);
        // Missing: an empty store that creates the file on write-back.
        // Present but unreadable: changes stay in memory, the file is kept.
        unreadable = !is_memory_name(file_name.data) && platform_path_kind(file_name.data) != PathKind::missing;
        return;
    }
    Gathered g;
    char line[LINE_MAX_BYTES];
    bool cut = false, hides = false;
    int32_t length = 0;
    for (uint64_t start = s.position; s.read_line_cut(line, LINE_MAX_BYTES, &cut, &length); start = s.position) {
        // A NUL ends the line's text: the bytes after it are not loaded (a
        // UTF-16 file loads as almost nothing).
        const bool whole_text = strlen(line) == static_cast<size_t>(length);
        const LineUse use = parse_line(g, line);
        // A cut loses data only where the loader reads to the end: comments are not kept anyway.
        hides = hides || !whole_text || (cut && use != LineUse::rest_ignored);
        // In a file of LF lines a lone CR is text; outside a pair, an editor may have meant it as
        // a line end, and a pair after it would be lost at write-back. (A pair's value keeps its
        // CRs and is written back whole.)
        if (!hides && use != LineUse::pair && !s.cr_lines) {
            bool after_cr = false;
            hides = cr_before_text(line, static_cast<size_t>(length), &after_cr) ||
                    (cut && skipped_cr_before_text(s, start + static_cast<uint64_t>(length), s.position, after_cr));
        }
    }
    flush_section(g);
    if (!g.sections.empty()) {
        if (growlist_reserve(&sections, static_cast<int32_t>(g.sections.size())))
            for (IniSection& section : g.sections) growlist_append(&sections, std::move(section));
        else
            g.lost = true;
    }
    // A read that failed before the end (an I/O error, a file shrinking under us),
    // bytes past the stated end (a file growing, a process file stating no size),
    // a line cut short or at a NUL, or memory running out loaded only part: writing that back
    // would lose the rest.
    if (!s.at_end() || s.holds_more() || hides || g.lost) unreadable = !is_memory_name(file_name.data);
    s.close();
    file_read_hold_release(&hold);
}

RtString IniStore::get(const RtString* section, const RtString* key, const RtString* fallback) const {
    int32_t si = find_section(*this, section);
    if (si >= 0) {
        int32_t ki = find_key(sections[si], key);
        if (ki >= 0) return sections[si].pairs[ki].value;
    }
    return *fallback;
}

bool IniStore::write_back() {
    if (!dirty || file_name.length == 0 || is_memory_name(file_name.data)) return true;
    if (unreadable) {
        error_log_appendf("INI file exists but could not be read whole; changes not written: %s\n", file_name.data);
        return false;
    }
    FileReplacement file;
    bool ok = file_replacement_begin(&file, file_name.data);
    FileStream& out = file.out;
    // Sections with the empty name go first: the file has no header for them,
    // so their pairs are only read back as theirs before the first named one.
    for (bool unnamed_pass : {true, false}) {
        for (const IniSection& section : sections) {
            if ((section.name.length == 0) != unnamed_pass) continue;
            RtString line("[");
            string_append(&line, &section.name);
            // A name loaded from a header without its "]" can fill the line: the "]" would
            // push it past what the loader reads, and it reads the same name without one.
            if (line.length < LINE_MAX_BYTES - 1) string_append_cstr(&line, "]");
            ok = ok && out.write_line_checked(line.data, line.length);
            for (const IniPair& pair : section.pairs) {
                line = pair.key;
                string_append_char(&line, '=');
                string_append(&line, &pair.value);
                ok = ok && out.write_line_checked(line.data, line.length);
            }
        }
    }
    // The old file stays whole until the new one is complete.
    ok = file_replacement_finish(&file, ok);
    if (!ok)
        error_log_appendf("INI file could not be written back; %s: %s\n", file_replacement_failure_text(&file),
                          file_name.data);
    return ok;
}

IniStore* ini_instance() {
    // Made on first use and never destroyed by static destructors: the exit
    // handler below is what writes it back and frees it.
    static IniStore* store = [] {
        auto* s = new IniStore;
        atexit(ini_flush_at_exit);
        return s;
    }();
    return store;
}

void ini_open(const RtString* name) {
    const std::lock_guard hold(store_lock());
    IniStore* store = ini_instance();
    store->write_back();
    if (name->length) {
        store->load(name);
    } else {
        store->clear();
    }
}

RtString ini_get(const RtString* section, const RtString* key, const RtString* fallback) {
    const std::lock_guard hold(store_lock());
    return ini_instance()->get(section, key, fallback);
}

bool ini_put(const RtString* section, const RtString* key, const RtString* value) {
    const std::lock_guard hold(store_lock());
    IniStore* store = ini_instance();
    // A line break would write lines of their own (other keys, other
    // sections); a line the loader cuts would lock the file against every
    // later write-back. Refused before anything changes.
    if (!reads_back(section, key, value)) return false;
    const bool reaches_file = !store->unreadable;
    int32_t si = find_section(*store, section);
    if (key->length == 0) {
        if (si < 0) return reaches_file;
        growlist_remove_at(&store->sections, si);
        store->dirty = 1;
        return reaches_file;
    }
    if (si < 0) {
        IniSection fresh;
        fresh.name = *section;
        if (!growlist_append(&store->sections, std::move(fresh))) return false;
        si = store->sections.count - 1;
    }
    IniSection& s = store->sections[si];
    int32_t ki = find_key(s, key);
    if (ki >= 0) {
        store->dirty = 1;
        if (value->length == 0)
            growlist_remove_at(&s.pairs, ki);
        else
            s.pairs[ki].value = *value;
        return reaches_file;
    }
    if (value->length == 0) return reaches_file;
    if (!growlist_append(&s.pairs, IniPair{*key, *value})) return false;
    store->dirty = 1;
    return reaches_file;
}

void ini_flush_at_exit() {
    const std::lock_guard hold(store_lock());
    IniStore* store = ini_instance();
    store->write_back();
    store->clear();
}
