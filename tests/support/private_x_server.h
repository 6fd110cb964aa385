// An X server of a test's own: no other test's window can take its keyboard focus
// or receive the keys it sends. The server picks a free display number itself and
// reports it on a descriptor once it accepts clients, so parallel tests never race
// for a number; it inherits no pipes of ours and ends with the test (TiedXServer).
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
#include "tests/support/tied_x_server.h"

class PrivateXServer {
public:
    // Files of the start-up go to `dir`, which must exist and outlive the object. An
    // empty display() means no server could be started. `options` go to Xvfb as they are.
    PrivateXServer(const std::filesystem::path& dir, int w, int h, int lifetime_s = 1300,
                   const std::string& options = "")
        : server_(dir, "xvfb",
                  "timeout " + std::to_string(lifetime_s) +
                      " Xvfb -displayfd 3 -noreset -nolisten tcp -nolisten unix " + options + " -screen 0 " +
                      std::to_string(w) + "x" + std::to_string(h) + "x24 3>'" + (dir / "xvfb.display").string() +
                      "'",
                  "$(cat '" + (dir / "xvfb.display").string() + "')") {
        const std::filesystem::path num = dir / "xvfb.display";
        if (!server_.started()) return;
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
                return !display_.empty() || !server_.alive();
            },
            kHangMs, 50);
    }

    const std::string& display() const { return display_; }

private:
    TiedXServer server_;
    std::string display_;
};
