// Helpers for tests that run real children: a private folder (also the
// children's TMPDIR, HOME and XDG folders when asked), executable scripts
// written into it, environment values put back when the test ends, and this
// test binary run again as a child in a named mode.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/process.h"

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) platform_env_set(it->first.c_str(), it->second->c_str());
            else platform_env_unset(it->first.c_str());
        }
    }
    void set(const std::string& name, const std::string& value) {
        remember(name);
        platform_env_set(name.c_str(), value.c_str());
    }
    void unset(const std::string& name) {
        remember(name);
        platform_env_unset(name.c_str());
    }

private:
    void remember(const std::string& name) {
        const char* old = platform_env_get(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix) {
        path_ = std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // A shell script, executable, at `name` below the folder.
    std::string script(const std::string& name, const std::string& body) const {
        std::filesystem::path p = path_ / name;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
        std::filesystem::permissions(p, std::filesystem::perms::owner_all);
        return p.string();
    }

private:
    std::filesystem::path path_;
};

inline std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct ChildOutcome {
    int status = -1;
    std::string out, err;
};

// Runs this binary again with only `test` selected and the environment
// values given; the folder takes the child's stdout and stderr.
inline ChildOutcome run_self_as_child(const std::string& test, const TempFolder& dir,
                                      std::vector<std::pair<std::string, std::string>> env,
                                      bool new_session = false) {
    ProcessRun run;
    run.args = {platform_self_exe(), "--gtest_filter=" + test};
    env.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    run.env = std::move(env);
    run.stdout_path = (dir.path() / "child_out.txt").string();
    run.stderr_path = (dir.path() / "child_err.txt").string();
    run.new_session = new_session;
    ChildOutcome r;
    r.status = platform_process_run_and_wait(run);
    r.out = file_text(dir.path() / "child_out.txt");
    r.err = file_text(dir.path() / "child_err.txt");
    return r;
}
