// FileStream: the one record through which every file on disk or every
// "mem://" memory block is read or written. All zero means closed; owners
// close it themselves (it has no destructor).
//
// Reads are all-or-nothing from disk and memory alike: true only when every
// byte asked for came, and the position always moves by the count asked, so
// an end test after a short read reports the end. Lines are read through a
// read-ahead buffer the stream owns until close; the position stays the
// logical one (just past the line read); small reads share the read-ahead.
#pragma once

#include <cstdint>

struct MemoryBlock;

struct FileStream {
    // Open descriptor plus one, so that the all-zero record is closed
    // (descriptor 0 is a valid descriptor here).
    intptr_t handle = 0;
    // First byte of the memory block; null when none.
    const uint8_t* mem_base = nullptr;
    // Size of the file or block; stays 0 for streams opened for writing.
    uint64_t size = 0;
    // Read position; writing does not move it.
    uint64_t position = 0;
    // The block a memory stream holds a reference to.
    MemoryBlock* block = nullptr;
    // Read-ahead of lines and small reads on disk: bytes of the file from
    // buffer_start (streams opened for reading only).
    uint8_t* line_buffer = nullptr;
    uint64_t buffer_start = 0;
    uint32_t buffer_len = 0;
    uint8_t read_only = 0;  // opened by open_read: nothing writes through it
    uint8_t cr_lines = 0;   // lines end at a CR: the text holds no LF (see open_read_text)

    // Opens a disk file (existing, regular) or a live memory block for
    // reading at position 0. Closes the stream first.
    bool open_read(const char* name);
    // As open_read, for text as editors save it: a leading UTF-8 byte-order
    // mark is skipped, and a text that holds a CR but no LF anywhere (as
    // editors that end lines with a CR alone write it) has its lines end at
    // each CR. A text holding any LF keeps LF (or CR LF) line ends, and a CR
    // elsewhere in a line stays part of it.
    bool open_read_text(const char* name);
    // Creates or truncates a disk file for writing; memory names are refused.
    bool open_write(const char* name);
    // Opens or creates a disk file for writing at its end; memory names are
    // refused.
    bool open_append(const char* name);
    // Closes the handle and drops the block reference; all fields become 0.
    void close();

    bool is_open() const { return handle != 0 || mem_base != nullptr; }
    bool is_memory() const { return mem_base != nullptr; }
    bool at_end() const { return position >= size; }

    // Reads count bytes; false (and position + count) when fewer came.
    bool read(void* buffer, int64_t count);
    // Reads a little-endian u32.
    bool read_u32(uint32_t* out);
    // Reads one line of at most max - 1 bytes into buffer, terminated; a line
    // feed ends it and one carriage return before it is dropped (with
    // cr_lines, a carriage return ends it). A longer
    // line is cut there and its rest is the next line (as fgets). False at
    // the end of the data.
    bool read_line(char* buffer, int32_t max);
    // As read_line, but the rest of an over-long line is skipped, so a line
    // of the file is always one line of the reader; *was_cut (when given)
    // tells whether this line lost bytes that way, and *length (when given)
    // the bytes stored before the terminator (more than strlen when the line
    // holds a NUL).
    bool read_line_cut(char* buffer, int32_t max, bool* was_cut = nullptr, int32_t* length = nullptr);
    // Moves the read position forward by count bytes (backwards when
    // negative, never before 0).
    void skip(int64_t count);
    // Moves the read position to an absolute offset; a disk file's pointer
    // follows (so writes go there too).
    void seek(uint64_t offset);

    // Writes count bytes at the file pointer; 0 bytes succeed without a
    // call. False on a closed or memory stream or a short write.
    bool write(const void* buffer, int64_t count);
    // Writes the text (when not empty), then "\r\n"; failures are ignored.
    void write_line(const char* text);
    // As write_line, reporting whether both writes succeeded.
    bool write_line_checked(const char* text, int64_t length);

    // Size of the open file or block; 0 when closed.
    uint64_t file_size() const;
    // True when a disk file holds bytes past the size it stated at open: it
    // grew since, or the system states no true size for it (process files
    // state none). A reader that stopped at the stated end then has only part.
    bool holds_more() const;
};
