// TTimer on the real FLTK loop, turned as the viewer's loop turns it (one check per frame): its
// ticks keep to the clock, and the ticks a slow frame held up run back to back afterwards, so
// the animation does not fall behind. Only counts are asserted, with bounds a loaded machine
// keeps: how long a frame really took is measured, never assumed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "support/private_x_server.h"
#include "ui/application.h"
#include "ui/form.h"

namespace {

using Clock = std::chrono::steady_clock;

class TimerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new PrivateXServer("640x480x24");
    server_->MakeDefault();
    ASSERT_TRUE(Application::Initialize());
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // A shown window, as the viewer has.
  void SetUp() override {
    form_ = std::make_unique<TForm>(0, 0, 64, 64, "timer test");
    form_->ShowMaximized();
    Application::ProcessMessages();
  }
  void TearDown() override { form_->Close(); }

  static void Count(void* ticks) { ++*static_cast<long*>(ticks); }

  // Turns of the loop with frames of this length, for this long; returns the time it took.
  static double Run(std::chrono::milliseconds frame, std::chrono::milliseconds time) {
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < time) {
      Application::ProcessMessages();
      std::this_thread::sleep_for(frame);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

  static PrivateXServer* server_;
  std::unique_ptr<TForm> form_;
};

PrivateXServer* TimerTest::server_ = nullptr;

TEST_F(TimerTest, TicksEvery20MsOfTheClockWhateverTheFrameLength) {
  for (int frame_ms : {2, 15, 40}) {
    SCOPED_TRACE(frame_ms);
    long ticks = 0;
    double seconds = 0;
    {
      TTimer timer(20, Count, &ticks);
      EXPECT_TRUE(timer.Enabled());
      EXPECT_EQ(timer.Interval(), 20);
      seconds = Run(std::chrono::milliseconds(frame_ms), std::chrono::milliseconds(800));
    }
    // 50 a second of the time the loop really ran: late ones are made up, so frames of 40 ms
    // get two ticks each (one each would be 0.5 of the clock). Never more than the clock allows.
    const double clock_ticks = seconds / 0.020;
    EXPECT_GE(ticks, 0.6 * clock_ticks) << seconds << " s";
    EXPECT_LE(ticks, clock_ticks + 1) << seconds << " s";
  }
}

TEST_F(TimerTest, TicksThatASlowFrameHeldUpRunRightAfterIt) {
  long ticks = 0;
  TTimer timer(20, Count, &ticks);
  Run(std::chrono::milliseconds(2), std::chrono::milliseconds(100));
  const long before = ticks;

  // One frame of 60 ms without a turn of the loop: three ticks fall due inside it. FLTK runs
  // them in the next turn (up to 50 ms behind; a longer frame loses the rest), so more than one
  // comes at once.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  Application::ProcessMessages();
  EXPECT_GE(ticks - before, 2) << "the held-up ticks come back to back, not one per turn";

  // Disabled, it ticks no more.
  timer.SetEnabled(false);
  const long stopped = ticks;
  Run(std::chrono::milliseconds(5), std::chrono::milliseconds(100));
  EXPECT_EQ(ticks, stopped);
}

}  // namespace
