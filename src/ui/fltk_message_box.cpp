#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>

#include "base/report.h"
#include "ui/message_box.h"

void ShowErrorBox(const char* text) {
  Report("%s", text);
  Fl_Widget* icon = fl_message_icon();
  icon->color(FL_RED);
  icon->labelcolor(FL_WHITE);
  fl_message_title("Fehler");
  fl_close = "OK";
  fl_alert("%s", text);
}
