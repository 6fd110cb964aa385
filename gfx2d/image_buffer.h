// The decoded picture that readers, writers, filters and uploads hand around, with the size caps
// every producer is held to. Apart from the sprite table, so the picture codecs need nothing of it.
#pragma once

#include <cstddef>
#include <cstdint>

// Colour keys are 0x00BBGGRR; this value never matches a pixel.
constexpr uint32_t NO_COLOUR_KEY = 0xFFFFFFFFu;

// Largest picture the runtime accepts: sides must fit the 16-bit record fields, and the total is
// capped so a hostile header cannot make us allocate gigabytes.
constexpr int IMAGE_MAX_SIDE = 32767;
constexpr int64_t IMAGE_MAX_PIXELS = int64_t(1) << 26;  // 256 MiB of RGBA

// Decoded picture: R, G, B, A bytes, rows top first, no padding. Owns its pixels; move-only.
struct ImageBuffer {
    uint8_t has_alpha = 1;  // 0: the source had no alpha channel of its own (bleed before upload)
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* pixels = nullptr;
    int32_t capacity = 0;  // bytes allocated for pixels; never shrinks

    ImageBuffer() = default;
    ImageBuffer(const ImageBuffer&) = delete;
    ImageBuffer& operator=(const ImageBuffer&) = delete;
    ImageBuffer(ImageBuffer&& other) noexcept;
    ImageBuffer& operator=(ImageBuffer&& other) noexcept;
    ~ImageBuffer();

    uint8_t* pixel(int x, int y) { return pixels + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    const uint8_t* pixel(int x, int y) const {
        return pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }
};

// True when w x h is a size the runtime will hold (both at least 0, within the caps above).
bool image_size_acceptable(int64_t w, int64_t h);

// Size the buffer to w x h with every byte 0. Grows the allocation only when too small (and then
// resets has_alpha to 1). Fails, leaving the buffer empty, for sizes beyond the caps or when
// memory runs out. A decoder that writes every byte itself may skip the clearing (clear false).
bool image_resize(ImageBuffer& image, int w, int h, bool clear = true);

// Free the pixels and return to the empty form {1, 0, 0, none, 0}.
void image_reset(ImageBuffer& image);
