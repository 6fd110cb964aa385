// A warning box for the user. Headless runs (CI, virtual displays) turn it
// off with a dialog switch (platform/dialog_switches.h), because a box there
// would wait forever for a click: the text then goes to the standard error
// stream instead.
#pragma once

// Shows the warning and waits for the user; texts are Windows-1252.
void platform_message_box(const char* caption, const char* text);

// Replaces the box (tests); null restores the real one.
using PlatformMessageBoxFn = void (*)(const char* caption, const char* text);
void platform_message_box_set_hook(PlatformMessageBoxFn hook);
