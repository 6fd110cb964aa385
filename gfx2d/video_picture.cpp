// The picture texture grows to the next powers of two that hold the picture,
// so a stream that changes size reallocates only when it grows; only the
// picture's part of it is drawn, its edge repeated into the rest.
#include "gfx2d/video_picture.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "core/runtime_record.h"
#include "gfx2d/gl_context.h"
#include "platform/gl.h"
#include "platform/window.h"

namespace {

struct VideoTexture {
    GLuint name = 0;
    uint32_t width = 0, height = 0;
};
VideoTexture g_texture;

uint32_t next_pow2(uint32_t v) {
    uint32_t p = 1;
    while (p < v && p < (1u << 30)) p <<= 1;
    return p;
}

// The picture into the texture's corner, and its last column and row once
// more just beyond it: smoothing at the picture's edge reads one texel past
// it, which would otherwise be black or a larger earlier picture's pixels.
void upload_picture(const uint8_t* rgba, int32_t w, int32_t h) {
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, w);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    const bool column = static_cast<uint32_t>(w) < g_texture.width;
    const bool row = static_cast<uint32_t>(h) < g_texture.height;
    if (column) {
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, w - 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, w, 0, 1, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    if (row) {
        glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
        glPixelStorei(GL_UNPACK_SKIP_ROWS, h - 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, h, w, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        if (column) {  // the corner between the two
            glPixelStorei(GL_UNPACK_SKIP_PIXELS, w - 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, w, h, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        }
    }
    glPopClientAttrib();
}

}  // namespace

void video_picture_draw(const uint8_t* rgba, int32_t w, int32_t h, int32_t left, int32_t top, int32_t right,
                        int32_t bottom) {
    const WindowHandle window = g_runtime.main_window;
    int cw = 0, ch = 0;
    if (!window || !platform_gl_current_context() || !platform_window_get_size(window, cw, ch) || cw <= 0 ||
        ch <= 0 || !rgba || w <= 0 || h <= 0)
        return;
    int dw = cw, dh = ch;
    platform_window_drawable_size(window, dw, dh);

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // A 3D shader left current would run on the picture's quad.
    GLint old_program = 0;
    if (gl_ext.glUseProgramObjectARB) {
        glGetIntegerv(GL_CURRENT_PROGRAM, &old_program);
        if (old_program) gl_ext.glUseProgramObjectARB(0);
    }
    GLint old_fb = 0;
    const PFNGLBINDFRAMEBUFFEREXTPROC bind_fb = gl_ext.glBindFramebufferEXT;
    if (bind_fb) {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &old_fb);
        if (old_fb) bind_fb(GL_FRAMEBUFFER_EXT, 0);
    }
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, cw, ch, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();

    glViewport(0, 0, dw, dh);
    for (GLenum cap : {GL_DEPTH_TEST, GL_BLEND, GL_ALPHA_TEST, GL_CULL_FACE, GL_LIGHTING, GL_STENCIL_TEST,
                       GL_SCISSOR_TEST, GL_FOG, GL_DITHER})
        glDisable(cap);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    if (gl_ext.glActiveTextureARB) {
        // A second unit left on by the game would tint the picture.
        gl_ext.glActiveTextureARB(GL_TEXTURE1_ARB);
        glDisable(GL_TEXTURE_2D);
        gl_ext.glActiveTextureARB(GL_TEXTURE0_ARB);
    }
    if (!g_texture.name) glGenTextures(1, &g_texture.name);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, g_texture.name);
    if (g_texture.width < static_cast<uint32_t>(w) || g_texture.height < static_cast<uint32_t>(h)) {
        g_texture.width = next_pow2(static_cast<uint32_t>(w));
        g_texture.height = next_pow2(static_cast<uint32_t>(h));
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(g_texture.width),
                     static_cast<GLsizei>(g_texture.height), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    upload_picture(rgba, w, h);

    float u = static_cast<float>(w) / static_cast<float>(g_texture.width);
    float v = static_cast<float>(h) / static_cast<float>(g_texture.height);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2i(left, top);
    glTexCoord2f(u, 0);
    glVertex2i(right, top);
    glTexCoord2f(u, v);
    glVertex2i(right, bottom);
    glTexCoord2f(0, v);
    glVertex2i(left, bottom);
    glEnd();

    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    if (bind_fb && old_fb) bind_fb(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(old_fb));
    if (old_program) gl_ext.glUseProgramObjectARB(static_cast<GLhandleARB>(old_program));
    glPopAttrib();
    platform_gl_swap(window);
}

void video_picture_release() {
    if (g_texture.name && platform_gl_current_context()) glDeleteTextures(1, &g_texture.name);
    g_texture = VideoTexture{};
}
