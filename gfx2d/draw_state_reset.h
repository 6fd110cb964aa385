// The 2D drawing state every frame starts from, restored after each frame
// is presented: cleared frame, no alpha test, normal blending at full alpha,
// white, the default GL state, and no 3D texture mode or shader.
#pragma once

void draw_state_reset_2d();
