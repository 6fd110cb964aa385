// The eight numbered file channels of the program: files opened for reading
// (through the media archive, so archived files read like disk files),
// writing or appending, then read and written as little-endian typed values,
// raw text and lines. A failed typed read or write is fatal: error 3 and the
// program ends. Channel numbers above 7 are error 7.
#pragma once

#include <cstdint>

#include "core/rt_string.h"
#include "files/file_stream.h"

constexpr uint32_t FILE_CHANNEL_COUNT = 8;
extern FileStream file_channels[FILE_CHANNEL_COUNT];

// mode > 0 read, 0 write, < 0 append. False (error 3 or 7) on failure; an
// open never ends the program.
bool file_channel_open(uint32_t channel, const RtString* path, int32_t mode);
void file_channel_close(uint32_t channel);
// The lowest channel that is not open; -1 when all are.
int32_t file_channel_find_free();
// position >= size; a channel above 7 stores error 7 and answers true.
bool file_channel_at_end(uint32_t channel);
// mode < 0 from the size, > 0 from the position, 0 absolute; not bounded.
void file_channel_seek(uint32_t channel, int64_t offset, int32_t mode);
uint64_t file_channel_position(uint32_t channel);

void file_channel_write_text(uint32_t channel, const RtString* text);
void file_channel_write_line(uint32_t channel, const RtString* text);
void file_channel_read_line(uint32_t channel, RtString* out);
void file_channel_read_line_int(uint32_t channel, int32_t* out);
void file_channel_read_line_double(uint32_t channel, double* out);
// Reads count bytes into out, which gets exactly that length (NULs kept).
void file_channel_read_text(uint32_t channel, RtString* out, int32_t count);

// Typed values, little-endian in the file.
void file_channel_write_float(uint32_t channel, double value);  // stored as IEEE single
void file_channel_write_double(uint32_t channel, double value);
void file_channel_write_u32(uint32_t channel, uint32_t value);
void file_channel_write_u16(uint32_t channel, uint32_t value);
void file_channel_write_u8(uint32_t channel, uint32_t value);
void file_channel_write_i32(uint32_t channel, int32_t value);
void file_channel_write_i16(uint32_t channel, int32_t value);
void file_channel_write_i8(uint32_t channel, int32_t value);
void file_channel_read_float(uint32_t channel, double* out);
void file_channel_read_double(uint32_t channel, double* out);
void file_channel_read_u32(uint32_t channel, uint32_t* out);
void file_channel_read_u16(uint32_t channel, int32_t* out);  // zero-extended
void file_channel_read_u8(uint32_t channel, int32_t* out);
void file_channel_read_i32(uint32_t channel, int32_t* out);
void file_channel_read_i16(uint32_t channel, int32_t* out);  // sign-extended
void file_channel_read_i8(uint32_t channel, int32_t* out);

// Closes all eight channels, then calls the exit hook (the program's
// `game_exit_hook`, which shutdown installs; files cannot reach the frame).
void file_channels_close_all();
using FileChannelsExitHook = void (*)();
void file_channels_set_exit_hook(FileChannelsExitHook hook);
