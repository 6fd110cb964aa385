// Copying one triangle of an object back out to the program: the triangles
// of all meshes count through in mesh order, three corners of nine numbers
// each. Anything that names no triangle leaves the array at zeros.
#include "scene3d/model_commands.h"
#include "scene3d/rainbows3d.h"

void scene3d_get_triangles(int32_t object, int32_t frame, int32_t triangle, RtArray<double>* out) {
    array_dim_double(out, 3, 9);
    Rainbows3D* scene = scene3d_current();
    SceneObject* slot = scene ? scene->object_slot(object) : nullptr;
    if (!slot || triangle < 0 || frame < 0) return;
    int64_t base = 0;
    for (const MeshObjectX& mesh : slot->meshes) {
        if (mesh.frames.count == 0) continue;
        if (frame >= mesh.frames.count) return;
        const VertexList& list = mesh.frames[frame].triangles;
        const int64_t n = list.count / 3;
        if (triangle >= base + n) {
            base += n;
            continue;
        }
        const int64_t k = triangle - base;
        for (int32_t corner = 0; corner < 3; ++corner) {
            const MeshVertex& v = list[static_cast<int32_t>(3 * k + corner)];
            const double values[9] = {v.x, v.y, v.z, v.u, v.v, static_cast<double>(v.colour), v.nx, v.ny, v.nz};
            for (int32_t j = 0; j < 9; ++j) out->at(corner, j) = values[j];
        }
        return;
    }
}
