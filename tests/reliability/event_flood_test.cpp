// The viewer binary under floods of every kind of event another client can make it get: sent
// with XSendEvent (which reaches a window whatever it selects) or made by the server at another
// client's request. Each flood lasts 3 s, from a client that flushes every 64 requests and never
// waits for an answer.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "support/private_x_server.h"
#include "support/rate_caption.h"
#include "support/shell.h"
#include "support/viewer_process.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::regex kRateCaption = RateCaptionPattern(".");

constexpr std::chrono::seconds kFloodTime{3};
constexpr int kRequestsPerFlush = 64;
constexpr int kNames = 4096;
constexpr long kResidentGrowthLimitKb = 50 * 1024;
// A close is honoured within a second on an idle machine; this allows for two loaded cores.
constexpr std::chrono::milliseconds kCloseLimit{5000};

// VmRSS of the process in kB, 0 when it cannot be read.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// What one request of a flood needs: the flooding client, the viewer's window, 4096 atoms no
// one else uses, and the request's number.
struct Atoms {
  std::vector<Atom> names;
  Atom protocols = 0, take_focus = 0, delete_window = 0;
};
struct Flood {
  Display* dpy;
  Window window;
  const Atoms& atoms;
  long i;
  Atom NewName() const { return atoms.names[static_cast<std::size_t>(i % kNames)]; }
};

void SendToViewer(const Flood& f, XEvent e) {
  e.xany.window = f.window;
  // No mask: the event goes to the window's creator, whatever it selects.
  XSendEvent(f.dpy, f.window, False, NoEventMask, &e);
}

XEvent OfType(int type) {
  XEvent e{};
  e.type = type;
  return e;
}

void Message(const Flood& f, Atom type, Atom first_word) {
  XEvent e = OfType(ClientMessage);
  e.xclient.message_type = type;
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(first_word);
  e.xclient.data.l[1] = CurrentTime;
  SendToViewer(f, e);
}

struct FloodCase {
  const char* name;
  void (*send)(const Flood& f);
};
void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

const FloodCase kFloods[] = {
    {"MessagesOfNewTypes", [](const Flood& f) { Message(f, f.NewName(), 0); }},
    {"TakeFocus", [](const Flood& f) { Message(f, f.atoms.protocols, f.atoms.take_focus); }},
    // FLTK 1.3 closes on WM_DELETE_WINDOW in the first word of a message of any type: the
    // viewer must still run after thousands of them.
    {"DeleteWindowInOtherTypes",
     [](const Flood& f) { Message(f, f.NewName(), f.atoms.delete_window); }},
    {"SyntheticFocus",
     [](const Flood& f) {
       XEvent e = OfType(f.i % 2 == 0 ? FocusIn : FocusOut);
       e.xfocus.mode = NotifyNormal;
       e.xfocus.detail = NotifyNonlinear;
       SendToViewer(f, e);
     }},
    {"SyntheticSelectionRequest",
     [](const Flood& f) {
       XEvent e = OfType(SelectionRequest);
       e.xselectionrequest.owner = f.window;
       e.xselectionrequest.requestor = f.window;
       e.xselectionrequest.selection = XA_PRIMARY;
       e.xselectionrequest.target = XA_STRING;
       e.xselectionrequest.property = f.NewName();
       XSendEvent(f.dpy, f.window, False, NoEventMask, &e);
     }},
    {"SyntheticPropertyOfNewNames",
     [](const Flood& f) {
       XEvent e = OfType(PropertyNotify);
       e.xproperty.atom = f.NewName();
       e.xproperty.state = PropertyNewValue;
       SendToViewer(f, e);
     }},
    {"SyntheticConfigureOfOneSubject",
     [](const Flood& f) {
       XEvent e = OfType(ConfigureNotify);
       e.xconfigure.event = f.window;
       e.xconfigure.width = static_cast<int>(300 + f.i % 500);
       e.xconfigure.height = static_cast<int>(200 + f.i % 400);
       SendToViewer(f, e);
     }},
    {"SyntheticMotion",
     [](const Flood& f) {
       XEvent e = OfType(MotionNotify);
       e.xmotion.x = static_cast<int>(f.i % 500);
       e.xmotion.y = static_cast<int>(f.i % 300);
       e.xmotion.same_screen = True;
       SendToViewer(f, e);
     }},
    {"SyntheticKeymap", [](const Flood& f) { SendToViewer(f, OfType(KeymapNotify)); }},
    {"SyntheticVisibility",
     [](const Flood& f) {
       XEvent e = OfType(VisibilityNotify);
       e.xvisibility.state = static_cast<int>(f.i % 3);
       SendToViewer(f, e);
     }},
    {"RealFocusPingPong",
     [](const Flood& f) {
       XSetInputFocus(f.dpy, f.i % 2 == 0 ? f.window : PointerRoot, RevertToPointerRoot,
                      CurrentTime);
     }},
    {"RealExposures",
     [](const Flood& f) {
       const int x = static_cast<int>(f.i * 37 % 500), y = static_cast<int>(f.i * 53 % 300);
       XClearArea(f.dpy, f.window, x, y, 1 + static_cast<unsigned>(f.i % 97),
                  1 + static_cast<unsigned>(f.i % 89), True);
     }},
};

// The viewer may end early under a flood that breaks it: what the flood then asks about its
// window fails, and the test's checks say so.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

class EventFloodTest : public ::testing::TestWithParam<FloodCase> {
 protected:
  void SetUp() override {
    server.MakeDefault();
    XSetErrorHandler(IgnoreXErrors);
  }
  PrivateXServer server;
};

// Every kind has a rule before the toolkit answers it (dropped, or coalesced per window): the
// picture goes on during the flood, a close after it is honoured at once with status 0, and the
// flood's events do not stay in memory.
TEST_P(EventFloodTest, FramesAndTheCloseGoOnAndMemoryStays) {
  // The sanitizers' allocator makes each event Xlib reads slower than the server makes the
  // flood's: what a flood does to the frames and to memory is measured on the plain build.
  if (LORVANE_SANITIZED)
    GTEST_SKIP() << "the viewer under the sanitizers reads slower than a flood";
  XConnection dpy;
  ViewerProcess viewer({});
  const Window window = WaitForWindow(dpy, viewer, "Lorvane", kEventLimit);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  auto caption_changes = [&] { return WaitForNewCaption(dpy, window, viewer, kRateCaption); };
  // Two rate captions: the viewer has drawn for a second and its memory has settled.
  ASSERT_TRUE(caption_changes() && caption_changes() && viewer.Running()) << viewer.Stderr();
  const long resident_before = ResidentKb(viewer.pid());

  XConnection flood;
  std::vector<std::string> name_texts;
  std::vector<char*> name_pointers;
  for (int i = 0; i < kNames; ++i) name_texts.push_back("_LORVANE_FLOOD_" + std::to_string(i));
  for (std::string& n : name_texts) name_pointers.push_back(n.data());
  Atoms atoms;
  atoms.names.resize(kNames);
  XInternAtoms(flood, name_pointers.data(), kNames, False, atoms.names.data());
  atoms.protocols = XInternAtom(flood, "WM_PROTOCOLS", False);
  atoms.take_focus = XInternAtom(flood, "WM_TAKE_FOCUS", False);
  atoms.delete_window = XInternAtom(flood, "WM_DELETE_WINDOW", False);

  const Clock::time_point start = Clock::now();
  Clock::time_point next_look = start;
  std::string caption = WindowTitle(dpy, window);
  int changes = 0;
  long requests = 0;
  while (Clock::now() - start < kFloodTime) {
    for (int i = 0; i < kRequestsPerFlush; ++i) GetParam().send({flood, window, atoms, requests++});
    XFlush(flood);
    // The caption is read on the test's other connection, ten times a second.
    if (Clock::now() >= next_look) {
      next_look += std::chrono::milliseconds(100);
      const std::string now = WindowTitle(dpy, window);
      changes += now != caption;
      caption = now;
    }
  }
  const auto flood_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  XSync(flood, False);
  ASSERT_TRUE(viewer.Running()) << viewer.Stderr();
  const long resident_at_end = ResidentKb(viewer.pid());
  // Once the flood's events are all read, its memory goes back: a viewer that keeps it reaches
  // the limit.
  const Clock::time_point end = Clock::now();
  long resident_after = resident_at_end;
  WaitUntil(
      [&] {
        resident_after = ResidentKb(viewer.pid());
        return !viewer.Running() || resident_after - resident_before < kResidentGrowthLimitKb;
      },
      kEventLimit);
  const auto recovered_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - end).count();
  ASSERT_TRUE(viewer.Running()) << viewer.Stderr();
  const Clock::time_point close = Clock::now();
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  const auto close_ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - close);
  std::printf(
      "flood: %s: %ld requests in %lld ms, %d caption changes during it; VmRSS %ld kB before, %ld "
      "kB at its end, %ld kB %lld ms after it; the close honoured after %lld ms\n",
      GetParam().name, requests, static_cast<long long>(flood_ms), changes, resident_before,
      resident_at_end, resident_after, static_cast<long long>(recovered_ms),
      static_cast<long long>(close_ms.count()));
  EXPECT_GE(changes, 1) << "no caption change during a flood of " << flood_ms << " ms";
  EXPECT_LT(resident_after - resident_before, kResidentGrowthLimitKb);
  EXPECT_LT(close_ms, kCloseLimit);
}

INSTANTIATE_TEST_SUITE_P(FromAnotherClient, EventFloodTest, ::testing::ValuesIn(kFloods),
                         [](const ::testing::TestParamInfo<FloodCase>& info) {
                           return info.param.name;
                         });

// Automation sends keys with XSendEvent (`xdotool key --window`): the gate keeps them. `s`
// turns anaglyph on: the picture gets pixels of one eye's colour only.
TEST(SyntheticKeys, StillReachTheViewer) {
  PrivateXServer server;
  server.MakeDefault();
  XConnection dpy;
  ViewerProcess viewer({});
  const Window window = WaitForWindow(dpy, viewer, "Lorvane [", kEventLimit);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  auto anaglyph = [&] {
    const Image image = Capture(dpy, window);
    int red = 0, cyan = 0;
    for (std::uint32_t p : image.pixels) {
      red += RedOnly(p);
      cyan += CyanOnly(p);
    }
    return red > 100 && cyan > 100;
  };
  ASSERT_FALSE(anaglyph());
  int status = -1;
  Shell("xdotool key --window " + std::to_string(window) + " s", &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(WaitUntil(anaglyph, kEventLimit));
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
}

}  // namespace
