// Writing a file over in place, for a save that cannot replace the file whole
// (a hard link, a folder the saver may not write, a file mounted alone). The
// new bytes are whole before the file is touched, the room they need is taken
// before an old byte changes, and the old bytes the write covers are kept
// first past the file's end, in an undo record that the write cuts off as its
// last step: a writer killed midway, by any means, leaves the old file with
// that record, which the file's next reader or writer puts back (the old text
// whole again). A helper process in a session of its own does the writing, so
// a program killed with its process group leaves the new file whole. Two
// programs doing this to one file at once take turns on the file's lock; a
// reader takes the lock shared, so it never sees half a write.
#pragma once

#include <cstdint>

enum class FileLockWait : uint8_t {
    held,        // the lock is this open's
    busy,        // another open still held it when the wait ended
    no_service,  // the file system keeps no locks (NFS without its lock service)
};
// Takes the file's lock, exclusive (a writer's) or shared (a reader's), waiting
// up to wait_ms while another open holds it against that. Held until every
// descriptor of this open is closed. A shared lock taken already becomes an
// exclusive one by asking again.
FileLockWait platform_file_lock_wait(int fd, int wait_ms, bool shared = false);

enum class OverwriteResult : uint8_t {
    written,    // the file holds the new bytes, flushed to the disk
    no_room,    // the new bytes did not fit; the old file is as it was
    untouched,  // another failure before an old byte changed; the old file is as it was
    damaged,    // a write failed midway and the old bytes could not be put back
};
// Writes the bytes of the file open on `from` (a regular or memory file) over
// the file open for reading and writing on `to` (its lock held), which ends up
// their size, then flushes it. An undo record a killed writer left is put back
// first. The undo record and the bytes past the old end go first (flushed
// when the file grows, as some file systems report a full disk only then), so
// the disk running out leaves the old bytes untouched; only then are the old
// ones overwritten, and a write failing midway puts them back.
// A killed caller's helper ends the work; the lock of `to` is held until then.
OverwriteResult platform_file_overwrite(int to, int from);

enum class UndoCheck : uint8_t {
    none,      // the file ends in no undo record
    restored,  // it did; the old text is back and the record gone
    failed,    // it does, and it could not be put back (no right to write the file, an I/O error)
};
// Puts back the old text of a file whose in-place write was stopped midway,
// for a reader or writer holding its lock (shared is enough; the lock is made
// exclusive for the repair). `fd` is open for reading; the repair opens the
// same file again for writing.
UndoCheck platform_file_undo_check(int fd);

// For tests only: called in the writer before each step that changes the file
// (each chunk of bytes written, each flush and each cut), so a test can stop or
// kill the writer there. It runs in the helper, which shares the program's
// memory: system calls only. Null (the default) calls nothing.
using OverwriteStepHook = void (*)();
void platform_file_overwrite_set_step_hook(OverwriteStepHook hook);
