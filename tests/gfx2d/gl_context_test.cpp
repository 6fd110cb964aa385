// The rules of context creation that need no context: whole-word extension
// search, which renderers are software, and the driver warning's text.
#include "gfx2d/gl_context.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>
#include <string>

#include "tests/support/window_fixture.h"

// Checks string and file helpers by calling them directly, then runs the entry-point loader
// against a fake lookup function, so no window or driver is needed. The word search, renderer and
// loader tests compare results with fixed strings, while the warning test rewrites one temporary
// file between reads. The loader test works on the global gl_ext and on a list of requested names;
// both are reset for each row, and gl_ext is put back at the end.
TEST(GlContext, ExtensionMustStandAsAWholeWord) {
    const char* list = "WGL_ARB_multisampleX GL_EXT_bgra WGL_ARB_multisample_more GL_last";
    struct Case {
        const char* extensions;
        const char* name;
        bool found;
    } cases[] = {
        {list, "WGL_ARB_multisample", false},  // only as part of longer words
        {list, "GL_EXT_bgra", true},
        {list, "GL_last", true},                                                         // at the end
        {"WGL_ARB_multisample GL_x", "WGL_ARB_multisample", true},                       // at the start
        {"GL_a WGL_ARB_multisampleX WGL_ARB_multisample", "WGL_ARB_multisample", true},  // after a rejected one
        {list, "", false},
        {nullptr, "GL_EXT_bgra", false},
    };
    // An empty name occurs at every position of a plain substring search, yet must count as not
    // listed, as must anything in a null list.
    for (const Case& k : cases) EXPECT_EQ(gl_extension_listed(k.extensions, k.name), k.found) << k.name;
}

TEST(GlContext, SoftwareRenderers) {
    EXPECT_TRUE(gl_renderer_is_software("llvmpipe (LLVM 15.0.6, 256 bits)"));
    EXPECT_TRUE(gl_renderer_is_software("softpipe"));
    EXPECT_TRUE(gl_renderer_is_software("Mesa Windows GDI Driver"));
    // Hardware drivers also mention LLVM and, in the next string, Mesa, so neither word alone may
    // mark a renderer as software.
    EXPECT_FALSE(gl_renderer_is_software("AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6)"));
    EXPECT_FALSE(gl_renderer_is_software("Mesa Intel(R) UHD Graphics 620 (KBL GT2)"));
    EXPECT_FALSE(gl_renderer_is_software(nullptr));
}

TEST(GlContext, DriverWarningText) {
    const auto dir = test_temp_dir();
    const std::string path = (dir / "driver.txt").string();
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next read; each call replaces the former content.
    auto write = [&](const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; };
    std::filesystem::remove(path);
    EXPECT_EQ(gl_driver_warning_text(path.c_str()), GL_DRIVER_WARNING_BUILTIN);
    write("");
    EXPECT_EQ(gl_driver_warning_text(path.c_str()), GL_DRIVER_WARNING_BUILTIN);
    // The explicit length keeps the leading zero byte: five bytes are written, but text that
    // starts with a terminator counts as empty.
    write(std::string("\0rest", 5));
    EXPECT_EQ(gl_driver_warning_text(path.c_str()), GL_DRIVER_WARNING_BUILTIN);
    write("Update your driver.\n");
    EXPECT_EQ(gl_driver_warning_text(path.c_str()), "Update your driver.\n");
    std::string big(5000, 'x');
    // A distinct first byte shows that the cut keeps the start of the file.
    big[0] = 'A';
    write(big);
    const std::string got = gl_driver_warning_text(path.c_str());
    EXPECT_EQ(got.size(), DRIVER_TEXT_MAX);
    EXPECT_EQ(got, big.substr(0, DRIVER_TEXT_MAX));
    EXPECT_EQ(std::string(GL_DRIVER_WARNING_BUILTIN).size(), 169u);
}

namespace {
std::vector<std::string> looked_up_names;
void* record_lookup(const char* name) {
    looked_up_names.push_back(name);
    // Any non-null address passes for a found function; the test only compares the pointers with
    // null and never calls them.
    static int anything;
    return &anything;
}
}  // namespace

TEST(GlContext, EachGroupIsLookedUpOnlyWhenItsOwnExtensionIsListed) {
    const GlEntryPoints saved = gl_ext;
    struct Case {
        const char* extensions;
        // Attributes need both shader extensions: GL_ARB_vertex_shader alone loads nothing.
        bool units, buffers, shaders, attributes;
    } cases[] = {
        {"GL_ARB_multitexture", true, false, false, false},
        {"GL_ARB_vertex_buffer_object", false, true, false, false},
        {"GL_ARB_shader_objects", false, false, true, false},
        {"GL_ARB_shader_objects GL_ARB_vertex_shader", false, false, true, true},
        {"GL_ARB_vertex_shader", false, false, false, false},
        // Shader objects used to hang on this one; it no longer brings them.
        {"GL_ARB_fragment_program", false, false, false, false},
        {"GL_ARB_multitextureX GL_ARB_shader_objects_more", false, false, false, false},
        {"GL_ARB_multitexture GL_ARB_vertex_buffer_object GL_ARB_shader_objects GL_ARB_vertex_shader", true, true, true,
         true},
        {"", false, false, false, false},
    };
    for (const Case& k : cases) {
        looked_up_names.clear();
        gl_ext = GlEntryPoints{};
        // Rows without multitexture expect null here, so the loader must clear old pointers as
        // well as fill new ones.
        gl_ext.glActiveTextureARB = [](GLenum) {};  // left from an earlier context
        gl_load_entry_points_from(k.extensions, record_lookup);
        EXPECT_EQ(gl_ext.glActiveTextureARB != nullptr, k.units) << k.extensions;
        EXPECT_EQ(gl_ext.glClientActiveTextureARB != nullptr, k.units) << k.extensions;
        EXPECT_EQ(gl_ext.glGenBuffersARB != nullptr, k.buffers) << k.extensions;
        EXPECT_EQ(gl_ext.glDeleteBuffersARB != nullptr, k.buffers) << k.extensions;
        EXPECT_EQ(gl_ext.glCreateShaderObjectARB != nullptr, k.shaders) << k.extensions;
        EXPECT_EQ(gl_ext.glUniform1iARB != nullptr, k.shaders) << k.extensions;
        EXPECT_EQ(gl_ext.glGetAttribLocationARB != nullptr, k.attributes) << k.extensions;
        EXPECT_EQ(gl_ext.glVertexAttrib1fARB != nullptr, k.attributes) << k.extensions;
        // The checks above sample two pointers per group; the total covers the rest. Both shader
        // extensions give 13 + 2 = 15 lookups, all four give 25.
        const size_t expected = (k.units ? 3 : 0) + (k.buffers ? 7 : 0) + (k.shaders ? 13 : 0) + (k.attributes ? 2 : 0);
        EXPECT_EQ(looked_up_names.size(), expected) << k.extensions;  // nothing else was asked for
    }
    gl_ext = saved;
}
