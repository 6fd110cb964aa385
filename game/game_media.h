// Loading of the game's media into their fixed slots, once, from the "Media" folder.
#pragma once

// 1.0 when everything is loaded (or was before), 0.0 when the map failed.
double game_load_media();
