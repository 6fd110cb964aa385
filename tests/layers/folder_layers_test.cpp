// The runtime's folders stack in the layers written in CMakeLists.txt, one
// layer a line of TARMINO_FOLDERS, lowest first: a folder's code includes its
// own folder and lower layers only, never a folder beside it or above it
// (another layer's line, or the game, its media, tools and tests).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Layers = std::vector<std::vector<std::string>>;

// The layers of the TARMINO_FOLDERS list: each line's words, comments cut.
Layers layers_of_cmake(const std::string& cmake) {
    Layers layers;
    const size_t start = cmake.find("set(TARMINO_FOLDERS");
    if (start == std::string::npos) return layers;
    std::istringstream in(cmake.substr(start + std::string("set(TARMINO_FOLDERS").size()));
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const size_t close = line.find(')');
        std::istringstream words(line.substr(0, close));
        std::vector<std::string> layer;
        for (std::string w; words >> w;) layer.push_back(w);
        if (!layer.empty()) layers.push_back(layer);
        if (close != std::string::npos) break;
    }
    return layers;
}

// Every quoted include that leaves its folder for one not below it. `tree`
// maps paths relative to the source root to their text; `top_folders` are
// the root's folders, so an include of the game or the tests counts too.
std::vector<std::string> include_faults(const Layers& layers, const std::map<std::string, std::string>& tree,
                                        const std::vector<std::string>& top_folders) {
    std::map<std::string, size_t> layer_of;
    for (size_t i = 0; i < layers.size(); ++i)
        for (const std::string& folder : layers[i]) layer_of[folder] = i;
    const std::regex include(R"(^\s*#\s*include\s+"([^"/]+)/[^"]*")");
    std::vector<std::string> faults;
    for (const auto& [path, text] : tree) {
        const std::string folder = path.substr(0, path.find('/'));
        const auto own = layer_of.find(folder);
        if (own == layer_of.end()) continue;  // not a runtime folder
        std::istringstream lines(text);
        std::string line;
        for (int n = 1; std::getline(lines, line); ++n) {
            std::smatch m;
            if (!std::regex_search(line, m, include)) continue;
            const std::string target = m[1];
            if (target == folder) continue;
            const auto to = layer_of.find(target);
            const bool known = to != layer_of.end() ||
                               std::find(top_folders.begin(), top_folders.end(), target) != top_folders.end();
            if (!known) continue;  // a library's header, not one of ours
            if (to != layer_of.end() && to->second < own->second) continue;
            faults.push_back(path + ":" + std::to_string(n) + " includes " + target + "/");
        }
    }
    return faults;
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(FolderLayers, ListLinesAreLayersAndCommentsAreCut) {
    const Layers layers = layers_of_cmake(
        "x\nset(TARMINO_FOLDERS\n  platform  # the machine (SDL)\n  core\n  gfx2d audio # side by side\n"
        "  frame)\nset(OTHER a b)\n");
    EXPECT_EQ(layers, (Layers{{"platform"}, {"core"}, {"gfx2d", "audio"}, {"frame"}}));
    EXPECT_EQ(layers_of_cmake("set(TARMINO_FOLDERS platform core)"), (Layers{{"platform", "core"}}));
    EXPECT_TRUE(layers_of_cmake("set(OTHER platform)").empty());
}

TEST(FolderLayers, IncludesPointDownOnly) {
    const Layers layers = {{"platform"}, {"core"}, {"gfx2d", "audio"}, {"frame"}};
    const std::vector<std::string> top = {"platform", "core", "gfx2d", "audio", "frame", "game", "tests"};
    struct Case {
        const char* path;
        const char* text;
        bool fault;
    } cases[] = {
        {"core/a.cpp", "#include \"platform/clock.h\"\n", false},    // down one layer
        {"frame/a.cpp", "#include \"platform/clock.h\"\n", false},   // down several
        {"core/a.cpp", "#include \"core/b.h\"\n", false},            // its own folder
        {"core/a.cpp", "#include \"b.h\"\n", false},                 // beside itself, no folder
        {"gfx2d/a.cpp", "#include <GL/gl.h>\n", false},              // a system header
        {"gfx2d/a.cpp", "#include \"libavcodec/avcodec.h\"\n", false},  // not one of ours
        {"game/a.cpp", "#include \"frame/x.h\"\n", false},           // above the runtime
        {"platform/a.h", "#include \"frame/x.h\"\n", true},          // up
        {"gfx2d/a.cpp", "#include \"audio/x.h\"\n", true},           // sideways
        {"audio/a.cpp", "  #  include \"gfx2d/x.h\"\n", true},       // sideways, spaced
        {"frame/a.cpp", "#include \"game/x.h\"\n", true},            // the game
        {"core/a.cpp", "#include \"tests/x.h\"\n", true},            // the tests
        {"core/a.cpp", "// #include \"frame/x.h\"\n", false},        // a comment
    };
    for (const Case& c : cases) {
        const auto faults = include_faults(layers, {{c.path, c.text}}, top);
        EXPECT_EQ(faults.size(), c.fault ? 1u : 0u) << c.path << ": " << c.text;
    }
    const auto faults = include_faults(layers, {{"core/a.cpp", "\n\n#include \"frame/x.h\"\n"}}, top);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "core/a.cpp:3 includes frame/");
}

TEST(FolderLayers, TheSourceTreeKeepsItsWrittenLayers) {
    const fs::path root = TARMINO_SOURCE_DIR;
    const Layers layers = layers_of_cmake(read_text(root / "CMakeLists.txt"));
    ASSERT_GE(layers.size(), 4u) << "no TARMINO_FOLDERS list in CMakeLists.txt";
    // The bottom is fixed: the machine, then the runtime's values, then files.
    EXPECT_EQ(layers[0], std::vector<std::string>{"platform"});
    EXPECT_EQ(layers[1], std::vector<std::string>{"core"});
    EXPECT_EQ(layers[2], std::vector<std::string>{"files"});

    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.is_directory() && entry.path().filename().string()[0] != '.')
            top.push_back(entry.path().filename().string());
    std::map<std::string, std::string> tree;
    for (const auto& layer : layers)
        for (const std::string& folder : layer) {
            ASSERT_TRUE(fs::is_directory(root / folder)) << folder << " is listed but missing";
            for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
                const std::string ext = entry.path().extension().string();
                if (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".c")
                    tree[fs::relative(entry.path(), root).string()] = read_text(entry.path());
            }
        }
    EXPECT_GT(tree.size(), 100u);
    const auto faults = include_faults(layers, tree, top);
    std::string all;
    for (const std::string& f : faults) all += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << "includes against the layers:" << all;
}

}  // namespace
