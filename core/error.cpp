// Error codes, their texts, and the diagnostic sinks. The log is opened anew
// for every line (append mode, created when missing) so a crash never loses
// what was written before it.
#include "core/error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/program_end.h"
#include "core/rt_memory.h"
#include "platform/debugger.h"
#include "platform/std_streams.h"
#include "platform/temp_dir.h"

// Records the latest error code with its line and carries diagnostic text to the debugger, the log
// file or the standard streams. error_set stores a code and copies current_line into error_line,
// so current_line must be up to date beforehand. error_fatal builds on it: store the code, mark
// the end as fatal, end the program. Running out of memory and a failed assertion take that route,
// while end_statement stores success and ends without the mark.
int32_t last_error_code = 0;
int32_t error_line = 0;
int32_t current_line = 0;

namespace {
LoopSubStopHook g_loop_stop_hook = nullptr;

void debugger_line(const char* text, size_t n) {
    if (!platform_debugger_present()) return;
    // One write per line: the prefix and the text arrive together.
    char small[256];
    // Texts of up to 254 bytes use the stack buffer, so reporting an out-of-memory error does not
    // need to build a string.
    if (n + 2 <= sizeof small) {
        small[0] = 'T';
        small[1] = 'X';
        std::memcpy(small + 2, text, n);
        platform_debugger_output(small, n + 2);
    } else {
        RtString line("TX");
        string_append_bytes(&line, text, static_cast<uint32_t>(n));
        platform_debugger_output(line.data, line.length);
    }
}
}  // namespace

void rt_out_of_memory() { error_fatal(ERROR_OUT_OF_MEMORY); }

ErrorCode error_set(ErrorCode code) {
    last_error_code = code;
    error_line = current_line;
    if (code != 0) {
        char buf[32];
        // The code is hexadecimal, so 20 appears as 14. At most 16 characters are written, so the
        // 32-byte buffer never cuts the line and n is its true length.
        int n = std::snprintf(buf, sizeof buf, "error: %x\n", static_cast<unsigned>(code));
        debugger_line(buf, static_cast<size_t>(n));
    }
    return code;
}

void error_code_clear() { last_error_code = 0; }

const char* const ERROR_TEXTS[21] = {
    "success", nullptr, nullptr, "no such file", nullptr, nullptr, nullptr, "out of memory",
    nullptr,   "out of bounds", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr,   nullptr, nullptr, nullptr, "out of data"};

// Code 8 has a null entry and 21 lies past the end of the table, so both give "unknown error".
const char* error_text(ErrorCode code) {
    // Unsigned test: negative codes are beyond the table too.
    uint32_t index = static_cast<uint32_t>(code);
    const char* text = index < 21 ? ERROR_TEXTS[index] : nullptr;
    return text ? text : "unknown error";
}

RtString error_text_of_last() {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.4d %s", last_error_code, error_text(last_error_code));
    return RtString(buf, static_cast<uint32_t>(n));
}

RtString error_log_path() {
    std::string dir = platform_temp_dir();
    for (char& c : dir)
        if (c == '\\') c = '/';
    RtString path(dir.c_str());
    // No separator is inserted, so the folder from platform_temp_dir has to end with one.
    string_append_cstr(&path, "ErrorLog.txt");
    return path;
}

void error_log_append(const char* text) {
    if (!text) text = "NULL";
    RtString path = error_log_path();
    if (std::strncmp(path.data, "mem://", 6) == 0) return;
    size_t n = std::strlen(text);
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::FILE* f = std::fopen(path.data, "ab");
        // The next attempt follows at once, without a pause.
        if (!f) continue;
        if (n) std::fwrite(text, 1, n, f);
        std::fclose(f);
        return;
    }
    // A log that cannot be written (a read-only or full disk, a folder in the
    // file's place) must not swallow the line: it may be the one that says why.
    platform_stderr_write(text, n);
}

void error_log_appendf(const char* format, ...) {
    std::va_list args, again;
    va_start(args, format);
    // The first vsnprintf uses up args, so the copy for a second pass has to be taken before it. A
    // result of 255 characters fits the buffer with its NUL; 256 needs the second pass, into 257
    // bytes.
    va_copy(again, args);
    char line[256];
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n >= 0 && static_cast<size_t>(n) < sizeof line) {
        error_log_append(line);
    } else if (n >= 0) {
        std::string long_line(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(long_line.data(), long_line.size(), format, again);
        error_log_append(long_line.c_str());
    }
    va_end(again);
}

void error_log_delete() {
    RtString path = error_log_path();
    std::remove(path.data);
}

void debug_print(const RtString* text) { debugger_line(text->data, text->length); }

void debug_print_cstr(const char* text) { debugger_line(text ? text : "", cstr_length(text)); }

void stdout_print(const RtString* text) { platform_stdout_write(text->data, string_c_length(text)); }

void stderr_print(const RtString* text) { platform_stderr_write(text->data, string_c_length(text)); }

void stdout_print_cstr(const char* text) { platform_stdout_write(text ? text : "", cstr_length(text)); }

void stderr_print_cstr(const char* text) { platform_stderr_write(text ? text : "", cstr_length(text)); }

RtString stdin_read_line() {
    char buf[4096];
    if (!platform_stdin_read_line(buf, 4095)) return RtString();
    RtString line(buf);
    if (line.length && line.data[line.length - 1] == '\n') {
        // The length drops first, so the NUL lands on the line feed itself; a carriage return
        // before it would stay.
        line.data[--line.length] = 0;
    }
    return line;
}

void assert_value(int32_t value) {
    if (value != 0) return;
    // Must precede error_fatal, which does not return.
    debug_print_cstr("Assertion: Value = 0\n");
    error_fatal(ERROR_ASSERTION);
}

void end_statement_set_loop_stop_hook(LoopSubStopHook hook) { g_loop_stop_hook = hook; }

void end_statement() {
    // The hook runs before the code is stored, so an error it records without ending the program
    // is overwritten by success.
    if (g_loop_stop_hook) g_loop_stop_hook();
    error_set(ERROR_SUCCESS);
    program_end();
}

void error_fatal(ErrorCode code) {
    error_set(code);
    program_end_mark_fatal(code);
    program_end();
}
