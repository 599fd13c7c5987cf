// The application object on Win32: the message loop as the form's handlers expect it, one
// message per turn and the idle handler whenever none is pending.
#include <windows.h>

#include "platform/wgl_context_layer.h"
#include "ui/application.h"

namespace Application {
namespace {

IdleHandler idle_handler = nullptr;
void* idle_data = nullptr;
bool terminated = false;

}  // namespace

bool Initialize() { return true; }

std::unique_ptr<ContextLayer> CreateContextLayer() { return std::make_unique<WglContextLayer>(); }

void SetOnIdle(IdleHandler handler, void* data) {
  idle_handler = handler;
  idle_data = data;
}

void Run() {
  MSG message;
  while (!terminated) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) break;
      TranslateMessage(&message);
      DispatchMessageW(&message);
      continue;
    }
    bool done = true;
    if (idle_handler != nullptr) {
      done = false;
      idle_handler(idle_data, done);
    }
    if (done) WaitMessage();
  }
  terminated = true;
}

void ProcessMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      terminated = true;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void PostQuitMessage() {
  ::PostQuitMessage(0);
  terminated = true;
}

bool Terminated() { return terminated; }

std::uint32_t GetTickCount() { return ::GetTickCount(); }

}  // namespace Application
