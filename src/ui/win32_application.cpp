// The application object on Win32: the message loop as the form's handlers expect it, one
// message per turn and the idle handler whenever none is pending.
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/wgl_context_layer.h"
#include "ui/application.h"

namespace Application {
namespace {

IdleHandler idle_handler = nullptr;
void* idle_data = nullptr;
bool terminated = false;

}  // namespace

bool Initialize() { return true; }

// Takes the arguments as UTF-16 from Windows and returns them as UTF-8. The pointers lead into the
// static vectors, so a second call invalidates the first result.
Arguments ProgramArguments(int argc, char** argv) {
  static std::vector<std::string> texts;
  static std::vector<const char*> values;
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return {argc, argv};
  texts.assign(static_cast<std::size_t>(count), std::string());
  for (int i = 0; i < count; ++i) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, nullptr, 0, nullptr, nullptr);
    // The size counts the closing zero: "é" gives 3 and ends as 2 bytes. A failed (0) or empty (1)
    // argument keeps its place as an empty string.
    if (size <= 1) continue;
    std::string& text = texts[static_cast<std::size_t>(i)];
    text.resize(static_cast<std::size_t>(size));
    WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, text.data(), size, nullptr, nullptr);
    text.resize(static_cast<std::size_t>(size - 1));
  }
  LocalFree(wide);
  values.clear();
  for (const std::string& text : texts) values.push_back(text.c_str());
  return {count, values.data()};
}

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
      // While done stays false the loop goes straight on to its next turn; a handler that sets it
      // true lets the loop sleep until a message comes.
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
      // PeekMessageW has taken WM_QUIT off the queue, so this flag is what tells Run to stop.
      terminated = true;
      break;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void PostQuitMessage() {
  ::PostQuitMessage(0);
  // Set at once, so that Terminated is true before the loop meets WM_QUIT.
  terminated = true;
}

bool Terminated() { return terminated; }

// Wraps to 0 after about 49.7 days of system uptime.
std::uint32_t GetTickCount() { return ::GetTickCount(); }

}  // namespace Application
