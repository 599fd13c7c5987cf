// X errors as failures the caller sees, and handlers that keep Xlib from ending the process.
#pragma once

#include <X11/Xlib.h>

#include <cstddef>

namespace xerr {

// Replaces Xlib's error handler, which would end the process, with one that writes
// "Lorvane: X error: <text> (request <major>.<minor>)" to stderr and carries on, and the IO
// error handler with one that writes "Lorvane: lost the connection to the X server" and ends
// the process with status 1 at once. Call after the toolkit has opened its display, so that
// these handlers are the ones in force.
void InstallXErrorHandlers();

// XOpenDisplay(nullptr), tried up to attempts times 20 ms apart: a busy server may refuse a
// connection for a moment (its listen queue is full). A server that answers with a refusal
// ("Authorization required, ...", "Maximum number of clients reached") has it written to
// stderr by Xlib at every attempt; here the refusal is kept in a private file instead (a memfd,
// or an unnamed file in /tmp where memfd_create is refused), and the last one handed back in
// reason as one line (empty when the server said nothing). With no such file at all, Xlib says
// the first attempt's refusal itself and the others go to /dev/null. The handlers of
// InstallXErrorHandlers are installed first: a server that goes while the display opens is
// said as lost, on the real stderr.
Display* OpenDisplay(int attempts, char* reason, std::size_t size);

// While held, an X error that no trap catches is kept until ReportHeldErrors logs it (the
// first 16 of them; the rest as a count, "<n> more X errors"). The toolkit's loop holds them and
// reports them once the events read with them are dispatched: when another client destroys a
// window, the requests on their way to it fail, and their errors can be read before the window's
// DestroyNotify is handled.
void HoldErrorReports(bool hold);
void ReportHeldErrors();

// The form's window went with another client and the form is ending: what was on its way to
// the window, and the teardown of what the window held, fail as expected. No X error on dpy is
// logged from now on, held ones included. A null dpy means no window is lost.
void WindowLost(Display* dpy);

// Catches the X errors of the requests made on one display while it lives. Errors of earlier
// requests are flushed out (and logged) before it starts catching. Allocates nothing.
//
//   xerr::XErrorTrap trap(dpy);
//   Pixmap p = XCreatePixmap(dpy, ...);
//   if (trap.Failed()) { ...trap.ErrorText()... }
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* dpy);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits for the server to process every request made so far, then tells whether any of them
  // failed since the trap was set.
  bool Failed();
  // The first error caught (0 while none), its request codes and Xlib's text for it.
  int ErrorCode() const { return error_code_; }
  int RequestCode() const { return request_code_; }
  int MinorCode() const { return minor_code_; }
  const char* ErrorText() const { return error_text_; }
  // The error as a reason: "<text> in <request's name> (request <major>.<minor>)", such as
  // "BadMatch (invalid parameter attributes) in X_GLXCreateWindow (request 152.31)". Asks the
  // server for its extensions' opcodes: not from within an error handler.
  void Describe(char* out, std::size_t size) const;

 private:
  friend int HandleXError(Display* dpy, XErrorEvent* event);

  Display* dpy_;
  XErrorTrap* outer_;
  XErrorHandler previous_handler_;
  int error_code_ = 0;
  int request_code_ = 0;
  int minor_code_ = 0;
  char error_text_[256] = {};
};

}  // namespace xerr
