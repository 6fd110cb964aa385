// Running programs, the desktop opener and the console, with real children:
// shell one-liners, scripts the tests write, and this binary run again in a
// named mode where the outcome is the child's own exit.
#include "frame/processes.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "tests/support/eventually.h"
#include "core/rt_string.h"
#include "frame/command_line_split.h"
#include "frame/program_entry.h"
#include "frame/runtime_state.h"
#include "tests/frame/child_process_support.h"

namespace fs = std::filesystem;

namespace {

// An unset variable reads as an empty mode, which matches no branch of the child entry and falls
// through to its last return.
const char* child_mode() {
    const char* m = std::getenv("TARMINO_PROCESS_CHILD");
    return m ? m : "";
}

// The tests preset code to a value such as -5 before calling, so a process_run that left it
// untouched would show up in the comparison.
double run(const std::string& line, double wait, double show, double& code) {
    RtString cmd(line.c_str());
    return process_run(cmd, wait, show, code);
}

// The pointers borrow the strings of args, which must stay alive and unchanged until
// command_line_join returns. No null ends the array; the count is passed instead.
std::string join(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    return command_line_join(static_cast<int>(argv.size()), argv.data());
}

// Waits (bounded) for a file a child writes, and returns its text.
std::string await_file(const fs::path& p) {
    // Existence alone is not enough: a shell creates the target of a redirection empty before the
    // command writes to it. The outcome of the wait is not reported, so callers that need the text
    // check that it isn't empty.
    eventually([&] { return fs::exists(p) && fs::file_size(p) > 0; });
    return read_file(p);
}

}  // namespace

// ---- The child side: what this binary does when run again ---------------
// Tests of process_run start it with the runtime's own spawner, so they name
// the entry in the environment the child inherits.

TEST_CHILD_ENTRY(process) {
    const std::string mode = child_mode();
    const std::string out = std::getenv("TARMINO_PROCESS_OUT") ? std::getenv("TARMINO_PROCESS_OUT") : "";
    if (mode == "argv") {
        // The arguments exactly as the kernel handed them over.
        std::ofstream(out, std::ios::binary) << read_file("/proc/self/cmdline");
        // _Exit runs no destructors and flushes no stdio buffers. The stream above was a
        // temporary, so it was already written out and closed at the end of its statement.
        std::_Exit(0);
    }
    if (mode == "fds") {
        // The set sorts by number, so the list comes out the same whatever order the directory
        // yields.
        std::set<int> fds;
        // The iterator's own descriptor links to the folder under the numeric pid, not under
        // "self", so the name to compare is built from getpid().
        const std::string self_fd = "/proc/" + std::to_string(getpid()) + "/fd";
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            // A link that can't be read gives an empty path, which doesn't equal self_fd, so that
            // descriptor is still counted rather than lost.
            std::error_code ec;
            fs::path target = fs::read_symlink(e.path(), ec);
            if (target == self_fd) continue;  // the listing's own descriptor
            fds.insert(std::stoi(e.path().filename().string()));
        }
        // Opened only after the scan has ended, otherwise this stream's descriptor would appear in
        // the list too.
        std::ofstream list(out);
        for (int fd : fds) list << fd << "\n";
        // The explicit close writes the buffer out; _Exit would skip the destructor and lose the
        // text.
        list.close();
        std::_Exit(0);
    }
    if (mode == "signals") {
        std::string status = read_file("/proc/self/status"), lines;
        for (const char* key : {"SigBlk:", "SigIgn:"}) {
            // Cuts one whole line including its newline: "SigBlk:", a tab, 16 hex digits and "\n"
            // make 25 characters. The parent picks the fields out by these positions, so the order
            // of the keys in the loop matters as well.
            size_t at = status.find(key);
            lines += status.substr(at, status.find('\n', at) - at + 1);
        }
        std::ofstream(out) << lines;
        std::_Exit(0);
    }
    if (mode == "run_and_end") {
        // If this call returned, no later mode would match and the child would reach the 99 below,
        // which differs from both the 0 and the 1 the parent expects.
        process_run_and_end(RtString(std::getenv("TARMINO_PROCESS_COMMAND")));
    }
    if (mode == "shell_open_ends") {
        // With the flag set, shell_open is expected to end the process itself. Coming back from it
        // leads to exit status 3, which the parent's check for 0 catches.
        g_runtime.escape_ends_program = 1;
        shell_open(RtString(std::getenv("TARMINO_PROCESS_COMMAND")));
        std::printf("still running\n");
        std::_Exit(3);
    }
    if (mode == "console") {
        if (const char* tty = std::getenv("TARMINO_PROCESS_TTY")) {
            // A session leader opening a terminal makes it its controlling one.
            int fd = open(tty, O_RDWR);
            // A status of its own keeps a terminal that can't be opened apart from a failure in
            // console_open.
            if (fd < 0) std::_Exit(5);
            // Puts standard input and output on the terminal before console_open runs, for the
            // case where it should find nothing to redirect.
            if (std::getenv("TARMINO_PROCESS_TTY_STDIO")) {
                dup2(fd, 0);
                dup2(fd, 1);
            }
            // The terminal stays the session's controlling one after this descriptor is closed, so
            // console_open can still reach it.
            close(fd);
        }
        // Deliberately not flushed here. When standard output is a file this text is still in the
        // stdio buffer as console_open starts, so switching the descriptor without flushing first
        // would send it to the terminal instead.
        std::printf("before the console\n");
        console_open();
        std::printf("on the console\n");
        // Needed because _Exit discards whatever stdio still holds.
        std::fflush(stdout);
        std::_Exit(0);
    }
    // Reached by an unknown or empty mode, and by a run_and_end whose call came back.
    return 99;
}

// ---- Splitting -----------------------------------------------------------

TEST(CommandLineSplit, ReadsQuotesAndBackslashesAsJoinWritesThem) {
    struct Case {
        const char* line;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"  \t ", {}},
        {"prog a  b\tc", {"prog", "a", "b", "c"}},
        {"prog \"two words\" \"\"", {"prog", "two words", ""}},
        {"prog a\\b c\\\\", {"prog", "a\\b", "c\\\\"}},
        {"prog \\\"x\\\"", {"prog", "\"x\""}},
        {"prog \"a\\\\\" b", {"prog", "a\\", "b"}},
        {"prog \"a\\\\\\\"b\"", {"prog", "a\\\"b"}},
        {"prog a|b;c $HOME `x` *", {"prog", "a|b;c", "$HOME", "`x`", "*"}},
        {"prog \"unclosed arg", {"prog", "unclosed arg"}},
        {"prog ab\"c d\"e", {"prog", "abc de"}},
    };
    for (const Case& c : cases) EXPECT_EQ(command_line_split(c.line), c.args) << c.line;
}

// Checks that splitting a joined list gives the list back. The other direction is not promised,
// since several lines can split into the same arguments, for example with one blank or two between
// them.
TEST(CommandLineSplit, IsTheExactInverseOfJoin) {
    const std::vector<std::vector<std::string>> lists = {
        {"prog"},
        {"prog", "", "a b", "\t", "\"", "\\", "\\\\", "a\\", "a\\\"b", "\\\"", "x\"y\"z"},
        {"/bin/echo", "a|b", "$(rm -rf x)", "; ls", "*.txt", "'single'", "two  blanks", "end\\\\"},
    };
    for (const auto& args : lists) EXPECT_EQ(command_line_split(join(args)), args) << join(args);
}

// ---- process_run -----------------------------------------------------------

TEST(ProcessRun, ExitCodesWaitAndMissingPrograms) {
    // A script that would run, but may not: no one has the right to execute it.
    TempFolder dir("tarmino_proc_codes_");
    const std::string not_executable = write_script(dir, "not-executable", "exit 0");
    // This replaces the whole mode, leaving no execute bit at all. The kernel then refuses to
    // execute the file even for root, so the case holds whoever runs the tests.
    fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
    struct Case {
        std::string line;
        double wait, result, code;
    } cases[] = {
        {"/bin/sh -c \"exit 3\"", 1.0, 1.0, 3.0},
        {"/bin/sh -c \"exit 255\"", 1.0, 1.0, 255.0},
        {"sh -c \"exit 7\"", 1.0, 1.0, 7.0},                // found on PATH
        {"\\bin\\sh -c \"exit 4\"", 1.0, 1.0, 4.0},         // "\" in the program is "/"
        {"/bin/sh -c \"exit 3\"", 0.0, 1.0, 0.0},           // no wait: code stays 0
        {"tarmino-no-such-program -x", 1.0, 0.0, 0.0},
        {"/no/such/folder/prog", 1.0, 0.0, 0.0},
        {"", 1.0, 0.0, 0.0},
        {not_executable, 1.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        // The preset -5 proves that code is written in each case, also when nothing could be
        // started and 0 is expected.
        double code = -5.0;
        EXPECT_EQ(run(c.line, c.wait, 0.0, code), c.result) << c.line;
        EXPECT_EQ(code, c.code) << c.line;
    }
}

TEST(ProcessRun, AChildNotWaitedForIsStillReaped) {
    TempFolder dir("tarmino_proc_reap_");
    const fs::path pidfile = dir.path() / "pid";
    double code = -1;
    // The double quotes are consumed by the command line splitting, the single ones by the shell,
    // so the path reaches the redirection as one word. $$ is the shell's own pid, the very process
    // that must be reaped.
    ASSERT_EQ(run("/bin/sh -c \"echo $$ > '" + pidfile.string() + "'\"", 0.0, 0.0, code), 1.0);
    EXPECT_EQ(code, 0.0);
    const std::string pid = await_file(pidfile);
    ASSERT_FALSE(pid.empty());
    // An ended child keeps its /proc entry until somebody collects its status, so the entry
    // vanishing shows that it was reaped. stoi stops at the newline echo added.
    const fs::path proc = "/proc/" + std::to_string(std::stoi(pid));
    EXPECT_TRUE(eventually([&] { return !fs::exists(proc); })) << "left as a zombie";
}

TEST(ProcessRun, ArgumentsArriveExactlyAsJoined) {
    TempFolder dir("tarmino_proc_argv_");
    ScopedEnv env;
    // process_run takes no environment of its own, so the entry, the mode and the output path are
    // set in this process for the child to inherit.
    env.set(TEST_CHILD_VARIABLE, "process");
    env.set("TARMINO_PROCESS_CHILD", "argv");
    env.set("TARMINO_PROCESS_OUT", (dir.path() / "argv.bin").string());
    // The first argument is the program to start and is also part of the comparison, so argv[0]
    // must arrive unchanged like the rest.
    const std::vector<std::string> args = {platform_self_exe(), "",
                                           "two words", "a|b", "$HOME", "; echo x", "q\"uote", "back\\",
                                           "\\\\srv\\share", "*", "\t"};
    double code = -1;
    ASSERT_EQ(run(join(args), 1.0, 1.0, code), 1.0);
    EXPECT_EQ(code, 0.0);
    std::string expected;
    // The kernel ends each argument with a zero byte, so an empty one shows as a lone zero: {"a",
    // ""} would read "a\0\0". The counted constructor is needed because the literal "\0" would
    // append nothing.
    for (const std::string& a : args) expected += a + std::string(1, '\0');
    EXPECT_EQ(read_file(dir.path() / "argv.bin"), expected);
}

TEST(ProcessRun, ChildrenInheritNoDescriptorAboveTwo) {
    TempFolder dir("tarmino_proc_fds_");
    ScopedEnv env;
    env.set(TEST_CHILD_VARIABLE, "process");
    env.set("TARMINO_PROCESS_CHILD", "fds");
    env.set("TARMINO_PROCESS_OUT", (dir.path() / "fds.txt").string());
    // Inheritable on purpose: no close-on-exec flag.
    int held = open((dir.path() / "held.txt").c_str(), O_WRONLY | O_CREAT, 0600);
    // A descriptor of 0 to 2 would be hidden among the standard streams and the test would prove
    // nothing.
    ASSERT_GE(held, 3);
    double code = -1;
    ASSERT_EQ(run(join({platform_self_exe()}), 1.0, 1.0, code), 1.0);
    // Must stay open until run has returned; closed earlier, there would be nothing for the child
    // to inherit.
    close(held);
    EXPECT_EQ(code, 0.0);
    EXPECT_EQ(read_file(dir.path() / "fds.txt"), "0\n1\n2\n");
}

TEST(ProcessRun, ChildrenStartWithDefaultSignalsAndAnEmptyMask) {
    TempFolder dir("tarmino_proc_signals_");
    ScopedEnv env;
    env.set(TEST_CHILD_VARIABLE, "process");
    env.set("TARMINO_PROCESS_CHILD", "signals");
    env.set("TARMINO_PROCESS_OUT", (dir.path() / "signals.txt").string());
    // What a game may have done to itself: a signal ignored, one blocked.
    struct sigaction ignore = {}, old_action = {};
    ignore.sa_handler = SIG_IGN;
    // An ignored signal stays ignored across exec, unlike one with a handler, which goes back to
    // its default. Only a deliberate reset on the child's side can undo it.
    sigaction(SIGUSR2, &ignore, &old_action);
    sigset_t block, old_mask;
    sigemptyset(&block);
    sigaddset(&block, SIGUSR1);
    // The mask belongs to the calling thread, and a new process inherits it from the thread that
    // creates it.
    pthread_sigmask(SIG_BLOCK, &block, &old_mask);
    double code = -1;
    const double started = run(join({platform_self_exe()}), 1.0, 1.0, code);
    // Mask and disposition are put back before the first ASSERT, which returns from the test on
    // failure and would leave the whole test process changed.
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    sigaction(SIGUSR2, &old_action, nullptr);
    ASSERT_EQ(started, 1.0);
    const std::string lines = read_file(dir.path() / "signals.txt");
    // Two lines of 25 characters each. The fixed offsets below hold only if this does.
    ASSERT_EQ(lines.size(), 50u) << lines;
    EXPECT_EQ(lines.substr(0, 25), "SigBlk:\t0000000000000000\n");
    // Bits of the signals 1..31 (the C library's own real-time ones aside).
    const unsigned long long ignored = std::stoull(lines.substr(33, 16), nullptr, 16);
    // Signal n is bit n - 1, so the constant covers bits 0 to 30. SIGUSR2, number 12 on x86 and
    // ARM, would show as 0x800 if it were still ignored.
    EXPECT_EQ(ignored & 0x7FFFFFFFull, 0u) << lines;
}

TEST(ProcessRun, ShowZeroSendsTheStreamsToDevNullAndShowOneSharesThem) {
    TempFolder dir("tarmino_proc_show_");
    const std::string out = (dir.path() / "fd1.txt").string();
    // The shell's own descriptor 1, read before any redirection.
    const std::string line = "/bin/sh -c \"x=$(readlink /proc/$$/fd/1); echo \\\"$x\\\" > '" + out + "'\"";
    double code = -1;
    ASSERT_EQ(run(line, 1.0, 0.0, code), 1.0);
    EXPECT_EQ(read_file(out), "/dev/null\n");
    ASSERT_EQ(run(line, 1.0, 1.0, code), 1.0);
    // The same link target on both sides means the child writes to the same terminal, pipe or file
    // as this process.
    std::string ours = fs::read_symlink("/proc/self/fd/1").string();
    EXPECT_EQ(read_file(out), ours + "\n");
}

TEST(ProcessRun, AKilledChildGivesOneAndOneHundredThirtySeven) {
    TempFolder dir("tarmino_proc_kill_");
    const fs::path pidfile = dir.path() / "pid";
    // run blocks until the child ends, so the kill has to come from another thread.
    std::thread killer([&] {
        std::string pid = await_file(pidfile);
        if (!pid.empty()) kill(std::stoi(pid), SIGKILL);
    });
    double code = -1;
    // exec keeps the pid that was just written, so the signal hits the very process being waited
    // for. Without it the shell could die and leave the sleep behind.
    const double result = run("/bin/sh -c \"echo $$ > '" + pidfile.string() + "'; exec sleep 1000\"", 1.0, 0.0, code);
    killer.join();
    EXPECT_EQ(result, 1.0);
    // 128 plus the signal number, as shells report it: SIGKILL is 9, so 137.
    EXPECT_EQ(code, 137.0);
}

// With SIGCHLD ignored the kernel reaps the child itself, so the wait for its
// status fails: that must not read as a clean exit.
TEST(ProcessRun, AWaitThatFailsGivesTheFailureCodeNotZero) {
    struct sigaction ignore {}, old {};
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGCHLD, &ignore, &old), 0);
    double code = -5.0;
    const double result = run("/bin/sh -c \"exit 0\"", 1.0, 0.0, code);
    // Put back straight after the run, because with SIGCHLD ignored later tests in this process
    // could not collect their children's statuses either.
    sigaction(SIGCHLD, &old, nullptr);
    EXPECT_EQ(result, 1.0);
    // This is 2^32 - 1, that is -1 as an unsigned 32-bit number, and lies outside the 0 to 255 an
    // exit status can have.
    EXPECT_EQ(code, 4294967295.0);
}

TEST(ProcessRun, BareNamesComeFromTheExecutablesFolderThenPathNeverTheCurrentFolder) {
    TempFolder cwd("tarmino_proc_cwd_");
    // The random part keeps the name from matching a real program on PATH or a leftover beside the
    // executable.
    const std::string name = "tarmino-probe-" + std::to_string(std::random_device{}());
    write_script(cwd, name, "exit 9");
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    // The current folder belongs to the whole process, so the old one is kept in here and restored
    // at the end.
    ASSERT_EQ(chdir(cwd.str().c_str()), 0);
    double code = -1;
    EXPECT_EQ(run(name, 1.0, 0.0, code), 0.0);
    {
        ScopedEnv env;
        // Gives ".::" and then the old PATH. By the usual POSIX search both the dot and the empty
        // entry mean the current folder, where the probe lies; the lookup has to pass over them.
        env.set("PATH", std::string(".:") + ":" + getenv("PATH"));  // relative and empty entries
        EXPECT_EQ(run(name, 1.0, 0.0, code), 0.0);
    }
    // The same name beside the executable wins.
    const fs::path beside = fs::path(platform_self_exe_folder()) / name;
    // The temporary stream is closed at the end of the statement. Linux refuses to execute a file
    // that is still open for writing.
    std::ofstream(beside) << "#!/bin/sh\nexit 6\n";
    fs::permissions(beside, fs::perms::owner_all);
    EXPECT_EQ(run(name, 1.0, 0.0, code), 1.0);
    // The two scripts exit with different codes: 6 means the one beside the executable ran, 9
    // would mean the one in the current folder.
    EXPECT_EQ(code, 6.0);
    // This file lies outside the temporary folder, so it has to be removed by hand.
    fs::remove(beside);
    ASSERT_EQ(chdir(here), 0);
}

TEST(ProcessRunAndEnd, EndsWithZeroAfterStartingAndOneWhenItCannotStart) {
    TempFolder dir("tarmino_proc_end_");
    const fs::path mark = dir.path() / "started";
    // What it started stays in its process group, which ends with the child's
    // run: the mark is awaited first.
    TestChild starter({"process",
                       {{"TARMINO_PROCESS_CHILD", "run_and_end"},
                        {"TMPDIR", dir.str()},
                        {"TARMINO_PROCESS_COMMAND", "/bin/sh -c \"echo yes > '" + mark.string() + "'\""}}},
                      dir.path());
    EXPECT_EQ(await_file(mark), "yes\n");
    const ChildOutcome ok = starter.finish();
    EXPECT_EQ(ok.status, 0) << ok.err;
    ChildOutcome missing = run_test_child({"process",
                                           {{"TARMINO_PROCESS_CHILD", "run_and_end"},
                                            {"TMPDIR", dir.str()},
                                            {"TARMINO_PROCESS_COMMAND", "tarmino-no-such-program"}}},
                                          dir.path());
    // 1 is the status for a program that could not be started; 99 would mean that
    // process_run_and_end had returned.
    EXPECT_EQ(missing.status, 1) << missing.err;
}

// ---- shell_open --------------------------------------------------------------

class ShellOpen : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("PATH", dir.str() + "/bin:" + std::string(getenv("PATH")));
        env.set("TARMINO_OPENER_LOG", (dir.path() / "opened.txt").string());
        write_script(dir, "bin/xdg-open",
                   "echo $$ > \"$TARMINO_OPENER_LOG.pid\"\n"
                   "printf '%s\\n' \"$#:$1\" >> \"$TARMINO_OPENER_LOG\"\n"
                   "case \"$TARMINO_OPENER_MODE\" in fail) exit 4;; hang) exec sleep 1000;; esac\n"
                   "exit 0");
        saved_flag = g_runtime.escape_ends_program;
        // With the flag left on, shell_open could end the test process itself; the test for that
        // case uses a child instead.
        g_runtime.escape_ends_program = 0;
    }
    void TearDown() override { g_runtime.escape_ends_program = saved_flag; }
    std::string opened() { return read_file(dir.path() / "opened.txt"); }

    TempFolder dir{"tarmino_shell_open_"};
    ScopedEnv env;
    int saved_flag = 1;
};

TEST_F(ShellOpen, DocumentsGoAsAbsolutePathsAddressesUnchangedMissingOnesNowhere) {
    // The leading dash would look like an option if the bare name were handed to the opener; as an
    // absolute path it can't.
    std::ofstream(dir.path() / "-x.txt") << "doc";
    char here[4096];
    ASSERT_TRUE(getcwd(here, sizeof here));
    ASSERT_EQ(chdir(dir.str().c_str()), 0);
    EXPECT_NE(shell_open(RtString("-x.txt")), 0);
    // The backslash becomes a slash and the path is put after the current folder without being
    // tidied, hence the "/./" in the expected log.
    EXPECT_NE(shell_open(RtString(".\\-x.txt")), 0);
    EXPECT_NE(shell_open(RtString("https://example.org/a b?c=1&d")), 0);
    EXPECT_EQ(shell_open(RtString("missing.txt")), 0);
    EXPECT_EQ(shell_open(RtString("")), 0);
    ASSERT_EQ(chdir(here), 0);
    // Three lines for five calls: the missing document and the empty name return 0 without the
    // opener being started. The address keeps its blank and its & unchanged.
    EXPECT_EQ(opened(), "1:" + dir.str() + "/-x.txt\n1:" + dir.str() + "/./-x.txt\n1:https://example.org/a b?c=1&d\n");
}

TEST_F(ShellOpen, AFailingOpenerGivesZeroAndOneThatKeepsRunningCountsAsOpened) {
    const std::string doc = (dir.path() / "doc.txt").string();
    std::ofstream(doc) << "doc";
    env.set("TARMINO_OPENER_MODE", "fail");
    EXPECT_EQ(shell_open(RtString(doc.c_str())), 0);
    env.set("TARMINO_OPENER_MODE", "hang");
    // The failing run has left its own pid here. Without the removal await_file could return that
    // old pid at once, and the kill would go to the wrong process.
    fs::remove(dir.path() / "opened.txt.pid");
    // The opener is now a sleep of 1000 seconds, so a nonzero result here also shows that
    // shell_open does not wait for it to end.
    EXPECT_NE(shell_open(RtString(doc.c_str())), 0);
    const std::string pid = await_file(dir.path() / "opened.txt.pid");
    ASSERT_FALSE(pid.empty());
    kill(std::stoi(pid), SIGKILL);
    // The background reaper collects it: no zombie stays behind.
    const std::string stat = "/proc/" + std::to_string(std::stoi(pid)) + "/stat";
    EXPECT_TRUE(eventually([&] { return !fs::exists(stat); }));
    EXPECT_EQ(opened(), "1:" + doc + "\n1:" + doc + "\n");
}

TEST_F(ShellOpen, WithTheEscapeFlagTheProgramEndsAfterHandingTheDocumentOver) {
    // The opener stays in the child's process group, which ends with the
    // child's run: what it opened is awaited first.
    TestChild child({"process",
                     {{"TARMINO_PROCESS_CHILD", "shell_open_ends"},
                      {"TMPDIR", dir.str()},
                      {"TARMINO_PROCESS_COMMAND", "mailto:someone@example.org"}}},
                    dir.path());
    await_file(dir.path() / "opened.txt");
    const ChildOutcome r = child.finish();
    // Status 0 says the program ended inside shell_open; had the call come back, the child would
    // have exited with 3.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("still running"), std::string::npos);
    EXPECT_EQ(opened(), "1:mailto:someone@example.org\n");
}

// ---- console_open -----------------------------------------------------------

TEST(ConsoleOpen, WithoutATerminalLeavesTheStreamsAndLogsWhy) {
    TempFolder dir("tarmino_console_none_");
    // The child runs in a session of its own, away from any terminal of ours.
    ChildOutcome r = run_test_child({"process", {{"TARMINO_PROCESS_CHILD", "console"}, {"TMPDIR", dir.str()}}},
                                    dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    // Both lines arrive together and in order in the child's ordinary output, so console_open
    // neither moved the stream nor dropped text that was still buffered.
    EXPECT_NE(r.out.find("before the console\non the console\n"), std::string::npos) << r.out;
    // The exact comparison also makes sure that the reason is logged once and that nothing else
    // is.
    EXPECT_EQ(read_file(dir.path() / "ErrorLog.txt"), "console: no terminal\n");
}

namespace {

// Runs the console child in a session of its own on a new pseudo-terminal
// and returns what reached the terminal.
struct TerminalRun {
    std::string seen;  // what reached the terminal
    std::string out;   // what reached the child's standard output file
};

TerminalRun run_on_pseudo_terminal(const TempFolder& dir, bool stdio_on_terminal) {
    // O_NOCTTY keeps this process from taking the terminal as its own controlling one; that role
    // is for the child.
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The checks run from left to right and stop at the first failure. Access must be granted and
    // the pair unlocked before the child can open the other end.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        // ASSERT macros work only in functions returning void, so the failure is recorded here and
        // an empty result is handed back, on which the callers' own expectations fail too.
        ADD_FAILURE() << "no pseudo-terminal";
        return {};
    }
    TestChildRun run{"process", {{"TARMINO_PROCESS_CHILD", "console"}, {"TARMINO_PROCESS_TTY", ptsname(master)},
                                 {"TMPDIR", dir.str()}}};
    if (stdio_on_terminal) run.env.emplace_back("TARMINO_PROCESS_TTY_STDIO", "1");
    TestChild child(run, dir.path());
    // Without this, read would block while the terminal is silent, and the bounded wait below
    // could never run out.
    fcntl(master, F_SETFL, O_NONBLOCK);
    TerminalRun r;
    eventually([&] {
        char buf[256];
        // Drains what is there and stops at any result of 0 or less, such as no data yet. The text
        // gathers in r.seen across the attempts, so a phrase split over two reads is still found.
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) r.seen.append(buf, static_cast<size_t>(n));
        return r.seen.find("on the console") != std::string::npos;
    });
    const ChildOutcome end = child.finish();
    EXPECT_EQ(end.status, 0) << end.err;
    // Closed only after the child has ended, since closing this end hangs up the terminal the
    // child is using.
    close(master);
    r.out = end.out;
    return r;
}

}  // namespace

TEST(ConsoleOpen, UnderAPseudoTerminalStandardOutputGoesToIt) {
    TempFolder dir("tarmino_console_pty_");
    const TerminalRun r = run_on_pseudo_terminal(dir, false);
    EXPECT_NE(r.seen.find("on the console"), std::string::npos) << r.seen;
    // The earlier text must not turn up here: it was printed while standard output was still the
    // file and only waited in the buffer.
    EXPECT_EQ(r.seen.find("before the console"), std::string::npos) << r.seen;
    // What was written before went to the file, flushed first.
    const std::string& before = r.out;
    EXPECT_TRUE(before.ends_with("before the console\n")) << before;
    EXPECT_EQ(before.find("on the console"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "ErrorLog.txt"));
}

TEST(ConsoleOpen, StreamsAlreadyOnTheTerminalAreLeftAlone) {
    TempFolder dir("tarmino_console_tty_");
    // The output is on the terminal from the start, so here the first line has to be seen there as
    // well, the opposite of the test above.
    const std::string seen = run_on_pseudo_terminal(dir, true).seen;
    EXPECT_NE(seen.find("before the console"), std::string::npos) << seen;
    EXPECT_NE(seen.find("on the console"), std::string::npos) << seen;
    EXPECT_FALSE(fs::exists(dir.path() / "ErrorLog.txt"));
}
