// A file replaced whole, keeping what writing it in place keeps. The new text
// goes to a temporary beside the file a name's links lead to, given the old
// file's mode, owner and group, and one rename then puts it in its place: a
// crash leaves the old file whole, and two writers each publish a whole file
// of their own (the last rename wins), never a mix. The temporary has no name
// until it is whole (where the file system allows), so a killed writer leaves
// nothing; a named one a killed writer left is removed by the file's next save.
//
// Where a temporary cannot keep the file or cannot take its place, the file is
// written over in place (platform/file_overwrite.h: the text whole in memory
// first, room taken before an old byte changes, a kill leaving the old file or
// the new; two programs take turns): a file with more than one name (a hard
// link), one whose owner or group this process may not give, one in a folder
// it may not write, and one whose rename fails (a file mounted alone, as
// containers do, answers EBUSY). Where the file system keeps no locks (NFS
// without its lock service) a file is still replaced through a temporary (one
// a killed writer left then stays: no save can tell it from a live one's), but
// one that must be written in place is not written: no turn can be taken with
// another program writing it. In a folder other users may write (its group or
// anyone), a link at the end of the name or among its folders is followed only
// when it is the saver's own or the folder owner's; else the save is refused
// and touches nothing. A replacement carries the file's ACL over as it was;
// other extended attributes are not carried. No state is shared: any thread
// may replace files at once.
#pragma once

#include <cstdint>

#include "files/file_stream.h"
#include "platform/fs.h"

enum class ReplacementWay : uint8_t {
    none,       // not begun, or failed
    anonymous,  // a temporary with no name yet
    named,      // a temporary with a name of its own (file systems without anonymous files)
    in_place,   // the text in memory, to be written over the file itself
};

// Why a replacement failed, for the line a caller logs.
enum class ReplacementFailure : uint8_t {
    none,          // the file holds the new text (or nothing was tried yet)
    not_written,   // the old file is as it was
    link_refused,  // a link another user planted in a shared folder; nothing written
    busy,          // another program kept writing the file in place; nothing written
    no_locks,      // the file must be written in place where no lock keeps others out; nothing written
    no_room,       // the disk had no room for the new text; the old file is as it was
    damaged,       // an in-place write failed midway: the file may hold part of each
};

struct FileReplacement {
    FileStream out;                          // where the new text goes
    char target[PLATFORM_PATH_MAX] = {};     // the file written: the name with its links followed
    char temp_name[PLATFORM_PATH_MAX] = {};  // the temporary's name once it has one
    ReplacementWay way = ReplacementWay::none;
    ReplacementFailure failure = ReplacementFailure::none;
    // How long an in-place write waits while another program writes the file in place.
    int lock_wait_ms = 10000;
};

// Longest file name the file systems in use take, in bytes; a temporary's
// name is cut to fit it, so every name that fits saves.
constexpr size_t FILE_NAME_MAX_BYTES = 255;

// Opens the writer's temporary for `name` (removing temporaries of the same
// file that killed writers left), or a file in memory where the file must be
// written in place; false, with nothing made or changed, when neither can be
// had, when the name is a pipe, device or folder, or names a file this
// process may not write.
bool file_replacement_begin(FileReplacement* r, const char* name);
// `written` tells whether every write succeeded. When so, flushes the text to
// the disk and puts it in the file's place (writing it over the file where the
// rename is refused); otherwise, or when a step fails, drops the temporary and
// keeps the old file. True when the file holds the new text; else `failure`
// says what the file holds.
bool file_replacement_finish(FileReplacement* r, bool written);
// What a failed replacement did to the file, as words for a log line
// ("changes not written" and the like).
const char* file_replacement_failure_text(const FileReplacement* r);
