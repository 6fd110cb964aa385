// A file replaced whole: the new text goes to a temporary of this writer's
// own beside the file, which one rename then puts in its place. Two programs
// replacing the same file at once each publish a whole file of their own
// (the last rename wins), never a mix; a crash leaves the old file whole.
#pragma once

#include "files/file_stream.h"
#include "platform/fs.h"

struct FileReplacement {
    FileStream out;                              // where the new text goes
    char temp_name[PLATFORM_PATH_MAX] = {};      // the temporary; empty when none
};

// Makes the writer's temporary beside `name` (named after it) and opens it
// for writing; false, with nothing made, when it cannot.
bool file_replacement_begin(FileReplacement* r, const char* name);
// `written` tells whether every write succeeded. When so, flushes the
// temporary to the disk, closes it and renames it over `name`; otherwise, or
// when one of those steps fails, removes it and keeps the old file. True when
// the file was replaced.
bool file_replacement_finish(FileReplacement* r, const char* name, bool written);
