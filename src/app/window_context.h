// The window's GL context from the first show to the close: the libraries loaded, a
// double-buffered context made on the window and current, and all of it released again. The
// viewer's form opens and closes its context with these, and so does the benchmark's reference
// renderer, so that the benchmark times the viewer's own start-up.
#pragma once

#include "platform/context_layer.h"

enum class WindowContextStatus {
  kCurrent,      // the context is current on the window
  kNoLibraries,  // the GL library cannot be loaded (or lacks an entry point)
  kNoContext,    // no device context, pixel format, context or make-current on this window
};

// Loads the GL and GLU libraries, takes the window's device context, creates a context for
// the screen's colour bits with 24 depth bits (DesktopColorBits) and makes it current. On a
// failure dc and rc are kNone and whatever was obtained is released again.
WindowContextStatus OpenWindowContext(ContextLayer& layer, NativeWindow& window, DeviceContext& dc,
                                      RenderContext& rc);

// Leaves no context current, deletes rc and returns dc. Free what lives in the context (the
// pixel buffer, whose texture belongs to it) before.
void CloseWindowContext(ContextLayer& layer, NativeWindow& window, DeviceContext dc,
                        RenderContext rc);

// Colour bits to ask for: the screen's depth, at least 16, and 32 for a 24-bit screen.
int DesktopColorBits(ContextLayer& layer);
