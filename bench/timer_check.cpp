// Checks the reference renderer's timer rule against the viewer's own timer: a TTimer of 20 ms
// on FLTK, turned by the viewer's loop (one Fl::check per frame) with frames of fixed lengths.
// Prints one line per frame length: frames, TTimer ticks, and the ticks of TimerRule fed the
// same loop turns. Needs a display.
//
//   lorvane_timer_check [--seconds=S] [frame_ms ...]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "clock.h"
#include "timer_rule.h"
#include "ui/application.h"
#include "ui/form.h"

namespace {

void Wait(double seconds) {
  const double until = Now() + seconds;
  while (Now() < until) {
    const double left = until - Now();
    if (left <= 0) break;
    timespec pause{0, static_cast<long>(left * 1e9)};
    nanosleep(&pause, nullptr);
  }
}

void CountTick(void* ticks) { ++*static_cast<long*>(ticks); }

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2.0;
  std::vector<int> lengths;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--seconds=", 10) == 0) {
      seconds = std::atof(argv[i] + 10);
    } else {
      lengths.push_back(std::atoi(argv[i]));
    }
  }
  if (lengths.empty()) lengths = {10, 40, 60, 90};
  if (!Application::Initialize()) return 1;
  // A shown window, as the viewer has: FLTK's loop then waits on the display as it does there.
  TForm form(0, 0, 64, 64, "lorvane_timer_check");
  form.ShowMaximized();
  Application::ProcessMessages();

  for (int length : lengths) {
    long ticks = 0;
    long rule_ticks = 0;
    long frames = 0;
    TimerRule rule;
    const double start = Now();
    rule.Start(start);
    {
      TTimer timer(20, CountTick, &ticks);
      while (Now() - start < seconds) {
        Application::ProcessMessages();
        rule.Run(Now(), [&] { ++rule_ticks; });
        Wait(length / 1000.0);
        ++frames;
      }
    }
    const double elapsed = Now() - start;
    std::printf("timer frame_ms=%d seconds=%.3f frames=%ld ttimer_ticks=%ld rule_ticks=%ld\n",
                length, elapsed, frames, ticks, rule_ticks);
  }
  form.Close();
  return 0;
}
