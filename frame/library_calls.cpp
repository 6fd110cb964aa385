// The registry of functions declared by name, resolved once at start-up.
// Libraries are opened so that a release at exit never unmaps code that
// something may still call (see platform_library_open).
#include "frame/library_calls.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "platform/process.h"
#include "platform/shared_library.h"

namespace {

DllRegistry* g_registry = nullptr;

// The line goes to an attached debugger and the error log; names too long
// for the 256-byte line are cut, never overrun.
void declare_log(const char* prefix, const char* name) {
    char line[256];
    std::snprintf(line, sizeof line, "%s%s", prefix, name ? name : "");
    // Room for the line end even when the name was cut.
    size_t n = std::strlen(line);
    if (n > sizeof line - 2) n = sizeof line - 2;
    line[n] = '\n';
    line[n + 1] = 0;
    debug_print_cstr(line);
    error_log_append(line);
}

RtString lower_copy(const char* text) {
    RtString s(text ? text : "");
    for (uint32_t i = 0; i < s.length; ++i)
        s.data[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(s.data[i])));
    return s;
}

int find_module(const DllRegistry& r, const RtString& name) {
    for (int32_t i = 0; i < r.module_names.count; ++i) {
        const RtString& m = r.module_names[i];
        if (m.length == name.length && std::memcmp(m.data, name.data, name.length) == 0) return i;
    }
    return -1;
}

}  // namespace

DllRegistry& dll_registry_get() {
    if (!g_registry) {
        g_registry = new DllRegistry;
        std::atexit(dll_registry_free);
    }
    return *g_registry;
}

void dll_declare_target(const char* module, const char* entry, void* target, DllStoreFn store) {
    if (!target || !store) return;
    store(target, nullptr);
    growlist_append(&dll_registry_get().declarations, DllDeclaration{module, entry, target, store});
}

void dll_resolve_entry(const DllDeclaration& d) {
    DllRegistry& r = dll_registry_get();
    const RtString name = lower_copy(d.module);
    int index = find_module(r, name);
    if (index < 0) {
        LibraryHandle h = platform_library_open(d.module, platform_self_exe_folder());
        if (!h) {
            declare_log("DECLARE module not found: ", name.data);
            return;
        }
        growlist_append(&r.modules, h);
        growlist_append(&r.module_names, name);
        index = r.modules.count - 1;
    }
    void* address = platform_library_symbol(r.modules[index], d.entry);
    d.store(d.target, address);
    if (!address) declare_log("DECLARE entry not found: ", d.entry);
}

void dll_resolve_all() {
    DllRegistry& r = dll_registry_get();
    if (r.declarations.count == 0) return;
    error_log_append("Delay load DLLs\n");
    for (int32_t i = 0; i < r.declarations.count; ++i) dll_resolve_entry(r.declarations[i]);
}

void dll_registry_free() {
    if (!g_registry) return;
    DllRegistry& r = *g_registry;
    growlist_clear(&r.declarations, true);
    for (int32_t i = 0; i < r.modules.count; ++i) platform_library_close(r.modules[i]);
    growlist_clear(&r.modules, true);
    for (int32_t i = r.module_names.count - 1; i >= 0; --i) string_release(&r.module_names[i]);
    growlist_clear(&r.module_names, true);
}
