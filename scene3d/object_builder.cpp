// The object builder: a program makes a multi-frame mesh in an object slot
// vertex by vertex. Marker vertices (command colours) split each frame into
// separate triangles, strips and fans; ending the object checks that all
// frames have one length, builds colours, normals, triangles and bounds.
#include <cstdio>

#include "core/error.h"
#include "platform/std_streams.h"
#include "scene3d/mesh_normals.h"
#include "scene3d/rainbows3d.h"

namespace {

// Every type other than 0 and 2, negative ones included, falls through to a strip, so the result
// is a command colour whatever the input.
uint32_t command_of_type(int32_t type) {
    if (type == 0) return MESH_COMMAND_TRIANGLES;
    if (type == 2) return MESH_COMMAND_FAN;
    return MESH_COMMAND_STRIP;
}

// Appends an empty frame, reusing storage a cleared frame left behind.
bool append_empty_frame(MeshObjectX* mesh) {
    GrowList<MeshFrame>& frames = mesh->frames;
    // Frames between count and capacity may still own vertex arrays. Only their counts are reset,
    // so new vertices go into the memory already there.
    if (frames.count < frames.capacity) {
        MeshFrame& f = frames[frames.count++];
        f.source.count = 0;
        f.triangles.count = 0;
        return true;
    }
    return growlist_append(&frames, MeshFrame{});
}

// Building touches mesh 0 alone. After end_build_object the index is -1, which gives null here and
// turns the other builder calls into no-ops until the next begin.
MeshObjectX* building_mesh(Rainbows3D* scene) {
    SceneObject* slot = scene->object_slot(scene->build_object_index);
    return slot && slot->meshes.count > 0 ? &slot->meshes[0] : nullptr;
}

// The frame receiving vertices; null when a failed growth took it away.
MeshFrame* building_frame(Rainbows3D* scene) {
    MeshObjectX* mesh = building_mesh(scene);
    if (!mesh || scene->build_frame < 0 || scene->build_frame >= mesh->frames.count) return nullptr;
    return &mesh->frames[scene->build_frame];
}

}  // namespace

void Rainbows3D::begin_build_object(int32_t object, int32_t type) {
    SceneObject* slot = object_slot(object);
    if (!slot) return;
    build_frame = 0;
    // This must run while count still covers the old meshes; once it is 0 the loop would visit
    // none.
    for (MeshObjectX& mesh : slot->meshes) mesh.free_buffers(false);
    slot->in_use = 0;
    slot->meshes.count = 0;
    slot->multi_mesh = 0;
    slot->drop_textures();
    slot->meshes.step = slot->meshes.min = 1;
    slot->textures.step = slot->textures.min = 1;
    if (!growlist_reserve(&slot->meshes, 1)) return;
    slot->meshes.count = 1;
    build_object_index = object;
    if (!append_empty_frame(&slot->meshes[0])) return;
    // Vertices added before any set_build_normal face +z. The template is reset for each object,
    // so a normal from the previous one does not carry over.
    vertex_template.nx = 0.0f;
    vertex_template.ny = 0.0f;
    vertex_template.nz = 1.0f;
    // Comes last because the marker is appended through building_frame, which needs the object
    // index, the mesh and frame 0 in place.
    begin_build_primitive(type);
}

void Rainbows3D::select_build_frame(int32_t n) {
    MeshObjectX* mesh = building_mesh(this);
    if (!mesh || n < 0) return;
    while (mesh->frames.count <= n)
        if (!append_empty_frame(mesh)) return;
    // Both references are taken after the loop, since appending a frame can move the array and
    // leave earlier ones dangling.
    MeshFrame& frame = mesh->frames[n];
    const VertexList& first = mesh->frames[0].source;
    // A frame selected for the first time starts with a copy of frame 0's first record, normally
    // its opening marker, so the lengths can match: marker plus three vertices is 4 in both.
    // Frames added on the way to n get no copy until they are selected themselves.
    if (frame.source.count == 0 && first.count > 0) vertex_list_append(&frame.source, first[0]);
    build_frame = n;
}

void Rainbows3D::set_build_normal(float nx, float ny, float nz) {
    if (!building_mesh(this)) return;
    vertex_template.nx = nx;
    vertex_template.ny = ny;
    vertex_template.nz = nz;
}

void Rainbows3D::begin_build_primitive(int32_t type) {
    MeshFrame* frame = building_frame(this);
    if (!frame) return;
    // The marker is a separate zeroed record, so the template keeps its normal for the vertices
    // that follow. It counts towards the frame's length, so frames must match in markers as well
    // as vertices.
    MeshVertex marker{};
    mesh_vertex_set_colour(&marker, command_of_type(type));
    vertex_list_append(&frame->source, marker);
}

void Rainbows3D::add_build_vertex(float x, float y, float z, float u, float v, uint32_t colour) {
    MeshFrame* frame = building_frame(this);
    if (!frame) return;
    vertex_template.x = x;
    vertex_template.y = y;
    vertex_template.z = z;
    vertex_template.u = u;
    // Texture v is stored negated: 0.25 becomes -0.25.
    vertex_template.v = -v;
    mesh_vertex_set_colour(&vertex_template, colour);
    vertex_list_append(&frame->source, vertex_template);
    // One line per vertex, also when the append failed for lack of memory.
    char line[32];
    // Two 32-bit numbers take at most 11 characters each, which with the space, newline and
    // terminator makes 25, so n stays below the buffer size.
    const int n = std::snprintf(line, sizeof line, "%d %d\n", build_frame, frame->source.count);
    platform_stdout_write_buffered(line, static_cast<size_t>(n));
}

void Rainbows3D::end_build_object() {
    SceneObject* slot = object_slot(build_object_index);
    // Cleared before any return, so a refused object also ends the build.
    build_object_index = -1;
    if (!slot || slot->meshes.count == 0) return;
    MeshObjectX& mesh = slot->meshes[0];
    slot->multi_mesh = 0;
    // The count includes markers: the opening marker and one vertex make 2 and are refused, while
    // a marker and three vertices make 4 and pass.
    if (mesh.frames.count == 0 || mesh.frames[0].source.count <= 2) {
        mesh.free_buffers(true);
        slot->in_use = 0;
        return;
    }
    const int32_t length = mesh.frames[0].source.count;
    for (int32_t n = 0; n < mesh.frames.count; ++n) {
        const int32_t m = mesh.frames[n].source.count;
        if (m == length) continue;
        char text[160];
        std::snprintf(text, sizeof text, "Frame %d has %d nodes, but must have (like frame 0) %d nodes\n", n, m,
                      length);
        debug_print_cstr(text);
        // Unlike the short object above, this mesh keeps its buffers. The slot merely counts as
        // free, and the next begin_build_object on it releases them.
        slot->in_use = 0;
        return;
    }
    slot->in_use = 1;
    mesh_build_colour_list(&mesh);
    // Mode 1 groups vertices by their index in the frame, so equal indices share a vector across
    // frames; mode 2 groups them by quantised position, which smooths across primitives. In other
    // modes the normals given with the vertices stand.
    if (normal_mode == 1 || normal_mode == 2) mesh_generate_normals(&mesh, true, normal_mode == 2, false);
    // mesh_generate_normals compiles the mesh itself when it does any work, so this covers the
    // modes without normals and a mesh whose normals were already marked ready.
    if (mesh.draw_list.count == 0) mesh.compile();
    mesh_compute_frame_bounds(&mesh);
}
