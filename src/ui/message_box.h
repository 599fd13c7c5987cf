// The modal error box: error icon, title "Fehler", one button "OK".
#pragma once

void ShowErrorBox(const char* text);
