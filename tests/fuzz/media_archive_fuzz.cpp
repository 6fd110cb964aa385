// libFuzzer target over the media archive reader: each input is taken as a file with an archive
// appended, on disk and as a "mem://" block, and entries are looked up in it directly, through a
// record in memory mode and through one in temporary-file mode. Names tried: those the seeds
// hold and those the input's own directory spells. An entry that reads must unpack the same
// every way.
// With TARMINO_FUZZ_SEEDS=<folder> set, it writes archives made by the archive writer and exits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/archive_writer.h"
#include "files/file_stream.h"
#include "files/media_archive.h"
#include "files/packer.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::string scratch_file;

const char* const SEED_NAMES[] = {"ship.png", "tune.mp3", "level.ini", "empty.bin", "big.dat"};

// Up to a few names from the directory the trailer points at, read as loosely as possible, so
// mutated directories are looked up by the names they hold.
std::vector<std::string> directory_names(const uint8_t* data, size_t size) {
    std::vector<std::string> names;
    if (size < 7 || std::memcmp(data + size - 7, "qvK", 3) != 0) return names;
    int32_t d = int32_t(uint32_t(data[size - 4]) | uint32_t(data[size - 3]) << 8 | uint32_t(data[size - 2]) << 16 |
                        uint32_t(data[size - 1]) << 24);
    int64_t at = d < 0 ? int64_t(size) + d : d;
    while (at >= 0 && uint64_t(at) < size - 7 && names.size() < 4) {
        const uint8_t len = data[at];
        if (len == 0 || uint64_t(at) + 1 + len > size) break;
        std::string name(reinterpret_cast<const char*>(data + at + 1), len);
        // Lookups go by base name: a name with a folder part could never be found as itself.
        if (name.find_first_of(std::string("/\\\0", 3)) == std::string::npos) names.push_back(name);
        at += 1 + len + 8;
    }
    return names;
}

std::vector<uint8_t> unpacked_direct(const char* archive, const char* name, ArchiveRead* result) {
    Packer p{};
    *result = media_archive_unpack_entry(archive, name, &p, nullptr, nullptr, nullptr);
    std::vector<uint8_t> bytes;
    if (*result == ArchiveRead::ok) bytes.assign(p.out, p.out + p.out_len);
    p.reset();
    return bytes;
}

// The bytes of a disk file or "mem://" block, through the stream every loader reads with.
std::vector<uint8_t> contents(const char* name) {
    FileStream s{};
    std::vector<uint8_t> bytes;
    if (!s.open_read(name)) return bytes;
    bytes.resize(size_t(s.size));
    if (!s.read(bytes.data(), int64_t(bytes.size()))) bytes.clear();
    s.close();
    return bytes;
}

void look_up(const char* archive, const std::string& name) {
    ArchiveRead direct;
    const std::vector<uint8_t> bytes = unpacked_direct(archive, name.c_str(), &direct);
    for (bool to_memory : {true, false}) {
        MediaArchive record{1, {}, {}, nullptr};
        std::strcpy(record.archive_path, archive);
        char out[MEDIA_NAME_MAX];
        // A name with a folder part is looked up by its base name; this one can never be a disk file.
        const std::string asked = "no-such-folder/" + name;
        const bool found = MediaArchive::resolve(&record, asked.c_str(), out, to_memory);
        if (found != (direct == ArchiveRead::ok) && (to_memory || found))
            fuzz::finding("a record and the direct read disagree on an entry");
        if (found && contents(out) != bytes) fuzz::finding("a resolved entry differs from the direct read");
        record.release();
    }
}

// Archives the writer makes: a few entries of different kinds, an empty one, and a larger one that
// packs well, behind a few bytes that stand for the executable.
void write_seeds(const std::string& folder) {
    std::vector<ArchiveInput> entries;
    entries.push_back({SEED_NAMES[0], {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8}});
    entries.push_back({SEED_NAMES[1], std::vector<uint8_t>(300, 0xFF)});
    const std::string ini = "[Level]\r\nnumber=3\r\n";
    entries.push_back({SEED_NAMES[2], {ini.begin(), ini.end()}});
    entries.push_back({SEED_NAMES[3], {}});
    std::vector<uint8_t> big(5000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t((i * i) >> 5);
    entries.push_back({SEED_NAMES[4], big});
    for (size_t n : {size_t(1), entries.size()}) {
        std::vector<uint8_t> blob;
        std::string error;
        const std::string exe = "\x7f" "ELF executable bytes";
        if (!archive_build({entries.begin(), entries.begin() + long(n)}, exe.size(), &blob, &error)) continue;
        blob.insert(blob.begin(), exe.begin(), exe.end());
        fuzz::write_bytes(folder + "/archive" + std::to_string(n) + ".bin", blob.data(), blob.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::write_seeds_if_asked(write_seeds);
    scratch_file = fuzz::scratch_path("input.archive");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> names(std::begin(SEED_NAMES), std::end(SEED_NAMES));
    for (const std::string& n : directory_names(data, size)) names.push_back(n);
    fuzz::MemoryInput mem(data, size);
    if (fuzz::write_bytes(scratch_file, data, size)) {
        for (const std::string& n : names) {
            look_up(scratch_file.c_str(), n);
            ArchiveRead on_disk, in_memory;
            const std::vector<uint8_t> a = unpacked_direct(scratch_file.c_str(), n.c_str(), &on_disk);
            const std::vector<uint8_t> b = unpacked_direct(mem.name, n.c_str(), &in_memory);
            if (on_disk != in_memory || a != b) fuzz::finding("the archive reads differently from memory");
        }
    }
    for (const std::string& n : names) look_up(mem.name, n);
    media_archives_shutdown();  // removes the private folder of temporary files
    fuzz::trim_error_log();
    return 0;
}
