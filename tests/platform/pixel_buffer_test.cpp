// TPixelBuffer against a scripted context layer: construction steps, log, handles, teardown.
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/context_layer.h"
#include "platform/glPBuffer.h"
#include "platform/pixel_format_attribs.h"
#include "support/recording_gl.h"

namespace {

// Handles with the top bit set, so the log shows them as large unsigned numbers.
constexpr DeviceContext kWindowDC{0x100};
// The caller's own pair goes into Create, while the scripted GetCurrentDC answers kCurrentDC, so a
// call made on the wrong one of the two device contexts shows up as a different number.
constexpr RenderContext kWindowRC{0x200};
constexpr DeviceContext kCurrentDC{0x8000000000000010u};  // 9223372036854775824
constexpr PBufferHandle kPbuffer{0x8000000000000020u};    // 9223372036854775840
constexpr DeviceContext kPbufferDC{0x8000000000000030u};  // 9223372036854775856
constexpr RenderContext kPbufferRC{0x8000000000000040u};  // 9223372036854775872

// What each platform call hands back; the defaults make every step succeed.
struct Script {
  DeviceContext current_dc = kCurrentDC;
  bool choose_result = true;
  // Both the count reported and the number of entries written. It must not exceed the max_formats
  // that the caller passes, because the fake writes this many without comparing the two.
  unsigned count = 3;
  // When false, the caller's array keeps what it held, so a zeroed array still offers format 0
  // after a successful choice.
  bool write_formats = true;
  PBufferHandle pbuffer = kPbuffer;
  DeviceContext pbuffer_dc = kPbufferDC;
  RenderContext rc = kPbufferRC;
  const char* reason = nullptr;
  ImageOrientation orientation = ImageOrientation::kBottomUp;
  // Answers both BindTexImage and ReleaseTexImage, so a refused bind comes with a refused release.
  bool bind_result = true;
};

// Each kind of handle is a type of its own: a swapped pair of arguments does not compile.
static_assert(!std::is_convertible_v<RenderContext, DeviceContext>);
static_assert(!std::is_convertible_v<DeviceContext, PBufferHandle>);
// A bare number does not become a handle either, so a literal 0 cannot stand in for kNone.
static_assert(!std::is_convertible_v<int, RenderContext>);
// This positive check gives the next one its meaning: if MakeCurrent changed its parameters
// altogether, the swapped order would be rejected for the wrong reason and only this line would
// fail.
static_assert(std::is_invocable_v<decltype(&ContextLayer::MakeCurrent), ContextLayer&,
                                  DeviceContext, RenderContext>);
static_assert(!std::is_invocable_v<decltype(&ContextLayer::MakeCurrent), ContextLayer&,
                                   RenderContext, DeviceContext>);

// An argument of a recorded call: a handle or a number, as a number.
struct Arg {
  // Implicit, so that one braced list can mix handles and numbers. The constraint keeps this
  // constructor to enums and leaves plain numbers to the one below.
  template <typename Handle>
  requires std::is_enum_v<Handle> Arg(Handle handle) : value(HandleValue(handle)) {}
  Arg(std::uintptr_t number) : value(number) {}
  std::uintptr_t value;
};

// One call as a line of text: its name and its arguments.
std::string Call(const char* name, std::initializer_list<Arg> args) {
  // Call("MakeCurrent", {kWindowDC, kWindowRC}) gives "MakeCurrent 256 512". An empty list gives
  // the bare name, which is why a call without arguments can be expected as a plain string.
  std::string line = name;
  // Appended piecewise: GCC 12 warns falsely of overlap (-Wrestrict) on " " + to_string.
  for (const Arg& a : args) {
    line += ' ';
    line += std::to_string(a.value);
  }
  return line;
}

// Records every call as one line of text with its arguments.
class FakeLayer : public ContextLayer {
 public:
  explicit FakeLayer(Script script = {}) : script(script) {}

  // Read at the moment of each call and not at construction, so it decides the answer of whichever
  // step comes next.
  Script script;
  // In call order. Tests clear it after Create when they want to see only what later operations or
  // the destructor do.
  std::vector<std::string> calls;
  std::vector<int> int_attribs;
  // Starts at a value the buffer does not send, so reading 0 afterwards proves that
  // ChoosePixelFormat was called and got a list beginning with 0.
  float first_float_attrib = -1.0f;
  std::vector<int> pbuffer_attribs;
  bool formats_zeroed = false;

  const char* PlatformName() const override { return "Fake"; }
  // Record returns void, so the comma operator first logs the call and then yields the answer. The
  // overrides below use the same form.
  int ScreenBitsPerPixel() override { return Record("ScreenBitsPerPixel"), 24; }
  DeviceContext GetDC(NativeWindow&) override { return Record("GetDC"), DeviceContext::kNone; }
  void ReleaseDC(NativeWindow&, DeviceContext dc) override { Record("ReleaseDC", {dc}); }
  RenderContext CreateContext(DeviceContext dc, const PixelFormatRequest&) override {
    // The label differs from the other overload's, so the log tells which of the two CreateContext
    // functions was used.
    return Record("CreateContext(request)", {dc}), RenderContext::kNone;
  }
  RenderContext CreateContext(DeviceContext dc) override {
    return Record("CreateContext", {dc}), script.rc;
  }
  bool MakeCurrent(DeviceContext dc, RenderContext rc) override {
    return Record("MakeCurrent", {dc, rc}), true;
  }
  bool DeleteContext(RenderContext rc) override { return Record("DeleteContext", {rc}), true; }
  bool ShareLists(RenderContext a, RenderContext b) override {
    return Record("ShareLists", {a, b}), true;
  }
  bool SwapBuffers(DeviceContext dc) override { return Record("SwapBuffers", {dc}), true; }
  void ResolveExtensions() override { Record("ResolveExtensions"); }
  DeviceContext GetCurrentDC() override { return Record("GetCurrentDC"), script.current_dc; }

  bool ChoosePixelFormat(DeviceContext dc, const int* ints, const float* floats,
                         unsigned max_formats, int* formats, unsigned* count) override {
    // The line holds only the plain arguments. The two attribute lists are checked through members
    // of their own.
    Record("ChoosePixelFormat", {dc, max_formats});
    // The list is pairs of key and value, ended by a 0 where a key would stand. Stepping by two
    // means a value of 0, as in the pair kDoubleBuffer, 0, does not end it early. The terminator
    // is not copied.
    for (const int* p = ints; *p != 0; p += 2) int_attribs.insert(int_attribs.end(), p, p + 2);
    first_float_attrib = floats[0];
    formats_zeroed = true;
    // Must run before the formats are written below. It reads max_formats entries, so the caller's
    // array needs at least that many, and a single nonzero entry makes the flag false for good.
    for (unsigned i = 0; i < max_formats; ++i) formats_zeroed &= formats[i] == 0;
    if (script.write_formats) {
      // A count of 3 writes 7, 8 and 9. The distinct values show which one the buffer takes:
      // CreatePbuffer is expected to receive 7, the first.
      for (unsigned i = 0; i < script.count; ++i) formats[i] = static_cast<int>(7 + i);
    }
    *count = script.count;
    // The count is filled in even when the choice fails, so a failed choice can still report 3
    // formats. The expected log for that case has no line about formats found.
    return script.choose_result;
  }
  PBufferHandle CreatePbuffer(DeviceContext dc, int format, int width, int height,
                              const int* attribs) override {
    Record("CreatePbuffer",
           {dc, static_cast<std::uintptr_t>(format), static_cast<std::uintptr_t>(width),
            static_cast<std::uintptr_t>(height)});
    // The same walk over pairs as in ChoosePixelFormat: the list must not be null and must end
    // with a 0 in a key's place.
    for (const int* p = attribs; *p != 0; p += 2) {
      pbuffer_attribs.insert(pbuffer_attribs.end(), p, p + 2);
    }
    return format == 0 ? PBufferHandle::kNone : script.pbuffer;  // a platform refuses format 0
  }
  bool QueryPbuffer(PBufferHandle pbuffer, int attribute, int* value) override {
    // Recording the attribute makes the order of the two queries, width and then height, part of
    // what a test can check.
    Record("QueryPbuffer", {pbuffer, static_cast<std::uintptr_t>(attribute)});
    // A size other than the requested one, so the log shows which it printed.
    *value = attribute == pfa::kPbufferWidth ? 1000 : 1001;
    return true;
  }
  DeviceContext GetPbufferDC(PBufferHandle pbuffer) override {
    return Record("GetPbufferDC", {pbuffer}), script.pbuffer_dc;
  }
  int ReleasePbufferDC(PBufferHandle pbuffer, DeviceContext dc) override {
    return Record("ReleasePbufferDC", {pbuffer, dc}), 1;
  }
  bool DestroyPbuffer(PBufferHandle pbuffer) override {
    return Record("DestroyPbuffer", {pbuffer}), true;
  }
  bool BindTexImage(PBufferHandle pbuffer, int buffer) override {
    return Record("BindTexImage", {pbuffer, static_cast<std::uintptr_t>(buffer)}),
           script.bind_result;
  }
  bool ReleaseTexImage(PBufferHandle pbuffer, int buffer) override {
    return Record("ReleaseTexImage", {pbuffer, static_cast<std::uintptr_t>(buffer)}),
           script.bind_result;
  }
  // Not recorded: a lookup, not a platform call.
  ImageOrientation BoundImageOrientation(PBufferHandle) override { return script.orientation; }
  const char* OffscreenUnavailableReason() override {
    return Record("OffscreenUnavailableReason"), script.reason;
  }

 private:
  void Record(const char* name, std::initializer_list<Arg> args = {}) {
    calls.push_back(Call(name, args));
  }
};

// These lines are compared whole, spelling and spacing included, so a change to the text of the
// log fails the construction test.
const std::string kCreating = "PixelBuffer->Creating->Width=1024 Height=768";
const std::string kGotDC = "PixelBuffer->wglGetCurrentDC->Obtained valid DC : 9223372036854775824";
const std::string kNoDC = "PixelBuffer->wglGetCurrentDC->Couldn't obtain valid device context";
const std::string kFound3 = "PixelBuffer->wglChoosePixelFormatARB->3 suitable pixelformats found";
// Finding 0 formats is logged like any other count and does not end construction. The failure
// appears one step later, as kNoHandle.
const std::string kFound0 = "PixelBuffer->wglChoosePixelFormatARB->0 suitable pixelformats found";
const std::string kNoFormat = "PixelBuffer->wglChoosePixelFormatARB->No suitable pixelformat found";
// The size printed is the one QueryPbuffer answers, 1000 by 1001, and not the 1024 by 768 that was
// asked for.
const std::string kCreated =
    "PixelBuffer->wglCreatePBufferARB->PixelBuffer successfully created.Received size : "
    "Width=1000 Height=1001";
const std::string kNoHandle = "PixelBuffer->wglCreatePBufferARB->Couldn't obtain valid handle";
const std::string kGotPbufferDC =
    "PixelBuffer->wglGetPBufferDCARB->Recieved valid DC for PBuffer : 9223372036854775856";
const std::string kNoPbufferDC =
    "PixelBuffer->wglGetPBufferDCARB->Couldn't obtain valid DC for PBuffer";
const std::string kGotRC =
    "PixelBuffer->wglCreateContext->Created rendercontext for PBuffer : 9223372036854775872";
const std::string kNoRC =
    "PixelBuffer->wglCreateContext->Couldn't create rendercontext for PBuffer";

// One scripted run and all it should leave behind: the log and three handles. A handle given as {}
// is zero, for a step that failed or was not reached.
struct ConstructionCase {
  const char* name;
  Script script;
  std::vector<std::string> log;
  PBufferHandle pbuffer;
  DeviceContext pbuffer_dc;
  RenderContext rc;
};

// Lets a case state only how it departs from the script in which every step succeeds. The
// parameter is a plain function pointer, so the lambdas passed in cannot capture anything.
Script With(void (*change)(Script&)) {
  Script s;
  change(s);
  return s;
}

const std::vector<ConstructionCase>& ConstructionCases() {
  // Built once, at the first call from a running test, when the strings above that it copies are
  // already initialised.
  static const std::vector<ConstructionCase> cases = {
      {"success",
       {},
       {kCreating, kGotDC, kFound3, kCreated, kGotPbufferDC, kGotRC},
       kPbuffer,
       kPbufferDC,
       kPbufferRC},
      {"no current DC",
       With([](Script& s) { s.current_dc = DeviceContext::kNone; }),
       {kCreating, kNoDC},
       {},
       {},
       {}},
      {"choice fails",
       With([](Script& s) { s.choose_result = false; }),
       {kCreating, kGotDC, kNoFormat},
       {},
       {},
       {}},
      // The layer's reason is not a step: the log keeps to the steps' lines.
      {"choice fails, with a reason",
       With([](Script& s) {
         s.choose_result = false;
         s.reason = "GLX_EXT_texture_from_pixmap is not available";
       }),
       {kCreating, kGotDC, kNoFormat},
       {},
       {},
       {}},
      {"no format found",
       With([](Script& s) {
         // The choice itself still succeeds, so construction goes on with the zeroed array.
         // CreatePbuffer then gets format 0 and the fake refuses it.
         s.count = 0;
         s.write_formats = false;
       }),
       {kCreating, kGotDC, kFound0, kNoHandle},
       {},
       {},
       {}},
      {"no pbuffer",
       With([](Script& s) { s.pbuffer = PBufferHandle::kNone; }),
       {kCreating, kGotDC, kFound3, kNoHandle},
       {},
       {},
       {}},
      {"no pbuffer DC",
       With([](Script& s) { s.pbuffer_dc = DeviceContext::kNone; }),
       {kCreating, kGotDC, kFound3, kCreated, kNoPbufferDC},
       kPbuffer,
       {},
       {}},
      {"no context",
       With([](Script& s) { s.rc = RenderContext::kNone; }),
       {kCreating, kGotDC, kFound3, kCreated, kGotPbufferDC, kNoRC},
       kPbuffer,
       kPbufferDC,
       {}},
  };
  return cases;
}

TEST(PixelBuffer, EachStepLogsAndKeepsWhatItObtained) {
  for (const ConstructionCase& c : ConstructionCases()) {
    SCOPED_TRACE(c.name);
    RecordingGL gl;
    // The layer has to outlive the buffer, because the buffer's destructor still calls it.
    FakeLayer layer(c.script);
    auto buffer = TPixelBuffer::Create(layer, 1024, 768, kWindowDC, kWindowRC);

    // Create returns a buffer even when a step fails. The failure is read from where the log stops
    // and from Complete, not from a null pointer or an exception.
    EXPECT_EQ(buffer->Log(), c.log);
    EXPECT_EQ(buffer->FPBuffer(), c.pbuffer);
    EXPECT_EQ(buffer->FPBufferDC(), c.pbuffer_dc);
    EXPECT_EQ(buffer->FPBufferRC(), c.rc);
    // The buffer keeps the size it was asked for, although the layer reported 1000 by 1001 and the
    // log printed that.
    EXPECT_EQ(buffer->FWidth(), 1024u);
    EXPECT_EQ(buffer->FHeight(), 768u);
    EXPECT_EQ(buffer->Complete(), c.rc != RenderContext::kNone);
    // The texture is made only once the context exists, and the new context is not made current.
    EXPECT_EQ(buffer->FTexture(), c.rc != RenderContext::kNone ? 1u : 0u);
    EXPECT_EQ(gl.calls.empty(), c.rc == RenderContext::kNone);
    // rfind with position 0 can match only at the start of the string, so this is a prefix test
    // that holds whatever handles follow the name.
    for (const std::string& call : layer.calls) EXPECT_NE(call.rfind("MakeCurrent", 0), 0u);

    layer.calls.clear();
    buffer.reset();
    // Teardown runs against the order of creation and skips nothing. For a buffer that got no
    // current device context the expected lines are "DeleteContext 0", "ReleasePbufferDC 0 0" and
    // "DestroyPbuffer 0".
    EXPECT_EQ(layer.calls,
              (std::vector<std::string>{Call("DeleteContext", {c.rc}),
                                        Call("ReleasePbufferDC", {c.pbuffer, c.pbuffer_dc}),
                                        Call("DestroyPbuffer", {c.pbuffer})}));
  }
}

TEST(PixelBuffer, AsksThePlatformOnTheCurrentDCWithTheFixedLists) {
  RecordingGL gl;
  FakeLayer layer;
  auto buffer = TPixelBuffer::Create(layer, 1024, 768, kWindowDC, kWindowRC);

  // The choice and the pbuffer use the current device context, not the one passed to Create, while
  // the rendering context is made on the pbuffer's own. Comparing the whole list also rules out
  // extra calls, such as asking for a reason after success.
  EXPECT_EQ(layer.calls, (std::vector<std::string>{
                             "GetCurrentDC",
                             Call("ChoosePixelFormat", {kCurrentDC, 65}),
                             Call("CreatePbuffer", {kCurrentDC, 7, 1024, 768}),
                             Call("QueryPbuffer", {kPbuffer, pfa::kPbufferWidth}),
                             Call("QueryPbuffer", {kPbuffer, pfa::kPbufferHeight}),
                             Call("GetPbufferDC", {kPbuffer}),
                             Call("CreateContext", {kPbufferDC}),
                         }));
  // The order of the pairs counts as well as their values. The last pair ends in 0, which is an
  // explicit value and not the terminator.
  EXPECT_EQ(layer.int_attribs,
            (std::vector<int>{pfa::kSupportOpenGL, 1, pfa::kDrawToPbuffer, 1, pfa::kColorBits, 24,
                              pfa::kAlphaBits, 8, pfa::kDepthBits, 24, pfa::kDoubleBuffer, 0}));
  EXPECT_EQ(layer.first_float_attrib, 0.0f);
  EXPECT_TRUE(layer.formats_zeroed);
  EXPECT_EQ(layer.pbuffer_attribs, (std::vector<int>{pfa::kTextureFormat, pfa::kTextureRGBA,
                                                     pfa::kTextureTarget, pfa::kTexture2D}));
}

TEST(PixelBuffer, MakesItsTextureInTheCallersContext) {
  RecordingGL gl;
  FakeLayer layer;
  auto buffer = TPixelBuffer::Create(layer, 1024, 768, kWindowDC, kWindowRC);

  // An assertion and not an expectation, since the lines below index into the calls and would run
  // past the end of a shorter list.
  ASSERT_EQ(gl.Names(),
            (std::vector<std::string>{"glGenTextures", "glBindTexture", "glTexParameterf",
                                      "glTexParameterf", "glTexParameterf", "glTexParameterf"}));
  EXPECT_EQ(gl.calls[0].args[0], 1.0);
  // The recorder keeps arguments as doubles, so the expected enums and the texture name 1 are
  // compared as doubles too.
  EXPECT_EQ(gl.calls[1].args, (std::vector<double>{GL_TEXTURE_2D, 1.0}));
  const std::vector<std::vector<double>> params = {
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, 33071.0},
      {GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, 33071.0},
      {GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, 9729.0},
      {GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 9729.0},
  };
  // The offset of 2 skips glGenTextures and glBindTexture, so params[0] is compared with calls[2].
  for (std::size_t i = 0; i < params.size(); ++i) EXPECT_EQ(gl.calls[2 + i].args, params[i]);
}

TEST(PixelBuffer, OperationsPassTheirHandlesAsTheyAre) {
  struct Case {
    const char* name;
    Script script;
    PBufferHandle pbuffer;
    DeviceContext pbuffer_dc;
    RenderContext rc;
  };
  const Case cases[] = {
      {"built", {}, kPbuffer, kPbufferDC, kPbufferRC},
      {"partly built", With([](Script& s) { s.pbuffer = PBufferHandle::kNone; }), {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingGL gl;
    FakeLayer layer(c.script);
    auto buffer = TPixelBuffer::Create(layer, 1024, 768, kWindowDC, kWindowRC);
    // Drops the calls made by Create, leaving only those of the four operations below.
    layer.calls.clear();

    buffer->MakeCurrent();
    // Goes back to the pair passed to Create, not to the device context that was current during
    // construction.
    buffer->RestoreContext();
    buffer->BindTexture();
    buffer->ReleaseTexture();
    // The buffer does not check its handles first. When partly built it still makes all four
    // calls, with zeros, and leaves the answer to the layer.
    EXPECT_EQ(layer.calls, (std::vector<std::string>{
                               Call("MakeCurrent", {c.pbuffer_dc, c.rc}),
                               Call("MakeCurrent", {kWindowDC, kWindowRC}),
                               Call("BindTexImage", {c.pbuffer, pfa::kFrontLeft}),
                               Call("ReleaseTexImage", {c.pbuffer, pfa::kFrontLeft}),
                           }));
  }
}

// The layer only says how the bound image's rows run; the buffer turns a top-down image upright
// with the texture matrix while it is bound, in the caller's context, keeping the matrix mode.
TEST(PixelBuffer, ATopDownImageIsTurnedUprightWhileBound) {
  // Column by column, as glLoadMatrixf takes it: s stays as it is and t becomes 1 - t. A t of 0.25
  // turns into -0.25 + 1 = 0.75, and 0 and 1 change places.
  const std::vector<double> flip = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
  struct Case {
    const char* name;
    Script script;
    bool turned;
  };
  const Case cases[] = {
      {"top down", With([](Script& s) { s.orientation = ImageOrientation::kTopDown; }), true},
      {"bottom up", {}, false},
      {"top down, bind refused", With([](Script& s) {
         // The orientation alone must not turn anything: with the bind refused there is no bound
         // image, so the texture matrix has to stay untouched on both bind and release.
         s.orientation = ImageOrientation::kTopDown;
         s.bind_result = false;
       }),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeLayer layer(c.script);
    RecordingGL gl;
    auto buffer = TPixelBuffer::Create(layer, 64, 64, kWindowDC, kWindowRC);
    // Removes the calls that created the texture, so that the copy taken after BindTexture holds
    // that operation's calls alone.
    gl.calls.clear();
    buffer->BindTexture();
    const std::vector<GLCall> bind = gl.calls;
    gl.calls.clear();
    buffer->ReleaseTexture();
    const std::vector<GLCall> release = gl.calls;
    if (!c.turned) {
      EXPECT_TRUE(bind.empty());
      EXPECT_TRUE(release.empty());
      continue;
    }
    // The recorder answers GL_MATRIX_MODE with 0: that mode is put back.
    const auto names = [](const std::vector<GLCall>& calls) {
      std::vector<std::string> out;
      for (const GLCall& call : calls) out.push_back(call.name);
      return out;
    };
    // The order matters: the mode is read before it is changed, and the matrix is loaded only once
    // GL_TEXTURE is selected, or it would replace a matrix of the caller's mode.
    ASSERT_EQ(names(bind), (std::vector<std::string>{"glGetIntegerv", "glMatrixMode",
                                                     "glLoadMatrixf", "glMatrixMode"}));
    EXPECT_EQ(bind[0].args[0], GL_MATRIX_MODE);
    EXPECT_EQ(bind[1].args, (std::vector<double>{GL_TEXTURE}));
    EXPECT_EQ(bind[2].args, flip);
    EXPECT_EQ(bind[3].args, (std::vector<double>{0}));
    // Release loads the identity. It does not bring back a texture matrix that the caller had set
    // before binding.
    ASSERT_EQ(names(release), (std::vector<std::string>{"glGetIntegerv", "glMatrixMode",
                                                        "glLoadIdentity", "glMatrixMode"}));
    EXPECT_EQ(release[1].args, (std::vector<double>{GL_TEXTURE}));
    EXPECT_EQ(release[3].args, (std::vector<double>{0}));
  }
}

TEST(PixelBuffer, NegativeSizeThrowsBeforeAnythingHappens) {
  // The first two pairs make one side negative at a time, so checking only the width or only the
  // height would not pass. INT_MIN covers the far end of the range.
  const int sizes[][2] = {{-1, 768}, {1024, -1}, {INT_MIN, INT_MIN}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size[0]) + " x " + std::to_string(size[1]));
    RecordingGL gl;
    FakeLayer layer;
    EXPECT_THROW(TPixelBuffer::Create(layer, size[0], size[1], kWindowDC, kWindowRC),
                 std::out_of_range);
    // Both recorders are empty, so the size is checked before even GetCurrentDC is called, and
    // there is nothing to undo when the exception leaves Create.
    EXPECT_TRUE(layer.calls.empty());
    EXPECT_TRUE(gl.calls.empty());
  }
}

TEST(PixelBuffer, ZeroSizeIsNotRefused) {
  RecordingGL gl;
  FakeLayer layer;
  auto buffer = TPixelBuffer::Create(layer, 0, 0, kWindowDC, kWindowRC);
  // Only a negative size throws. Zero gets as far as the first log line, and the test says nothing
  // about the later steps.
  EXPECT_EQ(buffer->Log().front(), "PixelBuffer->Creating->Width=0 Height=0");
}

}  // namespace
