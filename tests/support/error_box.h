// What every start-up failure of the viewer binary must look like: its error box, alone, with
// the reason on stderr, and a clean exit once the box is dismissed.
#pragma once

#include <gtest/gtest.h>
// X11 after gtest: its None macro breaks gtest's headers.
#include <X11/keysym.h>

#include <chrono>
#include <string>

#include "support/viewer_process.h"

// What the box may cover: nothing, or, when the failure came after the window was made with
// the pixel format's visual, the viewer's window.
enum class BehindTheBox { kNothing, kTheViewersWindow };

// With a reason given, the line after the box's text begins with "Lorvane: " and the reason:
// the layer's own line saying why.
inline void ExpectErrorBoxThenExitZero(Display* dpy, ViewerProcess& viewer, const std::string& text,
                                       const std::string& reason = "",
                                       BehindTheBox behind = BehindTheBox::kNothing) {
  const Window box = WaitForWindow(dpy, viewer, "Fehler", kEventLimit);
  ASSERT_NE(box, 0u) << viewer.Stderr();
  if (behind == BehindTheBox::kNothing) {
    EXPECT_TRUE(FindWindows(dpy, "Lorvane").empty());
  }
  EXPECT_TRUE(viewer.Running());
  const std::string err = viewer.Stderr();
  const std::size_t at = err.find(text);
  EXPECT_NE(at, std::string::npos) << err;
  if (!reason.empty() && at != std::string::npos) {
    const std::size_t next = err.find('\n', at);
    ASSERT_NE(next, std::string::npos) << err;
    EXPECT_EQ(err.compare(next + 1, 9 + reason.size(), "Lorvane: " + reason), 0) << err;
  }
  // The box takes keys once it is mapped: the key goes to it with the focus.
  ASSERT_TRUE(WaitUntil([&] { return GeometryOf(dpy, box).mapped; }, kEventLimit));
  PressKeysym(dpy, box, XK_Return);
  EXPECT_EQ(viewer.WaitExit(kEventLimit), 0) << viewer.Stderr();
}
