// The application object on Win32: the message loop as the form's handlers expect it, the
// messages pending answered each turn, then the idle handler.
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

// The longest a turn answers messages before the idle handler draws: a frame at the timer's
// 20 ms.
constexpr DWORD kTurnMs = 20;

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

// Takes the first message of this kind off the queue, ahead of the others, and answers it.
bool AnswerFirst(UINT kind) {
  MSG message;
  if (!PeekMessageW(&message, nullptr, kind, kind, PM_REMOVE)) return false;
  TranslateMessage(&message);
  DispatchMessageW(&message);
  return true;
}

void Run() {
  MSG message;
  while (!terminated) {
    // Posted messages come before a timer's tick, and a close comes after everything posted
    // ahead of it: under a flood another program posts, the timer would never tick and a close
    // would wait for seconds. So each turn takes one of each ahead of the rest: the window
    // manager's close (WM_SYSCOMMAND), a close, the due tick.
    for (const UINT kind : {WM_SYSCOMMAND, WM_CLOSE, WM_TIMER}) {
      if (terminated) break;
      AnswerFirst(kind);
    }
    // Then what is pending, for at most a frame's worth of time: the idle handler runs only
    // when no message is pending, and a flood never leaves the queue empty.
    const DWORD start = ::GetTickCount();
    bool pending = false;
    while (!terminated && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        terminated = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (::GetTickCount() - start >= kTurnMs) {
        pending = true;
        break;
      }
    }
    if (terminated) break;
    bool done = true;
    if (idle_handler != nullptr) {
      done = false;
      idle_handler(idle_data, done);
    }
    // Only with the queue answered: WaitMessage waits for a message newer than those seen.
    if (done && !pending) WaitMessage();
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
