// Replacing a file whole: a temporary of the writer's own, removed when the
// write fails, and two programs writing back the same store file at once,
// which must leave exactly one writer's whole file.
#include "files/file_replacement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "files/ini_store.h"
#include "files/slot_store.h"
#include "tests/support/file_bytes.h"
#include "tests/support/rt_text.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_child.h"

namespace {

std::vector<std::string> names_in(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// One writer's store, filled with text of its own letter: an INI file of about 1 MB, or every
// slot of a slot file full. The two writers' files differ in every line and in length.
void fill_store(const std::string& kind, const std::string& path, char letter) {
    const size_t width = letter == 'a' ? 1000 : 900;
    RtString name = text(path);
    if (kind == "ini") {
        ini_open(&name);
        RtString section("data");
        for (int i = 0; i < 1000; ++i) {
            std::string k = "k";
            k += std::to_string(i);  // GCC 12 at -O3 warns, wrongly, on "k" + std::to_string(i)
            RtString key = text(k), value = text(std::string(width, letter));
            ini_put(&section, &key, &value);
        }
    } else {
        for (uint32_t slot = 0; slot < SLOT_COUNT; ++slot) {
            RtString value = text(std::string(width, letter));
            slot_store_put(path.c_str(), slot, &value);
        }
    }
}

void write_store_back(const std::string& kind) {
    if (kind == "ini") {
        RtString none("");
        ini_open(&none);
    } else {
        slot_store_instance()->open(nullptr);
    }
}

// A writer: fills its store, says so, waits for the go file, then writes the store back.
TEST_CHILD_ENTRY(store_writer) {
    const std::string kind = std::getenv("STORE_KIND"), path = std::getenv("STORE_FILE");
    const std::string go = std::getenv("STORE_GO");
    fill_store(kind, path, std::getenv("STORE_LETTER")[0]);
    std::printf("ready\n");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(go)) {
        if (std::chrono::steady_clock::now() > deadline) return 2;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    write_store_back(kind);
    return 0;
}

TestChildRun writer_run(const std::string& kind, const std::string& path, const std::string& go, char letter) {
    TestChildRun run("store_writer",
                     {{"STORE_KIND", kind}, {"STORE_FILE", path}, {"STORE_GO", go}, {"STORE_LETTER", {letter}}});
    run.time_limit_s = 120;
    return run;
}

}  // namespace

// Both writers are ready before either may start writing, so their write-backs overlap; each
// round must leave one writer's file, byte for byte, and no temporary.
TEST(FileReplacement, TwoProgramsWritingBackAtOnceLeaveOneWritersWholeFile) {
    const int rounds = 6;
    for (const std::string kind : {"ini", "slot"}) {
        SCOPED_TRACE(kind);
        TempFolder tmp;
        const std::filesystem::path logs = tmp.path() / "logs", files = tmp.path() / "files";
        std::filesystem::create_directories(logs / "a");
        std::filesystem::create_directories(logs / "b");
        std::filesystem::create_directory(files);
        const std::string path = (files / "save").string(), go = (tmp.path() / "go").string();
        // Each writer alone, for its whole file.
        write_file(go, "");
        std::string whole[2];
        for (int w = 0; w < 2; ++w) {
            std::filesystem::remove(path);
            const ChildOutcome alone = run_test_child(writer_run(kind, path, go, "ab"[w]), logs / "a");
            ASSERT_EQ(alone.status, 0) << alone.err;
            whole[w] = read_file(path);
        }
        ASSERT_GT(whole[0].size(), kind == "ini" ? 1000000u : 250000u);
        ASSERT_NE(whole[0].size(), whole[1].size());
        int a_won = 0, b_won = 0;
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            std::filesystem::remove(path);
            std::filesystem::remove(go);
            TestChild a(writer_run(kind, path, go, 'a'), logs / "a"), b(writer_run(kind, path, go, 'b'), logs / "b");
            ASSERT_TRUE(a.await_output("ready")) << a.err();
            ASSERT_TRUE(b.await_output("ready")) << b.err();
            write_file(go, "");
            ASSERT_EQ(a.finish().status, 0);
            ASSERT_EQ(b.finish().status, 0);
            const std::string result = read_file(path);
            const bool is_a = result == whole[0], is_b = result == whole[1];
            ASSERT_TRUE(is_a || is_b) << "a mix of " << result.size() << " bytes";
            a_won += is_a;
            b_won += is_b;
            EXPECT_EQ(names_in(files), std::vector<std::string>{"save"});
        }
        std::printf("%s: a's file %d times, b's %d times\n", kind.c_str(), a_won, b_won);
    }
}

// A write-back that fails removes its temporary and keeps the old file; one that succeeds
// leaves only the new file. Each writer's temporary is its own, so a stale temporary of
// any name is never taken over.
TEST(FileReplacement, AFailedWriteRemovesItsTemporaryAndKeepsTheOldFile) {
    TempFolder tmp;
    const std::string path = tmp / "f.txt";
    write_file(path, "old");
    write_file(tmp / "f.txt.new", "stale");
    struct Case {
        const char* what;
        bool written;
        const char* after;
    } cases[] = {{"a write failed", false, "old"}, {"every write done", true, "new"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FileReplacement r;
        ASSERT_TRUE(file_replacement_begin(&r, path.c_str()));
        EXPECT_EQ(names_in(tmp.path()).size(), 3u);
        EXPECT_TRUE(r.out.write("new", 3));
        EXPECT_EQ(file_replacement_finish(&r, path.c_str(), c.written), c.written);
        EXPECT_EQ(read_file(path), c.after);
        EXPECT_EQ(names_in(tmp.path()), (std::vector<std::string>{"f.txt", "f.txt.new"}));
        EXPECT_EQ(read_file(tmp / "f.txt.new"), "stale");
    }
    // No temporary can be made in a folder that does not exist: nothing is written.
    FileReplacement r;
    EXPECT_FALSE(file_replacement_begin(&r, (tmp / "none/f.txt").c_str()));
    EXPECT_FALSE(file_replacement_finish(&r, (tmp / "none/f.txt").c_str(), true));
}

// The replaced file gets the permissions a plainly created file gets (0666 less the umask), as
// it did when the temporary had a fixed name: a temporary made private would make every store
// file private after its first write-back.
TEST(FileReplacement, TheNewFileHasThePermissionsOfAPlainlyCreatedOne) {
    TempFolder tmp;
    const std::string path = tmp / "f.txt";
    for (const mode_t mask : {mode_t{022}, mode_t{077}}) {
        const mode_t before = umask(mask);
        FileReplacement r;
        const bool begun = file_replacement_begin(&r, path.c_str());
        const bool replaced = begun && r.out.write("x", 1) && file_replacement_finish(&r, path.c_str(), true);
        umask(before);
        ASSERT_TRUE(replaced);
        EXPECT_EQ(static_cast<mode_t>(std::filesystem::status(path).permissions()), 0666 & ~mask) << std::oct << mask;
    }
}
