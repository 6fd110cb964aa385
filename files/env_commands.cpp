// Environment commands over platform/env (setenv and unsetenv copy; putenv
// would keep a pointer to the program's own string).
#include "files/env_commands.h"

#include "platform/env.h"

RtString env_get(const RtString* name) {
    if (name->length) {
        const char* value = platform_env_get(name->data);
        return RtString(value ? value : "");
    }
    RtString all;
    if (char** table = platform_env_table()) {
        for (char** e = table; *e; ++e) {
            string_append_cstr(&all, *e);
            string_append_char(&all, '\n');
        }
    }
    return all;
}

void env_put(RtString* name, const RtString* value) {
    RtString variable(name->data);  // the name up to the first NUL
    string_append_char(name, '=');
    string_append(name, value);
    string_reserve(name, 1024, true);
    if (value->length == 0)
        platform_env_unset(variable.data);
    else
        platform_env_set(variable.data, value->data);
}
