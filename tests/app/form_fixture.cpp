/*
 * Runs the viewer's form against a private X server, started once per process when the layer is
 * first needed. A test shows a form, renders and captures its window, then compares pixels with
 * positions computed from the form's own camera values. Markers put in the scene's lists and the
 * blob search make those positions measurable.
 */
#include "form_fixture.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "core/camera.h"
#include "core/knots.h"
#include "gl/gl_api.h"
#include "gl/process_setup.h"
#include "platform/glx_context_layer.h"
#include "support/private_x_server.h"
#include "ui/application.h"
#include "ui/x11_display.h"

namespace {

// Members are destroyed in reverse order, so the layer goes while the server it talks to still
// exists.
struct Process {
  std::unique_ptr<PrivateXServer> server;
  std::unique_ptr<GlxContextLayer> layer;
};

Process& TheProcess() {
  static Process process = [] {
    // The viewer's own start-up, as its main runs it.
    gl::MaskFloatingPointExceptions();
    BuildKnot();
    Process p;
    p.server = std::make_unique<PrivateXServer>("1280x1024x24");
    // The server must be the default before the toolkit opens its display, which the layer then
    // needs.
    p.server->MakeDefault();
    if (!Application::Initialize()) throw std::runtime_error("no display");
    p.layer = std::make_unique<GlxContextLayer>(Application::Display(), Application::Screen());
    return p;
  }();
  return process;
}

}  // namespace

ContextLayer& Layer() { return *TheProcess().layer; }

void Pump(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    // The round trip brings in events caused by earlier requests before the dispatch; even with 0
    // milliseconds this runs once.
    XSync(Application::Display(), False);
    Application::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < end);
}

std::unique_ptr<TStereoForm> ShowForm(std::vector<const char*> args, ContextLayer* layer) {
  Layer();
  static std::vector<std::vector<const char*>> kept;  // argv outlives the form
  args.insert(args.begin(), "lorvane");
  // Growing the outer vector moves the inner ones but not their elements, so the argv of earlier
  // forms stays valid.
  kept.push_back(args);
  auto form =
      std::make_unique<TStereoForm>(layer != nullptr ? *layer : Layer(),
                                    static_cast<int>(kept.back().size()), kept.back().data());
  form->Timer1.SetEnabled(false);
  form->ShowMaximized();
  const bool shown = WaitUntil(
      [&] {
        Pump(10);
        WindowGeometry g = GeometryOf(Application::Display(), form->NativeId());
        // A window manager maximises it below its title bar.
        return g.mapped && g.width == 1280 && g.height >= 900;
      },
      kEventLimit);
  if (!shown) ADD_FAILURE() << "the form's window was never mapped at its full width";
  // As the loop would: a first frame before the test looks.
  form->RenderFrame();
  return form;
}

void CloseForm(std::unique_ptr<TStereoForm>& form) {
  if (form->FReady) form->FormClose();
  form.reset();
  Pump(10);
}

Image RenderAndCapture(TStereoForm& form) {
  form.RenderFrame();
  // Drawing must be finished and the server caught up before the window is read, or an older frame
  // could be captured.
  gl::glFinish();
  XSync(Application::Display(), False);
  return Capture(Application::Display(), form.NativeId());
}

// Compiling only records the state changes. Lighting is off so that the colour counts; white and
// lighting are set again for the lists called afterwards.
GLuint MarkerList(float grey, float half) {
  GLuint list = gl::glGenLists(1);
  gl::glNewList(list, GL_COMPILE);
  gl::glDisable(GL_LIGHTING);
  gl::glColor3f(grey, grey, grey);
  gl::glBegin(GL_QUADS);
  gl::glVertex3f(-half, -half, 0);
  gl::glVertex3f(half, -half, 0);
  gl::glVertex3f(half, half, 0);
  gl::glVertex3f(-half, half, 0);
  gl::glEnd();
  gl::glColor3f(1, 1, 1);
  gl::glEnable(GL_LIGHTING);
  gl::glEndList();
  return list;
}

GLuint EmptyList() {
  GLuint list = gl::glGenLists(1);
  gl::glNewList(list, GL_COMPILE);
  gl::glEndList();
  return list;
}

Pixel ProjectMono(const TStereoForm& form, double x, double y, double z) {
  const Frustum f = MonoFrustum(form.ClientWidth(), form.ClientHeight(), form.FrustumTop(),
                                form.FZNear, form.FZFar);
  return ProjectToWindow(f, form.ClientWidth(), form.ClientHeight(), x, y, z);
}

Pixel ProjectEye(const TStereoForm& form, Eye eye, double x, double y, double z) {
  const Frustum f = EyeFrustum(eye, form.ClientWidth(), form.ClientHeight(), form.FrustumTop(),
                               form.FZNear, form.FZFar, form.FEyeSep);
  // Each eye looks from half the separation beside the centre.
  const double offset = (eye == Eye::kLeft ? 0.5 : -0.5) * form.FEyeSep;
  // The scene moves opposite to the eye: a separation of 0.5 gives +0.25 for the left eye and
  // -0.25 for the right.
  return ProjectToWindow(f, form.ClientWidth(), form.ClientHeight(), x + offset, y, z);
}

Blob FindBlob(const Image& image, bool (*test)(std::uint32_t)) {
  Blob blob;
  double sx = 0, sy = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (test(image.at(x, y))) {
        // Pixel centres count, so a lone hit at (3, 7) gives 3.5 and 7.5.
        sx += x + 0.5;
        sy += y + 0.5;
        ++blob.count;
      }
    }
  }
  // Without a hit the centre stays (0, 0), so count must be checked first.
  if (blob.count > 0) {
    blob.x = sx / blob.count;
    blob.y = sy / blob.count;
  }
  return blob;
}
