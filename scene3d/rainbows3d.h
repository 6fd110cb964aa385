// The one 3D scene object, Rainbows3D, as far as the 2D frame needs it: it
// is made at start-up beside the graphics object, closes an open 3D pass at
// every frame end, selects no shader for 2D drawing and goes at shutdown.
// The scene's drawing, models and shaders build on this record; its object
// slots and the object builder are here (scene_slots.cpp, object_builder.cpp).
#pragma once

#include <cstdint>

#include "core/grow_list.h"
#include "scene3d/mesh_containers.h"
#include "scene3d/scene_object.h"
#include "scene3d/shader_slot.h"

class OpenGLRainbows;

inline constexpr int SCENE_SHADER_SLOTS = 255;

class Rainbows3D {
public:
    explicit Rainbows3D(OpenGLRainbows* graphics);
    virtual ~Rainbows3D();
    Rainbows3D(const Rainbows3D&) = delete;
    Rainbows3D& operator=(const Rainbows3D&) = delete;

    // Mode 0 ends an open 3D pass and gives the GL state back to 2D; a
    // pass already in that mode is left alone.
    void leave_3d_mode(int mode);
    // A slot in 0..254 makes its program current; any other value none (-1).
    void use_shader(int slot);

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
    std::uint8_t sphere_mapping = 0;     // 1: drawn meshes take sphere-mapped u, v

    OpenGLRainbows* graphics = nullptr;
    std::int32_t pass_flag = 0;          // the scene's 3D-pass flag
    float view_matrix[16] = {};          // column-major, set with the camera
    float projection_matrix[16] = {};    // column-major, set when 3D begins
    std::uint32_t shadow_colour = 0;
    std::int32_t cull_mode = 0;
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
};

// The scene the commands act on: the one constructed last and still alive.
Rainbows3D* scene3d_current();

// Loads an object-set file (";DDW") into a slot with the sprite colour key;
// scene3d_load_object_set unless replaced (tests), null restoring it.
using ObjectSetLoader = bool (*)(const char* file_name, std::int32_t object, std::uint32_t colour_key);
void scene3d_set_object_set_loader(ObjectSetLoader loader);

// The texture mode the 3D drawing commands use; the 2D reset passes 0.
void scene3d_set_texture_mode(int mode);
int scene3d_texture_mode();
