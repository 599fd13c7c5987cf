#include "ui/x11_event_queue.h"

#include <X11/Xlibint.h>
#include <malloc.h>
#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>

namespace x11queue {
namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

// What the gate does with an event of a kind.
enum class Rule { kQueue, kDrop, kHold };

// What a held event stands for: a later event of the same subject tells all the earlier one
// did. A property's new value and its deletion are different subjects.
struct Subject {
  int kind = 0;
  Window window = 0;
  unsigned long detail = 0;  // the property's atom, the configured window, the message's type
  int state = 0;             // a property's NewValue or Delete
  bool operator==(const Subject&) const = default;
};

struct Held {
  Subject subject;
  XEvent event;
};

// Subjects beyond the table's room are queued as Xlib queues them.
constexpr int kHeldSubjects = 64;
// Events kept for the next turn beyond these are answered at once, in the turn that read them.
constexpr int kDeferredEvents = 1024;
// A flood this large has been read: once it is over, the heap it took is given back.
constexpr long kFloodEvents = 100000;

// The types of client message answered: the close, and what FLTK's drag and drop handles as
// target (enter, position, leave, drop) and as source (status, finished) in 1.3 and 1.4.
constexpr const char* kAnsweredMessages[] = {"WM_PROTOCOLS", "WM_DELETE_WINDOW", "XdndEnter",
                                             "XdndPosition", "XdndLeave",        "XdndDrop",
                                             "XdndStatus",   "XdndFinished"};
constexpr int kAnsweredCount = sizeof kAnsweredMessages / sizeof kAnsweredMessages[0];

struct Gate {
  WireToEvent convert[LASTEvent] = {};  // Xlib's own conversion of each core event
  Atom answered[kAnsweredCount] = {};   // [0] WM_PROTOCOLS, [1] WM_DELETE_WINDOW, the rest Xdnd
  Held held[kHeldSubjects];
  int held_count = 0;
  bool in_turn = false;
  bool deferring = false;
  std::uint64_t turn_ends_ms = 0;
  XEvent deferred[kDeferredEvents];
  int deferred_count = 0;
  long absorbed = 0;  // events read that never reached the queue, since the heap was trimmed
  long absorbed_at_turn = 0;
};

std::uint64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

// Xlib frees the display's extension data at XCloseDisplay, this record with it.
int FreeGate(XExtData* data) {
  delete reinterpret_cast<Gate*>(data->private_data);
  data->private_data = nullptr;
  return 0;
}

Gate* GateOf(Display* dpy) {
  XEDataObject object;
  object.display = dpy;
  for (XExtData* data = *XEHeadOfExtensionList(object); data != nullptr; data = data->next) {
    if (data->free_private == FreeGate) return reinterpret_cast<Gate*>(data->private_data);
  }
  return nullptr;
}

bool IsClose(const Gate& gate, const XClientMessageEvent& e) {
  return e.message_type == gate.answered[0] && e.format == 32 &&
         static_cast<Atom>(e.data.l[0]) == gate.answered[1];
}

bool IsDragAndDrop(const Gate& gate, const XClientMessageEvent& e) {
  for (int i = 2; i < kAnsweredCount; ++i) {
    if (e.message_type == gate.answered[i]) return true;
  }
  return false;
}

Rule RuleFor(const Gate& gate, const XEvent& e) {
  const bool synthetic = e.xany.send_event;
  switch (e.type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case SelectionNotify:  // a selection's owner answers with XSendEvent
      return Rule::kQueue;
    case ConfigureNotify:  // the window manager's own, after a move, are synthetic
      return Rule::kHold;
    case ClientMessage:
      // FLTK 1.3 closes on WM_DELETE_WINDOW in the first word of a message of any type.
      if (IsClose(gate, e.xclient)) return Rule::kHold;
      return IsDragAndDrop(gate, e.xclient) ? Rule::kQueue : Rule::kDrop;
    case FocusIn:
    case FocusOut:
    case KeymapNotify:
    case VisibilityNotify:
    case Expose:
    case GraphicsExpose:
    case PropertyNotify:
      return synthetic ? Rule::kDrop : Rule::kHold;
    default:
      // Motion, crossing, structure, selection requests and clears, colormaps, mappings: only
      // the server tells them honestly.
      return synthetic ? Rule::kDrop : Rule::kQueue;
  }
}

Subject SubjectOf(const XEvent& e) {
  switch (e.type) {
    case ConfigureNotify:
      return {e.type, e.xconfigure.event, e.xconfigure.window, 0};
    case PropertyNotify:
      return {e.type, e.xproperty.window, e.xproperty.atom, e.xproperty.state};
    case FocusIn:
    case FocusOut:
      // Whether the window has the focus: the last change tells it.
      return {FocusIn, e.xfocus.window, 0, 0};
    case GraphicsExpose:
      return {e.type, e.xgraphicsexpose.drawable, 0, 0};
    case ClientMessage:
      return {e.type, e.xclient.window, e.xclient.message_type, 0};
    default:  // keymap, visibility, exposure: per window
      return {e.type, e.xany.window, 0, 0};
  }
}

// The smallest rectangle holding both.
void MergeInto(int& x, int& y, int& width, int& height, int x2, int y2, int width2, int height2) {
  const int right = x + width > x2 + width2 ? x + width : x2 + width2;
  const int bottom = y + height > y2 + height2 ? y + height : y2 + height2;
  x = x < x2 ? x : x2;
  y = y < y2 ? y : y2;
  width = right - x;
  height = bottom - y;
}

// An exposure of either kind, Expose or GraphicsExpose: the later one's area added to the
// held one's, as one event of no more to follow.
template <typename Exposure>
void AddExposure(Exposure& held, const Exposure& later) {
  MergeInto(held.x, held.y, held.width, held.height, later.x, later.y, later.width, later.height);
  held.count = 0;
  held.serial = later.serial;
}

// The later event of a held subject takes the held one's place; exposures add their area.
void Replace(XEvent& held, const XEvent& later) {
  if (later.type == Expose) {
    AddExposure(held.xexpose, later.xexpose);
  } else if (later.type == GraphicsExpose) {
    AddExposure(held.xgraphicsexpose, later.xgraphicsexpose);
  } else {
    held = later;
  }
}

// False when the table has no room: the event is queued then.
bool Hold(Gate& gate, const XEvent& event) {
  const Subject subject = SubjectOf(event);
  for (int i = 0; i < gate.held_count; ++i) {
    if (gate.held[i].subject == subject) {
      Replace(gate.held[i].event, event);
      return true;
    }
  }
  if (gate.held_count == kHeldSubjects) return false;
  gate.held[gate.held_count++] = {subject, event};
  return true;
}

// Runs inside Xlib with the display locked, as each event is read: it makes no request.
Bool PassGate(Display* dpy, XEvent* event, xEvent* wire) {
  Gate* gate = GateOf(dpy);
  const int type = wire->u.u.type & 0x7f;
  if (gate == nullptr || !gate->convert[type](dpy, event, wire)) return False;
  switch (RuleFor(*gate, *event)) {
    case Rule::kQueue:
      return True;
    case Rule::kDrop:
      ++gate->absorbed;
      return False;
    case Rule::kHold:
      if (!Hold(*gate, *event)) return True;
      ++gate->absorbed;
      return False;
  }
  return True;
}

bool TurnTimeSpent(const Gate& gate) { return gate.in_turn && NowMs() >= gate.turn_ends_ms; }

}  // namespace

void InstallEventGate(Display* dpy) {
  if (GateOf(dpy) != nullptr) return;
  auto* data = static_cast<XExtData*>(std::calloc(1, sizeof(XExtData)));
  Gate* gate = new (std::nothrow) Gate;
  if (data == nullptr || gate == nullptr) {
    std::free(data);
    delete gate;
    return;
  }
  char* names[kAnsweredCount];
  for (int i = 0; i < kAnsweredCount; ++i) names[i] = const_cast<char*>(kAnsweredMessages[i]);
  XInternAtoms(dpy, names, kAnsweredCount, False, gate->answered);
  data->free_private = FreeGate;
  data->private_data = reinterpret_cast<XPointer>(gate);
  XEDataObject object;
  object.display = dpy;
  XAddToExtensionList(XEHeadOfExtensionList(object), data);
  // The core events; extensions' events (RandR's, GLX's) keep their own conversion.
  for (int type = KeyPress; type < LASTEvent; ++type) {
    if (type == GenericEvent) continue;
    gate->convert[type] = XESetWireToEvent(dpy, type, PassGate);
  }
}

int HandHeldEvents(Display* dpy, EventHandler handler, void* data) {
  Gate* gate = GateOf(dpy);
  if (gate == nullptr) return 0;
  int handed = 0;
  // Only those held when the call began: the handler's round trips read on, and under a flood
  // there is always a newer one.
  for (int left = gate->held_count; left > 0 && gate->held_count > 0; --left) {
    if (TurnTimeSpent(*gate)) break;
    const XEvent event = gate->held[0].event;
    --gate->held_count;
    std::memmove(&gate->held[0], &gate->held[1], sizeof(Held) * gate->held_count);
    handler(event, data);
    ++handed;
  }
  return handed;
}

bool HoldsEvents(Display* dpy) {
  const Gate* gate = GateOf(dpy);
  return gate != nullptr && gate->held_count > 0;
}

bool PropertyChangeWaiting(Display* dpy, Window window, Atom property) {
  XEventsQueued(dpy, QueuedAfterReading);
  if (const Gate* gate = GateOf(dpy)) {
    const Subject subject{PropertyNotify, window, property, PropertyNewValue};
    for (int i = 0; i < gate->held_count; ++i) {
      if (gate->held[i].subject == subject) return true;
    }
  }
  // Beyond the table's room, or without the gate, it is in Xlib's queue; a predicate that
  // takes nothing leaves it there.
  struct Wanted {
    Window window;
    Atom property;
    bool found;
  } wanted{window, property, false};
  auto note = [](Display*, XEvent* e, XPointer arg) -> Bool {
    auto* w = reinterpret_cast<Wanted*>(arg);
    w->found |= e->type == PropertyNotify && e->xproperty.window == w->window &&
                e->xproperty.atom == w->property;
    return False;
  };
  XEvent unused;
  XCheckIfEvent(dpy, &unused, note, reinterpret_cast<XPointer>(&wanted));
  return wanted.found;
}

void BeginTurn(Display* dpy) {
  Gate* gate = GateOf(dpy);
  if (gate == nullptr) return;
  // Put back at the head of the queue, the last first: before what was read since, in order.
  for (int i = gate->deferred_count - 1; i >= 0; --i) XPutBackEvent(dpy, &gate->deferred[i]);
  gate->deferred_count = 0;
  gate->in_turn = true;
  gate->deferring = false;
  gate->turn_ends_ms = NowMs() + kTurnBudgetMs;
  // A turn that read nothing the gate kept out after a flood: the flood is over. Xlib's
  // connection read the backlog a flood leaves into memory of its own, an allocation per event,
  // at every round trip (the GL driver's in each frame); freed, that memory stays with the
  // process, whose heap keeps what it frees for the GL driver (gl::KeepDriverHeap). Given back
  // once, here.
  if (gate->absorbed == gate->absorbed_at_turn && gate->absorbed >= kFloodEvents) {
    malloc_trim(0);
    gate->absorbed = 0;
  }
  gate->absorbed_at_turn = gate->absorbed;
}

bool DeferredToNextTurn(Display* dpy, const XEvent& event) {
  Gate* gate = GateOf(dpy);
  if (gate == nullptr || !gate->in_turn) return false;
  // Once one waits, every later one does, so that they are answered in their order.
  if (!gate->deferring && !TurnTimeSpent(*gate)) return false;
  gate->deferring = true;
  if (gate->deferred_count == kDeferredEvents) return false;
  gate->deferred[gate->deferred_count++] = event;
  return true;
}

bool ReadOnWhileTurnLasts(Display* dpy) {
  const Gate* gate = GateOf(dpy);
  if (gate == nullptr || !gate->in_turn) return false;
  while (!TurnTimeSpent(*gate)) {
    if (XQLength(dpy) > 0) return true;
    pollfd connection{ConnectionNumber(dpy), POLLIN, 0};
    if (poll(&connection, 1, 0) <= 0) return false;
    XEventsQueued(dpy, QueuedAfterReading);
  }
  return false;
}

void EndTurn(Display* dpy) {
  if (Gate* gate = GateOf(dpy)) gate->in_turn = false;
}

}  // namespace x11queue
