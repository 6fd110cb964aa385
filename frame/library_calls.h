// Functions of other libraries called by name: the program declares a
// library, an entry name and its own function-pointer variable; start-up
// loads each library once and fills the variables; an exit handler releases
// the libraries at process exit.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/grow_list.h"
#include "core/rt_string.h"

// Stores a looked-up address into a variable of the declared type.
using DllStoreFn = void (*)(void* target, void* address);

struct DllDeclaration {
    const char* module = nullptr;  // the program's text, not copied
    const char* entry = nullptr;   // matched exactly, case included
    void* target = nullptr;        // the program's function-pointer variable
    DllStoreFn store = nullptr;
};

struct DllRegistry {
    GrowList<void*> modules{128, 512};           // loaded libraries, in load order
    GrowList<RtString> module_names{128, 512};   // lower-cased, same index as the handle
    GrowList<DllDeclaration> declarations{128, 512};
};

// Made on first call, with `dll_registry_free` registered to run at exit.
DllRegistry& dll_registry_get();

// Sets the variable to null and records the declaration. Use `dll_declare`.
void dll_declare_target(const char* module, const char* entry, void* target, DllStoreFn store);

// The variable's own function-pointer type travels with the declaration, so
// the program's calls through it are checked against that type. The
// runtime never calls the functions itself. Entries are C (extern "C")
// names: they carry no signature, so a wrong declaration gives wrong
// values, not a crash of the caller's stack (the caller cleans it up).
template <typename Fn>
    requires std::is_function_v<Fn>
void dll_declare(const char* module, const char* entry, Fn** target) {
    dll_declare_target(module, entry, static_cast<void*>(target),
                       [](void* t, void* address) { *static_cast<Fn**>(t) = reinterpret_cast<Fn*>(address); });
}

// Loads the declaration's library unless a library of the same name (any
// case) is loaded already, and stores the entry's address (null when the
// entry is missing). A library that fails to load leaves the variable as
// it was and is tried again by the next declaration naming it.
void dll_resolve_entry(const DllDeclaration& declaration);

// Resolves every declaration in order; logs "Delay load DLLs\n" only when
// something was declared. Start-up calls it once.
void dll_resolve_all();

// The exit handler: releases the libraries and empties the lists.
void dll_registry_free();
