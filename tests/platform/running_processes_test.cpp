// The tests' view of what still runs: a zombie, which kill(pid, 0) still
// answers for, runs no more; a group runs while any member runs, even when
// its leader has ended.
#include "tests/support/eventually.h"
#include "tests/support/running_processes.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace {

// A child in a process group of its own that ends at once, or (`linger`)
// first starts a member of its group that waits for a signal, at most a minute.
pid_t start_group(bool linger) {
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);
        if (linger && fork() == 0) {
            alarm(1200);
            for (;;) pause();
        }
        _exit(0);
    }
    if (pid > 0) setpgid(pid, pid);
    return pid;
}

// Waits (bounded) until the child has ended, leaving it unreaped.
bool await_zombie(pid_t pid) {
    return eventually([&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    });
}

TEST(RunningProcesses, AnEndedChildNotYetReapedRunsNoMoreThoughKillStillAnswers) {
    const pid_t pid = start_group(false);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(await_zombie(pid));
    EXPECT_EQ(kill(pid, 0), 0) << "a zombie still answers a kill";
    EXPECT_EQ(kill(-pid, 0), 0);
    EXPECT_FALSE(process_runs(pid));
    EXPECT_FALSE(process_group_runs(pid));
    waitpid(pid, nullptr, 0);
    EXPECT_FALSE(process_runs(pid));
    EXPECT_FALSE(process_group_runs(pid));
}

TEST(RunningProcesses, AGroupRunsWhileAMemberRunsAfterItsLeaderEnded) {
    const pid_t pid = start_group(true);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(await_zombie(pid));
    EXPECT_FALSE(process_runs(pid));
    EXPECT_TRUE(process_group_runs(pid)) << "the member left behind still runs";
    kill(-pid, SIGKILL);
    EXPECT_TRUE(eventually([&] { return !process_group_runs(pid); })) << "killed, the member runs no more, reaped or not";
    waitpid(pid, nullptr, 0);
}

TEST(RunningProcesses, ThisProcessRunsAndANumberOfNoProcessDoesNot) {
    EXPECT_TRUE(process_runs(getpid()));
    EXPECT_TRUE(process_group_runs(getpgrp()));
    EXPECT_FALSE(process_runs(-1));
    EXPECT_FALSE(process_group_runs(0x7fffffff));
}

}  // namespace
