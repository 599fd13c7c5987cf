// The viewer binary against other X clients that send it nonsense: a window manager whose
// answers cannot be true, and floods of events of which only the last one matters.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fstream>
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

// VmRSS of the process in kB, 0 when it cannot be read.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// One request of a flood from another client; i counts the requests.
using FloodRequest = void (*)(Display* dpy, Window window, Atom state, long i);

struct FloodCase {
  const char* name;
  FloodRequest send;
};
void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

void ChangeState(Display* dpy, Window window, Atom state, long i) {
  // Maximised one way or not at all, by turns: FLTK reads the property on each change.
  const Atom value = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", True);
  XChangeProperty(dpy, window, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&value), static_cast<int>(i % 2));
}

void Resize(Display* dpy, Window window, Atom, long i) {
  XResizeWindow(dpy, window, static_cast<unsigned>(600 + i % 400),
                static_cast<unsigned>(400 + i % 300));
}

void ChangeWorkArea(Display* dpy, Window, Atom, long i) {
  // The whole screen, or one pixel less: FLTK reads the work area on each change.
  const long area[4] = {0, 0, 1280, 1024 - i % 2};
  XChangeProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_WORKAREA", False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(area),
                  4);
}

// The flood goes on until the caption has changed this often, for at least kFloodTime; only a
// viewer that is frozen by it reaches kFloodLimit (the caption changes every 500 ms).
constexpr int kCaptionChanges = 2;
constexpr std::chrono::seconds kFloodTime{1};
constexpr std::chrono::seconds kFloodLimit = kEventLimit;
constexpr long kResidentGrowthLimitKb = 20 * 1024;

class FloodTest : public ::testing::TestWithParam<FloodCase> {
 protected:
  void SetUp() override {
    server.MakeDefault();
    XSetErrorHandler(IgnoreXErrors);
  }
  PrivateXServer server;
};

// Events of which only the last one matters are coalesced before the toolkit answers them: the
// picture goes on during the flood, the close after it is honoured, and the queue of the
// flood's events does not stay in memory.
TEST_P(FloodTest, FramesAndTheCloseGoOnAndMemoryStays) {
  // The sanitizers' allocator makes each event Xlib reads slower than the server makes the
  // flood's: the viewer reads for as long as the flood lasts. What a flood does to the frames
  // and to memory is measured on the plain build.
  if (LORVANE_SANITIZED)
    GTEST_SKIP() << "the viewer under the sanitizers reads slower than a flood";
  using Clock = std::chrono::steady_clock;
  XConnection dpy;
  ViewerProcess viewer({});
  const Window window = WaitForWindow(dpy, viewer, "Lorvane", kEventLimit);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  auto caption_changes = [&] { return WaitForNewCaption(dpy, window, viewer, kRateCaption); };
  // Two rate captions: the viewer has drawn for a second and its memory has settled.
  ASSERT_TRUE(caption_changes() && caption_changes() && viewer.Running()) << viewer.Stderr();
  const long resident_before = ResidentKb(viewer.pid());

  XConnection flood;
  const Atom state = XInternAtom(flood, "_NET_WM_STATE", False);
  const Clock::time_point start = Clock::now();
  std::string caption = WindowTitle(dpy, window);
  int changes = 0;
  long requests = 0;
  for (Clock::duration elapsed{};
       (elapsed < kFloodTime || changes < kCaptionChanges) && elapsed < kFloodLimit;
       elapsed = Clock::now() - start) {
    for (int i = 0; i < 256; ++i) GetParam().send(flood, window, state, requests++);
    XFlush(flood);
    const std::string now = WindowTitle(dpy, window);
    changes += now != caption;
    caption = now;
  }
  XSync(flood, False);
  const auto flood_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  EXPECT_GE(changes, kCaptionChanges) << "caption changes during a flood of " << flood_ms << " ms";

  // The flood's events are all read once the caption changes again.
  ASSERT_TRUE(caption_changes() && viewer.Running()) << viewer.Stderr();
  const long resident_after = ResidentKb(viewer.pid());
  const Clock::time_point close = Clock::now();
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  const auto close_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - close).count();
  std::printf(
      "flood: %s: %ld requests in %lld ms, %d caption changes during it; VmRSS %ld kB before, "
      "%ld kB after; the close honoured after %lld ms\n",
      GetParam().name, requests, static_cast<long long>(flood_ms), changes, resident_before,
      resident_after, static_cast<long long>(close_ms));
  EXPECT_LT(resident_after - resident_before, kResidentGrowthLimitKb);
}

INSTANTIATE_TEST_SUITE_P(FromAnotherClient, FloodTest,
                         ::testing::Values(FloodCase{"WindowState", ChangeState},
                                           FloodCase{"Resize", Resize},
                                           FloodCase{"RootWorkArea", ChangeWorkArea}),
                         [](const ::testing::TestParamInfo<FloodCase>& info) {
                           return info.param.name;
                         });

}  // namespace
