#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

#include <algorithm>

#include "base/report.h"
#include "ui/fltk_internals.h"
#include "ui/font_setup.h"
#include "ui/message_box.h"

namespace {

// FLTK's own box, at 96 dpi.
void ShowFltkAlert(const char* text) {
  Fl_Widget* icon = fl_message_icon();
  icon->color(FL_RED);
  icon->labelcolor(FL_WHITE);
  fl_message_title("Fehler");
  fl_close = "OK";
  fl_alert("%s", text);
}

void HideBox(Fl_Widget* widget, void*) {
  Fl_Window* window = widget->as_window() != nullptr ? widget->as_window() : widget->window();
  window->hide();
}

// FLTK lays its box out in pixels: on a screen of another resolution the box is FLTK's at 96
// dpi (420x87 for one line: the icon at 10,10 and 50 square, the text beside it, a 60x27 OK
// button at the bottom right, 10 from the edges) with every length scaled.
void ShowScaledAlert(const char* text, double scale) {
  auto s = [scale](int length) { return fltk::Scaled(length, scale); };
  fl_font(FL_HELVETICA, s(14));
  int text_width = 0, text_height = 0;
  fl_measure(text, text_width, text_height);
  const int width = std::max(s(420), s(70) + text_width + s(10));
  const int height = std::max(s(87), s(10) + text_height + s(50));
  Fl_Window window(width, height, "Fehler");
  Fl_Box icon(s(10), s(10), s(50), s(50), "!");
  icon.box(FL_THIN_UP_BOX);
  icon.color(FL_RED);
  icon.labelcolor(FL_WHITE);
  icon.labelfont(FL_HELVETICA_BOLD);
  icon.labelsize(s(34));
  Fl_Box message(s(70), s(10), width - s(80), height - s(50), nullptr);
  message.copy_label(text);
  message.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  message.labelsize(s(14));
  Fl_Return_Button ok(width - s(70), height - s(37), s(60), s(27), "OK");
  ok.labelsize(s(14));
  ok.callback(HideBox);
  window.end();
  window.callback(HideBox);
  window.set_modal();
  window.show();
  while (window.shown()) Fl::wait();
}

}  // namespace

void ShowErrorBox(const char* text, const char* reason) {
  Report("%s", text);
  if (reason != nullptr && reason[0] != '\0') Report("%s", reason);
  // The box's text is the first when the form has none yet.
  Application::WaitForFontSetUp();
  const double scale = fltk::ScreenScale(fl_display);
  if (scale == 1.0) {
    ShowFltkAlert(text);
  } else {
    ShowScaledAlert(text, scale);
  }
}
