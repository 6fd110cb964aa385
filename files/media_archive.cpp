// Media-archive lookups. Every offset and size read from the archive is
// checked against the file before it is used, so a truncated or hostile
// archive gives false, never a wild read or a huge allocation. The directory
// is read through one buffered window (a single read for usual archives).
#include "files/media_archive.h"

#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <new>

#include "core/byte_order.h"
#include "core/error.h"
#include "files/file_stream.h"
#include "files/memory_block.h"
#include "files/packer.h"
#include "platform/fs.h"
#include "platform/temp_dir.h"

// Turns a requested name into something a loader can open, taking a file on disk before a packed
// entry. The public lookup scans the trailer and directory, unpacks the match, then hands it over
// as a memory block or a temporary file. Each of the two records owns its latest result, so the
// next lookup on that record ends it. Start-up must create the records before they are used, and
// shutdown releases them before the shared private folder goes.
MediaArchive* media_archive_memory = nullptr;
MediaArchive* media_archive_temp = nullptr;

namespace {

char private_temp_folder[MEDIA_NAME_MAX];
// Remembers a failed creation, so later calls return the empty folder name at once instead of
// trying again.
bool private_temp_folder_failed = false;

// The destination must hold MEDIA_NAME_MAX bytes; longer text is cut to 1023 bytes plus the
// terminator.
void copy_bounded(char* out, const char* text) {
    size_t n = strnlen(text, MEDIA_NAME_MAX - 1);
    memcpy(out, text, n);
    out[n] = '\0';
}

// The first name is measured by its length, the second by its terminator. The loop stops at that
// terminator, and the last test rejects a longer second name, so "a.pn" does not match "a.png".
bool names_equal_ignoring_case(const char* a, size_t a_len, const char* b) {
    for (size_t i = 0; i < a_len; ++i) {
        if (!b[i] || ascii_lower(static_cast<unsigned char>(a[i])) != ascii_lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return b[a_len] == '\0';
}

const char* base_name_of(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}

int32_t le_i32(const uint8_t* b) { return static_cast<int32_t>(load_le32(b)); }

// Reads a range of the archive front to back through one window.
struct RangeReader {
    FileStream* stream;
    uint64_t next;  // file offset of the next byte to hand out
    uint64_t end;   // end of the range
    uint8_t window[32 * 1024];
    uint64_t window_start = 0;
    uint32_t window_len = 0;

    // Copies n bytes of the range; false when the range or file ends first.
    bool take(void* out, uint32_t n) {
        // Testing next against end first keeps the unsigned subtraction from wrapping.
        if (next > end || n > end - next) return false;
        auto* dst = static_cast<uint8_t*>(out);
        while (n > 0) {
            // The window starts with length 0, so the first call fills it. A request crossing its
            // end copies what is left, then loops to refill.
            if (next < window_start || next >= window_start + window_len) {
                uint64_t want = end - next < sizeof window ? end - next : sizeof window;
                stream->position = next;
                if (!stream->read(window, static_cast<int64_t>(want))) return false;
                window_start = next;
                window_len = static_cast<uint32_t>(want);
            }
            uint64_t have = window_start + window_len - next;
            uint32_t part = have < n ? static_cast<uint32_t>(have) : n;
            memcpy(dst, window + (next - window_start), part);
            dst += part;
            next += part;
            n -= part;
        }
        return true;
    }
};

// An entry found in the directory.
struct EntryFound {
    // The directory stores name lengths in one byte, so 255 characters and a terminator fit
    // exactly.
    char name[256];
    // Kept as stored, possibly negative, because the temporary file name is derived from it;
    // data_start holds the resolved position.
    int32_t offset;
    int32_t packed_size;
    uint64_t data_start;
};

// The caller needs no_mark apart from damaged: a file without the mark switches the record off,
// while damage fails just this lookup.
enum class Lookup { found, absent, damaged, no_mark };

Lookup find_entry(FileStream& s, const char* base, EntryFound* entry) {
    const uint64_t S = s.size;
    if (S < 7) return Lookup::no_mark;
    uint8_t trailer[7];
    s.position = S - 7;
    if (!s.read(trailer, 7)) return Lookup::damaged;
    if (memcmp(trailer, "qvK", 3) != 0) return Lookup::no_mark;
    const int32_t D = le_i32(trailer + 3);
    const bool relative = D < 0;
    // With S = 1000 and D = -107 the directory starts at 893. Widening to 64 bits keeps the sum
    // from overflowing, and the start may be at most S - 7, where the trailer begins.
    const int64_t dir_start = relative ? static_cast<int64_t>(S) + D : D;
    if (dir_start < 0 || static_cast<uint64_t>(dir_start) > S - 7) return Lookup::damaged;

    auto* reader = new (std::nothrow) RangeReader;
    if (!reader) return Lookup::damaged;
    reader->stream = &s;
    reader->next = static_cast<uint64_t>(dir_start);
    reader->end = S - 7;
    // Every break that sets no other result therefore reports damage.
    Lookup result = Lookup::damaged;
    for (;;) {
        uint8_t len;
        if (!reader->take(&len, 1)) break;  // no terminator before the trailer
        if (len == 0) {
            result = Lookup::absent;
            break;
        }
        uint8_t fields[8];
        // The eight bytes after the name are read even for a name that does not match, since that
        // moves the reader to the next entry.
        if (!reader->take(entry->name, len) || !reader->take(fields, 8)) break;
        entry->name[len] = '\0';
        if (!names_equal_ignoring_case(entry->name, len, base)) continue;
        entry->offset = le_i32(fields);
        entry->packed_size = le_i32(fields + 4);
        int64_t start = relative ? static_cast<int64_t>(S) + entry->offset : entry->offset;
        // The packed form begins with a four-byte size, so less is invalid. This also rules out
        // negative sizes before the unsigned casts below.
        if (entry->packed_size < 4 || start < 0 ||
            static_cast<uint64_t>(start) + static_cast<uint64_t>(entry->packed_size) > S)
            break;
        entry->data_start = static_cast<uint64_t>(start);
        result = Lookup::found;
        break;
    }
    delete reader;
    return result;
}

}  // namespace

ArchiveRead media_archive_unpack_entry(const char* archive_path, const char* entry_name, Packer* packer,
                                      char* found_name, int32_t* offset, int32_t* packed_size) {
    FileStream s{};
    if (!archive_path || !archive_path[0] || !s.open_read(archive_path)) return ArchiveRead::no_archive;
    EntryFound entry;
    Lookup found = find_entry(s, entry_name, &entry);
    if (found != Lookup::found) {
        s.close();
        return found == Lookup::no_mark ? ArchiveRead::no_archive
               : found == Lookup::absent ? ArchiveRead::absent
                                         : ArchiveRead::damaged;
    }
    // The packed bytes.
    uint64_t room = (static_cast<uint64_t>(entry.packed_size) / 4 + 1) * 4;
    auto* packed = new (std::nothrow) uint8_t[room];
    bool ok = packed != nullptr;
    if (ok) {
        s.position = entry.data_start;
        ok = s.read(packed, entry.packed_size);
    }
    s.close();
    // A failed unpack can leave output in the packer, so the caller must reset it after a damaged
    // result.
    ok = ok && packer->unpack_checked(packed, entry.packed_size);
    delete[] packed;
    if (!ok) return ArchiveRead::damaged;
    if (found_name) memcpy(found_name, entry.name, sizeof entry.name);
    if (offset) *offset = entry.offset;
    if (packed_size) *packed_size = entry.packed_size;
    return ArchiveRead::ok;
}

void media_archive_temp_name(int32_t offset, int32_t packed_size, const char* entry, char* out, size_t size) {
    const char* folder = media_archive_temp_folder();
    // Only the low byte of each number counts: offset 300 gives 44, then 18, hence 'S'; size 1000
    // gives 232, then 24, hence 'Y'.
    char mark[6] = {'q', 'v', 'k', static_cast<char>('A' + static_cast<uint8_t>(offset) % 26),
                    static_cast<char>('A' + static_cast<uint8_t>(packed_size) % 26), '\0'};
    if (size == 0) return;
    out[0] = '\0';
    size_t used = 0;
    for (const char* part : {folder, static_cast<const char*>(mark), entry}) {
        size_t n = strlen(part);
        // Cuts the part to leave room for the terminator; later parts then add nothing. A cut name
        // has length size - 1, which resolve uses to refuse it.
        if (used + n >= size) n = size - 1 - used;
        memcpy(out + used, part, n);
        used += n;
        out[used] = '\0';
    }
}

const char* media_archive_temp_folder() {
    if (private_temp_folder[0] || private_temp_folder_failed) return private_temp_folder;
    char prefix[MEDIA_NAME_MAX];
    snprintf(prefix, sizeof prefix, "%starmino-", platform_temp_dir().c_str());
    // One byte is held back for the slash appended below.
    if (platform_private_dir_create(prefix, private_temp_folder, sizeof private_temp_folder - 1)) {
        strcat(private_temp_folder, "/");
    } else {
        private_temp_folder[0] = '\0';
        private_temp_folder_failed = true;
    }
    return private_temp_folder;
}

void MediaArchive::release() {
    // An earlier finding of no archive belonged to the old path, so the next lookup may try again.
    active = 1;
    if (block) {
        memory_block_release(block);
        block = nullptr;
    } else if (temp_path[0]) {
        platform_path_remove(temp_path);
    }
    archive_path[0] = '\0';
    temp_path[0] = '\0';
}

bool MediaArchive::resolve(MediaArchive* archive, const char* name, char* out, bool to_memory) {
    out[0] = '\0';
    if (name && is_memory_name(name)) {
        // Already resolved: the block it names must not be let go here.
        if (strnlen(name, MEDIA_NAME_MAX) >= MEDIA_NAME_MAX) return false;
        copy_bounded(out, name);
        return true;
    }
    if (archive) {
        // The previous result goes before the new name is even checked, so a failed lookup ends it
        // too. Callers must open a returned name before the next lookup on the same record.
        if (archive->block) {
            memory_block_release(archive->block);
            archive->block = nullptr;
        }
        if (archive->temp_path[0]) {
            platform_path_remove(archive->temp_path);
            archive->temp_path[0] = '\0';
        }
    }
    if (!name || !*name || strnlen(name, MEDIA_NAME_MAX) >= MEDIA_NAME_MAX) return false;
    copy_bounded(out, name);
    PathKind kind = platform_path_kind(name);
    if (kind == PathKind::file || kind == PathKind::other) return true;
    if (!archive || !archive->active) return false;

    int32_t offset = 0, packed_size = 0;
    char entry_name[256];
    Packer packer{};
    ArchiveRead found = media_archive_unpack_entry(archive->archive_path, base_name_of(name), &packer, entry_name,
                                                   &offset, &packed_size);
    if (found == ArchiveRead::no_archive) {
        // Later lookups skip opening the archive until release makes the record active again;
        // files on disk still resolve.
        archive->active = 0;
        return false;
    }
    if (found != ArchiveRead::ok) {
        packer.reset();
        out[0] = '\0';
        return false;
    }

    if (to_memory) {
        // The length must be read first, because take_output sets it to zero.
        uint64_t len = static_cast<uint64_t>(packer.out_len);
        // The block takes over the bytes and frees them itself on failure, so the packer needs no
        // reset on this path.
        MemoryBlock* b = memory_block_adopt(packer.take_output(), len);
        if (!b) {
            out[0] = '\0';
            return false;
        }
        archive->block = b;
        memory_block_name(b, out);
        return true;
    }

    char temp_name[MEDIA_NAME_MAX];
    media_archive_temp_name(offset, packed_size, entry_name, temp_name, sizeof temp_name);
    bool written = false;
    // Without the folder check, an empty folder would leave a bare relative name and the file
    // would land in the working directory.
    if (media_archive_temp_folder()[0] && strlen(temp_name) < MEDIA_NAME_MAX - 1) {
        // Only this process writes its private folder; a leftover of an
        // earlier lookup of the other record may be replaced.
        platform_path_remove(temp_name);
        int fd = platform_file_create_new(temp_name);
        if (fd >= 0) {
            written = platform_file_write(fd, packer.out, static_cast<uint64_t>(packer.out_len));
            platform_file_close(fd);
            if (!written) platform_path_remove(temp_name);
        }
    }
    packer.reset();
    if (!written) return false;  // out holds the name
    // Recorded so that the next lookup or release removes the file.
    copy_bounded(archive->temp_path, temp_name);
    copy_bounded(out, temp_name);
    return true;
}

bool MediaArchive::resolve(MediaArchive* archive, const char* name, RtString* out, bool to_memory) {
    // The separate buffer lets name point into the text of out, which changes only after the
    // lookup ends.
    char buffer[MEDIA_NAME_MAX];
    bool ok = resolve(archive, name, buffer, to_memory);
    string_assign_cstr(out, buffer);
    return ok;
}

void media_archives_set_file(const RtString* memory_file, const RtString* temp_file) {
    if (media_archive_memory) {
        // Release empties the path, so it must precede the copy. A null argument leaves the path
        // empty, and the next archive lookup turns the record inactive.
        media_archive_memory->release();
        if (memory_file) copy_bounded(media_archive_memory->archive_path, memory_file->data);
    }
    if (media_archive_temp) {
        media_archive_temp->release();
        if (temp_file) copy_bounded(media_archive_temp->archive_path, temp_file->data);
    }
}

void media_archives_startup() {
    if (!media_archive_temp) media_archive_temp = new MediaArchive{1, {}, {}, nullptr};
    if (!media_archive_memory) media_archive_memory = new MediaArchive{1, {}, {}, nullptr};
    error_log_append("varneling...\n");
    char exe[MEDIA_NAME_MAX];
    // An empty path leaves both records without an archive, so only files on disk and memory names
    // resolve.
    if (!platform_exe_path_get(exe, sizeof exe)) exe[0] = '\0';
    RtString path(exe);
    media_archives_set_file(&path, &path);
}

void media_archives_shutdown() {
    for (MediaArchive** record : {&media_archive_temp, &media_archive_memory}) {
        if (!*record) continue;
        (*record)->release();
        delete *record;
        *record = nullptr;
    }
    if (private_temp_folder[0]) {
        platform_dir_remove(private_temp_folder);
        private_temp_folder[0] = '\0';
    }
    private_temp_folder_failed = false;
}
