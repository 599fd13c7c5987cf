// The toolkit layer's form and components, the same for both toolkits: FLTK on X11 (fltk_form.cpp)
// and Win32 (win32_form.cpp). The form is the GL surface's native window; the settings panel is
// a child window of its own over the picture, so GL never draws over it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/context_layer.h"

class TForm : public NativeWindow {
 public:
  // Restored bounds: left, top, outer width and height.
  TForm(int left, int top, int width, int height, const char* caption);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  // Runs OnShow while the window is not mapped yet (its native window may be made meanwhile,
  // by Realize), then asks for the maximised state and maps it. Where no window manager can
  // maximise it, the window is sized to the screen's work area first. Does not map the window
  // when OnShow asked the application to quit.
  void ShowMaximized();
  // Asks the form to close, as the window's close button does: OnClose, then the window goes.
  void Close();

  int ClientWidth() const;
  int ClientHeight() const;
  // Gives the client area this size, as a user's resize does: OnResize follows.
  void ResizeClient(int width, int height);

  // Copies the text into a fixed buffer of the form's (cut at 255 bytes): allocates nothing.
  // The window's title and its icon name are both the whole text.
  void SetCaption(const char* text);
  const char* Caption() const;

  void SetCapture();
  void ReleaseCapture();
  bool HasCapture() const;

  // Draws the user's attention once: toggles the window's urgency hint on X11, flashes the
  // caption on Windows.
  void FlashWindow();

  // Makes the native window, unmapped, with the visual the context layer chose.
  std::uintptr_t Realize(const NativeVisual* visual) override;
  std::uintptr_t NativeId() const override;

 protected:
  virtual void OnShow() {}
  virtual void OnResize() {}
  virtual void OnClose() {}
  virtual void OnKeyPress(char& /*key*/) {}
  virtual void OnMouseDown(int /*button*/, int /*x*/, int /*y*/) {}
  virtual void OnMouseMove(int /*x*/, int /*y*/) {}
  virtual void OnMouseUp(int /*button*/, int /*x*/, int /*y*/) {}

 private:
  class FormWindow;
  friend class FormWindow;
  friend class TGroupBox;
  void LayOutChildren();

  // The toolkit's window and what only that toolkit keeps of it.
  std::unique_ptr<FormWindow> window_;
  class TGroupBox* bottom_panel_ = nullptr;
  char caption_[256] = {};
};

// A captioned frame aligned to the form's bottom edge, spanning its client width.
class TGroupBox {
 public:
  TGroupBox(TForm& parent, int height, const char* caption);
  ~TGroupBox();
  TGroupBox(const TGroupBox&) = delete;
  TGroupBox& operator=(const TGroupBox&) = delete;

  bool Visible() const;
  void SetVisible(bool visible);
  int Height() const { return height_; }

 private:
  friend class TForm;
  friend class TLabel;
  class Panel;
  void Place(int client_width, int client_height);

  TForm& parent_;
  int height_;
  Panel* panel_;
  bool visible_ = true;
};

// A text at a fixed place in a group box that sizes itself to its text.
class TLabel {
 public:
  TLabel(TGroupBox& parent, int left, int top, const char* caption);
  ~TLabel();
  TLabel(const TLabel&) = delete;
  TLabel& operator=(const TLabel&) = delete;
  void SetCaption(const char* text);
  const char* Caption() const;

 private:
  class Text;
  Text* box_;  // owned by the toolkit's group box, or by the label (win32_form.cpp)
};

// A repeating timer, enabled from its creation; its handler runs between frames.
class TTimer {
 public:
  using Handler = void (*)(void* data);
  TTimer(int interval_ms, Handler on_timer, void* data)
      : interval_ms_(interval_ms), on_timer_(on_timer), data_(data) {
    SetEnabled(true);
  }
  ~TTimer() { SetEnabled(false); }
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_ms_; }

 private:
  static void Tick(void* self);
  int interval_ms_;
  Handler on_timer_;
  void* data_;
  bool enabled_ = false;
  std::uint32_t due_ms_ = 0;  // FLTK: when the next tick falls due (Application::GetTickCount)
};
