// The map reader over real files: the layout rules it keeps (any non-digit
// separates, surplus numbers ignored, "[layer]" in the header part not a layer) and
// the strict ones (keys at line starts, the last number kept, small maps refused).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "files/media_archive.h"
#include "game/tiled_map.h"
#include "game_harness.h"
#include "tests/support/in_folder.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A 600 x 30 map of three layers; cell (x, y) of layer n holds (x + 7y + n) % 50.
std::string map_text(const std::string& header_extra = "", const std::string& sep = ",",
                     const std::string& eol = "\n", int numbers_per_layer = 600 * 30) {
    // The extra header text goes ahead of the width, so a test can put misleading lines where the
    // reader meets them first.
    std::string t = "[header]" + eol + header_extra + "width=600" + eol + "height=30" + eol + "[tilesets]" + eol +
                    "tileset=x.png" + eol;
    for (int n = 0; n < 3; ++n) {
        t += "[layer]" + eol + "type=layer " + std::to_string(n) + eol + "data=" + eol;
        for (int i = 0; i < numbers_per_layer; ++i) {
            // Numbers run along the rows. Cell (3, 2) of layer 1 holds (3 + 14 + 1) % 50 = 18, so
            // a shifted row, column or layer shows up as a wrong value. A smaller count cuts every
            // layer short at its end.
            int x = i % 600, y = i / 600;
            t += std::to_string((x + 7 * y + n) % 50) + sep;
            if (x == 599) t += eol;
        }
    }
    return t;
}

class TiledMapTest : public ::testing::Test {
protected:
    // Must stay declared before dir, which is initialised from its path.
    TempFolder folder{"tiled_map_"};
    const fs::path dir = folder.path();
    int load(const std::string& text) {
        fs::path p = dir / "map.txt";
        // Binary mode keeps the chosen separators and line ends byte for byte. The unnamed stream
        // closes at the end of this statement, so the file is complete before the loader opens it.
        std::ofstream(p, std::ios::binary) << text;
        return tiled_map_load(p.string().c_str());
    }
    static bool cells_match(int upto = 600 * 30) {
        // Repeats the formula in map_text, and the two have to change together.
        for (int n = 0; n < 3; ++n)
            for (int i = 0; i < upto; ++i)
                if (map_cell(n, i % 600, i / 600) != (i % 600 + 7 * (i / 600) + n) % 50) return false;
        return true;
    }
};

TEST_F(TiledMapTest, ConformingFilesLoadCellForCell) {
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"lf", map_text()},
        {"crlf", map_text("", ",", "\r\n")},
        {"ends right after the last number", [] {
             std::string t = map_text("", ",", "\n");
             // Counts on a one-character separator and line end. The file then stops on a digit,
             // so the last number has nothing after it to mark its end.
             return t.substr(0, t.size() - 2);  // drop the final ",\n"
         }()},
        {"any non-digit separates, dashes too", map_text("", " - ")},
        {"a tile-width key before the width", map_text("tilewidth=32\ntileheight=32\n")},
        {"a layer marker in the header part", map_text("[layer]\n")},
        {"surplus numbers ignored", map_text() + "1,2,3,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases load one after another into the same global map, so the layer count of 3 also
        // shows that a load replaces the previous layers and does not add to them.
        ASSERT_EQ(load(c.text), 1) << tiled_map_last_error();
        EXPECT_EQ(game_map.width, 600);
        EXPECT_EQ(game_map.height, 30);
        EXPECT_EQ(game_map.layer_count, 3);
        EXPECT_TRUE(cells_match());
        EXPECT_STREQ(game_map.layers.at(1).type.c_str(), "layer 1");
    }
}

TEST_F(TiledMapTest, UnplayableOrBrokenFilesFailWithTheirReason) {
    // Each text breaks one rule: substr(8) cuts off exactly "[header]", a width of 599 is one
    // column too few, the eleven-digit width does not fit a 32-bit int, and a layer of 17,999
    // numbers is one short.
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"no header", map_text().substr(8), "FAILED TO GET HEADER"},
        {"no layer", "[header]\nwidth=600\nheight=30\n", "FAILED TO FIND LAYERS"},
        {"width without digits", "[header]\nwidth=\nheight=30\n[layer]\ndata=1,\n", "MAP SIZE NOT PLAYABLE"},
        {"too narrow", "[header]\nwidth=599\nheight=30\n[layer]\ndata=1,\n", "MAP SIZE NOT PLAYABLE"},
        {"absurdly large", "[header]\nwidth=99999999999\nheight=99999\n[layer]\ndata=1,\n", "MAP SIZE NOT PLAYABLE"},
        {"a number short", map_text("", ",", "\n", 600 * 30 - 1), "LAYER DATA INCOMPLETE"},
        {"two layers", [] {
             std::string t = map_text();
             // Cutting at the last marker removes the third layer whole and leaves two complete
             // ones, so the count is at fault and not the data.
             return t.substr(0, t.rfind("[layer]"));
         }(),
         "TOO FEW LAYERS"},
        // 2000 layer markers of 600 x 30 cells would take 144 MB before a number is read.
        {"a flood of layer markers", [] {
             std::string t = "[header]\nwidth=600\nheight=30\n";
             for (int i = 0; i < 2000; ++i) t += "[layer]\n";
             return t;
         }(),
         "MAP TOO LARGE"},
        // Found in linear time: a list grown by one per marker made this one take hours.
        {"a million layer markers", "[header]\nwidth=600\nheight=30\n" + [] {
             std::string t;
             // A million layers of 18,000 cells would be 18 billion, more than a 32-bit count can
             // hold, so the size check must not wrap round.
             for (int i = 0; i < 1000000; ++i) t += "[layer]";
             return t;
         }(),
         "MAP TOO LARGE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.text), 0);
        EXPECT_STREQ(tiled_map_last_error(), c.reason);
    }
    EXPECT_EQ(tiled_map_load((dir / "missing.txt").string().c_str()), 0);
    EXPECT_STREQ(tiled_map_last_error(), "Could not open file");
}

TEST_F(TiledMapTest, TheGeneratedMapLoads) {
    ASSERT_EQ(tiled_map_load(harness::map_path().c_str()), 1) << tiled_map_last_error();
    EXPECT_EQ(game_map.layer_count, 3);
    EXPECT_STREQ(game_map.layers.at(2).type.c_str(), "play");
}

// A map that exists only in the archive appended to the executable: its size is
// the unpacked entry's, so it reads whole.
TEST_F(TiledMapTest, AMapOnlyInTheMediaArchiveLoads) {
    PrivateTmpdir tmpdir("archive_map_");
    // The packed file's name matches the last part of the path loaded below, which has a data
    // folder in front that this test does not create.
    const fs::path base = dir / "base.bin", packed = dir / "game.bin", map = dir / "Tallowfield3Layers.txt";
    std::ofstream(base, std::ios::binary) << "not an executable";
    std::ofstream(map, std::ios::binary) << map_text();
    const std::string pack = std::string(TARMINO_BINARY_DIR) + "/tarmino_pack '" + packed.string() + "' '" +
                             base.string() + "' '" + map.string() + "' > /dev/null";
    ASSERT_EQ(std::system(pack.c_str()), 0);
    // With the plain file gone, the archive is the remaining source of the map.
    fs::remove(map);
    media_archives_startup();
    RtString archive(packed.string().c_str());
    media_archives_set_file(&archive, &archive);
    {
        InFolder here(dir);
        EXPECT_EQ(tiled_map_load("data/Tallowfield3Layers.txt"), 1) << tiled_map_last_error();
    }
    media_archives_shutdown();
    // Compared after the archives are shut down, so the loaded cells must not depend on an open
    // archive.
    EXPECT_TRUE(cells_match());
}

TEST_F(TiledMapTest, ReportedFailureReachesTheErrorLog) {
    PrivateTmpdir tmpdir("tiled_map_log_");
    // Capturing has to begin before the report. The check then searches for the message within the
    // output, so other text around it does no harm.
    testing::internal::CaptureStderr();
    tiled_map_report_error("Failed to load tiled map");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Failed to load tiled map"), std::string::npos);
}

}  // namespace
