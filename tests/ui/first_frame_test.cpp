// The loop's first idle turn, where the viewer draws its first frame, comes once the window is
// on the screen: under a window manager, viewable and at its maximised size; a frame drawn
// before went to a window nobody saw, at a size the manager was about to change.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <FL/x.H>

#include <chrono>
#include <memory>
#include <optional>

#include "support/private_x_server.h"
#include "ui/application.h"
#include "ui/form.h"

namespace {

struct FirstTurn {
  TForm* form = nullptr;
  bool seen = false;
  XWindowAttributes attributes{};

  static void Idle(void* self, bool& done) {
    FirstTurn& t = *static_cast<FirstTurn*>(self);
    done = false;
    if (!t.seen) {
      t.seen = true;
      XGetWindowAttributes(fl_display, t.form->NativeId(), &t.attributes);
    }
    Application::PostQuitMessage();
  }
};

// One loop per process: each case is a test of its own.
void ExpectFirstTurnOnScreen(bool manager) {
  PrivateXServer server("640x480x24");
  server.MakeDefault();
  std::optional<WindowManager> openbox;
  if (manager) openbox.emplace(server.display());
  ASSERT_TRUE(Application::Initialize());
  auto form = std::make_unique<TForm>(20, 20, 200, 150, "first frame test");
  form->ShowMaximized();
  FirstTurn turn;
  turn.form = form.get();
  Application::SetOnIdle(FirstTurn::Idle, &turn);
  Application::Run();
  ASSERT_TRUE(turn.seen);
  EXPECT_EQ(turn.attributes.map_state, IsViewable);
  // Maximised: the screen's width (openbox's frame has no side borders when maximised).
  EXPECT_EQ(turn.attributes.width, 640);
  EXPECT_GT(turn.attributes.height, 400);
}

TEST(FirstTurn, ComesOnceTheWindowIsViewableUnderAWindowManager) { ExpectFirstTurnOnScreen(true); }

TEST(FirstTurn, ComesOnceTheWindowIsViewableWithoutOne) { ExpectFirstTurnOnScreen(false); }

}  // namespace
