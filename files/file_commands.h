// The runtime's commands on whole files and folders: size, time, copy,
// delete, folder creation, the current folder, and the listing of the
// current folder (folders first, files filtered by a wildcard pattern). They
// work on disk names; file_size and the source of file_copy also take a
// "mem://" name. None consults the media archive.
#pragma once

#include <cstdint>

#include "core/rt_array.h"
#include "core/rt_string.h"

// Size in bytes (64-bit); 0 and error 3 when it cannot be opened (folders too).
int64_t file_size(const RtString* path);
// "YYYY-MM-DD hh:mm:ss" of the last write in local time; empty and error 3
// when there is none.
RtString file_get_time(const RtString* path);
// Copies a file in 4096-byte pieces. Error 3 when either side cannot be
// opened, when the destination is the source itself (nothing is touched),
// and when a piece fails (the partial destination is removed).
void file_copy(const RtString* source, const RtString* destination);
// Removes a file, or an empty folder.
void path_delete(const RtString* path);
// Creates the last folder of the path.
bool dir_create(const RtString* path);
// The current folder with "/" separators, ending in "/".
RtString current_dir_get();
// Rewrites the caller's text with "\" separators, then changes to it:
// 1.0, or error 3 and 0.0.
double current_dir_set(RtString* path);
// Lists the current folder into out: folders (all, "." and ".." included),
// then the files matching the pattern, each group sorted without regard to
// case (ties in byte order). Result: folders * 65536 + files.
double dir_list(const RtString* pattern, RtArray<RtString>* out);
// "*" any run (dots too), "?" one character but ".", letters without case;
// "*.*" matches every name.
bool wildcard_match(const char* pattern, const char* name);
// Case-ignoring comparison of two names (negative, 0, positive).
double dir_list_compare_names(const RtString* a, const RtString* b);

// Whether a path exists and is not a folder / is a folder.
bool path_is_file(const RtString* path);
bool path_is_dir(const RtString* path);
// Every "\" of the text becomes "/", in place.
void path_to_forward_slashes(RtString* text);
