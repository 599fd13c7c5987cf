// The viewer binary on machines whose GL is broken or odd in ways a user meets: no GLU library,
// and screens of every depth, with and without a GL config.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "gl/gl_binding.h"
#include "gl/glx_api.h"
#include "support/error_box.h"
#include "support/private_x_server.h"
#include "support/viewer_process.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The viewer's window once it shows its rate caption; 0 when none came.
Window WaitForRateCaption(Display* dpy, ViewerProcess& viewer) {
  return WaitForWindow(dpy, viewer, "Lorvane [", kEventLimit);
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
  EXPECT_TRUE(error_shows(kEventLimit)) << WindowTitle(dpy, window);
  ASSERT_TRUE(viewer.Running()) << viewer.Stderr();

  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
}

struct ScreenCase {
  const char* name;
  std::string screen;
  std::vector<std::string> server_args;
  bool window;  // false: no window, the error box
};

void PrintTo(const ScreenCase& c, std::ostream* out) { *out << c.screen; }

class ScreenDepthTest : public ::testing::TestWithParam<ScreenCase> {};

// The depths of the visuals of the screen's GL configs that draw RGBA to a window.
std::set<int> GlWindowDepths(Display* dpy) {
  std::set<int> depths;
  if (!gl::LoadLibraries(gl::kGLLibrary, gl::kGLULibrary)) return depths;
  int count = 0;
  GLXFBConfig* configs = gl::glXGetFBConfigs(dpy, DefaultScreen(dpy), &count);
  for (int i = 0; i < count; ++i) {
    int drawables = 0, renders = 0;
    gl::glXGetFBConfigAttrib(dpy, configs[i], GLX_DRAWABLE_TYPE, &drawables);
    gl::glXGetFBConfigAttrib(dpy, configs[i], GLX_RENDER_TYPE, &renders);
    if ((drawables & GLX_WINDOW_BIT) == 0 || (renders & GLX_RGBA_BIT) == 0) continue;
    if (XVisualInfo* visual = gl::glXGetVisualFromFBConfig(dpy, configs[i])) {
      depths.insert(visual->depth);
      XFree(visual);
    }
  }
  if (configs != nullptr) XFree(configs);
  return depths;
}

// Xvfb offers no GLX at all on an 8-bit colour-mapped screen: the error box, and the layer says
// so. Every other screen gets a window of its own depth where a GL config has a visual of it,
// otherwise one of a depth the configs offer, with a colormap of its own: Mesa 22's Xvfb offers
// configs only with 32-bit visuals on 8-bit TrueColor and 15-bit screens, Mesa 25's has 15-bit
// ones.
TEST_P(ScreenDepthTest, EveryScreenWithAGlConfigGetsAWindowShowingTheScene) {
  const ScreenCase& c = GetParam();
  PrivateXServer server(c.screen, c.server_args);
  server.MakeDefault();
  XConnection dpy;
  ViewerProcess viewer({});
  if (!c.window) {
    ExpectErrorBoxThenExitZero(dpy, viewer, "Lorvane: Error creating Rendering Context!",
                               "GLX: the X server has no GLX extension");
    return;
  }
  const Window window = WaitForRateCaption(dpy, viewer);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(dpy, window, &attributes), 0);
  const std::set<int> offered = GlWindowDepths(dpy);
  ASSERT_FALSE(offered.empty());
  if (offered.count(DefaultDepth(dpy.get(), 0)) != 0) {
    EXPECT_EQ(attributes.depth, DefaultDepth(dpy.get(), 0));
  } else {
    EXPECT_EQ(offered.count(attributes.depth), 1u) << attributes.depth;
  }
  // The knots show above the panel.
  EXPECT_GT(LitPixelsAboveThePanel(dpy, window), 5000);
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  EXPECT_EQ(viewer.Stderr().find("X error"), std::string::npos) << viewer.Stderr();
}

// Whether the server lives on after a client makes an indirect context current on it. Tried
// from a child process, so that this one keeps its own connections if the server goes.
bool SurvivesAnIndirectContext(const std::string& display) {
  const pid_t child = fork();
  if (child == 0) {
    // Xlib's handler would run this process's exit handlers, gtest's among them.
    XSetIOErrorHandler([](Display*) -> int { _exit(3); });
    setenv("LIBGL_ALWAYS_INDIRECT", "1", 1);
    Display* dpy = XOpenDisplay(display.c_str());
    if (dpy == nullptr || !gl::LoadLibraries(gl::kGLLibrary, gl::kGLULibrary)) _exit(2);
    int count = 0;
    GLXFBConfig* configs = gl::glXGetFBConfigs(dpy, DefaultScreen(dpy), &count);
    for (int i = 0; i < count; ++i) {
      XVisualInfo* visual = gl::glXGetVisualFromFBConfig(dpy, configs[i]);
      if (visual == nullptr) continue;
      XSetWindowAttributes attributes{};
      attributes.colormap =
          XCreateColormap(dpy, RootWindow(dpy, visual->screen), visual->visual, AllocNone);
      const Window window =
          XCreateWindow(dpy, RootWindow(dpy, visual->screen), 0, 0, 16, 16, 0, visual->depth,
                        InputOutput, visual->visual, CWColormap | CWBorderPixel, &attributes);
      const GLXContext context =
          gl::glXCreateNewContext(dpy, configs[i], GLX_RGBA_TYPE, nullptr, True);
      if (context != nullptr) gl::glXMakeContextCurrent(dpy, window, window, context);
      break;
    }
    XSync(dpy, False);
    _exit(0);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// With indirect GL allowed on the server and asked for by the client, Mesa makes a context and
// makes it current, but it names no GL version, and every query answers 0: it cannot draw.
TEST_F(FaultTest, AnIndirectContextThatCannotDrawIsAFailedContext) {
  // Mesa's indirect glXMakeContextCurrent reads one byte past the server's empty version string
  // (strtol): AddressSanitizer ends the viewer there, inside the driver, before our check.
  if (LORVANE_SANITIZED) GTEST_SKIP() << "Mesa's indirect GLX overreads under AddressSanitizer";
  PrivateXServer indirect("640x480x24", {"+iglx"});
  // Xvfb, Xephyr and Xorg 21.1.16 on Mesa 25 (Debian 13) all end with a SIGSEGV at address 0
  // there: their GLX opens Mesa's swrast_dri.so, a stub that has no renderer.
  if (!SurvivesAnIndirectContext(indirect.display())) {
    GTEST_SKIP() << "this X server crashes when a client makes an indirect GLX context current";
  }
  indirect.MakeDefault();
  XConnection dpy;
  ViewerProcess viewer({}, {"LIBGL_ALWAYS_INDIRECT=1"});
  ExpectErrorBoxThenExitZero(dpy, viewer, "Lorvane: Error creating Rendering Context!",
                             "GLX: glGetString(GL_VERSION) is empty",
                             BehindTheBox::kTheViewersWindow);
}

// Under a small address-space limit Mesa cannot load its driver. Mesa 22 then falls back to
// indirect GL and the server refuses the context with an X error; Mesa 25's vendor library,
// which links the driver, does not load at all and the GL library has no config. Either way the
// reason names the GLX call that failed and the driver's load, in the loader's words.
TEST_F(FaultTest, AGlDriverThatCannotLoadIsNamedInTheFailedStep) {
  // AddressSanitizer's shadow memory alone is larger than the limit.
  if (LORVANE_SANITIZED) GTEST_SKIP() << "an address-space limit leaves no room for the sanitizer";
  XConnection dpy;
  ViewerProcess viewer({}, {}, {"sh", "-c", "ulimit -v 100000; exec \"$0\" \"$@\""});
  ExpectErrorBoxThenExitZero(dpy, viewer, "Lorvane: Error creating Rendering Context!", "GLX: glX",
                             BehindTheBox::kTheViewersWindow);
  const std::string err = viewer.Stderr();
  const std::size_t reason = err.find("Lorvane: GLX: glX");
  ASSERT_NE(reason, std::string::npos) << err;
  const std::string line = err.substr(reason, err.find('\n', reason) - reason);
  EXPECT_NE(line.find("the GL driver did not load ("), std::string::npos) << err;
  EXPECT_NE(line.find(".so"), std::string::npos) << "the library is not named: " << err;
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenDepthTest,
                         ::testing::Values(ScreenCase{"Depth8ColourMapped", "640x480x8", {}, false},
                                           ScreenCase{
                                               "Depth8TrueColor", "640x480x8", {"-cc", "4"}, true},
                                           ScreenCase{"Depth15", "640x480x15", {}, true},
                                           ScreenCase{"Depth16", "640x480x16", {}, true},
                                           ScreenCase{"Depth24", "640x480x24", {}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
