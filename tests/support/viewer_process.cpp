/*
 * Drives the viewer from outside, as a user at an X display would: it starts the program as a
 * child process, finds its windows by title, sends them input and reads back their titles, pixels
 * and log. ViewerProcess owns the child and the temporary file its output goes to, while the free
 * functions work on whichever display connection the caller passes. WaitUntil underlies every wait
 * here, and those watching a ViewerProcess also stop once it has ended. Most functions that send
 * requests finish with XSync, so the server has handled them on return, though the viewer may not
 * have reacted yet.
 */
#include "support/viewer_process.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

// A name without a slash is looked up in PATH by execvpe when the process starts.
std::string ViewerBinary() {
  const char* path = std::getenv("LORVANE_BINARY");
  return path != nullptr ? path : "lorvane";
}

// The predicate is tested before the clock, so it runs at least once even with a zero timeout, and
// once more after the last sleep. With 50 ms and a quick predicate the tests fall at about 0, 20,
// 40 and 60 ms, and success at 60 still counts.
bool WaitUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

XConnection::XConnection() : dpy_(nullptr) {
  // Xvfb now and then refuses a connection made right after another one: try again until it
  // takes one.
  WaitUntil(
      [&] {
        dpy_ = XOpenDisplay(nullptr);
        return dpy_ != nullptr;
      },
      kEventLimit);
  if (dpy_ == nullptr) {
    throw std::runtime_error("cannot open the X display; DISPLAY is \"" +
                             std::string(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "") +
                             "\" (scripts/test.sh starts Xvfb)");
  }
}

// The constructor throws rather than leave a null connection, so there is always one to close
// here.
XConnection::~XConnection() { XCloseDisplay(dpy_); }

std::string WindowTitle(Display* dpy, Window window) {
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::string title;
  // The length is counted in 32-bit units, so 1024 reads up to 4096 bytes of title. A property of
  // another type is not used, and the older WM_NAME is asked for below.
  if (XGetWindowProperty(dpy, window, net_name, 0, 1024, False, utf8, &type, &format, &count,
                         &after, &data) == Success &&
      data != nullptr && type == utf8) {
    title.assign(reinterpret_cast<char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  if (!title.empty()) return title;
  char* name = nullptr;
  if (XFetchName(dpy, window, &name) && name != nullptr) {
    title = name;
    XFree(name);
  }
  return title;
}

namespace {

// Xlib's default handler ends the process on an error such as BadWindow; this one lets the search
// go on.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

// Searches three levels below the root (depth 0, 1 and 2), because a window manager puts a
// client's window inside frames of its own. A window that matches is not searched further, so its
// children are not reported as well.
void Collect(Display* dpy, Window window, int depth, const std::string& part,
             std::vector<Window>& out) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(dpy, window, &root, &parent, &children, &n)) return;
  for (unsigned int i = 0; i < n; ++i) {
    std::string title = WindowTitle(dpy, children[i]);
    if (!title.empty() && title.find(part) != std::string::npos) {
      out.push_back(children[i]);
    } else if (depth < 2) {
      Collect(dpy, children[i], depth + 1, part, out);
    }
  }
  if (children != nullptr) XFree(children);
}

}  // namespace

std::vector<Window> FindWindows(Display* dpy, const std::string& title_part) {
  // Windows come and go while we look: their errors mean nothing here.
  XSync(dpy, False);
  XErrorHandler previous = XSetErrorHandler(IgnoreErrors);
  std::vector<Window> out;
  Collect(dpy, DefaultRootWindow(dpy), 0, title_part, out);
  // Errors arrive asynchronously: this brings in those of our own requests while IgnoreErrors is
  // still installed. The handler is process-wide, so the previous one must be put back.
  XSync(dpy, False);
  XSetErrorHandler(previous);
  return out;
}

WindowGeometry GeometryOf(Display* dpy, Window window) {
  WindowGeometry g;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(dpy, window, &attributes)) return g;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame;
  // translating the origin gives root coordinates, as MovePointer takes them.
  XTranslateCoordinates(dpy, window, DefaultRootWindow(dpy), 0, 0, &g.x, &g.y, &child);
  g.width = attributes.width;
  g.height = attributes.height;
  g.mapped = attributes.map_state == IsViewable;
  return g;
}

// The window must be viewable and lie wholly on the screen, or the server answers XGetImage with
// BadMatch. Whatever covers the window is captured in its place.
Image Capture(Display* dpy, Window window) {
  Image image;
  WindowGeometry g = GeometryOf(dpy, window);
  XImage* x = XGetImage(dpy, window, 0, 0, g.width, g.height, AllPlanes, ZPixmap);
  if (x == nullptr) return image;
  image.width = g.width;
  image.height = g.height;
  image.pixels.resize(static_cast<size_t>(g.width) * g.height);
  // Scales a channel of any width to 0..255. For mask 0xf800 the shift is 11 and the maximum 31,
  // so a raw value of 16 becomes 16 * 255 / 31 = 131. The zero test comes first because
  // __builtin_ctzl is undefined for 0.
  auto channel = [](unsigned long pixel, unsigned long mask) {
    if (mask == 0) return 0u;
    int shift = __builtin_ctzl(mask);
    unsigned long value = (pixel & mask) >> shift;
    unsigned long max = mask >> shift;
    return static_cast<unsigned>(value * 255 / max);
  };
  for (int y = 0; y < g.height; ++y) {
    for (int xx = 0; xx < g.width; ++xx) {
      unsigned long p = XGetPixel(x, xx, y);
      image.pixels[static_cast<size_t>(y) * g.width + xx] =
          channel(p, x->red_mask) << 16 | channel(p, x->green_mask) << 8 | channel(p, x->blue_mask);
    }
  }
  XDestroyImage(x);
  return image;
}

void Image::SavePpm(const std::string& path) const {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  for (std::uint32_t p : pixels) {
    char rgb[3] = {static_cast<char>(Red(p)), static_cast<char>(Green(p)),
                   static_cast<char>(Blue(p))};
    out.write(rgb, 3);
  }
}

void MovePointer(Display* dpy, int root_x, int root_y) {
  XTestFakeMotionEvent(dpy, DefaultScreen(dpy), root_x, root_y, CurrentTime);
  XSync(dpy, False);
}

void PressButton(Display* dpy, int button, bool down) {
  XTestFakeButtonEvent(dpy, static_cast<unsigned>(button), down, CurrentTime);
  XSync(dpy, False);
}

// Returns how many key events were sent: 0 when no key carries the keysym, 2 for a plain key, 4
// with Shift around it. On a usual layout "A" shares its key with "a" and is found only at level
// 1, so it gives 4. A focus of 0 leaves the focus where it is.
int PressKeysym(Display* dpy, Window focus, unsigned long keysym) {
  const KeyCode code = XKeysymToKeycode(dpy, keysym);
  if (code == 0) return 0;
  const bool shifted = XkbKeycodeToKeysym(dpy, code, 0, 0) != keysym &&
                       XkbKeycodeToKeysym(dpy, code, 0, 1) == keysym;
  const KeyCode shift = XKeysymToKeycode(dpy, XK_Shift_L);
  if (focus != 0) XSetInputFocus(dpy, focus, RevertToPointerRoot, CurrentTime);
  if (shifted) XTestFakeKeyEvent(dpy, shift, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  if (shifted) XTestFakeKeyEvent(dpy, shift, False, CurrentTime);
  XSync(dpy, False);
  return shifted ? 4 : 2;
}

void TypeText(Display* dpy, Window focus, const std::string& text) {
  // Latin-1 characters have keysyms equal to their codes; the cast keeps bytes above 127 from
  // turning negative.
  for (char c : text) PressKeysym(dpy, focus, static_cast<unsigned char>(c));
}

void RequestClose(Display* dpy, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(dpy, window, False, NoEventMask, &event);
  XSync(dpy, False);
}

// The message goes to the root window with the substructure masks, which is where a window manager
// listens. It is not flushed here, so the caller must do that, as RequestMaximised does with
// XSync.
void SendToWindowManager(Display* dpy, Window about, const char* type,
                         const std::array<long, 5>& data) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = about;
  event.xclient.message_type = XInternAtom(dpy, type, False);
  event.xclient.format = 32;
  for (std::size_t i = 0; i < data.size(); ++i) event.xclient.data.l[i] = data[i];
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &event);
}

void RequestMaximised(Display* dpy, Window window, long action, long source) {
  SendToWindowManager(
      dpy, window, "_NET_WM_STATE",
      {action, static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False)),
       static_cast<long>(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False)), source, 0});
  XSync(dpy, False);
}

ViewerProcess::ViewerProcess(const std::vector<std::string>& args,
                             const std::vector<std::string>& extra_env,
                             const std::vector<std::string>& prefix, const std::string& binary) {
  char path_template[] = "/tmp/lorvane-stderr-XXXXXX";
  int fd = mkstemp(path_template);
  if (fd < 0) throw std::runtime_error("mkstemp failed");
  stderr_path_ = path_template;

  std::vector<std::string> argv_strings = prefix;
  argv_strings.push_back(binary);
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);

  std::vector<std::string> env_strings;
  // An extra entry takes the place of the inherited one of its name.
  const auto overridden = [&](const std::string& entry) {
    // The name keeps its "=", so an extra "DISPLAY=:5" replaces DISPLAY but not a variable that
    // merely begins with it.
    const std::string name = entry.substr(0, entry.find('=') + 1);
    for (const std::string& extra : extra_env)
      if (extra.compare(0, name.size(), name) == 0) return true;
    return false;
  };
  for (char** e = environ; *e != nullptr; ++e)
    if (!overridden(*e)) env_strings.emplace_back(*e);
  env_strings.insert(env_strings.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_ = fork();
  if (pid_ == 0) {
    // Both outputs share one open file and its offset, so their text lands in the order written. A
    // failed exec reports there too, and the child then exits with 127.
    dup2(fd, 1);
    dup2(fd, 2);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    execvpe(argv[0], argv.data(), envp.data());
    std::perror("exec");
    _exit(127);
  }
  close(fd);
}

ViewerProcess::~ViewerProcess() {
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  unlink(stderr_path_.c_str());
}

// A child can be reaped only once, so its result is kept in status_, where -3 means not reaped
// yet. Death by a signal is stored as -1.
bool ViewerProcess::Running() {
  if (status_ != -3) return false;
  int status = 0;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return false;
}

// Gives the exit code, -1 after death by a signal, or -2 when the process is still running at the
// timeout.
int ViewerProcess::WaitExit(std::chrono::milliseconds timeout) {
  if (!WaitUntil([this] { return !Running(); }, timeout)) return -2;
  return status_;
}

std::string ViewerProcess::Stderr() const {
  std::ifstream in(stderr_path_);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Returns 0 on a timeout or when the viewer ends without showing such a window.
Window WaitForWindow(Display* dpy, ViewerProcess& viewer, const std::string& title_part,
                     std::chrono::milliseconds timeout) {
  Window window = 0;
  WaitUntil(
      [&] {
        const auto found = FindWindows(dpy, title_part);
        if (!found.empty()) window = found.front();
        return window != 0 || !viewer.Running();
      },
      timeout);
  return window;
}

// Also true when the viewer has ended, so that a dead process does not use up the whole limit; the
// caller has to tell the two apart.
bool WaitForNewCaption(Display* dpy, Window window, ViewerProcess& viewer,
                       const std::regex& pattern) {
  const std::string before = WindowTitle(dpy, window);
  return WaitUntil(
      [&] {
        const std::string now = WindowTitle(dpy, window);
        return !viewer.Running() || (now != before && std::regex_match(now, pattern));
      },
      kEventLimit);
}

// Leaves out the bottom 41 rows and captures again until more than 5000 pixels have green above
// 24. On a timeout it returns the last picture's count, so the caller must judge the number.
int LitPixelsAboveThePanel(Display* dpy, Window window) {
  int lit = 0;
  WaitUntil(
      [&] {
        const Image image = Capture(dpy, window);
        lit = 0;
        for (int y = 0; y < image.height - 41; ++y)
          for (int x = 0; x < image.width; ++x) lit += Green(image.at(x, y)) > 24;
        return lit > 5000;
      },
      kEventLimit);
  return lit;
}
