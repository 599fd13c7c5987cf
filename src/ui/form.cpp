/*
 * Puts the form, its bottom panel, labels and timers on FLTK over X11. FLTK events enter through a
 * window subclass, which hands size, mouse, key and close events to the form's virtual handlers.
 * Showing first finds out whether a window manager can maximise, then runs OnShow, during which
 * Realize can make the native window with a given visual, then shows it. A size change places the
 * panel anew before OnResize runs. Group box and form point at each other, so the group box must
 * be destroyed before the form.
 */
#include "ui/form.h"

#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <array>
#include <cstring>

#include "ui/application.h"

namespace {

constexpr int kFontSize = 11;  // the sans face at 8 point, 96 dpi

Atom AtomNamed(const char* name) { return XInternAtom(fl_display, name, False); }

// The two _NET_WM_STATE values that together make a window maximised.
std::array<Atom, 2> MaximizedStates() {
  return {AtomNamed("_NET_WM_STATE_MAXIMIZED_VERT"), AtomNamed("_NET_WM_STATE_MAXIMIZED_HORZ")};
}

// Reads one 32-bit-format property into a fixed array; returns the number of items read.
int ReadLongs(Window window, Atom property, Atom type, long* out, int max) {
  Atom actual_type = None;
  int actual_format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // The length is counted in 32-bit units, so a property longer than max items is cut, not
  // refused.
  if (XGetWindowProperty(fl_display, window, property, 0, max, False, type, &actual_type,
                         &actual_format, &count, &after, &data) != Success) {
    return 0;
  }
  int n = 0;
  if (data != nullptr && actual_type == type && actual_format == 32) {
    // Xlib hands back 32-bit items as longs, 8 bytes each on 64-bit Linux, so they must be read as
    // long.
    const long* values = reinterpret_cast<const long*>(data);
    for (; n < static_cast<int>(count) && n < max; ++n) out[n] = values[n];
  }
  // A buffer can come back even when type or format did not match, so it is freed outside that
  // test.
  if (data != nullptr) XFree(data);
  return n;
}

// True when a window manager runs that supports maximising: its check window names itself,
// and its supported list holds both maximised states.
bool WindowManagerCanMaximize() {
  Window root = RootWindow(fl_display, fl_screen);
  Atom check = AtomNamed("_NET_SUPPORTING_WM_CHECK");
  long wm = 0, wm_self = 0;
  if (ReadLongs(root, check, XA_WINDOW, &wm, 1) != 1 || wm == 0) return false;
  if (ReadLongs(static_cast<Window>(wm), check, XA_WINDOW, &wm_self, 1) != 1 || wm_self != wm) {
    return false;  // a stale check window left by a window manager that has gone
  }
  long supported[512];
  // Atoms past the 512th are not looked at; a state listed there counts as unsupported.
  int n = ReadLongs(root, AtomNamed("_NET_SUPPORTED"), XA_ATOM, supported, 512);
  const std::array<Atom, 2> states = MaximizedStates();
  bool has_vert = false, has_horz = false;
  for (int i = 0; i < n; ++i) {
    has_vert |= supported[i] == static_cast<long>(states[0]);
    has_horz |= supported[i] == static_cast<long>(states[1]);
  }
  return has_vert && has_horz;
}

}  // namespace

class TForm::FormWindow : public Fl_Window {
 public:
  FormWindow(TForm& owner, int x, int y, int w, int h, const char* caption)
      : Fl_Window(x, y, w, h, caption), owner_(owner) {
    box(FL_NO_BOX);
    // FLTK pins the size of a window without a resizable child, and a window manager will not
    // maximise it then. The child it scales is an empty box; the panel is placed by hand.
    resizable(new Fl_Box(0, 0, w, h));
    callback(OnCloseButton, this);
    // The base constructor made this the current group; without end(), widgets created later would
    // become its children unasked.
    end();
  }

  // The picture is GL's, drawn every frame; the panel is a window of its own.
  void draw() override {}

  void resize(int x, int y, int w, int h) override {
    // Compared before the base call, which overwrites w() and h(); a mere move skips the layout.
    bool size_changed = w != this->w() || h != this->h();
    Fl_Window::resize(x, y, w, h);
    if (size_changed) {
      owner_.LayOutChildren();
      owner_.OnResize();
    }
  }

  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
        owner_.OnMouseDown(Fl::event_button(), Fl::event_x(), Fl::event_y());
        // FLTK sends the drags and the release to the widget that returned 1 for the press.
        return 1;
      case FL_DRAG:
      case FL_MOVE:
        owner_.OnMouseMove(Fl::event_x(), Fl::event_y());
        return 1;
      case FL_RELEASE:
        owner_.OnMouseUp(Fl::event_button(), Fl::event_x(), Fl::event_y());
        return 1;
      case FL_ENTER:
      case FL_LEAVE:
      case FL_FOCUS:
      case FL_UNFOCUS:
        return 1;
      case FL_KEYBOARD:
      case FL_SHORTCUT:
        // Every character is consumed, or FLTK re-sends it with its case flipped.
        if (Fl::event_length() > 0) {
          // Only the first UTF-8 byte goes on: for "é", bytes C3 A9, the handler gets C3.
          char key = Fl::event_text()[0];
          owner_.OnKeyPress(key);
          return 1;
        }
        return 0;
      default:
        return Fl_Window::handle(event);
    }
  }

 private:
  static void OnCloseButton(Fl_Widget*, void* self) {
    static_cast<FormWindow*>(self)->owner_.Close();
  }
  TForm& owner_;
};

TForm::TForm(int left, int top, int width, int height, const char* caption) {
  // The last byte is never written and keeps its initial zero, so a cut text still ends. The
  // buffer is filled first because the window keeps this pointer, not a copy.
  std::strncpy(caption_, caption, sizeof caption_ - 1);
  window_ = std::make_unique<FormWindow>(*this, left, top, width, height, caption_);
}

TForm::~TForm() = default;

void TForm::ShowMaximized() {
  const bool manager = WindowManagerCanMaximize();
  int x = 0, y = 0, w = 0, h = 0;
  if (!manager) {
    // Nobody will maximise the window: make it at its full size, so that its GL surface and
    // its first frame are full size too.
    Fl::screen_work_area(x, y, w, h);
    window_->resize(x, y, w, h);
  }
  OnShow();
  if (Application::Terminated()) return;
  // Without a native window made during OnShow there is nothing yet to carry the property.
  if (manager && window_->shown()) {
    // Ask for the maximised state before the window manager first sees the window.
    std::array<Atom, 2> states = MaximizedStates();
    XChangeProperty(fl_display, fl_xid(window_.get()), AtomNamed("_NET_WM_STATE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
  }
  window_->show();
  // Also serves a window whose native side show() has only just made, and which got no property
  // above.
  if (manager) Maximize();
}

void TForm::Maximize() {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = fl_xid(window_.get());
  event.xclient.message_type = AtomNamed("_NET_WM_STATE");
  event.xclient.format = 32;
  const std::array<Atom, 2> states = MaximizedStates();
  event.xclient.data.l[0] = 1;  // add
  event.xclient.data.l[1] = static_cast<long>(states[0]);
  event.xclient.data.l[2] = static_cast<long>(states[1]);
  event.xclient.data.l[3] = 1;  // from an application
  // EWMH has the request sent to the root window, where the window manager listens through its
  // substructure redirection.
  XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(fl_display);
}

// A call on a window already hidden does nothing, so OnClose does not run twice. OnClose must not
// call Close itself: shown() is still true then, and the call would recurse.
void TForm::Close() {
  if (!window_->shown()) return;
  OnClose();
  window_->hide();
  Application::PostQuitMessage();
}

int TForm::ClientWidth() const { return window_->w(); }
int TForm::ClientHeight() const { return window_->h(); }

void TForm::SetCaption(const char* text) {
  std::strncpy(caption_, text, sizeof caption_ - 1);
  window_->label(caption_);
}

const char* TForm::Caption() const { return caption_; }

// A flag is enough: X11 itself keeps sending motion to the window where a button went down until
// its release.
void TForm::SetCapture() { captured_ = true; }
void TForm::ReleaseCapture() { captured_ = false; }
bool TForm::HasCapture() const { return captured_; }

void TForm::FlashWindow() {
  Window xid = fl_xid(window_.get());
  if (xid == 0) return;
  XWMHints* hints = XGetWMHints(fl_display, xid);
  XWMHints fresh{};
  // Starts from the present hints, so that their other fields survive the toggle; the zeroed copy
  // serves a window that has none.
  XWMHints* target = hints != nullptr ? hints : &fresh;
  urgent_ = !urgent_;
  if (urgent_) {
    target->flags |= XUrgencyHint;
  } else {
    target->flags &= ~XUrgencyHint;
  }
  XSetWMHints(fl_display, xid, target);
  if (hints != nullptr) XFree(hints);
}

// An X window's visual is fixed at its creation, so the window is made here and not by show(),
// which would take FLTK's own choice. A later call ignores both arguments and returns the existing
// id.
unsigned long TForm::Realize(const void* visual, unsigned long colormap) {
  if (!window_->shown()) {
    Fl_X::make_xid(window_.get(), const_cast<XVisualInfo*>(static_cast<const XVisualInfo*>(visual)),
                   static_cast<Colormap>(colormap));
  }
  return fl_xid(window_.get());
}

unsigned long TForm::NativeId() const { return fl_xid(window_.get()); }

void TForm::LayOutChildren() {
  if (bottom_panel_ != nullptr) bottom_panel_->Place(window_->w(), window_->h());
}

class TGroupBox::Panel : public Fl_Window {
 public:
  Panel(int x, int y, int w, int h, const char* caption)
      : Fl_Window(x, y, w, h), caption_(caption) {
    box(FL_FLAT_BOX);
    color(FL_BACKGROUND_COLOR);
    // With no resizable child, the labels keep their place and size when Place stretches the
    // panel.
    resizable(nullptr);
    end();
  }

  // Paints background, frame, caption, then the labels on top. With a text height of 14 the frame
  // starts at y 7, halfway down the caption. A caption 40 wide clears x 6 to 50 and is drawn from
  // 8 to 48, leaving 2 pixels of gap at each side.
  void draw() override {
    fl_color(color());
    fl_rectf(0, 0, w(), h());
    fl_font(FL_HELVETICA, kFontSize);
    const int text_height = fl_height();
    const int frame_top = text_height / 2;
    fl_draw_box(FL_ENGRAVED_FRAME, 0, frame_top, w(), h() - frame_top, color());
    // The caption interrupts the frame's top edge.
    const int text_width = static_cast<int>(fl_width(caption_));
    fl_color(color());
    fl_rectf(6, 0, text_width + 4, text_height);
    fl_color(FL_FOREGROUND_COLOR);
    fl_draw(caption_, 8, text_height - fl_descent());
    draw_children();
  }

 private:
  // Not copied: the caller's string must outlive the panel.
  const char* caption_;
};

TGroupBox::TGroupBox(TForm& parent, int height, const char* caption)
    : parent_(parent), height_(height) {
  Fl_Window& window = parent.Widget();
  window.begin();
  panel_ = new Panel(0, window.h() - height, window.w(), height, caption);
  window.end();
  // The form keeps a single panel; a second group box would take over the layout from the first.
  parent.bottom_panel_ = this;
}

TGroupBox::~TGroupBox() {
  parent_.bottom_panel_ = nullptr;
  parent_.Widget().remove(panel_);
  // Deletes the label boxes inside as well, so no TLabel of this group may be used afterwards.
  delete panel_;
}

bool TGroupBox::Visible() const { return visible_; }

void TGroupBox::SetVisible(bool visible) {
  visible_ = visible;
  if (visible) {
    panel_->show();
  } else {
    panel_->hide();
  }
}

void TGroupBox::Place(int client_width, int client_height) {
  // In a client area 800 high, a group 60 high sits at y 740; in one only 40 high, at -20, with
  // its top cut off.
  panel_->resize(0, client_height - height_, client_width, height_);
}

TLabel::TLabel(TGroupBox& parent, int left, int top, const char* caption) {
  parent.panel_->begin();
  box_ = new Fl_Box(left, top, 0, 0);
  parent.panel_->end();
  box_->box(FL_NO_BOX);
  box_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  box_->labelfont(FL_HELVETICA);
  box_->labelsize(kFontSize);
  SetCaption(caption);
}

void TLabel::SetCaption(const char* text) {
  box_->copy_label(text);
  // A width of 0 going in asks for the text's natural size, without wrapping.
  int w = 0, h = 0;
  box_->measure_label(w, h);
  box_->size(w, h);
  // The label paints no background, so the panel is redrawn to wipe what a longer old text left
  // outside the new size.
  if (box_->parent() != nullptr) box_->parent()->redraw();
}

const char* TLabel::Caption() const { return box_->label(); }

TTimer::TTimer(int interval_ms, Handler on_timer, void* data)
    : interval_ms_(interval_ms), on_timer_(on_timer), data_(data) {
  SetEnabled(true);
}

TTimer::~TTimer() { SetEnabled(false); }

// The early return keeps a second enabling from queueing a second timeout, which would double the
// ticks.
void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled) {
    // Dividing by a double keeps the fraction: 250 ms gives 0.25 s, where whole numbers would give
    // 0.
    Fl::add_timeout(interval_ms_ / 1000.0, Tick, this);
  } else {
    Fl::remove_timeout(Tick, this);
  }
}

void TTimer::Tick(void* self) {
  TTimer& timer = *static_cast<TTimer*>(self);
  // Queued again before the handler runs, so a handler that disables the timer removes this entry;
  // in the other order the timer would start again behind its back.
  Fl::repeat_timeout(timer.interval_ms_ / 1000.0, Tick, self);
  timer.on_timer_(timer.data_);
}

Fl_Window& TForm::Widget() { return *window_; }
