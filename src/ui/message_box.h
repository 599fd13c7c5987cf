// The modal error box: error icon, title "Fehler", one button "OK".
#pragma once

// The text goes to the report first, then the reason (a line of its own, unless null or
// empty): why it happened, in the words of the layer that knows; the box shows the text alone.
void ShowErrorBox(const char* text, const char* reason = nullptr);
