// The viewer binary as a user runs it: its window, caption, pixels, error boxes and exit.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support/error_box.h"
#include "support/private_x_server.h"
#include "support/rate_caption.h"
#include "support/shell.h"
#include "support/test_folder.h"
#include "support/viewer_process.h"

namespace {

// CI runs the viewer in the C locale: a "." before the decimals.
const std::regex kRateCaption = RateCaptionPattern(".");

// Waits for the viewer's window; 0 when none came.
Window WaitForViewer(Display* dpy, ViewerProcess& viewer) {
  return WaitForWindow(dpy, viewer, "Lorvane", kEventLimit);
}

bool CaptionMatches(Display* dpy, Window window) {
  return std::regex_match(WindowTitle(dpy, window), kRateCaption);
}

class ViewerTest : public ::testing::Test {
 protected:
  void SetUp() override { server.MakeDefault(); }
  PrivateXServer server;
};

TEST_F(ViewerTest, RunsMaximisedWithTheRateCaptionAndClosesWithStatusZero) {
  XConnection dpy;
  ViewerProcess viewer({});
  const Window window = WaitForViewer(dpy, viewer);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return CaptionMatches(dpy, window); }, kEventLimit))
      << WindowTitle(dpy, window);
  // No window manager here: the viewer fills the screen itself.
  const WindowGeometry g = GeometryOf(dpy, window);
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 1024);
  // The caption keeps changing, about every 500 ms.
  const std::string first = WindowTitle(dpy, window);
  EXPECT_TRUE(WaitUntil([&] { return WindowTitle(dpy, window) != first; }, kEventLimit));

  const Image image = Capture(dpy, window);
  int lit = 0;
  for (int y = 0; y < 1024 - 41; ++y)
    for (int x = 0; x < 1280; ++x) lit += Green(image.at(x, y)) > 24;
  EXPECT_GT(lit, 20000);
  EXPECT_GT(Red(image.at(640, 1024 - 20)), 150);  // the panel

  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  EXPECT_EQ(viewer.Stderr().find("X error"), std::string::npos) << viewer.Stderr();
}

TEST_F(ViewerTest, AWindowManagerMaximisesIt) {
  WindowManager openbox(server.display());
  XConnection dpy;
  ViewerProcess viewer({"-stereo"});
  const Window window = WaitForViewer(dpy, viewer);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return CaptionMatches(dpy, window); }, kEventLimit));
  // Maximised by the window manager: as wide as the screen, nearly as high (its title bar).
  EXPECT_TRUE(WaitUntil([&] { return GeometryOf(dpy, window).width >= 1270; }, kEventLimit))
      << GeometryOf(dpy, window).width;
  EXPECT_GT(GeometryOf(dpy, window).height, 900);
  // The window is at its new size before a frame of that size is drawn: wait for the picture.
  int red = 0, cyan = 0;
  WaitUntil(
      [&] {
        const Image image = Capture(dpy, window);
        red = cyan = 0;
        for (std::uint32_t p : image.pixels) {
          red += RedOnly(p);
          cyan += CyanOnly(p);
        }
        return red > 500 && cyan > 500;
      },
      kEventLimit);
  EXPECT_GT(red, 500);
  EXPECT_GT(cyan, 500);
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  EXPECT_EQ(viewer.Stderr().find("X error"), std::string::npos) << viewer.Stderr();
}

// Pashto's decimal separator is U+066B, two bytes in UTF-8: the caption has it whole.
TEST_F(ViewerTest, TheCaptionTakesADecimalSeparatorOfTwoBytes) {
  XConnection dpy;
  ViewerProcess viewer({}, {"LC_ALL=ps_AF.UTF-8"});
  const Window window = WaitForViewer(dpy, viewer);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  const std::regex pashto(
      "https://lorvane\\.org - Lorvane \\[[0-9]+\xD9\xAB[0-9]{2} FPS 100864 TRIs\\]");
  EXPECT_TRUE(
      WaitUntil([&] { return std::regex_match(WindowTitle(dpy, window), pashto); }, kEventLimit))
      << WindowTitle(dpy, window);
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
}

// The outer rectangle of the window manager's frame around a client: the client's ancestor
// just below the root, with its border.
WindowGeometry FrameOf(Display* dpy, Window client) {
  Window window = client, root = 0, parent = 0;
  for (;;) {
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, window, &root, &parent, &children, &count) == 0) return {};
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) break;
    window = parent;
  }
  Window unused = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  XGetGeometry(dpy, window, &unused, &x, &y, &w, &h, &border, &depth);
  return {x, y, static_cast<int>(w + 2 * border), static_cast<int>(h + 2 * border), true};
}

// Restored, the window's outer rectangle, its frame included, is the form's restored bounds.
TEST_F(ViewerTest, RestoredUnderAWindowManagerTheFrameHasTheRestoredBounds) {
  WindowManager openbox(server.display());
  XConnection dpy;
  ViewerProcess viewer({});
  const Window window = WaitForViewer(dpy, viewer);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return GeometryOf(dpy, window).width >= 1270; }, kEventLimit));
  RequestMaximised(dpy, window, 0, 1);  // restore, as the application asks
  // openbox resizes the frame and the client in it by separate requests: wait for both.
  WindowGeometry frame;
  WaitUntil(
      [&] {
        frame = FrameOf(dpy, window);
        return frame.width < 1000 && GeometryOf(dpy, window).width < 1000;
      },
      kEventLimit);
  EXPECT_EQ(frame.x, 319);
  EXPECT_EQ(frame.y, 254);
  EXPECT_EQ(frame.width, 578);
  EXPECT_EQ(frame.height, 428);
  // The client inside it is smaller by the frame's extents.
  const WindowGeometry client = GeometryOf(dpy, window);
  EXPECT_LT(client.width, 578);
  EXPECT_LT(client.height, 428);
  EXPECT_GT(client.y, 254);
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
}

TEST_F(ViewerTest, WithoutGlxTheContextErrorBoxShowsAndTheExitIsClean) {
  PrivateXServer no_glx("1280x1024x24", {"-extension", "GLX"});
  no_glx.MakeDefault();
  XConnection dpy;
  ViewerProcess viewer({});
  ExpectErrorBoxThenExitZero(dpy, viewer, "Error creating Rendering Context!",
                             "GLX: the X server has no GLX extension");
}

TEST_F(ViewerTest, WithoutLibGLTheLibraryErrorBoxShowsAndTheExitIsClean) {
  if (geteuid() != 0 || system("unshare -m true 2>/dev/null") != 0) {
    GTEST_SKIP() << "hiding libGL needs a private mount namespace (root)";
  }
  XConnection dpy;
  // libGL.so.1 replaced by an empty file in a private mount namespace: dlopen fails.
  ViewerProcess viewer(
      {}, {},
      {"unshare", "-m", "sh", "-c",
       "for f in $(ldconfig -p | awk '/libGL\\.so\\.1 /{print $NF}'); do "
       "mount --bind /dev/null \"$(readlink -f \"$f\")\"; done; exec \"$0\" \"$@\""});
  ExpectErrorBoxThenExitZero(dpy, viewer, "Error loading OpenGl Dlls!", "GL: ");
}

TEST_F(ViewerTest, LosingTheXServerEndsTheViewerWithAMessage) {
  auto doomed = std::make_unique<PrivateXServer>();
  doomed->MakeDefault();
  ViewerProcess viewer({"-stereo"});
  {
    XConnection dpy;
    const Window window = WaitForViewer(dpy, viewer);
    ASSERT_NE(window, 0u) << viewer.Stderr();
    ASSERT_TRUE(WaitUntil([&] { return CaptionMatches(dpy, window); }, kEventLimit));
  }
  doomed.reset();
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 1);
  EXPECT_NE(viewer.Stderr().find("lost the connection to the X server"), std::string::npos)
      << viewer.Stderr();
}

// Another client destroys the viewer's window: it ends as if closed, with status 0 and without a
// word, although frames were on their way to the window when it went.
TEST_F(ViewerTest, AWindowDestroyedByAnotherClientEndsTheViewerSilently) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, {"-stereo"}}) {
    SCOPED_TRACE(args.empty() ? "mono" : "stereo");
    XConnection dpy;
    ViewerProcess viewer(args);
    const Window window = WaitForViewer(dpy, viewer);
    ASSERT_NE(window, 0u) << viewer.Stderr();
    ASSERT_TRUE(WaitUntil([&] { return CaptionMatches(dpy, window); }, kEventLimit));
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
    EXPECT_EQ(viewer.Stderr(), "");
  }
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The viewer's environment with memfd_create refused (as a seccomp filter refuses it): the
// viewer keeps Xlib's words in another private file.
std::vector<std::string> WithMemfdRefused(std::vector<std::string> env) {
  const char* preload = std::getenv("LD_PRELOAD");
  env.push_back(std::string("LD_PRELOAD=") +
                (preload != nullptr ? preload + std::string(":") : "") + LORVANE_REFUSE_MEMFD);
  // A sanitizer runtime linked dynamically wants to come first.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                ":verify_asan_link_order=0");
  return env;
}

// A server that refuses the connection (a cookie the viewer lacks, no client slot left) gives
// its reason; Xlib would write it at every one of the viewer's attempts: it is said once, in
// the viewer's own line, and the exit status is 1; also where memfd_create is refused.
TEST(ViewerStart, ARefusedConnectionIsSaidOnceInTheViewersLine) {
  TestFolder folder;
  const std::string cookies = folder.path() + "/cookies";
  WriteCookieFile(cookies);
  struct Case {
    const char* name;
    std::vector<std::string> server_args;
    const char* refusal;
  };
  const Case cases[] = {
      {"no cookie", {"-auth", cookies}, "Authorization required"},
      {"client limit", {"-maxclients", "64"}, "Maximum number of clients reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrivateXServer server("640x480x24", c.server_args);
    server.MakeDefault();
    // Every slot taken.
    std::vector<Display*> taken;
    if (std::string(c.name) == "client limit") {
      for (Display* dpy; taken.size() < 200 && (dpy = XOpenDisplay(nullptr)) != nullptr;)
        taken.push_back(dpy);
      ASSERT_LT(taken.size(), 200u);
    }
    const std::vector<std::string> env = {"XAUTHORITY=" + folder.path() + "/none"};
    for (bool memfd_refused : {false, true}) {
      SCOPED_TRACE(memfd_refused ? "memfd_create refused" : "memfd_create");
      ViewerProcess viewer({}, memfd_refused ? WithMemfdRefused(env) : env);
      EXPECT_EQ(viewer.WaitExit(kEventLimit), 1);
      const std::string err = viewer.Stderr();
      EXPECT_EQ(Occurrences(err, c.refusal), 1u) << err;
      EXPECT_EQ(
          err.rfind("Lorvane: cannot open the X display \"" + server.display() + "\": " + c.refusal,
                    0),
          0u)
          << err;
      EXPECT_EQ(Occurrences(err, "\n"), 1u) << err;
    }
    for (Display* dpy : taken) XCloseDisplay(dpy);
  }
}

// The screen's resolution as desktops give it, in the X resource database (as xrdb sets it).
void SetScreenResolution(Display* dpy, int dpi) {
  const std::string resources = "Xft.dpi:\t" + std::to_string(dpi) + "\n";
  XChangeProperty(dpy, DefaultRootWindow(dpy), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(resources.data()),
                  static_cast<int>(resources.size()));
  XSync(dpy, False);
}

// The panel and the error box are laid out at 96 dpi and scale with the screen's resolution:
// at 192 dpi the panel is 82 rows high, its text twice as high and twice as far in, and the
// box twice as large; at 96 dpi they are as they always were.
TEST(ViewerStart, ThePanelAndTheErrorBoxScaleWithTheScreensResolution) {
  int text_rows_at_96 = 0;
  for (int dpi : {96, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const int scale = dpi / 96;
    {
      PrivateXServer server("1280x1024x24");
      server.MakeDefault();
      XConnection dpy;
      SetScreenResolution(dpy, dpi);
      ViewerProcess viewer({});
      const Window window = WaitForViewer(dpy, viewer);
      ASSERT_NE(window, 0u) << viewer.Stderr();
      ASSERT_TRUE(WaitUntil([&] { return CaptionMatches(dpy, window); }, kEventLimit));
      const Image image = Capture(dpy, window);
      // The panel's rows: grey up from the bottom at the right, where the scene leaves black.
      int panel = 0;
      while (panel < image.height && Red(image.at(1200, image.height - 1 - panel)) > 24) ++panel;
      EXPECT_EQ(panel, 41 * scale);
      // The label's text: its rows and its first column, below the frame's caption.
      const int top = image.height - panel + 16 * scale;
      const std::uint32_t background = image.at(1200, image.height - 4 * scale);
      int first_row = -1, last_row = -1, first_column = -1;
      for (int y = top; y < image.height - 2 * scale; ++y) {
        for (int x = 3; x < 400 * scale; ++x) {
          if (std::abs(Red(image.at(x, y)) - Red(background)) <= 80) continue;
          if (first_row < 0) first_row = y;
          last_row = y;
          if (first_column < 0 || x < first_column) first_column = x;
        }
      }
      ASSERT_GE(first_row, 0);
      const int rows = last_row - first_row + 1;
      if (dpi == 96) {
        text_rows_at_96 = rows;
      } else {
        EXPECT_NEAR(rows, 2 * text_rows_at_96, 2);
      }
      EXPECT_GE(first_column, 8 * scale);
      EXPECT_LE(first_column, 8 * scale + scale);
      RequestClose(dpy, window);
      EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
    }
    {
      PrivateXServer no_glx("1280x1024x24", {"-extension", "GLX"});
      no_glx.MakeDefault();
      XConnection dpy;
      SetScreenResolution(dpy, dpi);
      ViewerProcess viewer({});
      const Window box = WaitForWindow(dpy, viewer, "Fehler", kEventLimit);
      ASSERT_NE(box, 0u) << viewer.Stderr();
      ASSERT_TRUE(WaitUntil([&] { return GeometryOf(dpy, box).mapped; }, kEventLimit));
      const WindowGeometry g = GeometryOf(dpy, box);
      EXPECT_EQ(g.width, 420 * scale);
      EXPECT_EQ(g.height, 87 * scale);
      PressKeysym(dpy, box, XK_Return);
      EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
    }
  }
}

// A display of its own in front of a server, whose connection it cuts once the server has sent
// the client so many bytes: a server that goes at that point of the client's start-up.
class CuttingProxy {
 public:
  CuttingProxy(const std::string& server_display, std::size_t cut_after) {
    for (int n = 600; n < 700 && number_ < 0; ++n) {
      // Claimed as X servers claim a number.
      const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
      const int fd = open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      close(fd);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      const std::string path = "/tmp/.X11-unix/X" + std::to_string(n);
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
          listen(listener, 4) != 0) {
        close(listener);
        unlink(lock.c_str());
        continue;
      }
      listener_ = listener;
      number_ = n;
      lock_ = lock;
      path_ = path;
    }
    if (number_ < 0) throw std::runtime_error("no display number free for the proxy");
    server_path_ = "/tmp/.X11-unix/X" + server_display.substr(1);
    relay_ = std::thread([this, cut_after] { Relay(cut_after); });
  }
  ~CuttingProxy() {
    stop_ = true;
    const int listener = listener_.exchange(-1);
    if (listener >= 0) shutdown(listener, SHUT_RDWR);  // wakes the accept
    relay_.join();
    if (listener >= 0) close(listener);
    unlink(path_.c_str());
    unlink(lock_.c_str());
  }
  CuttingProxy(const CuttingProxy&) = delete;
  CuttingProxy& operator=(const CuttingProxy&) = delete;

  std::string display() const { return ":" + std::to_string(number_); }
  // What the server has sent the client so far.
  std::size_t Sent() const { return sent_; }

 private:
  void Relay(std::size_t cut_after) {
    const int client = accept4(listener_.load(), nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    // One connection: the client's next attempts find no server, as with a server gone.
    const int listener = listener_.exchange(-1);
    if (listener >= 0) close(listener);
    const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", server_path_.c_str());
    bool open = connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    char buffer[65536];
    while (open && !stop_ && sent_ < cut_after) {
      pollfd fds[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(fds, 2, 100) <= 0) continue;
      if (fds[0].revents != 0) {
        const ssize_t got = read(client, buffer, sizeof buffer);
        open = got > 0 && write(server, buffer, static_cast<std::size_t>(got)) == got;
      }
      if (open && fds[1].revents != 0) {
        const std::size_t room = std::min(sizeof buffer, cut_after - sent_);
        const ssize_t got = read(server, buffer, room);
        open = got > 0 && write(client, buffer, static_cast<std::size_t>(got)) == got;
        if (got > 0) sent_ += static_cast<std::size_t>(got);
      }
    }
    close(server);
    close(client);
  }

  int number_ = -1;
  std::atomic<int> listener_{-1};
  std::string lock_, path_, server_path_;
  std::thread relay_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> sent_{0};
};

// The server gone at any point of the start-up: the viewer says in its own line that the
// display could not be opened or was lost, never Xlib's "XIO: fatal IO error" nor nothing, and
// ends with status 1. The points are parts of what the server sends until the window shows.
TEST(ViewerStart, AServerGoneDuringTheStartUpIsSaidInTheViewersLine) {
  PrivateXServer server("640x480x24");
  server.MakeDefault();
  std::size_t whole = 0;
  {
    CuttingProxy proxy(server.display(), SIZE_MAX);
    ViewerProcess viewer({}, {"DISPLAY=" + proxy.display()});
    XConnection dpy;
    const Window window = WaitForViewer(dpy, viewer);
    ASSERT_NE(window, 0u) << viewer.Stderr();
    whole = proxy.Sent();
    RequestClose(dpy, window);
    EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  }
  const std::regex said(
      "(.*\n)?Lorvane: (cannot open the X display \"[^\"]*\"[^\n]*|lost the connection to the X "
      "server)\n");
  for (double part : {0.0, 0.002, 0.01, 0.03, 0.1, 0.2, 0.35, 0.5, 0.7, 0.9}) {
    const auto cut = static_cast<std::size_t>(static_cast<double>(whole) * part);
    SCOPED_TRACE("cut after " + std::to_string(cut) + " of " + std::to_string(whole) + " bytes");
    CuttingProxy proxy(server.display(), cut);
    ViewerProcess viewer({}, {"DISPLAY=" + proxy.display()});
    EXPECT_EQ(viewer.WaitExit(kEventLimit), 1) << viewer.Stderr();
    const std::string err = viewer.Stderr();
    EXPECT_TRUE(std::regex_match(err, said)) << err;
    EXPECT_EQ(err.find("XIO"), std::string::npos) << err;
  }
}

// What fontconfig says of a broken configuration reaches the user's standard error: it sets up
// beside the display's opening, while Xlib's connection words go to a file of the viewer's.
TEST_F(ViewerTest, WhatFontconfigSaysOfABrokenConfigurationIsNotLost) {
  TestFolder folder;
  const std::string config = folder.path() + "/fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><broken></fontconfig>\n";
  XConnection dpy;
  ViewerProcess viewer({}, {"FONTCONFIG_FILE=" + config});
  const Window window = WaitForViewer(dpy, viewer);
  ASSERT_NE(window, 0u) << viewer.Stderr();
  ASSERT_TRUE(WaitUntil([&] { return CaptionMatches(dpy, window); }, kEventLimit))
      << WindowTitle(dpy, window);
  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  EXPECT_NE(viewer.Stderr().find("Fontconfig error"), std::string::npos) << viewer.Stderr();
}

TEST(ViewerBinary, LinksNeitherGLNorGLU) {
  const std::string libraries = Shell("ldd '" + ViewerBinary() + "'");
  ASSERT_NE(libraries.find("libfltk"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libGL"), std::string::npos) << libraries;
  EXPECT_EQ(libraries.find("libOpenGL"), std::string::npos) << libraries;
}

// A user chasing a driver problem traces the viewer: every GL and GLX call must show.
TEST_F(ViewerTest, ApitraceRecordsTheViewersGLAndGLXCalls) {
  if (Shell("command -v apitrace").empty()) GTEST_SKIP() << "apitrace is not installed";
  char dir[] = "/tmp/lorvane-trace-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string trace = std::string(dir) + "/viewer.trace";
  XConnection dpy;
  {
    ViewerProcess viewer({"-stereo"}, {}, {"apitrace", "trace", "-o", trace});
    const Window window = WaitForViewer(dpy, viewer);
    ASSERT_NE(window, 0u) << viewer.Stderr();
    ASSERT_TRUE(WaitUntil([&] { return CaptionMatches(dpy, window); }, kEventLimit));
    RequestClose(dpy, window);
    EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
  }
  const std::string calls = Shell("apitrace dump --call-nos=no '" + trace + "' 2>/dev/null");
  Shell(std::string("rm -rf '") + dir + "'");
  for (const char* name : {"glXChooseFBConfig(", "glXCreateNewContext(", "glXMakeContextCurrent(",
                           "glNewList(", "glNormal3fv(", "glCallList(", "glXCreatePixmap(",
                           "glXBindTexImageEXT(", "glXSwapBuffers(", "glXDestroyContext("}) {
    EXPECT_NE(calls.find(name), std::string::npos) << name;
  }
}

// The value of a key in the desktop entry's main group, or "" when it has none.
std::string DesktopEntryValue(const std::string& key) {
  const char* path = std::getenv("LORVANE_DESKTOP_ENTRY");
  std::ifstream entry(path != nullptr ? path : LORVANE_SOURCE_DESKTOP_ENTRY);
  std::string line;
  bool main_group = false;
  while (std::getline(entry, line)) {
    if (line.starts_with('[')) main_group = line == "[Desktop Entry]";
    if (main_group && line.starts_with(key + "=")) return line.substr(key.size() + 1);
  }
  return "";
}

// Docks group a window with its desktop entry by WM_CLASS and show the window's own icon.
TEST_F(ViewerTest, TheWindowHasTheDesktopEntrysClassAndTheIcon) {
  const std::string entry_class = DesktopEntryValue("StartupWMClass");
  ASSERT_FALSE(entry_class.empty());
  XConnection dpy;
  ViewerProcess viewer({});
  const Window window = WaitForViewer(dpy, viewer);
  ASSERT_NE(window, 0u) << viewer.Stderr();

  XClassHint hint{};
  ASSERT_NE(XGetClassHint(dpy, window, &hint), 0);
  const std::string instance = hint.res_name, window_class = hint.res_class;
  XFree(hint.res_name);
  XFree(hint.res_class);
  EXPECT_EQ(window_class, entry_class);
  EXPECT_EQ(instance, "lorvane");

  // _NET_WM_ICON: width, height, then ARGB pixels, 32 bits in each long (Xlib may extend the
  // sign); they must be the PNG's RGBA bytes unchanged.
  static constexpr unsigned char kRgba[] = {
#include "ui/window_icon.inc"
  };
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_ICON", False), 0, 1 << 16,
                               False, XA_CARDINAL, &type, &format, &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  std::vector<long> icon(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
  XFree(data);
  ASSERT_EQ(icon.size(), 2 + 48 * 48u);
  EXPECT_EQ(icon[0], 48);
  EXPECT_EQ(icon[1], 48);
  int differing = 0;
  for (size_t i = 0; i < 48 * 48; ++i) {
    const unsigned char* p = kRgba + 4 * i;
    const unsigned long argb =
        (static_cast<unsigned long>(p[3]) << 24) | (p[0] << 16) | (p[1] << 8) | p[2];
    differing += (static_cast<unsigned long>(icon[2 + i]) & 0xffffffffu) != argb;
  }
  EXPECT_EQ(differing, 0);

  RequestClose(dpy, window);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
}

}  // namespace
