// Video player (placeholder until the decoder lands).
#include "audio/video_player.h"

MediaWindow* video_player_open(const char*) { return nullptr; }
