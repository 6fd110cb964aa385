// The channel to an attached debugger. Lines go out only while one is attached
// (the process is traced); tests install a sink that captures them and counts
// as attached, so the "TX" lines can be checked without a debugger.
#pragma once

#include <cstddef>

// True while a debugger is attached or a capture sink is installed.
bool platform_debugger_present();

// Sends `n` bytes to the debugger: to the standard error stream while traced,
// to the capture sink when one is installed; nothing otherwise.
void platform_debugger_output(const char* text, size_t n);

// A capture sink replaces the real channel (null: back to the real one).
using DebuggerSink = void (*)(const char* text, size_t n, void* user);
void platform_debugger_set_sink(DebuggerSink sink, void* user);
