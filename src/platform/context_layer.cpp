#include "platform/context_layer.h"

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
