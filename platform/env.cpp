// The process environment over getenv, setenv and unsetenv, which copy, so no
// text of the runtime ever becomes part of the environment block.
#include "platform/env.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

const char* platform_env_get(const char* name) {
    if (!name || !*name) return nullptr;
    return ::getenv(name);
}

bool platform_env_set(const char* name, const char* value) {
    if (!name || !*name || strchr(name, '=')) return false;
    return ::setenv(name, value ? value : "", 1) == 0;
}

bool platform_env_unset(const char* name) {
    if (!name || !*name || strchr(name, '=')) return false;
    return ::unsetenv(name) == 0;
}

char** platform_env_table() { return environ; }
