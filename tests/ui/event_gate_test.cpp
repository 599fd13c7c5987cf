// The gate every X event passes as Xlib reads it, on a plain connection of the test's own: what
// another client sends, kind by kind, and what reaches the queue or is held for the next turn.
#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "support/private_x_server.h"
#include "support/viewer_process.h"
#include "ui/x11_event_queue.h"

namespace {

// Selected on dpy_ so that the server sends the real events some cases count on. KeymapStateMask
// is why a FocusIn is followed by a KeymapNotify, and without ExposureMask a cleared area would
// report nothing.
constexpr long kSelected = ExposureMask | StructureNotifyMask | FocusChangeMask |
                           PropertyChangeMask | KeymapStateMask | VisibilityChangeMask |
                           KeyPressMask | ButtonPressMask | PointerMotionMask | EnterWindowMask;

// One word per event, with what the gate may have merged or kept: a size, a state, an area.
std::string Describe(const XEvent& e) {
  // Indexed by the event type, so the order must stay that of the numbers in X.h. The first two
  // entries are blank because the protocol uses 0 and 1 for errors and replies.
  static const char* const kNames[LASTEvent] = {"",
                                                "",
                                                "KeyPress",
                                                "KeyRelease",
                                                "ButtonPress",
                                                "ButtonRelease",
                                                "MotionNotify",
                                                "EnterNotify",
                                                "LeaveNotify",
                                                "FocusIn",
                                                "FocusOut",
                                                "KeymapNotify",
                                                "Expose",
                                                "GraphicsExpose",
                                                "NoExpose",
                                                "VisibilityNotify",
                                                "CreateNotify",
                                                "DestroyNotify",
                                                "UnmapNotify",
                                                "MapNotify",
                                                "MapRequest",
                                                "ReparentNotify",
                                                "ConfigureNotify",
                                                "ConfigureRequest",
                                                "GravityNotify",
                                                "ResizeRequest",
                                                "CirculateNotify",
                                                "CirculateRequest",
                                                "PropertyNotify",
                                                "SelectionClear",
                                                "SelectionRequest",
                                                "SelectionNotify",
                                                "ColormapNotify",
                                                "ClientMessage",
                                                "MappingNotify",
                                                "GenericEvent"};
  std::string s = kNames[e.type];
  if (e.type == ConfigureNotify) {
    s += "(" + std::to_string(e.xconfigure.width) + "x" + std::to_string(e.xconfigure.height) + ")";
  } else if (e.type == PropertyNotify) {
    s += e.xproperty.state == PropertyNewValue ? "(NewValue)" : "(Delete)";
  } else if (e.type == Expose) {
    s += "(" + std::to_string(e.xexpose.x) + "," + std::to_string(e.xexpose.y) + " " +
         std::to_string(e.xexpose.width) + "x" + std::to_string(e.xexpose.height) + ")";
  }
  return s;
}

// Puts one space between descriptions and none in front, so a test can compare a whole turn with
// one string, and "" means that nothing came.
void Append(std::string& list, const XEvent& e) { list += (list.empty() ? "" : " ") + Describe(e); }

class EventGateTest : public ::testing::Test {
 protected:
  // Two connections to one server: dpy_ owns the window and has the gate, other_ plays the foreign
  // client. The gate goes in before the window exists, so the window's first events already pass
  // through it.
  void SetUp() override {
    server_.MakeDefault();
    dpy_ = XOpenDisplay(server_.display().c_str());
    other_ = XOpenDisplay(server_.display().c_str());
    ASSERT_TRUE(dpy_ != nullptr && other_ != nullptr);
    x11queue::InstallEventGate(dpy_);
    window_ = XCreateSimpleWindow(dpy_, DefaultRootWindow(dpy_), 10, 10, 300, 200, 0, 0, 0);
    XSelectInput(dpy_, window_, kSelected);
    XMapWindow(dpy_, window_);
    XSync(dpy_, False);
    // Asked over other_, so the polling itself reads nothing from dpy_. The window must be
    // viewable before a test starts: the server refuses it the focus and makes no Expose for it
    // until then.
    ASSERT_TRUE(WaitUntil(
        [&] {
          XWindowAttributes a{};
          XGetWindowAttributes(other_, window_, &a);
          return a.map_state == IsViewable;
        },
        kEventLimit));
    // Empties the queue and the held events of what the mapping caused, which would otherwise show
    // up in the first test's strings.
    Take();
  }
  // gtest calls this also after a failed assertion in SetUp, when either connection may be null.
  // The server is a member and goes later, so both connections close while it still runs.
  void TearDown() override {
    if (other_ != nullptr) XCloseDisplay(other_);
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }

  // What the other client sent has been read: the queued events taken, the held ones handed.
  void Take() {
    // The order matters. The first sync returns once the server has carried out all that other_
    // asked, so the resulting events are on their way to dpy_; the second then reads them in ahead
    // of its own reply. Swapped, late events could be missed.
    XSync(other_, False);
    XSync(dpy_, False);
    queued_.clear();
    handed_.clear();
    while (XPending(dpy_) > 0) {
      XEvent e;
      XNextEvent(dpy_, &e);
      Append(queued_, e);
    }
    // The callback is a plain function pointer and can capture nothing, so the string travels as
    // the void pointer. Queued and held events land in separate strings, so their order relative
    // to each other is not recorded.
    x11queue::HandHeldEvents(
        dpy_, [](const XEvent& e, void* list) { Append(*static_cast<std::string*>(list), e); },
        &handed_);
  }

  // Taken by value, as the window is filled in here. With NoEventMask the server delivers to the
  // client that created the window, dpy_, whatever it selected, and marks the event as sent. It
  // may sit in the output buffer until other_ is synced.
  void Send(XEvent e) {
    e.xany.window = window_;
    XSendEvent(other_, window_, False, NoEventMask, &e);
  }
  Atom AtomNamed(const char* name) { return XInternAtom(other_, name, False); }
  // The remaining data words stay zero. For WM_PROTOCOLS the first word names the protocol meant,
  // so the cases can vary type and word independently.
  void SendMessage(const char* type, const char* first_word) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.message_type = AtomNamed(type);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(AtomNamed(first_word));
    Send(e);
  }

  PrivateXServer server_{"640x480x24"};
  Display* dpy_ = nullptr;
  Display* other_ = nullptr;
  Window window_ = 0;
  std::string queued_, handed_;
};

// The subject's first event taken off the queue by someone who tells nobody (as a toolkit's
// XCheckIfEvent does), and its next one read: that one still comes through on the next turn.
TEST_F(EventGateTest, ASubjectComesThroughWhateverTookItsEventBefore) {
  XResizeWindow(other_, window_, 100, 100);
  XSync(other_, False);
  XSync(dpy_, False);
  XEvent taken;
  // Removes the ConfigureNotify events without a word to the gate and stops, without blocking,
  // when none is left.
  while (XCheckTypedWindowEvent(dpy_, window_, ConfigureNotify, &taken)) {
  }
  x11queue::HandHeldEvents(
      dpy_, [](const XEvent&, void*) {}, nullptr);  // a turn that drops them
  // The size must differ from the 100x100 set above, since a resize that changes nothing produces
  // no ConfigureNotify.
  XResizeWindow(other_, window_, 200, 150);
  Take();
  // The window grew: the two strips it gained, merged.
  EXPECT_EQ(handed_, "ConfigureNotify(200x150) Expose(0,0 200x150)");
  EXPECT_EQ(queued_, "");
}

// Declared ahead because FloodCase's function takes a reference to it, while the class itself
// needs FloodCase as its parameter type.
class EventGateFloodTest;

// One row of the table: send runs with i from 0 to count - 1, and both expected strings are in the
// form Append builds.
struct FloodCase {
  const char* name;
  void (*send)(EventGateFloodTest& test, int i);
  int count;
  const char* handed;  // what the next turn hands the toolkit
  const char* queued;  // what reaches Xlib's queue
};
// gtest finds this by its name and prints the case's name instead of the bytes of the struct.
void PrintTo(const FloodCase& c, std::ostream* out) { *out << c.name; }

// The using lines and accessors open protected members of the fixture to the table's lambdas and
// free functions, which are not members themselves.
class EventGateFloodTest : public EventGateTest, public ::testing::WithParamInterface<FloodCase> {
 public:
  using EventGateTest::Send;
  using EventGateTest::SendMessage;
  Display* other() { return other_; }
  Window window() { return window_; }
  Atom Named(const char* name) { return AtomNamed(name); }
};

XEvent OfType(int type) {
  XEvent e{};
  e.type = type;
  return e;
}

// The whole burst is sent before dpy_ reads any of it, and a single Take follows, so the strings
// show what one turn makes of the flood.
TEST_P(EventGateFloodTest, EachKindHasItsRule) {
  const FloodCase& c = GetParam();
  for (int i = 0; i < c.count; ++i) c.send(*this, i);
  Take();
  EXPECT_EQ(handed_, c.handed);
  EXPECT_EQ(queued_, c.queued);
}

// Synthetic events of the kinds only the server makes honestly: nothing of them reaches anyone.
void SyntheticOfTheServersKinds(EventGateFloodTest& t, int i) {
  // Fifteen kinds taken in rotation, so the 150 sends of the case make ten of each.
  constexpr int kKinds[] = {FocusIn,          FocusOut,       MotionNotify,     KeymapNotify,
                            VisibilityNotify, PropertyNotify, SelectionRequest, Expose,
                            EnterNotify,      LeaveNotify,    UnmapNotify,      DestroyNotify,
                            MapNotify,        SelectionClear, MappingNotify};
  t.Send(OfType(kKinds[i % (sizeof kKinds / sizeof kKinds[0])]));
}

INSTANTIATE_TEST_SUITE_P(
    FromAnotherClient, EventGateFloodTest,
    ::testing::Values(
        FloodCase{"SyntheticServerKinds", SyntheticOfTheServersKinds, 150, "", ""},
        FloodCase{"SyntheticKeysAndButtons",
                  [](EventGateFloodTest& t, int i) {
                    t.Send(OfType(i == 0 ? KeyPress : i == 1 ? KeyRelease : ButtonPress));
                  },
                  3, "", "KeyPress KeyRelease ButtonPress"},
        FloodCase{"SyntheticConfigureOfOneSubject",
                  [](EventGateFloodTest& t, int i) {
                    // Send fills only the first window field, which here is the event window, so
                    // the subject is set too. The sizes are mere claims, as the window is not
                    // resized; the last one, i = 199, gives 100 + 199 by 50 + 199, the 299x249
                    // expected.
                    XEvent e = OfType(ConfigureNotify);
                    e.xconfigure.event = e.xconfigure.window = t.window();
                    e.xconfigure.width = 100 + i;
                    e.xconfigure.height = 50 + i;
                    t.Send(e);
                  },
                  200, "ConfigureNotify(299x249)", ""},
        FloodCase{
            "CloseRepeated",
            [](EventGateFloodTest& t, int) { t.SendMessage("WM_PROTOCOLS", "WM_DELETE_WINDOW"); },
            20, "ClientMessage", ""},
        FloodCase{
            "TakeFocus",
            [](EventGateFloodTest& t, int) { t.SendMessage("WM_PROTOCOLS", "WM_TAKE_FOCUS"); }, 20,
            "", ""},
        // FLTK 1.3 would close on any type whose first word is WM_DELETE_WINDOW.
        FloodCase{"DeleteWindowInAnotherType",
                  [](EventGateFloodTest& t, int) {
                    // Differs from CloseRepeated in the type alone, so the empty result comes from
                    // the type being checked and not just the word.
                    t.SendMessage("_NOT_WM_PROTOCOLS", "WM_DELETE_WINDOW");
                  },
                  20, "", ""},
        FloodCase{"NewMessageTypes",
                  [](EventGateFloodTest& t, int i) {
                    // Each round interns a new atom, _FLOOD_0 to _FLOOD_99, so no type repeats.
                    // The temporary string lives until the call returns, which keeps its c_str
                    // valid.
                    t.SendMessage(("_FLOOD_" + std::to_string(i)).c_str(), "WM_DELETE_WINDOW_NOT");
                  },
                  100, "", ""},
        FloodCase{"DragAndDrop",
                  [](EventGateFloodTest& t, int) { t.SendMessage("XdndPosition", "PRIMARY"); }, 2,
                  "", "ClientMessage ClientMessage"},
        FloodCase{"PropertySetAndDeleted",
                  [](EventGateFloodTest& t, int i) {
                    // Even rounds set the property and odd ones delete it, so every delete has
                    // something to remove; deleting an absent property would report nothing. The
                    // hundred changes come out as one event per state, the set first.
                    const Atom state = t.Named("_NET_WM_STATE");
                    if (i % 2 == 1) {
                      XDeleteProperty(t.other(), t.window(), state);
                      return;
                    }
                    // Xlib reads format 32 data as an array of long, also where long has 64 bits,
                    // so the value must not be a 32-bit int.
                    const long value = i;
                    XChangeProperty(t.other(), t.window(), state, XA_CARDINAL, 32, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(&value), 1);
                  },
                  100, "PropertyNotify(NewValue) PropertyNotify(Delete)", ""},
        FloodCase{"Exposures",
                  [](EventGateFloodTest& t, int i) {
                    // The areas merge into their bounding box: 10,20 to 15,25 and 100,40 to
                    // 130,100 give 10,20 to 130,100, which is 120x80. The later pixels at 50,50
                    // lie inside and do not widen it.
                    if (i == 0) XClearArea(t.other(), t.window(), 10, 20, 5, 5, True);
                    if (i == 1) XClearArea(t.other(), t.window(), 100, 40, 30, 60, True);
                    if (i > 1) XClearArea(t.other(), t.window(), 50, 50, 1, 1, True);
                  },
                  50, "Expose(10,20 120x80)", ""},
        FloodCase{"FocusPingPong",
                  [](EventGateFloodTest& t, int i) {
                    // With 101 rounds the last, i = 100, gives the window the focus, so the final
                    // state is FocusIn. An even count would end with the focus elsewhere.
                    XSetInputFocus(t.other(), i % 2 == 0 ? t.window() : PointerRoot,
                                   RevertToPointerRoot, CurrentTime);
                  },
                  101, "FocusIn KeymapNotify", ""}),
    [](const ::testing::TestParamInfo<FloodCase>& info) { return info.param.name; });

// Past the turn's time what the toolkit takes off the queue waits, and the next turn gets it
// back first, in its order.
TEST_F(EventGateTest, WhatATurnHasNoTimeForWaitsForTheNextInOrder) {
  // The button event between two keys makes a change of order visible in the final string.
  for (int i = 0; i < 3; ++i) {
    XEvent e = OfType(i == 1 ? ButtonPress : KeyPress);
    Send(e);
  }
  XSync(other_, False);
  XSync(dpy_, False);
  // Begun after the syncs, so the events are already read and the round trips use up none of the
  // budget. The deadline below is taken after this call, so the budget has surely run out once the
  // wait ends.
  x11queue::BeginTurn(dpy_);
  const auto spent =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(x11queue::kTurnBudgetMs);
  while (std::chrono::steady_clock::now() < spent) std::this_thread::yield();
  int deferred = 0;
  while (XPending(dpy_) > 0) {
    XEvent e;
    XNextEvent(dpy_, &e);
    // Adds one for each event the gate keeps back, so 3 below means that none was left for this
    // turn.
    deferred += x11queue::DeferredToNextTurn(dpy_, e);
  }
  x11queue::EndTurn(dpy_);
  EXPECT_EQ(deferred, 3);
  // Nothing is sent between the turns, so what XPending finds now are the three events put off
  // before. This turn has its budget still ahead, so they must not be deferred again.
  x11queue::BeginTurn(dpy_);
  std::string next;
  while (XPending(dpy_) > 0) {
    XEvent e;
    XNextEvent(dpy_, &e);
    EXPECT_FALSE(x11queue::DeferredToNextTurn(dpy_, e));
    Append(next, e);
  }
  x11queue::EndTurn(dpy_);
  EXPECT_EQ(next, "KeyPress ButtonPress KeyPress");
}

}  // namespace
