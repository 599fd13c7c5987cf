// What the viewer draws, without the toolkit: the material, the two display lists, one pass
// over the scene, both projections, the eye passes and the anaglyph composition. TStereoForm
// draws its frames with it, and so does the benchmark's reference renderer, so that the two
// always draw the same frame.
#pragma once

#include <memory>

#include "core/camera.h"
#include "core/color_mask.h"
#include "gl/gl_api.h"
#include "platform/context_layer.h"
#include "platform/glPBuffer.h"

// The left eye's render target: fixed, whatever the window's size.
inline constexpr int kPixelBufferSize = 1024;

// Lighting and material of the context that is current.
void SetupMaterial();

// Compiles the knot tube and the 96 x 96 sphere into one display list each, in the current
// context, and returns their names.
void CompileSceneLists(GLuint& knot_list, GLuint& sphere_list);

// One pass over the scene with the current modelview: two knots and two spheres, each a list
// call between a push and a pop. Returns the triangles it drew.
int DrawScenePass(GLuint knot_list, GLuint sphere_list, float rot_x, float rot_y,
                  long double orbit);

// Loads the projection of the current context and leaves the modelview identity current. A
// projection that is not usable (a bound not finite) is not sent: the last usable one stays.
void LoadProjection(const Frustum& frustum, bool usable);

// The centred projection over the whole client area, in the current context.
void ResizeMono(int width, int height, FrustumTopResult top, float znear, float zfar);

// The left eye's render target, built while the window's context is current (dc and rc): its
// texture is bound in the window's context, it shares the window's display lists and has the
// scene's material. A buffer that could not be built is said once and returned as it is, to be
// kept: anaglyph frames then show the right eye alone. The window's context is current on
// return.
std::unique_ptr<TPixelBuffer> CreatePixelBuffer(ContextLayer& layer, DeviceContext dc,
                                                RenderContext rc);

// Both eyes' projections: the right eye's in the window's context (current on entry and on
// return), the left eye's in the buffer's when it was built.
void ResizeStereo(TPixelBuffer& buffer, int width, int height, FrustumTopResult top, float znear,
                  float zfar, float eye_sep);

// Clears colour and depth of the current context and loads the identity view.
void BeginPass();

// One eye's pass: BeginPass, the view moved by offset_x, and the mask's channels written.
void BeginEyePass(float offset_x, const TColorMask& mask);
// Restores the full colour mask and, with a built buffer, adds its picture over the window's.
void ComposeAnaglyph(TPixelBuffer& buffer);
// The composition's quad: the whole viewport under glOrtho(0, 1, 1, 0, -1, 1), with the bound
// image upright (texture row 0 at the bottom).
void DrawComposedImage();
// Each eye's view is moved by half the separation, rounded to a float.
float HalfEyeSeparation(float eye_sep);

// The anaglyph frame: the left eye into the pixel buffer, the right eye into the window, then
// the buffer's picture added over the window's. draw_scene is one pass over the scene in the
// context that is current. A pixel buffer that could not be built gives the right eye alone.
template <typename DrawScene>
void DrawAnaglyphFrame(TPixelBuffer& buffer, float eye_sep, const TColorMask& left_mask,
                       const TColorMask& right_mask, DrawScene&& draw_scene) {
  const float half_sep = HalfEyeSeparation(eye_sep);
  if (buffer.Complete()) {
    buffer.MakeCurrent();
    BeginEyePass(half_sep, left_mask);
    draw_scene();
    buffer.RestoreContext();
  }
  BeginEyePass(-half_sep, right_mask);
  draw_scene();
  ComposeAnaglyph(buffer);
}
