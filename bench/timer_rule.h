// The viewer's 20 ms timer as its toolkit runs it, for loops that have no toolkit. TTimer is an
// FLTK timeout that re-arms itself with Fl::repeat_timeout, and FLTK runs every due timeout at
// the next turn of the loop: a late timeout is re-armed 20 ms after the time it was due, so ticks
// that fell inside a long frame run back to back before the next one, and the motion keeps to
// the clock. Only a timeout more than 50 ms behind after re-arming is reset to run at once, and
// the next one then comes 20 ms after that. lorvane_timer_check compares this with TTimer itself.
#pragma once

class TimerRule {
 public:
  static constexpr double kInterval = 0.020;  // seconds
  static constexpr double kMaxLag = 0.050;    // FLTK gives up catching up beyond this

  // Arms the timer at `now` (seconds), as TTimer's constructor does.
  void Start(double now) { due_ = now + kInterval; }

  // Runs the ticks due at `now` through `tick`; returns how many ran.
  template <typename Tick>
  int Run(double now, Tick&& tick) {
    double remaining = due_ - now;
    int ticks = 0;
    while (remaining <= 0) {
      tick();
      ++ticks;
      remaining += kInterval;
      if (remaining < -kMaxLag) remaining = 0;
    }
    due_ = now + remaining;
    return ticks;
  }

 private:
  double due_ = 0;
};
