// On Windows a report also goes to the debugger's output, where a program without a console
// says things: OutputDebugString raises DBG_PRINTEXCEPTION_C (the wide form first, on newer
// systems) for a debugger to read, and a vectored handler in the process sees it as well.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "base/report.h"

namespace {

std::string debugger_output;

LONG CALLBACK ReadDebugString(EXCEPTION_POINTERS* info) {
  const EXCEPTION_RECORD& record = *info->ExceptionRecord;
  if (record.ExceptionCode == DBG_PRINTEXCEPTION_C && record.NumberParameters >= 2) {
    debugger_output += reinterpret_cast<const char*>(record.ExceptionInformation[1]);
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  // The wide form carries the narrow text too, in its third and fourth parameters.
  if (record.ExceptionCode == 0x4001000A && record.NumberParameters >= 4) {
    debugger_output += reinterpret_cast<const char*>(record.ExceptionInformation[3]);
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

TEST(Report, GoesToTheDebuggersOutputAndToStderr) {
  PVOID handler = AddVectoredExceptionHandler(1, ReadDebugString);
  ASSERT_NE(handler, nullptr);
  debugger_output.clear();
  testing::internal::CaptureStderr();
  Report("WGL: %s failed", "wglCreateContext");
  const std::string err = testing::internal::GetCapturedStderr();
  RemoveVectoredExceptionHandler(handler);
  EXPECT_EQ(err, "Lorvane: WGL: wglCreateContext failed\n");
  EXPECT_EQ(debugger_output, "Lorvane: WGL: wglCreateContext failed\n");
}

}  // namespace
