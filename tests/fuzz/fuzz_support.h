// What the fuzz targets share: the scratch file each input is written to, a "mem://" block holding
// the input, the seed folder asked for by TARMINO_FUZZ_SEEDS, and keeping the error log small.
// Header-only: each target is its own program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "files/memory_block.h"

namespace fuzz {

inline std::string temp_folder() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

// A file of the temporary folder named for the target, so targets run side by side.
inline std::string scratch_path(const char* name) { return temp_folder() + "/tarmino-fuzz-" + name; }

inline bool write_bytes(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> read_bytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

// The input as a live memory block, named like every "mem://" block; released when this goes.
struct MemoryInput {
    MemoryBlock* block = nullptr;
    char name[MEMORY_NAME_MAX + 1] = {};

    MemoryInput(const uint8_t* data, size_t size) {
        auto* copy = new uint8_t[size ? size : 1];
        if (size) std::memcpy(copy, data, size);
        block = memory_block_adopt(copy, size);
        if (block) memory_block_name(block, name);
        else delete[] copy;
    }
    ~MemoryInput() {
        if (block) memory_block_release(block);
    }
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;
};

inline bool write_bytes(const std::string& path, const std::string& bytes) {
    return write_bytes(path, bytes.data(), bytes.size());
}

// The folder TARMINO_FUZZ_SEEDS names, or null: a target asked for seeds writes them and exits.
inline const char* seed_folder() { return std::getenv("TARMINO_FUZZ_SEEDS"); }

// At a target's start: when seeds are asked for, writes them with write_seeds(folder) and exits
// without fuzzing.
template <class WriteSeeds>
void write_seeds_if_asked(WriteSeeds write_seeds) {
    if (const char* folder = seed_folder()) {
        write_seeds(folder);
        std::exit(0);
    }
}

// Copies of a text file a store wrote (CR LF lines) beside it, in the shapes editors save text
// in: a UTF-8 byte-order mark first, LF or CR-only lines (CR-only only when no line holds a CR of
// its own), a comment line over 1,023 bytes first (with `comment`, e.g. ";"), blank lines after.
inline void write_editor_shapes(const std::string& path, const char* comment = nullptr) {
    const std::vector<uint8_t> bytes = read_bytes(path);
    const std::string text(bytes.begin(), bytes.end());
    std::string lf, cr;
    bool own_cr = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool line_end = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n';
        own_cr = own_cr || (text[i] == '\r' && !line_end);
        lf += line_end ? '\n' : text[i];
        cr += text[i];
        if (line_end) ++i;
    }
    write_bytes(path + ".mark", "\xEF\xBB\xBF" + text);
    write_bytes(path + ".lf", lf);
    if (!own_cr) write_bytes(path + ".cr", cr);
    write_bytes(path + ".blank", text + "\r\n\r\n\r\n");
    if (comment) write_bytes(path + ".comment", comment + std::string(1500, 'c') + "\r\n" + text);
}

// Refused inputs leave a line each in the error log; keep it from growing without end.
inline void trim_error_log() {
    static unsigned runs = 0;
    if (++runs % 4096 == 0) std::remove(error_log_path().data);
}

// A broken promise of the code under test: abort, so libFuzzer keeps the input.
[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

}  // namespace fuzz
