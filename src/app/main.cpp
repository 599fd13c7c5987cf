// Lorvane: two lit knots and two spheres, in mono or as a red/cyan anaglyph.
#include <memory>

#include "app/main_stereo.h"
#include "core/knots.h"
#include "gl/process_setup.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  gl::OpenClosedStandardStreams();
  gl::IgnoreBrokenPipes();
  gl::MaskFloatingPointExceptions();
  gl::KeepDriverHeap();
  if (!Application::Initialize()) return 1;
  // Built while the GL libraries load.
  BuildKnot();
  const std::unique_ptr<ContextLayer> layer = Application::CreateContextLayer();

  const Application::Arguments arguments = Application::ProgramArguments(argc, argv);
  TStereoForm StereoForm(*layer, arguments.count, arguments.values);
  StereoForm.ShowMaximized();
  Application::Run();
  return 0;
}
