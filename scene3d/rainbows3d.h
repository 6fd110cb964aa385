// The one 3D scene object, Rainbows3D, as far as the 2D frame needs it: it
// is made at start-up beside the graphics object, closes an open 3D pass at
// every frame end, selects no shader for 2D drawing and goes at shutdown.
// The scene's drawing, models and shaders build on this record.
#pragma once

#include <cstdint>

#include "gfx2d/scene_link.h"

class OpenGLRainbows;

inline constexpr int SCENE_SHADER_SLOTS = 255;

class Rainbows3D : public SceneLink {
public:
    explicit Rainbows3D(OpenGLRainbows* graphics);
    ~Rainbows3D() override;
    Rainbows3D(const Rainbows3D&) = delete;
    Rainbows3D& operator=(const Rainbows3D&) = delete;

    // Mode 0 ends an open 3D pass and gives the GL state back to 2D; a
    // pass already in that mode is left alone.
    void leave_3d_mode(int mode) override;
    // A slot in 0..254 makes its program current; any other value none (-1).
    void use_shader(int slot);
    // Texture mode 0 and no shader.
    void reset_for_2d() override;
    const float* view() const override { return view_matrix; }
    const float* projection() const override { return projection_matrix; }

    OpenGLRainbows* graphics = nullptr;
    std::int32_t pass_flag = 0;          // the scene's 3D-pass flag
    float view_matrix[16] = {};          // column-major, set with the camera
    float projection_matrix[16] = {};    // column-major, set when 3D begins
    std::uint32_t shadow_colour = 0;
    std::int32_t cull_mode = 0;
    std::int32_t current_shader = -1;
    std::uint32_t shader_programs[SCENE_SHADER_SLOTS] = {};  // 0 = empty slot
};

// The texture mode the 3D drawing commands use; the 2D reset passes 0.
void scene3d_set_texture_mode(int mode);
int scene3d_texture_mode();
