// Offscreen screens: sprites the program draws into instead of the window, each backed by a
// framebuffer object around the sprite's texture, with a depth (and, where the driver packs
// them together, stencil) buffer for 3D drawing. Without framebuffer objects a screen is
// emulated on the back buffer: the area is saved into a spare sprite, the screen's picture is
// drawn there, and at the end the area is grabbed back and the saved picture restored.
#include "gfx2d/screens.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "core/error.h"
#include "gfx2d/gl_context.h"
#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/sprite_draw.h"
#include "gfx2d/texture_upload.h"
#include "platform/gl.h"

namespace {

struct FboEntryPoints {
    PFNGLBINDRENDERBUFFEREXTPROC bind_renderbuffer = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC delete_renderbuffers = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC gen_renderbuffers = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC renderbuffer_storage = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC bind_framebuffer = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC delete_framebuffers = nullptr;
    PFNGLGENFRAMEBUFFERSEXTPROC gen_framebuffers = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC check_framebuffer_status = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebuffer_texture_2d = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebuffer_renderbuffer = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC get_attachment_parameter = nullptr;
};

FboEntryPoints fbo;
bool fbo_supported = false;
bool fbo_support_forced_off = false;
int saved_orientation = 0;
bool screen_without_fbo = false;  // the current screen was entered on the back buffer

bool supported() { return fbo_supported && !fbo_support_forced_off; }

void entry_reset(ScreenEntry& e) {
    e.framebuffer = 0;
    e.depth_renderbuffer = 0;
    e.saved_binding = -1;
    e.width = 0;
    e.height = 0;
    e.sprite = -1;
}

template <class Fn>
void look_up(Fn& slot, const char* name, bool listed) {
    slot = listed ? reinterpret_cast<Fn>(platform_gl_get_proc(name)) : nullptr;
    if (!slot) {
        error_log_appendf("ext: %-35s   [FAILED]", name);
    }
}

}  // namespace

void fbo_force_unsupported(bool off) { fbo_support_forced_off = off; }
bool screen_is_emulated() { return screen_without_fbo; }
bool fbo_is_supported() { return supported(); }

void fbo_load_entry_points() {
    // The platform hands out an address for any "gl..." name, so only the extension string
    // can say whether the driver really has them.
    const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const bool listed = ext && std::strstr(ext, "GL_EXT_framebuffer_object");
    look_up(fbo.bind_renderbuffer, "glBindRenderbufferEXT", listed);
    look_up(fbo.delete_renderbuffers, "glDeleteRenderbuffersEXT", listed);
    look_up(fbo.gen_renderbuffers, "glGenRenderbuffersEXT", listed);
    look_up(fbo.renderbuffer_storage, "glRenderbufferStorageEXT", listed);
    look_up(fbo.bind_framebuffer, "glBindFramebufferEXT", listed);
    look_up(fbo.delete_framebuffers, "glDeleteFramebuffersEXT", listed);
    look_up(fbo.gen_framebuffers, "glGenFramebuffersEXT", listed);
    look_up(fbo.check_framebuffer_status, "glCheckFramebufferStatusEXT", listed);
    look_up(fbo.framebuffer_texture_2d, "glFramebufferTexture2DEXT", listed);
    look_up(fbo.framebuffer_renderbuffer, "glFramebufferRenderbufferEXT", listed);
    look_up(fbo.get_attachment_parameter, "glGetFramebufferAttachmentParameterivEXT", listed);
    fbo_supported = fbo.gen_framebuffers != nullptr;
    if (!fbo_supported) error_log_append("can't use framebuffer object\n");
}

bool fbo_bind(ScreenEntry& e) {
    if (!supported() || !fbo.bind_framebuffer) return false;
    if (e.saved_binding != -1) {
        error_log_append("Trying to rebind the same FBO again. Need to end first\n");
        return false;
    }
    draw_batch_flush();
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
    e.saved_binding = binding;
    fbo.bind_framebuffer(GL_FRAMEBUFFER_EXT, e.framebuffer);
    return true;
}

bool fbo_unbind(ScreenEntry& e) {
    if (!supported() || !fbo.bind_framebuffer || e.saved_binding == -1) return false;
    draw_batch_flush();
    fbo.bind_framebuffer(GL_FRAMEBUFFER_EXT, GLuint(e.saved_binding));
    e.saved_binding = -1;
    return true;
}

void fbo_destroy(ScreenEntry& e) {
    fbo_unbind(e);
    if (e.framebuffer && fbo.delete_framebuffers) {
        fbo.delete_framebuffers(1, &e.framebuffer);
        if (e.depth_renderbuffer && fbo.delete_renderbuffers)
            fbo.delete_renderbuffers(1, &e.depth_renderbuffer);
    }
    entry_reset(e);
}

bool fbo_create(ScreenEntry& e, int w, int h, uint32_t texture, bool with_depth) {
    fbo_unbind(e);
    if (e.framebuffer && fbo.delete_framebuffers) fbo.delete_framebuffers(1, &e.framebuffer);
    if (e.depth_renderbuffer && fbo.delete_renderbuffers)
        fbo.delete_renderbuffers(1, &e.depth_renderbuffer);
    entry_reset(e);
    if (w <= 0 || h <= 0) {
        error_log_appendf("can't create FBO for neg dims %dx%d\n", w, h);
        return false;
    }
    if (!supported() || !fbo.gen_framebuffers || !fbo.gen_renderbuffers ||
        !fbo.bind_renderbuffer || !fbo.renderbuffer_storage || !fbo.check_framebuffer_status)
        return false;
    fbo.gen_framebuffers(1, &e.framebuffer);
    if (e.framebuffer == 0) {
        error_log_append("glGenFramebuffersExt failed\n");
        return false;
    }
    fbo_bind(e);
    glBindTexture(GL_TEXTURE_2D, texture);
    bound_sprite_reset();
    fbo.framebuffer_texture_2d(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                               texture, 0);
    if (with_depth) {
        fbo.gen_renderbuffers(1, &e.depth_renderbuffer);
        if (e.depth_renderbuffer == 0) {
            error_log_append("glGenRenderbuffersExt failed\n");
            fbo_unbind(e);
            fbo.delete_framebuffers(1, &e.framebuffer);
            entry_reset(e);
            return false;
        }
        fbo.bind_renderbuffer(GL_RENDERBUFFER_EXT, e.depth_renderbuffer);
        while (glGetError() != GL_NO_ERROR) {
        }
        // Depth and stencil in one buffer where the driver has it: without a
        // stencil buffer the stencil test passes everywhere, so 3D shadows
        // drawn into a screen would darken all of it.
        bool packed = false;
        if (gl_has_extension("GL_EXT_packed_depth_stencil")) {
            fbo.renderbuffer_storage(GL_RENDERBUFFER_EXT, GL_DEPTH24_STENCIL8_EXT, w, h);
            packed = glGetError() == GL_NO_ERROR;
        }
        if (!packed) {
            fbo.renderbuffer_storage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT32, w, h);
            if (glGetError() == GL_INVALID_ENUM) {
                error_log_append("depth 32 failed, try 24\n");
                fbo.renderbuffer_storage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, w, h);
            }
            if (glGetError() == GL_INVALID_ENUM) {
                error_log_append("depth 32 failed, try 16\n");
                fbo.renderbuffer_storage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, w, h);
            }
        }
        fbo.framebuffer_renderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                     GL_RENDERBUFFER_EXT, e.depth_renderbuffer);
        if (packed)
            fbo.framebuffer_renderbuffer(GL_FRAMEBUFFER_EXT, GL_STENCIL_ATTACHMENT_EXT,
                                         GL_RENDERBUFFER_EXT, e.depth_renderbuffer);
    }
    const GLenum status = fbo.check_framebuffer_status(GL_FRAMEBUFFER_EXT);
    if (status == 0) error_log_appendf("glCheckFramebufferStatusExt()=0: glError=%x\n", unsigned(glGetError()));
    fbo_unbind(e);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT) {
        e.width = w;
        e.height = h;
        return true;
    }
    error_log_appendf("glBindRenderbufferExt failed %x\n", unsigned(status));
    fbo.delete_framebuffers(1, &e.framebuffer);
    if (e.depth_renderbuffer) fbo.delete_renderbuffers(1, &e.depth_renderbuffer);
    entry_reset(e);
    if (with_depth) {
        error_log_append("Trying without a depth buffer as a fallback...\n");
        return fbo_create(e, w, h, texture, false);
    }
    error_log_append("CAN'T CREATE FRAMEBUFFER (CREATESCREEN)\n");
    return false;
}

int fbo_current_binding() {
    if (!supported()) return 0;
    GLint binding = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &binding);
    return binding;
}

uint32_t fbo_attached_texture() {
    if (!supported() || !fbo.get_attachment_parameter) return 0;
    GLint name = 0;
    fbo.get_attachment_parameter(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                 GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &name);
    return uint32_t(name);
}

void OpenGLRainbows::end_screen() {
    draw_batch_flush();
    if (screen_slot_valid(current_screen)) {
        ScreenEntry& e = screens[current_screen];
        if (e.saved_binding != -1) {
            fbo_unbind(e);
        } else if (screen_without_fbo && sprite_slot_valid(e.sprite)) {
            const SpriteEntry& s = sprites[e.sprite];
            grab_sprite(e.sprite, 0, 0, s.image_width, s.image_height);
            fill_rect(0, 0, sprites[e.sprite].texture_width, sprites[e.sprite].texture_height, 0);
            draw_sprite(SCREEN_SAVE_SPRITE, 0, 0);
            draw_batch_flush();
            orientation = saved_orientation;
        }
    }
    screen_without_fbo = false;
    current_screen = -1;
    set_viewport(0, 0, 0, 0);
}

void OpenGLRainbows::use_screen(int screen) {
    end_screen();
    if (!screen_slot_valid(screen)) return;
    ScreenEntry& e = screens[screen];
    // A screen that was never made has no sprite to draw into: drawing stays on the window.
    if (!sprite_slot_valid(e.sprite) ||
        (supported() && e.width <= 0))
        return;
    const int s = e.sprite;
    const int w = sprites[s].image_width, h = sprites[s].image_height;
    if (supported() && e.saved_binding == -1 && fbo_bind(e)) {
        current_screen = screen;
        set_viewport(0, 0, w, h);
        glViewport(0, 0, w, h);
        alpha_mask_free(alpha_masks[s]);
        return;
    }
    saved_orientation = orientation;
    orientation = 0;
    set_viewport(0, 0, w, h);
    const uint32_t key = sprite_colour_key;
    sprite_colour_key = NO_COLOUR_KEY;
    grab_sprite(SCREEN_SAVE_SPRITE, 0, 0, w, h);
    sprite_colour_key = key;
    // Written with blending off: drawn normally the key colour (alpha 0) would leave the
    // window's picture there, and the grab at the end would take it into the screen.
    const int32_t blend = gl_enable_cache.entries[GLC_BLEND];
    gl_cache_disable(GLC_BLEND);
    fill_rect(0, 0, w, h, sprite_colour_key);
    if (blend == 1) gl_cache_enable(GLC_BLEND);
    draw_sprite(s, 0, 0);
    draw_batch_flush();
    current_screen = screen;
    screen_without_fbo = true;
    alpha_mask_free(alpha_masks[s]);
}

bool OpenGLRainbows::create_screen(int screen, int sprite, int w, int h) {
    if (!screen_slot_valid(screen)) return false;
    if (sprite >= SPRITE_TABLE_SIZE) return false;
    end_screen();
    fbo_destroy(screens[screen]);
    if (sprite >= 0) delete_sprite(sprite);
    if (w <= 0 || h <= 0 || sprite < 0) return false;
    // The upload pads to at least 16 texels a side; the record and the framebuffer follow it.
    const int tw = texture_side_for(w), th = texture_side_for(h);
    ImageBuffer cleared;
    if (!image_resize(cleared, tw, th)) return false;
    SpriteEntry& e = sprites[sprite];
    if (!texture_upload_image(cleared, 0, 0, tw, th, e.texture, nullptr, false, false))
        return false;
    bound_sprite_reset();
    sprite_entry_set_size(e, w, h, tw, th);
    if (!supported()) {
        // Reported as a failure, but the screen can still be drawn into on the back buffer.
        screens[screen].sprite = sprite;
        return false;
    }
    if (!fbo_create(screens[screen], tw, th, e.texture, true)) return false;
    screens[screen].sprite = sprite;
    end_screen();
    set_viewport(0, 0, 0, 0);
    return true;
}
