// A loader's hold on its file: the lock shared with other loaders, so they
// never wait for each other, and taken by a writer only once every loader let
// go; and the repair of a write cut off midway, made before a byte is read.
#include "files/file_read_hold.h"

#include "files/memory_block.h"
#include "platform/file_overwrite.h"
#include "platform/fs.h"

void file_read_hold_take(FileReadHold* hold, const char* name, int wait_ms) {
    file_read_hold_release(hold);
    if (!name || is_memory_name(name)) return;
    hold->fd = platform_file_open_read(name);
    if (hold->fd < 0) return;
    // Without locks nothing waits and nothing is written in place; a record left there
    // before is still put back.
    if (platform_file_lock_wait(hold->fd, wait_ms, true) != FileLockWait::busy) platform_file_undo_check(hold->fd);
}

void file_read_hold_release(FileReadHold* hold) {
    platform_file_close(hold->fd);
    hold->fd = -1;
}
