// The viewer binary against other X clients that send it nonsense: a window manager whose
// answers cannot be true, and floods of events of which only the last one matters.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <climits>
#include <regex>
#include <thread>

#include "support/private_x_server.h"
#include "support/rate_caption.h"
#include "support/viewer_process.h"

namespace {

const std::regex kRateCaption = RateCaptionPattern(".");

// The form's restored bounds: where the window stays when a window manager is said to run
// but does not maximise it.
constexpr WindowGeometry kRestored{319, 254, 578, 428, true};

// A window manager only in name: it says it maximises and tells frame extents, answers every
// _NET_REQUEST_FRAME_EXTENTS with the extents it was given, and manages nothing (windows map
// as they asked, and stay unmaximised).
class FakeWindowManager {
 public:
  FakeWindowManager(const std::string& display, const std::array<long, 4>& extents)
      : dpy_(XOpenDisplay(display.c_str())), extents_(extents) {
    if (dpy_ == nullptr) throw std::runtime_error("cannot open " + display);
    const Window root = DefaultRootWindow(dpy_);
    check_ = XCreateSimpleWindow(dpy_, root, -10, -10, 1, 1, 0, 0, 0);
    const Atom check = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
    for (Window w : {root, check_}) {
      XChangeProperty(dpy_, w, check, XA_WINDOW, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&check_), 1);
    }
    const long supported[] = {
        static_cast<long>(XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
        static_cast<long>(XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_HORZ", False)),
        static_cast<long>(XInternAtom(dpy_, "_NET_REQUEST_FRAME_EXTENTS", False))};
    XChangeProperty(dpy_, root, XInternAtom(dpy_, "_NET_SUPPORTED", False), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(supported), 3);
    // The request is sent to the root window for substructure listeners.
    XSelectInput(dpy_, root, SubstructureNotifyMask);
    XSync(dpy_, False);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeWindowManager() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(dpy_);
  }
  FakeWindowManager(const FakeWindowManager&) = delete;
  FakeWindowManager& operator=(const FakeWindowManager&) = delete;

  int answered() const { return answered_; }

 private:
  void Serve() {
    const Atom request = XInternAtom(dpy_, "_NET_REQUEST_FRAME_EXTENTS", False);
    const Atom extents = XInternAtom(dpy_, "_NET_FRAME_EXTENTS", False);
    while (!stop_) {
      if (XPending(dpy_) == 0) {
        pollfd connection{ConnectionNumber(dpy_), POLLIN, 0};
        poll(&connection, 1, 50);
        continue;
      }
      XEvent event;
      XNextEvent(dpy_, &event);
      if (event.type != ClientMessage || event.xclient.message_type != request) continue;
      XChangeProperty(dpy_, event.xclient.window, extents, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(extents_.data()), 4);
      XFlush(dpy_);
      ++answered_;
    }
  }

  Display* dpy_;
  Window check_ = 0;
  std::array<long, 4> extents_;
  std::atomic<bool> stop_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

struct ExtentsCase {
  const char* name;
  std::array<long, 4> extents;  // left, right, top, bottom
  WindowGeometry client;        // where the viewer puts its window
};
void PrintTo(const ExtentsCase& c, std::ostream* out) { *out << c.name; }

// A viewer that ends early takes its window with it: what the test then asks about the window
// fails, and the test's checks say so instead of Xlib's default handler ending the test.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class FrameExtentsTest : public ::testing::TestWithParam<ExtentsCase> {
 protected:
  void SetUp() override {
    server.MakeDefault();
    XSetErrorHandler(IgnoreXErrors);
  }
  PrivateXServer server;
};

// Extents that leave no client of at least 1x1 inside the bounds, or whose sums overflow, are
// taken as no answer: the client has the bounds. Sound ones still place the client inside.
TEST_P(FrameExtentsTest, AppliedOnlyWhenTheyLeaveAClientInsideTheBounds) {
  const ExtentsCase& c = GetParam();
  FakeWindowManager manager(server.display(), c.extents);
  XConnection dpy;
  ViewerProcess viewer({});
  const Window window = WaitForWindow(dpy, viewer, "Lorvane", kEventLimit);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  ASSERT_TRUE(WaitUntil(
      [&] { return !viewer.Running() || std::regex_match(WindowTitle(dpy, window), kRateCaption); },
      kEventLimit));
  ASSERT_TRUE(viewer.Running()) << viewer.Stderr();
  EXPECT_EQ(manager.answered(), 1);
  const WindowGeometry g = GeometryOf(dpy, window);
  EXPECT_EQ(g.x, c.client.x);
  EXPECT_EQ(g.y, c.client.y);
  EXPECT_EQ(g.width, c.client.width);
  EXPECT_EQ(g.height, c.client.height);
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  EXPECT_EQ(viewer.Stderr().find("runtime error"), std::string::npos) << viewer.Stderr();
}

INSTANTIATE_TEST_SUITE_P(
    FromAFakeWindowManager, FrameExtentsTest,
    ::testing::Values(ExtentsCase{"IntMax", {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, kRestored},
                      ExtentsCase{"Hundred_thousand", {100000, 100000, 100000, 100000}, kRestored},
                      ExtentsCase{"WiderThanTheBounds", {300, 300, 200, 200}, kRestored},
                      ExtentsCase{
                          "AClientOfOnePixel", {300, 277, 200, 227}, {619, 454, 1, 1, true}},
                      ExtentsCase{"AFrame", {4, 6, 24, 2}, {323, 278, 568, 402, true}}),
    [](const ::testing::TestParamInfo<ExtentsCase>& info) { return info.param.name; });

}  // namespace
