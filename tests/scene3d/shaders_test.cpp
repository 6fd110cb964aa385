// Shader slots on Mesa: one table of loads (good pair, broken vertex shader,
// missing files, empty names, slot 255, over-long names, "mem://" sources)
// with the exact messages each gives, a linked program's uniform read back
// as a pixel colour, undefined uniforms, and the missing-support message
// going out once.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "files/memory_block.h"
#include "gfx2d/gl_context.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/shader_commands.h"
#include "tests/scene3d/scene_fixture.h"

namespace {

// Shared by the whole suite, because record is passed as a plain function pointer and has no other
// place to keep text. SetUp empties it, and a test that checks one particular load empties it
// again first.
std::vector<std::string> messages;
void record(const char* text) { messages.push_back(text); }

const char GOOD_VERTEX[] = "void main() { gl_Position = ftransform(); }\n";
// At 8 bits per channel the constant 0.25 gives 0.25 x 255 = 63.75, read back as 64, while red
// follows the uniform. The incoming vertex colour is ignored.
const char GOOD_FRAGMENT[] =
    "uniform float red;\n"
    "void main() { gl_FragColor = vec4(red, 0.25, 0.0, 1.0); }\n";
// The undeclared identifier makes compilation fail and gives the info log a word the table test
// can search for.
const char BAD_VERTEX[] = "void main() { gl_Position = nothing_here; }\n";

class Shaders : public SceneFixture {
protected:
    // The base set-up can leave scene null, so that is checked before anything else.
    void SetUp() override {
        SceneFixture::SetUp();
        if (!scene) return;
        if (!gl_ext.glCreateShaderObjectARB) GTEST_SKIP() << "no shader objects";
        messages.clear();
        dir = test_temp_dir().string() + "/";
        write("good.vert", GOOD_VERTEX);
        write("good.frag", GOOD_FRAGMENT);
        write("bad.vert", BAD_VERTEX);
    }
    // GoogleTest runs this even after a skip in SetUp, so both conditions are tested again. The
    // shader is deselected while the scene still exists.
    void TearDown() override {
        if (scene && gl_ext.glCreateShaderObjectARB) scene->use_shader(-1);
        SceneFixture::TearDown();
    }
    // The temporary stream closes at the end of the statement, so the whole file is on disk before
    // a load reads it.
    void write(const char* name, const char* text) { std::ofstream(dir + name, std::ios::binary) << text; }
    std::string path(const char* name) { return name[0] ? dir + name : std::string(); }

    std::string dir;
};

}  // namespace

TEST_F(Shaders, LoadsGiveTheirResultsAndMessages) {
    // The 1100 letters and the extension pass 1023 bytes however short the directory is.
    const std::string long_name = dir + std::string(1100, 'x') + ".frag";
    std::string backslashed = path("good.vert");
    for (char& c : backslashed)
        if (c == '/') c = '\\';
    struct Case {
        const char* what;
        uint32_t slot;
        std::string vertex, fragment;
        bool result;
        std::vector<std::string> messages;  // the fixed ones, logs left out
        bool linked;
    } cases[] = {
        {"good pair", 3, path("good.vert"), path("good.frag"), true, {}, true},
        {"bad vertex, good fragment", 4, path("bad.vert"), path("good.frag"), false,
         {"vertex shader failed", "link shader failed"}, false},
        {"bad vertex alone", 5, path("bad.vert"), "", false, {"vertex shader failed"}, false},
        {"missing vertex file", 6, path("absent.vert"), path("good.frag"), true, {}, true},
        {"both missing", 7, path("absent.vert"), path("absent.frag"), false, {}, false},
        {"both empty", 8, "", "", false, {}, false},
        {"slot 255", 255, path("good.vert"), path("good.frag"), false, {}, false},
        {"name over 1023 bytes", 9, "", long_name, false, {}, false},
        {"backslashes in the name", 10, backslashed, path("good.frag"), true, {}, true},
    };
    for (const Case& k : cases) {
        messages.clear();
        EXPECT_EQ(scene->load_shader(k.slot, k.vertex.c_str(), k.fragment.c_str(), record), k.result) << k.what;
        std::vector<std::string> fixed;
        for (const std::string& m : messages) {
            // Info logs are worded by the driver, so only the messages with fixed text are
            // compared exactly.
            if (m.find("failed") != std::string::npos) {
                fixed.push_back(m);
            } else {
                EXPECT_FALSE(m.empty()) << k.what;  // an info log, never an empty one
            }
        }
        EXPECT_EQ(fixed, k.messages) << k.what;
        // Slot 255 is refused by the load, so it must not be used as an index here.
        if (k.slot < 255) {
            // A failed link keeps its program handle until the slot is loaded again.
            const uint32_t program = scene->shader_slots[k.slot].program;
            EXPECT_EQ(program != 0 && scene->check_shader_status(program, false, nullptr), k.linked) << k.what;
        }
    }
    // The load result cannot show this: a pair with an unreadable vertex file still succeeds on
    // its fragment shader alone, as slot 6 does.
    EXPECT_NE(scene->shader_slots[10].vertex_shader, 0u);  // the backslashed file was read
    EXPECT_EQ(scene->shader_slots[6].vertex_shader, 0u);   // the missing one was not

    // The broken vertex shader's log comes first, then its message.
    messages.clear();
    scene->load_shader(4, path("bad.vert").c_str(), path("good.frag").c_str(), record);
    // At least the compile log, its message and the link message; a link log may come before the
    // last one, hence back() below.
    ASSERT_GE(messages.size(), 3u);
    EXPECT_NE(messages[0].find("nothing_here"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], "vertex shader failed");
    EXPECT_EQ(messages.back(), "link shader failed");

    scene->use_shader(255);
    EXPECT_EQ(scene->current_shader, -1);
}

TEST_F(Shaders, UniformColourReachesThePixels) {
    // The fragment source from a memory block, as archived shaders come.
    const size_t n = std::strlen(GOOD_FRAGMENT);
    // The block takes over this array, so the test never deletes it. The copy has no terminating
    // zero, so the source's length must come from the block.
    auto* bytes = new uint8_t[n];
    std::memcpy(bytes, GOOD_FRAGMENT, n);
    MemoryBlock* block = memory_block_adopt(bytes, n);
    char name[MEMORY_NAME_MAX + 1] = {};
    memory_block_name(block, name);
    ASSERT_TRUE(scene->load_shader(12, path("good.vert").c_str(), name, record));
    // The block is needed only during the load; the drawing below uses the program already built
    // from it.
    memory_block_release(block);
    EXPECT_TRUE(messages.empty());

    // Nothing is set while no slot is current, and nothing printed.
    scene->set_uniform_float("red", 1.0f, record);
    EXPECT_TRUE(messages.empty());

    // Uniforms go to the current slot's program, so selection comes before setting.
    scene->use_shader(12);
    scene->set_uniform_float("red", 0.5f, record);
    g->fill_rect(10, 10, 20, 20, 0xFFFFFF);
    const Picture p = read_frame(64, 64);
    // 0.5 x 255 = 127.5 may round either way, hence the tolerance of 1. Red is the low byte of the
    // pixel.
    EXPECT_NEAR(int(p.at(20, 20) & 0xFF), 128, 1);
    EXPECT_NEAR(int((p.at(20, 20) >> 8) & 0xFF), 64, 1);
    EXPECT_EQ((p.at(20, 20) >> 16) & 0xFF, 0u);
    // The rectangle covers 10 to 29 on both axes, so this pixel keeps the background.
    EXPECT_EQ(p.rgb(40, 40), BLACK);

    scene->set_uniform_float("green", 1.0f, record);
    scene->set_uniform_int("blue", 1, record);
    // Each unknown name gives two calls, the text and then the name; setting red added none.
    EXPECT_EQ(messages, (std::vector<std::string>{"undefined uniform:", "green", "undefined uniform:", "blue"}));
    scene->use_shader(-1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(Shaders, MissingSupportIsReportedOnce) {
    // The entry points are global, so the copy must be put back before TearDown, which reads the
    // same pointer to decide whether to deselect.
    const GlEntryPoints saved = gl_ext;
    gl_ext.glCreateShaderObjectARB = nullptr;
    // The message is held back once given, so it is rearmed here in case an earlier test used it
    // up, and again at the end for later ones.
    shader_support_message_rearm();
    EXPECT_FALSE(scene->load_shader(1, path("good.vert").c_str(), path("good.frag").c_str(), record));
    EXPECT_FALSE(scene->load_shader(2, path("good.vert").c_str(), path("good.frag").c_str(), record));
    EXPECT_FALSE(scene->load_shader(3, path("good.vert").c_str(), path("good.frag").c_str(), nullptr));
    EXPECT_EQ(messages, std::vector<std::string>{"No OpenGL 2.0 Shader Support"});
    gl_ext = saved;
    shader_support_message_rearm();
}

TEST_F(Shaders, CommandsLoadSelectAndSetThroughTheCurrentScene) {
    RtString vertex(path("good.vert").c_str()), fragment(path("good.frag").c_str()), bad(path("bad.vert").c_str());
    EXPECT_EQ(scene3d_load_shader(20, &vertex, &fragment), 1);
    EXPECT_EQ(scene3d_load_shader(-1, &vertex, &fragment), 0);
    EXPECT_EQ(scene3d_load_shader(21, &bad, &fragment), 0);
    scene3d_use_shader(20);
    EXPECT_EQ(scene->current_shader, 20);
    RtString red("red");
    scene3d_set_uniform(&red, 1.0);
    // The fill colour is black, so the expected red and green can only come from the shader.
    g->fill_rect(0, 0, 8, 8, 0);
    EXPECT_EQ(read_frame(8, 8).rgb(4, 4), rgba(255, 64, 0));
    scene3d_use_shader(-1);
    EXPECT_EQ(scene->current_shader, -1);
}
