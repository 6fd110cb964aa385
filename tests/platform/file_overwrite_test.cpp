// Writing a file over in place: the file ends as the new bytes whatever the sizes, a
// program killed while its helper writes leaves the new file whole, not a mix, and a helper
// ended at any step leaves a file whose next open gives the old text or the new, whole.
#include "platform/file_overwrite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "tests/support/file_unlocked.h"
#include "tests/support/file_bytes.h"
#include "tests/support/overwrite_cut_off.h"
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

namespace {

UndoCheck check_file(const std::string& path) {
    const int fd = platform_file_open_read(path.c_str());
    const UndoCheck check = platform_file_undo_check(fd);
    platform_file_close(fd);
    return check;
}

}  // namespace

// A helper that ended at each step of its write leaves a file that is the new text whole or
// ends in an undo record; the check puts the old text back byte for byte (a second check finds
// nothing). A record damaged where it is read (its trailer, or the file cut by a byte) is no
// record: the file stays as it is. A record whose kept bytes are damaged was never reached by
// the write (the bytes are kept before any old one changes): only the cut back is made.
TEST(FileOverwrite, AWriteCutOffAtAnyStepIsPutBack) {
    TempFolder tmp;
    const std::string path = tmp / "f";
    const std::string old = std::string(150000, 'o') + "end", now = std::string(200000, 'n') + "END";
    int records = 0;
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        write_file(path, old);
        ASSERT_TRUE(overwrite_cut_off_at(path, now, step));
        const std::string left = read_file(path);
        if (left == now || left == old) {
            EXPECT_EQ(check_file(path), UndoCheck::none);
            EXPECT_EQ(read_file(path), left);
            continue;
        }
        ++records;
        ASSERT_GT(left.size(), old.size());
        // Damaged where the record is read: left alone.
        for (const size_t at : {left.size() - 1, left.size() - 40, left.size() - 64}) {
            std::string damaged = left;
            damaged[at] ^= 0x20;
            write_file(path, damaged);
            EXPECT_EQ(check_file(path), UndoCheck::none) << at;
            EXPECT_EQ(read_file(path), damaged);
        }
        write_file(path, left.substr(0, left.size() - 1));
        EXPECT_EQ(check_file(path), UndoCheck::none);
        // Whole: the old text back.
        write_file(path, left);
        EXPECT_EQ(check_file(path), UndoCheck::restored);
        EXPECT_TRUE(read_file(path) == old) << "not the old text: " << read_file(path).size() << " bytes";
        EXPECT_EQ(check_file(path), UndoCheck::none);
        // Kept bytes damaged: never reached, so only the cut back.
        std::string unreached = left;
        unreached[old.size() + (now.size() - old.size()) + 10] ^= 0x20;
        write_file(path, unreached);
        EXPECT_EQ(check_file(path), UndoCheck::restored);
        EXPECT_EQ(read_file(path), unreached.substr(0, old.size()));
    }
    std::printf("steps that left a record: %d\n", records);
    EXPECT_GE(records, 8);
}

namespace {

TEST_CHILD_ENTRY(overwrite_killed_at_a_step) {
    const std::string path = std::getenv("OVERWRITE_FILE"), letter = std::getenv("OVERWRITE_LETTER");
    const size_t size = static_cast<size_t>(std::atol(std::getenv("OVERWRITE_SIZE")));
    return overwrite_cut_off_at(path, std::string(size, letter[0]), std::atoi(std::getenv("OVERWRITE_STEP")),
                                CutOff::program_killed)
               ? 0
               : 2;
}

}  // namespace

// The seeded generator at scale: writes of drawn sizes (growing, shrinking, empty), their helper
// killed with the program at a drawn step or let finish. The next open is drawn too: a reader's
// check, or the next write itself (which puts the old text back before it keeps bytes of its
// own). After each check the file is one whole text of those that may be in it, byte for byte.
TEST(FileOverwrite, KillsAtDrawnStepsLeaveOnlyWholeTexts) {
    const auto tmp = temp_folder_in_memory();
    const std::string path = *tmp / "f";
    std::mt19937 draw(5757);
    std::vector<std::string> may_hold = {"start"};
    write_file(path, may_hold[0]);
    int kills = 0, checks = 0;
    for (int round = 0; round < 150; ++round) {
        const size_t sizes[] = {0, 1, 63, 64, 65, 4096, 70000, 140000, 300000};
        const size_t size = sizes[draw() % (sizeof sizes / sizeof sizes[0])];
        const char letter = static_cast<char>('a' + round % 26);
        const int step = static_cast<int>(draw() % 16) - 1;
        SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(size) + " bytes, step " + std::to_string(step));
        TestChildRun run("overwrite_killed_at_a_step", {{"OVERWRITE_FILE", path}, {"OVERWRITE_LETTER", std::string(1, letter)},
                                                       {"OVERWRITE_SIZE", std::to_string(size)},
                                                       {"OVERWRITE_STEP", std::to_string(step)}});
        run.time_limit_s = 60;
        const ChildOutcome outcome = run_test_child(run, tmp->path());
        ASSERT_NE(outcome.status, 2);
        const std::string now(size, letter);
        if (outcome.status == 0) {
            may_hold = {now};
        } else {
            ++kills;
            may_hold.push_back(now);
        }
        if (draw() % 2) continue;  // the next write opens it
        ++checks;
        EXPECT_NE(check_file(path), UndoCheck::failed);
        const std::string left = read_file(path);
        const auto whole = std::find(may_hold.begin(), may_hold.end(), left);
        ASSERT_TRUE(whole != may_hold.end()) << "no whole text: " << left.size() << " bytes";
        may_hold = {left};
    }
    std::printf("kills: %d, checks: %d\n", kills, checks);
    EXPECT_GT(kills, 30);
}
