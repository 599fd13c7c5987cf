// The X display and screen the FLTK toolkit opened, for the X11 code that works beside it (the
// GLX layer, the tests' pixel reads).
#pragma once

struct _XDisplay;

namespace Application {

_XDisplay* Display();
int Screen();

}  // namespace Application
