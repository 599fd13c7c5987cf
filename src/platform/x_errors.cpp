#include "platform/x_errors.h"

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

int HandleIOError(Display*) {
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

bool XErrorTrap::Failed() {
  XSync(dpy_, False);
  return error_code_ != 0;
}

}  // namespace xerr
