// The process environment for programs: read one variable or the whole
// table, and set a variable. Setting copies the texts into the environment,
// so the caller's strings may change or go afterwards.
#pragma once

#include "core/rt_string.h"

// A non-empty name: its value, or empty when unset. An empty name: every
// entry "name=value", each followed by "\n".
RtString env_get(const RtString* name);
// The caller's name text becomes "name=value"; an empty value removes the
// variable.
void env_put(RtString* name, const RtString* value);
