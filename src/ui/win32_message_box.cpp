/*
 * Reports a UTF-8 text and any reason, then shows the text alone in a modal box until dismissed.
 */
#include <windows.h>

#include "base/report.h"
#include "ui/message_box.h"
#include "ui/win32_text.h"

void ShowErrorBox(const char* text, const char* reason) {
  Report("%s", text);
  if (reason != nullptr && reason[0] != '\0') Report("%s", reason);
  wchar_t wide[512];
  WideFromUtf8(text, wide);
  MessageBoxW(nullptr, wide, L"Fehler", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}
