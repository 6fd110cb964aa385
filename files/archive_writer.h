// Writing media archives: the packer tool's logic, kept here so tests can
// build archives. Archives are written with offsets relative to the end of
// the file, so the blob can be built alone and appended to any executable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct ArchiveInput {
    std::string name;           // entry name: the base name loaders look up
    std::vector<uint8_t> data;  // the file's bytes, unpacked
};

// Why a name cannot be an entry name (empty, over 255 bytes, holding a
// slash, a backslash or a NUL); null when it can.
const char* archive_name_problem(std::string_view name);

// Packs the entries into one blob: entry data, directory, trailer. Refuses
// bad names, names equal apart from letter case, and blobs that would not
// fit the 32-bit offsets once appended to `prefix_size` bytes.
bool archive_build(const std::vector<ArchiveInput>& entries, uint64_t prefix_size, std::vector<uint8_t>* blob,
                   std::string* error);

// Writes in_path's bytes followed by the archive of the entries to
// out_path (through a temporary file renamed into place; the executable
// bit of the input is kept), then reads every entry back and compares it.
bool archive_write_executable(const char* out_path, const char* in_path, const std::vector<ArchiveInput>& entries,
                              std::string* error);

// Reads every entry back from an archive file and compares its bytes.
bool archive_verify(const char* path, const std::vector<ArchiveInput>& entries, std::string* error);

// Whether the bytes end with an archive trailer ("qvK" 7 bytes from the end).
bool archive_has_trailer(const std::vector<uint8_t>& bytes);

// Reads a whole file; false when it cannot be read.
bool archive_read_file(const char* path, std::vector<uint8_t>* bytes);
