// A save where the file system makes no unnamed temporaries: FUSE, NFS and SMB mounts answer an
// open with O_TMPFILE with EOPNOTSUPP. No such mount can be had in a test on every machine (the
// local file systems all make them), so a seccomp filter gives that answer to the real call here.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/file_bytes.h"
#include "tests/support/refused_calls.h"
#include "tests/support/store_shapes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

namespace {

// Saves the store's value with unnamed temporaries refused; 77 where no filter can refuse them.
TEST_CHILD_ENTRY(save_without_unnamed_temporaries) {
    if (!refuse_calls({true, false})) return 77;
    const std::string path = std::getenv("SAVE_FILE");
    const std::string folder = std::filesystem::path(path).parent_path();
    if (open(folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600) >= 0 || errno != EOPNOTSUPP) return 3;
    save_value(std::getenv("SAVE_KIND"), path, "new");
    return 0;
}

}  // namespace

// There the file is still replaced whole, through a temporary with a name of its own renamed over
// it: a new file takes the name, with the old one's mode, and a reader that held the old file
// open reads the old text whole to its end, as it would never do of a file written over in place.
// Nothing is left beside the file.
TEST(NamedTemporary, WithoutUnnamedTemporariesASaveStillReplacesTheFileWhole) {
    for (const std::string kind : {"ini", "slot"}) {
        SCOPED_TRACE(kind);
        TempFolder tmp;
        const std::string path = tmp / "f", old = store_text(kind, "old");
        write_file(path, old);
        ASSERT_EQ(chmod(path.c_str(), 0640), 0);
        const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        struct stat before {}, after {};
        ASSERT_EQ(fstat(reader, &before), 0);
        std::filesystem::create_directory(tmp / "logs");
        TestChildRun run("save_without_unnamed_temporaries",
                         {{"SAVE_FILE", path}, {"SAVE_KIND", kind}, {"TMPDIR", tmp / "logs"}});
        run.time_limit_s = 30;
        const ChildOutcome saved = run_test_child(run, tmp / "logs");
        if (saved.status == 77) {
            close(reader);
            GTEST_SKIP() << "no seccomp filter to refuse unnamed temporaries";
        }
        ASSERT_EQ(saved.status, 0) << saved.err;
        EXPECT_EQ(read_value(kind, path), "new");
        ASSERT_EQ(stat(path.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "written over in place";
        EXPECT_EQ(after.st_mode, before.st_mode);
        std::string held(old.size() + 16, '\0');
        held.resize(static_cast<size_t>(std::max<ssize_t>(0, pread(reader, held.data(), held.size(), 0))));
        close(reader);
        EXPECT_EQ(held, old);
        std::filesystem::remove_all(tmp / "logs");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp.path()), {}), 1);
    }
}
