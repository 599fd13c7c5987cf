// The application object: the toolkit's start, the message loop with its idle handler, the quit
// request, the tick count. The same for both toolkits (FLTK on X11, Win32).
#pragma once

#include <cstdint>
#include <memory>

#include "platform/context_layer.h"

namespace Application {

// Starts the toolkit (on X11: opens the display, with X errors trapped instead of fatal).
// False, with a message on standard error, when it cannot start.
bool Initialize();

// The program's arguments in UTF-8, the program's name first, for the command-line parser.
struct Arguments {
  int count;
  const char* const* values;
};
// On X11, main's own. On Win32, the wide command line converted: the C runtime's narrow
// arguments pass through the ANSI code page, which turns the characters it lacks into
// look-alikes (a full-width "ｓ" into "s"). Made once, before the form.
Arguments ProgramArguments(int argc, char** argv);

// The context layer for the toolkit's windows (GLX on the toolkit's display, or WGL).
std::unique_ptr<ContextLayer> CreateContextLayer();

using IdleHandler = void (*)(void* data, bool& done);
void SetOnIdle(IdleHandler handler, void* data);

// Turns the loop until the quit request arrives or the last window goes. Each turn dispatches
// what is pending; with nothing pending it calls the idle handler, and waits for the next
// message only when the handler reported done. The idle handler begins once a window of the
// program is on the screen (on X11, its first Expose; a Win32 window is shown at once).
void Run();
// Dispatches what is pending without waiting or calling the idle handler (for tests).
void ProcessMessages();

void PostQuitMessage();
bool Terminated();

// Milliseconds since an arbitrary start, as an unsigned 32-bit count that wraps.
std::uint32_t GetTickCount();

}  // namespace Application
