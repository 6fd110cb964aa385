// Status bar: the score roll and the three drawn items, all at y 2.
#include "game/status_bar.h"

#include <cstdio>

#include "game/game_services.h"
#include "game/game_session.h"

// Keeps a shown score apart from the real one and draws it with the lives and the stage. Points go
// straight into game_score, and the roll in each world update brings displayed_score closer to it.
StatusBar game_status_bar;

void score_add(int32_t n) { game_score += n; }

int32_t stage_get() { return game_stage; }

void statusbar_roll_score(StatusBar& bar) {
    if (bar.displayed_score < game_score) {
        bar.displayed_score += 10;
        // Stops the last step from overshooting: 75 points from 0 show as 10, 20 and so on to 70,
        // then 80 is cut to 75. A shown score above the real one is not rolled down;
        // statusbar_sync_score corrects that.
        if (bar.displayed_score > game_score) bar.displayed_score = game_score;
    }
}

void statusbar_sync_score(StatusBar& bar) { bar.displayed_score = game_score; }

void statusbar_draw_lives() {
    if (game_lives <= 0) return;
    int n = game_lives < 5 ? game_lives : 5;
    for (int i = 0; i < n; ++i) game_io.draw_sprite(12, 4 + 35 * i, 2);
}

void statusbar_draw_score(const StatusBar&, int32_t value) {
    // Right-aligned in six places with zeros; a longer number shows its first six.
    char text[16];
    std::snprintf(text, sizeof text, "%6d", value);
    for (int i = 0; i < 6; ++i) {
        // 75 prints as four spaces and "75", drawn as 000075.
        int c = text[i] == ' ' ? '0' : (unsigned char)text[i];
        game_io.draw_anim(11, c - 48, 256 + 20 * i, 2);
    }
}

void statusbar_draw_stage() { game_io.draw_anim(13, game_stage, 512, 2); }

void statusbar_draw(const StatusBar& bar, int32_t value) {
    statusbar_draw_lives();
    statusbar_draw_score(bar, value);
    statusbar_draw_stage();
}

void statusbar_draw_record(const StatusBar& bar) { statusbar_draw(bar, bar.displayed_score); }
