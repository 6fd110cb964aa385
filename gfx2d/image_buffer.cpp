// The decoded-picture record shared by readers, writers, filters and uploads. Every producer
// sizes it through image_resize, which is where hostile sizes are stopped before any arithmetic.
#include "gfx2d/image_buffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

ImageBuffer::ImageBuffer(ImageBuffer&& other) noexcept
    : has_alpha(other.has_alpha), width(other.width), height(other.height), pixels(other.pixels),
      capacity(other.capacity) {
    // Emptying the source leaves its destructor only a null pointer to free, so the block keeps a
    // single owner.
    other.has_alpha = 1;
    other.width = other.height = other.capacity = 0;
    other.pixels = nullptr;
}

ImageBuffer& ImageBuffer::operator=(ImageBuffer&& other) noexcept {
    // A self-move would free the block and then keep pointing at it.
    if (this != &other) {
        std::free(pixels);
        has_alpha = std::exchange(other.has_alpha, 1);
        width = std::exchange(other.width, 0);
        height = std::exchange(other.height, 0);
        pixels = std::exchange(other.pixels, nullptr);
        capacity = std::exchange(other.capacity, 0);
    }
    return *this;
}

ImageBuffer::~ImageBuffer() { std::free(pixels); }

bool image_size_acceptable(int64_t w, int64_t h) {
    // The side tests run first so the product cannot overflow: 32767 x 2048 gives 67106816 and
    // passes, 32767 x 2049 exceeds 67108864 and fails.
    return w >= 0 && h >= 0 && w <= IMAGE_MAX_SIDE && h <= IMAGE_MAX_SIDE &&
           w * h <= IMAGE_MAX_PIXELS;
}

void image_reset(ImageBuffer& image) {
    std::free(image.pixels);
    image.pixels = nullptr;
    image.has_alpha = 1;
    image.width = image.height = image.capacity = 0;
}

bool image_resize(ImageBuffer& image, int w, int h, bool clear) {
    if (!image_size_acceptable(w, h)) {
        image_reset(image);
        return false;
    }
    const int64_t bytes = int64_t(w) * h * 4;  // <= 256 MiB by the cap, fits i32
    // Capacity decides, not the current size: after 100 x 50 (20000 bytes), 10 x 10 needs 400 and
    // reuses the block. Growing drops the old pixels instead of copying them.
    if (image.capacity < bytes) {
        std::free(image.pixels);
        image.pixels = nullptr;
        image.capacity = 0;
        image.has_alpha = 1;
        image.pixels = static_cast<uint8_t*>(std::malloc(size_t(bytes)));
        if (!image.pixels) {
            image_reset(image);
            return false;
        }
        image.capacity = int32_t(bytes);
    }
    image.width = w;
    image.height = h;
    // A zero side on an empty buffer succeeds with pixels still null, which must not reach memset.
    if (clear && bytes > 0) std::memset(image.pixels, 0, size_t(bytes));
    return true;
}
