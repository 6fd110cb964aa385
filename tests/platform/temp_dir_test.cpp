// The temporary folder: $TMPDIR with a final "/", else "/tmp/".
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST(TempDir, FromEnvironmentAlwaysEndingInSlash) {
    const char* old = std::getenv("TMPDIR");
    std::string saved = old ? old : "";
    setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(platform_temp_dir(), "/var/tmp/");
    setenv("TMPDIR", "/var/tmp/", 1);
    EXPECT_EQ(platform_temp_dir(), "/var/tmp/");
    setenv("TMPDIR", "", 1);
    EXPECT_EQ(platform_temp_dir(), "/tmp/");
    unsetenv("TMPDIR");
    EXPECT_EQ(platform_temp_dir(), "/tmp/");
    if (old) setenv("TMPDIR", saved.c_str(), 1);
}
