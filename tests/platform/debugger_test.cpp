// The debugger channel: silent when not traced, a capture sink counts as an
// attached debugger and receives exactly the bytes sent, and a process that a
// real tracer runs sees itself traced and sends its lines to stderr.
#include "platform/debugger.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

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

// The traced child of the test below.
TEST_CHILD_ENTRY(traced) {
    std::printf("child ran, traced=%d\n", platform_debugger_present() ? 1 : 0);
    std::fflush(stdout);
    platform_debugger_output("TXtraced\n", 9);
    return 0;
}

TEST(Debugger, TracedProcessWritesToStderr) {
    const char* tracer = "/usr/bin/strace";
    if (!fs::exists(tracer)) GTEST_SKIP() << "no tracer installed";
    TempFolder folder("debugger_traced_");
    TestChildRun run("traced");
    run.wrapper = {tracer, "-qq", "-o", "/dev/null"};
    const ChildOutcome r = run_test_child(run, folder.path());
    // A sandbox may forbid tracing altogether: then the child never ran.
    if (r.out.find("child ran") == std::string::npos) GTEST_SKIP() << "tracing not permitted here: " << r.err;
    EXPECT_NE(r.out.find("child ran, traced=1"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("TXtraced\n"), std::string::npos) << r.err;
}
