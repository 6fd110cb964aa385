// libFuzzer target over the INI store: each input is loaded from a "mem://" block and from a disk
// file; the disk copy is then written back and loaded again, and must give the same sections,
// keys and values (unless the store judged the file not read whole, when it must not touch it).
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes INI files made by the store itself and exits.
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

void put(const char* section, const char* key, const char* value) {
    RtString s(section), k(key), v(value);
    ini_put(&s, &k, &v);
}

// Files the store writes through its commands: an unnamed section, duplicates, odd bytes in values.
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
    }
    store.clear();
    fuzz::trim_error_log();
    return 0;
}
