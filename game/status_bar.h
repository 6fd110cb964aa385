// The strip along the top of the play screen: life icons, six score digits that
// roll up towards the score by 10 a frame, and the stage's name.
#pragma once

#include <cstdint>

struct StatusBar {
    int32_t displayed_score = 0;
};

extern StatusBar game_status_bar;

void score_add(int32_t n);
int32_t stage_get();
void statusbar_roll_score(StatusBar& bar);
void statusbar_sync_score(StatusBar& bar);
void statusbar_draw_lives();
void statusbar_draw_score(const StatusBar& bar, int32_t value);
void statusbar_draw_stage();
void statusbar_draw(const StatusBar& bar, int32_t value);
void statusbar_draw_record(const StatusBar& bar);
