// The viewer binary under a long stream of random real input, as a user who leaves it running
// and plays with it: every key, drags with every button, resizes down to 1 x 1, minimise and
// restore, maximise and restore, anaglyph and panel toggled, then a close. It must never die,
// never stall, exit with status 0, and hold its resident memory.
//
//   LORVANE_SOAK_SECONDS  length of the measured random part (60 by default, 30 under Wine)
//   LORVANE_SOAK_WARMUP_SECONDS  random input before the memory baseline (10 by default, 5
//                         under Wine)
//   LORVANE_SOAK_SEED     the seed to replay (printed by every run)
//   LORVANE_SOAK_RSS=0    skips the memory check (a sanitizer's quarantine grows on purpose)
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/private_x_server.h"
#include "support/shell.h"
#include "support/viewer_process.h"
#include "support/wine_programs.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 1024;
// The rate caption is rewritten every 500 ms, after a frame of at most a second or so on two
// loaded cores; twenty seconds without a new caption is a stall.
constexpr auto kMaxCaptionGap = seconds(20);
constexpr long kMaxGrowthKb = 1024;

long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  return std::strtol(text, nullptr, 10);
}

// VmRSS of the process in kB, 0 when it cannot be read.
long ResidentKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Requests on windows that are unmapped or gone (focus on an iconified window, say) fail with
// an X error; for the test's own connection these mean nothing, and Xlib's default would end
// the test.
int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }

struct Counts {
  long key_events = 0;
  long pointer_events = 0;
  long window_requests = 0;
  long Total() const { return key_events + pointer_events + window_requests; }
};

// Sends the input and window requests, and watches the viewer's caption in between.
class Soak {
 public:
  // wine: the viewer is lorvane.exe under Wine.
  Soak(Display* dpy, Window window, bool managed, bool wine, std::uint32_t seed)
      : dpy_(dpy), window_(window), managed_(managed), wine_(wine), rng_(seed) {
    XSelectInput(dpy_, window_, PropertyChangeMask | StructureNotifyMask);
    caption_ = WindowTitle(dpy_, window_);
    last_change_ = Clock::now();
  }

  // One of each kind of action, so that everything the viewer allocates once exists before
  // the memory baseline.
  void WarmUp() {
    for (char c : std::string("bcdfgrvtt")) Key(static_cast<unsigned char>(c));
    Key('s');  // anaglyph on: the pixel buffer is made now
    Settle(milliseconds(500));
    for (int button = 1; button <= 3; ++button) Drag(button);
    Resize(1, 1);
    Settle(milliseconds(300));
    Resize(640, 480);
    Minimise();
    Settle(milliseconds(300));
    Restore();
    ToggleMaximised();
    Settle(milliseconds(300));
    ToggleMaximised();
    Key('s');
    Key('r');
  }

  void RandomAction() {
    const int roll = Uniform(0, 99);
    if (roll < 40) {
      static const char kViewerKeys[] = "bcdfgrstv";
      Key(static_cast<unsigned char>(kViewerKeys[Uniform(0, 8)]));
    } else if (roll < 55) {
      OtherKey();
    } else if (roll < 70) {
      Drag(Uniform(1, 3));
    } else if (roll < 78) {
      Resize(Uniform(0, 3) == 0 ? 1 : Uniform(1, kScreenWidth),
             Uniform(0, 3) == 0 ? 1 : Uniform(1, kScreenHeight));
    } else if (roll < 83) {
      if (minimised_) {
        Restore();
      } else {
        Minimise();
      }
    } else if (roll < 88) {
      ToggleMaximised();
    } else if (roll < 92) {
      CameraExtreme();
    } else {
      Settle(milliseconds(Uniform(20, 300)));
    }
    Settle(milliseconds(Uniform(0, 5)));
  }

  // The resident memory in the state every sample is taken in: mapped, at the least size the
  // window can have, and in anaglyph mode. The GL driver's memory for the frame in flight comes
  // and goes with every frame, and a mono frame after anaglyph ones keeps the left eye's last
  // frame memory at whatever stage it stopped (about 21 MB); anaglyph frames free both eyes'
  // between frames, so the least of two seconds of readings is what the viewer holds. The
  // state is reached step by step, each step waited for and the mode seen in the picture,
  // never assumed; 0 when the viewer cannot be brought there (RestFault() says why).
  long ResidentKbAtRest(pid_t pid) {
    // Keys reach the window only once it is viewable (and focused) again, whatever the random
    // input left it in. openbox may answer the client's own map of an iconified window by
    // marking it as demanding attention instead, but honours a pager's activation.
    // A user's Escape, until the window manager lets go of the keyboard (random input can
    // leave one of openbox's menus open, or a move by keys going on), or no key reaches the
    // viewer.
    if (!SettleUntil([&] {
          if (KeyboardFree()) return true;
          PressKeysym(dpy_, 0, XK_Escape);
          return false;
        })) {
      return Fault("the keyboard stayed grabbed");
    }
    if (managed_) {
      // A pager shows the window's desktop first (openbox's menus can send it to another one,
      // and it activates no window there).
      const long desktop = CardinalOf(window_, "_NET_WM_DESKTOP");
      if (desktop >= 0 && desktop != 0xFFFFFFFFL) {
        SendMessage("_NET_CURRENT_DESKTOP", desktop, CurrentTime, 0, 0, 0, DefaultRootWindow(dpy_));
      }
      SendMessage("_NET_ACTIVE_WINDOW", 2, CurrentTime, 0, 0, 0);
    } else {
      XMapWindow(dpy_, window_);
      ++counts_.window_requests;
    }
    XSync(dpy_, False);
    minimised_ = false;
    if (!SettleUntil([&] { return GeometryOf(dpy_, window_).mapped; })) {
      return Fault("the window never showed again");
    }
    if (managed_) {
      // Maximised and restored through the window manager, each change waited for: a window
      // that maximised itself (Wine's, zoomed by Win32 under openbox) takes a size only then.
      SendState(1, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      if (!SettleUntil([&] { return Maximised(); })) return Fault("the window never maximised");
      if (!WaitForTheViewersAnswer()) return Fault("no new rate caption once maximised");
      SendState(0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      if (!SettleUntil([&] { return !Maximised(); })) return Fault("the window stayed maximised");
      if (!WaitForTheViewersAnswer()) return Fault("no new rate caption once restored");
      maximised_ = false;
    }
    MoveResize(320, 240);
    if (!SettleUntil([&] {
          const WindowGeometry g = GeometryOf(dpy_, window_);
          return g.mapped && g.width == 320 && g.height == 240;
        })) {
      return Fault("the window never showed at 320 x 240");
    }
    Key('r');
    if (!ShowsAnaglyph()) {
      if (!rest_fault_.empty()) return 0;
      Key('s');
      if (!ShowsAnaglyph()) {
        return rest_fault_.empty() ? Fault("no anaglyph after a reset and an \"s\"") : 0;
      }
    }
    MoveResize(1, 1);
    WindowGeometry rest;
    if (!SettleUntil([&] {
          rest = GeometryOf(dpy_, window_);
          return rest.mapped && rest.width < 320 && rest.height < 240;
        })) {
      return Fault("the window never shrank from 320 x 240");
    }
    if (!WaitForTheViewersAnswer()) return Fault("no new rate caption once shrunk");
    rest = GeometryOf(dpy_, window_);
    if (rest_width_ == 0) {
      rest_width_ = rest.width;
      rest_height_ = rest.height;
    } else if (rest.width != rest_width_ || rest.height != rest_height_) {
      return Fault("the window rests at " + std::to_string(rest.width) + " x " +
                   std::to_string(rest.height) + ", not at the baseline's " +
                   std::to_string(rest_width_) + " x " + std::to_string(rest_height_));
    }
    Settle(milliseconds(1000));
    long least = 0;
    for (int i = 0; i < 400; ++i) {
      const long kb = ResidentKb(pid);
      if (kb > 0 && (least == 0 || kb < least)) least = kb;
      Settle(milliseconds(5));
    }
    return least;
  }

  const std::string& RestFault() const { return rest_fault_; }
  // The size the window rests at, and the fewest anaglyph pixels a rest picture showed.
  int RestWidth() const { return rest_width_; }
  int RestHeight() const { return rest_height_; }
  int LeastAnaglyphPixels() const { return least_anaglyph_pixels_; }

  // Lets the viewer run while the caption is watched.
  void Settle(milliseconds time) {
    const auto end = Clock::now() + time;
    do {
      Watch();
      std::this_thread::sleep_for(std::min<Clock::duration>(milliseconds(10), time));
    } while (Clock::now() < end);
  }

  // Reads every caption change the server has reported.
  void Watch() {
    XSync(dpy_, False);
    bool title_changed = false;
    while (XPending(dpy_) > 0) {
      XEvent event;
      XNextEvent(dpy_, &event);
      if (event.type == PropertyNotify) title_changed = true;
    }
    const auto now = Clock::now();
    if (title_changed) {
      std::string caption = WindowTitle(dpy_, window_);
      if (caption != caption_) {
        caption_ = std::move(caption);
        ++caption_changes_;
        max_gap_ = std::max(max_gap_, now - last_change_);
        last_change_ = now;
      }
    }
  }

  // The longest time the caption stood still, up to now.
  Clock::duration MaxGap() const { return std::max(max_gap_, Clock::now() - last_change_); }
  long CaptionChanges() const { return caption_changes_; }
  const std::string& Caption() const { return caption_; }
  const Counts& Sent() const { return counts_; }

 private:
  int Uniform(int low, int high) {
    return low + static_cast<int>(rng_() % static_cast<std::uint32_t>(high - low + 1));
  }

  // One key, to the viewer unless it is minimised (focus on an unmapped window fails).
  void Key(KeySym keysym) {
    counts_.key_events += PressKeysym(dpy_, minimised_ ? 0 : window_, keysym);
    Watch();
  }

  void OtherKey() {
    // F10 and Alt alone are the Windows keys to a menu bar, which the form does not have.
    static const KeySym kSpecial[] = {XK_Escape, XK_Return, XK_Tab, XK_F10, XK_Alt_L};
    static const char kPrintable[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZaehijklmnopquwxyz0123456789!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~ ";
    if (Uniform(0, 4) == 0) {
      Key(kSpecial[Uniform(0, 4)]);
    } else {
      Key(static_cast<unsigned char>(kPrintable[Uniform(0, sizeof kPrintable - 2)]));
    }
  }

  // Press inside the window, wander (often out of it, and to the screen's edges), release.
  void Drag(int button) {
    if (minimised_) return;
    const WindowGeometry g = GeometryOf(dpy_, window_);
    if (g.width <= 0 || g.height <= 0) return;
    int x = std::clamp(g.x + Uniform(0, g.width - 1), 0, kScreenWidth - 1);
    int y = std::clamp(g.y + Uniform(0, g.height - 1), 0, kScreenHeight - 1);
    MovePointer(dpy_, x, y);
    PressButton(dpy_, button, true);
    const int steps = Uniform(1, 20);
    for (int i = 0; i < steps; ++i) {
      const int reach = Uniform(0, 4) == 0 ? 800 : 40;
      x = std::clamp(x + Uniform(-reach, reach), 0, kScreenWidth - 1);
      y = std::clamp(y + Uniform(-reach, reach), 0, kScreenHeight - 1);
      MovePointer(dpy_, x, y);
      Watch();
    }
    PressButton(dpy_, button, false);
    counts_.pointer_events += steps + 3;
    Watch();
  }

  void Resize(int width, int height) {
    const int x = Uniform(0, kScreenWidth - width);
    const int y = Uniform(0, kScreenHeight - height);
    MoveResize(width, height, x, y);
  }

  void MoveResize(int width, int height, int x = 0, int y = 0) {
    if (managed_) {
      // A maximised window keeps its size under the window manager: restore it first.
      if (maximised_) SendState(0, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      maximised_ = false;
      // Gravity from the hints, x, y, width and height given, from a pager.
      SendMessage("_NET_MOVERESIZE_WINDOW", 0 | 0xf00 | 2 << 12, x, y, width, height);
    } else {
      XMoveResizeWindow(dpy_, window_, x, y, static_cast<unsigned>(width),
                        static_cast<unsigned>(height));
      ++counts_.window_requests;
    }
    XSync(dpy_, False);
    Watch();
  }

  // Under Wine the viewer's own loop answers what the window manager did, and may change it:
  // Wine 10 gives the Win32 window its least width (115 x 1 where openbox made it 1 x 1), and
  // asks for the maximised state again where Win32 had not yet seen it come before it went. A
  // state read before that answer is not the one the window keeps: two new rate captions show
  // a whole turn of the viewer's loop after the change.
  bool WaitForTheViewersAnswer() {
    if (!wine_) return true;
    const long changes = caption_changes_;
    return SettleUntil([&] { return caption_changes_ >= changes + 2; });
  }

  // After a reset of the camera, an anaglyph picture has red and cyan fringes; a mono one is
  // grey.
  bool ShowsAnaglyph() {
    // Two new rate captions: a whole frame drawn after the last key.
    const long changes = caption_changes_;
    if (!SettleUntil([&] { return caption_changes_ >= changes + 2; })) {
      Fault("no new rate caption at rest");
      return false;
    }
    XSync(dpy_, False);
    const Image image = Capture(dpy_, window_);
    int coloured = 0;
    for (std::uint32_t p : image.pixels) coloured += RedOnly(p) || CyanOnly(p);
    if (coloured <= 50) return false;
    if (least_anaglyph_pixels_ == 0 || coloured < least_anaglyph_pixels_) {
      least_anaglyph_pixels_ = coloured;
    }
    return true;
  }

  // Lets the viewer run until the test holds; false when it never did.
  bool SettleUntil(const std::function<bool()>& done) {
    const auto give_up = Clock::now() + kEventLimit;
    while (!done()) {
      if (Clock::now() >= give_up) return false;
      Settle(milliseconds(20));
    }
    return true;
  }

  // True when no other client holds the keyboard.
  bool KeyboardFree() {
    const int grab = XGrabKeyboard(dpy_, DefaultRootWindow(dpy_), False, GrabModeAsync,
                                   GrabModeAsync, CurrentTime);
    if (grab == GrabSuccess) XUngrabKeyboard(dpy_, CurrentTime);
    XSync(dpy_, False);
    return grab != AlreadyGrabbed;
  }

  // A CARDINAL property of a window, -1 when it has none.
  long CardinalOf(Window window, const char* name) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    long value = -1;
    if (XGetWindowProperty(dpy_, window, XInternAtom(dpy_, name, False), 0, 1, False, XA_CARDINAL,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr && count == 1) {
      value = static_cast<long>(*reinterpret_cast<const unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return value;
  }

  // The window manager's maximised state, both ways, as the window's _NET_WM_STATE says.
  bool Maximised() {
    const Atom vert = XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    const Atom horz = XInternAtom(dpy_, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    int found = 0;
    if (XGetWindowProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_STATE", False), 0, 16, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      for (unsigned long i = 0; i < count; ++i) {
        const Atom a = reinterpret_cast<const Atom*>(data)[i];
        found += a == vert || a == horz;
      }
    }
    if (data != nullptr) XFree(data);
    return found == 2;
  }

  // Says what went wrong at rest, with the window's geometry and its states then; 0.
  long Fault(const std::string& what) {
    const WindowGeometry g = GeometryOf(dpy_, window_);
    rest_fault_ = what + ": the window " + (g.mapped ? "viewable" : "not viewable") + " at " +
                  std::to_string(g.x) + ", " + std::to_string(g.y) + ", " +
                  std::to_string(g.width) + " x " + std::to_string(g.height) + ", states";
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy_, window_, XInternAtom(dpy_, "_NET_WM_STATE", False), 0, 16, False,
                           XA_ATOM, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(dpy_, reinterpret_cast<const Atom*>(data)[i]);
        rest_fault_ += std::string(" ") + (name != nullptr ? name : "?");
        if (name != nullptr) XFree(name);
      }
    }
    if (data != nullptr) XFree(data);
    rest_fault_ += ", on desktop " + std::to_string(CardinalOf(window_, "_NET_WM_DESKTOP")) +
                   " of which " +
                   std::to_string(CardinalOf(DefaultRootWindow(dpy_), "_NET_CURRENT_DESKTOP")) +
                   " is shown, caption \"" + Caption() + "\"";
    // A window manager's menu or move is a grab of the keyboard, and an override-redirect window.
    rest_fault_ += KeyboardFree() ? ", the keyboard free" : ", the keyboard grabbed";
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned n = 0;
    int popups = 0;
    if (XQueryTree(dpy_, DefaultRootWindow(dpy_), &root, &parent, &children, &n) != 0) {
      for (unsigned i = 0; i < n; ++i) {
        XWindowAttributes a{};
        if (XGetWindowAttributes(dpy_, children[i], &a) && a.override_redirect &&
            a.map_state == IsViewable && a.width > 1) {
          ++popups;
        }
      }
    }
    if (children != nullptr) XFree(children);
    rest_fault_ += ", " + std::to_string(popups) + " override-redirect windows shown";
    return 0;
  }

  void Minimise() {
    if (managed_) {
      XIconifyWindow(dpy_, window_, DefaultScreen(dpy_));
    } else {
      XUnmapWindow(dpy_, window_);  // what a window manager does to iconify
    }
    ++counts_.window_requests;
    minimised_ = true;
    XSync(dpy_, False);
    Watch();
  }

  void Restore() {
    if (managed_ && Uniform(0, 1) == 0) {
      SendMessage("_NET_ACTIVE_WINDOW", 2, CurrentTime, 0, 0, 0);
    } else {
      XMapWindow(dpy_, window_);
      ++counts_.window_requests;
    }
    minimised_ = false;
    XSync(dpy_, False);
    Watch();
  }

  void ToggleMaximised() {
    if (managed_) {
      SendState(2, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
      maximised_ = !maximised_;
    } else {
      // No window manager to ask: the size a maximised window would have.
      XMoveResizeWindow(dpy_, window_, 0, 0, kScreenWidth, kScreenHeight);
      ++counts_.window_requests;
    }
    XSync(dpy_, False);
    Watch();
  }

  // Runs a camera value to where its maths breaks: aperture 0 (GL refuses the flat frustum),
  // focal distance 0 (no stereo frustum), a negative eye separation; a reset follows later.
  void CameraExtreme() {
    static const struct {
      char key;
      int presses;
    } kRuns[] = {{'c', 45}, {'c', 60}, {'b', 80}, {'b', 120}, {'v', 110}, {'d', 200}};
    const auto& run = kRuns[Uniform(0, 5)];
    for (int i = 0; i < run.presses; ++i) Key(static_cast<unsigned char>(run.key));
    Settle(milliseconds(Uniform(100, 800)));
  }

  void SendMessage(const char* type, long l0, long l1, long l2, long l3, long l4,
                   Window about = 0) {
    SendToWindowManager(dpy_, about != 0 ? about : window_, type, {l0, l1, l2, l3, l4});
    ++counts_.window_requests;
  }

  // action: 0 remove, 1 add, 2 toggle; from a pager.
  void SendState(long action, const char* first, const char* second) {
    SendMessage("_NET_WM_STATE", action, static_cast<long>(XInternAtom(dpy_, first, False)),
                static_cast<long>(XInternAtom(dpy_, second, False)), 2, 0);
    XSync(dpy_, False);
  }

  Display* dpy_;
  Window window_;
  bool managed_;
  bool wine_;
  std::mt19937 rng_;
  bool minimised_ = false;
  bool maximised_ = true;  // the viewer maximises itself at start
  std::string caption_;
  long caption_changes_ = 0;
  std::string rest_fault_;
  int rest_width_ = 0, rest_height_ = 0;
  int least_anaglyph_pixels_ = 0;
  Clock::time_point last_change_;
  Clock::duration max_gap_{};
  Counts counts_;
};

struct SoakCase {
  const char* name;
  bool window_manager;
  bool wine = false;  // lorvane.exe with -stereo under Wine (tests/wine builds this file too)
};

#ifdef LORVANE_WINE_RUN
// Through scripts/wine-run.sh in the Wine prefix of these tests, its server held for the test.
std::vector<std::string> WineLauncher() { return {LORVANE_WINE_RUN, LORVANE_WINE_PREFIX}; }
std::unique_ptr<HeldWineServer> HoldWineServer() {
  return std::make_unique<HeldWineServer>(LORVANE_WINE_RUN, LORVANE_WINE_PREFIX);
}
#else
std::vector<std::string> WineLauncher() { return {}; }
std::unique_ptr<HeldWineServer> HoldWineServer() { return nullptr; }
#endif

void PrintTo(const SoakCase& c, std::ostream* out) { *out << c.name; }

class SoakTest : public ::testing::TestWithParam<SoakCase> {};

TEST_P(SoakTest, RandomInputNeverKillsStallsOrGrowsTheViewer) {
  // Under Wine, shorter: the Windows edition's soak runs beside the Linux one in CI.
  const bool wine = GetParam().wine;
  const long soak_seconds = EnvNumber("LORVANE_SOAK_SECONDS", wine ? 30 : 60);
  const auto seed = static_cast<std::uint32_t>(EnvNumber("LORVANE_SOAK_SEED", 20250101));
  const long warmup_seconds = EnvNumber("LORVANE_SOAK_WARMUP_SECONDS", wine ? 5 : 10);
  const bool check_memory = EnvNumber("LORVANE_SOAK_RSS", 1) != 0;
  std::printf("soak: %s, seed %u, %ld s (LORVANE_SOAK_SEED and LORVANE_SOAK_SECONDS replay it)\n",
              GetParam().name, seed, soak_seconds);

  PrivateXServer server("1280x1024x24");
  server.MakeDefault();
  std::unique_ptr<WindowManager> openbox;
  if (GetParam().window_manager) openbox = std::make_unique<WindowManager>(server.display());
  XConnection dpy;
  XSetErrorHandler(IgnoreXErrors);

  // glibc's dynamic thresholds would keep the driver's freed frame buffers resident, as a
  // high-water mark that depends on the order the window sizes came in; fixed ones hand them
  // back, so that what stays resident is what is live.
  // Under Wine the same tunables reach the Linux side's glibc, which the GL driver allocates
  // from: memory is measured like with like.
  const std::unique_ptr<HeldWineServer> wine_server = wine ? HoldWineServer() : nullptr;
  ViewerProcess viewer(wine ? std::vector<std::string>{"-stereo"} : std::vector<std::string>{},
                       {"GLIBC_TUNABLES=glibc.malloc.mmap_threshold=65536:"
                        "glibc.malloc.trim_threshold=65536:glibc.malloc.top_pad=0"},
                       wine ? WineLauncher() : std::vector<std::string>{});
  const Window window = WaitForWindow(dpy, viewer, "Lorvane [", kEventLimit);
  ASSERT_NE(window, 0u) << viewer.Stderr();

  Soak soak(dpy, window, GetParam().window_manager, wine, seed);
  long actions = 0;
  // Random actions for a while; false (with a failure) when the viewer died or stalled.
  const auto run = [&](Clock::duration length, const char* phase) {
    const auto end = Clock::now() + length;
    while (Clock::now() < end) {
      soak.RandomAction();
      ++actions;
      if (!viewer.Running()) {
        ADD_FAILURE() << "died in the " << phase << " after action " << actions << " (seed " << seed
                      << ")\n"
                      << viewer.Stderr();
        return false;
      }
      if (soak.MaxGap() >= kMaxCaptionGap) {
        ADD_FAILURE() << "the caption stood still at \"" << soak.Caption() << "\" in the " << phase
                      << " after action " << actions << " (seed " << seed << ")";
        return false;
      }
    }
    return true;
  };

  // Everything made once (the pixel buffer, the driver's shaders for each state) exists
  // after the warm-up; growth from there on is the viewer's.
  soak.WarmUp();
  ASSERT_TRUE(run(seconds(warmup_seconds), "warm-up"));
  const long baseline_kb = soak.ResidentKbAtRest(viewer.pid());
  ASSERT_NE(baseline_kb, 0) << soak.RestFault();

  std::vector<long> samples_kb;
  const auto end = Clock::now() + seconds(soak_seconds);
  while (Clock::now() < end) {
    ASSERT_TRUE(run(std::min<Clock::duration>(seconds(15), end - Clock::now()), "soak"));
    samples_kb.push_back(soak.ResidentKbAtRest(viewer.pid()));
    ASSERT_NE(samples_kb.back(), 0) << soak.RestFault() << " (seed " << seed << ")";
  }
  const long final_kb = samples_kb.empty() ? baseline_kb : samples_kb.back();
  ASSERT_TRUE(viewer.Running()) << viewer.Stderr();
  EXPECT_LT(soak.MaxGap(), kMaxCaptionGap);

  const Counts& sent = soak.Sent();
  std::string samples;
  for (long kb : samples_kb) samples += " " + std::to_string(kb);
  std::printf(
      "soak: %ld actions, %ld events sent (%ld key, %ld pointer, %ld window requests), "
      "%ld caption changes, longest still caption %.1f s\n",
      actions, sent.Total(), sent.key_events, sent.pointer_events, sent.window_requests,
      soak.CaptionChanges(), std::chrono::duration<double>(soak.MaxGap()).count());
  std::printf(
      "soak: at rest %d x %d in anaglyph (at least %d red or cyan pixels at 320 x 240): VmRSS "
      "after warm-up %ld kB, samples%s, final %ld kB, growth %ld kB\n",
      soak.RestWidth(), soak.RestHeight(), soak.LeastAnaglyphPixels(), baseline_kb, samples.c_str(),
      final_kb, final_kb - baseline_kb);
  if (check_memory) {
    EXPECT_LT(final_kb - baseline_kb, kMaxGrowthKb) << "seed " << seed;
  }

  const auto close_start = Clock::now();
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  std::printf("soak: the close ended the viewer in %.0f ms\n",
              std::chrono::duration<double, std::milli>(Clock::now() - close_start).count());
  // Everything the viewer has to say goes to stderr; under this input it has nothing to say.
  EXPECT_EQ(viewer.Stderr(), "");
}

#ifdef LORVANE_WINE_RUN
// Where a window manager runs: the set-up in which the Windows edition's -stereo works.
INSTANTIATE_TEST_SUITE_P(Wine, SoakTest, ::testing::Values(SoakCase{"WineWithOpenbox", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });
#else
INSTANTIATE_TEST_SUITE_P(Viewer, SoakTest,
                         ::testing::Values(SoakCase{"WithOpenbox", true},
                                           SoakCase{"WithoutWindowManager", false}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

}  // namespace
