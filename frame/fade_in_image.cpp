// The fade runs on the runtime clock and shows each blended frame through the
// frame end, so the window keeps answering and music keeps looping meanwhile.
#include "frame/fade_in_image.h"

#include "core/error.h"
#include "core/runtime_record.h"
#include "core/timers.h"
#include "files/media_archive.h"
#include "frame/show_screen.h"
#include "gfx2d/gfx_commands.h"
#include "gfx2d/graphics.h"
#include "gfx2d/sprite_draw.h"

void gfx_fade_in_image(const char* file, double ms) {
    draw_batch_flush();
    OpenGLRainbows* g = g_runtime.graphics;
    if (!g) return;
    error_code_clear();
    // A file on disk wins, else the archive's copy in a memory block.
    char name[MEDIA_NAME_MAX] = {};
    if (!file || !MediaArchive::resolve(media_archive_memory, file, name, true)) {
        error_set(ERROR_NO_SUCH_FILE);
        g->delete_background(0);
        g->clear_to_colour(0);
        return;
    }
    g->copy_screen_to_background(2);
    g->load_background(1, name);
    g->delete_background(0);
    g->clear_to_colour(0);
    const float duration = float(ms);
    const float end = float(timer_ms_since_init()) + duration;
    float a = 0.9f;
    do {
        // Drawn with the alpha mode's additive blending; an opaque draw would cut, not fade.
        gfx_set_alpha_mode(a);
        g->draw_background(2, true);
        gfx_set_alpha_mode(1.0f - a);
        g->draw_background(1, true);
        show_screen();
        a = (end - float(timer_ms_since_init())) / duration;
    } while (a > 0.0f && a < 1.0f);
    gfx_set_alpha_mode(0);
    g->draw_background(1);
    g->copy_screen_to_background(0);
    g->delete_background(1);
    g->delete_background(2);
    show_screen();
}
