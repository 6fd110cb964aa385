// A save where the file system makes no unnamed temporaries: FUSE, NFS and SMB mounts answer an
// open with O_TMPFILE with EOPNOTSUPP. Two such file systems: a FUSE file system in memory that
// the test serves itself (a real mount, where root may mount one), and, on any machine, the local
// one with a seccomp filter giving that answer to the real call.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/file_bytes.h"
#include "tests/support/memory_fuse.h"
#include "tests/support/refused_calls.h"
#include "tests/support/store_shapes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

namespace {

// Lays a store file out where unnamed temporaries are refused (SAVE_WAY "fuse" or "filter"),
// holds it open, saves it and checks what the save did, each fault a line on stderr. 77 where
// that file system cannot be had.
TEST_CHILD_ENTRY(save_without_unnamed_temporaries) {
    const std::string way = std::getenv("SAVE_WAY"), dir = std::getenv("SAVE_DIR"), kind = std::getenv("SAVE_KIND");
    std::unique_ptr<MemoryFuse> fuse;
    if (way == "fuse") {
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 77;
        fuse = std::make_unique<MemoryFuse>();
        if (!fuse->mount_at(dir)) return 77;
    } else if (!refuse_calls({true, false})) {
        return 77;
    }
    const std::string path = dir + "/f", old = store_text(kind, "old");
    write_file(path, old);
    chmod(path.c_str(), 0640);
    const int unnamed = open(dir.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    if (unnamed >= 0 || errno != EOPNOTSUPP) std::fprintf(stderr, "unnamed temporaries are made here\n");
    const int reader = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat before {}, after {};
    fstat(reader, &before);
    save_value(kind, path, "new");
    if (read_value(kind, path) != "new") std::fprintf(stderr, "not saved\n");
    stat(path.c_str(), &after);
    if (after.st_ino == before.st_ino) std::fprintf(stderr, "written over in place\n");
    if (after.st_mode != before.st_mode) std::fprintf(stderr, "mode %o became %o\n", before.st_mode, after.st_mode);
    std::string held(old.size() + 16, '\0');
    held.resize(static_cast<size_t>(std::max<ssize_t>(0, pread(reader, held.data(), held.size(), 0))));
    close(reader);
    if (held != old) std::fprintf(stderr, "the old file read \"%s\" to a reader holding it\n", held.c_str());
    size_t names = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++names;
    if (names != 1) std::fprintf(stderr, "%zu names beside the file\n", names - 1);
    return 0;
}

}  // namespace

// There the file is still replaced whole, through a temporary with a name of its own renamed over
// it: a new file takes the name, with the old one's mode, and a reader that held the old file
// open reads the old text whole to its end, as it would never do of a file written over in place.
// Nothing is left beside the file.
TEST(NamedTemporary, WithoutUnnamedTemporariesASaveStillReplacesTheFileWhole) {
    int saved = 0;
    for (const std::string way : {"fuse", "filter"}) {
        for (const std::string kind : {"ini", "slot"}) {
            SCOPED_TRACE(way + ": " + kind);
            TempFolder tmp;
            std::filesystem::create_directory(tmp / "files");
            std::filesystem::create_directory(tmp / "logs");
            TestChildRun run("save_without_unnamed_temporaries", {{"SAVE_WAY", way}, {"SAVE_DIR", tmp / "files"},
                                                                  {"SAVE_KIND", kind}, {"TMPDIR", tmp / "logs"}});
            run.time_limit_s = 30;
            const ChildOutcome outcome = run_test_child(run, tmp / "logs");
            if (outcome.status == 77) {
                std::printf("%s: %s: skipped, %s\n", way.c_str(), kind.c_str(),
                            way == "fuse" ? "no FUSE file system may be mounted here" : "no seccomp filter to refuse calls");
                continue;
            }
            EXPECT_EQ(outcome.status, 0);
            EXPECT_EQ(outcome.err, "");
            EXPECT_EQ(read_file(tmp / "logs/ErrorLog.txt"), "");
            ++saved;
        }
    }
    if (saved == 0) GTEST_SKIP() << "no file system without unnamed temporaries to be had here";
}
