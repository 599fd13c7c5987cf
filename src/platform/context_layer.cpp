#include "platform/context_layer.h"

#include <cstring>

RenderContext CreateRenderingContext(ContextLayer& layer, DeviceContext dc,
                                     const PixelFormatRequest& request) {
  if (dc == DeviceContext::kNone) return RenderContext::kNone;
  return layer.CreateContext(dc, request);
}

bool ActivateRenderingContext(ContextLayer& layer, DeviceContext dc, RenderContext rc) {
  if (!layer.MakeCurrent(dc, rc)) return false;
  layer.ResolveExtensions();
  return true;
}

void DeactivateRenderingContext(ContextLayer& layer) {
  layer.MakeCurrent(DeviceContext::kNone, RenderContext::kNone);
}

bool ListsExtension(const char* list, const char* name) {
  if (list == nullptr) return false;
  const std::size_t length = std::strlen(name);
  for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
    const bool starts = p == list || p[-1] == ' ';
    const bool ends = p[length] == ' ' || p[length] == '\0';
    if (starts && ends) return true;
  }
  return false;
}
