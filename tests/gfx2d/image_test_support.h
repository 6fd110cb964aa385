// Helpers of the picture tests: files in the process's own temporary folder, memory blocks with
// "mem://" names, a builder of BMP bytes with every header field under the test's control, and
// pictures found on the machine that no one here wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/memory_block.h"
#include "gfx2d/image_buffer.h"
#include "tests/gfx2d/window_fixture.h"

using Bytes = std::vector<uint8_t>;

inline std::string temp_file(const std::string& name) { return (test_temp_dir() / name).string(); }

inline std::string write_file(const std::string& name, const Bytes& bytes) {
    const std::string path = temp_file(name);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

inline Bytes read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Open file descriptors of this process: a reader that fails must not leave one behind.
inline size_t open_descriptors() {
    size_t n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    return n;
}

// A registered memory block holding the bytes; released with the object.
struct MemoryFile {
    MemoryBlock* block = nullptr;
    char name[MEMORY_NAME_MAX + 1] = {};
    explicit MemoryFile(const Bytes& bytes) {
        auto* data = new uint8_t[bytes.size() ? bytes.size() : 1];
        if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
        block = memory_block_adopt(data, bytes.size());
        memory_block_name(block, name);
    }
    ~MemoryFile() { memory_block_release(block); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
};

inline void put_le(Bytes& b, size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// BMP bytes: file header, info (40) or core (12) header, palette, then the given pixel rows.
struct BmpLayout {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t header_size = 40;
    uint32_t compression = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB entries
    Bytes pixel_data;               // rows exactly as stored in the file
    int64_t data_offset = -1;       // -1: right after header and palette
};

inline Bytes make_bmp(const BmpLayout& s) {
    const size_t entry = s.header_size == 12 ? 3 : 4;
    const size_t head = 14 + s.header_size + s.palette.size() * entry;
    const size_t offset = s.data_offset >= 0 ? size_t(s.data_offset) : head;
    Bytes b(std::max(head, offset) + s.pixel_data.size(), 0);
    b[0] = 'B';
    b[1] = 'M';
    put_le(b, 2, uint32_t(b.size()), 4);
    put_le(b, 10, uint32_t(offset), 4);
    put_le(b, 14, s.header_size, 4);
    if (s.header_size == 12) {
        put_le(b, 18, uint32_t(s.width), 2);
        put_le(b, 20, uint32_t(s.height), 2);
        put_le(b, 22, 1, 2);
        put_le(b, 24, s.bits, 2);
    } else if (s.header_size >= 40) {
        put_le(b, 18, uint32_t(s.width), 4);
        put_le(b, 22, uint32_t(s.height), 4);
        put_le(b, 26, 1, 2);
        put_le(b, 28, s.bits, 2);
        put_le(b, 30, s.compression, 4);
    }
    size_t at = 14 + s.header_size;
    for (uint32_t c : s.palette) {
        if (at + entry > b.size()) break;
        b[at] = uint8_t(c);
        b[at + 1] = uint8_t(c >> 8);
        b[at + 2] = uint8_t(c >> 16);
        at += entry;
    }
    if (offset + s.pixel_data.size() <= b.size())
        std::memcpy(b.data() + offset, s.pixel_data.data(), s.pixel_data.size());
    return b;
}

inline uint32_t rgba_at(const ImageBuffer& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Picture files of other projects installed on this machine (none are committed here).
inline std::vector<std::filesystem::path> machine_pictures(const std::vector<std::string>& extensions,
                                                           size_t limit = 40) {
    std::vector<std::filesystem::path> found;
    const char* roots[] = {"/usr/share/doc", "/usr/share/gitweb", "/usr/share/pixmaps",
                           "/usr/share/icons"};
    for (const char* root : roots) {
        std::error_code ec;
        if (!std::filesystem::is_directory(root, ec)) continue;
        auto it = std::filesystem::recursive_directory_iterator(
            root, std::filesystem::directory_options::skip_permission_denied, ec);
        for (; !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec)) continue;
            std::string ext = it->path().extension().string();
            for (char& c : ext) c = char(std::tolower(c));
            for (const auto& want : extensions)
                if (ext == want) found.push_back(it->path());
            if (found.size() >= limit) return found;
        }
    }
    return found;
}

// A folder of one picture saved in several formats by another project (python's imghdr tests).
inline std::filesystem::path machine_picture_twins() {
    std::error_code ec;
    const std::filesystem::path base = "/root/.pyenv/versions";
    if (!std::filesystem::is_directory(base, ec)) return {};
    for (const auto& version : std::filesystem::directory_iterator(base, ec)) {
        for (const auto& lib : std::filesystem::directory_iterator(version.path() / "lib", ec)) {
            auto dir = lib.path() / "test" / "imghdrdata";
            if (std::filesystem::exists(dir / "python.png", ec)) return dir;
        }
    }
    return {};
}
