// The bare reference renderer: the viewer's frame and nothing else. The same display lists,
// transforms, pixel buffer, context layer and GL as the viewer, on a plain X window of the
// screen's size, with no toolkit, no caption and no event handling in its loop; the motion
// follows the viewer's 20 ms timer. Its frame rate is what the viewer can reach on this driver.
//
//   lorvane_reference [-stereo] [-L.. -R..] [--warmup=S] [--seconds=S] [--frames=N]
//
// Times from the first swapped frame: a warm-up of S seconds, then frames are counted over the
// stretch; prints one line of key=value pairs and exits 0. --frames=N draws N frames and stops.
#include <X11/Xlib.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>

#include "clock.h"
#include "core/camera.h"
#include "core/command_line.h"
#include "core/interaction.h"
#include "core/knots.h"
#include "core/primitives.h"
#include "gl/gl_api.h"
#include "gl/gl_binding.h"
#include "platform/context_layer.h"
#include "platform/glPBuffer.h"
#include "platform/glx_context_layer.h"
#include "platform/plain_x_window.h"
#include "timer_rule.h"

namespace {

constexpr int kPixelBufferSize = 1024;
constexpr int kTrimThreshold = 256 << 20;

struct Options {
  CommandLine viewer;  // the viewer's own arguments, read as the viewer reads them
  double warmup = 2.0;
  double seconds = 6.0;
  long frames = 0;  // > 0: draw this many frames, no timing
};

bool ReadValue(std::string_view arg, std::string_view key, std::string& value) {
  if (arg.substr(0, key.size()) != key) return false;
  value = std::string(arg.substr(key.size()));
  return true;
}

Options ParseOptions(int argc, char** argv) {
  Options options;
  options.viewer = ParseCommandLine(argc, argv);  // ignores what it does not know
  for (int i = 1; i < argc; ++i) {
    std::string value;
    if (ReadValue(argv[i], "--warmup=", value)) options.warmup = std::atof(value.c_str());
    if (ReadValue(argv[i], "--seconds=", value)) options.seconds = std::atof(value.c_str());
    if (ReadValue(argv[i], "--frames=", value)) options.frames = std::atol(value.c_str());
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

// The same calls as the viewer's SetupMaterial.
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

// The projection of the current context, leaving the modelview identity current.
void SetProjection(const Frustum& f) {
  gl::glMatrixMode(GL_PROJECTION);
  gl::glLoadIdentity();
  gl::glFrustum(f.left, f.right, f.bottom, f.top, f.znear, f.zfar);
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
}

void SetColorMask(const TColorMask& mask) {
  gl::glColorMask(mask.Red, mask.Green, mask.Blue, GL_TRUE);
}

// The scene's values, with the viewer's start values and types.
struct Scene {
  float rot_x = 0.0f;
  float rot_y = 0.0f;
  long double orbit = 15.0L;
  long double orbit_step = -0.1L;
  float aperture = 45.0f;
  float eye_sep = 0.5f;
  float focal = 40.0f;
  float znear = 1.0f;
  float zfar = 100.0f;
  GLuint knot_list = 0;
  GLuint sphere_list = 0;
  int triangles = 0;
};

// Four list calls with the viewer's transforms.
void DrawScene(Scene& s) {
  s.triangles = 0;

  gl::glPushMatrix();
  gl::glTranslatef(-2, -1, -14);
  gl::glRotatef(s.rot_x, 1, 0, 0);
  gl::glRotatef(s.rot_y, 0, 1, 0);
  gl::glCallList(s.knot_list);
  gl::glPopMatrix();
  s.triangles += KnotTriangleCount();

  gl::glPushMatrix();
  gl::glTranslatef(0, 0, -25);
  gl::glRotatef(static_cast<float>(s.rot_x + 90.0L), 1, 0, 0);
  gl::glRotatef(static_cast<float>(s.rot_y + 45.0L), 0, 1, 0);
  gl::glCallList(s.knot_list);
  gl::glPopMatrix();
  s.triangles += KnotTriangleCount();

  gl::glPushMatrix();
  gl::glTranslatef(3, static_cast<float>(std::sin(s.orbit / 4)), static_cast<float>(-s.orbit));
  gl::glCallList(s.sphere_list);
  gl::glPopMatrix();
  s.triangles += SphereTriangles;

  gl::glPushMatrix();
  gl::glTranslatef(-2, -1, -19);
  gl::glCallList(s.sphere_list);
  gl::glPopMatrix();
  s.triangles += SphereTriangles;
}

class Renderer {
 public:
  Renderer(GlxContextLayer& layer, PlainXWindow& window, const Options& options)
      : layer_(layer), window_(window), options_(options) {}

  bool Start(int width, int height) {
    dc_ = layer_.GetDC(window_);
    PixelFormatRequest request;
    request.double_buffer = true;
    request.color_bits = ColorBitsForScreenDepth(layer_.ScreenBitsPerPixel());
    request.depth_bits = 24;
    rc_ = CreateRenderingContext(layer_, dc_, request);
    if (dc_ == DeviceContext::kNone || rc_ == RenderContext::kNone ||
        !ActivateRenderingContext(layer_, dc_, rc_))
      return false;
    if (options_.viewer.stereo) {
      if (!ResizeStereo(width, height)) return false;
    } else {
      ResizeMono(width, height);
    }
    SetupMaterial();

    scene_.knot_list = gl::glGenLists(1);
    gl::glNewList(scene_.knot_list, GL_COMPILE);
    DrawKnot();
    gl::glEndList();

    scene_.sphere_list = gl::glGenLists(1);
    gl::glNewList(scene_.sphere_list, GL_COMPILE);
    DrawSphere(96, 96);
    gl::glEndList();
    return true;
  }

  void Stop() {
    pixel_buffer_.reset();
    DeactivateRenderingContext(layer_);
    layer_.DeleteContext(rc_);
    layer_.ReleaseDC(window_, dc_);
  }

  // One frame, as the viewer's RenderFrame draws it, then the swap.
  void Frame() {
    if (pixel_buffer_) {
      StereoFrame();
    } else {
      gl::glClearColor(0, 0, 0, 0);
      gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      gl::glLoadIdentity();
      DrawScene(scene_);
    }
    const GLenum error = gl::glGetError();
    if (error != GL_NO_ERROR) ++errors_;
    layer_.SwapBuffers(dc_);
  }

  void Tick() { TimerTick(scene_.rot_y, scene_.orbit, scene_.orbit_step); }
  int Triangles() const { return scene_.triangles; }
  long Errors() const { return errors_; }

 private:
  void ResizeMono(int width, int height) {
    gl::glViewport(0, 0, width, height);
    const Frustum frustum =
        MonoFrustum(width, height, FrustumTop(scene_.aperture, scene_.znear, scene_.focal),
                    scene_.znear, scene_.zfar);
    SetProjection(frustum);
  }

  bool ResizeStereo(int width, int height) {
    const FrustumTopResult top = FrustumTop(scene_.aperture, scene_.znear, scene_.focal);
    const Frustum right =
        EyeFrustum(Eye::kRight, width, height, top, scene_.znear, scene_.zfar, scene_.eye_sep);
    const Frustum left =
        EyeFrustum(Eye::kLeft, width, height, top, scene_.znear, scene_.zfar, scene_.eye_sep);
    gl::glViewport(0, 0, width, height);
    SetProjection(right);

    pixel_buffer_ = TPixelBuffer::Create(layer_, kPixelBufferSize, kPixelBufferSize, dc_, rc_);
    if (!pixel_buffer_->Complete()) {
      std::fprintf(stderr, "lorvane_reference: the pixel buffer could not be built:\n");
      for (const std::string& line : pixel_buffer_->Log())
        std::fprintf(stderr, "  %s\n", line.c_str());
      return false;
    }
    layer_.ShareLists(rc_, pixel_buffer_->FPBufferRC());
    pixel_buffer_->MakeCurrent();
    SetupMaterial();
    gl::glViewport(0, 0, kPixelBufferSize, kPixelBufferSize);
    SetProjection(left);
    pixel_buffer_->RestoreContext();
    return true;
  }

  // The viewer's two eye passes and the additive quad, with the same state changes.
  void StereoFrame() {
    const float half_sep = static_cast<float>(static_cast<long double>(scene_.eye_sep) / 2);
    pixel_buffer_->MakeCurrent();
    gl::glClearColor(0, 0, 0, 0);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::glLoadIdentity();
    gl::glTranslatef(half_sep, 0, 0);
    SetColorMask(options_.viewer.left_mask);
    DrawScene(scene_);
    pixel_buffer_->RestoreContext();

    gl::glClearColor(0, 0, 0, 0);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::glLoadIdentity();
    gl::glTranslatef(-half_sep, 0, 0);
    SetColorMask(options_.viewer.right_mask);
    DrawScene(scene_);

    gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl::glDepthFunc(GL_ALWAYS);
    gl::glMatrixMode(GL_PROJECTION);
    gl::glPushMatrix();
    gl::glLoadIdentity();
    gl::glOrtho(0, 1, 1, 0, -1, 1);
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glLoadIdentity();
    gl::glDisable(GL_LIGHTING);
    gl::glEnable(GL_TEXTURE_2D);
    pixel_buffer_->BindTexture();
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
    pixel_buffer_->ReleaseTexture();
    gl::glMatrixMode(GL_PROJECTION);
    gl::glPopMatrix();
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glDepthFunc(GL_LESS);
  }

  GlxContextLayer& layer_;
  PlainXWindow& window_;
  const Options& options_;
  DeviceContext dc_ = DeviceContext::kNone;
  RenderContext rc_ = RenderContext::kNone;
  std::unique_ptr<TPixelBuffer> pixel_buffer_;
  Scene scene_;
  long errors_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  gl::MaskFloatingPointExceptions();
  BuildKnot();
  // llvmpipe bins every scene into ~20 MiB of 64 KiB blocks and frees them once the scene is
  // drawn. With glibc's default thresholds free() then hands the top of the heap back with brk
  // whenever the freed blocks reach it, and the next frame faults every page in again: about
  // half the frame, and whether it happens depends on where other allocations landed. Keeping
  // the heap is not drawing or swapping, so the limit keeps it.
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  const Options options = ParseOptions(argc, argv);
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "lorvane_reference: cannot open the X display\n");
    return 1;
  }
  const int screen = DefaultScreen(dpy);
  const int width = DisplayWidth(dpy, screen);
  const int height = DisplayHeight(dpy, screen);
  if (!gl::LoadLibraries(gl::kGLLibrary, gl::kGLULibrary)) return 1;

  int status = 0;
  {
    GlxContextLayer layer(dpy, screen);
    PlainXWindow window(dpy, width, height, "lorvane_reference");
    Renderer renderer(layer, window, options);
    // Armed before the context exists, as the viewer's timer is armed with its form.
    TimerRule timer;
    timer.Start(Now());
    if (!renderer.Start(width, height)) {
      std::fprintf(stderr, "lorvane_reference: no GL context\n");
      return 1;
    }
    const std::string renderer_name = reinterpret_cast<const char*>(gl::glGetString(GL_RENDERER));
    const std::string version = reinterpret_cast<const char*>(gl::glGetString(GL_VERSION));

    long frames = 0;
    long counted = 0;
    double first = 0, begin = 0, end = 0;
    long faults_begin = 0, faults = 0;
    bool measuring = false;
    for (;;) {
      timer.Run(Now(), [&] { renderer.Tick(); });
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
