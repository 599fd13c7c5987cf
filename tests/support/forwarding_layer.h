// A context layer that hands every call to another one and writes down what was called, so a
// test can run the real GLX layer and still see the order of the platform calls, or change
// what one call answers.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/context_layer.h"

// Each recorded override appends its name through Note and then calls the same method on inner_,
// so a call that fails is in the list too. Arguments and results pass through unchanged. A derived
// class can override one method, using Note and inner_ to keep the record while giving its own
// answer. Calls the inner layer makes on itself do not come through here and leave no entry.
class ForwardingLayer : public ContextLayer {
 public:
  // Only a reference is kept, so the inner layer must outlive this object.
  explicit ForwardingLayer(ContextLayer& inner) : inner_(inner) {}

  // The names of the calls made so far, in order.
  std::vector<std::string> calls;

  const char* PlatformName() const override { return inner_.PlatformName(); }
  // The failure record lives in the inner layer alone; NoteFailure below writes to that same one,
  // so the two stay in step.
  const ContextFailure& LastFailure() const override { return inner_.LastFailure(); }
  void NoteFailure(ContextStep step, const char* format, ...) override
      __attribute__((format(printf, 3, 4))) {
    // A variadic call cannot hand its "..." on to another one, so the text is formatted here
    // first. The buffer has the size of the reason field, and vsnprintf cuts longer text and still
    // terminates it.
    char text[sizeof(ContextFailure::reason)];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes as an argument, not as the format: "50%%" has become "50%" by now,
    // and a second formatting would read that percent sign as a conversion.
    inner_.NoteFailure(step, "%s", text);
  }
  int ScreenBitsPerPixel() override {
    // The comma operator runs Note first and returns the value of the inner call.
    return Note("ScreenBitsPerPixel"), inner_.ScreenBitsPerPixel();
  }
  DeviceContext GetDC(NativeWindow& window) override { return Note("GetDC"), inner_.GetDC(window); }
  void ReleaseDC(NativeWindow& window, DeviceContext dc) override {
    Note("ReleaseDC");
    inner_.ReleaseDC(window, dc);
  }
  RenderContext CreateContext(DeviceContext dc, const PixelFormatRequest& request) override {
    return Note("CreateContext"), inner_.CreateContext(dc, request);
  }
  // Both overloads record the same name, so the list does not tell which was called.
  RenderContext CreateContext(DeviceContext dc) override {
    return Note("CreateContext"), inner_.CreateContext(dc);
  }
  bool MakeCurrent(DeviceContext dc, RenderContext rc) override {
    // Releasing the current context gets a name of its own, chosen by rc alone; dc plays no part.
    return Note(rc == RenderContext::kNone ? "MakeCurrent(none)" : "MakeCurrent"),
           inner_.MakeCurrent(dc, rc);
  }
  bool DeleteContext(RenderContext rc) override {
    return Note("DeleteContext"), inner_.DeleteContext(rc);
  }
  bool ShareLists(RenderContext first, RenderContext second) override {
    return Note("ShareLists"), inner_.ShareLists(first, second);
  }
  bool SwapBuffers(DeviceContext dc) override {
    return Note("SwapBuffers"), inner_.SwapBuffers(dc);
  }
  void ResolveExtensions() override {
    Note("ResolveExtensions");
    inner_.ResolveExtensions();
  }
  DeviceContext GetCurrentDC() override { return Note("GetCurrentDC"), inner_.GetCurrentDC(); }
  // The inner layer writes formats and count straight into the caller's storage.
  bool ChoosePixelFormat(DeviceContext dc, const int* int_attribs, const float* float_attribs,
                         unsigned max_formats, int* formats, unsigned* count) override {
    Note("ChoosePixelFormat");
    return inner_.ChoosePixelFormat(dc, int_attribs, float_attribs, max_formats, formats, count);
  }
  PBufferHandle CreatePbuffer(DeviceContext dc, int format, int width, int height,
                              const int* attribs) override {
    return Note("CreatePbuffer"), inner_.CreatePbuffer(dc, format, width, height, attribs);
  }
  bool QueryPbuffer(PBufferHandle pbuffer, int attribute, int* value) override {
    return Note("QueryPbuffer"), inner_.QueryPbuffer(pbuffer, attribute, value);
  }
  DeviceContext GetPbufferDC(PBufferHandle pbuffer) override {
    return Note("GetPbufferDC"), inner_.GetPbufferDC(pbuffer);
  }
  int ReleasePbufferDC(PBufferHandle pbuffer, DeviceContext dc) override {
    return Note("ReleasePbufferDC"), inner_.ReleasePbufferDC(pbuffer, dc);
  }
  bool DestroyPbuffer(PBufferHandle pbuffer) override {
    return Note("DestroyPbuffer"), inner_.DestroyPbuffer(pbuffer);
  }
  bool BindTexImage(PBufferHandle pbuffer, int buffer) override {
    return Note("BindTexImage"), inner_.BindTexImage(pbuffer, buffer);
  }
  bool ReleaseTexImage(PBufferHandle pbuffer, int buffer) override {
    return Note("ReleaseTexImage"), inner_.ReleaseTexImage(pbuffer, buffer);
  }
  // Not written down: a lookup in the layer, no platform call.
  ImageOrientation BoundImageOrientation(PBufferHandle pbuffer) override {
    return inner_.BoundImageOrientation(pbuffer);
  }
  const char* OffscreenUnavailableReason() override { return inner_.OffscreenUnavailableReason(); }

 protected:
  // The name is copied into a std::string, so the pointer need only be valid during the call.
  void Note(const char* name) { calls.emplace_back(name); }
  ContextLayer& inner_;
};
