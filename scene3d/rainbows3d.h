// The one 3D scene object, Rainbows3D: made at start-up beside the graphics
// object, it holds the object slots, the render state of a 3D frame, the
// transform stack and camera, the lights, the shader slots and the cel
// ramps, and answers collision and ray questions. Each section below names
// the file that holds its methods.
#pragma once

#include <cstdint>

#include "core/grow_list.h"
#include "gfx2d/scene_link.h"
#include "scene3d/mesh_containers.h"
#include "scene3d/scene_math.h"
#include "scene3d/scene_object.h"
#include "scene3d/shader_slot.h"
#include "scene3d/transform_stack.h"

class OpenGLRainbows;

inline constexpr int SCENE_SHADER_SLOTS = 255;

class Rainbows3D : public SceneLink {
public:
    explicit Rainbows3D(OpenGLRainbows* graphics);
    ~Rainbows3D() override;
    Rainbows3D(const Rainbows3D&) = delete;
    Rainbows3D& operator=(const Rainbows3D&) = delete;

    // Mode 0 resolves an open stencil shadow pass (darkening the marked
    // pixels) and gives the GL state back; any other mode opens one. A pass
    // already in that mode is left alone (render_state.cpp).
    void leave_3d_mode(int mode) override;
    // A slot in 0..254 makes its program current; any other value none (-1).
    void use_shader(int slot);
    // Texture mode 0 and no shader.
    void reset_for_2d() override;
    const float* view() const override { return view_matrix; }
    const float* projection() const override { return projection_matrix; }

    // ---- shaders (shaders.cpp) ---------------------------------------------
    // Loads GLSL sources (files or "mem://" blocks; "" none of that kind) into
    // a slot 0..254 and links them; messages go to print. Does not select it.
    bool load_shader(std::uint32_t slot, const char* vertex_file, const char* fragment_file, ShaderPrint print);
    void delete_shader_slot(std::uint32_t slot);
    bool check_shader_status(std::uint32_t object, bool is_compile, ShaderPrint print);
    // Uniforms and attributes of the current program; a name it does not
    // define prints "undefined uniform:" (or "undefined attrib:"), then the name.
    void set_uniform_float(const char* name, float value, ShaderPrint print);
    void set_uniform_int(const char* name, std::int32_t value, ShaderPrint print);
    void set_attrib_float(const char* name, float value, ShaderPrint print);
    int shader_location(const char* name, bool attribute, ShaderPrint print);

    // ---- mesh textures (mesh_textures.cpp) ---------------------------------
    // Builds the mesh's cel-shading ramp texture unless it has one.
    void create_mesh_textures(MeshObjectX* mesh, bool bgra);
    // n < 1: the ramp becomes the one level 255. Otherwise the ramp becomes
    // the levels and every built ramp texture is dropped for rebuilding.
    void set_cel_ramp(const std::uint8_t* levels, std::int32_t n);

    OpenGLRainbows* graphics = nullptr;
    std::int32_t pass_flag = 0;          // the scene's 3D-pass flag
    float view_matrix[16] = {};          // column-major, set with the camera
    float projection_matrix[16] = {};    // column-major, set when 3D begins
    std::uint32_t shadow_colour = 0;
    std::int32_t cull_mode = 0;          // 0 off, 1 front faces clockwise, -1 counter-clockwise
    std::int32_t current_shader = -1;
    ShaderSlot shader_slots[SCENE_SHADER_SLOTS] = {};

    // ---- object slots (scene_slots.cpp) ------------------------------------
    // The slot of an object number; null outside 0..4095.
    SceneObject* object_slot(std::int32_t object);
    // Empties the slot, then loads a model file (or an object set) into it;
    // true when the slot now holds a drawable object.
    bool load_object(const char* file_name, std::int32_t object);
    // Writes mesh 0 of the object as a .ddd file; the writer's result.
    bool save_object_ddd(const char* file_name, std::int32_t object);
    // Reduces every mesh of the object to a three-vertex stub.
    void strip_object(std::int32_t object);

    // ---- the object builder (object_builder.cpp) ---------------------------
    // type 0 separate triangles, 2 fans, anything else strips.
    void begin_build_object(std::int32_t object, std::int32_t type);
    void select_build_frame(std::int32_t n);
    void set_build_normal(float nx, float ny, float nz);
    void begin_build_primitive(std::int32_t type);
    void add_build_vertex(float x, float y, float z, float u, float v, std::uint32_t colour);
    void end_build_object();

    // 4096 slots, made once while empty so no slot with live GL names moves.
    GrowList<SceneObject> objects{128, 512};
    std::int32_t build_object_index = -1;  // slot being built, -1 when none
    std::int32_t build_frame = 0;          // frame of mesh 0 receiving vertices
    MeshVertex vertex_template{};          // the builder's next vertex
    // Which normals the builder makes: 1 by place in the frame, 2 by
    // position, 0 (or the negative values the draw-mode command allows) none.
    std::int32_t normal_mode = 2;

    // ---- render state of a 3D frame (render_state.cpp) ---------------------
    // Viewport, projection (fov > 0 perspective, else orthographic) and the
    // fixed GL state of a 3D frame; the camera at the origin looking down -z.
    void begin_3d(float near_z, float far_z, float fov);
    // leave_3d_mode(0), then the depth buffer cleared.
    void leave_3d_clear_depth();
    // 0 culling off, 1 front faces clockwise, -1 counter-clockwise; other
    // values are kept but change nothing.
    void set_cull_mode(int mode);
    void set_depth_test(bool on);
    // colour 0xFFFFFFFF: fog off. mode 0 linear from a to b (both 0: the
    // frame's near and far), else exponential with density a.
    void set_fog(std::uint32_t colour, int mode, float a, float b);
    void set_texture_offset(float u, float v);

    // ---- camera and transform stack (scene_camera.cpp) ---------------------
    void build_level_matrix() { transforms.build(); }
    // Multiplies the current level's matrix onto GL's model-view matrix.
    void mult_level_matrix();
    void set_camera_up(float x, float y, float z);
    // Places the camera, loads its view, resets the stack, updates the planes.
    void set_camera(float ex, float ey, float ez, float tx, float ty, float tz);
    void load_look_at(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy, float uz,
                      float out[16]);
    void update_frustum();
    bool sphere_in_frustum(float x, float y, float z, float radius) const;

    // ---- lights (scene_lights.cpp) -----------------------------------------
    // n >= 0: GL light n & 7 (cut-off 0 off, all-zero vectors the default
    // light, 180 directional, above 90 a point, else a spot). n < 0: the
    // effect light (-1 bump mapping, -3 stencil shadows, else cel shading).
    void set_light(std::int32_t n, std::uint32_t colour, float x, float y, float z, float dx, float dy, float dz,
                   float cutoff, bool marker);
    // A directional light at the camera shining towards the origin.
    void set_light_default(std::int32_t n, std::uint32_t colour);

    // ---- mesh drawing (mesh_drawing.cpp) -----------------------------------
    // Draws an object slot: its first mesh, or for an object set every mesh
    // with its own textures. Frames and tween as choose_tween_frames takes them.
    void draw_object(std::int32_t object, std::int32_t frame_a, std::int32_t frame_b, float tween, bool range_flag);
    // Draws one mesh under the current level with the effect light's effect;
    // names, when given, are the GL textures the remembered pair indexes.
    void draw_mesh(MeshObjectX& mesh, std::int32_t frame_a, std::int32_t frame_b, float tween, bool range_flag,
                   const std::uint32_t* names);

    // The black hull of a cel-shaded mesh: back faces pushed out along the
    // normals by a width that keeps it about constant on screen.
    void draw_cel_outline(MeshObjectX& mesh, const MeshFrame& main, const float inverse[16], std::int32_t n);

    // ---- shadow volumes (shadow_volumes.cpp) -------------------------------
    // The mesh's edge table from frame 0, once.
    void weld_vertices(MeshObjectX& mesh);
    // Facing flags of the records' triangles and silhouette flags of the edges.
    void mark_shadow_faces(MeshObjectX& mesh, const VertexList& records, const float light[3]);
    // The volume of the first count records into the stencil, in two passes.
    void draw_shadow_volume(MeshObjectX& mesh, const MeshVertex* records, std::int32_t count, const float light[3],
                            bool caps);

    // ---- debug drawing (debug_drawing.cpp) ---------------------------------
    void draw_axes(float x, float y, float z);
    void draw_point_3d(const float point[3], std::uint32_t colour, float size);
    void draw_line_3d(const float start[3], const float end[3], std::uint32_t colour, float width);
    void draw_wire_sphere(const float centre[3], float radius, std::uint32_t colour, std::int16_t width);
    void draw_wire_box(const float centre[3], const float a[3], const float b[3], const float c[3],
                       std::uint32_t colour, std::int16_t width);

    // ---- collision tests (collision_tests.cpp) -----------------------------
    // World-space volumes against object slots through the current level.
    int test_mesh_sphere(const MeshObject& mesh, std::int32_t frame, float radius, float x, float y, float z);
    int test_object_sphere(std::int32_t object, std::int32_t frame, float radius, float x, float y, float z);
    int test_mesh_box(const MeshObject& mesh, std::int32_t frame, const float centre[3], const float a[3],
                      const float b[3], const float c[3]);
    int test_object_box(std::int32_t object, std::int32_t frame, const float centre[3], const float a[3],
                        const float b[3], const float c[3]);
    float test_mesh_cone(const MeshObject& mesh, std::int32_t frame, float ax, float ay, float az, float dx,
                         float dy, float dz, float half_angle);
    float test_object_cone(std::int32_t object, std::int32_t frame, float ax, float ay, float az, float dx,
                           float dy, float dz, float half_angle);
    // A sphere against the box of half sizes h the current level places.
    int test_sphere_local_box(float x, float y, float z, float radius, float hx, float hy, float hz);
    // The face of the last box, sphere or ray hit; 0 after a miss.
    std::int32_t get_last_hit_face() const;
    // The current level's matrix as rotation plus translation (built first).
    ObjectSpace object_space();

    // ---- rays (ray_picking.cpp) --------------------------------------------
    float ray_mesh_distance(const MeshObject& mesh, std::int32_t frame, float ox, float oy, float oz, float dx,
                            float dy, float dz);
    float ray_object_distance(std::int32_t object, std::int32_t frame, float ox, float oy, float oz, float dx,
                              float dy, float dz);

    float frustum_planes[6][4] = {};     // right, left, bottom, top, far, near
    TransformStack transforms;
    float texture_offset[2] = {0, 0};    // added to every drawn vertex's u, v
    std::uint8_t light_mask = 0;         // bit i while GL light i is on
    std::uint8_t sphere_mapping = 0;
    std::uint8_t effect_light_on = 0;
    std::uint8_t effect_mode = 0;        // 1 bump mapping, 2 cel shading, 3 stencil shadows
    float effect_light_position[3] = {0, 0, 0};
    float camera_up[3] = {0, 1, 0};
    float eye[3] = {0, 0, 0};
    float target[3] = {0, 0, -1};
    float view_cone_tangent = 0.0f;
    float near_plane = 0.0f, far_plane = 0.0f;
    // Triangle-list position of the triangle the last box, sphere or ray test
    // hit, -1 when none.
    std::int32_t last_hit_index = -1;
    // Debug drawing of the collision and ray commands and the light markers;
    // start-up copies the program's debug flag here.
    std::int32_t debug_drawing = 0;
};

// glFrustum's and glOrtho's matrices: written into out, then multiplied onto
// the current GL matrix.
void frustum_matrix(float left, float right, float bottom, float top, float near_z, float far_z, float out[16]);
void ortho_matrix(float left, float right, float bottom, float top, float near_z, float far_z, float out[16]);

// The scene the commands act on: the one constructed last and still alive.
Rainbows3D* scene3d_current();

// Loads an object-set file (";DDW") into a slot with the sprite colour key;
// scene3d_load_object_set unless replaced (tests), null restoring it.
using ObjectSetLoader = bool (*)(const char* file_name, std::int32_t object, std::uint32_t colour_key);
void scene3d_set_object_set_loader(ObjectSetLoader loader);

// The texture mode the 3D drawing commands use; the 2D reset passes 0.
void scene3d_set_texture_mode(int mode);
int scene3d_texture_mode();
