// A graphics object with a real hidden 640x480 window and GL context, for
// tests that need GL. Each test process logs into its own temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "gfx2d/graphics.h"
#include "tests/support/file_bytes.h"

// Gives the process a temporary folder of its own (the error log lives there). It lasts
// as long as the process, unlike a TempFolder, because death-test children share it and
// must not remove it when they end.
inline std::filesystem::path test_temp_dir() {
  static std::filesystem::path dir = [] {
    // A re-executed death-test child keeps its parent's folder.
    if (const char* inherited = std::getenv("TARMINO_WINDOW_TEST_DIR")) return std::filesystem::path(inherited);
    std::random_device rd;
    auto d = std::filesystem::temp_directory_path() /
             ("tarmino-window-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(d);
    std::string s = d.string() + "/";
    setenv("TMPDIR", s.c_str(), 1);
    setenv("TARMINO_NO_DIALOGS", "1", 1);
    setenv("TARMINO_WINDOW_TEST_DIR", d.string().c_str(), 1);
    return d;
  }();
  return dir;
}

inline std::string error_log_text() { return read_file(test_temp_dir() / "ErrorLog.txt"); }

inline void error_log_clear() { std::filesystem::remove(test_temp_dir() / "ErrorLog.txt"); }

class WindowFixture : public ::testing::Test {
 protected:
  OpenGLRainbows* g = nullptr;

  void SetUp() override {
    test_temp_dir();
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
      GTEST_SKIP() << "no display: run under xvfb-run";
    g = new OpenGLRainbows();
    ASSERT_TRUE(g->create_window(640, 480, 0, 60, 0));
  }

  void TearDown() override {
    delete g;
    g = nullptr;
  }
};
