// What every start-up failure of the viewer binary must look like: its error box, alone, with
// the reason on stderr, and a clean exit once the box is dismissed.
#pragma once

#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/keysym.h>

#include <chrono>
#include <string>

#include "support/viewer_process.h"

inline void ExpectErrorBoxThenExitZero(Display* dpy, ViewerProcess& viewer,
                                       const std::string& text) {
  const Window box = WaitForWindow(dpy, viewer, "Fehler", kEventLimit);
  ASSERT_NE(box, 0u) << viewer.Stderr();
  EXPECT_TRUE(FindWindows(dpy, "Lorvane").empty());  // no viewer window behind the box
  EXPECT_TRUE(viewer.Running());
  EXPECT_NE(viewer.Stderr().find(text), std::string::npos) << viewer.Stderr();
  // The box takes keys once it is mapped: the key goes to it with the focus.
  ASSERT_TRUE(WaitUntil([&] { return GeometryOf(dpy, box).mapped; }, kEventLimit));
  PressKeysym(dpy, box, XK_Return);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
}
