// The viewer in a Wayland session: FLTK 1.4 would pick Wayland, where the GLX context layer has
// no X window to draw on; the viewer asks for X11 and draws into its X window (Xwayland's, in a
// real session; here an Xvfb beside a headless weston).
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xlib.h>
#include <sys/stat.h>

#include <string>

#include "support/private_x_server.h"
#include "support/test_folder.h"
#include "support/viewer_process.h"

namespace {

TEST(WaylandSession, TheViewerDrawsIntoItsXWindow) {
  if (std::string(LORVANE_FLTK_VERSION).rfind("1.3.", 0) == 0)
    GTEST_SKIP() << "FLTK " LORVANE_FLTK_VERSION " knows X11 only: no Wayland session to test";
  PrivateXServer server("640x480x24");
  server.MakeDefault();
  TestFolder runtime;
  chmod(runtime.path().c_str(), 0700);
  const std::string runtime_env = "XDG_RUNTIME_DIR=" + runtime.path();
  ViewerProcess weston({"--backend=headless", "--socket=lorvane-test", "--idle-time=0"},
                       {runtime_env}, {}, "weston");
  struct stat socket_state {};
  ASSERT_TRUE(WaitUntil(
      [&] {
        return stat((runtime / "lorvane-test").c_str(), &socket_state) == 0 || !weston.Running();
      },
      kEventLimit));
  ASSERT_TRUE(weston.Running()) << weston.Stderr();

  XConnection dpy;
  ViewerProcess viewer({}, {runtime_env, "WAYLAND_DISPLAY=lorvane-test"});
  const Window window = WaitForWindow(dpy, viewer, "Lorvane", kEventLimit);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return GeometryOf(dpy, window).mapped; }, kEventLimit));
  // The knots drawn into the X window.
  EXPECT_GT(LitPixelsAboveThePanel(dpy, window), 5000);
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
}

}  // namespace
