// File channels over FileStream. The typed reads and writes are one template
// each, instantiated per wire type; the named commands only pick the type.
#include "files/file_channels.h"

#include <cstring>
#include <type_traits>

#include "core/byte_order.h"
#include "core/error.h"
#include "files/media_archive.h"
#include "files/memory_block.h"

// The one table all commands share. A channel keeps its stream, and with it the file position,
// from one command to the next.
FileStream file_channels[FILE_CHANNEL_COUNT];

namespace {

// Null until a hook is set; file_channels_close_all calls it last.
FileChannelsExitHook exit_hook = nullptr;

// The channel's stream; a number above 7 is fatal error 7.
FileStream& channel_or_end(uint32_t channel) {
    // Relies on error_fatal not returning, since the index below has no other guard. The number is
    // unsigned, so a caller's -1 arrives as 4294967295 and is caught here too.
    if (channel >= FILE_CHANNEL_COUNT) error_fatal(ERROR_OUT_OF_MEMORY);
    return file_channels[channel];
}

// A failed transfer ends the program, so the write commands return nothing and their callers have
// no result to check.
void write_or_end(uint32_t channel, const void* bytes, int64_t n) {
    if (!channel_or_end(channel).write(bytes, n)) error_fatal(ERROR_NO_SUCH_FILE);
}

void read_or_end(uint32_t channel, void* bytes, int64_t n) {
    if (!channel_or_end(channel).read(bytes, n)) error_fatal(ERROR_NO_SUCH_FILE);
}

// The unsigned integer of a wire type's size: its bits go to the file
// little-endian, whatever the machine's order.
template <class Wire>
using WireBits = std::conditional_t<sizeof(Wire) == 8, uint64_t,
                 std::conditional_t<sizeof(Wire) == 4, uint32_t, std::conditional_t<sizeof(Wire) == 2, uint16_t, uint8_t>>>;

// Copies the bits instead of converting the value: the float 1.0 is 0x3F800000 and goes out as 00
// 00 80 3F. Wire types must be 1, 2, 4 or 8 bytes in size.
template <class Wire>
void write_typed(uint32_t channel, Wire value) {
    WireBits<Wire> bits;
    memcpy(&bits, &value, sizeof bits);
    uint8_t bytes[sizeof(Wire)];
    store_le(bytes, bits);
    write_or_end(channel, bytes, sizeof bytes);
}

// The reverse of write_typed. The wire type decides the sign: FE FF is -2 as int16_t and 65534 as
// uint16_t.
template <class Wire>
Wire read_typed(uint32_t channel) {
    uint8_t bytes[sizeof(Wire)] = {};
    read_or_end(channel, bytes, sizeof bytes);
    const WireBits<Wire> bits = load_le<WireBits<Wire>>(bytes);
    Wire value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

// The buffer must hold 1024 bytes; the size is fixed here, not passed. It is cleared first, so
// whatever the line does not fill is NUL.
void read_line_into(uint32_t channel, char* buffer) {
    memset(buffer, 0, 1024);
    if (!channel_or_end(channel).read_line(buffer, 1024)) error_fatal(ERROR_NO_SUCH_FILE);
}

}  // namespace

// A positive mode reads, zero writes a file and a negative mode appends. Failures are reported
// through the error code and the result, so a bad channel number is not fatal here, unlike in most
// other commands.
bool file_channel_open(uint32_t channel, const RtString* path, int32_t mode) {
    last_error_code = 0;
    if (channel >= FILE_CHANNEL_COUNT) {
        error_set(ERROR_OUT_OF_MEMORY);
        return false;
    }
    FileStream& s = file_channels[channel];
    // Whatever the channel had open is closed first, and stays closed even when the new open
    // fails.
    s.close();
    // Only names opened for reading go through the media archive's resolver; the other modes use
    // the path as given.
    if (mode > 0) {
        char resolved[MEDIA_NAME_MAX];
        if (!MediaArchive::resolve(media_archive_memory, path->data, resolved, true)) error_set(ERROR_NO_SUCH_FILE);
        return s.open_read(resolved);
    }
    // Memory names can be read but not written or appended to.
    if (is_memory_name(path->data)) {
        error_set(ERROR_NO_SUCH_FILE);
        return false;
    }
    bool ok = mode == 0 ? s.open_write(path->data) : s.open_append(path->data);
    if (!ok) error_set(ERROR_NO_SUCH_FILE);
    return ok;
}

void file_channel_close(uint32_t channel) {
    last_error_code = 0;
    channel_or_end(channel).close();
}

// Gives the lowest closed channel without reserving it: two calls with no open between them return
// the same number. With all channels open the result is -1, which file_channel_open refuses.
int32_t file_channel_find_free() {
    for (uint32_t i = 0; i < FILE_CHANNEL_COUNT; ++i)
        if (!file_channels[i].is_open()) return static_cast<int32_t>(i);
    return -1;
}

bool file_channel_at_end(uint32_t channel) {
    // A bad number reports the end, so a loop that reads until the end stops instead of running
    // on.
    if (channel >= FILE_CHANNEL_COUNT) {
        error_set(ERROR_OUT_OF_MEMORY);
        return true;
    }
    return file_channels[channel].at_end();
}

void file_channel_seek(uint32_t channel, int64_t offset, int32_t mode) {
    FileStream& s = channel_or_end(channel);
    if (!s.is_open()) return;
    // A negative mode counts from the end, a positive one from the current position, zero from the
    // start. With size 100, mode -1 and offset -10, the target is 90.
    uint64_t base = mode < 0 ? s.size : mode > 0 ? s.position : 0;
    s.seek(base + static_cast<uint64_t>(offset));  // wraps like the two's-complement sum
}

uint64_t file_channel_position(uint32_t channel) { return channel_or_end(channel).position; }

// Empty text returns before the channel number is checked. The length decides how much is written,
// so NUL bytes inside the text go out too.
void file_channel_write_text(uint32_t channel, const RtString* text) {
    if (text->length == 0) return;
    write_or_end(channel, text->data, text->length);
}

// The line end is written even for empty text, so here the channel number is checked every time.
void file_channel_write_line(uint32_t channel, const RtString* text) {
    if (text->length) write_or_end(channel, text->data, text->length);
    write_or_end(channel, "\r\n", 2);
}

// The text is taken up to the first NUL, so a line holding one is cut there.
void file_channel_read_line(uint32_t channel, RtString* out) {
    char buffer[1024];
    read_line_into(channel, buffer);
    string_assign_cstr(out, buffer);
}

// Takes a line from the file even if only its start is a number: "27x10" gives 27.
void file_channel_read_line_int(uint32_t channel, int32_t* out) {
    char buffer[1024];
    read_line_into(channel, buffer);
    *out = text_to_int(buffer);
}

void file_channel_read_line_double(uint32_t channel, double* out) {
    char buffer[1024];
    read_line_into(channel, buffer);
    *out = text_to_double(buffer);
}

void file_channel_read_text(uint32_t channel, RtString* out, int32_t count) {
    // Nothing is read and the channel number is not checked in this case.
    if (count <= 0) {
        string_assign_cstr(out, "");
        return;
    }
    FileStream& s = channel_or_end(channel);
    // Positions are compared before subtracting; a count beyond what is left
    // ends the program before anything is allocated for it.
    uint64_t left = s.position < s.size ? s.size - s.position : 0;
    // With size 100, position 95 and count 10, only 5 bytes are left and the program ends.
    if (static_cast<uint64_t>(count) > left) {
        s.skip(count);
        error_fatal(ERROR_NO_SUCH_FILE);
    }
    // The 32 extra bytes are cleared with the rest, so the text is followed by NULs. The reserve
    // must come first, as the clearing covers all count + 32 bytes.
    string_reserve(out, static_cast<uint32_t>(count) + 32, false);
    memset(out->data, 0, static_cast<size_t>(count) + 32);
    read_or_end(channel, out->data, count);
    // Set by hand because the bytes went straight into the buffer; unlike in a line read, NUL
    // bytes from the file count as text.
    out->length = static_cast<uint32_t>(count);
}

// Narrowing to float loses precision: 0.1 reads back as about 0.100000001.
void file_channel_write_float(uint32_t channel, double value) { write_typed<float>(channel, static_cast<float>(value)); }
void file_channel_write_double(uint32_t channel, double value) { write_typed<double>(channel, value); }
void file_channel_write_u32(uint32_t channel, uint32_t value) { write_typed<uint32_t>(channel, value); }
// The narrow integer writes keep only the low bits, without an error: 65537 is written as 1.
void file_channel_write_u16(uint32_t channel, uint32_t value) { write_typed<uint16_t>(channel, static_cast<uint16_t>(value)); }
void file_channel_write_u8(uint32_t channel, uint32_t value) { write_typed<uint8_t>(channel, static_cast<uint8_t>(value)); }
void file_channel_write_i32(uint32_t channel, int32_t value) { write_typed<int32_t>(channel, value); }
void file_channel_write_i16(uint32_t channel, int32_t value) { write_typed<int16_t>(channel, static_cast<int16_t>(value)); }
// 200 is written as the byte C8, which file_channel_read_i8 returns as -56 and
// file_channel_read_u8 as 200.
void file_channel_write_i8(uint32_t channel, int32_t value) { write_typed<int8_t>(channel, static_cast<int8_t>(value)); }

void file_channel_read_float(uint32_t channel, double* out) { *out = read_typed<float>(channel); }
void file_channel_read_double(uint32_t channel, double* out) { *out = read_typed<double>(channel); }
void file_channel_read_u32(uint32_t channel, uint32_t* out) { *out = read_typed<uint32_t>(channel); }
// Every unsigned 16-bit value fits the int32_t, so FF FF gives 65535, where the signed read gives
// -1.
void file_channel_read_u16(uint32_t channel, int32_t* out) { *out = read_typed<uint16_t>(channel); }
void file_channel_read_u8(uint32_t channel, int32_t* out) { *out = read_typed<uint8_t>(channel); }
void file_channel_read_i32(uint32_t channel, int32_t* out) { *out = read_typed<int32_t>(channel); }
void file_channel_read_i16(uint32_t channel, int32_t* out) { *out = read_typed<int16_t>(channel); }
void file_channel_read_i8(uint32_t channel, int32_t* out) { *out = read_typed<int8_t>(channel); }

// The hook runs once all channels are closed, so it must not count on an open one. It stays set
// and runs again on another call.
void file_channels_close_all() {
    for (FileStream& s : file_channels) s.close();
    if (exit_hook) exit_hook();
}

// Holds a single hook: a new one replaces the last, and null removes it.
void file_channels_set_exit_hook(FileChannelsExitHook hook) { exit_hook = hook; }
