// Small helpers of the sprite table records that do not need GL: the deleted form of a record,
// the power-of-two rule of texture sides and freeing collision masks.
#include "gfx2d/sprite_table.h"

#include <cstdlib>

void sprite_entry_reset_deleted(SpriteEntry& entry) {
    entry.texture = 0;
    entry.mip_texture = 0;
    entry.u_max = 1.0f;
    entry.v_max = 1.0f;
    entry.texture_width = -1;
    entry.texture_height = -1;
    entry.image_width = 0;
    entry.image_height = 0;
}

int texture_side_for(int size) {
    int side = 8;
    do {
        side *= 2;
    } while (side < size && side < (1 << 30));
    return side;
}

void alpha_mask_free(AlphaMask*& mask) {
    if (!mask) return;
    std::free(mask->alpha);
    delete mask;
    mask = nullptr;
}
