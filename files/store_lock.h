// The one lock of the INI and slot stores. Both are process-wide, and both
// look their files up in the memory archive, whose record a lookup changes
// (it lets go of the last entry it unpacked), so one lock covers them all.
#pragma once

#include <mutex>

// Held by every store command from its start to its end, exit handlers too.
std::mutex& store_lock();
