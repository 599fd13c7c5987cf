// Lorvane: two lit knots and two spheres, in mono or as a red/cyan anaglyph.
#include "app/main_stereo.h"
#include "platform/glx_context_layer.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  // The GL binding has masked floating-point exceptions and the knot mesh is built by now:
  // both start with the modules, before main.
  if (!Application::Initialize()) return 1;
  GlxContextLayer layer(Application::Display(), Application::Screen());

  TStereoForm StereoForm(layer, argc, argv);
  StereoForm.ShowMaximized();
  Application::Run();
  return 0;
}
