#include "platform/x_errors.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "base/report.h"

namespace xerr {

namespace {

// Innermost live trap; the GUI thread is the only one that talks to X.
XErrorTrap* innermost_trap = nullptr;

// Errors held back, with the lines they will be logged as; those beyond the room are counted.
struct HeldError {
  Display* dpy;
  char line[320];
};
bool holding = false;
HeldError held[16];
int held_count = 0;
int more_count = 0;
Display* more_dpy = nullptr;
// The display on which the form's window was lost; its errors are no longer news.
Display* lost_display = nullptr;

// While OpenDisplay has standard error pointed at its own file: the descriptor of the real one.
int real_stderr_while_opening = -1;

int HandleIOError(Display*) {
  // The server can go while the display opens, with standard error still Xlib's file.
  if (real_stderr_while_opening >= 0) dup2(real_stderr_while_opening, STDERR_FILENO);
  Report("lost the connection to the X server");
  // No exit handlers: they could talk to the dead connection again and hang or recurse.
  std::_Exit(1);
}

}  // namespace

int HandleXError(Display* dpy, XErrorEvent* event) {
  for (XErrorTrap* trap = innermost_trap; trap != nullptr; trap = trap->outer_) {
    if (trap->dpy_ != dpy) continue;
    if (trap->error_code_ == 0) {
      trap->error_code_ = event->error_code;
      trap->request_code_ = event->request_code;
      trap->minor_code_ = event->minor_code;
      XGetErrorText(dpy, event->error_code, trap->error_text_, sizeof trap->error_text_);
    }
    return 0;
  }
  if (dpy == lost_display) return 0;
  char text[256] = {};
  XGetErrorText(dpy, event->error_code, text, sizeof text);
  if (holding) {
    if (held_count < static_cast<int>(std::size(held))) {
      HeldError& error = held[held_count++];
      error.dpy = dpy;
      std::snprintf(error.line, sizeof error.line, "X error: %s (request %d.%d)", text,
                    event->request_code, event->minor_code);
    } else {
      ++more_count;
      more_dpy = dpy;
    }
    return 0;
  }
  Report("X error: %s (request %d.%d)", text, event->request_code, event->minor_code);
  return 0;
}

void HoldErrorReports(bool hold) { holding = hold; }

void ReportHeldErrors() {
  for (int i = 0; i < held_count; ++i) {
    if (held[i].dpy != lost_display) Report("%s", held[i].line);
  }
  if (more_count > 0 && more_dpy != lost_display) Report("%d more X errors", more_count);
  held_count = 0;
  more_count = 0;
}

void WindowLost(Display* dpy) { lost_display = dpy; }

namespace {

// A file nobody else sees, for what Xlib writes while it connects: a memfd, or where memfd_create
// is refused (a seccomp filter) an unnamed file in /tmp; -1 when neither can be had.
int OpenPrivateFile() {
  const int memfd = memfd_create("lorvane-xlib", MFD_CLOEXEC);
  if (memfd >= 0) return memfd;
  const int unnamed = open("/tmp", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed >= 0) return unnamed;
  char name[] = "/tmp/lorvane-xlib-XXXXXX";
  const int named = mkostemp(name, O_CLOEXEC);
  if (named >= 0) unlink(name);
  return named;
}

}  // namespace

Display* OpenDisplay(int attempts, char* reason, std::size_t size) {
  if (size > 0) reason[0] = '\0';
  // Ours before the first connection: Xlib's own would end the process on a server that goes
  // in the middle of XOpenDisplay's own requests, saying so into the file below.
  InstallXErrorHandlers();
  // Xlib's connection code writes the server's refusal straight to file descriptor 2: point it
  // at a file of our own while connecting.
  const int saved = dup(STDERR_FILENO);
  int sink = saved < 0 ? -1 : OpenPrivateFile();
  // With no file of our own, the refusal is said by Xlib at the first attempt only.
  const bool said_by_xlib = sink < 0;
  if (said_by_xlib && saved >= 0) sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  Display* dpy = nullptr;
  for (int attempt = 0; attempt < attempts && dpy == nullptr; ++attempt) {
    if (attempt > 0) usleep(20000);
    if (sink < 0 || (said_by_xlib && attempt == 0)) {
      dpy = XOpenDisplay(nullptr);
      continue;
    }
    std::fflush(stderr);
    // Each attempt's words from the start of the file (the descriptors share the offset).
    if (ftruncate(sink, 0) != 0 || lseek(sink, 0, SEEK_SET) != 0 || dup2(sink, STDERR_FILENO) < 0) {
      dpy = XOpenDisplay(nullptr);
      continue;
    }
    real_stderr_while_opening = saved;
    dpy = XOpenDisplay(nullptr);
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    real_stderr_while_opening = -1;
    if (dpy != nullptr || size == 0 || said_by_xlib) continue;
    char text[512] = {};
    const ssize_t got = pread(sink, text, sizeof text - 1, 0);
    if (got <= 0) continue;
    // One line: the refusal's own line ends become spaces, its trailing ones go.
    std::size_t n = 0;
    for (ssize_t i = 0; i < got && n + 1 < size; ++i) {
      const char c = text[i];
      reason[n++] = c == '\n' || c == '\r' ? ' ' : c;
    }
    while (n > 0 && reason[n - 1] == ' ') --n;
    reason[n] = '\0';
  }
  if (sink >= 0) close(sink);
  if (saved >= 0) close(saved);
  return dpy;
}

void InstallXErrorHandlers() {
  XSetErrorHandler(HandleXError);
  XSetIOErrorHandler(HandleIOError);
}

XErrorTrap::XErrorTrap(Display* dpy) : dpy_(dpy), outer_(innermost_trap) {
  // Our handler before the sync: Xlib's own would end the process on an earlier error.
  previous_handler_ = XSetErrorHandler(HandleXError);
  XSync(dpy_, False);
  innermost_trap = this;
}

XErrorTrap::~XErrorTrap() {
  // Collect the errors of this scope's requests before letting go of them.
  XSync(dpy_, False);
  innermost_trap = outer_;
  XSetErrorHandler(previous_handler_);
}

void XErrorTrap::Describe(char* out, std::size_t size) const {
  // Core requests are named by number in Xlib's error database, an extension's by the
  // extension's name and the minor code.
  char key[80] = {};
  if (request_code_ < 128) {
    std::snprintf(key, sizeof key, "%d", request_code_);
  } else {
    int count = 0;
    char** names = XListExtensions(dpy_, &count);
    for (int i = 0; i < count && key[0] == '\0'; ++i) {
      int opcode = 0, event = 0, error = 0;
      if (XQueryExtension(dpy_, names[i], &opcode, &event, &error) && opcode == request_code_)
        std::snprintf(key, sizeof key, "%s.%d", names[i], minor_code_);
    }
    if (names != nullptr) XFreeExtensionList(names);
  }
  char name[128] = {};
  if (key[0] != '\0') XGetErrorDatabaseText(dpy_, "XRequest", key, "", name, sizeof name);
  if (name[0] == '\0' && key[0] != '\0' && request_code_ >= 128)
    std::snprintf(name, sizeof name, "%s", key);  // an extension request the database lacks
  if (name[0] != '\0') {
    std::snprintf(out, size, "%s in %s (request %d.%d)", error_text_, name, request_code_,
                  minor_code_);
  } else {
    std::snprintf(out, size, "%s (request %d.%d)", error_text_, request_code_, minor_code_);
  }
}

bool XErrorTrap::Failed() {
  XSync(dpy_, False);
  return error_code_ != 0;
}

}  // namespace xerr
