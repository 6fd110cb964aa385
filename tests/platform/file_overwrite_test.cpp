// Writing a file over in place: the file ends as the new bytes whatever the sizes, and a
// program killed while its helper writes leaves the new file whole, not a mix.
#include "platform/file_overwrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/fs.h"
#include "tests/support/file_unlocked.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

namespace {

// A file in memory holding the bytes.
int memory_file(const std::string& bytes) {
    const int fd = platform_file_create_in_memory();
    EXPECT_GE(fd, 0);
    EXPECT_TRUE(platform_file_write(fd, bytes.data(), bytes.size()));
    return fd;
}

}  // namespace

// Longer, shorter, the same size, and empty either way: the file ends as the new bytes.
TEST(FileOverwrite, TheFileEndsAsTheNewBytes) {
    TempFolder tmp;
    const std::string path = tmp / "f";
    const std::string long_text(100000, 'L');
    const std::pair<std::string, std::string> cases[] = {
        {"old", "newer text"}, {"old old old", "new"}, {"old", "new"}, {"", "new"}, {"old", ""}, {"old", long_text},
        {long_text, "new"},
    };
    for (const auto& [old, now] : cases) {
        SCOPED_TRACE(std::to_string(old.size()) + " -> " + std::to_string(now.size()));
        write_file(path, old);
        const int to = platform_file_open_over(path.c_str());
        ASSERT_GE(to, 0);
        ASSERT_EQ(platform_file_lock_wait(to, 0), FileLockWait::held);
        const int from = memory_file(now);
        EXPECT_EQ(platform_file_overwrite(to, from), OverwriteResult::written);
        platform_file_close(from);
        platform_file_close(to);
        EXPECT_EQ(read_file(path), now);
    }
}

namespace {

// Writes the file over with "n"s while a thread of its own kills the process group the
// moment the first new byte shows in the file: the writing is then under way.
TEST_CHILD_ENTRY(overwrite_killed_midway) {
    const std::string path = std::getenv("OVERWRITE_FILE");
    const int to = platform_file_open_over(path.c_str());
    if (to < 0 || platform_file_lock_wait(to, 0) != FileLockWait::held) return 2;
    const int from = memory_file(std::string(std::filesystem::file_size(path), 'n'));
    std::thread killer([&path] {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        char first = 'o';
        while (fd >= 0 && pread(fd, &first, 1, 0) == 1 && first != 'n') {
        }
        kill(0, SIGKILL);
    });
    platform_file_overwrite(to, from);
    killer.join();
    return 3;
}

}  // namespace

// The program is killed, with its process group, while 64 MB are being written over: the
// helper, in a session of its own, finishes, so the file is all new.
TEST(FileOverwrite, AProgramKilledMidwayLeavesTheNewFileWhole) {
    const auto tmp = temp_folder_in_memory();
    const std::string path = *tmp / "f";
    const std::string old(size_t{64} << 20, 'o'), now(old.size(), 'n');
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        write_file(path, old);
        TestChildRun run("overwrite_killed_midway", {{"OVERWRITE_FILE", path}});
        run.time_limit_s = 120;
        const ChildOutcome killed = run_test_child(run, tmp->path());
        EXPECT_NE(killed.status, 0) << killed.err;
        EXPECT_NE(killed.status, 2) << killed.err;
        ASSERT_TRUE(await_file_unlocked(path)) << "the helper still writes";
        const std::string left = read_file(path);
        EXPECT_TRUE(left == now) << "a mix: " << left.find('o') << " new bytes of " << left.size();
    }
}
