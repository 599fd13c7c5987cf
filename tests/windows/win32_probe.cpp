// Reads what a Windows program shows through the Win32 API, for the end-to-end tests that run
// lorvane.exe under Wine: they see pixels and send input through the X server, and ask this
// probe, run in the same Wine prefix, what only Win32 knows.
//   win32_probe window TEXT  the first top-level window whose caption contains TEXT: its
//                            caption, whether it is maximised, its client area on the screen,
//                            its outer rectangle and its child windows
//   win32_probe close TEXT   closes that window as its close button does
//   win32_probe restore TEXT restores that window as its restore button does
//   win32_probe box TITLE    the message box of that title: its text, icon and buttons; then
//                            presses its OK button
// Prints "name=value" lines (UTF-8); exits 0, or 2 when no such window is shown.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  char out[1024];
  const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, nullptr, nullptr);
  return n > 0 ? std::string(out, static_cast<std::size_t>(n - 1)) : std::string();
}

std::string TextOf(HWND hwnd) {
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  return Utf8(text);
}

std::string ClassOf(HWND hwnd) {
  wchar_t name[128] = {};
  GetClassNameW(hwnd, name, 128);
  return Utf8(name);
}

struct Search {
  std::wstring part;
  bool exact = false;
  HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM data) {
  Search& search = *reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(hwnd)) return TRUE;
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  const bool match =
      search.exact ? search.part == text : std::wcsstr(text, search.part.c_str()) != nullptr;
  if (!match) return TRUE;
  search.found = hwnd;
  return FALSE;
}

HWND FindShown(const char* text, bool exact) {
  Search search;
  wchar_t wide[256] = {};
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, 256);
  search.part = wide;
  search.exact = exact;
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CALLBACK PrintChild(HWND child, LPARAM) {
  RECT r{};
  GetWindowRect(child, &r);
  const LONG style = GetWindowLongW(child, GWL_STYLE);
  std::printf("child=%s|%s|%d|%ld,%ld,%ld,%ld|%08lx\n", ClassOf(child).c_str(),
              TextOf(child).c_str(), IsWindowVisible(child) ? 1 : 0, r.left, r.top,
              r.right - r.left, r.bottom - r.top, static_cast<unsigned long>(style));
  return TRUE;
}

int Window(const char* text) {
  const HWND hwnd = FindShown(text, false);
  if (hwnd == nullptr) return 2;
  RECT client{};
  GetClientRect(hwnd, &client);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  std::printf("caption=%s\n", TextOf(hwnd).c_str());
  std::printf("zoomed=%d\n", IsZoomed(hwnd) ? 1 : 0);
  std::printf("client=%ld,%ld,%ld,%ld\n", origin.x, origin.y, client.right, client.bottom);
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  std::printf("outer=%ld,%ld,%ld,%ld\n", outer.left, outer.top, outer.right - outer.left,
              outer.bottom - outer.top);
  EnumChildWindows(hwnd, PrintChild, 0);
  return 0;
}

int Close(const char* text) {
  const HWND hwnd = FindShown(text, false);
  if (hwnd == nullptr) return 2;
  PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  return 0;
}

int Restore(const char* text) {
  const HWND hwnd = FindShown(text, false);
  if (hwnd == nullptr) return 2;
  PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
  return 0;
}

int Box(const char* title) {
  const HWND box = FindShown(title, true);
  if (box == nullptr) return 2;
  std::printf("title=%s\n", TextOf(box).c_str());
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const std::string kind = ClassOf(child);
    const LONG style = GetWindowLongW(child, GWL_STYLE);
    if (kind == "Button") {
      std::printf("button=%s\n", TextOf(child).c_str());
    } else if (kind == "Static" && (style & SS_TYPEMASK) == SS_ICON) {
      std::printf("icon=%d\n", SendMessageW(child, STM_GETICON, 0, 0) != 0 ? 1 : 0);
    } else if (kind == "Static" && !TextOf(child).empty()) {
      std::printf("text=%s\n", TextOf(child).c_str());
    }
  }
  std::fflush(stdout);
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: win32_probe window|close|restore|box TEXT\n");
    return 1;
  }
  if (std::strcmp(argv[1], "window") == 0) return Window(argv[2]);
  if (std::strcmp(argv[1], "close") == 0) return Close(argv[2]);
  if (std::strcmp(argv[1], "restore") == 0) return Restore(argv[2]);
  if (std::strcmp(argv[1], "box") == 0) return Box(argv[2]);
  return 1;
}
