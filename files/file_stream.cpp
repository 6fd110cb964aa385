// FileStream over platform/fs (disk) and the block registry (memory). Disk
// reads use positioned reads from `position`, so the read position is the
// only state and the read-ahead (of lines and small reads) never has to be
// given back.
#include "files/file_stream.h"

#include <cstring>
#include <new>

#include "core/byte_order.h"
#include "files/memory_block.h"
#include "platform/fs.h"

namespace {

constexpr uint32_t LINE_BUFFER_SIZE = 64 * 1024;

int fd_of(const FileStream& s) { return static_cast<int>(s.handle - 1); }

uint64_t add_saturated(uint64_t a, uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

// Reads up to this size on a stream opened for reading go through the
// read-ahead, so typed reads of a few bytes each cost no system call apiece.
constexpr uint64_t SMALL_READ = 4096;

bool view_ahead(FileStream& s, uint64_t need, const uint8_t** data, uint64_t* len);

}  // namespace

void FileStream::close() {
    if (handle) platform_file_close(fd_of(*this));
    if (block) memory_block_release(block);
    delete[] line_buffer;
    handle = 0;
    mem_base = nullptr;
    size = 0;
    position = 0;
    block = nullptr;
    line_buffer = nullptr;
    buffer_start = 0;
    buffer_len = 0;
    read_only = 0;
    cr_lines = 0;
}

bool FileStream::open_read(const char* name) {
    close();
    if (!name || !*name) return false;
    if (is_memory_name(name)) {
        MemoryBlock* b = memory_block_acquire_by_name(name);
        if (!b) return false;
        block = b;
        mem_base = memory_block_data(b);
        size = memory_block_size(b);
        return true;
    }
    int fd = platform_file_open_read(name);
    if (fd < 0) return false;
    int64_t n = platform_file_size(fd);
    handle = fd + 1;
    size = n > 0 ? static_cast<uint64_t>(n) : 0;
    read_only = 1;
    return true;
}

bool FileStream::open_read_text(const char* name) {
    if (!open_read(name)) return false;
    static const uint8_t mark[3] = {0xEF, 0xBB, 0xBF};
    uint8_t first[3];
    if (!read(first, 3) || memcmp(first, mark, 3) != 0) position = 0;
    // Only a text without any LF ends its lines at CR: a file whose lines end in LF may hold
    // a CR inside a line (a stored value), and that must read back as it was.
    const uint64_t start = position;
    bool any_cr = false;
    const uint8_t* data;
    uint64_t len;
    while (view_ahead(*this, 1, &data, &len)) {
        if (memchr(data, '\n', len)) {
            any_cr = false;
            break;
        }
        any_cr = any_cr || memchr(data, '\r', len);
        position += len;
    }
    position = start;
    cr_lines = any_cr;
    return true;
}

namespace {

// Both ways of opening for writing: disk files only, memory blocks are read-only.
bool open_for_writing(FileStream& s, const char* name, int (*open)(const char*)) {
    s.close();
    if (!name || is_memory_name(name)) return false;
    int fd = open(name);
    if (fd < 0) return false;
    s.handle = fd + 1;
    return true;
}

}  // namespace

bool FileStream::open_write(const char* name) { return open_for_writing(*this, name, platform_file_open_write); }

bool FileStream::open_append(const char* name) { return open_for_writing(*this, name, platform_file_open_append); }

bool FileStream::read(void* buffer, int64_t count) {
    if (!is_open() || count < 0) return false;
    uint64_t want = static_cast<uint64_t>(count);
    uint64_t from = position;
    position = add_saturated(position, want);
    if (want == 0) return true;
    uint64_t available = from < size ? size - from : 0;
    if (mem_base) {
        uint64_t take = want < available ? want : available;
        if (take) memcpy(buffer, mem_base + from, take);
        return take == want;
    }
    auto* out = static_cast<uint8_t*>(buffer);
    if (read_only && want <= SMALL_READ) {
        position = from;
        const uint8_t* data;
        uint64_t len;
        bool any = view_ahead(*this, want, &data, &len);
        position = add_saturated(from, want);
        if (!any) return false;
        uint64_t take = want < len ? want : len;
        memcpy(out, data, take);
        return take == want;
    }
    uint64_t done = 0;
    // Bytes already in the read-ahead come from there.
    if (line_buffer && from >= buffer_start && from < buffer_start + buffer_len) {
        uint64_t in_buffer = buffer_start + buffer_len - from;
        done = want < in_buffer ? want : in_buffer;
        memcpy(out, line_buffer + (from - buffer_start), done);
    }
    if (done < want) {
        int64_t got = platform_file_pread(fd_of(*this), out + done, want - done, from + done);
        if (got < 0) return false;
        done += static_cast<uint64_t>(got);
    }
    return done == want;
}

bool FileStream::read_u32(uint32_t* out) {
    uint8_t b[4];
    if (!read(b, 4)) return false;
    *out = load_le32(b);
    return true;
}

namespace {

// The bytes of the stream from its position on, at least up to `need` of
// them when the data holds that many: a view into the block, or into the
// read-ahead buffer refilled from the disk.
bool view_ahead(FileStream& s, uint64_t need, const uint8_t** data, uint64_t* len) {
    if (s.position >= s.size) return false;
    if (s.mem_base) {
        *data = s.mem_base + s.position;
        *len = s.size - s.position;
        return true;
    }
    // Never larger than the file: nothing past its stated size is read, and a program that
    // opens many small files (a store probing a line, say) would take 64 KB for each.
    const uint32_t capacity = s.size < LINE_BUFFER_SIZE ? static_cast<uint32_t>(s.size) : LINE_BUFFER_SIZE;
    if (!s.line_buffer) {
        s.line_buffer = new (std::nothrow) uint8_t[capacity];
        if (!s.line_buffer) return false;
        s.buffer_len = 0;
    }
    bool inside = s.position >= s.buffer_start && s.position < s.buffer_start + s.buffer_len;
    uint64_t held = inside ? s.buffer_start + s.buffer_len - s.position : 0;
    if (held < need && held < s.size - s.position) {
        int64_t got = platform_file_pread(static_cast<int>(s.handle - 1), s.line_buffer, capacity, s.position);
        if (got <= 0) {
            s.buffer_len = 0;
            return false;
        }
        s.buffer_start = s.position;
        s.buffer_len = static_cast<uint32_t>(got);
    }
    *data = s.line_buffer + (s.position - s.buffer_start);
    *len = s.buffer_start + s.buffer_len - s.position;
    return true;
}

// Reads one line into buffer (max - 1 bytes at most). `skip_rest` drops what
// does not fit up to the line feed; otherwise the rest is the next line.
bool read_one_line(FileStream& s, char* buffer, int32_t max, bool skip_rest, bool* was_cut, int32_t* length) {
    if (was_cut) *was_cut = false;
    if (length) *length = 0;
    if (!s.is_open() || max <= 0) return false;
    const uint64_t room = static_cast<uint64_t>(max) - 1;
    uint64_t copied = 0;
    bool any = false;
    bool cut = false;
    bool last_cr = false;  // the previous view ended in a CR that was copied
    for (;;) {
        const uint8_t* data;
        uint64_t len;
        // Two bytes past the room let a CR LF right after a full line be seen.
        if (!view_ahead(s, room - copied + 2, &data, &len)) break;
        any = true;
        const uint8_t* lf = static_cast<const uint8_t*>(memchr(data, s.cr_lines ? '\r' : '\n', len));
        uint64_t line_len = lf ? static_cast<uint64_t>(lf - data) : len;
        uint64_t content = line_len;
        if (lf && content > 0 && data[content - 1] == '\r') {
            --content;
        } else if (lf && content == 0 && last_cr && !cut) {
            --copied;
        }
        if (!cut) {
            uint64_t take = content < room - copied ? content : room - copied;
            memcpy(buffer + copied, data, take);
            copied += take;
            if (take < content) {
                cut = true;
                if (!skip_rest) {
                    s.position += take;
                    buffer[copied] = '\0';
                    if (length) *length = static_cast<int32_t>(copied);
                    return true;
                }
            }
            last_cr = !lf && !cut && data[len - 1] == '\r';
        }
        if (lf) {
            s.position += line_len + 1;
            break;
        }
        s.position += len;
    }
    if (!any) return false;
    buffer[copied] = '\0';
    if (was_cut) *was_cut = cut;
    if (length) *length = static_cast<int32_t>(copied);
    return true;
}

}  // namespace

bool FileStream::read_line(char* buffer, int32_t max) {
    return read_one_line(*this, buffer, max, false, nullptr, nullptr);
}

bool FileStream::read_line_cut(char* buffer, int32_t max, bool* was_cut, int32_t* length) {
    return read_one_line(*this, buffer, max, true, was_cut, length);
}

void FileStream::skip(int64_t count) {
    if (count >= 0) {
        seek(add_saturated(position, static_cast<uint64_t>(count)));
    } else {
        uint64_t back = static_cast<uint64_t>(-(count + 1)) + 1;
        seek(back > position ? 0 : position - back);
    }
}

void FileStream::seek(uint64_t offset) {
    position = offset;
    if (handle && offset <= static_cast<uint64_t>(INT64_MAX))
        platform_file_seek(fd_of(*this), static_cast<int64_t>(offset));
}

bool FileStream::write(const void* buffer, int64_t count) {
    if (count == 0) return true;
    if (!handle || count < 0) return false;
    return platform_file_write(fd_of(*this), buffer, static_cast<uint64_t>(count));
}

void FileStream::write_line(const char* text) { write_line_checked(text, text ? static_cast<int64_t>(strlen(text)) : 0); }

bool FileStream::write_line_checked(const char* text, int64_t length) {
    if (!handle) return false;
    bool ok = length <= 0 || write(text, length);
    return write("\r\n", 2) && ok;
}

uint64_t FileStream::file_size() const {
    if (handle) {
        int64_t n = platform_file_size(static_cast<int>(handle - 1));
        return n > 0 ? static_cast<uint64_t>(n) : 0;
    }
    return mem_base ? size : 0;
}

bool FileStream::holds_more() const {
    if (!handle) return false;
    uint8_t byte;
    return platform_file_pread(fd_of(*this), &byte, 1, size) > 0;
}
