// The Win32 toolkit backend in this process under Wine: the form's window and class, the group
// box and the label with their font and wide texts, the messages that reach the handlers, the
// close, and the loop with its idle frames and the 20 ms timer. ctest runs each test in a
// process of its own, so a quit request ends only its own test.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/application.h"
#include "ui/form.h"

namespace {

struct Call {
  std::string what;
  int a = 0, b = 0, c = 0;
  bool visible = false;  // the form's window, when the call came
  friend bool operator==(const Call&, const Call&) = default;
};

void PrintTo(const Call& call, std::ostream* out) {
  *out << call.what << "(" << call.a << ", " << call.b << ", " << call.c << ")";
}

// A form that writes down each handler call.
class RecordingForm : public TForm {
 public:
  RecordingForm() : TForm(319, 254, 578, 428, "https://lorvane.org - Lorvane \xC3\x96") {}
  HWND Hwnd() const { return reinterpret_cast<HWND>(NativeId()); }
  std::vector<Call> calls;

 protected:
  void OnShow() override { Record("show"); }
  void OnResize() override { Record("resize", ClientWidth(), ClientHeight()); }
  void OnClose() override { Record("close"); }
  void OnKeyPress(char& key) override { Record("key", static_cast<unsigned char>(key)); }
  void OnMouseDown(int button, int x, int y) override {
    SetCapture();
    Record("down", button, x, y);
  }
  void OnMouseMove(int x, int y) override { Record("move", x, y); }
  void OnMouseUp(int button, int x, int y) override {
    ReleaseCapture();
    Record("up", button, x, y);
  }

 private:
  void Record(const char* what, int a = 0, int b = 0, int c = 0) {
    calls.push_back({what, a, b, c, IsWindowVisible(Hwnd()) != FALSE});
  }
};

std::wstring TextOf(HWND hwnd) {
  wchar_t text[256] = {};
  GetWindowTextW(hwnd, text, 256);
  return text;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// The window's rectangle in its parent's client coordinates.
RECT PlaceInParent(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  MapWindowPoints(HWND_DESKTOP, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

HWND OnlyChild(HWND parent) { return GetWindow(parent, GW_CHILD); }

constexpr wchar_t kSettings[] = L"\u00D6ffnung: 45.00\u00B0 Augenabstand: 0.50 Zielweite 40.00";
constexpr char kSettingsUtf8[] =
    "\xC3\x96"
    "ffnung: 45.00\xC2\xB0 Augenabstand: 0.50 Zielweite 40.00";

TEST(Win32Form, OneOwnDcWindowWithTheRestoredBoundsShownMaximisedAfterOnShow) {
  RecordingForm form;
  const HWND hwnd = form.Hwnd();
  ASSERT_NE(hwnd, nullptr);
  EXPECT_NE(GetClassLongPtrW(hwnd, GCL_STYLE) & CS_OWNDC, 0u);
  EXPECT_EQ(GetClassLongPtrW(hwnd, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  RECT outer{};
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer.left, 319);
  EXPECT_EQ(outer.top, 254);
  EXPECT_EQ(outer.right - outer.left, 578);
  EXPECT_EQ(outer.bottom - outer.top, 428);
  EXPECT_EQ(TextOf(hwnd), L"https://lorvane.org - Lorvane \u00D6");
  EXPECT_FALSE(IsWindowVisible(hwnd));

  form.calls.clear();
  form.ShowMaximized();
  ASSERT_FALSE(form.calls.empty());
  EXPECT_EQ(form.calls.front(), (Call{"show", 0, 0, 0, false}));
  EXPECT_TRUE(IsZoomed(hwnd));
  // The maximised size reached the resize handler.
  RECT client{};
  GetClientRect(hwnd, &client);
  EXPECT_GT(client.right, 578);
  EXPECT_EQ(form.calls.back(), (Call{"resize", static_cast<int>(client.right),
                                     static_cast<int>(client.bottom), 0, true}));
  EXPECT_EQ(form.ClientWidth(), client.right);
  EXPECT_EQ(form.ClientHeight(), client.bottom);

  form.SetCaption("https://lorvane.org - Lorvane [0.00 FPS 100864 TRIs]");
  EXPECT_EQ(TextOf(hwnd), L"https://lorvane.org - Lorvane [0.00 FPS 100864 TRIs]");
}

TEST(Win32Form, GroupBoxAlongTheBottomAndASelfSizingLabelInTheFormsFont) {
  RecordingForm form;
  TGroupBox box(form, 41, "Einstellungen");
  TLabel label(box, 8, 16, "Label1");
  form.ShowMaximized();
  form.ResizeClient(500, 300);

  const HWND panel = OnlyChild(form.Hwnd());
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(ClassOf(panel), L"Button");
  EXPECT_EQ(GetWindowLongW(panel, GWL_STYLE) & BS_TYPEMASK, BS_GROUPBOX);
  EXPECT_EQ(TextOf(panel), L"Einstellungen");
  const RECT placed = PlaceInParent(panel);
  EXPECT_EQ(placed.left, 0);
  EXPECT_EQ(placed.top, 300 - 41);
  EXPECT_EQ(placed.right, 500);
  EXPECT_EQ(placed.bottom, 300);

  const HWND text = OnlyChild(panel);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(ClassOf(text), L"Static");
  label.SetCaption(kSettingsUtf8);
  EXPECT_STREQ(label.Caption(), kSettingsUtf8);
  EXPECT_EQ(TextOf(text), kSettings);

  // "MS Sans Serif" at -11, and the label as large as its text in it.
  const auto font = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0));
  ASSERT_NE(font, nullptr);
  LOGFONTW described{};
  ASSERT_GT(GetObjectW(font, sizeof described, &described), 0);
  EXPECT_EQ(described.lfHeight, -11);
  EXPECT_EQ(std::wstring(described.lfFaceName), L"MS Sans Serif");
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(panel, WM_GETFONT, 0, 0)), font);
  HDC dc = GetDC(text);
  const HGDIOBJ previous = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32W(dc, kSettings, static_cast<int>(std::wstring(kSettings).size()), &extent);
  SelectObject(dc, previous);
  ReleaseDC(text, dc);
  const RECT at = PlaceInParent(text);
  EXPECT_EQ(at.left, 8);
  EXPECT_EQ(at.top, 16);
  EXPECT_EQ(at.right - at.left, extent.cx);
  EXPECT_EQ(at.bottom - at.top, extent.cy);

  box.SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(panel));
  box.SetVisible(true);
  EXPECT_TRUE(IsWindowVisible(panel));
}

// A move to a screen of another resolution (WM_DPICHANGED): the font stays 8 points, the group
// box 41 pixels high and the label at (8, 16) at 96 dpi, all scaled to the new resolution; the
// window takes the rectangle the system suggests. And back.
TEST(Win32Form, ANewResolutionRescalesTheFontTheGroupBoxAndTheLabel) {
  RecordingForm form;
  TGroupBox box(form, 41, "Einstellungen");
  TLabel label(box, 8, 16, kSettingsUtf8);
  form.ShowMaximized();
  form.ResizeClient(500, 300);
  const HWND panel = OnlyChild(form.Hwnd());
  const HWND text = OnlyChild(panel);
  struct Case {
    UINT dpi;
    int height, left, top, font;
  };
  for (const Case c :
       {Case{192, 82, 16, 32, -21}, Case{144, 62, 12, 24, -16}, Case{96, 41, 8, 16, -11}}) {
    SCOPED_TRACE(c.dpi);
    RECT suggested{};
    GetWindowRect(form.Hwnd(), &suggested);
    suggested.right += 20;
    SendMessageW(form.Hwnd(), WM_DPICHANGED, MAKEWPARAM(c.dpi, c.dpi),
                 reinterpret_cast<LPARAM>(&suggested));
    RECT outer{};
    GetWindowRect(form.Hwnd(), &outer);
    EXPECT_EQ(outer.right, suggested.right);
    EXPECT_EQ(box.Height(), c.height);
    const RECT placed = PlaceInParent(panel);
    EXPECT_EQ(placed.bottom, form.ClientHeight());
    EXPECT_EQ(placed.bottom - placed.top, c.height);
    EXPECT_EQ(placed.right, form.ClientWidth());
    const RECT at = PlaceInParent(text);
    EXPECT_EQ(at.left, c.left);
    EXPECT_EQ(at.top, c.top);
    LOGFONTW described{};
    const auto font = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0));
    ASSERT_GT(GetObjectW(font, sizeof described, &described), 0);
    EXPECT_EQ(described.lfHeight, c.font);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(panel, WM_GETFONT, 0, 0)), font);
    // The label as large as its text in the new font.
    HDC dc = GetDC(text);
    const HGDIOBJ previous = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32W(dc, kSettings, static_cast<int>(std::wstring(kSettings).size()), &extent);
    SelectObject(dc, previous);
    ReleaseDC(text, dc);
    EXPECT_EQ(at.right - at.left, extent.cx);
    EXPECT_EQ(at.bottom - at.top, extent.cy);
  }
}

TEST(Win32Form, CharactersAndMouseMessagesReachTheHandlersWithTheCapture) {
  RecordingForm form;
  form.ShowMaximized();
  const HWND hwnd = form.Hwnd();
  form.calls.clear();

  // Characters as the FLTK edition hands them on: ASCII as it is, any other character by the
  // first byte of its UTF-8 form.
  SendMessageW(hwnd, WM_CHAR, 'b', 0);
  SendMessageW(hwnd, WM_CHAR, 'B', 0);
  SendMessageW(hwnd, WM_CHAR, 0x00D6, 0);  // Ö
  SendMessageW(hwnd, WM_CHAR, 0x20AC, 0);  // €

  SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
  EXPECT_TRUE(form.HasCapture());
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(13, 18));
  SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(13, 18));
  EXPECT_FALSE(form.HasCapture());
  SendMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 2));
  SendMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(1, 2));
  SendMessageW(hwnd, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(3, 4));
  SendMessageW(hwnd, WM_MBUTTONUP, 0, MAKELPARAM(3, 4));

  const std::vector<Call> expected = {
      {"key", 'b', 0, 0, true},  {"key", 'B', 0, 0, true},  {"key", 0xC3, 0, 0, true},
      {"key", 0xE2, 0, 0, true}, {"down", 1, 10, 20, true}, {"move", 13, 18, 0, true},
      {"up", 1, 13, 18, true},   {"down", 3, 1, 2, true},   {"up", 3, 1, 2, true},
      {"down", 2, 3, 4, true},   {"up", 2, 3, 4, true},
  };
  EXPECT_EQ(form.calls, expected);
}

// The group box is a control of its own over the picture: the form never sees a press on it,
// or on the label in it. Hidden, it is no longer hit.
TEST(Win32Form, APressOnTheVisibleGroupBoxIsNoPressOnTheForm) {
  RecordingForm form;
  TGroupBox box(form, 41, "Einstellungen");
  TLabel label(box, 8, 16, kSettingsUtf8);
  form.ShowMaximized();
  // Above the windows of the tests that run beside this one on the same desktop.
  SetWindowPos(form.Hwnd(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const HWND panel = OnlyChild(form.Hwnd());
  const HWND text = OnlyChild(panel);
  auto on_screen = [&](int x, int y) {
    POINT p{x, y};
    ClientToScreen(form.Hwnd(), &p);
    return p;
  };
  const int bottom = form.ClientHeight();
  EXPECT_EQ(WindowFromPoint(on_screen(600, bottom - 5)), panel);
  EXPECT_EQ(WindowFromPoint(on_screen(12, bottom - 41 + 20)), panel) << "over the label " << text;
  EXPECT_EQ(WindowFromPoint(on_screen(600, bottom - 60)), form.Hwnd());

  form.calls.clear();
  SendMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(600, 20));
  SendMessageW(panel, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(600, 0));
  SendMessageW(panel, WM_LBUTTONUP, 0, MAKELPARAM(600, 0));
  EXPECT_TRUE(form.calls.empty());
  EXPECT_FALSE(form.HasCapture());

  box.SetVisible(false);
  EXPECT_EQ(WindowFromPoint(on_screen(600, bottom - 5)), form.Hwnd());
}

// Alt with a letter comes as a system character, the menu's accelerator, and never reaches the
// key handler; AltGr's characters (Ctrl+Alt) come as characters.
TEST(Win32Form, AltWithALetterIsNoCharacter) {
  RecordingForm form;
  form.ShowMaximized();
  form.calls.clear();
  constexpr LPARAM kAltDown = 1 << 29;
  SendMessageW(form.Hwnd(), WM_SYSCHAR, 's', 1 | kAltDown);
  SendMessageW(form.Hwnd(), WM_CHAR, '@', 1 | kAltDown);  // AltGr+Q on a German keyboard
  EXPECT_EQ(form.calls, (std::vector<Call>{{"key", '@', 0, 0, true}}));
}

TEST(Win32Form, CloseRunsOnCloseHidesTheWindowAndAsksToQuit) {
  RecordingForm form;
  form.ShowMaximized();
  form.calls.clear();
  SendMessageW(form.Hwnd(), WM_CLOSE, 0, 0);
  ASSERT_EQ(form.calls.size(), 1u);
  EXPECT_EQ(form.calls[0], (Call{"close", 0, 0, 0, true}));
  EXPECT_FALSE(IsWindowVisible(form.Hwnd()));
  EXPECT_TRUE(Application::Terminated());
  MSG quit{};
  EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 0u);
}

struct LoopCounts {
  int frames = 0;
  int ticks = 0;
  std::uint32_t start = 0;
};

void CountTick(void* data) { ++*static_cast<int*>(data); }

// Dispatches messages until the test holds, within the limit only a fault reaches.
template <typename Test>
bool TurnUntil(Test&& holds) {
  const DWORD start = GetTickCount();
  while (!holds()) {
    if (GetTickCount() - start >= 60000) return false;
    Application::ProcessMessages();
    Sleep(2);
  }
  return true;
}

// Many timers at once all tick, each into its own count; one switched off ticks no more while
// the others go on.
TEST(Win32Loop, ManyTimersTickEachItsOwnAndOneSwitchedOffStops) {
  constexpr int kTimers = 24;
  int ticks[kTimers] = {};
  std::vector<std::unique_ptr<TTimer>> timers;
  testing::internal::CaptureStderr();
  for (int& count : ticks) timers.push_back(std::make_unique<TTimer>(20, CountTick, &count));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  for (const auto& timer : timers) EXPECT_TRUE(timer->Enabled());
  EXPECT_TRUE(TurnUntil([&] {
    for (const int count : ticks)
      if (count < 3) return false;
    return true;
  }));

  timers[5]->SetEnabled(false);
  EXPECT_FALSE(timers[5]->Enabled());
  const int stopped = ticks[5];
  const int other = ticks[6];
  EXPECT_TRUE(TurnUntil([&] { return ticks[6] >= other + 5; }));
  EXPECT_EQ(ticks[5], stopped);
}

// A tick that is due when its timer is switched off is dropped, even for a timer made at once
// in the same place.
TEST(Win32Loop, ATickDueWhenItsTimerIsSwitchedOffReachesNoTimer) {
  int ticks[2] = {};
  std::optional<TTimer> timer;
  timer.emplace(20, CountTick, &ticks[0]);
  const DWORD start = GetTickCount();
  while ((HIWORD(GetQueueStatus(QS_TIMER)) & QS_TIMER) == 0 && GetTickCount() - start < 60000)
    Sleep(1);
  ASSERT_NE(HIWORD(GetQueueStatus(QS_TIMER)) & QS_TIMER, 0u);
  const TTimer* first = &*timer;
  timer.reset();
  timer.emplace(60000, CountTick, &ticks[1]);
  ASSERT_EQ(&*timer, first);
  ASSERT_TRUE(timer->Enabled());
  Application::ProcessMessages();
  EXPECT_EQ(ticks[0], 0);
  EXPECT_EQ(ticks[1], 0);
}

// Another program can post a WM_TIMER to the timer window with any id and the timers' own
// procedure (read off a real tick), and DispatchMessage calls that procedure: an id that is no
// running timer is ignored, here a zeroed block that would be called through a null handler.
TEST(Win32Loop, APostedTickWithTheIdOfNoRunningTimerReachesNoTimer) {
  int ticks = 0;
  TTimer timer(20, CountTick, &ticks);
  const DWORD start = GetTickCount();
  MSG tick{};
  while (!PeekMessageW(&tick, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE) &&
         GetTickCount() - start < 60000)
    Sleep(1);
  ASSERT_EQ(tick.message, static_cast<UINT>(WM_TIMER));
  ASSERT_NE(tick.lParam, 0);
  alignas(TTimer) static unsigned char no_timer[sizeof(TTimer)] = {};
  ASSERT_TRUE(PostMessageW(tick.hwnd, WM_TIMER, reinterpret_cast<WPARAM>(no_timer), tick.lParam));
  const int before = ticks;
  EXPECT_TRUE(TurnUntil([&] { return ticks >= before + 3; }));
}

// Posted messages that keep coming, as from another program, never keep the idle handler from
// drawing, and a close posted behind them comes through: a turn answers messages for a frame's
// time at most, and takes a close ahead of the rest.
TEST(Win32Loop, APostedFloodNeitherStopsTheFramesNorHoldsBackTheClose) {
  RecordingForm form;
  form.ShowMaximized();
  for (int i = 0; i < 50000; ++i)
    PostMessageW(form.Hwnd(), WM_MOUSEMOVE, 0, MAKELPARAM(i % 500, 7));
  struct Loop {
    HWND hwnd;
    int frames = 0;
    bool pending_at_first_frame = false;
  } loop{form.Hwnd()};
  Application::SetOnIdle(
      [](void* data, bool& done) {
        auto& l = *static_cast<Loop*>(data);
        done = false;
        if (l.frames++ > 0) return;
        l.pending_at_first_frame = (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE) != 0;
        PostMessageW(l.hwnd, WM_CLOSE, 0, 0);
      },
      &loop);
  Application::Run();
  EXPECT_TRUE(loop.pending_at_first_frame) << "the first frame came only once the queue was empty";
  EXPECT_NE(HIWORD(GetQueueStatus(QS_POSTMESSAGE)) & QS_POSTMESSAGE, 0u)
      << "the close came only after the messages posted before it";
  ASSERT_FALSE(form.calls.empty());
  EXPECT_EQ(form.calls.back().what, "close");
  EXPECT_LT(form.calls.size(), 50000u);
}

TEST(Win32Loop, IdleFramesRunBetweenMessagesAndTheTimerTicksEvery20Ms) {
  RecordingForm form;
  form.ShowMaximized();
  LoopCounts counts;
  TTimer timer(
      20, [](void* data) { ++static_cast<LoopCounts*>(data)->ticks; }, &counts);
  EXPECT_TRUE(timer.Enabled());
  counts.start = Application::GetTickCount();
  Application::SetOnIdle(
      [](void* data, bool& done) {
        auto& c = *static_cast<LoopCounts*>(data);
        ++c.frames;
        Sleep(2);  // a frame takes a while
        done = false;
        if (Application::GetTickCount() - c.start >= 1000) Application::PostQuitMessage();
      },
      &counts);
  Application::Run();
  const std::uint32_t elapsed = Application::GetTickCount() - counts.start;
  // 50 ticks a second; a loaded machine may miss some, WM_TIMER never comes more often.
  EXPECT_GE(counts.ticks, 20) << elapsed << " ms";
  EXPECT_LE(counts.ticks, static_cast<int>(elapsed / 20) + 2) << elapsed << " ms";
  // The idle handler said it is not done, so the loop never waited for a message.
  EXPECT_GT(counts.frames, counts.ticks);
  EXPECT_TRUE(Application::Terminated());
}

}  // namespace
