// Drives the real viewer binary from a test: start it on the test's X display, find its window,
// read its caption and pixels, send it real input and a close, and collect its exit status.
#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <regex>
#include <string>
#include <vector>

// Path of the viewer under test, from the build (LORVANE_BINARY).
std::string ViewerBinary();

// Polls until the predicate holds or the time is up; true when it held.
bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

// How long a test waits for an event (a map, a caption, an exit) before it calls it lost: far
// beyond what two loaded cores take, so that only an event that never comes reaches it.
inline constexpr std::chrono::seconds kEventLimit{60};

// An X connection of the test's own, closed with the object.
class XConnection {
 public:
  XConnection();
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  Display* get() const { return dpy_; }
  operator Display*() const { return dpy_; }

 private:
  Display* dpy_;
};

// The top-level windows (direct children of the root, or the client windows inside a window
// manager's frames) whose title contains the text.
std::vector<Window> FindWindows(Display* dpy, const std::string& title_part);
std::string WindowTitle(Display* dpy, Window window);

struct WindowGeometry {
  int x = 0, y = 0;  // on the root
  int width = 0, height = 0;
  bool mapped = false;
};
WindowGeometry GeometryOf(Display* dpy, Window window);

// The window's pixels, 0xRRGGBB each, row 0 at the top.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  // Writes a PNG-compatible PPM for looking at by hand.
  void SavePpm(const std::string& path) const;
};
Image Capture(Display* dpy, Window window);

inline int Red(std::uint32_t p) { return (p >> 16) & 0xff; }
inline int Green(std::uint32_t p) { return (p >> 8) & 0xff; }
inline int Blue(std::uint32_t p) { return p & 0xff; }

// The anaglyph's two colours: what only the right eye (red) or only the left eye (green and
// blue) wrote.
inline bool RedOnly(std::uint32_t p) { return Red(p) > 128 && Green(p) < 32 && Blue(p) < 32; }
inline bool CyanOnly(std::uint32_t p) { return Red(p) < 32 && Green(p) > 128 && Blue(p) > 128; }

// Real input through the XTEST extension, as a user's devices make it.
void MovePointer(Display* dpy, int root_x, int root_y);
void PressButton(Display* dpy, int button, bool down);
// Any keysym of the keyboard map, with Shift held when it sits on its key's shifted level; the
// focus is set to the window first unless it is 0. The number of key events sent: 0 when no key
// has the keysym.
int PressKeysym(Display* dpy, Window focus, unsigned long keysym);
void TypeText(Display* dpy, Window focus, const std::string& text);

// The window manager's close: WM_DELETE_WINDOW.
void RequestClose(Display* dpy, Window window);

// A window manager request about the window (an EWMH client message to the root window), as a
// pager or the application itself sends it.
void SendToWindowManager(Display* dpy, Window about, const char* type,
                         const std::array<long, 5>& data);
// _NET_WM_STATE for maximised both ways. action: 0 remove, 1 add, 2 toggle; source: 1 an
// application, 2 a pager.
void RequestMaximised(Display* dpy, Window window, long action, long source);

class ViewerProcess;

// The first top-level window whose title contains the text, once one shows; 0 when none came
// in time or the viewer ended first.
Window WaitForWindow(Display* dpy, ViewerProcess& viewer, const std::string& title_part,
                     std::chrono::milliseconds timeout);

class ViewerProcess {
 public:
  // Starts the binary (the viewer under test unless another is named) with these arguments;
  // extra_env entries are "NAME=value", in place of inherited ones. A non-empty prefix (e.g.
  // {"unshare", "-m", "sh", "-c", ...}) runs before the binary.
  explicit ViewerProcess(const std::vector<std::string>& args,
                         const std::vector<std::string>& extra_env = {},
                         const std::vector<std::string>& prefix = {},
                         const std::string& binary = ViewerBinary());
  ~ViewerProcess();  // kills the process if it still runs
  ViewerProcess(const ViewerProcess&) = delete;
  ViewerProcess& operator=(const ViewerProcess&) = delete;

  pid_t pid() const { return pid_; }
  bool Running();
  // Waits for the process to end; its exit status, or -1 when it was killed by a signal, or
  // -2 when it still ran after the timeout.
  int WaitExit(std::chrono::milliseconds timeout);
  // What the process wrote to standard error (and standard output) so far.
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int status_ = -3;
  std::string stderr_path_;
};

// Waits for the window's caption to change to one that matches the pattern (a rate caption),
// up to kEventLimit; true also once the viewer has ended, which the caller checks.
bool WaitForNewCaption(Display* dpy, Window window, ViewerProcess& viewer,
                       const std::regex& pattern);

// The pixels of the window above its 41-pixel panel in which the knots' green shows, once more
// than 5000 do or kEventLimit has passed.
int LitPixelsAboveThePanel(Display* dpy, Window window);
