#include "ui/x11_event_queue.h"

#include <X11/Xlibint.h>

namespace x11queue {
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

WireToEvent property_to_event = nullptr;
WireToEvent configure_to_event = nullptr;

// The subjects with an event waiting in the queue (or held by the toolkit's loop). More
// subjects than slots are queued as Xlib queues them.
constexpr int kSubjects = 64;
struct Subject {
  int type;
  Window window;
  unsigned long detail;  // the property's atom, or the configured window
};
Subject waiting[kSubjects];
int waiting_count = 0;
long dropped = 0;

Subject SubjectOf(const XEvent& e) {
  if (e.type == PropertyNotify) return {e.type, e.xproperty.window, e.xproperty.atom};
  return {e.type, e.xconfigure.event, e.xconfigure.window};
}

int Find(const Subject& s) {
  for (int i = 0; i < waiting_count; ++i) {
    const Subject& w = waiting[i];
    if (w.type == s.type && w.window == s.window && w.detail == s.detail) return i;
  }
  return -1;
}

// Runs inside Xlib with the display locked, as each event is read: it makes no request.
Bool Queue(WireToEvent convert, Display* dpy, XEvent* event, xEvent* wire) {
  if (!convert(dpy, event, wire)) return False;
  const Subject s = SubjectOf(*event);
  if (Find(s) >= 0) {
    ++dropped;
    return False;
  }
  if (waiting_count < kSubjects) waiting[waiting_count++] = s;
  return True;
}

Bool QueueProperty(Display* dpy, XEvent* event, xEvent* wire) {
  return Queue(property_to_event, dpy, event, wire);
}
Bool QueueConfigure(Display* dpy, XEvent* event, xEvent* wire) {
  return Queue(configure_to_event, dpy, event, wire);
}

}  // namespace

void DropRepeatsWhileWaiting(Display* dpy) {
  property_to_event = XESetWireToEvent(dpy, PropertyNotify, QueueProperty);
  configure_to_event = XESetWireToEvent(dpy, ConfigureNotify, QueueConfigure);
}

bool Coalesced(const XEvent& event) {
  return event.type == PropertyNotify || event.type == ConfigureNotify;
}

void Answering(const XEvent& event) {
  const int i = Find(SubjectOf(event));
  if (i < 0) return;
  waiting[i] = waiting[--waiting_count];
}

void QueueEmptied() { waiting_count = 0; }

long Dropped() { return dropped; }

}  // namespace x11queue
