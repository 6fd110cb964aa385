// The tests' child runner: a child that outlives its time limit is killed
// with everything it started, and the test fails with what it printed; a
// child that ends in time gives its status and streams.
#include "tests/support/test_child.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/eventually.h"
#include "tests/support/file_bytes.h"
#include "tests/support/running_processes.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

TEST_CHILD_ENTRY(runner_probe) {
    std::printf("said before the end\n");
    std::fflush(stdout);
    std::fprintf(stderr, "and on stderr\n");
    if (std::getenv("TARMINO_PROBE_HANG")) {
        // A grandchild of its own, which the limit must reach too.
        const std::string pidfile = std::getenv("TARMINO_PROBE_PIDFILE");
        if (std::system(("sleep 1000 & echo $! > '" + pidfile + "'").c_str()) != 0) return 3;
        for (;;) pause();
    }
    return 5;
}

TEST(TestChild, EndingInTimeGivesStatusAndStreams) {
    TempFolder dir("test_child_");
    const ChildOutcome r = run_test_child({"runner_probe"}, dir.path());
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "said before the end\n");
    EXPECT_EQ(r.err, "and on stderr\n");
}

TEST(TestChild, PastTheLimitTheGroupIsKilledAndTheTestFailsWithWhatItPrinted) {
    TempFolder dir("test_child_");
    const fs::path pidfile = dir.path() / "grandchild.pid";
    TestChild child({"runner_probe", {{"TARMINO_PROBE_HANG", "1"}, {"TARMINO_PROBE_PIDFILE", pidfile.string()}}},
                    dir.path());
    ASSERT_TRUE(eventually([&] { return !read_file(pidfile).empty(); })) << "the grandchild was started";
    child.limit_from_now(1);
    ChildOutcome r;
    EXPECT_NONFATAL_FAILURE(r = child.finish(), "said before the end");
    EXPECT_EQ(r.status, 128 + SIGKILL);
    const std::string pid = read_file(pidfile);
    ASSERT_FALSE(pid.empty());
    // Killed; whoever inherited it may never reap it, and a zombie runs no more.
    const int grandchild = std::stoi(pid);
    EXPECT_TRUE(eventually([&] { return !process_runs(grandchild); })) << "the grandchild still runs";
}

TEST_CHILD_ENTRY(unflushed_then_hang) {
    std::printf("printed without a flush\n");
    for (;;) pause();
}

TEST(TestChild, WhatAChildPrintedWithoutAFlushSurvivesTheKillAtItsLimit) {
    TempFolder dir("test_child_");
    TestChild child({"unflushed_then_hang"}, dir.path());
    ASSERT_TRUE(child.await_output("printed without a flush"));
    child.limit_from_now(1);
    ChildOutcome r;
    EXPECT_NONFATAL_FAILURE(r = child.finish(), "printed without a flush");
    EXPECT_EQ(r.out, "printed without a flush\n");
}

TEST_CHILD_ENTRY(leaves_a_sleeper) {
    // Job control is off in a shell that runs a command: the sleeper stays in our group.
    const std::string pidfile = std::getenv("TARMINO_PROBE_PIDFILE");
    return std::system(("sleep 300 & echo $! > '" + pidfile + "'").c_str()) == 0 ? 0 : 3;
}

TEST(TestChild, NothingAChildStartedOutlivesAChildThatEndedInTime) {
    TempFolder dir("test_child_");
    const fs::path pidfile = dir.path() / "sleeper.pid";
    TestChild child({"leaves_a_sleeper", {{"TARMINO_PROBE_PIDFILE", pidfile.string()}}}, dir.path());
    const int group = child.pid();
    ASSERT_GT(group, 0);
    EXPECT_EQ(child.finish().status, 0);
    ASSERT_FALSE(read_file(pidfile).empty()) << "the sleeper was started";
    // Killed with the group; whoever inherited the sleeper may never reap it.
    const bool gone = eventually([&] { return !process_group_runs(group); });
    EXPECT_TRUE(gone) << "the child's process group still runs";
    if (!gone) kill(-group, SIGKILL);
}

TEST(TestChild, AnUnknownEntryEndsWithAReason) {
    TempFolder dir("test_child_");
    const ChildOutcome r = run_test_child({"no_such_entry"}, dir.path());
    EXPECT_EQ(r.status, 125);
    EXPECT_NE(r.err.find("no child entry \"no_such_entry\""), std::string::npos) << r.err;
}
