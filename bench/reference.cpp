// The bare reference renderer: the viewer's frame and nothing else. It draws with the viewer's
// own scene module (lists, passes, projections, pixel buffer and composition) through the same
// context layer and GL, on a plain X window of the screen's size, with no toolkit, no caption and
// no event handling in its loop; the motion advances through the viewer's own timer tick every
// 20 ms of the clock. Its frame rate is what the viewer can reach on this driver.
//
//   lorvane_reference [-stereo] [-L.. -R..] [--warmup=S] [--seconds=S] [--frames=N] [--size=WxH]
//
// Times from the first swapped frame: a warm-up of S seconds, then frames are counted over the
// stretch; prints one line of key=value pairs and exits 0 (1 when it cannot draw the viewer's
// frame, 2 after a GL error). --frames=N draws N frames and stops. --size draws on a window of
// that size instead of the screen's, asked to be maximised: under a window manager, the size it
// gives the viewer's maximised window, so that both draw the same pixels.
#include <X11/Xlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/scene.h"
#include "app/window_context.h"
#include "clock.h"
#include "core/camera.h"
#include "core/command_line.h"
#include "core/interaction.h"
#include "core/knots.h"
#include "gl/gl_api.h"
#include "gl/gl_binding.h"
#include "gl/process_setup.h"
#include "platform/glx_context_layer.h"
#include "platform/plain_x_window.h"

namespace {

constexpr double kTickSeconds = 0.020;  // the viewer's Timer1
constexpr const char* kCannotDraw = "lorvane_reference: cannot draw the viewer's frame here";

struct Options {
  CommandLine viewer;  // the viewer's own arguments, read as the viewer reads them
  double warmup = 2.0;
  double seconds = 6.0;
  long frames = 0;  // > 0: draw this many frames, no timing
  int width = 0;    // > 0: the window's size instead of the screen's
  int height = 0;
};

Options ParseOptions(int argc, char** argv) {
  Options options;
  options.viewer = ParseCommandLine(argc, argv);  // ignores what it does not know
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strncmp(arg, "--warmup=", 9) == 0) options.warmup = std::atof(arg + 9);
    if (std::strncmp(arg, "--seconds=", 10) == 0) options.seconds = std::atof(arg + 10);
    if (std::strncmp(arg, "--frames=", 9) == 0) options.frames = std::atol(arg + 9);
    if (std::strncmp(arg, "--size=", 7) == 0 &&
        std::sscanf(arg + 7, "%dx%d", &options.width, &options.height) != 2)
      options.width = options.height = 0;
  }
  return options;
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

long PeakResidentKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  long kb = 0;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kb = std::atol(line + 6);
  }
  std::fclose(status);
  return kb;
}

// The values the viewer's form starts with.
struct Scene {
  float rot_x = 0.0f;
  float rot_y = 0.0f;
  long double orbit = kOrbitStart;
  long double orbit_step = kOrbitStartStep;
  float aperture = kDefaultCamera.aperture;
  float eye_sep = kDefaultCamera.eye_sep;
  float focal = kDefaultCamera.focal;
  float znear = kZNear;
  float zfar = kZFar;
  GLuint knot_list = 0;
  GLuint sphere_list = 0;
  int triangles = 0;
};

class Renderer {
 public:
  Renderer(GlxContextLayer& layer, PlainXWindow& window, const CommandLine& viewer)
      : layer_(layer), window_(window), viewer_(viewer) {}

  // FormShow's steps, through the viewer's own window-context path; false, with the reason
  // said, when the viewer's frame cannot be drawn here.
  bool Start(int width, int height) {
    switch (OpenWindowContext(layer_, window_, dc_, rc_)) {
      case WindowContextStatus::kCurrent:
        break;
      case WindowContextStatus::kNoLibraries:
        std::fprintf(stderr, "%s: the GL library cannot be loaded: %s\n", kCannotDraw,
                     gl::LoadFailureReason());
        return false;
      case WindowContextStatus::kNoContext:
        std::fprintf(stderr, "%s: no GL context on the window: %s\n", kCannotDraw,
                     layer_.LastFailure().reason);
        return false;
    }
    const FrustumTopResult top = FrustumTop(scene_.aperture, scene_.znear, scene_.focal);
    if (viewer_.stereo) {
      pixel_buffer_ = CreatePixelBuffer(layer_, dc_, rc_);
      if (!pixel_buffer_->Complete()) {
        std::fprintf(stderr, "%s: no pixel buffer for the left eye\n", kCannotDraw);
        return false;
      }
      ResizeStereo(*pixel_buffer_, width, height, top, scene_.znear, scene_.zfar, scene_.eye_sep);
    } else {
      ResizeMono(width, height, top, scene_.znear, scene_.zfar);
    }
    SetupMaterial();
    CompileSceneLists(scene_.knot_list, scene_.sphere_list);
    return true;
  }

  // FormClose's steps.
  void Stop() {
    pixel_buffer_.reset();
    CloseWindowContext(layer_, window_, dc_, rc_);
  }

  // One frame, as the viewer's RenderFrame draws it, then the swap.
  void Frame() {
    const auto pass = [this] {
      scene_.triangles = DrawScenePass(scene_.knot_list, scene_.sphere_list, scene_.rot_x,
                                       scene_.rot_y, scene_.orbit);
    };
    if (pixel_buffer_) {
      DrawAnaglyphFrame(*pixel_buffer_, scene_.eye_sep, viewer_.left_mask, viewer_.right_mask,
                        pass);
    } else {
      BeginPass();
      pass();
    }
    if (gl::glGetError() != GL_NO_ERROR) ++errors_;
    layer_.SwapBuffers(dc_);
  }

  void Tick() { TimerTick(scene_.rot_y, scene_.orbit, scene_.orbit_step); }
  int Triangles() const { return scene_.triangles; }
  long Errors() const { return errors_; }

 private:
  GlxContextLayer& layer_;
  PlainXWindow& window_;
  const CommandLine& viewer_;
  DeviceContext dc_ = DeviceContext::kNone;
  RenderContext rc_ = RenderContext::kNone;
  std::unique_ptr<TPixelBuffer> pixel_buffer_;
  Scene scene_;
  long errors_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // As the viewer's main.
  gl::MaskFloatingPointExceptions();
  gl::KeepDriverHeap();
  BuildKnot();
  const Options options = ParseOptions(argc, argv);
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "lorvane_reference: cannot open the X display\n");
    return 1;
  }
  const int screen = DefaultScreen(dpy);
  const bool sized = options.width > 0 && options.height > 0;
  const int width = sized ? options.width : DisplayWidth(dpy, screen);
  const int height = sized ? options.height : DisplayHeight(dpy, screen);

  int status = 0;
  {
    GlxContextLayer layer(dpy, screen);
    PlainXWindow window(dpy, width, height, "lorvane_reference", sized);
    Renderer renderer(layer, window, options.viewer);
    // Armed before the context exists, as the viewer's timer is armed with its form; late ticks
    // are caught up, so the motion keeps to the clock as the viewer's does.
    double next_tick = Now() + kTickSeconds;
    if (!renderer.Start(width, height)) return 1;
    const std::string renderer_name = reinterpret_cast<const char*>(gl::glGetString(GL_RENDERER));
    const std::string version = reinterpret_cast<const char*>(gl::glGetString(GL_VERSION));

    long frames = 0;
    long counted = 0;
    double first = 0, begin = 0, end = 0;
    long faults_begin = 0, faults = 0;
    bool measuring = false;
    for (;;) {
      for (; Now() >= next_tick; next_tick += kTickSeconds) renderer.Tick();
      renderer.Frame();
      ++frames;
      if (options.frames > 0) {
        if (frames >= options.frames) break;
        continue;
      }
      const double now = Now();
      if (frames == 1) first = now;
      if (!measuring && now - first >= options.warmup) {
        measuring = true;
        begin = now;
        faults_begin = MinorFaults();
      } else if (measuring) {
        ++counted;
        if (now - begin >= options.seconds) {
          end = now;
          faults = MinorFaults() - faults_begin;
          break;
        }
      }
    }
    const double fps = counted > 0 ? static_cast<double>(counted) / (end - begin) : 0.0;
    std::printf(
        "reference mode=%s width=%d height=%d frames=%ld seconds=%.3f fps=%.3f faults=%ld tris=%d "
        "errors=%ld hwm_kb=%ld renderer=\"%s\" version=\"%s\"\n",
        options.viewer.stereo ? "stereo" : "mono", width, height, counted, end - begin, fps, faults,
        renderer.Triangles(), renderer.Errors(), PeakResidentKb(), renderer_name.c_str(),
        version.c_str());
    std::fflush(stdout);
    renderer.Stop();
    if (renderer.Errors() != 0) status = 2;
  }
  XCloseDisplay(dpy);
  return status;
}
