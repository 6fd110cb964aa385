// The GL side of freeing meshes and scene objects on a real context: buffers
// and textures are deleted, scaling drops the static buffer, and with no
// context current nothing is called and the names are only forgotten.
#include <gtest/gtest.h>

#include "gfx2d/gl_context.h"
#include "platform/gl.h"
#include "scene3d/mesh_reshape.h"
#include "scene3d/scene_object.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/model_test_support.h"

namespace {

// Makes real GL objects, hands their names to a mesh or scene slot, triggers a release, then asks
// the driver whether each name still stands for an object. The owner may forget its names on
// release, so the tests copy them first. The queries need a current context.
class MeshGlRelease : public GlFixture {
protected:
    GLuint make_buffer() {
        GLuint b = 0;
        // Generating only reserves a name; the first bind creates the object, and until then
        // glIsBufferARB would answer false.
        gl_ext.glGenBuffersARB(1, &b);
        gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, b);
        gl_ext.glBufferDataARB(GL_ARRAY_BUFFER_ARB, 64, nullptr, GL_STATIC_DRAW_ARB);
        gl_ext.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        return b;
    }
    GLuint make_texture() {
        GLuint t = 0;
        glGenTextures(1, &t);
        glBindTexture(GL_TEXTURE_2D, t);
        // Unbinding leaves the name alone in the owner's hands, with no binding left behind for
        // later calls.
        glBindTexture(GL_TEXTURE_2D, 0);
        return t;
    }
    bool is_buffer(GLuint b) {
        // A failed lookup also gives false, which looks the same as a deleted buffer.
        auto f = reinterpret_cast<PFNGLISBUFFERARBPROC>(platform_gl_get_proc("glIsBufferARB"));
        return f && f(b);
    }
};

}  // namespace

TEST_F(MeshGlRelease, FreeingDeletesBuffersAndTextures) {
    ASSERT_NE(gl_ext.glGenBuffersARB, nullptr);
    MeshObjectX mesh;
    mesh.static_buffer = make_buffer();
    mesh.stream_buffer = make_buffer();
    mesh.ramp_texture = make_texture();
    const GLuint names[3] = {mesh.static_buffer, mesh.stream_buffer, mesh.ramp_texture};
    // Shows that the query works and the buffer exists, so the false answers below mean deletion.
    ASSERT_TRUE(is_buffer(names[0]));
    mesh.free_buffers(false);
    EXPECT_FALSE(is_buffer(names[0]));
    EXPECT_FALSE(is_buffer(names[1]));
    EXPECT_FALSE(glIsTexture(names[2]));
    EXPECT_EQ(mesh.static_buffer + mesh.stream_buffer + mesh.ramp_texture, 0u);

    fill_mesh(&mesh, {{vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)}});
    mesh.static_buffer = make_buffer();
    const GLuint scaled = mesh.static_buffer;
    mesh_scale(&mesh, 2, 2, 2);
    EXPECT_FALSE(is_buffer(scaled));

    SceneObject slot;
    growlist_append(&slot.textures, make_texture());
    growlist_append(&slot.textures, make_texture());
    const GLuint t0 = slot.textures[0], t1 = slot.textures[1];
    slot.release();
    EXPECT_FALSE(glIsTexture(t0));
    EXPECT_FALSE(glIsTexture(t1));
}

TEST_F(MeshGlRelease, WithoutAContextNamesAreOnlyForgotten) {
    MeshObjectX mesh;
    mesh.ramp_texture = make_texture();
    const GLuint texture = mesh.ramp_texture;
    platform_gl_make_current(0, nullptr);
    mesh.free_buffers(true);
    // The context must be back before glIsTexture can give a meaningful answer.
    platform_gl_make_current(g->window, g->gl_context);
    EXPECT_EQ(mesh.ramp_texture, 0u);
    EXPECT_TRUE(glIsTexture(texture));  // not touched while no context was current
    // The mesh has dropped the name, so the test deletes the surviving texture itself.
    glDeleteTextures(1, &texture);
}
