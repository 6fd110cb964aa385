// Helpers for tests that run real children: a private folder (also the
// children's TMPDIR, HOME and XDG folders when asked), executable scripts
// written into it, environment values put back when the test ends, and this
// test binary run again as a child in a named mode.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "platform/process.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

// A shell script, executable, at `name` below the folder.
inline std::string write_script(const TempFolder& dir, const std::string& name, const std::string& body) {
    std::filesystem::path p = dir.path() / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p.string();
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
    r.out = read_file(dir.path() / "child_out.txt");
    r.err = read_file(dir.path() / "child_err.txt");
    return r;
}
