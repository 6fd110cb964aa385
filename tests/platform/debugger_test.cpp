// The debugger channel: silent when not traced, a capture sink counts as an
// attached debugger and receives exactly the bytes sent.
#include "platform/debugger.h"

#include <gtest/gtest.h>

#include <string>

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
