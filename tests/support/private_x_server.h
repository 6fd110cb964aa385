// An X server of a test's own: no other test's window can take its keyboard focus
// or receive the keys it sends. The server picks a free display number itself and
// reports it on a descriptor once it accepts clients, so parallel tests never race
// for a number; it inherits no pipes of ours and ends by itself should we die first.
// It listens on its abstract socket only, which belongs to its network namespace,
// so a same-numbered server in another namespace cannot take over or remove its
// socket file, after which its reset, once its last client had left, left the
// next client waiting forever.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/support/eventually.h"

class PrivateXServer {
public:
    // Files of the start-up go to `dir`, which must exist. An empty display() means
    // no server could be started. `options` go to Xvfb as they are.
    PrivateXServer(const std::filesystem::path& dir, int w, int h, int lifetime_s = 1300,
                   const std::string& options = "") {
        const std::string num = (dir / "xvfb.display").string();
        const std::string pidf = (dir / "xvfb.pid").string();
        std::filesystem::remove(num);
        const std::string cmd = "timeout " + std::to_string(lifetime_s) +
                                " Xvfb -displayfd 3 -noreset -nolisten tcp -nolisten unix " + options + " -screen 0 " +
                                std::to_string(w) + "x" + std::to_string(h) + "x24 3>'" + num +
                                "' </dev/null >/dev/null 2>&1 & echo $! >'" + pidf + "'";
        if (std::system(cmd.c_str()) != 0) return;
        std::ifstream(pidf) >> pid_;
        // A loaded machine may take many seconds to start a server; the number comes
        // whole, with its line break, only once clients are accepted.
        eventually(
            [&] {
                std::ifstream in(num);
                std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (!s.empty() && s.back() == '\n') {
                    s.pop_back();
                    display_ = ':';
                    display_ += s;
                }
                return !display_.empty() || !alive();
            },
            kHangMs, 50);
    }
    ~PrivateXServer() {
        if (!pid_.empty()) std::system(("kill " + pid_ + " 2>/dev/null").c_str());
    }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return display_; }

private:
    bool alive() const { return !pid_.empty() && std::system(("kill -0 " + pid_ + " 2>/dev/null").c_str()) == 0; }

    std::string display_;
    std::string pid_;
};
