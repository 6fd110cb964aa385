// The media archive appended to the executable, and the runtime's two
// records on it. Loaders resolve a name first: a file on disk wins, else the
// base name is looked up in the archive and unpacked into a "mem://" block
// (memory record: images, fonts, sounds, INI...) or into a temporary file
// (temp record: music and video, which need a real path).
//
// Archive layout (little-endian), all checked against the file's size S:
//   [any bytes][entry data...][directory][ "qvK" ][ i32 D ]
//   directory: { u8 L (0 ends), L name bytes, i32 O, i32 P }...
//   D >= 0: directory and every O from the start; D < 0: from S (S + D).
//   entry data: P bytes of packed form (see files/packer.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rt_string.h"

struct MemoryBlock;
struct Packer;

constexpr size_t MEDIA_NAME_MAX = 1024;

struct MediaArchive {
    uint8_t active;                      // 0: the archive was found missing or invalid
    char archive_path[MEDIA_NAME_MAX];   // disk path or "mem://" name; empty when none
    char temp_path[MEDIA_NAME_MAX];      // temporary file of the previous temp lookup
    MemoryBlock* block;                  // block of the previous memory lookup

    // Resolves name into out (MEDIA_NAME_MAX bytes). True when out names
    // something that can be opened: the name itself (a file on disk, or a
    // "mem://" name, passed through unchanged), a "mem://" block (to_memory)
    // or a temporary file. Not in the archive or a damaged archive or entry:
    // false with out empty. Record inactive (or null), archive missing or
    // without its mark, temporary file not creatable: false with out
    // holding the name. Each lookup first lets go of the previous result of
    // the same record (a block still open in a stream lives on until closed).
    static bool resolve(MediaArchive* archive, const char* name, char* out, bool to_memory);
    // The same into an RtString (its length set anew).
    static bool resolve(MediaArchive* archive, const char* name, RtString* out, bool to_memory);

    // Lets go of the held block or temporary file; active again; both paths
    // emptied.
    void release();
};

// The runtime's two records; null before start-up and after shutdown.
extern MediaArchive* media_archive_memory;
extern MediaArchive* media_archive_temp;

// Releases both records (memory first) and points them at new archive files.
void media_archives_set_file(const RtString* memory_file, const RtString* temp_file);

// Start-up's part: makes both records (temp first), logs "varneling...\n"
// and points both at the executable's own file.
void media_archives_startup();
// Shutdown's part: releases and deletes the temp record, then the memory
// record, and removes the private folder of temporary files.
void media_archives_shutdown();

// The folder (made on first need, this process only, removed at shutdown)
// where temp lookups unpack; ends in "/". Empty when it cannot be made.
const char* media_archive_temp_folder();
// The temporary file name of an entry: "qvk", 'A' + (O & 255) % 26,
// 'A' + (P & 255) % 26, then the entry name.
void media_archive_temp_name(int32_t offset, int32_t packed_size, const char* entry, char* out, size_t size);
// The longest entry name whose temporary file name still fits the 255 bytes
// a file name may have: the five letters before the entry name come off.
constexpr size_t MEDIA_TEMP_ENTRY_NAME_MAX = 255 - 5;

// One entry of an archive file by exact base name (letter case ignored),
// unpacked into packer. found_name (256 bytes), offset and packed_size get
// the directory's values when not null. no_archive: the file cannot be
// opened or lacks the mark.
enum class ArchiveRead { ok, absent, damaged, no_archive };
ArchiveRead media_archive_unpack_entry(const char* archive_path, const char* entry_name, Packer* packer,
                                      char* found_name, int32_t* offset, int32_t* packed_size);
