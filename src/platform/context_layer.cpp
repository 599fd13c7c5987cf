/*
 * Brings a GL context into use through whichever ContextLayer it is given. A context is created
 * for a device context, then activated: made current, tested for a GL version, and only then given
 * its extension entry points. A failed test leaves its step and reason in the layer.
 */
#include "platform/context_layer.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "gl/gl_api.h"

RenderContext CreateRenderingContext(ContextLayer& layer, DeviceContext dc,
                                     const PixelFormatRequest& request) {
  if (dc == DeviceContext::kNone) return RenderContext::kNone;
  return layer.CreateContext(dc, request);
}

void ContextLayer::NoteFailure(ContextStep step, const char* format, ...) {
  failure_.step = step;
  const int prefix = std::snprintf(failure_.reason, sizeof failure_.reason, "%s: ", PlatformName());
  // "GLX: " takes 5 bytes, which leaves 507 of the 512 for the text and its terminator; longer
  // text is cut.
  if (prefix < 0 || static_cast<std::size_t>(prefix) >= sizeof failure_.reason) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(failure_.reason + prefix, sizeof failure_.reason - prefix, format, args);
  va_end(args);
}

namespace {

const char* GlString(GLenum name) {
  const GLubyte* text = gl::glGetString(name);
  return text == nullptr ? "" : reinterpret_cast<const char*>(text);
}

}  // namespace

bool ActivateRenderingContext(ContextLayer& layer, DeviceContext dc, RenderContext rc) {
  if (!layer.MakeCurrent(dc, rc)) return false;
  // A context that is current but names no GL version draws nothing and answers every query
  // with 0 (an indirect context on a server without indirect GL): as good as no context.
  if (*GlString(GL_VERSION) == '\0') {
    // Noted before the context is dropped, since glGetString needs it current to name the renderer
    // and vendor.
    layer.NoteFailure(ContextStep::kNoRendering,
                      "glGetString(GL_VERSION) is empty in the context made current "
                      "(GL_RENDERER \"%s\", GL_VENDOR \"%s\"): it cannot draw",
                      GlString(GL_RENDERER), GlString(GL_VENDOR));
    DeactivateRenderingContext(layer);
    return false;
  }
  layer.ResolveExtensions();
  return true;
}

void DeactivateRenderingContext(ContextLayer& layer) {
  layer.MakeCurrent(DeviceContext::kNone, RenderContext::kNone);
}

bool ListsExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  // A hit inside a longer name is passed over: for "GL_EXT_texture" in "GL_EXT_texture3D
  // GL_EXT_texture", the first hit is followed by '3' and fails, the second ends the list and
  // counts.
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == ' ' || p[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}
