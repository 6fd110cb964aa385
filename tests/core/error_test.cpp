// Error codes and texts, the "TX" debugger lines (through a capture sink),
// the error log file, line input, the assertion and the end command.
#include "core/error.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/program_end.h"
#include "platform/debugger.h"
#include "tests/support/debugger_lines.h"
#include "tests/support/temp_folder.h"

namespace {

// A private temporary folder, so the log of this test run is ours alone.
class ErrorLog : public testing::Test {
protected:
    std::string log() { return tmp_.log(); }
    bool log_exists() { return tmp_.log_exists(); }
    PrivateTmpdir tmp_{"core_error_test"};
    // Initialised from tmp_, so it must stay declared after it: members are constructed in order
    // of declaration.
    const std::string dir_ = tmp_.path().string();
};

class DebuggerCapture : public testing::Test {
protected:
    DebuggerLines debugger_;
    // A reference to the shared capture text, so clearing it here empties the capture itself.
    std::string& captured_ = DebuggerLines::text();
};

}  // namespace

TEST(ErrorCodes, TextOfLast) {
    struct Case { int code; const char* want; } cases[] = {
        {0, "0000 success"}, {3, "0003 no such file"}, {7, "0007 out of memory"},
        {8, "0008 unknown error"}, {9, "0009 out of bounds"}, {20, "0020 out of data"},
        {21, "0021 unknown error"}, {-1, "-0001 unknown error"}, {12345, "12345 unknown error"}};
    for (auto c : cases) {
        // Assigned directly to test the text alone, without error_set and its debugger line. Codes
        // are padded to four digits after the sign, so -1 reads "-0001", while 12345 keeps all
        // five.
        last_error_code = c.code;
        RtString t = error_text_of_last();
        EXPECT_STREQ(t.data, c.want);
    }
    // The code is global; without this the last case would leak into later tests.
    error_code_clear();
}

TEST_F(DebuggerCapture, ErrorSetSendsHexCodeOnlyForNonZero) {
    // error_set copies current_line into error_line, which is how an error gets its line.
    current_line = 77;
    EXPECT_EQ(error_set(9), 9);
    EXPECT_EQ(last_error_code, 9);
    EXPECT_EQ(error_line, 77);
    error_set(20);
    // The debugger line shows the code in hex, so 20 appears as 14.
    EXPECT_EQ(captured_, "TXerror: 9\nTXerror: 14\n");
    captured_.clear();
    current_line = 5;
    // Zero sends nothing but still records the line, which moves from 77 to 5.
    error_set(0);
    EXPECT_EQ(captured_, "");
    EXPECT_EQ(error_line, 5);
    // A negative code is printed as its unsigned 32-bit pattern.
    error_set(-1);
    EXPECT_EQ(captured_, "TXerror: ffffffff\n");
    captured_.clear();
    error_code_clear();  // silent, and only the code
    EXPECT_EQ(last_error_code, 0);
    EXPECT_EQ(error_line, 5);
    EXPECT_EQ(captured_, "");
}

TEST_F(DebuggerCapture, DebugPrintAddsPrefixOnly) {
    RtString s("hello");
    debug_print(&s);
    // A null pointer counts as empty text: only the prefix goes out. No line break is added
    // either, so the two outputs run together.
    debug_print_cstr(nullptr);
    EXPECT_EQ(captured_, "TXhelloTX");
}

TEST(ErrorDebugger, NothingSentWhenNoDebuggerAttached) {
    // The test runner is not traced: the real channel stays silent.
    if (platform_debugger_present()) GTEST_SKIP() << "running under a debugger";
    testing::internal::CaptureStderr();
    // No capture sink is installed in this test, so the call takes the real debugger channel.
    error_set(9);
    RtString s("x");
    debug_print(&s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    error_code_clear();
}

TEST_F(ErrorLog, AppendsExactBytesAndNull) {
    EXPECT_FALSE(log_exists());
    // Appending nothing still creates the file.
    error_log_append("");
    EXPECT_TRUE(log_exists());
    EXPECT_EQ(log(), "");
    error_log_append("Start new log...\n");
    // The cast selects the const char* overload, since a bare nullptr would also fit the RtString
    // pointer. Null is logged as the word NULL, without a line feed, so the next "a" follows
    // directly.
    error_log_append(static_cast<const char*>(nullptr));
    error_log_append("a");
    RtString more("b\n");
    error_log_append(&more);
    EXPECT_EQ(log(), "Start new log...\nNULLab\n");
    RtString path = error_log_path();
    EXPECT_EQ(std::string(path.data), dir_ + "/ErrorLog.txt");
    error_log_delete();
    EXPECT_FALSE(log_exists());
}

TEST_F(ErrorLog, FormattedLinesKeepEveryByte) {
    // Long enough to show a cut if the line were formatted in a small fixed buffer.
    const std::string long_name(600, 'x');
    error_log_appendf("size %dx%d\n", 320, 240);
    error_log_appendf("ext: %s [FAILED]", long_name.c_str());
    EXPECT_EQ(log(), "size 320x240\next: " + long_name + " [FAILED]");
}

// A folder where the log file goes makes every open fail: the line must
// still reach someone.
TEST_F(ErrorLog, ALogThatCannotBeWrittenGoesToStandardError) {
    // A directory of that name cannot be opened for writing, which forces the failure even for a
    // privileged user.
    std::filesystem::create_directory(dir_ + "/ErrorLog.txt");
    testing::internal::CaptureStderr();
    error_log_append("GL context lost\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "GL context lost\n");
    std::filesystem::remove(dir_ + "/ErrorLog.txt");
}

TEST_F(ErrorLog, PathHasExactlyOneSlashBeforeTheName) {
    // The folder already ends in a slash, and joining must not add a second. With TMPDIR unset,
    // the path falls back to /tmp.
    setenv("TMPDIR", (dir_ + "/").c_str(), 1);
    EXPECT_EQ(std::string(error_log_path().data), dir_ + "/ErrorLog.txt");
    unsetenv("TMPDIR");
    EXPECT_STREQ(error_log_path().data, "/tmp/ErrorLog.txt");
}

TEST(ErrorStreams, PrintsStopAtNul) {
    // The length 10 counts the zero and the hidden part, so the string really holds more than is
    // printed.
    RtString s("out\0hidden", 10);
    testing::internal::CaptureStdout();
    stdout_print(&s);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "out");
    testing::internal::CaptureStderr();
    stderr_print(&s);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "out");
}

TEST(ErrorStreams, ReadLineFromStdin) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    std::fputs("abc\nsecond\r\nlast", f);
    // C requires a reposition between writing and reading the same stream; it also takes reading
    // back to the start.
    std::rewind(f);
    std::FILE* saved = stdin;
    stdin = f;
    EXPECT_STREQ(stdin_read_line().data, "abc");
    EXPECT_STREQ(stdin_read_line().data, "second\r");  // only the line feed goes
    EXPECT_STREQ(stdin_read_line().data, "last");
    // At the end of the input the result is an empty string, not an error.
    RtString end = stdin_read_line();
    EXPECT_EQ(end.length, 0u);
    // A long line comes back in pieces of 4094 bytes, the first without a line feed.
    std::rewind(f);
    std::string line(5000, 'x');
    // The 5001 bytes overwrite the 16 old ones completely, so nothing of the first text remains to
    // be read.
    std::fputs((line + "\n").c_str(), f);
    std::rewind(f);
    EXPECT_EQ(stdin_read_line().length, 4094u);
    EXPECT_EQ(stdin_read_line().length, 5000u - 4094u);
    // Has to come before fclose, or stdin would be left pointing at a closed stream.
    stdin = saved;
    std::fclose(f);
}

TEST(ErrorDeath, AssertionEndsWithCode21) {
    assert_value(5);  // nothing
    // The assertion text and the error line, where 21 appears as hex 15, must be sent before the
    // end hook runs, since the hook prints what was captured so far. The process then exits with
    // status 1.
    EXPECT_EXIT(
        {
            static DebuggerLines debugger;
            program_end_set_hook([] {
                std::fprintf(stderr, "[%s] code %d", DebuggerLines::text().c_str(), last_error_code);
            });
            assert_value(0);
        },
        testing::ExitedWithCode(1), "\\[TXAssertion: Value = 0\nTXerror: 15\n\\] code 21");
}

TEST(ErrorDeath, EndStatementStopsLoopAndExitsCleanly) {
    // The output fixes the order: the loop stop hook runs first, and the code 9 is cleared before
    // the end hook sees it. A regular end exits with status 0, unlike an error.
    EXPECT_EXIT(
        {
            end_statement_set_loop_stop_hook([] { std::fputs("loop stopped;", stderr); });
            last_error_code = 9;
            program_end_set_hook([] { std::fprintf(stderr, "code %d", last_error_code); });
            end_statement();
        },
        testing::ExitedWithCode(0), "loop stopped;code 0");
}
