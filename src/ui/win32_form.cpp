// The form and its components on Win32: one top-level window whose client area is the GL
// picture, a group box (a BS_GROUPBOX button) along its bottom edge and a static label in it,
// all texts through the wide API. The window class has CS_OWNDC, so the window's device context
// and the pixel format set on it last as long as the window.
#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/report.h"
#include "base/win32_error.h"
#include "ui/application.h"
#include "ui/form.h"
#include "ui/win32_resources.h"
#include "ui/win32_text.h"

namespace {

constexpr wchar_t kWindowClass[] = L"TStereoForm";

// The form is laid out in pixels at 96 dpi and its font is 8 points ("MS Sans Serif" at -11
// there): at another resolution each length follows it, as a Windows form's do.
constexpr int kLayoutDpi = 96;
constexpr int kFontPoints = 8;

int Scaled(int length, UINT dpi) { return MulDiv(length, static_cast<int>(dpi), kLayoutDpi); }

// The resolution the window is shown at: GetDpiForWindow where the system has it (Windows 10
// 1607 on), else the screen's.
UINT WindowDpi(HWND hwnd) {
  using DpiForWindow = UINT(WINAPI*)(HWND);
  static const auto dpi_for_window = reinterpret_cast<DpiForWindow>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (dpi_for_window != nullptr) {
    const UINT dpi = dpi_for_window(hwnd);
    if (dpi != 0) return dpi;
  }
  HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kLayoutDpi;
}

HFONT FormFont(UINT dpi) {
  return CreateFontW(-MulDiv(kFontPoints, static_cast<int>(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE,
                     FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
}

// A label's window and its place at 96 dpi, linked from its group box, which places it again
// when the resolution changes.
struct LabelPlace {
  HWND hwnd = nullptr;
  int left = 0, top = 0;
  LabelPlace** list = nullptr;  // the group box's, while both are there
  LabelPlace* next = nullptr;
};

// Sizes a static control to its text in its font.
void SizeToText(HWND hwnd) {
  wchar_t text[256] = {};
  const int length = GetWindowTextW(hwnd, text, 256);
  HDC dc = GetDC(hwnd);
  const HGDIOBJ previous =
      SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  SIZE extent{};
  GetTextExtentPoint32W(dc, text, length, &extent);
  SelectObject(dc, previous);
  ReleaseDC(hwnd, dc);
  SetWindowPos(hwnd, nullptr, 0, 0, extent.cx, extent.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

// Under Wine the form is an X window too, and another X client can destroy it: Wine then keeps
// the Win32 window and says nothing to the program but that it drops the window's
// "__wine_x11_whole_window" property, the X window's id. The form looks for that a few times a
// second and ends as a close does. On Windows the property is never there.
constexpr wchar_t kWineXWindow[] = L"__wine_x11_whole_window";
constexpr UINT_PTR kLossTimer = 1;
constexpr UINT kLossCheckMs = 250;

// The first byte of the character's UTF-8 form, as the FLTK edition hands keys on: an ASCII
// key is itself, any other character a byte that no key handler takes for a letter.
char KeyByte(WPARAM unit) {
  if (unit < 0x80) return static_cast<char>(unit);
  if (unit < 0x800) return static_cast<char>(0xC0 | (unit >> 6));
  if (unit >= 0xD800 && unit < 0xDC00) return static_cast<char>(0xF0);  // a pair's first half
  return static_cast<char>(0xE0 | (unit >> 12));
}

}  // namespace

class TForm::FormWindow {
 public:
  static void Register() {
    static bool registered = false;
    if (registered) return;
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.style = CS_OWNDC;
    window_class.lpfnWndProc = Procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // The program's own icon where it has one (lorvane.rc), else the system's.
    window_class.hIcon = LoadIconW(window_class.hInstance, MAKEINTRESOURCEW(LORVANE_ICON));
    if (window_class.hIcon == nullptr) {
      window_class.hIcon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    }
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = kWindowClass;
    registered = RegisterClassExW(&window_class) != 0;
  }

  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* form = reinterpret_cast<TForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (form == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
      case WM_SIZE:
        form->LayOutChildren();
        form->OnResize();
        return 0;
      case WM_PAINT:
        // The picture is GL's, drawn every frame.
        ValidateRect(hwnd, nullptr);
        return 0;
      case WM_CHAR: {
        char key = KeyByte(wparam);
        form->OnKeyPress(key);
        return 0;
      }
      case WM_LBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_RBUTTONDOWN:
        form->OnMouseDown(Button(message), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
      case WM_MOUSEMOVE:
        form->OnMouseMove(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
      case WM_LBUTTONUP:
      case WM_MBUTTONUP:
      case WM_RBUTTONUP:
        form->OnMouseUp(Button(message), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
      case WM_CLOSE:
        form->Close();
        return 0;
      case WM_SYSCOMMAND:
        // Alt or F10 alone would enter the menu loop of a form that has no menu, where frames
        // stop and a close waits; Alt+Space (the system menu) and Alt+F4 go on as usual.
        if ((wparam & 0xFFF0) == SC_KEYMENU && lparam == 0) return 0;
        return DefWindowProcW(hwnd, message, wparam, lparam);
      case WM_DPICHANGED: {
        // Moved to a screen of another resolution, or the resolution changed: the controls
        // follow it, and the window takes the rectangle the system suggests for it.
        form->window_->Rescale(*form, HIWORD(wparam));
        const auto* suggested = reinterpret_cast<const RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
      }
      case WM_TIMER:
        if (wparam != kLossTimer) return DefWindowProcW(hwnd, message, wparam, lparam);
        if (GetPropW(hwnd, kWineXWindow) != nullptr) {
          form->window_->had_x_window = true;
        } else if (form->window_->had_x_window) {
          form->Close();
        }
        return 0;
      default:
        return DefWindowProcW(hwnd, message, wparam, lparam);
    }
  }

  // The form's font and the group box's height and label for this resolution.
  void Rescale(TForm& form, UINT new_dpi);

  HWND hwnd = nullptr;
  UINT dpi = kLayoutDpi;
  HFONT font = nullptr;  // the form's font at that resolution, shared by its controls
  bool shown = false;
  bool had_x_window = false;  // Wine's X window for it has been seen

 private:
  // 1 left, 2 middle, 3 right, as on X11.
  static int Button(UINT message) {
    switch (message) {
      case WM_MBUTTONDOWN:
      case WM_MBUTTONUP:
        return 2;
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP:
        return 3;
      default:
        return 1;
    }
  }
};

TForm::TForm(int left, int top, int width, int height, const char* caption)
    : window_(std::make_unique<FormWindow>()) {
  std::strncpy(caption_, caption, sizeof caption_ - 1);
  FormWindow::Register();
  wchar_t wide[256];
  WideFromUtf8(caption_, wide);
  // The restored bounds are the outer rectangle; children are clipped out of the GL picture.
  window_->hwnd = CreateWindowExW(
      0, kWindowClass, wide, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, left, top,
      width, height, nullptr, nullptr, GetModuleHandleW(nullptr), this);
  window_->dpi = WindowDpi(window_->hwnd);
  window_->font = FormFont(window_->dpi);
}

TForm::~TForm() {
  if (window_->hwnd != nullptr) {
    SetWindowLongPtrW(window_->hwnd, GWLP_USERDATA, 0);
    DestroyWindow(window_->hwnd);
  }
  if (window_->font != nullptr) DeleteObject(window_->font);
}

void TForm::ShowMaximized() {
  OnShow();
  if (Application::Terminated()) return;
  window_->shown = true;
  ShowWindow(window_->hwnd, SW_SHOWMAXIMIZED);
  UpdateWindow(window_->hwnd);
  window_->had_x_window = GetPropW(window_->hwnd, kWineXWindow) != nullptr;
  SetTimer(window_->hwnd, kLossTimer, kLossCheckMs, nullptr);
}

void TForm::Close() {
  if (!window_->shown) return;
  OnClose();
  window_->shown = false;
  KillTimer(window_->hwnd, kLossTimer);
  ShowWindow(window_->hwnd, SW_HIDE);
  Application::PostQuitMessage();
}

int TForm::ClientWidth() const {
  RECT client{};
  GetClientRect(window_->hwnd, &client);
  return client.right - client.left;
}

int TForm::ClientHeight() const {
  RECT client{};
  GetClientRect(window_->hwnd, &client);
  return client.bottom - client.top;
}

void TForm::ResizeClient(int width, int height) {
  RECT outer{0, 0, width, height};
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window_->hwnd, GWL_STYLE)), FALSE,
                     0);
  ShowWindow(window_->hwnd, SW_RESTORE);
  SetWindowPos(window_->hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::SetCaption(const char* text) {
  std::strncpy(caption_, text, sizeof caption_ - 1);
  wchar_t wide[256];
  WideFromUtf8(caption_, wide);
  SetWindowTextW(window_->hwnd, wide);
}

const char* TForm::Caption() const { return caption_; }

void TForm::SetCapture() { ::SetCapture(window_->hwnd); }
void TForm::ReleaseCapture() { ::ReleaseCapture(); }
bool TForm::HasCapture() const { return GetCapture() == window_->hwnd; }

void TForm::FlashWindow() { ::FlashWindow(window_->hwnd, TRUE); }

std::uintptr_t TForm::Realize(const NativeVisual* /*visual*/) { return NativeId(); }

std::uintptr_t TForm::NativeId() const { return reinterpret_cast<std::uintptr_t>(window_->hwnd); }

void TForm::LayOutChildren() {
  if (bottom_panel_ != nullptr) bottom_panel_->Place(ClientWidth(), ClientHeight());
}

class TGroupBox::Panel {
 public:
  // A BS_GROUPBOX answers WM_NCHITTEST with HTTRANSPARENT, so the form under it would get its
  // presses. The panel is a control of its own over the picture: it takes them, and does nothing
  // with them. A drag begun on the picture has the form's capture, which no hit test changes.
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    const auto button = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    switch (message) {
      case WM_NCHITTEST:
        return HTCLIENT;
      case WM_ERASEBKGND: {
        // A BS_GROUPBOX paints only its frame and its caption, and the form clips its children
        // out of its own background: the inside would show whatever was there before. The
        // label, a child clipped out of this fill, paints its own.
        RECT inside{};
        GetClientRect(hwnd, &inside);
        FillRect(reinterpret_cast<HDC>(wparam), &inside, GetSysColorBrush(COLOR_BTNFACE));
        return 1;
      }
      case WM_LBUTTONDOWN:
      case WM_MBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
      case WM_MBUTTONDBLCLK:
      case WM_RBUTTONDBLCLK:
      case WM_LBUTTONUP:
      case WM_MBUTTONUP:
      case WM_RBUTTONUP:
        return 0;
      default:
        return CallWindowProcW(button, hwnd, message, wparam, lparam);
    }
  }

  HWND hwnd = nullptr;
  int layout_height = 0;  // at 96 dpi
  LabelPlace* labels = nullptr;
};

class TLabel::Text : public LabelPlace {
 public:
  char text[256] = {};
};

void TForm::FormWindow::Rescale(TForm& form, UINT new_dpi) {
  if (new_dpi == 0 || new_dpi == dpi) return;
  dpi = new_dpi;
  const HFONT old_font = font;
  font = FormFont(dpi);
  if (TGroupBox* box = form.bottom_panel_; box != nullptr) {
    box->height_ = Scaled(box->panel_->layout_height, dpi);
    SendMessageW(box->panel_->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    for (LabelPlace* label = box->panel_->labels; label != nullptr; label = label->next) {
      SendMessageW(label->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
      SetWindowPos(label->hwnd, nullptr, Scaled(label->left, dpi), Scaled(label->top, dpi), 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
      SizeToText(label->hwnd);
    }
  }
  form.LayOutChildren();
  if (old_font != nullptr) DeleteObject(old_font);
}

TGroupBox::TGroupBox(TForm& parent, int height, const char* caption)
    : parent_(parent), height_(Scaled(height, parent.window_->dpi)), panel_(new Panel) {
  panel_->layout_height = height;
  wchar_t wide[128];
  WideFromUtf8(caption, wide);
  panel_->hwnd =
      CreateWindowExW(0, L"BUTTON", wide, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | BS_GROUPBOX, 0,
                      parent.ClientHeight() - height, parent.ClientWidth(), height,
                      parent.window_->hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
  SendMessageW(panel_->hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(parent.window_->font), FALSE);
  SetWindowLongPtrW(
      panel_->hwnd, GWLP_USERDATA,
      SetWindowLongPtrW(panel_->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Panel::Procedure)));
  parent.bottom_panel_ = this;
}

TGroupBox::~TGroupBox() {
  for (LabelPlace* label = panel_->labels; label != nullptr; label = label->next)
    label->list = nullptr;
  parent_.bottom_panel_ = nullptr;
  DestroyWindow(panel_->hwnd);
  delete panel_;
}

bool TGroupBox::Visible() const { return visible_; }

void TGroupBox::SetVisible(bool visible) {
  visible_ = visible;
  ShowWindow(panel_->hwnd, visible ? SW_SHOW : SW_HIDE);
}

void TGroupBox::Place(int client_width, int client_height) {
  // No copy of the old bits: for that copy Wine's X11 driver waits on the X server for an
  // event that, without its virtual desktop and with a window manager resizing the form, never
  // comes, and the form hangs in WM_SIZE. The group box repaints itself whole anyway.
  SetWindowPos(panel_->hwnd, nullptr, 0, client_height - height_, client_width, height_,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
}

TLabel::TLabel(TGroupBox& parent, int left, int top, const char* caption) : box_(new Text) {
  const HWND panel = parent.panel_->hwnd;
  const UINT dpi = WindowDpi(panel);
  box_->left = left;
  box_->top = top;
  box_->hwnd = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE | SS_LEFT | SS_NOPREFIX,
                               Scaled(left, dpi), Scaled(top, dpi), 0, 0, panel, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
  SendMessageW(box_->hwnd, WM_SETFONT, SendMessageW(panel, WM_GETFONT, 0, 0), FALSE);
  box_->list = &parent.panel_->labels;
  box_->next = *box_->list;
  *box_->list = box_;
  SetCaption(caption);
}

void TLabel::SetCaption(const char* text) {
  std::strncpy(box_->text, text, sizeof box_->text - 1);
  wchar_t wide[256];
  WideFromUtf8(box_->text, wide);
  SetWindowTextW(box_->hwnd, wide);
  SizeToText(box_->hwnd);
}

const char* TLabel::Caption() const { return box_->text; }

// The static control itself goes with the group box, its parent window.
TLabel::~TLabel() {
  if (box_->list != nullptr) {
    LabelPlace** link = box_->list;
    while (*link != nullptr && *link != box_) link = &(*link)->next;
    if (*link != nullptr) *link = box_->next;
  }
  delete box_;
}

// Timers: SetTimer on a message-only window of the thread's, with the TTimer itself as the
// timer's id, so each tick finds its timer without a table, and a timer switched off takes its
// pending tick with it (KillTimer).

namespace {

HWND TimerWindow() {
  static const HWND window = [] {
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = DefWindowProcW;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"LorvaneTimers";
    RegisterClassExW(&window_class);
    return CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           window_class.hInstance, nullptr);
  }();
  return window;
}

// The timers that run. Any program can post a WM_TIMER to the timer window with an id of its
// choosing, and DispatchMessage calls the procedure for it when the procedure is one SetTimer
// was given: a tick whose id is not a running timer is ignored, never taken for a TTimer.
std::vector<const void*>& RunningTimers() {
  static std::vector<const void*> running;
  return running;
}

}  // namespace

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  const HWND window = TimerWindow();
  const auto id = reinterpret_cast<UINT_PTR>(this);
  std::vector<const void*>& running = RunningTimers();
  if (!enabled) {
    KillTimer(window, id);
    running.erase(std::remove(running.begin(), running.end(), this), running.end());
    enabled_ = false;
    return;
  }
  const TIMERPROC procedure = [](HWND, UINT, UINT_PTR timer, DWORD) {
    const std::vector<const void*>& live = RunningTimers();
    const void* self = reinterpret_cast<const void*>(timer);
    if (std::find(live.begin(), live.end(), self) == live.end()) return;
    Tick(reinterpret_cast<TTimer*>(timer));
  };
  // Without the window SetTimer fails too, and says why.
  if (SetTimer(window, id, static_cast<UINT>(interval_ms_), procedure) == 0) {
    char error[448];
    DescribeWin32Error(GetLastError(), error, sizeof error);
    Report("Win32: SetTimer failed: %s; the timer does not run", error);
    return;
  }
  running.push_back(this);
  enabled_ = true;
}

void TTimer::Tick(void* self) {
  TTimer& timer = *static_cast<TTimer*>(self);
  timer.on_timer_(timer.data_);
}
