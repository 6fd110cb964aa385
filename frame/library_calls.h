// Functions of other libraries called by name: the registry of declared
// functions is resolved once at start-up and released at program end.
#pragma once

// Loads every declared library and fills the declared entry points; logs
// "Delay load DLLs\n" only when something was declared.
void dll_resolve_all();
