#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/x11_visual.h"
#include "platform/x_errors.h"
#include "ui/application.h"
#include "ui/fltk_internals.h"
#include "ui/font_setup.h"
#include "ui/form.h"
#include "ui/x11_window_manager.h"

namespace {

// The sans face at 8 point, 96 dpi; the panel and its labels are laid out at 96 dpi and
// scaled to the screen's resolution (fltk::ScreenScale).
constexpr int kFontSize = 11;

// The events FLTK selects on a top-level window of its own.
constexpr long kTopLevelEvents = ExposureMask | StructureNotifyMask | KeyPressMask |
                                 KeyReleaseMask | KeymapStateMask | FocusChangeMask |
                                 ButtonPressMask | ButtonReleaseMask | EnterWindowMask |
                                 LeaveWindowMask | PointerMotionMask | PropertyChangeMask;

Atom AtomNamed(const char* name) { return XInternAtom(fl_display, name, False); }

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
    end();
  }

  // The picture is GL's, drawn every frame; the panel is a window of its own. Nor is the
  // window ever made FLTK's current one: FLTK makes its one GC on the first window it draws
  // in, and this window's visual may not be of the screen's depth, which FLTK's other windows
  // (the panel) are.
  void draw() override {}
  void flush() override {}

  void resize(int x, int y, int w, int h) override {
    bool size_changed = w != this->w() || h != this->h();
    Fl_Window::resize(x, y, w, h);
    if (size_changed) {
      owner_.LayOutChildren();
      owner_.OnResize();
    }
  }

  // Makes the X window the way FLTK makes a top-level window, but not mapped: FLTK's own maker
  // maps at once, and the window must not appear before OnShow has run and its hints are set.
  void CreateNativeWindow(const XVisualInfo& visual, Colormap colormap);
  // Sees the DestroyNotify of a form's native window before FLTK does.
  static int NoticeLoss(void* event, void*);
  // Hands each pointer move on as it comes, before FLTK merges it with the next.
  static int NoticeMotion(void* event, void*);

  bool captured = false;
  bool ask_frame_extents = false;  // the native window asks for its frame's extents when made
  bool closing = false;            // Close has begun: the window's end is the form's own doing
  bool urgent = false;             // the urgency hint FlashWindow set last

  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
        // FLTK's child windows select no input, so the X server hands the form the presses on
        // the visible panel too: they are the panel's, and the drag they begin goes to it.
        if (Fl_Window::handle(event) != 0) return 1;
        pointer_x_ = Fl::event_x();
        pointer_y_ = Fl::event_y();
        owner_.OnMouseDown(Fl::event_button(), pointer_x_, pointer_y_);
        return 1;
      case FL_DRAG:
      case FL_MOVE:
        // Each move has been handed on already (NoticeMotion); FLTK's merged one ends there too.
        if (Fl::event_x() != pointer_x_ || Fl::event_y() != pointer_y_) {
          MoveTo(Fl::event_x(), Fl::event_y());
        }
        return 1;
      case FL_RELEASE:
        // FLTK merges pointer motion and may hand the last move over only after the release,
        // when the capture is gone: every move made before a release reaches OnMouseMove first.
        if (Fl::event_x() != pointer_x_ || Fl::event_y() != pointer_y_) {
          MoveTo(Fl::event_x(), Fl::event_y());
        }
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
          // Alt with a key is a system key, the menu's accelerators on Windows, and no
          // character; with Ctrl as well it is Windows' AltGr, whose characters are characters.
          // X's AltGr is a modifier of its own and types characters anyway.
          if (Fl::event_state(FL_ALT) != 0 && Fl::event_state(FL_CTRL) == 0) return 1;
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
  void MoveTo(int x, int y) {
    pointer_x_ = x;
    pointer_y_ = y;
    owner_.OnMouseMove(x, y);
  }
  TForm& owner_;
  int pointer_x_ = 0;  // where the last press or move handed on left the pointer
  int pointer_y_ = 0;
};

int TForm::FormWindow::NoticeLoss(void* event, void*) {
  const XEvent& e = *static_cast<const XEvent*>(event);
  if (e.type != DestroyNotify) return 0;
  // A form destroys its window only when it closes, after FLTK has let go of the window: a
  // window FLTK still knows that ends is another client's doing. FLTK closes the form on this
  // event, and what the frames in flight and the teardown send to the window and to what it
  // held can only fail now.
  const auto* window = dynamic_cast<const FormWindow*>(fl_find(e.xdestroywindow.window));
  if (window != nullptr && !window->closing) xerr::WindowLost(fl_display);
  return 0;
}

// FLTK 1.3 merges the pointer's moves read together into one, the last: a drag read as 500, 503,
// 504, 505 would turn the knots as one move of 5 (by -2) instead of moves of 3, 1 and 1 (by -1,
// 0 and 0), and how many are read together depends on how busy the loop is.
int TForm::FormWindow::NoticeMotion(void* event, void*) {
  const XEvent& e = *static_cast<const XEvent*>(event);
  if (e.type != MotionNotify) return 0;
  auto* window = dynamic_cast<FormWindow*>(fl_find(e.xmotion.window));
  // A drag begun on the panel is the panel's.
  if (window == nullptr || (Fl::pushed() != nullptr && Fl::pushed() != window)) return 0;
  if (e.xmotion.x != window->pointer_x_ || e.xmotion.y != window->pointer_y_) {
    window->MoveTo(e.xmotion.x, e.xmotion.y);
  }
  return 0;
}

void TForm::FormWindow::CreateNativeWindow(const XVisualInfo& visual, Colormap colormap) {
  XSetWindowAttributes attributes{};
  attributes.event_mask = kTopLevelEvents;
  attributes.colormap = colormap;
  attributes.border_pixel = 0;
  attributes.bit_gravity = ForgetGravity;
  const Window xid = XCreateWindow(
      fl_display, RootWindow(fl_display, fl_screen), x(), y(), static_cast<unsigned>(w()),
      static_cast<unsigned>(h()), 0, visual.depth, InputOutput, visual.visual,
      CWBorderPixel | CWBitGravity | CWEventMask | CWColormap, &attributes);
  fltk::AdoptNativeWindow(*this, xid);
  // One handler for every form: it finds the form by the window, so none is left pointing at
  // a form that has gone.
  static bool noticing_loss = false;
  if (!noticing_loss) {
    Fl::add_system_handler(NoticeLoss, nullptr);
    Fl::add_system_handler(NoticeMotion, nullptr);
    noticing_loss = true;
  }

  XSetWMProperties(fl_display, xid, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr);
  const long pid = getpid();
  XChangeProperty(fl_display, xid, AtomNamed("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&pid), 1);
  Atom delete_window = AtomNamed("WM_DELETE_WINDOW");
  XSetWMProtocols(fl_display, xid, &delete_window, 1);
  label(owner_.caption_, owner_.caption_);
  fltk::SendWindowManagerHints(*this);
  if (const char* klass_name = xclass()) {
    // The class as FLTK writes it: the name with its first letter in capitals.
    char name[64] = {};
    char klass[64] = {};
    std::strncpy(name, klass_name, sizeof name - 1);
    std::strncpy(klass, klass_name, sizeof klass - 1);
    klass[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(klass[0])));
    XClassHint hint{name, klass};
    XSetClassHint(fl_display, xid, &hint);
  }
  XWMHints hints{};
  hints.flags = InputHint;
  hints.input = True;
  XSetWMHints(fl_display, xid, &hints);
  fltk::SendIcons(*this);
  // Asked once every property the window manager may look at is set, so that the answer comes
  // while the GL context is made.
  if (ask_frame_extents) x11wm::SendFrameExtentsRequest(fl_display, fl_screen, xid);
}

TForm::TForm(int left, int top, int width, int height, const char* caption) {
  std::strncpy(caption_, caption, sizeof caption_ - 1);
  window_ = std::make_unique<FormWindow>(*this, left, top, width, height, caption_);
  window_->iconlabel(caption_);
}

TForm::~TForm() = default;

void TForm::ShowMaximized() {
  const x11wm::Support support = x11wm::AskWindowManager(fl_display, fl_screen);
  const bool manager = support.maximize;
  int x = 0, y = 0, w = 0, h = 0;
  if (!manager) {
    // Nobody will maximise the window: make it at its full size, so that its GL surface and
    // its first frame are full size too.
    Fl::screen_work_area(x, y, w, h);
    window_->resize(x, y, w, h);
  }
  window_->ask_frame_extents = manager && support.frame_extents;
  OnShow();
  if (Application::Terminated()) return;
  if (!window_->shown()) window_->CreateNativeWindow(*fl_visual, fl_colormap);
  x11wm::FrameExtents extents;
  x11wm::Rect client;
  if (window_->ask_frame_extents &&
      x11wm::WaitForFrameExtents(fl_display, fl_xid(window_.get()), extents) &&
      x11wm::ClientInside({window_->x(), window_->y(), window_->w(), window_->h()}, extents,
                          client)) {
    // The restored bounds are the frame's outer rectangle: the client sits inside it. FLTK's
    // windows have static gravity, so the window manager puts the client where it is asked.
    window_->resize(client.x, client.y, client.width, client.height);
  }
  if (manager) {
    // The window manager reads the state when the window first asks to be mapped.
    std::array<Atom, 2> states = x11wm::MaximizedStates(fl_display);
    XChangeProperty(fl_display, fl_xid(window_.get()), AtomNamed("_NET_WM_STATE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
  }
  // The window exists already, so this only maps it; then its child windows are shown, as FLTK
  // does for a window it maps itself.
  window_->show();
  const int event = Fl::e_number;
  window_->handle(Fl::e_number = FL_SHOW);
  Fl::e_number = event;
  window_->redraw();
  XFlush(fl_display);
}

void TForm::Close() {
  if (!window_->shown()) return;
  window_->closing = true;
  OnClose();
  window_->hide();
  Application::PostQuitMessage();
}

int TForm::ClientWidth() const { return window_->w(); }
int TForm::ClientHeight() const { return window_->h(); }

void TForm::ResizeClient(int width, int height) {
  window_->resize(window_->x(), window_->y(), width, height);
}

void TForm::SetCaption(const char* text) {
  std::strncpy(caption_, text, sizeof caption_ - 1);
  // The icon name is the whole caption too; FLTK's default keeps only what follows the last '/'.
  window_->label(caption_, caption_);
}

const char* TForm::Caption() const { return caption_; }

void TForm::SetCapture() { window_->captured = true; }
void TForm::ReleaseCapture() { window_->captured = false; }
bool TForm::HasCapture() const { return window_->captured; }

void TForm::FlashWindow() {
  Window xid = fl_xid(window_.get());
  if (xid == 0) return;
  XWMHints* hints = XGetWMHints(fl_display, xid);
  XWMHints fresh{};
  XWMHints* target = hints != nullptr ? hints : &fresh;
  window_->urgent = !window_->urgent;
  if (window_->urgent) {
    target->flags |= XUrgencyHint;
  } else {
    target->flags &= ~XUrgencyHint;
  }
  XSetWMHints(fl_display, xid, target);
  if (hints != nullptr) XFree(hints);
}

std::uintptr_t TForm::Realize(const NativeVisual* visual) {
  if (!window_->shown()) {
    if (visual == nullptr) return 0;
    window_->CreateNativeWindow(*visual->info, visual->colormap);
  }
  return fl_xid(window_.get());
}

std::uintptr_t TForm::NativeId() const { return fl_xid(window_.get()); }

void TForm::LayOutChildren() {
  if (bottom_panel_ != nullptr) bottom_panel_->Place(window_->w(), window_->h());
}

class TGroupBox::Panel : public Fl_Window {
 public:
  Panel(int x, int y, int w, int h, const char* caption, double scale)
      : Fl_Window(x, y, w, h), scale_(scale), caption_(caption) {
    box(FL_FLAT_BOX);
    color(FL_BACKGROUND_COLOR);
    resizable(nullptr);
    end();
  }

  void draw() override {
    fl_color(color());
    fl_rectf(0, 0, w(), h());
    fl_font(FL_HELVETICA, fltk::Scaled(kFontSize, scale_));
    const int text_height = fl_height();
    const int frame_top = text_height / 2;
    fl_draw_box(FL_ENGRAVED_FRAME, 0, frame_top, w(), h() - frame_top, color());
    // The caption interrupts the frame's top edge.
    const int text_width = static_cast<int>(fl_width(caption_));
    fl_color(color());
    fl_rectf(fltk::Scaled(6, scale_), 0, text_width + fltk::Scaled(4, scale_), text_height);
    fl_color(FL_FOREGROUND_COLOR);
    fl_draw(caption_, fltk::Scaled(8, scale_), text_height - fl_descent());
    draw_children();
  }

  // The panel is a control of its own over the picture: it takes the presses on it and the
  // drags they begin, and does nothing with them.
  int handle(int event) override {
    switch (event) {
      case FL_PUSH:
      case FL_DRAG:
      case FL_RELEASE:
        return 1;
      default:
        return Fl_Window::handle(event);
    }
  }

  const double scale_;  // the screen's pixels to one of the layout's

 private:
  const char* caption_;
};

// The height is the layout's, at 96 dpi; the group box's is the screen's.
TGroupBox::TGroupBox(TForm& parent, int height, const char* caption)
    : parent_(parent), height_(fltk::Scaled(height, fltk::ScreenScale(fl_display))) {
  Fl_Window& window = *parent.window_;
  window.begin();
  panel_ = new Panel(0, window.h() - height_, window.w(), height_, caption,
                     fltk::ScreenScale(fl_display));
  window.end();
  parent.bottom_panel_ = this;
}

TGroupBox::~TGroupBox() {
  parent_.bottom_panel_ = nullptr;
  parent_.window_->remove(panel_);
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
  panel_->resize(0, client_height - height_, client_width, height_);
}

// A box that draws its label at its own left edge: FLTK's Fl_Box indents a left-aligned label
// by 3 pixels.
class TLabel::Text : public Fl_Box {
 public:
  using Fl_Box::Fl_Box;
  void draw() override {
    draw_box();
    draw_label(x(), y(), w(), h(), align());
  }
};

TLabel::TLabel(TGroupBox& parent, int left, int top, const char* caption) {
  parent.panel_->begin();
  const double scale = parent.panel_->scale_;
  box_ = new Text(fltk::Scaled(left, scale), fltk::Scaled(top, scale), 0, 0);
  parent.panel_->end();
  box_->box(FL_NO_BOX);
  box_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
  box_->labelfont(FL_HELVETICA);
  box_->labelsize(fltk::Scaled(kFontSize, scale));
  SetCaption(caption);
}

void TLabel::SetCaption(const char* text) {
  Application::WaitForFontSetUp();
  box_->copy_label(text);
  int w = 0, h = 0;
  box_->measure_label(w, h);
  box_->size(w, h);
  if (box_->parent() != nullptr) box_->parent()->redraw();
}

const char* TLabel::Caption() const { return box_->label(); }

// FLTK's group deletes its children: the box goes with the group box's panel.
TLabel::~TLabel() = default;

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  if (enabled) {
    due_ms_ = Application::GetTickCount() + static_cast<std::uint32_t>(interval_ms_);
    Fl::add_timeout(interval_ms_ / 1000.0, Tick, this);
  } else {
    Fl::remove_timeout(Tick, this);
  }
}

// Ticks keep to the clock: those that fell due during a slow frame run back to back now, up to
// 50 ms of them (a longer frame loses the rest). FLTK 1.4 runs a late repeat only at the next
// turn of its loop, one a frame, so the timer makes up the late ones itself.
void TTimer::Tick(void* self) {
  TTimer& timer = *static_cast<TTimer*>(self);
  constexpr std::uint32_t kMadeUpMs = 50;
  const auto interval = static_cast<std::uint32_t>(timer.interval_ms_);
  const std::uint32_t now = Application::GetTickCount();
  const auto late = static_cast<std::int32_t>(now - timer.due_ms_);
  std::uint32_t ticks = 1;
  if (late > 0 && static_cast<std::uint32_t>(late) <= kMadeUpMs) {
    ticks += static_cast<std::uint32_t>(late) / interval;
    timer.due_ms_ += ticks * interval;
  } else if (late > 0) {
    ticks += kMadeUpMs / interval;
    timer.due_ms_ = now + interval;
  } else {
    timer.due_ms_ += interval;
  }
  const auto wait_ms = static_cast<std::int32_t>(timer.due_ms_ - now);
  Fl::add_timeout(wait_ms > 0 ? wait_ms / 1000.0 : 0.0, Tick, self);
  for (std::uint32_t i = 0; i < ticks && timer.enabled_; ++i) timer.on_timer_(timer.data_);
}
