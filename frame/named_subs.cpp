// The program's optional subs, found by exact name in its table: the lookup,
// the call-by-name command, the loop-sub runner and the cached
// "TRM_WIN32_MSG" lookup shared by the frame end and the wait loops.
#include <string>

#include "core/error.h"
#include "core/rt_string.h"
#include "frame/program_hooks.h"
#include "frame/runtime_state.h"

namespace {

const NamedSub* g_table = nullptr;

// The runner's two names: a non-empty current name means a loop sub runs.
std::string& loop_sub_current() {
    static std::string name;
    return name;
}
std::string& loop_sub_next() {
    static std::string name;
    return name;
}

std::string_view view_of(const RtString& s) { return {s.data, s.length}; }

}  // namespace

const NamedSub* named_sub_table() {
    if (!g_table) g_table = program_named_subs();
    return g_table;
}

void named_sub_table_set(const NamedSub* table) { g_table = table; }

NamedSubFn named_sub_find(std::string_view name) {
    for (const NamedSub* e = named_sub_table(); e && e->function; ++e) {
        if (e->name && std::string_view(e->name) == name) return e->function;
    }
    return nullptr;
}

NamedSubFn named_sub_find(const RtString& name) { return named_sub_find(view_of(name)); }

int call_sub_by_name(std::string_view name) {
    if (NamedSubFn fn = named_sub_find(name)) {
        fn();
        return 1;
    }
    if (name == "TRM_ON_QUIT" || name == "TRM_WIN32_MSG") return 0;
    std::string text = "CALLBYNAME \"";
    text.append(name);
    text += "\" *** failed ***\n";
    debug_print_cstr(text.c_str());
    return 0;
}

int call_sub_by_name(const RtString& name) { return call_sub_by_name(view_of(name)); }

void loop_sub_run_by_name(std::string_view name) {
    std::string& current = loop_sub_current();
    std::string& next = loop_sub_next();
    if (!current.empty()) {  // asked from inside a running loop sub: switch after it returns
        next.assign(name);
        current.clear();
        return;
    }
    next.clear();
    current.assign(name);
    while (!current.empty()) {
        NamedSubFn fn = named_sub_find(current);
        if (!fn) {  // a name that is not there leaves the runner idle
            current.clear();
            return;
        }
        do {
            fn();
        } while (!current.empty());
        current = next;
    }
}

void loop_sub_run_by_name(const RtString& name) { loop_sub_run_by_name(view_of(name)); }

NamedSubFn win32_msg_sub_get() {
    if (g_runtime.win32_msg_sub_state == -1) {
        g_runtime.win32_msg_sub = named_sub_find("TRM_WIN32_MSG");
        g_runtime.win32_msg_sub_state = g_runtime.win32_msg_sub ? 1 : 0;
    }
    return g_runtime.win32_msg_sub;
}

void win32_msg_callback_call() {
    static NamedSubFn direct = named_sub_find("TRM_WIN32_MSG");
    if (direct) direct();
}

namespace {
void call_win32_msg_sub() {
    if (g_runtime.win32_msg_sub) g_runtime.win32_msg_sub();
}
}  // namespace

MessageCallback win32_msg_pump_callback() {
    return win32_msg_sub_get() ? call_win32_msg_sub : nullptr;
}
