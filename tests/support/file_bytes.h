// Whole files as bytes for tests: read in one go (empty when the file cannot be
// read) and written in one go, replacing what was there.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

// Read in blocks, not a character at a time through stream iterators: tests that read a file
// of a megabyte after every step spent most of their time there in a sanitizer build.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::string bytes;
    std::error_code ec;
    const auto size = std::filesystem::is_regular_file(path, ec) ? std::filesystem::file_size(path, ec) : 0;
    if (!ec) bytes.reserve(size);  // one allocation (a process file states no size: it grows)
    char block[65536];
    while (f.read(block, sizeof block) || f.gcount() > 0) bytes.append(block, static_cast<size_t>(f.gcount()));
    return bytes;
}

inline std::vector<uint8_t> read_file_bytes(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

inline bool file_exists(const std::filesystem::path& path) { return std::filesystem::exists(path); }
