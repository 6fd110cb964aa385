// Error codes and the three diagnostic sinks: the error log file in the
// temporary folder, the debugger channel ("TX" lines, only when attached) and
// the standard streams. Storing a code never ends the program; the fatal
// roads (7, 8, 9, 20, 21) store their code and then call program_end.
#pragma once

#include <cstdint>

#include "core/rt_string.h"

using ErrorCode = int32_t;

inline constexpr ErrorCode ERROR_SUCCESS = 0;
inline constexpr ErrorCode ERROR_NO_SUCH_FILE = 3;
// Also a number outside a fixed table (file channel, font, sound slot...).
inline constexpr ErrorCode ERROR_OUT_OF_MEMORY = 7;
// A push onto an array of texts of more than one dimension.
inline constexpr ErrorCode ERROR_PUSH_ON_2D_ARRAY = 8;
inline constexpr ErrorCode ERROR_OUT_OF_BOUNDS = 9;
inline constexpr ErrorCode ERROR_OUT_OF_DATA = 20;
inline constexpr ErrorCode ERROR_ASSERTION = 21;

// The process-wide error values (RuntimeState shows them; they live here so
// the value layer links on its own). All start at 0.
extern int32_t last_error_code;
extern int32_t error_line;
extern int32_t current_line;

// Stores the code (and current_line into error_line); a non-zero code sends
// "TXerror: <hex>\n" to an attached debugger. Returns the code.
ErrorCode error_set(ErrorCode code);
// last_error_code := 0, nothing sent (commands that store success directly).
void error_code_clear();
inline ErrorCode error_last_code() { return last_error_code; }

// Texts of the codes 0..20 (null where a code has none).
extern const char* const ERROR_TEXTS[21];
// "success", "no such file", ... ; "unknown error" for codes without a text.
const char* error_text(ErrorCode code);
// "%.4d %s" of the last code and its text, e.g. "0009 out of bounds".
RtString error_text_of_last();

// ---- error log ----------------------------------------------------------------

// Full path of "ErrorLog.txt" in the temporary folder.
RtString error_log_path();
// Appends exactly the text's bytes (null: "NULL"); creates the file when
// missing; five attempts, then the text goes to standard error instead.
void error_log_append(const char* text);
inline void error_log_append(const RtString* text) { error_log_append(text->data); }
// Appends a printf-formatted text, whatever its length.
void error_log_appendf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Start-up removes the log of the previous run.
void error_log_delete();

// ---- debugger channel and standard streams ---------------------------------

// "TX" + the text to an attached debugger; no line end added.
void debug_print(const RtString* text);
void debug_print_cstr(const char* text);
// Writes the text up to its first NUL and flushes the stream.
void stdout_print(const RtString* text);
void stderr_print(const RtString* text);
void stdout_print_cstr(const char* text);
void stderr_print_cstr(const char* text);
// One line of standard input without its line feed; empty at end of input.
RtString stdin_read_line();

// ---- assertion and the end command ---------------------------------------

// 0: "TXAssertion: Value = 0\n", error 21, program end. Otherwise nothing.
void assert_value(int32_t value);

// The end command: stops the running loop sub (through the hook the frame
// installs), stores 0, ends the program.
using LoopSubStopHook = void (*)();
void end_statement_set_loop_stop_hook(LoopSubStopHook hook);
[[noreturn]] void end_statement();

// Stores the code, marks the end as fatal and ends the program.
[[noreturn]] void error_fatal(ErrorCode code);
