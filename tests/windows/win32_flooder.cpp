// Another program's flood of posted messages, for the tests that run lorvane.exe under Wine:
//   win32_flooder KIND TEXT MS [CLOSE_AT]
// posts messages of one kind to the first shown top-level window whose caption contains TEXT,
// about ten thousand a second for MS milliseconds: paint (WM_PAINT), size (WM_SIZE with sizes
// of its own), move (WM_MOUSEMOVE over the client area) or mix (the three in turn). With
// CLOSE_AT, it posts WM_CLOSE that many milliseconds in and floods on. It says "flooding" once
// it has begun and "close posted" when it has posted the close; it ends early once the window
// is gone ("window gone after N ms", status 0), else after MS ("flood ended", status 3).
// Status 2 when there is no such window.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

struct Search {
  wchar_t part[256] = {};
  HWND found = nullptr;
};

BOOL CALLBACK Visit(HWND hwnd, LPARAM data) {
  Search& search = *reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(hwnd)) return TRUE;
  wchar_t text[512] = {};
  GetWindowTextW(hwnd, text, 512);
  if (std::wcsstr(text, search.part) == nullptr) return TRUE;
  search.found = hwnd;
  return FALSE;
}

double Milliseconds(LARGE_INTEGER start, LARGE_INTEGER frequency) {
  LARGE_INTEGER now;
  QueryPerformanceCounter(&now);
  return static_cast<double>(now.QuadPart - start.QuadPart) * 1000.0 /
         static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: win32_flooder paint|size|move|mix TEXT MS [CLOSE_AT]\n");
    return 1;
  }
  const char* kind = argv[1];
  Search search;
  MultiByteToWideChar(CP_UTF8, 0, argv[2], -1, search.part, 256);
  const double flood_ms = std::atof(argv[3]);
  const double close_at = argc == 5 ? std::atof(argv[4]) : -1;
  EnumWindows(Visit, reinterpret_cast<LPARAM>(&search));
  const HWND window = search.found;
  if (window == nullptr) return 2;
  RECT client{};
  GetClientRect(window, &client);
  const int width = client.right > 1 ? client.right : 2,
            height = client.bottom > 1 ? client.bottom : 2;

  constexpr double kPerMs = 10;  // ten thousand a second
  LARGE_INTEGER frequency, start;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&start);
  std::printf("flooding\n");
  std::fflush(stdout);
  long posted = 0, refused = 0;
  bool closed = false;
  unsigned seed = 1;
  for (;;) {
    const double elapsed = Milliseconds(start, frequency);
    if (!IsWindow(window)) {
      std::printf("window gone after %.0f ms, %ld posted, %ld refused\n", elapsed, posted, refused);
      return 0;
    }
    if (elapsed >= flood_ms) break;
    if (close_at >= 0 && !closed && elapsed >= close_at) {
      closed = PostMessageW(window, WM_CLOSE, 0, 0) != FALSE;
      if (closed) {
        std::printf("close posted at %.0f ms\n", elapsed);
        std::fflush(stdout);
      }
    }
    while (posted + refused < elapsed * kPerMs) {
      seed = seed * 1103515245u + 12345u;
      const int x = static_cast<int>((seed >> 8) % static_cast<unsigned>(width));
      const int y = static_cast<int>((seed >> 4) % static_cast<unsigned>(height));
      const char which = std::strcmp(kind, "mix") == 0 ? "psm"[(posted + refused) % 3] : kind[0];
      BOOL ok = FALSE;
      switch (which) {
        case 'p':
          ok = PostMessageW(window, WM_PAINT, 0, 0);
          break;
        case 's':
          ok = PostMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(x + 1, y + 1));
          break;
        default:
          ok = PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
          break;
      }
      if (ok) {
        ++posted;
      } else {
        ++refused;
      }
    }
    Sleep(1);
  }
  std::printf("flood ended, %ld posted, %ld refused\n", posted, refused);
  return 3;
}
