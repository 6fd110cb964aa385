// Writing a file over in place, for a save that cannot replace the file whole
// (a hard link, a folder the saver may not write, a file mounted alone). The
// new bytes are whole before the file is touched, the room they need is taken
// before an old byte changes, and a helper process in a session of its own
// does the writing, so a program killed midway (its process group with it)
// leaves the old file or the new one, never a mix. Two programs doing this to
// one file at once take turns on the file's lock.
#pragma once

#include <cstdint>

enum class FileLockWait : uint8_t {
    held,        // the exclusive lock is this open's
    busy,        // another open still held it when the wait ended
    no_service,  // the file system keeps no locks (NFS without its lock service)
};
// Takes the file's exclusive lock, waiting up to wait_ms while another open
// holds it. Held until every descriptor of this open is closed.
FileLockWait platform_file_lock_wait(int fd, int wait_ms);

enum class OverwriteResult : uint8_t {
    written,    // the file holds the new bytes, flushed to the disk
    no_room,    // the new bytes did not fit; the old file is as it was
    untouched,  // another failure before an old byte changed; the old file is as it was
    damaged,    // a write failed midway (an I/O error): the file holds part of each
};
// Writes the bytes of the file open on `from` (a regular or memory file) over
// the file open for writing on `to`, which ends up their size, then flushes
// it. The bytes past the old end go first and are flushed, so the disk running
// out leaves the old bytes untouched; only then are the old ones overwritten.
// A killed caller's helper ends the work; the lock of `to` is held until then.
OverwriteResult platform_file_overwrite(int to, int from);
