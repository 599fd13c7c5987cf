#include "app/main_stereo.h"

#include <cmath>
#include <cstdio>

#include "core/captions.h"
#include "core/interaction.h"
#include "core/knots.h"
#include "core/primitives.h"
#include "core/report.h"
#include "gl/gl_api.h"
#include "gl/gl_binding.h"
#include "ui/application.h"
#include "ui/message_box.h"

namespace {

constexpr int kPixelBufferSize = 1024;
constexpr int kPanelHeight = 41;
constexpr int kTimerInterval = 20;

void TimerThunk(void* form) { static_cast<TStereoForm*>(form)->Timer1Timer(); }
void IdleThunk(void* form, bool& done) { static_cast<TStereoForm*>(form)->AppIdle(done); }

// Loads the projection of the current context and leaves the modelview identity current. A
// projection with a non-finite bound (a client height or a focal distance of 0) is not sent:
// the last usable one stays, so the picture never fills with NaNs.
void SetProjection(const Frustum& f, bool usable) {
  if (usable) {
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    gl::glFrustum(f.left, f.right, f.bottom, f.top, f.znear, f.zfar);
  }
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
}

void SetColorMask(const TColorMask& mask) {
  gl::glColorMask(mask.Red, mask.Green, mask.Blue, GL_TRUE);
}

}  // namespace

TStereoForm::TStereoForm(ContextLayer& layer, int argc, const char* const* argv)
    : TForm(319, 254, 578, 428, kInitialCaption),
      GroupBox1(*this, kPanelHeight, "Einstellungen"),
      Label1(GroupBox1, 8, 16, "Label1"),
      Timer1(kTimerInterval, TimerThunk, this),
      layer_(layer),
      argc_(argc),
      argv_(argv) {
  FormCreate();
}

TStereoForm::~TStereoForm() = default;

void TStereoForm::FormCreate() {
  FReady = false;
  ParseCommandLine();
  FZNear = 1.0f;
  FZFar = 100.0f;
  FAperture = 45.0f;
  FEyeSep = 0.5f;
  FFocal = 40.0f;
  FOrbit = 15.0L;
  FOrbitStep = -0.1L;
  UpdateSettingsLabel();
}

void TStereoForm::ParseCommandLine() {
  const CommandLine options = ::ParseCommandLine(argc_, argv_);
  FStereo = options.stereo;
  FLeftMask = options.left_mask;
  FRightMask = options.right_mask;
}

void TStereoForm::UpdateSettingsLabel() {
  FormatSettingsText(settings_text_, sizeof settings_text_, FAperture, FEyeSep, FFocal,
                     UserDecimalSeparator());
  Label1.SetCaption(settings_text_);
}

void TStereoForm::FormShow() {
  if (!gl::LoadLibraries(gl::kGLLibrary, gl::kGLULibrary)) {
    ShowErrorBox("Error loading OpenGl Dlls!");
    Application::PostQuitMessage();
    return;
  }
  FDC = layer_.GetDC(*this);
  PixelFormatRequest request;
  request.double_buffer = true;
  request.color_bits = DesktopColorBits(layer_);
  request.depth_bits = 24;
  FRC = CreateRenderingContext(layer_, FDC, request);
  if (FDC == DeviceContext::kNone || FRC == RenderContext::kNone ||
      !ActivateRenderingContext(layer_, FDC, FRC)) {
    if (FRC != RenderContext::kNone) layer_.DeleteContext(FRC);
    if (FDC != DeviceContext::kNone) layer_.ReleaseDC(*this, FDC);
    FDC = DeviceContext::kNone;
    FRC = RenderContext::kNone;
    ShowErrorBox("Error creating Rendering Context!");
    Application::PostQuitMessage();
    return;
  }
  context_live_ = true;
  FReady = true;
  FormResize();
  SetupMaterial();

  FKnotList = gl::glGenLists(1);
  gl::glNewList(FKnotList, GL_COMPILE);
  DrawKnot();
  gl::glEndList();

  FSphereList = gl::glGenLists(1);
  gl::glNewList(FSphereList, GL_COMPILE);
  DrawSphere(96, 96);
  gl::glEndList();

  Application::SetOnIdle(IdleThunk, this);
}

void TStereoForm::FormResize() {
  // Size notifications before the context exists, or after it is gone, make no GL call.
  if (!context_live_) return;
  const FrustumTopResult top = FrustumTop();
  if (FStereo) {
    ResizeStereo(ClientWidth(), ClientHeight(), top);
  } else {
    ResizeMono(ClientWidth(), ClientHeight(), top);
  }
}

void TStereoForm::ResizeMono(int width, int height, FrustumTopResult top) {
  gl::glViewport(0, 0, width, height);
  const Frustum frustum = MonoFrustum(width, height, top, FZNear, FZFar);
  SetProjection(frustum, IsFinite(frustum));
}

void TStereoForm::ResizeStereo(int width, int height, FrustumTopResult top) {
  const Frustum right = EyeFrustum(Eye::kRight, width, height, top, FZNear, FZFar, FEyeSep);
  const Frustum left = EyeFrustum(Eye::kLeft, width, height, top, FZNear, FZFar, FEyeSep);
  const bool usable = IsFinite(right) && IsFinite(left);

  gl::glViewport(0, 0, width, height);
  SetProjection(right, usable);

  if (!FPixelBuffer) {
    CreatePixelBuffer();
  } else if (FPixelBuffer->Complete()) {
    FPixelBuffer->MakeCurrent();
  }
  if (!FPixelBuffer->Complete()) return;

  gl::glViewport(0, 0, kPixelBufferSize, kPixelBufferSize);
  SetProjection(left, usable);
  FPixelBuffer->RestoreContext();
}

// Leaves the pixel buffer's context current when it could be built.
void TStereoForm::CreatePixelBuffer() {
  FPixelBuffer = TPixelBuffer::Create(layer_, kPixelBufferSize, kPixelBufferSize, FDC, FRC);
  if (!FPixelBuffer->Complete()) {
    // Said once: from now on anaglyph frames show the right eye alone.
    Report("the pixel buffer for the left eye could not be built:");
    for (const std::string& line : FPixelBuffer->Log()) Report("  %s", line.c_str());
    return;
  }
  layer_.ShareLists(FRC, FPixelBuffer->FPBufferRC());
  FPixelBuffer->MakeCurrent();
  SetupMaterial();
}

FrustumTopResult TStereoForm::FrustumTop() const { return ::FrustumTop(FAperture, FZNear, FFocal); }

void TStereoForm::AppIdle(bool& Done) {
  Done = false;
  if (FReady) RenderFrame();
}

void TStereoForm::RenderFrame() {
  if (FStereo && FPixelBuffer) {
    RenderStereoFrame();
  } else {
    gl::glClearColor(0, 0, 0, 0);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::glLoadIdentity();
    DrawScene();
  }

  const GLenum error = gl::glGetError();
  if (error != GL_NO_ERROR) {
    if (gl::GluLoaded()) {
      SetCaption(reinterpret_cast<const char*>(gl::gluErrorString(error)));
    } else {
      std::snprintf(rate_caption_, sizeof rate_caption_, "GL error 0x%04X", error);
      SetCaption(rate_caption_);
    }
    FlashWindow();
  }
  ++FFrames;
  const std::uint32_t now = GetTickCount();
  if (RateWindowClosed(now, FFpsTick)) {
    const std::uint32_t elapsed = now - FFpsTick;
    const long double rate = static_cast<long double>(FFrames) / elapsed * 1000.0L;
    FormatRateCaption(rate_caption_, sizeof rate_caption_, rate, FTriangles,
                      UserDecimalSeparator());
    SetCaption(rate_caption_);
    FFrames = 0;
    FFpsTick = now;
  }
  layer_.SwapBuffers(FDC);
}

void TStereoForm::RenderStereoFrame() {
  // A pixel buffer that could not be built has no left eye to offer: the right eye alone.
  const bool left_eye = FPixelBuffer->Complete();
  const float half_sep = static_cast<float>(static_cast<long double>(FEyeSep) / 2);

  if (left_eye) {
    FPixelBuffer->MakeCurrent();
    gl::glClearColor(0, 0, 0, 0);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::glLoadIdentity();
    gl::glTranslatef(half_sep, 0, 0);
    SetColorMask(FLeftMask);
    DrawScene();
    FPixelBuffer->RestoreContext();
  }

  gl::glClearColor(0, 0, 0, 0);
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl::glLoadIdentity();
  gl::glTranslatef(-half_sep, 0, 0);
  SetColorMask(FRightMask);
  DrawScene();

  gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  if (!left_eye) return;

  gl::glDepthFunc(GL_ALWAYS);
  gl::glMatrixMode(GL_PROJECTION);
  gl::glPushMatrix();
  gl::glLoadIdentity();
  gl::glOrtho(0, 1, 1, 0, -1, 1);
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
  gl::glDisable(GL_LIGHTING);
  gl::glEnable(GL_TEXTURE_2D);
  FPixelBuffer->BindTexture();
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_ONE, GL_ONE);
  gl::glBegin(GL_QUADS);
  gl::glTexCoord2f(1, 0);
  gl::glVertex2f(1, 1);
  gl::glTexCoord2f(1, 1);
  gl::glVertex2f(1, 0);
  gl::glTexCoord2f(0, 1);
  gl::glVertex2f(0, 0);
  gl::glTexCoord2f(0, 0);
  gl::glVertex2f(0, 1);
  gl::glEnd();
  gl::glDisable(GL_BLEND);
  gl::glEnable(GL_LIGHTING);
  gl::glDisable(GL_TEXTURE_2D);
  FPixelBuffer->ReleaseTexture();
  gl::glMatrixMode(GL_PROJECTION);
  gl::glPopMatrix();
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glDepthFunc(GL_LESS);
}

void TStereoForm::DrawScene() {
  FTriangles = 0;

  gl::glPushMatrix();
  gl::glTranslatef(-2, -1, -14);
  gl::glRotatef(FRotX, 1, 0, 0);
  gl::glRotatef(FRotY, 0, 1, 0);
  gl::glCallList(FKnotList);
  gl::glPopMatrix();
  FTriangles += KnotTriangleCount();

  gl::glPushMatrix();
  gl::glTranslatef(0, 0, -25);
  gl::glRotatef(static_cast<float>(FRotX + 90.0L), 1, 0, 0);
  gl::glRotatef(static_cast<float>(FRotY + 45.0L), 0, 1, 0);
  gl::glCallList(FKnotList);
  gl::glPopMatrix();
  FTriangles += KnotTriangleCount();

  gl::glPushMatrix();
  gl::glTranslatef(3, static_cast<float>(std::sin(FOrbit / 4)), static_cast<float>(-FOrbit));
  gl::glCallList(FSphereList);
  gl::glPopMatrix();
  FTriangles += SphereTriangles;

  gl::glPushMatrix();
  gl::glTranslatef(-2, -1, -19);
  gl::glCallList(FSphereList);
  gl::glPopMatrix();
  FTriangles += SphereTriangles;
}

void TStereoForm::FormClose() {
  FPixelBuffer.reset();
  DeactivateRenderingContext(layer_);
  layer_.DeleteContext(FRC);
  layer_.ReleaseDC(*this, FDC);
  context_live_ = false;
}

void TStereoForm::FormMouseDown(int /*Button*/, int X, int Y) {
  SetCapture();
  FMouseX = X;
  FMouseY = Y;
}

void TStereoForm::FormMouseMove(int X, int Y) {
  if (!HasCapture()) return;
  FRotY = static_cast<float>(FRotY + static_cast<long double>(MouseTurn(FMouseX, X)));
  FRotX = static_cast<float>(FRotX + static_cast<long double>(MouseTurn(FMouseY, Y)));
  FMouseX = X;
  FMouseY = Y;
}

void TStereoForm::FormMouseUp(int /*Button*/, int /*X*/, int /*Y*/) { ReleaseCapture(); }

void TStereoForm::Timer1Timer() { TimerTick(FRotY, FOrbit, FOrbitStep); }

void TStereoForm::FormKeyPress(char& Key) {
  StereoCamera camera{FAperture, FEyeSep, FFocal};
  switch (ApplyKey(Key, camera)) {
    case KeyEffect::kToggleStereo:
      FStereo = !FStereo;
      break;
    case KeyEffect::kTogglePanel:
      GroupBox1.SetVisible(!GroupBox1.Visible());
      break;
    case KeyEffect::kCamera:
    case KeyEffect::kNone:
      break;
  }
  FAperture = camera.aperture;
  FEyeSep = camera.eye_sep;
  FFocal = camera.focal;
  FormResize();
  UpdateSettingsLabel();
}

int DesktopColorBits(ContextLayer& layer) {
  return ColorBitsForScreenDepth(layer.ScreenBitsPerPixel());
}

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
