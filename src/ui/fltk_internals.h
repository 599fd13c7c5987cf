// What the FLTK backend takes from FLTK beyond its public interface, in one place: the parts
// that FLTK 1.3 and 1.4 offer differently, each behind one call. Known for 1.3.8 to 1.3.11 and
// 1.4.3; CMake refuses other versions.
#pragma once

#include <X11/Xlib.h>

class Fl_Window;

namespace fltk {

// Before anything opens the display: FLTK 1.4 picks Wayland when a Wayland session is there,
// and the GLX context layer needs X windows; it is asked for X11, which such a session serves
// through Xwayland. Nothing to do on 1.3, which knows only X11.
void AskForX11();

// Hands FLTK the display the program opened, with the atoms FLTK interns at its display
// set-up interned first in one round trip.
void UseDisplay(::Display* display);

// FLTK 1.4 scales its windows by the screen's resolution on its own; the form and its panel
// scale themselves (by Xft.dpi, the same on 1.3), so FLTK keeps its units as pixels.
void KeepUnitsAsPixels();

// How many of the screen's pixels make one pixel of a form laid out at 96 dpi: the screen's
// resolution from the X resource database (Xft.dpi, as desktops set it for their scaling) over
// 96; 1 where it says nothing usable. FLTK 1.4 would scale by it itself (KeepUnitsAsPixels).
double ScreenScale(::Display* display);
// A length of a form laid out at 96 dpi, in the screen's pixels.
int Scaled(int length, double scale);

// The FLTK window takes a native window made by the form instead of one of FLTK's.
void AdoptNativeWindow(Fl_Window& window, Window xid);

// What FLTK writes on a top-level window it makes itself: the size hints (its size range,
// position and gravity), the border hint and the icons.
void SendWindowManagerHints(Fl_Window& window);
void SendIcons(Fl_Window& window);

}  // namespace fltk
