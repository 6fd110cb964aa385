// The hooks through which lower layers reach the frame or a subsystem beside
// them without including it: installed once at start-up, so each layer's
// headers name only what lies below it.
#pragma once

// Every hook below, and the end of the program and the end command's stop of
// the loop sub.
void runtime_install_hooks();

// Video pictures drawn into the game window by the 2D layer. Tests of video
// drawing install these alone.
void runtime_install_video_picture_hooks();

// The window messages' reach above the graphics: pausing, the unmarked title
// and the typed-character queue. Tests of the message pump install these alone.
void runtime_install_window_message_hooks();
