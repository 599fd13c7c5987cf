// Events of which only the last one matters, kept from piling up in Xlib's queue: a window's
// ConfigureNotify, and a PropertyNotify for one window and property. Another client can send
// them without end (resizing the window, changing a property); the toolkit answers each by
// reading the server's current state (the geometry, the property's value), so while one of a
// subject waits to be answered, the later ones of that subject tell nothing more.
#pragma once

#include <X11/Xlib.h>

namespace x11queue {

// From now on an event read from dpy while one of its subject waits is not queued.
void DropRepeatsWhileWaiting(Display* dpy);

// Whether the event is of a kind handled here.
bool Coalesced(const XEvent& event);

// The event's subject is being answered: the next event of that subject is queued again.
void Answering(const XEvent& event);

// Nothing is queued any more: whatever took the waiting events from the queue, the next ones
// are queued again.
void QueueEmptied();

// Events not queued so far.
long Dropped();

}  // namespace x11queue
