// A file replaced whole, keeping what writing it in place keeps. The new text
// goes to a temporary beside the file a name's links lead to, given the old
// file's mode, owner and group, and one rename then puts it in its place: a
// crash leaves the old file whole, and two writers each publish a whole file
// of their own (the last rename wins), never a mix. The temporary has no name
// until it is whole (where the file system allows), so a killed writer leaves
// nothing; a named one a killed writer left is removed by the file's next save.
//
// Where a temporary cannot keep the file or cannot take its place, the file is
// written in place, with no crash safety: a file with more than one name (a
// hard link), one whose owner or group this process may not give, one in a
// folder it may not write, and one whose rename fails (a file mounted alone,
// as containers do, answers EBUSY). Extended attributes and ACLs beyond the
// mode are not carried over by a replacement. No state is shared: any thread
// may replace files, a different or the same one, at once.
#pragma once

#include <cstdint>

#include "files/file_stream.h"
#include "platform/fs.h"

enum class ReplacementWay : uint8_t {
    none,       // not begun, or failed
    anonymous,  // a temporary with no name yet
    named,      // a temporary with a name of its own (file systems without anonymous files)
    in_place,   // the file itself, truncated
};

struct FileReplacement {
    FileStream out;                          // where the new text goes
    char target[PLATFORM_PATH_MAX] = {};     // the file written: the name with its links followed
    char temp_name[PLATFORM_PATH_MAX] = {};  // the temporary's name once it has one
    ReplacementWay way = ReplacementWay::none;
};

// Longest file name the file systems in use take, in bytes; a temporary's
// name is cut to fit it, so every name that fits saves.
constexpr size_t FILE_NAME_MAX_BYTES = 255;

// Opens the writer's temporary for `name` (removing temporaries of the same
// file that killed writers left), or the file itself where no temporary can
// keep it; false, with nothing made or changed, when neither can be opened
// or the file is one this process may not write.
bool file_replacement_begin(FileReplacement* r, const char* name);
// `written` tells whether every write succeeded. When so, flushes the text to
// the disk and puts it in the file's place (copying it in when the rename is
// refused); otherwise, or when a step fails, drops the temporary and keeps
// the old file. A file written in place is left as far as it got. True when
// the file holds the new text.
bool file_replacement_finish(FileReplacement* r, bool written);
