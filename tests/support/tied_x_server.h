// An X server a test starts, tied to the test's life: it ends when the test
// does, however the test ends (a failed assertion, a crash, CTest's kill at a
// timeout), and its lock and socket files go with it. A server left running,
// or its files left behind, would hold a display number into the next run.
// The tie is a pipe whose writing end only the test holds: a watcher beside
// the server reads it, and its end, closed by the object or by the kernel
// when the test's process goes, makes the watcher stop the server and remove
// what files it left.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/eventually.h"

class TiedXServer {
public:
    // Runs the shell `command`, which must start the server in the foreground,
    // in the background under the watcher; `number` is a shell word that gives
    // the server's display number once it has started (a number, or a $(cat)
    // of the file the server wrote it to). `dir` holds the tie's own files and
    // must outlive the object.
    TiedXServer(const std::filesystem::path& dir, const std::string& name, const std::string& command,
                const std::string& number)
        : done_(dir / (name + ".ended")) {
        const std::string pidf = (dir / (name + ".pid")).string();
        std::filesystem::remove(done_);
        std::filesystem::remove(pidf);
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        // The reading end goes to the watcher, on a number above those a server's command
        // names itself (Xvfb -displayfd 3); the writing end stays here alone.
        const int high = fcntl(ends[0], F_DUPFD, 100);
        close(ends[0]);
        ends[0] = high;
        if (high < 0) {
            close(ends[1]);
            return;
        }
        const std::string tie = std::to_string(ends[0]);
        // Xvfb removes its files when told to end; one killed outright leaves its lock
        // naming a process that is gone, and the socket file beside it: those are
        // removed, and no file a live server holds. The server itself gets no end of
        // the tie.
        const std::filesystem::path script = dir / (name + ".tie.sh");
        std::ofstream(script) << command << " " << tie << "<&- &\n"
                              << "s=$!\necho $s >'" << pidf << ".new' && mv '" << pidf << ".new' '" << pidf << "'\n"
                              << "read -r _ <&" << tie << "\n"
                              << "kill $s 2>/dev/null\nwait $s\n"
                              << "n=" << number << "\nl=/tmp/.X$n-lock\n"
                              << "p=$(tr -dc 0-9 <\"$l\" 2>/dev/null)\n"
                              << "if [ -n \"$n\" ] && [ -n \"$p\" ] && ! kill -0 \"$p\" 2>/dev/null; then\n"
                              << "  rm -f \"$l\" \"/tmp/.X11-unix/X$n\"\nfi\n"
                              << ": >'" << done_.string() << "'\n";
        const std::string watcher = "bash '" + script.string() + "' </dev/null >/dev/null 2>&1 &";
        const bool started = std::system(watcher.c_str()) == 0;
        close(ends[0]);
        if (!started) {
            close(ends[1]);
            return;
        }
        tie_ = ends[1];
        // The watcher notes the server's process as its first step.
        eventually([&] { return std::filesystem::exists(pidf); }, kHangMs, 20);
        std::ifstream(pidf) >> pid_;
    }
    // Ends the server and waits until its watcher has cleaned up after it.
    ~TiedXServer() { end(); }
    TiedXServer(const TiedXServer&) = delete;
    TiedXServer& operator=(const TiedXServer&) = delete;

    void end() {
        if (tie_ < 0) return;
        close(tie_);
        tie_ = -1;
        eventually([&] { return std::filesystem::exists(done_); }, kHangMs, 20);
    }
    // Whether the server's command still runs.
    bool alive() const { return !pid_.empty() && std::system(("kill -0 " + pid_ + " 2>/dev/null").c_str()) == 0; }
    bool started() const { return !pid_.empty(); }

private:
    std::filesystem::path done_;
    std::string pid_;
    int tie_ = -1;
};
