// The one road from a decoded picture to GL: pad into a power-of-two RGBA texture stored bottom
// row first, and optionally a square mipmapped copy whose levels are filtered on the CPU in the
// same scratch buffer, so an upload costs one allocation however many levels it makes.
#include "gfx2d/texture_upload.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "gfx2d/image_filters.h"

int texture_max_side() {
    GLint max_size = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    // Record sides are 16-bit; larger textures than this cannot be described.
    return std::clamp<int>(max_size, 16, TEXTURE_SIDE_LIMIT);
}

namespace {

// Halves the wider side until the buffer is square, averaging neighbour pairs in place.
void squash_to_square(uint8_t* texels, int& w, int& h) {
    while (w > h) {
        const int half = w / 2;
        for (int r = 0; r < h; ++r) {
            for (int c = 0; c < half; ++c) {
                const uint8_t* a = texels + (size_t(r) * w + 2 * c) * 4;
                uint8_t* d = texels + (size_t(r) * half + c) * 4;
                for (int k = 0; k < 4; ++k) d[k] = uint8_t((a[k] + a[k + 4]) >> 1);
            }
        }
        w = half;
    }
    while (h > w) {
        const int half = h / 2;
        for (int r = 0; r < half; ++r) {
            for (int c = 0; c < w; ++c) {
                const uint8_t* a = texels + (size_t(2 * r) * w + c) * 4;
                const uint8_t* b = a + size_t(w) * 4;
                uint8_t* d = texels + (size_t(r) * w + c) * 4;
                for (int k = 0; k < 4; ++k) d[k] = uint8_t((a[k] + b[k]) >> 1);
            }
        }
        h = half;
    }
}

// Next mip level of a square size x size buffer, in place. Weights favour the top-left sample;
// the lower samples come from the adjacent row.
void next_mip_level(uint8_t* texels, int size) {
    const int next = size / 2;
    for (int r = 0; r < next; ++r) {
        for (int c = 0; c < next; ++c) {
            const uint8_t* a0 = texels + (size_t(2 * r) * size + 2 * c) * 4;
            const bool right = c < next - 1, below = r < next - 1;
            const uint8_t* a1 = a0 + 4;
            const uint8_t* a3 = a0 + size_t(size) * 4;  // straight below
            const uint8_t* a2 = a3 + 4;                  // below right
            uint8_t* d = texels + (size_t(r) * next + c) * 4;
            for (int k = 0; k < 4; ++k) {
                int v;
                if (right && below) v = (4 * a0[k] + 2 * a1[k] + 2 * a2[k] + a3[k]) / 9;
                else if (right) v = (2 * a0[k] + a1[k]) / 3;
                else if (below) v = (2 * a0[k] + a3[k]) / 3;
                else v = a0[k];
                d[k] = uint8_t(v);
            }
        }
    }
}

void set_texture_parameters(GLint mag, GLint min) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, mag);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
}

}  // namespace

int texture_side_for(int size) {
    int side = 8;
    do {
        side *= 2;
    } while (side < size && side < (1 << 30));
    return side;
}

bool texture_padded_copy(const ImageBuffer& image, int x, int y, int w, int h, int tw, int th,
                         uint8_t* buffer) {
    std::memset(buffer, 0, size_t(tw) * size_t(th) * 4);
    if (!image.pixels) return true;
    const int x0 = std::max(x, 0), x1 = std::min({image.width, x + tw, x + w});
    const int y0 = std::max(y, 0), y1 = std::min({image.height, y + th, y + h});
    if (x1 <= x0) return true;
    for (int sy = y0; sy < y1; ++sy) {
        const int row = y + h - 1 - sy;
        std::memcpy(buffer + (size_t(row) * tw + (x0 - x)) * 4, image.pixel(x0, sy), size_t(x1 - x0) * 4);
    }
    return true;
}

bool texture_upload_image(const ImageBuffer& image, int x, int y, int w, int h, uint32_t& texture,
                          uint32_t* mip_texture, bool normal_map, bool nearest) {
    const int max_side = texture_max_side();
    if (w == 0) w = image.width - x;
    if (h == 0) h = image.height - y;
    if (w < 1 || h < 1) return false;
    w = std::min(w, max_side);
    h = std::min(h, max_side);
    int tw = texture_side_for(w), th = texture_side_for(h);

    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(size_t(tw) * size_t(th) * 4));
    if (!buffer) return false;
    texture_padded_copy(image, x, y, w, h, tw, th, buffer);

    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    if (texture != 0) {
        GLuint old = texture;
        glDeleteTextures(1, &old);
    } else {
        GLuint name = 0;
        glGenTextures(1, &name);
        texture = name;
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    set_texture_parameters(filter, filter);
    if (normal_map && !rgba_height_to_normal_map(buffer, tw, th)) {
        std::free(buffer);
        return false;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tw, th, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);

    if (mip_texture) {
        GLuint name = 0;
        glGenTextures(1, &name);
        *mip_texture = name;
        glBindTexture(GL_TEXTURE_2D, name);
        set_texture_parameters(GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR);
        squash_to_square(buffer, tw, th);
        int size = tw;
        for (int level = 0; size > 0; ++level) {
            glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
            if (size > 1) next_mip_level(buffer, size);
            size /= 2;
        }
    }
    std::free(buffer);
    return true;
}
