// The reset after each presented frame. It goes through the enable and
// colour caches (the colour by the default state), so a frame that left the
// state as it was costs no GL calls for those steps.
#include "gfx2d/draw_state_reset.h"

#include <GL/gl.h>

#include "core/runtime_record.h"
#include "gfx2d/gl_enable_cache.h"
#include "gfx2d/graphics.h"
#include "gfx2d/scene_link.h"

void draw_state_reset_2d() {
    OpenGLRainbows* g = g_runtime.graphics;
    if (!g) return;
    g->clear_frame();
    g->set_alpha_test(1.0f);
    gl_cache_enable(GLC_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g->alpha = 1.0f;
    g->set_default_gl_state();
    if (g->scene3d) g->scene3d->reset_for_2d();
}
