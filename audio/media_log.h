// FFmpeg's own messages (warnings about odd but playable files, complaints
// about damaged data) go to the runtime's error log instead of the console:
// warnings and worse only, each kind once per process, since a clip can
// repeat the same warning on every frame.
#pragma once

// Installs the route (the libraries' log level and callback). Any thread,
// any number of times; the first call does it. Every opener of media calls it.
void media_log_install();

// For tests: every kind counts as unseen again.
void media_log_forget_kinds();
