// The one gate every X event of the display passes as Xlib reads it, before anything queues or
// answers it. Other clients can send any event to a window, and make the server send some
// without end; every kind has a rule here:
// - What only the server can make honestly (focus, pointer motion, crossing, keymap,
//   visibility, exposure, property and selection requests, the structure events) is dropped
//   when another client sent it. Synthetic keys and buttons (automation's `xdotool key
//   --window`), the window manager's ConfigureNotify and a selection owner's SelectionNotify
//   are kept.
// - A ClientMessage is kept only for a type the viewer or the toolkit answers: WM_PROTOCOLS
//   with WM_DELETE_WINDOW (the close) and the drag-and-drop messages FLTK 1.3 and 1.4 handle.
// - Events of which only the last one matters are held here, one per subject, and never enter
//   Xlib's queue: a later event of a held subject takes its place (exposures merge into their
//   bounding box). The loop hands the held events to the toolkit once per turn. Nothing else
//   can take a held event away, so a subject always comes through on the next turn.
// - A turn of the loop answers events for a frame's worth of time at most: what the toolkit
//   takes off Xlib's queue after that waits for the next turn, in its order.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>

namespace x11queue {

// From now on every event read from dpy passes the gate. Its state lives with the display and
// goes with XCloseDisplay.
void InstallEventGate(Display* dpy);

using EventHandler = void (*)(const XEvent& event, void* data);

// Hands each held event to the handler, in the order their subjects came. Within a turn only
// until the turn's time is spent; what is left is handed on the next turn. Events held while
// the handler runs (its round trips read on) wait for the next call. The number handed.
int HandHeldEvents(Display* dpy, EventHandler handler, void* data);

// Whether events are held for the next turn.
bool HoldsEvents(Display* dpy);

// Whether a change of the window's property waits, held or in Xlib's queue (it stays there).
bool PropertyChangeWaiting(Display* dpy, Window window, Atom property);

// A turn of the loop: from here the events that waited past the last turn's time are queued
// again, first, and the turn's time begins.
void BeginTurn(Display* dpy);
// Called for each event the toolkit takes off Xlib's queue: true when the turn's time is spent
// and the event is kept for the next turn instead of being answered now.
bool DeferredToNextTurn(Display* dpy, const XEvent& event);
void EndTurn(Display* dpy);
// Reads on what the connection holds while the turn has time; true when that queued events for
// the toolkit. Events the gate drops or holds queue nothing, and a read that queues nothing ends
// the toolkit's pass: under a flood of them the rest would wait for the frame's first round
// trip, which must read every one before its reply, all at once into memory.
bool ReadOnWhileTurnLasts(Display* dpy);

// How long a turn may answer events: one frame of the timer's 50 a second.
inline constexpr std::uint32_t kTurnBudgetMs = 20;

}  // namespace x11queue
