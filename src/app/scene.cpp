/*
 * Draws the knots and spheres from display lists and turns two such passes into one anaglyph
 * picture. The left eye is drawn into an offscreen buffer with its own GL context, the right eye
 * into the window, and the buffer's image is then added over the window as a textured quad.
 * Material, viewport, projection and colour mask belong to a context, so they are set up
 * separately for each. Projections are loaded on resize only, and the frame code must leave them
 * as it found them.
 */
#include "app/scene.h"

#include "app/meshes.h"
#include "app/scene_layout.h"
#include "base/report.h"
#include "core/knots.h"
#include "core/primitives.h"
#include "gl/gl_api.h"

void SetupMaterial() {
  static const GLfloat kDiffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f};
  static const GLfloat kSpecular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  static const GLfloat kShininess[1] = {100.0f};
  gl::glMaterialfv(GL_FRONT, GL_DIFFUSE, kDiffuse);
  gl::glMaterialfv(GL_FRONT, GL_SPECULAR, kSpecular);
  gl::glMaterialfv(GL_FRONT, GL_SHININESS, kShininess);
  gl::glEnable(GL_LIGHTING);
  gl::glEnable(GL_LIGHT0);
  gl::glEnable(GL_DEPTH_TEST);
  gl::glShadeModel(GL_SMOOTH);
}

void CompileSceneLists(GLuint& knot_list, GLuint& sphere_list) {
  knot_list = gl::glGenLists(1);
  gl::glNewList(knot_list, GL_COMPILE);
  DrawKnot();
  gl::glEndList();

  sphere_list = gl::glGenLists(1);
  gl::glNewList(sphere_list, GL_COMPILE);
  DrawSphere(kSphereSlices, kSphereStacks);
  gl::glEndList();
}

int DrawScenePass(GLuint knot_list, GLuint sphere_list, float rot_x, float rot_y,
                  long double orbit) {
  int triangles = 0;

  gl::glPushMatrix();
  gl::glTranslatef(kFirstKnotPlace.x, kFirstKnotPlace.y, kFirstKnotPlace.z);
  // GL applies the last rotation first: the knot turns about its own y axis, then about x, then
  // moves to its place.
  gl::glRotatef(rot_x, 1, 0, 0);
  gl::glRotatef(rot_y, 0, 1, 0);
  gl::glCallList(knot_list);
  gl::glPopMatrix();
  triangles += KnotTriangleCount();

  gl::glPushMatrix();
  gl::glTranslatef(kSecondKnotPlace.x, kSecondKnotPlace.y, kSecondKnotPlace.z);
  // With rot_x and rot_y both 10, this knot stands at 100 and 55 degrees.
  gl::glRotatef(static_cast<float>(rot_x + kSecondKnotTurnX), 1, 0, 0);
  gl::glRotatef(static_cast<float>(rot_y + kSecondKnotTurnY), 0, 1, 0);
  gl::glCallList(knot_list);
  gl::glPopMatrix();
  triangles += KnotTriangleCount();

  gl::glPushMatrix();
  // An orbit of 20 puts the centre at x = 3, y = sin(5) = -0.96, z = -20.
  const OrbitPlace moving = MovingSpherePlace(orbit);
  gl::glTranslatef(static_cast<float>(moving.x), static_cast<float>(moving.y),
                   static_cast<float>(moving.z));
  gl::glCallList(sphere_list);
  gl::glPopMatrix();
  triangles += SphereTriangles(kSphereSlices, kSphereStacks);

  gl::glPushMatrix();
  gl::glTranslatef(kFixedSpherePlace.x, kFixedSpherePlace.y, kFixedSpherePlace.z);
  gl::glCallList(sphere_list);
  gl::glPopMatrix();
  triangles += SphereTriangles(kSphereSlices, kSphereStacks);
  return triangles;
}

void LoadProjection(const Frustum& f, bool usable) {
  if (usable) {
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    gl::glFrustum(f.left, f.right, f.bottom, f.top, f.znear, f.zfar);
  }
  // Done even when the projection was refused, since callers rely on modelview being the current
  // matrix mode.
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
}

void ResizeMono(int width, int height, FrustumTopResult top, float znear, float zfar) {
  gl::glViewport(0, 0, width, height);
  const Frustum frustum = MonoFrustum(width, height, top, znear, zfar);
  LoadProjection(frustum, IsFinite(frustum));
}

std::unique_ptr<TPixelBuffer> CreatePixelBuffer(ContextLayer& layer, DeviceContext dc,
                                                RenderContext rc) {
  auto buffer = TPixelBuffer::Create(layer, kPixelBufferSize, kPixelBufferSize, dc, rc);
  if (!buffer->Complete()) {
    // Said once: from now on anaglyph frames show the right eye alone.
    if (const char* reason = layer.OffscreenUnavailableReason()) {
      Report("the pixel buffer for the left eye could not be built (%s):", reason);
    } else {
      Report("the pixel buffer for the left eye could not be built:");
    }
    for (const std::string& line : buffer->Log()) Report("  %s", line.c_str());
    return buffer;
  }
  // Sharing makes the window's list names valid in the buffer's context, but not its lighting or
  // material, hence the SetupMaterial call there.
  layer.ShareLists(rc, buffer->FPBufferRC());
  buffer->MakeCurrent();
  SetupMaterial();
  buffer->RestoreContext();
  return buffer;
}

void ResizeStereo(TPixelBuffer& buffer, int width, int height, FrustumTopResult top, float znear,
                  float zfar, float eye_sep) {
  const Frustum right = EyeFrustum(Eye::kRight, width, height, top, znear, zfar, eye_sep);
  const Frustum left = EyeFrustum(Eye::kLeft, width, height, top, znear, zfar, eye_sep);
  // Both eyes are judged together, so one unusable frustum keeps the old projection for both and
  // the pair still matches.
  const bool usable = IsFinite(right) && IsFinite(left);

  gl::glViewport(0, 0, width, height);
  LoadProjection(right, usable);
  if (!buffer.Complete()) return;

  buffer.MakeCurrent();
  // The left frustum has the window's proportions but fills a square here; the composing quad
  // stretches the picture back over the window's viewport.
  gl::glViewport(0, 0, kPixelBufferSize, kPixelBufferSize);
  LoadProjection(left, usable);
  buffer.RestoreContext();
}

void BeginPass() {
  gl::glClearColor(0, 0, 0, 0);
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl::glLoadIdentity();
}

void BeginEyePass(float offset_x, const TColorMask& mask) {
  // Clears before setting the new mask, because glClear writes only the channels that the current
  // mask allows.
  BeginPass();
  gl::glTranslatef(offset_x, 0, 0);
  gl::glColorMask(mask.Red, mask.Green, mask.Blue, GL_TRUE);
}

float HalfEyeSeparation(float eye_sep) {
  return static_cast<float>(static_cast<long double>(eye_sep) / 2);
}

void ComposeAnaglyph(TPixelBuffer& buffer) {
  // Comes before the early return: with the right eye's mask left on, the window's next clear
  // would miss the other channels.
  gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (!buffer.Complete()) return;

  // The quad must cover every pixel, whatever depth the right eye's pass left there.
  gl::glDepthFunc(GL_ALWAYS);
  gl::glMatrixMode(GL_PROJECTION);
  // Saved because the eye's projection is not loaded again before the next resize; the modelview
  // needs no saving, as BeginPass resets it.
  gl::glPushMatrix();
  gl::glLoadIdentity();
  gl::glOrtho(0, 1, 1, 0, -1, 1);
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
  gl::glDisable(GL_LIGHTING);
  gl::glEnable(GL_TEXTURE_2D);
  buffer.BindTexture();
  gl::glEnable(GL_BLEND);
  // Plain addition: a left pixel (1, 0, 0) over a right pixel (0, 1, 1) gives white. A channel
  // that both masks write adds up and is clamped at 1.
  gl::glBlendFunc(GL_ONE, GL_ONE);
  DrawComposedImage();
  gl::glDisable(GL_BLEND);
  gl::glEnable(GL_LIGHTING);
  gl::glDisable(GL_TEXTURE_2D);
  buffer.ReleaseTexture();
  gl::glMatrixMode(GL_PROJECTION);
  gl::glPopMatrix();
  gl::glMatrixMode(GL_MODELVIEW);
  // GL's default, which the scene passes depend on for hiding surfaces.
  gl::glDepthFunc(GL_LESS);
}

void DrawComposedImage() {
  gl::glBegin(GL_QUADS);
  // y runs downwards in this projection, so vertex (1, 1) is the bottom right corner and takes the
  // texture's bottom row, t = 0.
  gl::glTexCoord2f(1, 0);
  gl::glVertex2f(1, 1);
  gl::glTexCoord2f(1, 1);
  gl::glVertex2f(1, 0);
  gl::glTexCoord2f(0, 1);
  gl::glVertex2f(0, 0);
  gl::glTexCoord2f(0, 0);
  gl::glVertex2f(0, 1);
  gl::glEnd();
}
