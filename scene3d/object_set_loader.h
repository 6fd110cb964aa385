// Object-set files: an INI text starting ";DDW" that lists images and model
// files, each model with the numbers of the two images it is drawn with. The
// whole set becomes one scene object of several meshes sharing its textures.
#pragma once

#include <cstdint>
#include <string>

#include "gfx2d/image_buffer.h"

// Counts above this are taken as this: no real set comes near it, and a
// hostile file must not make the loader allocate gigabytes.
inline constexpr std::int32_t OBJECT_SET_MAX_COUNT = 65536;

// Loads the set into the (already emptied) slot of the current scene; the
// slot is in use afterwards whatever the files held. Images go through the
// three readers (BMP and PNG with the colour key, then JPEG); names are
// taken relative to the set file's folder and resolved through the media
// archive. Texture numbers count from 1; 0 is the first texture too, and a
// number outside the list draws that unit untextured (-1).
bool scene3d_load_object_set(const char* file_name, std::int32_t object, std::uint32_t colour_key);

// Makes one GL texture of an image (linear, no mipmaps) for the loader. It
// lives in its own file, object_set_texture.cpp, so a build without GL (the
// fuzz target) links its own stand-in instead.
bool object_set_upload_texture(const ImageBuffer& image, std::uint32_t* texture);

// The folder part of a set file's name: up to and including its last "/" or
// "\", empty when it has neither.
std::string object_set_folder_prefix(const char* file_name);
