// Font slots of the graphics object: loading a font picture with its measured glyph metrics, and
// installing the built-in font. The picture lives in sprite FONT_SPRITE_BASE + font.
#include <algorithm>

#include "gfx2d/font_picture.h"
#include "gfx2d/graphics.h"
#include "gfx2d/image_read.h"
#include "gfx2d/texture_upload.h"

bool OpenGLRainbows::load_font(int font, const char* file) {
    font_scale[font] = 1.0f;
    const int sprite = FONT_SPRITE_BASE + font;
    ImageBuffer picture;
    if (!file || !*file || !image_read_any(picture, file, font_colour_key, false)) {
        delete_sprite(sprite);
        return false;
    }
    // Measure against the texture the upload will really make (pictures beyond the GL limit keep
    // their top-left part).
    const int texture_width = texture_side_for(std::min(picture.width, texture_max_side()));
    font_measure_glyphs(picture, texture_width, fonts[font]);
    return set_sprite_image(sprite, picture, false);
}

void OpenGLRainbows::build_default_font(int font) {
    font_scale[font] = 4.0f;
    ImageBuffer picture;
    image_render_default_font(picture);
    SpriteEntry& e = sprites[FONT_SPRITE_BASE + font];
    free_alpha_mask(FONT_SPRITE_BASE + font);
    texture_upload_image(picture, 0, 0, 0, 0, e.texture, nullptr, false, true);
    e.texture_width = e.image_width = 128;
    e.texture_height = e.image_height = 64;
    e.u_max = e.v_max = 1.0f;
    font_set_fixed_metrics(fonts[font]);
}
