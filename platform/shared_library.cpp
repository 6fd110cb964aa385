// Shared libraries over dlopen and dlsym.
#include "platform/shared_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>

// Loads a library and looks up its entries through dlopen handles, which the caller passes back
// for symbols and closing. A bare name is first tried as a regular file in the given folder, and
// if that is absent or fails to load, dlopen searches for the name itself. A name with a slash
// goes straight to dlopen.
LibraryHandle platform_library_open(const char* name, const std::string& first_folder) {
    if (!name || !*name) return nullptr;
    const int flags = RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE;
    if (!std::strchr(name, '/') && !first_folder.empty()) {
        const std::string beside = first_folder + "/" + name;
        struct stat st;
        if (stat(beside.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            if (void* h = dlopen(beside.c_str(), flags)) return h;
        }
    }
    return dlopen(name, flags);
}

void* platform_library_symbol(LibraryHandle library, const char* entry) {
    if (!library || !entry) return nullptr;
    return dlsym(library, entry);
}

void platform_library_close(LibraryHandle library) {
    if (library) dlclose(library);
}
