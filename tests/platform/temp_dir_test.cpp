// The temporary folder: $TMPDIR with a final "/", else "/tmp/".
#include "platform/temp_dir.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

TEST(TempDir, FromEnvironmentAlwaysEndingInSlash) {
    ScopedEnv tmpdir("TMPDIR", "/var/tmp");
    EXPECT_EQ(platform_temp_dir(), "/var/tmp/");
    tmpdir.set("TMPDIR", "/var/tmp/");
    EXPECT_EQ(platform_temp_dir(), "/var/tmp/");
    // Set but empty counts as unset; merely adding the slash would give "/", the root folder. The
    // value before it shows that no second slash is added.
    tmpdir.set("TMPDIR", "");
    EXPECT_EQ(platform_temp_dir(), "/tmp/");
    tmpdir.unset("TMPDIR");
    EXPECT_EQ(platform_temp_dir(), "/tmp/");
}
