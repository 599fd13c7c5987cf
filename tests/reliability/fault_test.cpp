// The viewer binary on machines whose GL is broken in ways a user meets: no GLU library, and a
// screen that has no GL visual for the window.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "support/error_box.h"
#include "support/private_x_server.h"
#include "support/viewer_process.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The viewer's window once it shows its rate caption; 0 when none came.
Window WaitForRateCaption(Display* dpy, ViewerProcess& viewer) {
  return WaitForWindow(dpy, viewer, "Lorvane [", seconds(30));
}

bool CanHideLibraries() {
  return geteuid() == 0 && std::system("unshare -m true 2>/dev/null") == 0;
}

// Runs the viewer in a private mount namespace where every copy of libGLU.so.1 the loader
// would find is an empty file, so dlopen fails on it.
const std::vector<std::string> kWithoutLibGlu = {
    "unshare", "-m", "sh", "-c",
    "for f in $(ldconfig -p | awk '/libGLU\\.so\\.1 /{print $NF}'); do "
    "mount --bind /dev/null \"$(readlink -f \"$f\")\"; done; exec \"$0\" \"$@\""};

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override { server.MakeDefault(); }
  PrivateXServer server;
};

TEST_F(FaultTest, WithoutLibGluTheViewerRunsAndShowsGlErrorsByCode) {
  if (!CanHideLibraries()) GTEST_SKIP() << "hiding libGLU needs a private mount namespace (root)";
  XConnection dpy;
  ViewerProcess viewer({}, {}, kWithoutLibGlu);
  const Window window = WaitForRateCaption(dpy, viewer);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  EXPECT_NE(viewer.Stderr().find("Lorvane: GLU: "), std::string::npos) << viewer.Stderr();

  // The error shows from the frame after the refused call until the next rate caption, at
  // most 500 ms later; any key makes the viewer send its projection again.
  const auto error_shows = [&](std::chrono::milliseconds time) {
    return WaitUntil(
        [&] {
          if (WindowTitle(dpy, window) == "GL error 0x0501") return true;
          PressKeysym(dpy, window, 'x');
          return WaitUntil([&] { return WindowTitle(dpy, window) == "GL error 0x0501"; },
                           milliseconds(300));
        },
        time);
  };
  // 44 steps down from 45 degrees leave a narrow but valid frustum; the 45th makes it flat,
  // and GL refuses it.
  TypeText(dpy, window, std::string(44, 'c'));
  EXPECT_FALSE(error_shows(seconds(2))) << WindowTitle(dpy, window);
  PressKeysym(dpy, window, 'c');
  EXPECT_TRUE(error_shows(seconds(20))) << WindowTitle(dpy, window);
  ASSERT_TRUE(viewer.Running()) << viewer.Stderr();

  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(seconds(10)), 0) << viewer.Stderr();
}

struct ScreenCase {
  const char* screen;
  bool has_gl_visual;
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.screen; }

class ScreenDepthTest : public ::testing::TestWithParam<ScreenCase> {};

// Mesa's GLX offers no config for an 8-bit colour-mapped or a 15-bit screen; a 16-bit screen
// has one, and there the viewer runs.
TEST_P(ScreenDepthTest, WithoutAGlVisualTheContextErrorBoxShowsAndTheExitIsClean) {
  PrivateXServer server(GetParam().screen);
  server.MakeDefault();
  XConnection dpy;
  ViewerProcess viewer({});
  if (GetParam().has_gl_visual) {
    const Window window = WaitForRateCaption(dpy, viewer);
    ASSERT_NE(window, 0u) << viewer.Stderr();
    RequestClose(dpy, window);
    EXPECT_EQ(viewer.WaitExit(seconds(10)), 0) << viewer.Stderr();
    return;
  }
  ExpectErrorBoxThenExitZero(dpy, viewer, "Lorvane: Error creating Rendering Context!");
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenDepthTest,
                         ::testing::Values(ScreenCase{"640x480x8", false},
                                           ScreenCase{"640x480x15", false},
                                           ScreenCase{"640x480x16", true}),
                         [](const auto& info) {
                           std::string name = info.param.screen;
                           return "Depth" + name.substr(name.rfind('x') + 1);
                         });

}  // namespace
