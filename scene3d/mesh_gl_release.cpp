// The only GL calls of the model code: deleting the buffers and textures a
// mesh or a scene object owns. Without a current context those names died
// with their context, so nothing is called and the names are simply dropped.
#include "scene3d/mesh_gl_release.h"

#include "gfx2d/gl_context.h"
#include "platform/gl.h"
#include "scene3d/mesh_containers.h"

namespace {

bool gl_usable() { return platform_gl_current_context() != nullptr; }

void delete_buffer(uint32_t* name) {
    if (*name && gl_usable() && gl_ext.glBindBufferARB && gl_ext.glDeleteBuffersARB) {
        GLuint n = *name;
        gl_ext.glDeleteBuffersARB(1, &n);
    }
    *name = 0;
}

}  // namespace

void gl_delete_texture_names(const uint32_t* names, int32_t count) {
    if (count <= 0 || !names || !gl_usable()) return;
    glDeleteTextures(count, names);
}

void MeshObjectX::drop_static_buffer() { delete_buffer(&static_buffer); }

void MeshObjectX::free_buffers(bool free_memory) {
    clear(free_memory);
    growlist_clear(&edge_table, free_memory);
    growlist_clear(&facing_list, free_memory);
    edge_table.step = edge_table.min = 64;
    facing_list.step = facing_list.min = 64;
    delete_buffer(&static_buffer);
    delete_buffer(&stream_buffer);
    if (ramp_texture) gl_delete_texture_names(&ramp_texture, 1);
    ramp_texture = 0;
}
