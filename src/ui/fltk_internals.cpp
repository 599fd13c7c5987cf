#include "ui/fltk_internals.h"

#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

namespace fltk {
namespace {

// The atoms FLTK interns at its display set-up, one round trip each, and those the form and
// Xlib's property helpers ask for: interned together in one round trip first, they are in
// Xlib's atom cache when each is asked for. FLTK keeps its list private; 1.3.8-1.3.11 and 1.4.3
// ask for the same names (1.4's as its library's strings show them).
const char* const kToolkitAtomNames[] = {"WM_DELETE_WINDOW",
                                         "WM_PROTOCOLS",
                                         "_MOTIF_WM_HINTS",
                                         "TARGETS",
                                         "CLIPBOARD",
                                         "TIMESTAMP",
                                         "PRIMARY_TIMESTAMP",
                                         "CLIPBOARD_TIMESTAMP",
                                         "XdndAware",
                                         "XdndSelection",
                                         "XdndEnter",
                                         "XdndTypeList",
                                         "XdndPosition",
                                         "XdndLeave",
                                         "XdndDrop",
                                         "XdndStatus",
                                         "XdndActionCopy",
                                         "XdndFinished",
                                         "text/uri-list",
                                         "text/plain;charset=UTF-8",
                                         "text/plain;charset=utf-8",
                                         "text/plain",
                                         "TEXT",
                                         "COMPOUND_TEXT",
                                         "UTF8_STRING",
                                         "image/bmp",
                                         "image/png",
                                         "INCR",
                                         "_NET_WM_PID",
                                         "_NET_WM_NAME",
                                         "_NET_WM_ICON_NAME",
                                         "_NET_SUPPORTING_WM_CHECK",
                                         "_NET_WM_STATE",
                                         "_NET_WM_STATE_FULLSCREEN",
                                         "_NET_WM_FULLSCREEN_MONITORS",
                                         "_NET_WORKAREA",
                                         "_NET_WM_ICON",
                                         "_NET_ACTIVE_WINDOW",
                                         "_NET_SUPPORTED",
                                         "_NET_WM_STATE_MAXIMIZED_VERT",
                                         "_NET_WM_STATE_MAXIMIZED_HORZ",
                                         "_NET_REQUEST_FRAME_EXTENTS",
                                         "_NET_FRAME_EXTENTS",
                                         "WM_LOCALE_NAME"};

void InternToolkitAtoms(::Display* display) {
  constexpr int kCount = static_cast<int>(std::size(kToolkitAtomNames));
  char* names[kCount];
  for (int i = 0; i < kCount; ++i) names[i] = const_cast<char*>(kToolkitAtomNames[i]);
  Atom atoms[kCount];
  XInternAtoms(display, names, kCount, False, atoms);
}

}  // namespace

double ScreenScale(::Display* display) {
  const char* dpi = XGetDefault(display, "Xft", "dpi");
  if (dpi == nullptr) return 1.0;
  char* end = nullptr;
  const double value = std::strtod(dpi, &end);
  // A resolution a screen can have; anything else is a broken resource.
  if (end == dpi || !(value >= 24.0 && value <= 1000.0)) return 1.0;
  return value / 96.0;
}

int Scaled(int length, double scale) {
  return static_cast<int>(std::lround(static_cast<double>(length) * scale));
}

#if FL_MAJOR_VERSION == 1 && FL_MINOR_VERSION == 3

void AskForX11() {}

void UseDisplay(::Display* display) {
  InternToolkitAtoms(display);
  fl_open_display(display);
}

void KeepUnitsAsPixels() {}

void AdoptNativeWindow(Fl_Window& window, Window xid) { Fl_X::set_xid(&window, xid); }

void SendWindowManagerHints(Fl_Window& window) { Fl_X::i(&window)->sendxjunk(); }

void SendIcons(Fl_Window& window) { Fl_X::i(&window)->set_icons(); }

#elif FL_MAJOR_VERSION == 1 && FL_MINOR_VERSION == 4

void AskForX11() {
  // FLTK 1.4 reads its backend from the environment when it first needs its screen driver.
  setenv("FLTK_BACKEND", "x11", 1);
}

void UseDisplay(::Display* display) {
  InternToolkitAtoms(display);
  fl_x11_use_display(display);
  fl_open_display();
}

void KeepUnitsAsPixels() {
  for (int screen = 0; screen < Fl::screen_count(); ++screen) Fl::screen_scale(screen, 1.0f);
  // Ctrl with +, - or 0 would rescale every window.
  Fl::keyboard_screen_scaling(0);
}

void AdoptNativeWindow(Fl_Window& window, Window xid) { Fl_X::set_xid(&window, xid); }

// FLTK 1.4 keeps sendxjunk and set_icons in its window driver, whose header it does not
// install; a size range set, and icons set, on a window with a native one send them.
void SendWindowManagerHints(Fl_Window& window) {
  // The size range 1.3 works out for a window whose resizable child is the whole window.
  window.size_range(std::min(window.w(), 100), std::min(window.h(), 100), 0, 0);
}

void SendIcons(Fl_Window& window) { window.icons(nullptr, 0); }

#else
#error "The FLTK backend knows FLTK 1.3 and 1.4 (CMakeLists.txt checks the version)"
#endif

}  // namespace fltk
