// The rules that keep frames on time, apart from any real clock: the wait
// for the due time and how the due time moves on. The clock, the sleep and
// the message pump are handed in, so the rules run the same under a test's
// fake clock as under the runtime's.
#pragma once

// Sleep only while more than this remains; a sleep stops this much short of
// the due time, because the system's sleeps overshoot.
inline constexpr double PACE_SLEEP_ABOVE_MS = 7.0;
inline constexpr double PACE_SLEEP_MARGIN_MS = 3.0;
// A frame is due when at most this remains.
inline constexpr double PACE_DUE_WITHIN_MS = 1.0;

struct PaceHooks {
    virtual ~PaceHooks() = default;
    virtual double now_ms() = 0;
    virtual void sleep_ms(int ms) = 0;
    virtual void pump() = 0;
};

// Pumps, then sleeps while more than 7 ms remain (3 ms short of the due
// time), then spins, pumping, until at most 1 ms remains. Returns the time
// at which the wait ended.
double pace_wait(double due_ms, PaceHooks& hooks);

// The next due time after a frame that ended at t: one frame on from the
// old due time, two when the frame ended more than one frame late, and one
// frame from t when it ended more than two frames late (the lost time is not
// made up with a burst of frames).
double pace_next_due(double due_ms, double frame_ms, double t);

// The runtime clock and sleep the presentation paces with.
double pace_clock_ms();
void pace_sleep_ms(int ms);

// Frame time for a rate: 1000 / fps, or 2 ms when no positive rate is given.
double pace_frame_time(int fps);
