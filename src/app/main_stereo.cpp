/*
 * Runs a window that redraws its scene on idle turns, while timer ticks, mouse drags and key
 * presses change the angles, orbit and camera values the next frame reads. The constructor fills
 * the camera state through FormCreate; GL is left alone until FormShow has opened the window's
 * context. From then on FormResize loads the projections, and in stereo builds the left eye's
 * buffer, before RenderFrame draws with them.
 */
#include "app/main_stereo.h"

#include <cstdio>

#include "core/captions.h"
#include "core/interaction.h"
#include "core/user_locale.h"
#include "gl/gl_api.h"
#include "gl/gl_binding.h"
#include "ui/application.h"
#include "ui/message_box.h"

namespace {

constexpr int kPanelHeight = 41;
constexpr int kTimerInterval = 20;

void TimerThunk(void* form) { static_cast<TStereoForm*>(form)->Timer1Timer(); }
void IdleThunk(void* form, bool& done) { static_cast<TStereoForm*>(form)->AppIdle(done); }

}  // namespace

TStereoForm::TStereoForm(ContextLayer& layer, int argc, const char* const* argv)
    : TForm(319, 254, 578, 428, kInitialCaption),
      GroupBox1(*this, kPanelHeight, "Einstellungen"),
      Label1(GroupBox1, 8, 16, "Label1"),
      Timer1(kTimerInterval, TimerThunk, this),
      layer_(layer),
      argc_(argc),
      argv_(argv) {
  // Runs in the body, once argc_ and argv_ are set, because ParseCommandLine reads both.
  FormCreate();
}

TStereoForm::~TStereoForm() = default;

void TStereoForm::FormCreate() {
  FReady = false;
  ParseCommandLine();
  FZNear = kZNear;
  FZFar = kZFar;
  FAperture = kDefaultCamera.aperture;
  FEyeSep = kDefaultCamera.eye_sep;
  FFocal = kDefaultCamera.focal;
  FOrbit = kOrbitStart;
  FOrbitStep = kOrbitStartStep;
  UpdateSettingsLabel();
}

void TStereoForm::ParseCommandLine() {
  // The leading :: picks the free function; without it the name would find this member.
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
  const WindowContextStatus opened = OpenWindowContext(layer_, *this, FDC, FRC);
  if (opened != WindowContextStatus::kCurrent) {
    if (opened == WindowContextStatus::kNoLibraries) {
      ShowErrorBox("Error loading OpenGl Dlls!", gl::LoadFailureReason());
    } else {
      ShowErrorBox("Error creating Rendering Context!", layer_.LastFailure().reason);
    }
    // context_live_ and FReady are still false here and no idle handler is set, so resizes and
    // frames stay away from GL until the loop ends.
    Application::PostQuitMessage();
    return;
  }
  // Must precede FormResize, which returns at once while this is false and would leave the window
  // without its projection.
  context_live_ = true;
  FReady = true;
  FormResize();
  SetupMaterial();
  CompileSceneLists(FKnotList, FSphereList);

  Application::SetOnIdle(IdleThunk, this);
}

void TStereoForm::FormResize() {
  // Size notifications before the context exists, or after it is gone, make no GL call.
  if (!context_live_) return;
  const FrustumTopResult top = FrustumTop();
  if (FStereo) {
    // The first stereo resize builds the left eye's buffer; it is kept from then on.
    if (!FPixelBuffer) FPixelBuffer = CreatePixelBuffer(layer_, FDC, FRC);
    ResizeStereo(*FPixelBuffer, ClientWidth(), ClientHeight(), top, FZNear, FZFar, FEyeSep);
  } else {
    ResizeMono(ClientWidth(), ClientHeight(), top, FZNear, FZFar);
  }
}

FrustumTopResult TStereoForm::FrustumTop() const { return ::FrustumTop(FAperture, FZNear, FFocal); }

void TStereoForm::AppIdle(bool& Done) {
  // There is always another frame to draw, so the idle work is not reported as finished.
  Done = false;
  if (FReady) RenderFrame();
}

void TStereoForm::RenderFrame() {
  if (FStereo && FPixelBuffer) {
    DrawAnaglyphFrame(*FPixelBuffer, FEyeSep, FLeftMask, FRightMask, [this] { DrawScene(); });
  } else {
    BeginPass();
    DrawScene();
  }

  // glGetError hands over one recorded error per call, so a frame reports at most one.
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
  const std::uint32_t now = Application::GetTickCount();
  if (RateWindowClosed(now, FFpsTick)) {
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x00000100 it
    // gives 512 ms, and 30 frames in that time make 58.6 per second.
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

void TStereoForm::DrawScene() {
  FTriangles = DrawScenePass(FKnotList, FSphereList, FRotX, FRotY, FOrbit);
}

void TStereoForm::FormClose() {
  // The buffer was built on FDC and FRC, so it has to go while both still exist.
  FPixelBuffer.reset();
  CloseWindowContext(layer_, *this, FDC, FRC);
  context_live_ = false;
}

void TStereoForm::FormMouseDown(int /*Button*/, int X, int Y) {
  SetCapture();
  FMouseX = X;
  FMouseY = Y;
}

void TStereoForm::FormMouseMove(int X, int Y) {
  if (!HasCapture()) return;
  // A horizontal drag turns about the y axis, a vertical one about the x axis. The stored position
  // follows the pointer, so each event adds only the distance since the previous one.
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
  // Runs whatever the key did: camera values and the stereo switch both alter the projection, and
  // the first switch to stereo gets its buffer here.
  FormResize();
  UpdateSettingsLabel();
}
