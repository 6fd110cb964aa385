// Holding a store file still while it is loaded. A program writing the file
// over in place (files/file_replacement.h) holds its lock until the new text is
// whole; a loader that read it meanwhile would find half a file, refuse it, and
// lose its own save with it. A hold waits, within a bound, for such a writer,
// puts back the old text of a write whose writer was killed midway (its undo
// record, platform/file_overwrite.h), and keeps in-place writers out until it
// is let go. A file replaced whole needs none of this and costs a lock only.
#pragma once

struct FileReadHold {
    int fd = -1;  // an open of the file, holding its lock; -1 when none
};

// Takes a hold on the file `name` leads to, waiting up to wait_ms for a writer
// that holds it; gives none (and nothing to wait for) for a missing file, a
// "mem://" name, or a file system without locks. A writer still at work when
// the wait ends is not waited for further: the load then judges what it reads.
void file_read_hold_take(FileReadHold* hold, const char* name, int wait_ms = 10000);
// Lets the file go: in-place writers may start.
void file_read_hold_release(FileReadHold* hold);
