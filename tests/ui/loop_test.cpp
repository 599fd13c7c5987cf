// The application's loop and X errors: an error is said, once, whatever its cause, unless the
// form's window went with another client while requests were on their way to it.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <FL/x.H>
#include <X11/Xproto.h>

#include <chrono>
#include <memory>
#include <string>

#include "support/private_x_server.h"
#include "ui/application.h"
#include "ui/form.h"

namespace {

using Clock = std::chrono::steady_clock;

// An id the viewer never allocated: freeing it is a BadPixmap, a fault of the program's own.
constexpr Pixmap kBogusPixmap = 0x1ffffff;
// More of them in one turn than are said one by one.
constexpr int kOwnErrors = 20;

// Each turn asks the server about the form's window, as a frame's swap does; on its first turn
// it makes mistakes of its own, and after a while another client destroys the window.
struct Turns {
  TForm* form = nullptr;
  Display* other = nullptr;
  Clock::time_point start = Clock::now();
  int count = 0;
  bool destroyed = false;
  bool gave_up = false;

  static void Idle(void* self, bool& done) {
    Turns& t = *static_cast<Turns*>(self);
    done = false;
    if (t.count++ == 0) {
      for (int i = 0; i < kOwnErrors; ++i) XFreePixmap(fl_display, kBogusPixmap);
    }
    if (!t.destroyed && Clock::now() - t.start > std::chrono::milliseconds(300)) {
      XDestroyWindow(t.other, t.form->NativeId());
      XSync(t.other, False);
      t.destroyed = true;
      // A burst of drawing on its way to the window when it went, as FLTK's redraws can be.
      for (int i = 0; i < 40; ++i) XClearWindow(fl_display, t.form->NativeId());
      XSync(fl_display, False);
    }
    // After the loss its error is read, and the DestroyNotify with it, before the loop has
    // dispatched that.
    Window root = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(fl_display, t.form->NativeId(), &root, &x, &y, &w, &h, &border, &depth);
    // Should the loop not end, the test does not hang.
    if (!t.gave_up && Clock::now() - t.start > std::chrono::seconds(30)) {
      t.gave_up = true;
      Application::PostQuitMessage();
    }
  }
};

// The loop can run once per process: this is the one test that runs it.
TEST(ApplicationLoop, SaysAnXErrorOfItsOwnButNotThoseOfAWindowLostToAnotherClient) {
  PrivateXServer server("640x480x24");
  server.MakeDefault();
  ASSERT_TRUE(Application::Initialize());
  auto form = std::make_unique<TForm>(0, 0, 64, 64, "loop test");
  form->ShowMaximized();
  Turns turns;
  turns.form = form.get();
  turns.other = XOpenDisplay(nullptr);
  ASSERT_NE(turns.other, nullptr);

  testing::internal::CaptureStderr();
  Application::SetOnIdle(Turns::Idle, &turns);
  Application::Run();
  const std::string said = testing::internal::GetCapturedStderr();
  XCloseDisplay(turns.other);

  EXPECT_TRUE(turns.destroyed);
  EXPECT_FALSE(turns.gave_up) << "the loop went on";
  char text[256] = {};
  XGetErrorText(fl_display, BadPixmap, text, sizeof text);
  std::string expected;
  for (int i = 0; i < 16; ++i) {
    expected += "Lorvane: X error: " + std::string(text) + " (request " +
                std::to_string(X_FreePixmap) + ".0)\n";
  }
  expected += "Lorvane: " + std::to_string(kOwnErrors - 16) + " more X errors\n";
  EXPECT_EQ(said, expected);
}

}  // namespace
