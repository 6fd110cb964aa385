// The process environment: reading, setting and listing variables. Setting
// copies the texts (the caller's buffers may go away afterwards).
#pragma once

// The value of a variable, or null when it is not set.
const char* platform_env_get(const char* name);
// Sets name to value (copied); false for an invalid name.
bool platform_env_set(const char* name, const char* value);
bool platform_env_unset(const char* name);
// The environment table in its stored order, entries "name=value", ending
// with a null pointer.
char** platform_env_table();
