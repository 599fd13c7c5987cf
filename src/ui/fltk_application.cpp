#include <FL/Fl.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <thread>

#include "base/report.h"
#include "gl/gl_binding.h"
#include "gl/gl_preload.h"
#include "platform/glx_context_layer.h"
#include "platform/glx_preload.h"
#include "platform/x_errors.h"
#include "ui/application.h"
#include "ui/fltk_internals.h"
#include "ui/font_setup.h"
#include "ui/x11_display.h"
#include "ui/x11_event_queue.h"

namespace Application {
namespace {

IdleHandler idle_handler = nullptr;
void* idle_data = nullptr;
bool terminated = false;
// A top-level window of the program has been shown: its first Expose, which the server sends
// once the window is viewable. Until then the loop only waits: a frame drawn before would go to
// a window nobody sees, at the size a window manager is about to change (one maximises a window
// before it maps the frame around it).
bool exposed = false;

int NoteExpose(void* event, void*) {
  const XEvent& e = *static_cast<const XEvent*>(event);
  if (e.type != Expose || exposed) return 0;
  const Fl_Window* window = fl_find(e.xexpose.window);
  if (window != nullptr && window->parent() == nullptr) exposed = true;
  return 0;
}

// WM_CLASS "lorvane", "Lorvane" (FLTK capitalises the class): the desktop entry's
// StartupWMClass, by which docks group the windows with the entry and its icon.
constexpr char kWindowClass[] = "lorvane";
constexpr int kIconSize = 48;
constexpr unsigned char kIconPixels[] = {
#include "ui/window_icon.inc"
};
static_assert(sizeof kIconPixels == kIconSize * kIconSize * 4);

// The held events (see ui/x11_event_queue.h) reach FLTK here, once per turn, in the order they
// came, and pass the checks its system handlers would have made.
void AnswerHeldEvent(const XEvent& event, void*) {
  XEvent copy = event;
  NoteExpose(&copy, nullptr);
  fl_handle(copy);
}

void DoNothing(void*) {}

// A check of FLTK's, made on every wait, the error box's modal loop included.
void AnswerHeld(void* = nullptr) {
  const int handed = x11queue::HandHeldEvents(fl_display, AnswerHeldEvent, nullptr);
  // The wait that follows must not sleep before its caller sees what they did (a window's
  // first exposure, say), nor on events held meanwhile.
  if ((handed > 0 || x11queue::HoldsEvents(fl_display)) && !Fl::has_timeout(DoNothing))
    Fl::add_timeout(0.0, DoNothing);
}

// What FLTK's loop takes off the queue once the turn's time is spent waits for the next turn.
int DeferPastTurnBudget(void* event, void*) {
  return x11queue::DeferredToNextTurn(fl_display, *static_cast<const XEvent*>(event)) ? 1 : 0;
}

// One turn of FLTK's own loop without waiting: the held events, then the queued ones, for a
// frame's worth of time at most.
void Check() {
  x11queue::BeginTurn(fl_display);
  do {
    Fl::check();
  } while (x11queue::ReadOnWhileTurnLasts(fl_display));
  x11queue::EndTurn(fl_display);
}

// The label's face: "sans" at the panel's size, as the toolkit asks fontconfig for it.
void SetUpFonts() {
  if (FcInit() == FcFalse) return;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans:pixelsize=11"));
  if (pattern == nullptr) return;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
}

struct FontSetUp {
  std::thread thread;
  ~FontSetUp() {
    if (thread.joinable()) thread.join();
  }
} font_set_up;

void StartFontSetUp() {
  try {
    font_set_up.thread = std::thread(SetUpFonts);
  } catch (const std::system_error&) {
    // Without a thread the toolkit sets fontconfig up at its first text, as it always can.
  }
}

// FLTK ends the process through Fl::fatal, its own X IO error handler too ("X I/O error"),
// which it installs as it sets the display up, before ours are back: the server gone then is
// said in the viewer's own words, as our handler says it.
[[noreturn]] void SayToolkitsFatalError(const char* format, ...) {
  char text[256];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (std::strcmp(text, "X I/O error") == 0) {
    Report("lost the connection to the X server");
  } else {
    Report("%s", text);
  }
  // No exit handlers, as after a lost connection: they could talk to it again.
  std::_Exit(1);
}

::Display* OpenDisplayOrSayWhy() {
  char refusal[256];
  ::Display* display = xerr::OpenDisplay(10, refusal, sizeof refusal);
  if (display != nullptr) return display;
  if (refusal[0] != '\0') {
    Report("cannot open the X display \"%s\": %s", XDisplayName(nullptr), refusal);
  } else {
    Report("cannot open the X display \"%s\"", XDisplayName(nullptr));
  }
  return nullptr;
}

// The GL library and GLU, on the loader thread: the driver follows once the toolkit is set up.
void StartLoadingGlLibraries() { gl::StartPreloading({gl::kGLLibrary, gl::kGLULibrary}); }

// The toolkit's screen set-up makes its last dlopen (libXrandr): it is done before the driver
// begins to load beside it, which would hold that dlopen for the whole load.
void MakeToolkitsLastDlopen() { Fl::screen_count(); }

void StartLoadingGlDriver(::Display* display) { PreloadGlDriverFor(display, fl_screen); }

// Every top-level window, the error box included, carries the class and the icon
// (_NET_WM_ICON) from its creation on; FLTK keeps a copy of the image.
void GiveEveryWindowClassAndIcon() {
  Fl_Window::default_xclass(kWindowClass);
  const Fl_RGB_Image icon(kIconPixels, kIconSize, kIconSize, 4);
  Fl_Window::default_icon(&icon);
}

void InstallEventHooks() {
  x11queue::InstallEventGate(fl_display);
  Fl::add_system_handler(DeferPastTurnBudget, nullptr);
  Fl::add_system_handler(NoteExpose, nullptr);
  // Modal loops (the error box's) answer the held events too: FLTK runs its checks on every
  // wait.
  Fl::add_check(AnswerHeld);
}

}  // namespace

void WaitForFontSetUp() {
  if (font_set_up.thread.joinable()) font_set_up.thread.join();
}

// The start-up before the form, in order. Two rules set the order: nothing but the GUI thread
// runs while the display opens (standard error is then a file of Xlib's, see xerr::OpenDisplay),
// and the toolkit makes its last dlopen before the GL driver starts loading beside it. The
// steps, the threads and the rules: docs/internals.md, "Start-up and threads".
bool Initialize() {
  fltk::AskForX11();
  ::Display* display = OpenDisplayOrSayWhy();
  if (display == nullptr) return false;
  StartLoadingGlLibraries();
  StartFontSetUp();
  Fl::fatal = SayToolkitsFatalError;
  fltk::UseDisplay(display);
  // FLTK installs handlers of its own; ours keep every X error from ending the process.
  xerr::InstallXErrorHandlers();
  fltk::KeepUnitsAsPixels();
  MakeToolkitsLastDlopen();
  StartLoadingGlDriver(display);
  GiveEveryWindowClassAndIcon();
  InstallEventHooks();
  return true;
}

Arguments ProgramArguments(int argc, char** argv) { return {argc, argv}; }

_XDisplay* Display() { return fl_display; }
int Screen() { return fl_screen; }

std::unique_ptr<ContextLayer> CreateContextLayer() {
  return std::make_unique<GlxContextLayer>(fl_display, fl_screen);
}

void SetOnIdle(IdleHandler handler, void* data) {
  idle_handler = handler;
  idle_data = data;
}

void Run() {
  // An X error is logged only after the events read with it are dispatched, when the loss of
  // the window that explains it is known (see xerr::HoldErrorReports).
  xerr::HoldErrorReports(true);
  while (!terminated && Fl::first_window() != nullptr) {
    if (idle_handler == nullptr || !exposed) {
      Fl::wait();
      xerr::ReportHeldErrors();
      continue;
    }
    Check();
    xerr::ReportHeldErrors();
    if (terminated || Fl::first_window() == nullptr) break;
    bool done = false;
    idle_handler(idle_data, done);
    if (done) {
      Fl::wait();
      xerr::ReportHeldErrors();
    }
  }
  xerr::ReportHeldErrors();
  xerr::HoldErrorReports(false);
  // The program ends once the GL driver has loaded: the libraries that its thread is still
  // opening register their static objects' destructors as they load, and exit would run them
  // under the loads still going on (a double free in LLVM's registries, seen by ASan).
  gl::FinishPreloading();
}

void ProcessMessages() { Check(); }

void PostQuitMessage() { terminated = true; }
bool Terminated() { return terminated; }

std::uint32_t GetTickCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                  static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<std::uint32_t>(ms);
}

}  // namespace Application
