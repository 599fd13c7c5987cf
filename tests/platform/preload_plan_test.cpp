// What the GL libraries are loaded ahead with: the plan against a real server (Xvfb offers no
// direct rendering, so Mesa's software driver), and the load itself, which leaves the GUI thread
// nothing to load and loads nothing that Mesa does not.
#include <gtest/gtest.h>
#include <link.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "gl/gl_binding.h"
#include "gl/gl_preload.h"
#include "glx_fixture.h"
#include "platform/glx_preload.h"

namespace {

// Sets an environment variable for the scope (null: unset), then puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied because the pointer from getenv may stop being valid once the
    // variable changes. A null old_ means the variable was unset, which differs from set but
    // empty.
    if (const char* old = std::getenv(name)) old_ = std::make_unique<std::string>(old);
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object. The string literals used here
  // do.
  const char* name_;
  std::unique_ptr<std::string> old_;
};

// The files of every loaded object, each by its real path: the loader keeps the name a file
// was first opened by (/lib/... or /usr/lib/..., through a link or not).
std::set<std::string> LoadedObjects() {
  std::set<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        if (info->dlpi_name == nullptr || *info->dlpi_name == '\0') return 0;
        char* real = realpath(info->dlpi_name, nullptr);
        static_cast<std::set<std::string>*>(data)->insert(real != nullptr ? real : info->dlpi_name);
        std::free(real);
        return 0;
      },
      &names);
  return names;
}

std::string Joined(const std::set<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + "\n";
  return text;
}

// The objects of the first set that the second lacks.
std::set<std::string> Without(const std::set<std::string>& all,
                              const std::set<std::string>& known) {
  std::set<std::string> rest;
  for (const std::string& name : all)
    if (known.count(name) == 0) rest.insert(name);
  return rest;
}

// Loads the GL libraries on this thread and makes a context current on dpy, as the viewer does.
void MakeAContextCurrent(Display* dpy) {
  ASSERT_TRUE(gl::LoadLibraries(gl::kGLLibrary, gl::kGLULibrary));
  GlxContextLayer layer(dpy, DefaultScreen(dpy));
  PlainXWindow window(dpy, 16, 16);
  const DeviceContext dc = layer.GetDC(window);
  PixelFormatRequest request;
  request.color_bits = layer.ScreenBitsPerPixel();
  const RenderContext rc = CreateRenderingContext(layer, dc, request);
  ASSERT_NE(rc, RenderContext::kNone) << layer.LastFailure().reason;
  EXPECT_TRUE(ActivateRenderingContext(layer, dc, rc)) << layer.LastFailure().reason;
  DeactivateRenderingContext(layer);
  layer.DeleteContext(rc);
  layer.ReleaseDC(window, dc);
}

// What a process that makes a context without the preload has loaded, from a child.
std::set<std::string> LoadedWithoutPreload() {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipe_ends[0]);
    Display* dpy = OpenTestDisplay();
    if (dpy != nullptr) MakeAContextCurrent(dpy);
    const std::string names = Joined(LoadedObjects());
    const bool written =
        write(pipe_ends[1], names.data(), names.size()) == static_cast<ssize_t>(names.size());
    _exit(dpy != nullptr && written && !::testing::Test::HasFailure() ? 0 : 1);
  }
  close(pipe_ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(pipe_ends[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return {};
  std::set<std::string> names;
  for (std::size_t begin = 0, end; (end = text.find('\n', begin)) != std::string::npos;
       begin = end + 1)
    names.insert(text.substr(begin, end - begin));
  return names;
}

struct PlanCase {
  const char* name;
  const char* variable;  // set for the case, or null
  const char* value;
  const char* vendor;
  const char* software_driver;
  const char* driver_path;
};

TEST(GlxPreload, PlansWhatLibglvndAndMesaWouldLoadForTheScreen) {
  Display* dpy = OpenTestDisplay();
  ASSERT_NE(dpy, nullptr);
  const ScopedEnv no_vendor("__GLX_VENDOR_LIBRARY_NAME", nullptr);
  const ScopedEnv no_software("LIBGL_ALWAYS_SOFTWARE", nullptr);
  const ScopedEnv no_indirect("LIBGL_ALWAYS_INDIRECT", nullptr);
  const ScopedEnv no_path("LIBGL_DRIVERS_PATH", nullptr);
  const ScopedEnv no_dir("LIBGL_DRIVERS_DIR", nullptr);
  const ScopedEnv no_override("MESA_LOADER_DRIVER_OVERRIDE", nullptr);
  const ScopedEnv no_gallium("GALLIUM_DRIVER", nullptr);
  const PlanCase cases[] = {
      {"the server's vendor, Mesa's software driver", nullptr, nullptr, "libGLX_mesa.so.0",
       "swrast", ""},
      {"the vendor the environment names, no driver", "__GLX_VENDOR_LIBRARY_NAME", "other",
       "libGLX_other.so.0", "", ""},
      {"indirect rendering: no driver", "LIBGL_ALWAYS_INDIRECT", "1", "libGLX_mesa.so.0", "", ""},
      {"another driver asked for: none guessed", "MESA_LOADER_DRIVER_OVERRIDE", "zink",
       "libGLX_mesa.so.0", "", ""},
      {"Mesa's search path", "LIBGL_DRIVERS_PATH", "/nowhere:/elsewhere", "libGLX_mesa.so.0",
       "swrast", "/nowhere:/elsewhere"},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<ScopedEnv> env;
    if (c.variable != nullptr) env = std::make_unique<ScopedEnv>(c.variable, c.value);
    const GlxPreloadPlan plan = PlanGlPreload(dpy, DefaultScreen(dpy));
    EXPECT_EQ(plan.vendor, c.vendor);
    EXPECT_EQ(plan.software_driver, c.software_driver);
    EXPECT_EQ(plan.driver_path, c.driver_path);
  }
  XCloseDisplay(dpy);
}

// After the preload the GUI thread loads nothing to make a context: the driver, in whichever
// library this Mesa keeps it (swrast_dri.so on Mesa 22, the gallium library that Mesa 25's
// vendor library links), was loaded ahead; and the preload loaded nothing that a process making
// the same context without it does not load.
TEST(GlxPreload, LeavesTheGuiThreadNothingToLoadAndLoadsNothingMesaDoesNot) {
  const std::set<std::string> before = LoadedObjects();
  for (const std::string& name : before)
    ASSERT_EQ(name.find("libGL"), std::string::npos) << "loaded before the test: " << name;
  const std::set<std::string> without_preload = LoadedWithoutPreload();
  ASSERT_FALSE(without_preload.empty()) << "the child without the preload made no context";

  Display* dpy = OpenTestDisplay();
  ASSERT_NE(dpy, nullptr);
  gl::StartPreloading({gl::kGLLibrary, gl::kGLULibrary});
  PreloadGlDriverFor(dpy, DefaultScreen(dpy));
  gl::FinishPreloading();
  const std::set<std::string> preloaded = LoadedObjects();
  EXPECT_EQ(Joined(Without(preloaded, without_preload)), "")
      << "loaded ahead, but not by Mesa without the preload";
  const GlxPreloadPlan plan = PlanGlPreload(dpy, DefaultScreen(dpy));
  ASSERT_EQ(plan.software_driver, "swrast");
  char* driver_file = realpath(LoadPlannedLibraries(plan).c_str(), nullptr);
  const std::string driver = driver_file != nullptr ? driver_file : "(no driver library)";
  std::free(driver_file);
  EXPECT_EQ(preloaded.count(driver), 1u) << driver << " is not among\n" << Joined(preloaded);

  MakeAContextCurrent(dpy);
  EXPECT_EQ(Joined(Without(LoadedObjects(), preloaded)), "")
      << "loaded on the GUI thread to make the context";
  EXPECT_NE(Joined(Without(preloaded, before)), "");
  XCloseDisplay(dpy);
}

}  // namespace
