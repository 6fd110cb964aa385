// The slot store: one text file held as 256 numbered lines ("slots") for
// small saved values such as scores. Reading a slot of a file loads it once;
// writing marks the copy dirty; the file is written back when another file
// is used and at program exit (replaced whole, keeping the file's mode, owner
// and links, so two programs never publish a mix;
// a file that exists but could not be read whole, has a line longer than a
// slot or holding a NUL, or text in lines past the last slot, is never
// replaced; a write-back that fails or is refused leaves one line in the
// error log naming the file). Files load as editors save them: a UTF-8
// byte-order mark first is skipped, and a file without any LF ends lines at
// CR; the mark is written back only before a first slot that starts with one.
// A load waits (up to ten seconds) for another program writing the file in
// place, and puts back the old text of such a write cut off midway
// (files/file_read_hold.h).
// Any thread may call the commands below: each holds the stores' one lock
// (files/store_lock.h) and names its file, so threads may keep files apart.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

constexpr int32_t SLOT_COUNT = 256;
constexpr int32_t SLOT_TEXT_MAX = 1024;  // a slot holds 1023 bytes and a NUL

struct SlotStore {
    char file_name[SLOT_TEXT_MAX];  // as the program gave it; empty when none
    char lines[SLOT_COUNT][SLOT_TEXT_MAX];
    int32_t highest;     // highest slot in use
    uint8_t dirty;       // 1 after a write not yet in the file
    uint8_t unreadable;  // the file exists but was not read whole: never write it

    // Makes this store hold the named file (null: write back and empty it).
    // 0.0, or the error code (3.0) when the file could not be loaded; the
    // store then stays named and empty.
    double open(const char* name);
};

// The process-wide store, made on first use (registering
// slot_store_save_at_exit with atexit). Used directly, it is not locked.
SlotStore* slot_store_instance();

// Result codes as doubles: 0.0, 3.0 (file), 7.0 (slot above 255).
double slot_store_get(const char* name, uint32_t slot, RtString* out);
// A text that would read back otherwise is refused like a slot above 255
// (7.0, nothing changed): one of 1024 bytes or more, holding a LF or NUL, or
// ending in a byte below 32 (which a get removes). 3.0 when the text is kept
// in memory only, because the file exists but was not read whole and is
// never written back, and when the name is too long to hold (nothing kept);
// a missing file is made at write-back (0.0).
double slot_store_put(const char* name, uint32_t slot, const RtString* text);

// The commands: name as text, slot as a double truncated toward zero; the result codes above
// reach the program as the error code.
// Reads a slot's text ("" when empty).
void slot_store_get_at(const RtString* name, double slot, RtString* out);
// Reads a slot's text as a number (0 when it is none).
void slot_store_get_double(const RtString* name, double slot, double* out);
void slot_store_get_int(const RtString* name, double slot, int32_t* out);
// Stores a text, or a number written as text.
void slot_store_put_at(const RtString* name, double slot, const RtString* text);
void slot_store_put_number(const RtString* name, double slot, double value);

// Writes the open store back to its file; registered with atexit.
void slot_store_save_at_exit();
