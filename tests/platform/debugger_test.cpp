// The debugger channel: silent when not traced, a capture sink counts as an
// attached debugger and receives exactly the bytes sent, and a process that a
// real tracer runs sees itself traced and sends its lines to stderr.
#include "platform/debugger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

TEST(Debugger, SinkReceivesBytesAndCountsAsAttached) {
    std::string got;
    platform_debugger_set_sink([](const char* t, size_t n, void* user) { static_cast<std::string*>(user)->append(t, n); },
                               &got);
    EXPECT_TRUE(platform_debugger_present());
    platform_debugger_output("TXone\n", 6);
    platform_debugger_output("a\0b", 3);
    EXPECT_EQ(got, std::string("TXone\na\0b", 9));
    platform_debugger_set_sink(nullptr, nullptr);
}

TEST(Debugger, UntracedProcessSendsNothing) {
    if (platform_debugger_present()) GTEST_SKIP() << "running under a debugger";
    testing::internal::CaptureStderr();
    platform_debugger_output("TXhidden\n", 9);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Runs only as the traced child of the test below.
TEST(Debugger, TracedChild) {
    if (!std::getenv("TARMINO_TRACED_CHILD")) GTEST_SKIP() << "runs only under a tracer, started by TracedProcessWritesToStderr";
    std::printf("child ran, traced=%d\n", platform_debugger_present() ? 1 : 0);
    std::fflush(stdout);
    platform_debugger_output("TXtraced\n", 9);
}

TEST(Debugger, TracedProcessWritesToStderr) {
    const char* tracer = "/usr/bin/strace";
    if (!fs::exists(tracer)) GTEST_SKIP() << "no tracer installed";
    TempFolder folder("debugger_traced_");
    const fs::path& dir = folder.path();
    ProcessRun run;
    run.args = {tracer, "-qq", "-o", "/dev/null", platform_self_exe(), "--gtest_filter=Debugger.TracedChild"};
    // The leak checker refuses to run under a tracer.
    run.env = {{"TARMINO_TRACED_CHILD", "1"}, {"ASAN_OPTIONS", "detect_leaks=0"}};
    run.stdout_path = (dir / "out.txt").string();
    run.stderr_path = (dir / "err.txt").string();
    platform_process_run_and_wait(run);
    std::string out = read_file(dir / "out.txt"), err = read_file(dir / "err.txt");
    // A sandbox may forbid tracing altogether: then the child never ran.
    if (out.find("child ran") == std::string::npos) GTEST_SKIP() << "tracing not permitted here: " << err;
    EXPECT_NE(out.find("child ran, traced=1"), std::string::npos) << out;
    EXPECT_NE(err.find("TXtraced\n"), std::string::npos) << err;
}
