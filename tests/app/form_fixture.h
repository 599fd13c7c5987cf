// The real viewer form in this test process: FLTK, GLX and Mesa on a private Xvfb.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/main_stereo.h"
#include "support/projection.h"
#include "support/viewer_process.h"

// The layer of the one display this process opens for its forms.
ContextLayer& Layer();

// Shows a form maximised with these arguments, its timer stopped so that nothing moves unless
// the test moves it, waits until the window is mapped at its full size, and draws a first
// frame.
// With a layer given, the form works through it (for instance a ForwardingLayer around Layer()).
std::unique_ptr<TStereoForm> ShowForm(std::vector<const char*> args = {},
                                      ContextLayer* layer = nullptr);

// Ends the form's GL life and the window.
void CloseForm(std::unique_ptr<TStereoForm>& form);

// Lets the toolkit dispatch what the X server has sent, for a while.
void Pump(int milliseconds = 50);

// Draws one frame and reads the window back after the swap.
Image RenderAndCapture(TStereoForm& form);

// A display list drawing an unlit square of this grey, 2 * half wide, centred on the origin:
// put in place of the scene's lists, it marks where the scene puts an object.
GLuint MarkerList(float grey, float half = 0.15f);
GLuint EmptyList();

// Where the window shows the point (x, y, z) of the scene with the centred projection.
Pixel ProjectMono(const TStereoForm& form, double x, double y, double z);
// Where one eye's picture shows it, in window pixels.
Pixel ProjectEye(const TStereoForm& form, Eye eye, double x, double y, double z);

// Pixel tests for the pictures the viewer draws (the anaglyph's colours with the X helpers).
inline bool Black(std::uint32_t p) { return Red(p) < 8 && Green(p) < 8 && Blue(p) < 8; }

// The centre of the pixels for which the test holds, and how many there are.
struct Blob {
  double x = 0, y = 0;
  int count = 0;
};
Blob FindBlob(const Image& image, bool (*test)(std::uint32_t));
