// The application object: the display, the message loop with its idle handler, the quit request.
#pragma once

#include <cstdint>

struct _XDisplay;

namespace Application {

// Opens the X display for the toolkit, with X errors trapped instead of fatal. False, with a
// message on standard error, when no display can be opened.
bool Initialize();
_XDisplay* Display();
int Screen();

using IdleHandler = void (*)(void* data, bool& done);
void SetOnIdle(IdleHandler handler, void* data);

// Turns the loop until the quit request arrives or the last window goes. Each turn dispatches
// what is pending; with nothing pending it calls the idle handler, and waits for the next
// message only when the handler reported done.
void Run();
// Dispatches what is pending without waiting or calling the idle handler (for tests).
void ProcessMessages();

void PostQuitMessage();
bool Terminated();

}  // namespace Application

// Milliseconds since an arbitrary start, as an unsigned 32-bit count that wraps.
std::uint32_t GetTickCount();
