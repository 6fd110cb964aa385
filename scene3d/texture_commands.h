// The program's texture commands of the 3D scene: the two sprites object
// drawing binds, which of a sprite's two textures is taken, sphere mapping.
// The draw commands bind the remembered pair (scene3d_command_state) before
// every object.
#pragma once

#include <cstdint>

// Remembers the pair in the command state and binds it at once (b on unit 0, a on unit 1, as
// sprite binding does; a alone on unit 0), with the smoothing filter; a
// current shader gets its two samplers "TextureID1" and "TextureID2" pointed
// at units 0 and 1.
void scene3d_set_textures(std::int32_t sprite_a, std::int32_t sprite_b);
// Points the current shader's samplers at units 0 and 1 (nothing printed).
void scene3d_point_samplers();
// Non-zero: later draws take texture coordinates from sphere mapping (a reflection look); 0 off.
void scene3d_set_sphere_mapping(std::int32_t on);
