// libFuzzer target over the INI store: each input is loaded from a "mem://" block and from a disk
// file; the disk copy is then written back and loaded again, and must give the same sections,
// keys and values (unless the store judged the file not read whole, when it must not touch it).
// The same input is then read as puts into the store loaded from that file: each put the store
// takes must read back from the file written, and each it refuses must change nothing.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes INI files made by the store itself and exits.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/ini_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string scratch_file;

using Layout = std::vector<std::string>;  // "section", then "key=value" per pair, per section

Layout layout_of(const IniStore& store) {
    Layout l;
    for (const IniSection& s : store.sections) {
        l.push_back("[" + std::string(s.name.data, s.name.length));
        for (const IniPair& p : s.pairs)
            l.push_back(std::string(p.key.data, p.key.length) + "=" + std::string(p.value.data, p.value.length));
    }
    return l;
}

// What a reload of the written file gives for a store: a section without pairs leaves nothing a
// reader keeps, and the section with the empty name is written first.
Layout as_reloaded(const IniStore& store) {
    Layout unnamed, named;
    for (const IniSection& s : store.sections) {
        if (!s.pairs.count) continue;
        Layout& to = s.name.length ? named : unnamed;
        to.push_back("[" + std::string(s.name.data, s.name.length));
        for (const IniPair& p : s.pairs)
            to.push_back(std::string(p.key.data, p.key.length) + "=" + std::string(p.value.data, p.value.length));
    }
    unnamed.insert(unnamed.end(), named.begin(), named.end());
    return unnamed;
}

// The next text of a put script: a length byte (one of 0xF0 and above makes a length up to
// 1,100 with the next byte), then that many bytes, fewer at the end of the input.
bool next_text(const uint8_t* data, size_t size, size_t* pos, std::string* out) {
    if (*pos >= size) return false;
    size_t n = data[(*pos)++];
    if (n >= 0xF0) {
        if (*pos >= size) return false;
        n = (((n & 0x0F) << 8) | data[(*pos)++]) % 1101;
    }
    n = std::min(n, size - *pos);
    out->assign(reinterpret_cast<const char*>(data + *pos), n);
    *pos += n;
    return true;
}

// The input read as puts of section, key and value into the global store holding the file.
void check_puts(const uint8_t* data, size_t size) {
    RtString name(scratch_file.c_str());
    ini_open(&name);
    IniStore* store = ini_instance();
    if (store->unreadable) {
        store->clear();
        return;
    }
    const std::vector<uint8_t> file_before = fuzz::read_bytes(scratch_file);
    size_t pos = 0;
    std::string section, key, value;
    for (int n = 0; n < 64 && next_text(data, size, &pos, &section) && next_text(data, size, &pos, &key) &&
                    next_text(data, size, &pos, &value);
         ++n) {
        const Layout before = layout_of(*store);
        const uint8_t dirty = store->dirty;
        RtString s(section.data(), static_cast<uint32_t>(section.size())),
            k(key.data(), static_cast<uint32_t>(key.size())), v(value.data(), static_cast<uint32_t>(value.size()));
        if (!ini_put(&s, &k, &v)) {
            if (store->dirty != dirty || layout_of(*store) != before) fuzz::finding("a refused put changed the store");
        } else if (!key.empty() && !value.empty()) {
            RtString missing("\x01missing");
            RtString got = store->get(&s, &k, &missing);
            if (std::string(got.data, got.length) != value) fuzz::finding("a put taken does not read back");
        }
    }
    const bool written = store->dirty;
    const Layout expected = as_reloaded(*store);
    RtString none("");
    ini_open(&none);
    if (!written && fuzz::read_bytes(scratch_file) != file_before)
        fuzz::finding("puts that changed nothing rewrote the file");
    IniStore fresh;
    fresh.load(&name);
    if (fresh.unreadable || layout_of(fresh) != expected) fuzz::finding("the puts taken read back differently");
    fresh.clear();
}

void put(const char* section, const char* key, const char* value) {
    RtString s(section), k(key), v(value);
    ini_put(&s, &k, &v);
}

// Files the store writes through its commands (an unnamed section, duplicates, odd bytes in values),
// and each as editors save it again.
void write_seeds(const std::string& folder) {
    const std::string files[] = {folder + "/settings.ini", folder + "/scores.ini"};
    RtString name(files[0].c_str());
    ini_open(&name);
    put("Video", "width", "640");
    put("Video", "height", "480");
    put("", "top", "level one ; not a comment");
    put("Sound", "volume", "0.75");
    put("Keys", "fire", "[space] = shoot");
    name = RtString(files[1].c_str());
    ini_open(&name);
    for (int i = 0; i < 12; ++i) {
        const std::string k = "player" + std::to_string(i), v = std::to_string(1000 - i * 37) + "\t\xC3\xA9";
        put(i % 2 ? "Easy" : "Hard", k.c_str(), v.c_str());
    }
    RtString none("");
    ini_open(&none);
    for (const std::string& f : files) fuzz::write_editor_shapes(f, ";");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    scratch_file = fuzz::scratch_path("input.ini");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        fuzz::MemoryInput mem(data, size);
        IniStore store;
        RtString name(mem.name);
        store.load(&name);
        RtString section("Video"), key("width"), fallback("none");
        store.get(&section, &key, &fallback);
        store.clear();
    }
    if (!fuzz::write_bytes(scratch_file, data, size)) return 0;
    IniStore store;
    RtString name(scratch_file.c_str());
    store.load(&name);
    const Layout first = layout_of(store);
    store.dirty = 1;
    const bool written = store.write_back();
    if (store.unreadable) {
        if (written || fuzz::read_bytes(scratch_file) != std::vector<uint8_t>(data, data + size))
            fuzz::finding("a file not read whole was written back");
    } else {
        if (!written) fuzz::finding("write-back failed");
        store.load(&name);
        if (layout_of(store) != first) fuzz::finding("the file written back reads differently");
        if (store.unreadable) fuzz::finding("the file written back does not read whole");
    }
    store.clear();
    check_puts(data, size);
    fuzz::trim_error_log();
    return 0;
}
