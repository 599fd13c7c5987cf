// Lorvane: two lit knots and two spheres, in mono or as a red/cyan anaglyph.
#include <malloc.h>

#include "app/main_stereo.h"
#include "core/knots.h"
#include "gl/gl_binding.h"
#include "platform/glx_context_layer.h"
#include "ui/application.h"

int main(int argc, char** argv) {
  gl::MaskFloatingPointExceptions();
  BuildKnot();
  // The software GL driver allocates and frees some 23 MiB of scene blocks in every pass. With
  // glibc's default trim threshold that memory goes back to the kernel after each frame and is
  // faulted in again on the next, which halves the frame rate: keep it.
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  if (!Application::Initialize()) return 1;
  GlxContextLayer layer(Application::Display(), Application::Screen());

  TStereoForm StereoForm(layer, argc, argv);
  StereoForm.ShowMaximized();
  Application::Run();
  return 0;
}
