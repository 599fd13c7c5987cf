// lorvane.exe, the Windows edition, as a user runs it under Wine on an X server: its maximised
// window and caption, the scene where the mono projection puts it, keys, a drag, the close, the
// error box without opengl32, and -stereo on this X server. Pixels and input go through the X
// server; what only Win32 knows (maximised state, child windows, the box's text) comes from
// win32_probe.exe, run in the same Wine prefix.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <numbers>
#include <regex>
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
using std::chrono::seconds;

const std::regex kRateCaption = RateCaptionPattern(".,");

// scripts/wine-run.sh and the Windows build's prefix: every Wine program of these tests runs in
// it.
std::vector<std::string> WinePrefix() { return {LORVANE_WINE_RUN, LORVANE_WINE_PREFIX}; }

ProbeAnswer Probe(const std::string& command, const std::string& text) {
  return RunProbe(LORVANE_WINE_RUN, LORVANE_WINE_PREFIX, LORVANE_WINE_PROBE, command, text);
}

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

// The client area as the X server shows it: the Wine desktop covers the screen from (0, 0).
struct ClientImage {
  Image screen;
  Rect client;
  // Lit: anything but the black of the clear colour. The knots' edges away from the light are
  // only the ambient term, a dark grey.
  bool Lit(int x, int y) const {
    if (x < 0 || y < 0 || x >= client.width || y >= client.height) return false;
    const std::uint32_t p = screen.at(client.x + x, client.y + y);
    return Red(p) > 3 || Green(p) > 3 || Blue(p) > 3;
  }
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

// The mono projection of the viewer's defaults for this client size.
struct Projection {
  Frustum f;
  int width, height;
  // Window pixel of a scene point; false behind the eye.
  bool Project(double x, double y, double z, int& px, int& py) const {
    if (z >= 0) return false;
    const Pixel at = ProjectToWindow(f, width, height, x, y, z);
    px = static_cast<int>(std::floor(at.x));
    py = static_cast<int>(std::floor(at.y));
    return true;
  }
};

Projection MonoProjection(const Rect& client) {
  const FrustumTopResult t = FrustumTop(kDefaultCamera.aperture, kZNear, kDefaultCamera.focal);
  return {MonoFrustum(client.width, client.height, t, kZNear, kZFar), client.width, client.height};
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

class WineViewerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { BuildKnot(); }

  void SetUp() override {
    // A Wine server of this prefix left from another display would carry its desktop there.
    StopWineServer();
  }
  void TearDown() override { StopWineServer(); }

  static void StopWineServer() {
    Shell("WINEPREFIX=" + Quoted(LORVANE_WINE_PREFIX) + " wineserver -k 2>/dev/null");
    Shell("WINEPREFIX=" + Quoted(LORVANE_WINE_PREFIX) + " wineserver -w 2>/dev/null");
  }

  // Starts lorvane.exe and waits for its rate caption; the probe's view of its window.
  ProbeAnswer StartViewer(std::unique_ptr<ViewerProcess>& viewer,
                          const std::vector<std::string>& args = {}) {
    viewer = std::make_unique<ViewerProcess>(args, std::vector<std::string>{}, WinePrefix());
    ProbeAnswer answer;
    EXPECT_TRUE(WaitUntil(
        [&] {
          answer = Probe("window", "Lorvane");
          return !viewer->Running() ||
                 (answer.found && std::regex_match(answer.values["caption"], kRateCaption));
        },
        seconds(60)))
        << answer.values["caption"] << viewer->Stderr();
    EXPECT_TRUE(viewer->Running()) << viewer->Stderr();
    return answer;
  }

  void CloseViewer(ViewerProcess& viewer) {
    EXPECT_TRUE(Probe("close", "Lorvane").found);
    EXPECT_EQ(viewer.WaitExit(seconds(20)), 0) << viewer.Stderr();
  }

  // The test's own X server, made the default before the test's connection to it is opened.
  struct DefaultXServer : PrivateXServer {
    DefaultXServer() { MakeDefault(); }
  };
  DefaultXServer server_;
  XConnection dpy_;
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
      seconds(30)));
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
      seconds(30)));
  const KnotsFit& turned = after.knots;
  const KnotsFit unturned = FitKnots(after.image, p, 0);
  EXPECT_GT(turned.first, 0.97) << "best spin " << turned.rot_y;
  EXPECT_GT(turned.second, 0.97) << "best spin " << turned.rot_y;
  EXPECT_LT(unturned.first + unturned.second, turned.first + turned.second - 0.1);

  CloseViewer(*viewer);
}

TEST_F(WineViewerTest, WithoutOpenGL32TheErrorBoxShowsAndTheExitIsClean) {
  ViewerProcess viewer({}, {"WINEDLLOVERRIDES=opengl32=d"}, WinePrefix());
  ProbeAnswer box;
  ASSERT_TRUE(WaitUntil(
      [&] {
        box = Probe("box", "Fehler");
        return box.found || !viewer.Running();
      },
      seconds(60)))
      << viewer.Stderr();
  ASSERT_TRUE(box.found) << viewer.Stderr();
  EXPECT_EQ(box.values["text"], "Error loading OpenGl Dlls!");
  EXPECT_EQ(box.values["button"], "OK");
  EXPECT_EQ(box.values["icon"], "1");
  // The probe pressed OK: no viewer window, and the process ends with status 0.
  EXPECT_EQ(viewer.WaitExit(seconds(20)), 0) << viewer.Stderr();
  EXPECT_NE(viewer.Stderr().find("Lorvane: Error loading OpenGl Dlls!"), std::string::npos)
      << viewer.Stderr();
}

// The pixel buffer asks for a single-buffered pbuffer with 8 alpha bits. On this Mesa with
// Xvfb such a pbuffer fails its first flush with an X BadMatch (MIT-SHM's X_ShmPutImage, or
// X_PutImage without MIT-SHM), which the GL driver's own X connection reports and ends the
// process with status 1: the limit is the X server's and the driver's, the same for a native GLX
// program. What must not happen is a hang: no error box, no debugger dialog, no frozen window.
TEST_F(WineViewerTest, StereoOnThisXServerEndsOrRunsButNeverHangs) {
  ViewerProcess viewer({"-stereo"}, {}, WinePrefix());
  bool captioned = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!viewer.Running()) return true;
        captioned = std::regex_match(Probe("window", "Lorvane").values["caption"], kRateCaption);
        return captioned;
      },
      seconds(60)))
      << viewer.Stderr();
  EXPECT_FALSE(Probe("window", "Fehler").found);
  if (captioned) {
    // A server and driver without the limit: the anaglyph runs and closes as in mono.
    CloseViewer(viewer);
    return;
  }
  EXPECT_EQ(viewer.WaitExit(seconds(1)), 1) << viewer.Stderr();
  EXPECT_NE(viewer.Stderr().find("BadMatch"), std::string::npos) << viewer.Stderr();
}

// "s" in a running mono viewer makes the same pixel buffer: the same end, or the anaglyph.
TEST_F(WineViewerTest, StereoKeyOnThisXServerEndsOrRunsButNeverHangs) {
  std::unique_ptr<ViewerProcess> viewer;
  const ProbeAnswer window = StartViewer(viewer);
  ASSERT_TRUE(window.found);
  const Rect client = ClientRect(window);
  MovePointer(dpy_, client.x + 100, client.y + 100);
  TypeText(dpy_, 0, "s");
  const int status = viewer->WaitExit(seconds(10));
  if (status == -2) {
    EXPECT_TRUE(std::regex_match(Probe("window", "Lorvane").values["caption"], kRateCaption));
    CloseViewer(*viewer);
    return;
  }
  EXPECT_EQ(status, 1) << viewer->Stderr();
  EXPECT_NE(viewer->Stderr().find("BadMatch"), std::string::npos) << viewer->Stderr();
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
