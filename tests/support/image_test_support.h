// Helpers of the picture tests: files in the process's own temporary folder, open descriptors,
// and pictures the machine may hold (an extra: no test needs any); BMP bytes, whole files and
// memory blocks come from the shared test support.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "files/memory_block.h"
#include "gfx2d/image_buffer.h"
#include "tests/support/window_fixture.h"
#include "tests/support/bmp_bytes.h"
#include "tests/support/file_bytes.h"
#include "tests/support/memory_file.h"
#include "tests/support/pixel_probes.h"

using Bytes = std::vector<uint8_t>;

inline std::string temp_file(const std::string& name) { return (test_temp_dir() / name).string(); }

inline std::string write_temp_file(const std::string& name, const Bytes& bytes) {
    const std::string path = temp_file(name);
    write_file(path, bytes);
    return path;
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

inline uint32_t rgba_at(const ImageBuffer& img, int x, int y) {
    const uint8_t* p = img.pixel(x, y);
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Whether the picture holds each probe's colour, written 0xRRGGBBAA as rgba_at gives it.
inline ::testing::AssertionResult image_pixels_are(const ImageBuffer& img, std::initializer_list<Probe> probes) {
    return colours_match([&](int x, int y) { return rgba_at(img, x, y); }, probes);
}

// Picture files of other projects installed on this machine, if any.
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
