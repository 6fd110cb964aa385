// The GL side of object-set loading: one texture per image read, linear and
// without a mipmapped copy, as the set's meshes are drawn at any distance
// with the filter the scene sets.
#include "scene3d/object_set_loader.h"

#include "gfx2d/texture_upload.h"

bool object_set_upload_texture(const ImageBuffer& image, std::uint32_t* texture) {
    return texture_upload_image(image, 0, 0, 0, 0, *texture, nullptr, false, false);
}
