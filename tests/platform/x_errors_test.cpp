// X error trap and handlers against a real server.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>

#include "glx_fixture.h"

namespace {

// An id the client never allocated: freeing it is a BadPixmap.
constexpr Pixmap kBogusPixmap = 0x1ffffff;

class XErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    dpy_ = OpenTestDisplay();
    ASSERT_NE(dpy_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after the assertion in SetUp has failed, when there is no connection to
    // close.
    if (dpy_ != nullptr) XCloseDisplay(dpy_);
  }
  std::string TextOf(int code) {
    char text[256] = {};
    XGetErrorText(dpy_, code, text, sizeof text);
    return text;
  }
  Display* dpy_ = nullptr;
};

TEST_F(XErrors, TrapTurnsAnErrorIntoAFailure) {
  xerr::InstallXErrorHandlers();
  testing::internal::CaptureStderr();
  {
    xerr::XErrorTrap trap(dpy_);
    XFreePixmap(dpy_, kBogusPixmap);
    // XFreePixmap has no reply, so its error arrives later. No XSync is needed before this line:
    // Failed itself has to wait for the server's answer.
    ASSERT_TRUE(trap.Failed());
    EXPECT_EQ(trap.ErrorCode(), BadPixmap);
    EXPECT_EQ(trap.RequestCode(), X_FreePixmap);
    EXPECT_EQ(trap.ErrorText(), TextOf(BadPixmap));
  }
  // Read after the trap is gone, so the check also covers its destructor: a caught error is not
  // logged as well.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(XErrors, TrapWithoutErrorsDoesNotFail) {
  xerr::XErrorTrap trap(dpy_);
  Pixmap pixmap = XCreatePixmap(dpy_, DefaultRootWindow(dpy_), 4, 4, DefaultDepth(dpy_, 0));
  XFreePixmap(dpy_, pixmap);
  EXPECT_FALSE(trap.Failed());
  EXPECT_EQ(trap.ErrorCode(), 0);
  EXPECT_STREQ(trap.ErrorText(), "");
}

TEST_F(XErrors, HandlerLogsAndCarriesOnAndTrapsLeaveEarlierErrorsAlone) {
  xerr::InstallXErrorHandlers();
  testing::internal::CaptureStderr();
  // The error may still be on its way when the trap is set up. Setting up the trap has to let it
  // reach the earlier handler first, or it would be counted as the trap's own.
  XFreePixmap(dpy_, kBogusPixmap);  // before the trap: logged, not caught
  xerr::XErrorTrap trap(dpy_);
  EXPECT_FALSE(trap.Failed());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Lorvane: X error: " + TextOf(BadPixmap) +
                                                        " (request " +
                                                        std::to_string(X_FreePixmap) + ".0)\n");
}

// At namespace scope because Xlib takes a plain function pointer, which cannot carry a counter
// with it.
int handled_errors = 0;
int CountingHandler(Display*, XErrorEvent*) { return ++handled_errors, 0; }

TEST_F(XErrors, TrapPutsBackTheHandlerItFound) {
  handled_errors = 0;
  XErrorHandler before = XSetErrorHandler(CountingHandler);
  {
    xerr::XErrorTrap trap(dpy_);
    XFreePixmap(dpy_, kBogusPixmap);
    EXPECT_TRUE(trap.Failed());
  }
  EXPECT_EQ(handled_errors, 0);
  XFreePixmap(dpy_, kBogusPixmap);
  // Waits for the server to process the request. Without it the error might not have reached the
  // handler when the count is read.
  XSync(dpy_, False);
  EXPECT_EQ(handled_errors, 1);
  // Xlib's error handler belongs to the whole process, so leaving this one in place would affect
  // later tests.
  XSetErrorHandler(before);
}

TEST_F(XErrors, TrapsNestAndEachCatchesItsOwn) {
  xerr::XErrorTrap outer(dpy_);
  {
    xerr::XErrorTrap inner(dpy_);
    XFreePixmap(dpy_, kBogusPixmap);
    EXPECT_TRUE(inner.Failed());
  }
  // The inner trap has already taken the error, so the outer one must not report it a second time.
  EXPECT_FALSE(outer.Failed());
}

TEST_F(XErrors, LosingTheServerEndsTheProcessWithStatus1) {
  // This style runs the test binary anew for the child process, so the child does not inherit the
  // parent's X connection in a half-used state.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Display* dpy = ConnectToDisplay();
        xerr::InstallXErrorHandlers();
        // The server's replies stop arriving: the next round trip reads end of file.
        shutdown(ConnectionNumber(dpy), SHUT_RD);
        XSync(dpy, False);
      },
      testing::ExitedWithCode(1), "Lorvane: lost the connection to the X server");
}

}  // namespace
