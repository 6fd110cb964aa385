// The fade to a picture: a command that blocks for its duration, drawing and
// showing whole frames, so it lives with the frame rather than the 2D layer.
#pragma once

// Cross-fades from the screen to the picture over `ms` milliseconds, then
// keeps the picture as the background behind every frame. A name that cannot
// be resolved sets error 3 and clears the screen and the background.
void gfx_fade_in_image(const char* file, double ms);
