// The INI store: one INI file held in memory as sections of key-value pairs,
// read through the media archive and written back whole when another file is
// opened, when the store is closed, and at program exit. Lookups ignore
// letter case; duplicates stay and the first one wins.
//
// Write-back replaces the file whole (files/file_replacement.h: it keeps the
// file's mode, owner and links), so a crash leaves either file whole and two
// programs writing back at once leave one's whole file; a file that exists but could not be read whole (an
// error, a NUL, a pair or header name cut at 1023 bytes, or a CR that may end a
// line before more text outside a pair's value) is never replaced by what was
// loaded. Files load as editors save them: a UTF-8 byte-order mark first is
// skipped (and not written back), and a file without any LF ends lines at CR.
// A write-back that fails or is refused leaves one line in the error log. A load
// waits (up to ten seconds) for another program writing the file in place, and
// puts back the old text of such a write cut off midway (files/file_read_hold.h).
// Any thread may call the commands below: each holds the stores' one lock
// (files/store_lock.h). The store is one open file for the whole process.
#pragma once

#include <cstddef>  // grow_list.h uses size_t
#include <cstdint>

#include "core/grow_list.h"
#include "core/rt_string.h"

struct IniPair {
    RtString key;
    RtString value;
};

struct IniSection {
    RtString name;
    GrowList<IniPair> pairs;
};

struct IniStore {
    GrowList<IniSection> sections;
    RtString file_name;  // loaded from and written back to; empty when none
    uint8_t dirty = 0;   // 1 after a change not yet written
    uint8_t unreadable = 0;  // the file exists but was not read whole: never write it

    // Replaces the contents by the file's (resolved through the memory
    // archive record; an archived file keeps its "mem://" name and is never
    // written back).
    void load(const RtString* name);
    // The value of the key in the first section of that name, else default.
    RtString get(const RtString* section, const RtString* key, const RtString* fallback) const;
    // Writes the store to file_name when dirty, named, on disk and readable
    // before. False only when a write was due and failed (the old file is kept
    // and the error log names it).
    bool write_back();
    // Empties the store: no sections, no name, not dirty.
    void clear();
};

// The process-wide store behind the INI commands, made on first use (which
// registers ini_flush_at_exit with atexit). Used directly, it is not locked.
IniStore* ini_instance();
// Writes the store back, then loads the named file (an empty name empties it).
void ini_open(const RtString* file_name);
// The key's value in the first section of that name, else `fallback`.
RtString ini_get(const RtString* section, const RtString* key, const RtString* fallback);
// An empty key removes the first section of that name; an empty value
// removes the key; anything else sets it (adding section and key as needed).
// Refused, with nothing changed, when the file would read back otherwise:
// a section name or key holding a blank (space, tab, CR, LF), NUL or "=";
// a key starting with "[" or ";" (read as a header or a comment); a value
// starting with a blank, ending in a byte below 32, or holding a LF or NUL;
// a "[" name "]" or key "=" value line past 1023 bytes (the loader would cut
// it). False when refused or when the change stays in memory only because
// the file is never written back (it was not read whole); an archived
// file's store takes changes in memory silently.
bool ini_put(const RtString* section, const RtString* key, const RtString* value);
// The exit handler: writes the store back, then frees it.
void ini_flush_at_exit();
