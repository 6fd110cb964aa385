// Gathers every line the runtime sends to the debugger while the object lives; the
// sink also makes the runtime see a debugger attached. One capture at a time.
#pragma once

#include <cstddef>
#include <string>

#include "platform/debugger.h"

class DebuggerLines {
public:
    DebuggerLines() {
        text().clear();
        platform_debugger_set_sink([](const char* t, size_t n, void*) { text().append(t, n); }, nullptr);
    }
    ~DebuggerLines() { platform_debugger_set_sink(nullptr, nullptr); }
    DebuggerLines(const DebuggerLines&) = delete;
    DebuggerLines& operator=(const DebuggerLines&) = delete;

    // What was sent since the capture began or was last cleared.
    static std::string& text() {
        static std::string gathered;
        return gathered;
    }
    void clear() { text().clear(); }
};
