// Reads what a Windows program shows through the Win32 API, for the end-to-end tests that run
// lorvane.exe under Wine: they see pixels and send input through the X server, and ask this
// probe, run in the same Wine prefix, what only Win32 knows.
//   win32_probe window TEXT  the first top-level window whose caption contains TEXT: its
//                            caption, whether it is maximised, its client area on the screen,
//                            its outer rectangle, its child windows and the system's face
//                            colour (COLOR_BTNFACE) as red,green,blue
//   win32_probe close TEXT   closes that window as its close button does
//   win32_probe restore TEXT restores that window as its restore button does
//   win32_probe box TITLE    the message box of that title: its text, icon and buttons (with
//                            their size); then presses its OK button
//   win32_probe version FILE the version resource of a program: its fixed file and product
//                            versions and its US English strings
//   win32_probe manifest FILE the program's embedded manifest, as it stands
//   win32_probe shortcut FILE a .lnk: its target, arguments, working folder, icon and comment
//   win32_probe menu TEXT    whether a menu is open (a shown window of the popup menu class);
//                            TEXT is not used
// Prints "name=value" lines (UTF-8); exits 0, or 2 when no such window is shown.
#include <windows.h>
// After windows.h, which they need.
#include <objbase.h>
#include <shlobj.h>

#include <cstdint>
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
  // Under Wine, the X window that stands for it; 0 on Windows and once that X window is gone.
  std::printf("xwindow=%lx\n", static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(
                                   GetPropW(hwnd, L"__wine_x11_whole_window"))));
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  std::printf("face=%d,%d,%d\n", GetRValue(face), GetGValue(face), GetBValue(face));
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

int Menu() {
  const HWND menu = FindWindowW(L"#32768", nullptr);
  return menu != nullptr && IsWindowVisible(menu) ? 0 : 2;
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
      RECT r{};
      GetWindowRect(child, &r);
      std::printf("button_size=%ld,%ld\n", r.right - r.left, r.bottom - r.top);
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

std::wstring Wide(const char* text) {
  wchar_t wide[MAX_PATH] = {};
  MultiByteToWideChar(CP_UTF8, 0, text, -1, wide, MAX_PATH);
  return wide;
}

int Version(const char* file) {
  const std::wstring path = Wide(file);
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
  if (size == 0) return 2;
  std::string data(size, '\0');
  if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return 2;
  void* value = nullptr;
  UINT length = 0;
  if (VerQueryValueW(data.data(), L"\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO)) {
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    std::printf("fixed_file=%lu.%lu.%lu.%lu\n", fixed->dwFileVersionMS >> 16,
                fixed->dwFileVersionMS & 0xffff, fixed->dwFileVersionLS >> 16,
                fixed->dwFileVersionLS & 0xffff);
    std::printf("fixed_product=%lu.%lu.%lu.%lu\n", fixed->dwProductVersionMS >> 16,
                fixed->dwProductVersionMS & 0xffff, fixed->dwProductVersionLS >> 16,
                fixed->dwProductVersionLS & 0xffff);
  }
  for (const wchar_t* name :
       {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
        L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    if (VerQueryValueW(data.data(), query.c_str(), &value, &length) && length > 0) {
      std::printf("%s=%s\n", Utf8(name).c_str(), Utf8(static_cast<const wchar_t*>(value)).c_str());
    }
  }
  return 0;
}

int Manifest(const char* file) {
  const HMODULE module = LoadLibraryExW(Wide(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (module == nullptr) return 2;
  const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  const HGLOBAL loaded = resource != nullptr ? LoadResource(module, resource) : nullptr;
  if (loaded == nullptr) return 2;
  std::fwrite(LockResource(loaded), 1, SizeofResource(module, resource), stdout);
  return 0;
}

int Shortcut(const char* file) {
  if (FAILED(CoInitialize(nullptr))) return 2;
  IShellLinkW* link = nullptr;
  IPersistFile* persist = nullptr;
  int status = 2;
  if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                 reinterpret_cast<void**>(&link))) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist))) &&
      SUCCEEDED(persist->Load(Wide(file).c_str(), STGM_READ))) {
    wchar_t text[MAX_PATH] = {};
    link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    std::printf("target=%s\n", Utf8(text).c_str());
    link->GetArguments(text, MAX_PATH);
    std::printf("arguments=%s\n", Utf8(text).c_str());
    link->GetWorkingDirectory(text, MAX_PATH);
    std::printf("folder=%s\n", Utf8(text).c_str());
    int index = 0;
    link->GetIconLocation(text, MAX_PATH, &index);
    std::printf("icon=%s,%d\n", Utf8(text).c_str(), index);
    link->GetDescription(text, MAX_PATH);
    std::printf("comment=%s\n", Utf8(text).c_str());
    status = 0;
  }
  if (persist != nullptr) persist->Release();
  if (link != nullptr) link->Release();
  CoUninitialize();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // The places in the screen's own pixels: a program that is not DPI aware gets them scaled to
  // 96 dpi from Wine 10 on, as from Windows.
  SetProcessDPIAware();
  if (argc != 3) {
    std::fprintf(stderr,
                 "usage: win32_probe window|close|restore|box|menu TEXT\n"
                 "       win32_probe version|manifest|shortcut FILE\n");
    return 1;
  }
  if (std::strcmp(argv[1], "window") == 0) return Window(argv[2]);
  if (std::strcmp(argv[1], "close") == 0) return Close(argv[2]);
  if (std::strcmp(argv[1], "restore") == 0) return Restore(argv[2]);
  if (std::strcmp(argv[1], "box") == 0) return Box(argv[2]);
  if (std::strcmp(argv[1], "version") == 0) return Version(argv[2]);
  if (std::strcmp(argv[1], "manifest") == 0) return Manifest(argv[2]);
  if (std::strcmp(argv[1], "shortcut") == 0) return Shortcut(argv[2]);
  if (std::strcmp(argv[1], "menu") == 0) return Menu();
  return 1;
}
