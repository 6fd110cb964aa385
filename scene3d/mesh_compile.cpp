// MeshObjectX::compile: turns each frame's runs of separate triangles, strips
// and fans into a plain triangle list, copies frame 0's into the draw list and
// notes whether the mesh has colours worth sending per vertex.
#include <cstring>

#include "scene3d/mesh_containers.h"

namespace {

// Walks one frame's source list. A vertex is a marker by its own colour: the
// colour table's u8 index wraps past 256 entries and would mix markers up
// with colours there.
void compile_frame(MeshFrame* frame) {
    VertexList& out = frame->triangles;
    out.count = 0;
    growlist_reserve(&out, frame->source.count / 3);
    const MeshVertex* slot[3] = {};
    int k = 0;
    int parity = 0;
    uint32_t mode = MESH_COMMAND_TRIANGLES;
    for (const MeshVertex& v : frame->source) {
        switch (v.colour) {
        case MESH_COMMAND_STRIP:
            k = 0;
            mode = MESH_COMMAND_STRIP;
            parity = 0;
            continue;
        case MESH_COMMAND_TRIANGLES:
            k = 0;
            mode = MESH_COMMAND_TRIANGLES;
            continue;
        case MESH_COMMAND_FAN:
            k = 0;
            mode = MESH_COMMAND_FAN;
            continue;
        default:
            break;
        }
        slot[k++] = &v;
        if (k < 3) continue;
        for (const MeshVertex* s : slot) vertex_list_append(&out, *s);
        if (mode == MESH_COMMAND_STRIP) {
            k = 2;
            parity = 1 - parity;
            if (parity == 1)
                slot[0] = slot[2];
            else
                slot[1] = slot[2];
        } else if (mode == MESH_COMMAND_FAN) {
            k = 2;
            slot[1] = slot[2];
        } else {
            k = 0;
        }
    }
}

}  // namespace

void MeshObjectX::compile() {
    if (frames.count == 0) return;
    for (MeshFrame& f : frames) compile_frame(&f);
    const VertexList& first = frames[0].triangles;
    VertexList copy(first.step, first.min);
    if (growlist_reserve(&copy, first.count)) {
        if (first.count)
            std::memcpy(static_cast<void*>(copy.data), first.data, sizeof(MeshVertex) * static_cast<size_t>(first.count));
        copy.count = first.count;
    }
    draw_list = std::move(copy);
    has_real_colours = 0;
    for (uint32_t c : colours)
        if (c < MESH_COMMAND_FIRST && c != MESH_WHITE) has_real_colours = 1;
}
