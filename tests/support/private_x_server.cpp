#include "support/private_x_server.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/viewer_process.h"

namespace {

pid_t Spawn(const std::vector<std::string>& args, int keep_fd) {
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& s : copy) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    // The kernel sends SIGTERM when the thread that forked this ends, however it ends (a test
    // killed by its timeout); a parent already gone by then has no one to wait for it.
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    for (int fd = 3; fd < 256; ++fd)
      if (fd != keep_fd) close(fd);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

PrivateXServer::PrivateXServer(const std::string& screen,
                               const std::vector<std::string>& extra_args) {
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // -noreset: a server that resets as its last client leaves refuses whoever connects
  // meanwhile, as the next short-lived client (a Wine process, a probe) does.
  std::vector<std::string> args = {"Xvfb",     "-displayfd", std::to_string(fds[1]),
                                   "-noreset", "-screen",    "0",
                                   screen,     "-nolisten",  "tcp"};
  args.insert(args.end(), extra_args.begin(), extra_args.end());
  pid_ = Spawn(args, fds[1]);
  close(fds[1]);
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    Stop(pid_);
    throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
  }
  display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() { Stop(pid_); }

void PrivateXServer::MakeDefault() const { setenv("DISPLAY", display_.c_str(), 1); }

WindowManager::WindowManager(const std::string& display) {
  pid_ = Spawn({"env", "DISPLAY=" + display, "openbox", "--sm-disable"}, -1);
  Display* dpy = XOpenDisplay(display.c_str());
  if (dpy == nullptr) {
    Stop(pid_);
    throw std::runtime_error("cannot open " + display);
  }
  // openbox sets its check property while it starts up, and a MapRequest that comes in before
  // its loop runs waits there until another event wakes it: a window mapped in that gap stays
  // unmapped, however long one waits. It manages windows once it has framed one: a window of our
  // own, its map asked for again until it is framed (each request wakes openbox; once the
  // window is mapped, a request is none).
  const Window root = DefaultRootWindow(dpy);
  const Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, probe, StructureNotifyMask);
  bool framed = false, ended = false;
  WaitUntil(
      [&] {
        XMapWindow(dpy, probe);
        XSync(dpy, False);
        while (XPending(dpy) > 0) {
          XEvent event;
          XNextEvent(dpy, &event);
          if (event.type == ReparentNotify && event.xreparent.window == probe &&
              event.xreparent.parent != root) {
            framed = true;
          }
        }
        ended = waitpid(pid_, nullptr, WNOHANG) == pid_;
        return framed || ended;
      },
      kEventLimit);
  XDestroyWindow(dpy, probe);
  XSync(dpy, False);
  XCloseDisplay(dpy);
  if (ended) pid_ = -1;
  if (!framed) {
    Stop(pid_);
    throw std::runtime_error("openbox did not start (is the openbox package installed?)");
  }
}

WindowManager::~WindowManager() { Stop(pid_); }

void WriteCookieFile(const std::string& path) {
  const std::string name = "MIT-MAGIC-COOKIE-1";
  std::string record = {'\xff', '\xff', 0, 0, 0, 0, 0, static_cast<char>(name.size())};
  record += name;
  record += {0, 16};
  record += std::string(16, '\x5a');
  std::ofstream(path, std::ios::binary) << record;
}
