// Helpers for tests that run real children: a private folder (also the
// children's TMPDIR, HOME and XDG folders when asked), executable scripts
// written into it, environment values put back when the test ends, and this
// test binary run again as a child (tests/support/test_child.h).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/env.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

// A shell script, executable, at `name` below the folder.
inline std::string write_script(const TempFolder& dir, const std::string& name, const std::string& body) {
    std::filesystem::path p = dir.path() / name;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
    return p.string();
}
