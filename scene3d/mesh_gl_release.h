// Deleting GL texture names the scene owns, skipped while no GL context is
// current (the names went with their context).
#pragma once

#include <cstdint>

void gl_delete_texture_names(const uint32_t* names, int32_t count);
