// lorvane.exe, the Windows edition, as a user runs it under Wine on an X server: its maximised
// window and caption, the scene where the mono projection puts it, keys, a drag, the close, the
// error box without opengl32; and in both set-ups scripts/wine-run.sh makes (a virtual desktop
// without a window manager, openbox's own windows with one) the anaglyph, the keys around the
// system menu and a window lost to another X client. Pixels and input go through the X server;
// what only Win32 knows (maximised state, child windows, the box's text, an open menu) comes
// from win32_probe.exe, run in the same Wine prefix.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xlib.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/camera.h"
#include "core/knots.h"
#include "support/private_x_server.h"
#include "support/projection.h"
#include "support/rate_caption.h"
#include "support/scene_places.h"
#include "support/shell.h"
#include "support/viewer_process.h"
#include "support/wine_programs.h"

namespace {

using std::chrono::milliseconds;

const std::regex kRateCaption = RateCaptionPattern(".,");

// The settings label: the static control among the form's children, "" when it is not there.
std::string LabelText(const ProbeAnswer& window) {
  for (const std::string& child : window.children)
    if (child.starts_with("Static|")) return child.substr(7, child.find('|', 7) - 7);
  return "";
}

bool PanelVisible(const ProbeAnswer& window) {
  for (const std::string& child : window.children)
    if (child.starts_with("Button|Einstellungen|")) return child.substr(21, 1) == "1";
  return false;
}

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

void PrintTo(const Rect& r, std::ostream* out) {
  *out << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

Rect ParseRect(const std::string& text) {
  Rect r;
  std::sscanf(text.c_str(), "%d,%d,%d,%d", &r.x, &r.y, &r.width, &r.height);
  return r;
}

Rect ClientRect(const ProbeAnswer& window) { return ParseRect(window.values.at("client")); }

// The screen rectangle of the first child whose line starts with the class and text given.
Rect ChildRect(const ProbeAnswer& window, const std::string& class_and_text) {
  for (const std::string& child : window.children) {
    if (!child.starts_with(class_and_text)) continue;
    // class|text|visible|x,y,w,h|style
    const std::size_t end = child.rfind('|');
    const std::size_t start = child.rfind('|', end - 1) + 1;
    return ParseRect(child.substr(start, end - start));
  }
  return {};
}

// Which colour channels count as lit: all of them for a mono picture, red for what the right
// eye drew in an anaglyph, green and blue for the left eye's.
enum Channels { kRedChannel = 1, kCyanChannels = 2, kAllChannels = 3 };

// The client area as the X server shows it, in root coordinates.
struct ClientImage {
  Image screen;
  Rect client;
  Channels channels = kAllChannels;
  // Lit: anything but the black of the clear colour. The knots' edges away from the light are
  // only the ambient term, a dark grey.
  bool Lit(int x, int y) const {
    if (x < 0 || y < 0 || x >= client.width || y >= client.height) return false;
    const std::uint32_t p = screen.at(client.x + x, client.y + y);
    return ((channels & kRedChannel) != 0 && Red(p) > 3) ||
           ((channels & kCyanChannels) != 0 && (Green(p) > 3 || Blue(p) > 3));
  }
  ClientImage Only(Channels which) const { return {screen, client, which}; }
};

// The mean colour of an icon's opaque pixels.
struct IconColour {
  int pixels = 0;
  double red = 0, green = 0, blue = 0;
  void Add(int r, int g, int b, int a) {
    if (a < 128) return;
    red += (r - red) / ++pixels;
    green += (g - green) / pixels;
    blue += (b - blue) / pixels;
  }
};

IconColour OwnIconColour() {
  static constexpr unsigned char kPixels[] = {
#include "ui/window_icon.inc"
  };
  IconColour colour;
  for (std::size_t i = 0; i + 3 < sizeof kPixels; i += 4)
    colour.Add(kPixels[i], kPixels[i + 1], kPixels[i + 2], kPixels[i + 3]);
  return colour;
}

// The first _NET_WM_ICON image of the X window whose name contains the text, anywhere in the
// tree (Wine's windows are children of its desktop's window): its mean colour.
IconColour WindowIconColour(Display* dpy, const std::string& name) {
  std::vector<Window> pending{DefaultRootWindow(dpy)};
  const Atom icon_atom = XInternAtom(dpy, "_NET_WM_ICON", False);
  while (!pending.empty()) {
    const Window window = pending.back();
    pending.pop_back();
    if (WindowTitle(dpy, window).find(name) != std::string::npos) {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      IconColour colour;
      if (XGetWindowProperty(dpy, window, icon_atom, 0, 1 << 16, False, AnyPropertyType, &type,
                             &format, &count, &after, &data) == Success &&
          data != nullptr && format == 32 && count > 2) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        const unsigned long size = values[0] * values[1];
        for (unsigned long i = 0; i < size && 2 + i < count; ++i) {
          const unsigned long argb = values[2 + i];
          colour.Add((argb >> 16) & 0xff, (argb >> 8) & 0xff, argb & 0xff, (argb >> 24) & 0xff);
        }
      }
      if (data != nullptr) XFree(data);
      if (colour.pixels > 0) return colour;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(dpy, window, &root, &parent, &children, &n) != 0 && children != nullptr) {
      pending.insert(pending.end(), children, children + n);
      XFree(children);
    }
  }
  return {};
}

ClientImage CaptureClient(Display* dpy, const Rect& client) {
  return {Capture(dpy, DefaultRootWindow(dpy)), client};
}

// The mono projection of the viewer's defaults for this client size, or one eye's.
struct Projection {
  Frustum f;
  int width, height;
  double eye_x = 0;  // the eye pass's shift of the scene
  // Window pixel of a scene point; false behind the eye.
  bool Project(double x, double y, double z, int& px, int& py) const {
    if (z >= 0) return false;
    const Pixel at = ProjectToWindow(f, width, height, x + eye_x, y, z);
    px = static_cast<int>(std::floor(at.x));
    py = static_cast<int>(std::floor(at.y));
    return true;
  }
};

Projection MonoProjection(const Rect& client) {
  const FrustumTopResult t = FrustumTop(kDefaultCamera.aperture, kZNear, kDefaultCamera.focal);
  return {MonoFrustum(client.width, client.height, t, kZNear, kZFar), client.width, client.height};
}

// One eye's off-axis projection with the default eye separation, 0.5.
Projection EyeProjection(const Rect& client, Eye eye) {
  const FrustumTopResult t = FrustumTop(45.0f, 1.0f, 40.0f);
  return {EyeFrustum(eye, client.width, client.height, t, 1.0f, 100.0f, 0.5f), client.width,
          client.height, eye == Eye::kLeft ? 0.25 : -0.25};
}

// The share of the knot's centre line, placed as a knot row of the scene with these angles, that
// falls on lit pixels: near 1 where the knot is drawn with them.
double KnotFit(const ClientImage& image, const Projection& p, Place row, double rot_x,
               double rot_y) {
  int lit = 0, seen = 0;
  for (int i = 0; i < kKnotSegments; i += 2) {
    const Place point = KnotPoint(i, row, rot_x, rot_y);
    int px = 0, py = 0;
    if (!p.Project(point.x, point.y, point.z, px, py)) continue;
    ++seen;
    lit += image.Lit(px, py);
  }
  return seen > 0 ? static_cast<double>(lit) / seen : 0;
}

// The best fit of both knot rows over the spin angle, which the timer keeps turning: the two
// rows share FRotY, the second adds 90 degrees about X and 45 about Y.
struct KnotsFit {
  double first = 0, second = 0, rot_y = 0;
};

KnotsFit FitKnots(const ClientImage& image, const Projection& p, double rot_x) {
  KnotsFit best;
  for (double rot_y = 0; rot_y < 360; rot_y += 0.5) {
    const double first = KnotFit(image, p, kFirstKnot, rot_x, rot_y);
    const double second =
        KnotFit(image, p, kSecondKnot, rot_x + kSecondKnotTurnX, rot_y + kSecondKnotTurnY);
    if (first + second > best.first + best.second) best = {first, second, rot_y};
  }
  return best;
}

// A picture of the client area in which both knots fit with this turn about X, the best of a
// few captures a moment apart: the X server may be caught halfway through putting a frame.
struct FittedImage {
  ClientImage image;
  KnotsFit knots;
};

FittedImage CaptureFitted(Display* dpy, const Rect& client, const Projection& p, double rot_x) {
  FittedImage best{CaptureClient(dpy, client), {}};
  best.knots = FitKnots(best.image, p, rot_x);
  for (int attempt = 1; attempt < 10 && std::min(best.knots.first, best.knots.second) <= 0.97;
       ++attempt) {
    std::this_thread::sleep_for(milliseconds(100));
    FittedImage next{CaptureClient(dpy, client), {}};
    next.knots = FitKnots(next.image, p, rot_x);
    if (next.knots.first + next.knots.second > best.knots.first + best.knots.second) {
      best = std::move(next);
    }
  }
  return best;
}

// The share of a sphere's outline ring (radius 1, at 90 % of it) that is lit.
double SphereFit(const ClientImage& image, const Projection& p, Place centre) {
  int lit = 0, seen = 0;
  for (int k = 0; k < 32; ++k) {
    const double a = k * 2 * std::numbers::pi / 32;
    int px = 0, py = 0;
    if (!p.Project(centre.x + 0.9 * std::cos(a), centre.y + 0.9 * std::sin(a), centre.z, px, py)) {
      continue;
    }
    ++seen;
    lit += image.Lit(px, py);
  }
  return seen > 0 ? static_cast<double>(lit) / seen : 0;
}

// The GLX drawables (windows' and pbuffers') that all clients hold on the X server.
int GlxDrawables(Display* dpy) {
  int clients = 0;
  XResClient* list = nullptr;
  if (XResQueryClients(dpy, &clients, &list) == 0) return -1;
  const Atom drawable = XInternAtom(dpy, "GLXDrawable", False);
  int total = 0;
  for (int i = 0; i < clients; ++i) {
    int kinds = 0;
    XResType* counts = nullptr;
    if (XResQueryClientResources(dpy, list[i].resource_base, &kinds, &counts) == 0) continue;
    for (int k = 0; k < kinds; ++k)
      if (counts[k].resource_type == drawable) total += static_cast<int>(counts[k].count);
    XFree(counts);
  }
  XFree(list);
  return total;
}

// A key pressed with a modifier held, as a user does: Alt+Space, Alt+F4.
void PressChord(Display* dpy, KeySym modifier, KeySym keysym) {
  const KeyCode held = XKeysymToKeycode(dpy, modifier), key = XKeysymToKeycode(dpy, keysym);
  XTestFakeKeyEvent(dpy, held, True, CurrentTime);
  XTestFakeKeyEvent(dpy, key, True, CurrentTime);
  XTestFakeKeyEvent(dpy, key, False, CurrentTime);
  XTestFakeKeyEvent(dpy, held, False, CurrentTime);
  XSync(dpy, False);
}

// What an anaglyph frame shows, read from the picture: each eye's knots and fixed sphere in
// that eye's channels, and the pixels only one eye lit.
struct AnaglyphView {
  KnotsFit right, left;  // the red channel with the right eye's projection, cyan with the left's
  double right_sphere = 0, left_sphere = 0;
  int red_only = 0, cyan_only = 0;
  double red_x = 0, cyan_x = 0;  // their mean columns

  // Both eyes where their projections put the objects, with one spin; the left eye's picture
  // right of the right eye's, as for everything nearer than the focal distance.
  bool Shows() const {
    return std::min({right.first, right.second, left.first, left.second}) > 0.97 &&
           std::abs(std::remainder(right.rot_y - left.rot_y, 360.0)) <= 1.0 &&
           right_sphere > 0.97 && left_sphere > 0.97 && red_only > 500 && cyan_only > 500 &&
           cyan_x > red_x;
  }
};

void PrintTo(const AnaglyphView& v, std::ostream* out) {
  *out << "right eye knots " << v.right.first << "/" << v.right.second << " at " << v.right.rot_y
       << ", left eye knots " << v.left.first << "/" << v.left.second << " at " << v.left.rot_y
       << ", spheres " << v.right_sphere << "/" << v.left_sphere << ", red only " << v.red_only
       << " at x " << v.red_x << ", cyan only " << v.cyan_only << " at x " << v.cyan_x;
}

AnaglyphView ReadAnaglyph(const ClientImage& image) {
  AnaglyphView v;
  const Projection right = EyeProjection(image.client, Eye::kRight);
  const Projection left = EyeProjection(image.client, Eye::kLeft);
  const ClientImage red = image.Only(kRedChannel), cyan = image.Only(kCyanChannels);
  v.right = FitKnots(red, right, 0);
  v.left = FitKnots(cyan, left, 0);
  v.right_sphere = SphereFit(red, right, kFixedSphere);
  v.left_sphere = SphereFit(cyan, left, kFixedSphere);
  // Above the settings panel's strip.
  for (int y = 0; y < image.client.height - 41; ++y) {
    for (int x = 0; x < image.client.width; ++x) {
      const std::uint32_t p = image.screen.at(image.client.x + x, image.client.y + y);
      if (RedOnly(p)) {
        ++v.red_only;
        v.red_x += x;
      } else if (CyanOnly(p)) {
        ++v.cyan_only;
        v.cyan_x += x;
      }
    }
  }
  if (v.red_only > 0) v.red_x /= v.red_only;
  if (v.cyan_only > 0) v.cyan_x /= v.cyan_only;
  return v;
}

class WineViewerTest : public ::testing::Test {
 protected:
  // On an X server of this screen, with openbox or without: scripts/wine-run.sh picks the
  // set-up from that.
  // In the tests' own Wine prefix unless another is named.
  explicit WineViewerTest(const std::string& screen = "1280x1024x24", bool window_manager = false,
                          const std::vector<std::string>& server_args = {},
                          const std::string& prefix = LORVANE_WINE_PREFIX)
      : server_(screen, server_args), prefix_(prefix) {
    if (window_manager) openbox_ = std::make_unique<WindowManager>(server_.display());
  }

  static void SetUpTestSuite() { BuildKnot(); }

  // On this test's display and window manager, which the constructor started.
  void SetUp() override {
    wine_server_ = std::make_unique<HeldWineServer>(LORVANE_WINE_RUN, prefix_);
  }

  // scripts/wine-run.sh and the test's prefix: every Wine program of the test runs in it.
  std::vector<std::string> WinePrefix() const { return {LORVANE_WINE_RUN, prefix_}; }

  ProbeAnswer Probe(const std::string& command, const std::string& text) const {
    return RunProbe(LORVANE_WINE_RUN, prefix_, LORVANE_WINE_PROBE, command, text);
  }
  void TearDown() override { wine_server_.reset(); }

  // Starts lorvane.exe and waits for its rate caption; the probe's view of its window.
  ProbeAnswer StartViewer(std::unique_ptr<ViewerProcess>& viewer,
                          const std::vector<std::string>& args = {},
                          const std::vector<std::string>& env = {}) {
    viewer = std::make_unique<ViewerProcess>(args, env, WinePrefix());
    ProbeAnswer answer;
    EXPECT_TRUE(WaitUntil(
        [&] {
          answer = Probe("window", "Lorvane");
          return !viewer->Running() ||
                 (answer.found && std::regex_match(answer.values["caption"], kRateCaption));
        },
        kEventLimit))
        << answer.values["caption"] << viewer->Stderr();
    EXPECT_TRUE(viewer->Running()) << viewer->Stderr();
    return answer;
  }

  // Waits for the viewer's error box, or for its end; the probe's view of the box, whose OK
  // the probe pressed.
  ProbeAnswer WaitForErrorBox(ViewerProcess& viewer) {
    ProbeAnswer box;
    EXPECT_TRUE(WaitUntil(
        [&] {
          box = Probe("box", "Fehler");
          return box.found || !viewer.Running();
        },
        kEventLimit))
        << viewer.Stderr();
    return box;
  }

  void CloseViewer(ViewerProcess& viewer) {
    EXPECT_TRUE(Probe("close", "Lorvane").found);
    EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  }

  // The X window Wine keeps for the viewer's window.
  static Window XWindowOf(const ProbeAnswer& window) {
    return std::strtoul(window.values.at("xwindow").c_str(), nullptr, 16);
  }

  // Whether the rate caption changes, as it does every 500 ms while frames are drawn.
  bool CaptionMoves(Window window) {
    const std::string first = WindowTitle(dpy_, window);
    return WaitUntil([&] { return WindowTitle(dpy_, window) != first; }, kEventLimit);
  }

  // A picture of the client area that passes the check, taken again until one does.
  template <typename Check>
  ClientImage WaitForPicture(const Rect& client, Check&& check) {
    ClientImage image;
    WaitUntil(
        [&] {
          image = CaptureClient(dpy_, client);
          return check(image);
        },
        kEventLimit);
    return image;
  }

  // The test's own X server, made the default before the test's connection to it is opened.
  struct DefaultXServer : PrivateXServer {
    DefaultXServer(const std::string& screen, const std::vector<std::string>& args)
        : PrivateXServer(screen, args) {
      MakeDefault();
    }
  };
  DefaultXServer server_;
  std::string prefix_;
  XConnection dpy_;
  std::unique_ptr<WindowManager> openbox_;
  std::unique_ptr<HeldWineServer> wine_server_;
};

TEST_F(WineViewerTest, MaximisedWithTheRateCaptionShowingTheSceneWhereTheProjectionPutsIt) {
  std::unique_ptr<ViewerProcess> viewer;
  const ProbeAnswer window = StartViewer(viewer);
  ASSERT_TRUE(window.found);
  EXPECT_EQ(window.values.at("zoomed"), "1");
  // Wine hands the window's icon, lorvane.rc's, on to the X window as _NET_WM_ICON.
  const IconColour icon = WindowIconColour(dpy_, "https://lorvane.org - Lorvane");
  const IconColour own = OwnIconColour();
  EXPECT_GT(icon.pixels, 0);
  EXPECT_NEAR(icon.red, own.red, 12);
  EXPECT_NEAR(icon.green, own.green, 12);
  EXPECT_NEAR(icon.blue, own.blue, 12);
  const Rect client = ClientRect(window);
  // Maximised on Wine's 1280 x 1024 desktop: the full width, down to the bottom edge.
  EXPECT_EQ(client.width, 1280);
  EXPECT_EQ(client.y + client.height, 1024);
  EXPECT_TRUE(PanelVisible(window));
  // The group box along the bottom edge, 41 high across the client width; the label at (8, 16)
  // in it.
  const Rect panel = ChildRect(window, "Button|Einstellungen|");
  EXPECT_EQ(panel, (Rect{client.x, client.y + client.height - 41, client.width, 41}));
  const Rect label = ChildRect(window, "Static|");
  EXPECT_EQ(label.x, panel.x + 8);
  EXPECT_EQ(label.y, panel.y + 16);
  EXPECT_GT(label.width, 100);
  EXPECT_EQ(LabelText(window),
            "\xC3\x96"
            "ffnung: 45.00\xC2\xB0 Augenabstand: 0.50 Zielweite 40.00");
  // The caption keeps changing, about every 500 ms.
  const std::string first = window.values.at("caption");
  EXPECT_TRUE(WaitUntil([&] { return Probe("window", "Lorvane").values["caption"] != first; },
                        kEventLimit));

  const Projection p = MonoProjection(client);
  const FittedImage fitted = CaptureFitted(dpy_, client, p, 0);
  const ClientImage& image = fitted.image;
  const KnotsFit& knots = fitted.knots;
  EXPECT_GT(knots.first, 0.97) << "first knot, best spin " << knots.rot_y;
  EXPECT_GT(knots.second, 0.97) << "second knot, best spin " << knots.rot_y;
  // The 20 ms timer spins them on, half a degree a tick: soon the best spin has moved.
  KnotsFit later;
  EXPECT_TRUE(WaitUntil(
      [&] {
        later = CaptureFitted(dpy_, client, p, 0).knots;
        return later.first + later.second > 1.94 &&
               std::abs(std::remainder(later.rot_y - knots.rot_y, 360.0)) >= 5.0;
      },
      kEventLimit));
  EXPECT_GT(later.first + later.second, 1.94) << "best spin " << later.rot_y;
  EXPECT_GE(std::abs(std::remainder(later.rot_y - knots.rot_y, 360.0)), 5.0)
      << knots.rot_y << " then " << later.rot_y;
  EXPECT_GT(SphereFit(image, p, kFixedSphere), 0.97) << "fixed sphere";
  // The moving sphere is somewhere on its orbit, between 9 and 60 in front of the eye.
  double moving = 0;
  for (double orbit = 9; orbit <= 60; orbit += 0.05)
    moving = std::max(moving, SphereFit(image, p, MovingSphere(orbit)));
  EXPECT_GT(moving, 0.97) << "moving sphere";
  // Nothing of the scene reaches the right and top edges.
  for (int y = 0; y < 900; y += 10) EXPECT_FALSE(image.Lit(1200, y)) << y;
  for (int x = 0; x < 1280; x += 10) EXPECT_FALSE(image.Lit(x, 40)) << x;

  // Restored as by its restore button, it has the form's bounds as its outer rectangle, and
  // the group box follows the new client area.
  ASSERT_TRUE(Probe("restore", "Lorvane").found);
  ProbeAnswer restored;
  EXPECT_TRUE(WaitUntil(
      [&] {
        restored = Probe("window", "Lorvane");
        return restored.found && restored.values["zoomed"] == "0";
      },
      kEventLimit));
  EXPECT_EQ(ParseRect(restored.values["outer"]), (Rect{319, 254, 578, 428}));
  const Rect small = ClientRect(restored);
  EXPECT_EQ(ChildRect(restored, "Button|Einstellungen|"),
            (Rect{small.x, small.y + small.height - 41, small.width, 41}));

  CloseViewer(*viewer);
}

TEST_F(WineViewerTest, KeysChangeTheLabelAndADragTurnsTheKnots) {
  std::unique_ptr<ViewerProcess> viewer;
  const ProbeAnswer window = StartViewer(viewer);
  ASSERT_TRUE(window.found);
  const Rect client = ClientRect(window);
  MovePointer(dpy_, client.x + 100, client.y + 100);

  TypeText(dpy_, 0, "ddffb");
  EXPECT_TRUE(WaitUntil(
      [&] {
        return LabelText(Probe("window", "Lorvane")) ==
               "\xC3\x96"
               "ffnung: 47.00\xC2\xB0 Augenabstand: 0.51 Zielweite 39.50";
      },
      kEventLimit))
      << LabelText(Probe("window", "Lorvane"));
  TypeText(dpy_, 0, "rt");
  EXPECT_TRUE(WaitUntil(
      [&] {
        const ProbeAnswer now = Probe("window", "Lorvane");
        return !PanelVisible(now) && LabelText(now) ==
                                         "\xC3\x96"
                                         "ffnung: 45.00\xC2\xB0 Augenabstand: 0.50 Zielweite "
                                         "40.00";
      },
      kEventLimit));

  // Before the drag the knots fit the picture with no turn about X.
  const Projection p = MonoProjection(client);
  const KnotsFit before = CaptureFitted(dpy_, client, p, 0).knots;
  EXPECT_GT(before.first, 0.97);

  // 180 pixels down in even steps: FRotX falls by 90 degrees, which the timer never touches.
  const int x = client.x + 300, y = client.y + 200;
  MovePointer(dpy_, x, y);
  PressButton(dpy_, 1, true);
  for (int step = 1; step <= 18; ++step) {
    MovePointer(dpy_, x, y + 10 * step);
    std::this_thread::sleep_for(milliseconds(20));
  }
  PressButton(dpy_, 1, false);

  // The turn shows once the viewer has had the drag and drawn a frame after it.
  FittedImage after;
  EXPECT_TRUE(WaitUntil(
      [&] {
        after = CaptureFitted(dpy_, client, p, -90);
        return std::min(after.knots.first, after.knots.second) > 0.97;
      },
      kEventLimit));
  const KnotsFit& turned = after.knots;
  const KnotsFit unturned = FitKnots(after.image, p, 0);
  EXPECT_GT(turned.first, 0.97) << "best spin " << turned.rot_y;
  EXPECT_GT(turned.second, 0.97) << "best spin " << turned.rot_y;
  EXPECT_LT(unturned.first + unturned.second, turned.first + turned.second - 0.1);

  CloseViewer(*viewer);
}

// The viewer's own lines on stderr, in order: Wine's trace lines come in between, and the C
// runtime ends lines with CR LF.
std::vector<std::string> ViewerLines(const std::string& err) {
  std::vector<std::string> lines;
  std::istringstream stream(err);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Lorvane: ", 0) == 0) lines.push_back(line);
  }
  return lines;
}

// The box keeps its text; the next line says which library the loader could not open, and why.
TEST_F(WineViewerTest, WithoutOpenGL32TheErrorBoxShowsAndTheExitIsClean) {
  ViewerProcess viewer({}, {"WINEDLLOVERRIDES=opengl32=d"}, WinePrefix());
  ProbeAnswer box = WaitForErrorBox(viewer);
  ASSERT_TRUE(box.found) << viewer.Stderr();
  EXPECT_EQ(box.values["text"], "Error loading OpenGl Dlls!");
  EXPECT_EQ(box.values["button"], "OK");
  EXPECT_EQ(box.values["icon"], "1");
  // The probe pressed OK: no viewer window, and the process ends with status 0.
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  const std::vector<std::string> lines = ViewerLines(viewer.Stderr());
  ASSERT_EQ(lines.size(), 2u) << viewer.Stderr();
  EXPECT_EQ(lines[0], "Lorvane: Error loading OpenGl Dlls!");
  EXPECT_EQ(lines[1].rfind("Lorvane: GL: LoadLibrary(OpenGL32.dll) failed: ", 0), 0u)
      << viewer.Stderr();
}

// On an X server without GLX, Wine's WGL offers no pixel format. The box keeps its text; the
// next line of the viewer's is the WGL layer's reason, naming the call and GetLastError's
// message, and each line also reaches the debugger's output (Wine's +debugstr channel shows it).
class WineWithoutGlxTest : public WineViewerTest {
 protected:
  WineWithoutGlxTest() : WineViewerTest("1280x1024x24", false, {"-extension", "GLX"}) {}
};

TEST_F(WineWithoutGlxTest, TheContextErrorBoxShowsAndTheWglLayerSaysWhy) {
  ViewerProcess viewer({}, {"WINEDEBUG=-all,+debugstr"}, WinePrefix());
  ProbeAnswer box = WaitForErrorBox(viewer);
  ASSERT_TRUE(box.found) << viewer.Stderr();
  EXPECT_EQ(box.values["text"], "Error creating Rendering Context!");
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  const std::string err = viewer.Stderr();
  const std::vector<std::string> lines = ViewerLines(err);
  ASSERT_EQ(lines.size(), 2u) << err;
  EXPECT_EQ(lines[0], "Lorvane: Error creating Rendering Context!");
  EXPECT_EQ(lines[1].rfind("Lorvane: WGL: ChoosePixelFormat failed: ", 0), 0u) << err;
  EXPECT_NE(lines[1].find("(error "), std::string::npos) << err;
  for (const char* line :
       {"Lorvane: Error creating Rendering Context!", "Lorvane: WGL: ChoosePixelFormat failed: "}) {
    EXPECT_NE(err.find(std::string("debugstr:OutputDebugStringA \"") + line), std::string::npos)
        << err;
  }
}

// Arguments with characters outside ASCII, as a UTF-8 terminal hands them to Wine: only a to z
// are upper-cased, every other character stays itself, so look-alikes of ASCII letters neither
// switch the anaglyph on nor name colours (the C runtime's narrow arguments would have turned
// them into those letters through the ANSI code page).
enum class ArgumentPicture {
  kMono,             // the grey picture of the mono projection
  kDefaultAnaglyph,  // red right eye, cyan left eye
  kRightEyeAlone,    // the left eye's mask has no colour: only the right eye's red
};

struct ArgumentCase {
  const char* name;
  std::vector<std::string> args;
  ArgumentPicture picture;
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

class WineArgumentTest : public WineViewerTest,
                         public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(WineArgumentTest, OnlyAsciiLettersCount) {
  std::unique_ptr<ViewerProcess> viewer;
  // Wine reads the arguments in the locale's character set.
  const ProbeAnswer window = StartViewer(viewer, GetParam().args, {"LC_ALL=C.UTF-8"});
  ASSERT_TRUE(window.found);
  const Rect client = ClientRect(window);
  const Projection mono = MonoProjection(client);
  const Projection right = EyeProjection(client, Eye::kRight);
  // Pixels above the panel's strip with any green or blue: what the left eye adds.
  const auto cyan_pixels = [&](const ClientImage& image) {
    int count = 0;
    for (int y = 0; y < client.height - 41; ++y) {
      for (int x = 0; x < client.width; ++x) {
        const std::uint32_t p = image.screen.at(client.x + x, client.y + y);
        count += Green(p) > 3 || Blue(p) > 3;
      }
    }
    return count;
  };
  std::string seen;
  const auto shows = [&](const ClientImage& image) {
    const AnaglyphView view = ReadAnaglyph(image);
    switch (GetParam().picture) {
      case ArgumentPicture::kMono: {
        const KnotsFit knots = FitKnots(image, mono, 0);
        seen = "mono knots " + std::to_string(knots.first) + "/" + std::to_string(knots.second) +
               ", red only " + std::to_string(view.red_only);
        return std::min(knots.first, knots.second) > 0.97 && view.red_only < 50;
      }
      case ArgumentPicture::kDefaultAnaglyph:
        seen = ::testing::PrintToString(view);
        return view.Shows();
      case ArgumentPicture::kRightEyeAlone: {
        const KnotsFit knots = FitKnots(image.Only(kRedChannel), right, 0);
        const int cyan = cyan_pixels(image);
        seen = "right eye knots " + std::to_string(knots.first) + "/" +
               std::to_string(knots.second) + ", pixels with green or blue " + std::to_string(cyan);
        return std::min(knots.first, knots.second) > 0.97 &&
               SphereFit(image.Only(kRedChannel), right, kFixedSphere) > 0.97 && cyan == 0;
      }
    }
    return false;
  };
  EXPECT_TRUE(shows(WaitForPicture(client, shows))) << seen;
  CloseViewer(*viewer);
}

INSTANTIATE_TEST_SUITE_P(
    Wine, WineArgumentTest,
    ::testing::Values(
        // U+FF53 FULLWIDTH LATIN SMALL LETTER S
        ArgumentCase{"FullWidthS", {"-\xEF\xBD\x93tereo"}, ArgumentPicture::kMono},
        // U+FF0D FULLWIDTH HYPHEN-MINUS
        ArgumentCase{"FullWidthHyphen", {"\xEF\xBC\x8Dstereo"}, ArgumentPicture::kMono},
        // U+FF2C FULLWIDTH LATIN CAPITAL LETTER L: not an option at all
        ArgumentCase{
            "FullWidthL", {"-stereo", "-\xEF\xBC\xACrgb"}, ArgumentPicture::kDefaultAnaglyph},
        // U+FF52, U+FF47, U+FF42: full-width r, g, b are no colour letters
        ArgumentCase{"FullWidthColours",
                     {"-stereo", "-L\xEF\xBD\x92\xEF\xBD\x87\xEF\xBD\x82"},
                     ArgumentPicture::kRightEyeAlone},
        // U+0155, U+01F5, U+0180: r with acute, g with acute, b with stroke
        ArgumentCase{"AccentedColours",
                     {"-stereo", "-L\xC5\x95\xC7\xB5\xC6\x80"},
                     ArgumentPicture::kRightEyeAlone}),
    [](const auto& info) { return std::string(info.param.name); });

// Where Wine paints child controls (an X server without Composite), the group box fills its
// inside with the face colour and then draws its frame and caption, and the label its text: at
// the start, after the panel is hidden and shown again, and after the form is restored.
class WineControlsPaintTest : public WineViewerTest {
 protected:
  WineControlsPaintTest() : WineViewerTest("1280x1024x24", false, {"-extension", "Composite"}) {}
};

struct PanelPaint {
  int unfilled = 0;  // pixels inside the frame, outside the label, not of the face colour
  int first_x = 0, first_y = 0;
  std::uint32_t first = 0;
  bool frame = false;    // the frame's top edge crosses the middle column
  bool caption = false;  // dark pixels of the caption's text
  bool label = false;    // dark pixels of the label's text
  bool Painted() const { return unfilled == 0 && frame && caption && label; }
};

void PrintTo(const PanelPaint& p, std::ostream* out) {
  *out << p.unfilled << " pixels not filled";
  if (p.unfilled > 0)
    *out << " (first at " << p.first_x << "," << p.first_y << ": " << std::hex << p.first
         << std::dec << ")";
  *out << ", frame " << p.frame << ", caption " << p.caption << ", label " << p.label;
}

bool Dark(std::uint32_t p) { return Red(p) < 128 && Green(p) < 128 && Blue(p) < 128; }

// Where the screen shows the window against where Win32 has it: Wine 10 keeps a maximised
// window's X window on its virtual desktop (at 0, 0), where Win32 puts its frame off the
// screen's edge (at -4, -4), so everything it draws shows 4 pixels right of and below where
// Win32 says. Wine 8 shows it where Win32 says.
struct Shift {
  int x = 0, y = 0;
};

// Under a window manager Wine's X window is the client area, which the window manager frames;
// on its desktop it is the whole window, frame and caption drawn by Wine.
Shift ScreenShift(Display* dpy, const ProbeAnswer& window) {
  const WindowGeometry shown =
      GeometryOf(dpy, std::strtoul(window.values.at("xwindow").c_str(), nullptr, 16));
  const Rect outer = ParseRect(window.values.at("outer"));
  const Rect client = ClientRect(window);
  const Rect& drawn = std::abs(shown.height - client.height) < std::abs(shown.height - outer.height)
                          ? client
                          : outer;
  return {shown.x - drawn.x, shown.y - drawn.y};
}

Rect Shifted(Rect r, Shift by) { return {r.x + by.x, r.y + by.y, r.width, r.height}; }

// The panel as the screen shows it: the caption and the frame's top edge in its first 14 rows,
// the label from row 16, the frame's edges 2 pixels wide.
PanelPaint ReadPanel(const Image& screen, const ProbeAnswer& window, Shift shift) {
  const Rect panel = Shifted(ChildRect(window, "Button|Einstellungen|"), shift);
  const Rect label = Shifted(ChildRect(window, "Static|"), shift);
  int r = 0, g = 0, b = 0;
  std::sscanf(window.values.at("face").c_str(), "%d,%d,%d", &r, &g, &b);
  const std::uint32_t face = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
  PanelPaint paint;
  const auto inside = [&](const Rect& rect, int x, int y) {
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height;
  };
  const int bottom = std::min(panel.y + panel.height, screen.height);
  const int right = std::min(panel.x + panel.width, screen.width);
  for (int y = panel.y + 14; y < bottom - 3; ++y) {
    for (int x = panel.x + 3; x < right - 3; ++x) {
      const std::uint32_t p = screen.at(x, y);
      if (inside(label, x, y)) {
        paint.label = paint.label || Dark(p);
      } else if (p != face && paint.unfilled++ == 0) {
        paint.first_x = x;
        paint.first_y = y;
        paint.first = p;
      }
    }
  }
  for (int y = panel.y; y < panel.y + 14; ++y) {
    paint.frame = paint.frame || screen.at(panel.x + panel.width / 2, y) != face;
    for (int x = panel.x + 8; x < panel.x + 60; ++x)
      paint.caption = paint.caption || Dark(screen.at(x, y));
  }
  return paint;
}

TEST_F(WineControlsPaintTest, TheGroupBoxFillsTheFaceColourThenDrawsItself) {
  std::unique_ptr<ViewerProcess> viewer;
  ASSERT_TRUE(StartViewer(viewer).found);
  ProbeAnswer window;
  PanelPaint paint;
  Image screen;
  Shift shift;
  const auto painted = [&] {
    window = Probe("window", "Lorvane");
    if (!window.found || !PanelVisible(window)) return false;
    screen = CaptureClient(dpy_, {}).screen;
    shift = ScreenShift(dpy_, window);
    paint = ReadPanel(screen, window, shift);
    return paint.Painted();
  };
  EXPECT_TRUE(WaitUntil(painted, kEventLimit)) << ::testing::PrintToString(paint) << ", shown "
                                               << shift.x << "," << shift.y << " off Win32's place";
  if (const char* shots = std::getenv("LORVANE_SHOTS"); shots != nullptr)
    screen.SavePpm(std::string(shots) + "/wine-controls.ppm");

  const Rect client = ClientRect(window);
  MovePointer(dpy_, client.x + 100, client.y + 100);
  TypeText(dpy_, 0, "t");
  EXPECT_TRUE(WaitUntil([&] { return !PanelVisible(Probe("window", "Lorvane")); }, kEventLimit));
  TypeText(dpy_, 0, "t");
  EXPECT_TRUE(WaitUntil(painted, kEventLimit))
      << "hidden and shown: " << ::testing::PrintToString(paint);

  ASSERT_TRUE(Probe("restore", "Lorvane").found);
  EXPECT_TRUE(WaitUntil([&] { return painted() && window.values["zoomed"] == "0"; }, kEventLimit))
      << "restored: " << ::testing::PrintToString(paint);
  CloseViewer(*viewer);
}

// The major number of the Wine that runs the tests, from "wine-10.0 (Debian 10.0~repack-6)".
int WineMajorVersion() {
  const std::string said = Shell("wine --version 2>/dev/null");
  return said.starts_with("wine-") ? std::atoi(said.c_str() + 5) : 0;
}

// The panel over the GL picture where Composite is on, as a user runs it: Wine 10 paints it,
// in both set-ups, mono and -stereo, and again after the panel is hidden and shown. Wine 8 does
// not (above): the test says so and stops.
struct PanelCase {
  const char* name;
  bool window_manager;
  bool stereo;
};

void PrintTo(const PanelCase& c, std::ostream* out) { *out << c.name; }

class WinePanelPaintTest : public WineViewerTest, public ::testing::WithParamInterface<PanelCase> {
 protected:
  WinePanelPaintTest() : WineViewerTest("1280x1024x24", GetParam().window_manager) {}
};

TEST_P(WinePanelPaintTest, TheFrameTheCaptionAndTheLabelArePainted) {
  if (const int major = WineMajorVersion(); major < 10) {
    GTEST_SKIP() << "Wine " << major
                 << " paints no child control over a GL window where Composite is on "
                    "(docs/windows.md); Wine 10 does";
  }
  std::unique_ptr<ViewerProcess> viewer;
  ASSERT_TRUE(StartViewer(viewer, GetParam().stereo ? std::vector<std::string>{"-stereo"}
                                                    : std::vector<std::string>{})
                  .found);
  ProbeAnswer window;
  PanelPaint paint;
  Shift shift;
  const auto painted = [&] {
    window = Probe("window", "Lorvane");
    if (!window.found || !PanelVisible(window)) return false;
    shift = ScreenShift(dpy_, window);
    paint = ReadPanel(CaptureClient(dpy_, {}).screen, window, shift);
    return paint.Painted();
  };
  EXPECT_TRUE(WaitUntil(painted, kEventLimit)) << ::testing::PrintToString(paint) << ", shown "
                                               << shift.x << "," << shift.y << " off Win32's place";
  const Rect client = ClientRect(window);
  MovePointer(dpy_, client.x + 100, client.y + 100);
  TypeText(dpy_, 0, "t");
  EXPECT_TRUE(WaitUntil([&] { return !PanelVisible(Probe("window", "Lorvane")); }, kEventLimit));
  TypeText(dpy_, 0, "t");
  EXPECT_TRUE(WaitUntil(painted, kEventLimit))
      << "hidden and shown: " << ::testing::PrintToString(paint);
  CloseViewer(*viewer);
}

INSTANTIATE_TEST_SUITE_P(Wine, WinePanelPaintTest,
                         ::testing::Values(PanelCase{"VirtualDesktopMono", false, false},
                                           PanelCase{"VirtualDesktopStereo", false, true},
                                           PanelCase{"WindowManagerMono", true, false},
                                           PanelCase{"WindowManagerStereo", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The screen's resolution, as a user sets it in Wine (LogPixels): the form's panel, its font and
// its label follow it from 41 pixels high at 96 dpi, and so does the error box. On an X server
// without Composite, where Wine 8 paints the controls too (above); read by pixels.
struct DpiCase {
  const char* name;
  int dpi;
};

void PrintTo(const DpiCase& dpi, std::ostream* out) { *out << dpi.name; }

class WineDpiTest : public WineViewerTest, public ::testing::WithParamInterface<DpiCase> {
 protected:
  WineDpiTest()
      : WineViewerTest("1280x1024x24", false, {"-extension", "Composite"},
                       LORVANE_WINE_DPI_PREFIX) {}

  void SetUp() override {
    WineViewerTest::SetUp();
    const std::string dpi = std::to_string(GetParam().dpi);
    for (const char* key : {"HKCU\\Control Panel\\Desktop",
                            "HKLM\\System\\CurrentControlSet\\Hardware Profiles\\Current\\"
                            "Software\\Fonts"}) {
      int status = -1;
      const std::string said =
          Shell(Quoted(LORVANE_WINE_RUN) + " " + Quoted(prefix_) + " reg add " + Quoted(key) +
                    " /v LogPixels /t REG_DWORD /d " + dpi + " /f 2>&1",
                &status);
      ASSERT_EQ(status, 0) << key << ": " << said;
    }
  }
};

// Rows of the column whose pixels are not the picture's black, up from the client's bottom.
int PanelRowsByPixels(const Image& screen, const Rect& client, int x) {
  int rows = 0;
  for (int y = client.y + client.height - 1; y >= client.y; --y, ++rows) {
    const std::uint32_t p = screen.at(client.x + x, y);
    if (Red(p) < 16 && Green(p) < 16 && Blue(p) < 16) break;
  }
  return rows;
}

// The rows of the rectangle in which some pixel is dark: the height of the text drawn there.
int DarkRows(const Image& screen, const Rect& r) {
  int first = -1, last = -1;
  for (int y = r.y; y < r.y + r.height; ++y) {
    for (int x = r.x; x < r.x + r.width; ++x) {
      if (!Dark(screen.at(x, y))) continue;
      if (first < 0) first = y;
      last = y;
      break;
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

TEST_P(WineDpiTest, ThePanelItsFontItsLabelAndTheErrorBoxFollowTheResolution) {
  const int dpi = GetParam().dpi;
  const auto scaled = [&](int length) { return (length * dpi + 48) / 96; };
  std::unique_ptr<ViewerProcess> viewer;
  ASSERT_TRUE(StartViewer(viewer).found);
  // Restored: without Composite the GL picture keeps the window's first size (above), which is
  // the restored one; there the picture's black meets the panel.
  ASSERT_TRUE(Probe("restore", "Lorvane").found);
  ProbeAnswer window;
  ASSERT_TRUE(WaitUntil(
      [&] {
        window = Probe("window", "Lorvane");
        return window.found && window.values["zoomed"] == "0";
      },
      kEventLimit));
  const Rect client = ClientRect(window);
  const Rect panel = ChildRect(window, "Button|Einstellungen|");
  EXPECT_EQ(panel,
            (Rect{client.x, client.y + client.height - scaled(41), client.width, scaled(41)}));
  const Rect label = ChildRect(window, "Static|");
  EXPECT_EQ(label.x, panel.x + scaled(8));
  EXPECT_EQ(label.y, panel.y + scaled(16));
  // 8 points: 11 pixels at 96 dpi, 21 at 192; the label as high as a line of it. The form
  // asks for "MS Sans Serif", which Wine's own fonts (fonts-wine) serve as a raster font of
  // fixed sizes: the nearest to 21 pixels is a line of 20.
  const int em = (8 * dpi + 36) / 72;
  EXPECT_GE(label.height, em * 9 / 10) << "the label's line";
  EXPECT_LE(label.height, em * 3 / 2) << "the label's line";

  Image screen;
  int rows = 0, text = 0, caption = 0;
  const bool drawn = WaitUntil(
      [&] {
        screen = CaptureClient(dpy_, {}).screen;
        // Left of the caption and the label, inside the frame.
        rows = PanelRowsByPixels(screen, client, 4);
        text = DarkRows(screen, label);
        caption = DarkRows(screen, {panel.x + scaled(8), panel.y, scaled(60), scaled(16)});
        return rows == scaled(41) && text >= em * 2 / 3 && caption >= em * 2 / 3;
      },
      kEventLimit);
  EXPECT_TRUE(drawn) << "panel " << rows << " rows high by pixels, the label's text " << text
                     << " rows, the caption's " << caption << " (a line of " << em << ")";
  EXPECT_LE(text, em + 2);
  if (const char* shots = std::getenv("LORVANE_SHOTS"); shots != nullptr) {
    Image strip;
    strip.width = client.width;
    strip.height = std::min(scaled(41) + 20, client.height);
    for (int y = client.y + client.height - strip.height; y < client.y + client.height; ++y)
      for (int x = client.x; x < client.x + client.width; ++x)
        strip.pixels.push_back(screen.at(x, y));
    strip.SavePpm(std::string(shots) + "/wine-panel-" + std::to_string(dpi) + "dpi.ppm");
  }
  CloseViewer(*viewer);

  // The error box is the system's, drawn at the screen's resolution: its button 20 to 30 pixels
  // high at 96 dpi, and that scaled.
  ViewerProcess failing({}, {"WINEDLLOVERRIDES=opengl32=d"}, WinePrefix());
  const ProbeAnswer box = WaitForErrorBox(failing);
  ASSERT_TRUE(box.found) << failing.Stderr();
  int button_width = 0, button_height = 0;
  std::sscanf(box.values.at("button_size").c_str(), "%d,%d", &button_width, &button_height);
  EXPECT_GE(button_height, scaled(20)) << box.text;
  EXPECT_LE(button_height, scaled(30)) << box.text;
  std::printf("wine: %d dpi: panel %d rows, label text %d rows, the box's button %d x %d\n", dpi,
              rows, text, button_width, button_height);
  EXPECT_EQ(failing.WaitExit(kEventLimit), 0) << failing.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Wine, WineDpiTest,
                         ::testing::Values(DpiCase{"At96Dpi", 96}, DpiCase{"At192Dpi", 192}),
                         [](const auto& info) { return std::string(info.param.name); });

// The two set-ups scripts/wine-run.sh makes: a virtual desktop where no window manager runs,
// the window manager's own windows where one does.
struct WineSetup {
  const char* name;
  bool window_manager;
};

void PrintTo(const WineSetup& setup, std::ostream* out) { *out << setup.name; }

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

class WineSetupTest : public WineViewerTest, public ::testing::WithParamInterface<WineSetup> {
 protected:
  WineSetupTest() : WineViewerTest("1280x1024x24", GetParam().window_manager) {}

  // Starts the viewer and waits until its frames run; its X window.
  Window StartRunning(std::unique_ptr<ViewerProcess>& viewer,
                      const std::vector<std::string>& args = {}) {
    window_ = StartViewer(viewer, args);
    if (!window_.found) return 0;
    const Window xwindow = XWindowOf(window_);
    EXPECT_NE(xwindow, 0u);
    const Rect client = ClientRect(window_);
    MovePointer(dpy_, client.x + 100, client.y + 100);
    return xwindow;
  }

  // The window's own close: the window manager's WM_DELETE_WINDOW where one runs, the close
  // button's message on the desktop.
  void CloseAsAUserDoes(ViewerProcess& viewer, Window window) {
    const auto start = std::chrono::steady_clock::now();
    if (GetParam().window_manager) {
      RequestClose(dpy_, window);
    } else {
      EXPECT_TRUE(Probe("close", "Lorvane").found);
    }
    ExpectCleanEnd(viewer, start, "the close");
  }

  void ExpectCleanEnd(ViewerProcess& viewer, std::chrono::steady_clock::time_point start,
                      const char* what) {
    EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
    std::printf("wine: %s: %s ended the viewer in %.0f ms\n", GetParam().name, what,
                MillisecondsSince(start));
  }

  ProbeAnswer window_;
};

// -stereo shows the anaglyph; "s" goes to mono and back, and any number of presses keeps the one
// pixel buffer made first.
TEST_P(WineSetupTest, StereoShowsTheAnaglyphAndTheKeyTogglesItWithOnePixelBuffer) {
  const int before = GlxDrawables(dpy_);
  std::unique_ptr<ViewerProcess> viewer;
  const Window xwindow = StartRunning(viewer, {"-stereo"});
  ASSERT_NE(xwindow, 0u);
  EXPECT_EQ(window_.values.at("zoomed"), "1");
  const Rect client = ClientRect(window_);
  EXPECT_EQ(client.width, 1280);
  const auto anaglyph = [](const ClientImage& image) { return ReadAnaglyph(image).Shows(); };
  const Projection mono = MonoProjection(client);
  const auto grey = [&](const ClientImage& image) {
    const KnotsFit knots = FitKnots(image, mono, 0);
    return std::min(knots.first, knots.second) > 0.97 && ReadAnaglyph(image).red_only < 50;
  };
  const AnaglyphView first = ReadAnaglyph(WaitForPicture(client, anaglyph));
  EXPECT_TRUE(first.Shows()) << ::testing::PrintToString(first);
  // The window's drawable and the pixel buffer's pbuffer, at least.
  const int drawables = GlxDrawables(dpy_);
  EXPECT_GE(drawables, before + 2);

  bool stereo = true;
  for (const std::string keys : {"s", "s", "sss", "s"}) {
    SCOPED_TRACE(keys);
    TypeText(dpy_, 0, keys);
    if (keys.size() % 2 == 1) stereo = !stereo;
    const ClientImage image = WaitForPicture(client, [&](const ClientImage& picture) {
      return stereo ? anaglyph(picture) : grey(picture);
    });
    if (stereo) {
      const AnaglyphView view = ReadAnaglyph(image);
      EXPECT_TRUE(view.Shows()) << ::testing::PrintToString(view);
    } else {
      EXPECT_TRUE(grey(image));
    }
    EXPECT_EQ(GlxDrawables(dpy_), drawables);
  }
  CloseAsAUserDoes(*viewer, xwindow);
}

// The form has no menu: Alt or F10 alone must not put it in the menu loop, where frames stop and
// a close waits. Alt+Space opens the system menu and Alt+F4 closes, as on Windows (under a
// window manager, its own bindings for them).
TEST_P(WineSetupTest, AltOrF10AloneLeaveTheFramesRunningAltSpaceOpensTheMenuAltF4Closes) {
  std::unique_ptr<ViewerProcess> viewer;
  const Window xwindow = StartRunning(viewer);
  ASSERT_NE(xwindow, 0u);
  for (const KeySym key : {XK_Alt_L, XK_F10, XK_Alt_L, XK_F10}) {
    SCOPED_TRACE(XKeysymToString(key));
    PressKeysym(dpy_, 0, key);
    EXPECT_TRUE(CaptionMoves(xwindow));
    EXPECT_FALSE(Probe("menu", "-").found);
  }
  // The viewer's own keys still arrive: "t" hides the panel.
  TypeText(dpy_, 0, "t");
  EXPECT_TRUE(WaitUntil([&] { return !PanelVisible(Probe("window", "Lorvane")); }, kEventLimit));

  // A window manager keeps Alt+Space for its own window menu (openbox does); on Wine's desktop
  // it opens the form's system menu.
  if (!GetParam().window_manager) {
    PressChord(dpy_, XK_Alt_L, XK_space);
    EXPECT_TRUE(WaitUntil([&] { return Probe("menu", "-").found; }, kEventLimit));
    // The first Escape closes the menu, the second leaves the menu loop.
    PressKeysym(dpy_, 0, XK_Escape);
    PressKeysym(dpy_, 0, XK_Escape);
    EXPECT_TRUE(WaitUntil([&] { return !Probe("menu", "-").found; }, kEventLimit));
    EXPECT_TRUE(CaptionMoves(xwindow));
  }

  const auto start = std::chrono::steady_clock::now();
  PressChord(dpy_, XK_Alt_L, XK_F4);
  ExpectCleanEnd(*viewer, start, "Alt+F4");
}

// Another X client destroys the viewer's X window: Wine keeps the Win32 window, and the viewer
// ends as a close does, as the Linux edition does.
TEST_P(WineSetupTest, AWindowDestroyedByAnotherClientEndsTheViewerAsACloseDoes) {
  std::unique_ptr<ViewerProcess> viewer;
  const Window xwindow = StartRunning(viewer);
  ASSERT_NE(xwindow, 0u);
  ASSERT_TRUE(CaptionMoves(xwindow));
  const auto start = std::chrono::steady_clock::now();
  XDestroyWindow(dpy_, xwindow);
  XSync(dpy_, False);
  ExpectCleanEnd(*viewer, start, "the lost window");
}

INSTANTIATE_TEST_SUITE_P(Wine, WineSetupTest,
                         ::testing::Values(WineSetup{"VirtualDesktop", false},
                                           WineSetup{"WindowManager", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Another program floods the form with posted messages, about ten thousand a second
// (tests/windows/win32_flooder.exe), of one kind or a mix.
struct FloodCase {
  const char* name;
  const char* kind;
};

void PrintTo(const FloodCase& flood, std::ostream* out) { *out << flood.name; }

class WineFloodTest : public WineViewerTest, public ::testing::WithParamInterface<FloodCase> {
 protected:
  // The flooder on the viewer's window, for this long, posting WM_CLOSE at close_at if given;
  // once it says it has begun.
  std::unique_ptr<ViewerProcess> StartFlood(const std::string& ms,
                                            const std::string& close_at = "") {
    std::vector<std::string> args = {GetParam().kind, "Lorvane", ms};
    if (!close_at.empty()) args.push_back(close_at);
    auto flood = std::make_unique<ViewerProcess>(args, std::vector<std::string>{}, WinePrefix(),
                                                 LORVANE_WINE_FLOODER);
    EXPECT_TRUE(WaitUntil(
        [&] { return flood->Stderr().find("flooding") != std::string::npos || !flood->Running(); },
        kEventLimit));
    EXPECT_TRUE(flood->Running()) << flood->Stderr();
    return flood;
  }
};

// The frames go on while the flood lasts (the rate caption changes before it ends) and after
// it, and a close posted in the middle of one ends the viewer while the flood still runs.
TEST_P(WineFloodTest, TheFramesGoOnAndACloseIsHonouredDuringTheFlood) {
  std::unique_ptr<ViewerProcess> viewer;
  const ProbeAnswer window = StartViewer(viewer);
  ASSERT_TRUE(window.found);
  const Window xwindow = XWindowOf(window);
  ASSERT_NE(xwindow, 0u);

  std::unique_ptr<ViewerProcess> flood = StartFlood("3000");
  const auto start = std::chrono::steady_clock::now();
  const std::string before = WindowTitle(dpy_, xwindow);
  bool moved = false;
  EXPECT_TRUE(WaitUntil(
      [&] {
        moved = WindowTitle(dpy_, xwindow) != before;
        return moved || !flood->Running();
      },
      kEventLimit));
  EXPECT_TRUE(moved && flood->Running())
      << "no caption change in the flood's first " << MillisecondsSince(start) << " ms";
  EXPECT_EQ(flood->WaitExit(kEventLimit), 3) << flood->Stderr();
  std::printf("wine: %s: %s", GetParam().name, flood->Stderr().c_str());
  EXPECT_TRUE(CaptionMoves(xwindow)) << "after the flood";

  // The close 500 ms into a flood of 4 s: the viewer ends within the flood's 3.5 s left.
  flood = StartFlood("4000", "500");
  EXPECT_EQ(viewer->WaitExit(kEventLimit), 0) << viewer->Stderr();
  EXPECT_EQ(flood->WaitExit(kEventLimit), 0)
      << "the close was honoured only after the flood: " << flood->Stderr();
  std::printf("wine: %s: %s", GetParam().name, flood->Stderr().c_str());
}

INSTANTIATE_TEST_SUITE_P(Wine, WineFloodTest,
                         ::testing::Values(FloodCase{"Paint", "paint"}, FloodCase{"Size", "size"},
                                           FloodCase{"MouseMove", "move"}, FloodCase{"Mix", "mix"}),
                         [](const auto& info) { return std::string(info.param.name); });

class WineWindowManagerTest : public WineViewerTest {
 protected:
  WineWindowManagerTest() : WineViewerTest("1280x1024x24", true) {}
};

// A maximise toggle followed at once by a resize, as a pager or a user's double click and drag
// make them, twenty times: the frames go on after every one.
TEST_F(WineWindowManagerTest, MaximiseTogglesFollowedByResizesNeverStopTheFrames) {
  std::unique_ptr<ViewerProcess> viewer;
  const ProbeAnswer window = StartViewer(viewer);
  ASSERT_TRUE(window.found);
  const Window xwindow = XWindowOf(window);
  ASSERT_NE(xwindow, 0u);
  for (int i = 1; i <= 20; ++i) {
    RequestMaximised(dpy_, xwindow, 2, 2);  // toggle, as a pager asks
    XResizeWindow(dpy_, xwindow, 1280, 1024);
    XSync(dpy_, False);
    ASSERT_TRUE(CaptionMoves(xwindow))
        << "after toggle " << i << ": " << WindowTitle(dpy_, xwindow);
  }
  const auto start = std::chrono::steady_clock::now();
  RequestClose(dpy_, xwindow);
  EXPECT_EQ(viewer->WaitExit(kEventLimit), 0) << viewer->Stderr();
  std::printf("wine: WindowManager: the close after the toggles ended the viewer in %.0f ms\n",
              MillisecondsSince(start));
}

class WineSmallScreenTest : public WineViewerTest {
 protected:
  WineSmallScreenTest() : WineViewerTest("1024x768x24", false) {}
};

// Without a window manager the virtual desktop is as large as the screen: the maximised window
// fills it, and the scene is where the projection for that client area puts it.
TEST_F(WineSmallScreenTest, TheVirtualDesktopTakesTheScreensSize) {
  std::unique_ptr<ViewerProcess> viewer;
  const ProbeAnswer window = StartViewer(viewer);
  ASSERT_TRUE(window.found);
  const Rect client = ClientRect(window);
  EXPECT_EQ(client.x, 0);
  EXPECT_EQ(client.width, 1024);
  EXPECT_EQ(client.y + client.height, 768);
  const Projection p = MonoProjection(client);
  const KnotsFit knots = CaptureFitted(dpy_, client, p, 0).knots;
  EXPECT_GT(std::min(knots.first, knots.second), 0.97) << knots.first << "/" << knots.second;
  CloseViewer(*viewer);
}

TEST(WineViewerBinary, ImportsNoOpenGLLibrary) {
  const std::string imports =
      Shell("x86_64-w64-mingw32-objdump -p " + Quoted(ViewerBinary()) + " | grep 'DLL Name'");
  ASSERT_NE(imports.find("USER32.dll"), std::string::npos) << imports;
  EXPECT_EQ(imports.find("OPENGL32"), std::string::npos) << imports;
  EXPECT_EQ(imports.find("opengl32"), std::string::npos) << imports;
  EXPECT_EQ(imports.find("GLU32"), std::string::npos) << imports;
  EXPECT_EQ(imports.find("glu32"), std::string::npos) << imports;
}

}  // namespace
