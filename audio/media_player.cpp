// Closing a player that may be missing.
#include "audio/media_player.h"

void media_close(MediaPlayer* player) {
    if (!player) return;
    player->close();
    delete player;
}
