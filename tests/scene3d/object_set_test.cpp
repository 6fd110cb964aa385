// Object-set files on Mesa: a set of PNG, BMP and JPEG textures and .ddd and
// DDDA models loads from disk (with "/" or "\" folders and keys in any
// letter case) and from the media archive, and broken sets (missing or
// garbage files, absurd counts and texture numbers) still give an object in
// use, never a crash.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "files/archive_writer.h"
#include "files/media_archive.h"
#include "gfx2d/image_write.h"
#include "scene3d/model_commands.h"
#include "scene3d/object_set_loader.h"
#include "scene3d/rainbows3d.h"
#include "tests/support/temp_folder.h"
#include "tests/scene3d/scene_fixture.h"
#include "tests/support/model_test_support.h"

namespace {

// The set of the example: three textures, two models, keys in mixed case.
const char EXAMPLE_SET[] =
    ";DDW object set\r\n"
    "[Textures]\r\n"
    "COUNT=3\r\n"
    "1=body.png\r\n"
    "2=glass.bmp\r\n"
    "3=skin.jpg\r\n"
    "[OBJECTS]\r\n"
    "Count=2\r\n"
    "1=car.ddd\r\n"
    "1TA=1\r\n"
    "1tb=2\r\n"
    "2=wheel.txt\r\n"
    "2ta=3\r\n";

// A set mark followed by bytes no INI text holds, a zero byte among them.
const char GARBAGE_SET[] = ";DDW\0\xff\xfe[[[=\n=\n[objects\ncount";

ImageBuffer solid(uint32_t colour) { return make_picture(16, 16, [&](int, int) { return colour; }); }

class ObjectSets : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        if (!scene) return;
        files = {{"set.ddw", EXAMPLE_SET}, {"car.ddd", two_frame_ddd()}, {"wheel.txt", two_frame_ddda()}};
        files.push_back({"body.png", encoded("body.png", solid(RED))});
        files.push_back({"glass.bmp", encoded("glass.bmp", solid(BLUE))});
        // The JPEG writer swaps red and blue of the image it is given.
        files.push_back({"skin.jpg", encoded("skin.jpg", solid(GREEN))});
    }
    std::string encoded(const char* name, ImageBuffer image) {
        const std::string path = scratch / name;
        EXPECT_TRUE(image_write_file(path.c_str(), image));
        return read_file(path);
    }
    void write_set_files(const std::string& folder) {
        std::filesystem::create_directories(folder);
        for (const auto& [name, bytes] : files) write_file(folder + "/" + name, bytes);
    }
    // Colour of the texture's first texel, 0xAABBGGRR.
    uint32_t first_texel(uint32_t name) {
        GLint w = 0, h = 0;
        glBindTexture(GL_TEXTURE_2D, name);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
        std::vector<uint32_t> texels(size_t(w) * size_t(h));
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        bound_sprite_reset();
        return texels.empty() ? 0 : texels[0];
    }
    static bool near(uint32_t a, uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 255) - int((b >> shift) & 255)) > 8) return false;
        return true;
    }
    // The object of the example set, whichever way it came.
    void expect_example_object(int object) {
        const SceneObject& slot = scene->objects[object];
        EXPECT_EQ(slot.in_use, 1);
        EXPECT_EQ(slot.multi_mesh, 1);
        ASSERT_EQ(slot.textures.count, 3);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(glIsTexture(slot.textures[i])) << i;
        EXPECT_TRUE(near(first_texel(slot.textures[0]), RED));
        EXPECT_TRUE(near(first_texel(slot.textures[1]), BLUE));
        EXPECT_TRUE(near(first_texel(slot.textures[2]), GREEN)) << std::hex << first_texel(slot.textures[2]);
        ASSERT_EQ(slot.meshes.count, 2);
        for (const MeshObjectX& mesh : slot.meshes) {
            ASSERT_EQ(mesh.frames.count, 2);
            EXPECT_EQ(mesh.frames[0].triangles.count, 3);
            EXPECT_GT(mesh.frames[1].radius, 0.0f);
        }
        EXPECT_EQ(slot.meshes[0].texture_a, 0);
        EXPECT_EQ(slot.meshes[0].texture_b, 1);
        EXPECT_EQ(slot.meshes[1].texture_a, 2);
        EXPECT_EQ(slot.meshes[1].texture_b, 0);  // no key: "0", the first texture
    }

    TempFolder scratch;
    std::vector<std::pair<std::string, std::string>> files;
};

}  // namespace

TEST_F(ObjectSets, ExampleLoadsFromAFolderWithEitherSlash) {
    write_set_files(scratch / "sub");
    std::string slashed = scratch / "sub/set.ddw";
    std::string backslashed = slashed;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    for (const std::string& name : {slashed, backslashed}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(scene->load_object(name.c_str(), 7));
        expect_example_object(7);
    }
    // Loading anew lets go of the old textures.
    const uint32_t old = scene->objects[7].textures[0];
    ASSERT_TRUE(scene->load_object(slashed.c_str(), 7));
    EXPECT_FALSE(glIsTexture(old) && old != scene->objects[7].textures[0] && old != scene->objects[7].textures[1] &&
                 old != scene->objects[7].textures[2]);
    EXPECT_EQ(object_set_folder_prefix("set.ddw"), "");
    EXPECT_EQ(object_set_folder_prefix("a/b\\set.ddw"), "a/b\\");
    EXPECT_EQ(object_set_folder_prefix("a\\b/set.ddw"), "a\\b/");
}

TEST_F(ObjectSets, ExampleLoadsFromTheMediaArchive) {
    std::vector<ArchiveInput> entries;
    for (const auto& [name, bytes] : files) entries.push_back({name, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    write_file(scratch / "plain", "executable");
    std::string error;
    ASSERT_TRUE(archive_write_executable((scratch / "game").c_str(), (scratch / "plain").c_str(), entries, &error))
        << error;
    media_archives_startup();
    const RtString game((scratch / "game").c_str());
    media_archives_set_file(&game, &game);
    // Nothing of the set is on disk: every name is found in the archive.
    const RtString set_name((scratch / "models/set.ddw").c_str());
    scene3d_load_object(&set_name, 11);
    expect_example_object(11);
    media_archives_shutdown();
}

TEST_F(ObjectSets, BrokenSetsGiveAnObjectInUse) {
    write_set_files(scratch / "b");
    write_file(scratch / "b/garbage.png", "not a picture at all");
    write_file(scratch / "b/junk.ddd", "neither a model");
    struct Case {
        const char* what;
        std::string text;
        std::vector<bool> textured;  // which texture entries hold a GL texture
        int meshes;
        std::vector<int> frames;     // of the first meshes
        std::vector<std::pair<int, int>> units;  // texture_a, texture_b of the first meshes
    } cases[] = {
        {"missing and garbage files",
         ";DDW\n[textures]\ncount=3\n1=absent.png\n2=garbage.png\n3=body.png\n"
         "[objects]\ncount=3\n1=absent.ddd\n2=junk.ddd\n3=garbage.png\n1ta=3\n1tb=2\n",
         {false, false, true}, 3, {0, 0, 0}, {{2, 1}, {0, 0}, {0, 0}}},
        {"more entries than names", ";DDW\n[textures]\ncount=2\n1=body.png\n[objects]\ncount=2\n1=car.ddd\n",
         {true, false}, 2, {2, 0}, {{0, 0}, {0, 0}}},
        {"texture numbers outside the list",
         ";DDW\n[textures]\ncount=2\n1=body.png\n2=body.png\n[objects]\ncount=4\n"
         "1=car.ddd\n1ta=3\n1tb=-1\n2=car.ddd\n2ta=-7\n2tb=2\n3=car.ddd\n3ta=99999999999\n4=car.ddd\n4ta=x1\n4tb=+2\n",
         {true, true}, 4, {2, 2, 2, 2}, {{-1, -1}, {-1, 1}, {-1, 0}, {0, 1}}},
        {"negative counts", ";DDW\n[textures]\ncount=-4\n1=body.png\n[objects]\ncount=-1\n1=car.ddd\n", {}, 0, {}, {}},
        // Without textures even the first texture lies outside the list.
        {"absurd mesh count", ";DDW\n[objects]\ncount=2000000000\n1=car.ddd\n", {}, OBJECT_SET_MAX_COUNT, {2, 0},
         {{-1, -1}, {-1, -1}}},
        {"only the mark", ";DDW", {}, 0, {}, {}},
        {"mark and garbage", std::string(GARBAGE_SET, sizeof GARBAGE_SET - 1), {}, 0, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        write_file(scratch / "b/set.ddw", k.text);
        EXPECT_TRUE(scene->load_object((scratch / "b/set.ddw").c_str(), 40));
        const SceneObject& slot = scene->objects[40];
        EXPECT_EQ(slot.in_use, 1);
        ASSERT_EQ(slot.textures.count, int(k.textured.size()));
        for (size_t i = 0; i < k.textured.size(); ++i) EXPECT_EQ(slot.textures[int(i)] != 0, k.textured[i]) << i;
        ASSERT_EQ(slot.meshes.count, k.meshes);
        for (size_t j = 0; j < k.frames.size(); ++j) EXPECT_EQ(slot.meshes[int(j)].frames.count, k.frames[j]) << j;
        for (size_t j = 0; j < k.units.size(); ++j) {
            EXPECT_EQ(slot.meshes[int(j)].texture_a, k.units[j].first) << j;
            EXPECT_EQ(slot.meshes[int(j)].texture_b, k.units[j].second) << j;
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
