// The archive writer: packs each entry, lays out data, directory and trailer
// with end-relative offsets, and proves the result by reading it back with
// the same code the runtime uses.
#include "files/archive_writer.h"

#include <cstring>

#include "files/file_stream.h"
#include "files/media_archive.h"
#include "files/packer.h"
#include "platform/fs.h"

namespace {

// Appends the low 32 bits of the value, lowest byte first, so -22 goes out as EA FF FF FF. Larger
// values would be cut without notice; archive_build keeps sizes and offsets within range.
void put_i32(std::vector<uint8_t>* out, int64_t value) {
    uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(value));
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Folds only the ASCII letters A to Z; bytes above 127 must match exactly.
bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
    }
    return true;
}

// The largest signed 32-bit value, because offsets are stored as signed 32-bit numbers.
constexpr uint64_t OFFSET_LIMIT = 0x7FFFFFFFu;

}  // namespace

// The directory stores a name's length in one byte and ends with a zero length, so 255 is the
// longest name and an empty one would read as the end of the directory.
const char* archive_name_problem(std::string_view name) {
    if (name.empty()) return "empty name";
    if (name.size() > 255) return "name longer than 255 bytes";
    for (char c : name) {
        if (c == '/' || c == '\\') return "name holds a slash (entries are base names)";
        if (c == '\0') return "name holds a NUL byte";
    }
    return nullptr;
}

// prefix_size serves only the size limit: offsets count from the end, so the blob's bytes are the
// same whatever it is appended to. After a failure the blob may hold a partial archive.
bool archive_build(const std::vector<ArchiveInput>& entries, uint64_t prefix_size, std::vector<uint8_t>* blob,
                   std::string* error) {
    blob->clear();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (const char* problem = archive_name_problem(entries[i].name)) {
            *error = "entry \"" + entries[i].name + "\": " + problem;
            return false;
        }
        for (size_t j = 0; j < i; ++j) {
            if (same_ignoring_case(entries[i].name, entries[j].name)) {
                *error = "entry \"" + entries[i].name + "\": same name as \"" + entries[j].name +
                         "\" (lookups ignore letter case)";
                return false;
            }
        }
        // Must come before packing, where the size is narrowed to int32_t.
        if (entries[i].data.size() >= MEMORY_UNPACKED_LIMIT) {
            *error = "entry \"" + entries[i].name + "\": 2 GiB or more";
            return false;
        }
    }
    // Entry data first, remembering where each starts within the blob.
    std::vector<uint64_t> starts, sizes;
    for (const ArchiveInput& e : entries) {
        Packer packer{};
        int32_t n = packer.pack(e.data.data(), static_cast<int32_t>(e.data.size()));
        // Zero counts as failure too, so even an entry without data has to pack to at least one
        // byte.
        if (n <= 0) {
            *error = "entry \"" + e.name + "\": out of memory while packing";
            return false;
        }
        starts.push_back(blob->size());
        sizes.push_back(static_cast<uint64_t>(n));
        blob->insert(blob->end(), packer.out, packer.out + n);
        packer.reset();
        // Stops an oversized archive early; the directory and trailer are counted by the second
        // check below.
        if (prefix_size + blob->size() > OFFSET_LIMIT) {
            *error = "archive too large: offsets must stay below 2 GiB";
            return false;
        }
    }
    // Each directory record is a length byte, the name, a 4-byte offset and the 4-byte packed
    // size. An entry "a.txt" packed to 10 bytes has its record at 10 to 23, the closing zero at 24
    // and the trailer at 25 to 31, 32 bytes in total.
    uint64_t dir_start = blob->size();
    for (size_t i = 0; i < entries.size(); ++i) {
        blob->push_back(static_cast<uint8_t>(entries[i].name.size()));
        blob->insert(blob->end(), entries[i].name.begin(), entries[i].name.end());
        put_i32(blob, 0);  // offset, filled in once the total size is known
        put_i32(blob, static_cast<int64_t>(sizes[i]));
    }
    blob->push_back(0);
    blob->insert(blob->end(), {'q', 'v', 'K'});
    put_i32(blob, 0);
    // Nothing may be appended after this, since every offset is measured from this total.
    const uint64_t total = blob->size();
    if (prefix_size + total > OFFSET_LIMIT) {
        *error = "archive too large: offsets must stay below 2 GiB";
        return false;
    }
    // Offsets count back from the end of the file: S + O is the entry's start.
    uint64_t at = dir_start;
    // Walks the records in the order they were written, to fill in the offsets. In the example
    // above, at goes from 10 to 16, where -32 is stored, then to 24, past offset and size.
    for (size_t i = 0; i < entries.size(); ++i) {
        at += 1 + entries[i].name.size();
        int64_t relative = static_cast<int64_t>(starts[i]) - static_cast<int64_t>(total);
        uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(relative));
        for (int b = 0; b < 4; ++b) (*blob)[at + b] = static_cast<uint8_t>(v >> (8 * b));
        at += 8;
    }
    // The last four bytes locate the directory the same way: 10 - 32 = -22 in the example.
    uint32_t d = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int64_t>(dir_start) - static_cast<int64_t>(total)));
    for (int b = 0; b < 4; ++b) (*blob)[total - 4 + b] = static_cast<uint8_t>(d >> (8 * b));
    return true;
}

// The size test comes first, as the subtraction would otherwise point before the start of the
// bytes. The offset behind the mark is not examined.
bool archive_has_trailer(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 7 && memcmp(bytes.data() + bytes.size() - 7, "qvK", 3) == 0;
}

bool archive_read_file(const char* path, std::vector<uint8_t>* bytes) {
    FileStream s{};
    if (!s.open_read(path)) return false;
    bytes->assign(s.size, 0);
    bool ok = s.read(bytes->data(), static_cast<int64_t>(bytes->size()));
    s.close();
    return ok;
}

// Checks only the entries given, stopping at the first mismatch; others in the archive go
// unnoticed.
bool archive_verify(const char* path, const std::vector<ArchiveInput>& entries, std::string* error) {
    for (const ArchiveInput& e : entries) {
        Packer packer{};
        // Room for the longest name, 255 bytes, and its NUL.
        char found[256];
        ArchiveRead r = media_archive_unpack_entry(path, e.name.c_str(), &packer, found, nullptr, nullptr);
        // The name must match in letter case as well, although lookups ignore it. The unpacked
        // bytes are looked at only after a successful read.
        bool same = r == ArchiveRead::ok && e.name == found &&
                    static_cast<size_t>(packer.out_len) == e.data.size() &&
                    (e.data.empty() || memcmp(packer.out, e.data.data(), e.data.size()) == 0);
        packer.reset();
        if (!same) {
            *error = "verify: entry \"" + e.name + "\" does not read back as written";
            return false;
        }
    }
    return true;
}

// The input is read whole before any output is written, so both paths may name the same file.
bool archive_write_executable(const char* out_path, const char* in_path, const std::vector<ArchiveInput>& entries,
                              std::string* error) {
    std::vector<uint8_t> head;
    if (!archive_read_file(in_path, &head)) {
        *error = std::string("cannot read ") + in_path;
        return false;
    }
    // A trailer is looked for at the very end of a file, so appending a second archive would hide
    // the first.
    if (archive_has_trailer(head)) {
        *error = std::string(in_path) + " already carries a media archive; pack a fresh build";
        return false;
    }
    std::vector<uint8_t> blob;
    if (!archive_build(entries, head.size(), &blob, error)) return false;

    // The temporary file lies beside the target, so the rename stays within one folder.
    std::string part = std::string(out_path) + ".part";
    FileStream out{};
    if (!out.open_write(part.c_str())) {
        *error = "cannot create " + part;
        return false;
    }
    // Synced before the rename, so that the new name does not appear ahead of its contents. The
    // handle is one above the descriptor the platform call takes.
    bool ok = out.write(head.data(), static_cast<int64_t>(head.size())) &&
              out.write(blob.data(), static_cast<int64_t>(blob.size())) &&
              platform_file_sync(static_cast<int>(out.handle - 1));
    out.close();
    // The mode is copied before the rename, so the file already has it when it appears under its
    // final name.
    ok = ok && platform_path_copy_mode(in_path, part.c_str()) && platform_path_rename(part.c_str(), out_path);
    if (!ok) {
        platform_path_remove(part.c_str());
        *error = std::string("cannot write ") + out_path;
        return false;
    }
    // Runs after the rename: a failure here leaves the new file at out_path.
    return archive_verify(out_path, entries, error);
}
