/*
 * Reports the error, then styles FLTK's process-wide message icon and close label, which later
 * dialogs keep, and blocks in fl_alert.
 */
#include <FL/Fl.H>
#include <FL/Fl_Widget.H>
#include <FL/fl_ask.H>

#include "base/report.h"
#include "ui/message_box.h"

void ShowErrorBox(const char* text, const char* reason) {
  Report("%s", text);
  if (reason != nullptr && reason[0] != '\0') Report("%s", reason);
  Fl_Widget* icon = fl_message_icon();
  icon->color(FL_RED);
  icon->labelcolor(FL_WHITE);
  fl_message_title("Fehler");
  fl_close = "OK";
  fl_alert("%s", text);
}
