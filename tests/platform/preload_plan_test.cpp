// What the GL libraries are loaded ahead with: the plan against a real server (Xvfb offers no
// direct rendering, so Mesa's software driver), and the load itself, which Mesa then finds done.
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <memory>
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

// The loaded objects whose file name has the text.
int LoadedObjects(const char* part) {
  struct Count {
    const char* part;
    int n;
  } count{part, 0};
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto* c = static_cast<Count*>(data);
        // The text may match anywhere in the path. "_dri.so" therefore counts every driver with
        // that ending, "swrast_dri.so" only the one.
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, c->part) != nullptr) ++c->n;
        // Zero tells dl_iterate_phdr to carry on. Any other value would end the walk and leave the
        // count short.
        return 0;
      },
      &count);
  return count.n;
}

struct PlanCase {
  const char* name;
  const char* variable;  // set for the case, or null
  const char* value;
  const char* vendor;
  const char* driver;
  const char* driver_path;
};

TEST(GlxPreload, PlansWhatLibglvndAndMesaWouldLoadForTheScreen) {
  Display* dpy = OpenTestDisplay();
  ASSERT_NE(dpy, nullptr);
  // These variables are cleared so that the settings of the machine running the test cannot change
  // a plan. Each gets its old value back at the end of the test.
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
    // Lives for one pass of the loop, so its destructor unsets the case's variable again and the
    // next case starts from the cleared environment.
    std::unique_ptr<ScopedEnv> env;
    if (c.variable != nullptr) env = std::make_unique<ScopedEnv>(c.variable, c.value);
    const gl::PreloadPlan plan = PlanGlPreload(dpy, DefaultScreen(dpy));
    EXPECT_EQ(plan.vendor, c.vendor);
    EXPECT_EQ(plan.driver, c.driver);
    EXPECT_EQ(plan.driver_path, c.driver_path);
  }
  XCloseDisplay(dpy);
}

// The driver loaded ahead is the one Mesa loads: making a context loads no other.
TEST(GlxPreload, MesaFindsTheDriverLoadedAhead) {
  Display* dpy = OpenTestDisplay();
  ASSERT_NE(dpy, nullptr);
  // The counts below mean something only if this process has not loaded a driver yet, so a test
  // that makes a context earlier in the same process would fail this one here.
  ASSERT_EQ(LoadedObjects("_dri.so"), 0);
  gl::StartPreloading({gl::kGLLibrary, gl::kGLULibrary});
  const gl::PreloadPlan plan = PlanGlPreload(dpy, DefaultScreen(dpy));
  ASSERT_EQ(plan.driver, "swrast");
  gl::ContinuePreloading(plan);
  // Has to come before the counts, which look at what is loaded once preloading is complete.
  gl::FinishPreloading();
  EXPECT_EQ(LoadedObjects("libGL.so"), 1);
  EXPECT_EQ(LoadedObjects("libGLX_mesa.so"), 1);
  EXPECT_EQ(LoadedObjects("swrast_dri.so"), 1);

  ASSERT_TRUE(gl::LoadLibraries(gl::kGLLibrary, gl::kGLULibrary));
  {
    // The inner scope destroys the window and the layer while the display they were given is still
    // open.
    GlxContextLayer layer(dpy, DefaultScreen(dpy));
    PlainXWindow window(dpy, 16, 16);
    const DeviceContext dc = layer.GetDC(window);
    PixelFormatRequest request;
    request.color_bits = layer.ScreenBitsPerPixel();
    const RenderContext rc = CreateRenderingContext(layer, dc, request);
    ASSERT_NE(rc, RenderContext::kNone);
    EXPECT_TRUE(ActivateRenderingContext(layer, dc, rc));
    // GLX puts off destroying a context that is still current, so it is released before it is
    // deleted.
    DeactivateRenderingContext(layer);
    layer.DeleteContext(rc);
    layer.ReleaseDC(window, dc);
  }
  // The wider pattern is deliberate here: a second driver under another name would raise the count
  // to 2.
  EXPECT_EQ(LoadedObjects("_dri.so"), 1);
  XCloseDisplay(dpy);
}

}  // namespace
