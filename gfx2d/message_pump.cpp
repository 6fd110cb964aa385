// The message pump: every waiting event goes first to the program's message
// callback, then to the window procedure or, through its hooks, the
// typed-character queue. The runtime has no loop of its own; the frame's end
// and the wait loops pump.
#include "gfx2d/graphics.h"
#include "gfx2d/window_proc.h"
#include "platform/events.h"

namespace {
void handle_event(OpenGLRainbows& g, const PlatformEvent& e) {
  switch (e.kind) {
    case PlatformEventKind::FocusGained:
      window_procedure(g.window, WindowMessage::Activate);
      break;
    case PlatformEventKind::FocusLost:
      window_procedure(g.window, WindowMessage::Deactivate);
      break;
    case PlatformEventKind::Close:
    case PlatformEventKind::Quit:
      window_procedure(g.window, WindowMessage::Close);
      break;
    case PlatformEventKind::Text:
      if (window_message_hooks().typed_utf8) window_message_hooks().typed_utf8(e.text);
      break;
    case PlatformEventKind::KeyChar:
      if (window_message_hooks().typed_char) window_message_hooks().typed_char(e.key_char);
      break;
    case PlatformEventKind::Other:
      break;
  }
}
}  // namespace

bool OpenGLRainbows::pump_messages(void (*callback)()) {
  PlatformEvent e;
  while (platform_event_poll(e)) {
    // Another window's events (an old window, a video window) are not ours.
    if (e.window != 0 && e.window != window) continue;
    if (callback) callback();
    handle_event(*this, e);
  }
  return true;
}
