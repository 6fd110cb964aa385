// Construction and destruction of the graphics object. Construction makes no
// window and no context (create_window does); destruction releases the GL
// objects first, then the window, and deletes the context last, because the
// textures and framebuffers can only be deleted while it is current.
#include "gfx2d/graphics.h"

#include <cstring>
#include <new>

#include "gfx2d/texture_backup.h"
#include "platform/gl.h"

OpenGLRainbows::OpenGLRainbows() {
    std::memset(fonts, 0, sizeof fonts);
    std::memset(backgrounds, 0, sizeof backgrounds);
    sprites = new SpriteEntry[SPRITE_TABLE_SIZE];
    std::memset(static_cast<void*>(sprites), 0, sizeof(SpriteEntry) * SPRITE_TABLE_SIZE);
    for (AlphaMask*& m : alpha_masks) m = nullptr;
    // A backup left by an earlier run under this process's name is stale.
    texture_backup_remove_file(this);
}

OpenGLRainbows::~OpenGLRainbows() {
    texture_backup_remove_file(this);
    end_screen();
    for (ScreenEntry& s : screens) fbo_destroy(s);
    destroy_window();
    if (gl_context) {
        platform_gl_delete_context(gl_context);
        gl_context = nullptr;
    }
    delete[] sprites;
    sprites = nullptr;
}
