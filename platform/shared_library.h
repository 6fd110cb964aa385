// Shared libraries loaded by name at run time, and their exported entries:
// what calling functions of other libraries by name stands on.
#pragma once

#include <string>

using LibraryHandle = void*;

// Loads with every symbol bound now (a broken library fails here, not at
// its first call), its symbols kept to itself, and its code never unmapped
// (so a release cannot pull code from under a pointer still in use). A bare
// name is tried in `first_folder` first, then by the system's search.
// Null when it cannot be loaded.
LibraryHandle platform_library_open(const char* name, const std::string& first_folder);
// The entry's address, null when the library exports no such name.
void* platform_library_symbol(LibraryHandle library, const char* entry);
void platform_library_close(LibraryHandle library);
