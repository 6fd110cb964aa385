// Stencil shadow volumes: the edge table made once per mesh, the faces and
// silhouette edges towards the light at every draw, and the volume itself
// (silhouette edges extruded to infinity with w = 0, and caps) drawn in two
// stencil passes, front faces counting up and back faces down.
#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "gfx2d/gl_enable_cache.h"
#include "scene3d/rainbows3d.h"
#include "scene3d/shadow_adjacency.h"

// Fills the edge table from frame 0 alone, so its neighbours are applied to every frame drawn
// later. A count above 0 means the work is done; if the reservation fails the count stays as it
// was and a later call tries again.
void Rainbows3D::weld_vertices(MeshObjectX& mesh) {
    if (mesh.edge_table.count > 0 || mesh.frames.count == 0) return;
    const VertexList& list = mesh.frames[0].triangles;
    const int32_t triangles = list.count / 3;
    if (triangles <= 0 || !growlist_reserve(&mesh.edge_table, 3 * triangles)) return;
    mesh.edge_table.count = 3 * triangles;
    std::vector<int32_t> weld(size_t(3) * size_t(triangles));
    weld_positions(list.data, 3 * triangles, weld.data());
    build_edge_neighbours(weld.data(), triangles, mesh.edge_table.data);
}

// Must run after weld_vertices and before draw_shadow_volume, with the same records and light,
// because it rewrites the facing bytes and silhouette flags that the drawing reads.
void Rainbows3D::mark_shadow_faces(MeshObjectX& mesh, const VertexList& records, const float light[3]) {
    const int32_t triangles = mesh.edge_table.count / 3;
    if (!growlist_reserve(&mesh.facing_list, triangles)) {
        // A count of 0 makes draw_shadow_volume's minimum 0, so no volume is drawn from stale
        // flags.
        mesh.facing_list.count = 0;
        return;
    }
    mesh.facing_list.count = triangles;
    // A frame shorter than frame 0 marks only the triangles it has.
    mark_facing_triangles(records.data, std::min(triangles, records.count / 3), light, mesh.facing_list.data,
                          mesh.edge_table.data, triangles);
}

// Changes culling, lighting, texturing, depth and stencil state and restores none of it; culling
// ends enabled on GL_FRONT.
void Rainbows3D::draw_shadow_volume(MeshObjectX& mesh, const MeshVertex* records, int32_t count,
                                    const float light[3], bool caps) {
    gl_cache_disable(GLC_CULL_FACE);
    gl_cache_disable(GLC_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDepthFunc(GL_LESS);
    // The smallest count keeps all three arrays in range: 7 records with a table for 12 triangles
    // give 2.
    const int32_t triangles =
        std::min({count / 3, mesh.edge_table.count / 3, mesh.facing_list.count});
    const uint8_t* facing = mesh.facing_list.data;
    const MeshEdge* edges = mesh.edge_table.data;
    for (int pass = 0; pass < 2; ++pass) {
        gl_cache_enable(GLC_CULL_FACE);
        if (pass == 0) {
            glStencilFunc(GL_ALWAYS, 0, 0xFFFFFFFFu);
            // Counts change only where the volume passes the depth test. Incrementing comes first
            // because GL_DECR stops at 0 and would lose counts.
            glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
            glCullFace(GL_BACK);
        } else {
            glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
            glCullFace(GL_FRONT);
        }
        if (triangles <= 0) continue;
        glBegin(GL_QUADS);
        for (int32_t t = 0; t < triangles; ++t) {
            if (facing[t] != 1) continue;
            for (int e = 0; e < 3; ++e) {
                if (edges[3 * t + e].silhouette != 1) continue;
                const MeshVertex& a = records[3 * t + e];
                const MeshVertex& b = records[3 * t + (e + 1) % 3];
                // The edge runs from b to a, against its triangle's order, so the side quad's
                // winding fits the facing triangle's.
                glVertex3f(b.x, b.y, b.z);
                glVertex3f(a.x, a.y, a.z);
                // With w = 0 this is a direction away from the light: light (0,10,0) and corner
                // (1,4,0) give (1,-6,0).
                glVertex4f(a.x - light[0], a.y - light[1], a.z - light[2], 0.0f);
                glVertex4f(b.x - light[0], b.y - light[1], b.z - light[2], 0.0f);
            }
        }
        glEnd();
        if (!caps) continue;
        glBegin(GL_TRIANGLES);
        for (int32_t t = 0; t < triangles; ++t)
            for (int c = 0; c < 3; ++c) {
                // Facing triangles close the near end in place; the others, pushed to infinity,
                // close the far end.
                const MeshVertex& p = records[3 * t + c];
                if (facing[t] == 1)
                    glVertex3f(p.x, p.y, p.z);
                else
                    glVertex4f(p.x - light[0], p.y - light[1], p.z - light[2], 0.0f);
            }
        glEnd();
    }
}
