// What each window message does, decided without a window.
#include "gfx2d/window_proc.h"

#include <gtest/gtest.h>

using Pause = WindowProcDecision::Pause;

// A table drives the pure decision function and compares the pause action, the end flag, the
// refusal and the result for each message. Debug mode matters for losing and gaining focus: both
// then keep the pause state as it is. Close ends the program in either mode, and a background
// erase answers 1 where the other rows answer 0.
TEST(WindowProc, DecisionsByMessageAndDebugMode) {
  struct Case {
    WindowMessage message;
    bool debug;
    Pause pause;
    bool end;
    bool refused;
    int result;
  } cases[] = {
      {WindowMessage::Deactivate, false, Pause::Pause, false, false, 0},
      {WindowMessage::Activate, false, Pause::Resume, false, false, 0},
      {WindowMessage::Deactivate, true, Pause::Keep, false, false, 0},
      {WindowMessage::Activate, true, Pause::Keep, false, false, 0},
      {WindowMessage::Close, false, Pause::Keep, true, false, 0},
      {WindowMessage::Close, true, Pause::Keep, true, false, 0},
      {WindowMessage::EraseBackground, false, Pause::Keep, false, false, 1},
      {WindowMessage::SysKeyUp, false, Pause::Keep, false, false, 0},
      {WindowMessage::ScreenSave, false, Pause::Keep, false, true, 0},
      {WindowMessage::MonitorPower, true, Pause::Keep, false, true, 0},
      {WindowMessage::Other, false, Pause::Keep, false, false, 0},
  };
  for (const Case& k : cases) {
    const WindowProcDecision d = window_proc_decide(k.message, k.debug);
    // Adds the message number to a failure, since the four checks below don't print which row they
    // belong to.
    SCOPED_TRACE(int(k.message));
    EXPECT_EQ(d.pause, k.pause);
    EXPECT_EQ(d.end_program, k.end);
    EXPECT_EQ(d.refused, k.refused);
    EXPECT_EQ(d.result, k.result);
  }
}
