// The archive writer and the packer tool: which names it refuses, that what
// it writes reads back (and that damage is caught by its check), and the
// tool's command line end to end.
#include "files/archive_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "files/media_archive.h"
#include "files/packer.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_folder.h"

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string unpacked(const std::string& archive, const std::string& name) {
    Packer p{};
    if (media_archive_unpack_entry(archive.c_str(), name.c_str(), &p, nullptr, nullptr, nullptr) != ArchiveRead::ok)
        return "<not read>";
    std::string s(reinterpret_cast<const char*>(p.out), static_cast<size_t>(p.out_len));
    p.reset();
    return s;
}

}  // namespace

TEST(ArchiveWriter, RefusesNamesLoadersCouldNotFindOrTellApart) {
    struct Case {
        std::vector<std::string> names;
        bool ok;
    } cases[] = {
        {{"ship.png", "tune.mp3"}, true},
        {{std::string(255, 'n')}, true},
        {{""}, false},
        {{std::string(256, 'n')}, false},
        {{"sprites/ship.png"}, false},
        {{"sprites\\ship.png"}, false},
        {{std::string("a\0b", 3)}, false},
        {{"Ship.png", "SHIP.PNG"}, false},
    };
    for (const Case& c : cases) {
        std::vector<ArchiveInput> entries;
        for (const std::string& n : c.names) entries.push_back({n, bytes("x")});
        std::vector<uint8_t> blob;
        std::string error;
        EXPECT_EQ(archive_build(entries, 0, &blob, &error), c.ok) << c.names[0].size() << " " << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
}

TEST(ArchiveWriter, WritesAnExecutableThatReadsBackAndKeepsItsMode) {
    TempFolder tmp;
    write_file(tmp / "in", "\x7f" "ELF pretend");
    std::filesystem::permissions(tmp / "in", std::filesystem::perms::owner_all);
    std::vector<ArchiveInput> entries;
    for (int i = 0; i < 500; ++i) entries.push_back({"entry" + std::to_string(i) + ".bin", bytes(std::string(static_cast<size_t>(i), static_cast<char>(i)))});
    std::string error;
    ASSERT_TRUE(archive_write_executable((tmp / "out").c_str(), (tmp / "in").c_str(), entries, &error)) << error;
    EXPECT_EQ(read_file(tmp / "out").substr(0, 12), "\x7f" "ELF pretend");
    EXPECT_EQ(unpacked(tmp / "out", "ENTRY499.BIN"), std::string(499, static_cast<char>(499)));
    EXPECT_EQ(unpacked(tmp / "out", "entry0.bin"), "");
    EXPECT_EQ(std::filesystem::status(tmp / "out").permissions() & std::filesystem::perms::owner_exec,
              std::filesystem::perms::owner_exec);
    EXPECT_FALSE(file_exists(tmp / "out.part"));
    // An executable that already carries an archive is refused.
    EXPECT_FALSE(archive_write_executable((tmp / "again").c_str(), (tmp / "out").c_str(), entries, &error));
    EXPECT_FALSE(file_exists(tmp / "again"));
    // The check catches an entry damaged after writing.
    std::string damaged = read_file(tmp / "out");
    damaged[12 + 4 + 2] ^= 0x55;  // the end mark of the first entry's stream
    write_file(tmp / "damaged", damaged);
    EXPECT_FALSE(archive_verify((tmp / "damaged").c_str(), entries, &error));
}

TEST(ArchiveWriter, PackerToolCommandLine) {
    std::string tool = std::string(TARMINO_BINARY_DIR) + "/tarmino_pack";
    if (!file_exists(tool)) GTEST_SKIP() << "tarmino_pack not built";
    TempFolder tmp;
    write_file(tmp / "game", "game bytes");
    std::filesystem::create_directories(tmp / "Media/sounds");
    write_file(tmp / "Media/sounds/boom.wav", "RIFF boom");
    write_file(tmp / "Media/font.png", "PNG font");
    write_file(tmp / "readme.txt", "hello");
    // Runs the tool on the arguments (each quoted); its exit status.
    auto run = [&](std::vector<std::string> args) {
        std::string cmd = tool;
        for (const std::string& a : args) cmd.append(" '").append(a).append("'");
        cmd.append(" >/dev/null 2>&1");
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string out = tmp / "out", game = tmp / "game", bad = tmp / "bad", readme = tmp / "readme.txt";
    EXPECT_EQ(run({out, game, tmp / "Media", "info.txt=" + readme}), 0);
    EXPECT_EQ(unpacked(out, "boom.wav"), "RIFF boom");
    EXPECT_EQ(unpacked(out, "font.png"), "PNG font");
    EXPECT_EQ(unpacked(out, "info.txt"), "hello");
    // Refusals: a duplicate name, a slashed name, a missing file, no items.
    EXPECT_EQ(run({bad, game, "a=" + readme, "A=" + readme}), 1);
    EXPECT_EQ(run({bad, game, "x/y=" + readme}), 1);
    EXPECT_EQ(run({bad, game, tmp / "missing"}), 1);
    EXPECT_EQ(run({bad, game}), 2);
    EXPECT_FALSE(file_exists(tmp / "bad"));
}

// Music and video entries are unpacked to temporary files named with five
// letters before the entry name: the tool refuses names that could then never
// be a file name, and what it accepts does unpack to a temporary file.
TEST(ArchiveWriter, PackerToolRefusesNamesWhoseTemporaryFileNameCouldNotExist) {
    std::string tool = std::string(TARMINO_BINARY_DIR) + "/tarmino_pack";
    if (!file_exists(tool)) GTEST_SKIP() << "tarmino_pack not built";
    TempFolder tmp;
    write_file(tmp / "game", "game bytes");
    write_file(tmp / "tune", "mp3 bytes");
    struct Case {
        size_t name_bytes;
        int status;
    } cases[] = {{MEDIA_TEMP_ENTRY_NAME_MAX, 0}, {MEDIA_TEMP_ENTRY_NAME_MAX + 1, 1}, {255, 1}};
    for (const Case& c : cases) {
        const std::string name = std::string(c.name_bytes - 4, 'n') + ".mp3", out = tmp / "out";
        std::filesystem::remove(out);
        const std::string cmd = tool + " '" + out + "' '" + (tmp / "game") + "' '" + name + "=" + (tmp / "tune") +
                                "' >/dev/null 2>'" + (tmp / "err") + "'";
        const int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.name_bytes;
        if (c.status != 0) {
            EXPECT_NE(read_file(tmp / "err").find("temporary file name"), std::string::npos) << read_file(tmp / "err");
            EXPECT_FALSE(file_exists(out));
            continue;
        }
        media_archives_startup();
        RtString game(out.c_str());
        media_archives_set_file(&game, &game);
        char path[MEDIA_NAME_MAX];
        EXPECT_TRUE(MediaArchive::resolve(media_archive_temp, name.c_str(), path, false));
        EXPECT_EQ(read_file(path), "mp3 bytes");
        media_archives_shutdown();
    }
}
