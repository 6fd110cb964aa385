// Moving every sprite's pixels into a temporary file and back, for a host that must re-create the
// GL context while the program keeps its sprite handles. The file is a plain sequence of records:
// u32 handle, u32 width, u32 height, then width * height RGBA bytes, little-endian.
#pragma once

#include <cstdint>

// "<temporary folder>/trmtxs<id>.bin"; the id is formed once per process as rand() + seed.
// The text lives in one process-wide buffer.
const char* texture_backup_file_name(uintptr_t seed);

// Removes a stale backup file (or an empty folder of that name); the graphics object's
// constructor and destructor call it with their own address.
void texture_backup_remove_file(const void* graphics);
