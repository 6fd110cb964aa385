// Frame pacing rules: sleep while far from the due time, spin through the
// last milliseconds, then move the due time on without drifting.
#include "gfx2d/frame_pacing.h"

#if __has_include("core/timers.h")
#include "core/timers.h"
double pace_clock_ms() { return timer_elapsed_ms(); }
void pace_sleep_ms(int ms) { sleep_ms(ms); }
#else
#include "platform/clock.h"
double pace_clock_ms() { return platform_clock_ms(); }
void pace_sleep_ms(int ms) { platform_sleep_ms(ms); }
#endif

double pace_wait(double due_ms, PaceHooks& hooks) {
  for (;;) {
    hooks.pump();
    const double now = hooks.now_ms();
    const double remaining = due_ms - now;
    if (remaining > PACE_SLEEP_ABOVE_MS) {
      hooks.sleep_ms(static_cast<int>(remaining - PACE_SLEEP_MARGIN_MS));
      continue;
    }
    if (remaining > PACE_DUE_WITHIN_MS) continue;
    return now;
  }
}

double pace_next_due(double due_ms, double frame_ms, double t) {
  if (t <= due_ms + frame_ms) return due_ms + frame_ms;
  if (t <= due_ms + 2.0 * frame_ms) return due_ms + 2.0 * frame_ms;
  return t + frame_ms;
}

double pace_frame_time(int fps) { return fps > 0 ? 1000.0 / fps : 2.0; }
