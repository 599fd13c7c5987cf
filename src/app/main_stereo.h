// The viewer's main form: the data of the stereo camera and the scene, and its handlers.
#pragma once

#include <cstdint>
#include <memory>

#include "app/scene.h"
#include "app/window_context.h"
#include "core/camera.h"
#include "core/command_line.h"
#include "gl/gl_api.h"
#include "platform/context_layer.h"
#include "platform/glPBuffer.h"
#include "ui/form.h"

class TStereoForm : public TForm {
 public:
  // Creates the form and its components, then runs FormCreate with these arguments.
  TStereoForm(ContextLayer& layer, int argc, const char* const* argv);
  ~TStereoForm() override;

  // Components
  TGroupBox GroupBox1;
  TLabel Label1;
  TTimer Timer1;

  // Fields
  bool FReady = false;
  DeviceContext FDC = DeviceContext::kNone;
  RenderContext FRC = RenderContext::kNone;
  bool FStereo = false;
  TColorMask FLeftMask = kDefaultLeftMask;
  TColorMask FRightMask = kDefaultRightMask;
  std::unique_ptr<TPixelBuffer> FPixelBuffer;
  float FRotX = 0.0f;
  float FRotY = 0.0f;
  int FMouseX = 0;
  int FMouseY = 0;
  float FZNear = 0.0f;
  float FZFar = 0.0f;
  float FAperture = 0.0f;
  float FEyeSep = 0.0f;
  float FFocal = 0.0f;
  GLuint FKnotList = 0;
  GLuint FSphereList = 0;
  std::uint32_t FFpsTick = 0;
  int FFrames = 0;
  long double FOrbit = 0.0L;
  long double FOrbitStep = 0.0L;
  int FTriangles = 0;

  // Handlers, in the order of the events
  void FormCreate();
  void ParseCommandLine();
  void UpdateSettingsLabel();
  void FormShow();
  void FormResize();
  FrustumTopResult FrustumTop() const;
  void AppIdle(bool& Done);
  void RenderFrame();
  void DrawScene();
  void FormClose();
  void FormMouseDown(int Button, int X, int Y);
  void FormMouseMove(int X, int Y);
  void FormMouseUp(int Button, int X, int Y);
  void Timer1Timer();
  void FormKeyPress(char& Key);

 protected:
  void OnShow() override { FormShow(); }
  void OnResize() override { FormResize(); }
  void OnClose() override { FormClose(); }
  void OnKeyPress(char& key) override { FormKeyPress(key); }
  void OnMouseDown(int button, int x, int y) override { FormMouseDown(button, x, y); }
  void OnMouseMove(int x, int y) override { FormMouseMove(x, y); }
  void OnMouseUp(int button, int x, int y) override { FormMouseUp(button, x, y); }

 private:
  ContextLayer& layer_;
  int argc_;
  const char* const* argv_;
  bool context_live_ = false;  // the window's context exists and this form made it current
  char rate_caption_[160] = {};
  char settings_text_[160] = {};
};
