// The one reporting function: its prefix, its line end, and a text too long for one line.
#include "base/report.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes a plain function pointer, so the lambdas passed in cannot capture anything.
std::string Reported(void (*say)()) {
  testing::internal::CaptureStderr();
  say();
  return testing::internal::GetCapturedStderr();
}

TEST(Report, WritesOnePrefixedLineOnStderr) {
  EXPECT_EQ(Reported([] { Report("GL: missing entry point %s", "glBegin"); }),
            "Lorvane: GL: missing entry point glBegin\n");
  EXPECT_EQ(Reported([] { Report("X error: %s (request %d.%d)", "BadPixmap", 53, 0); }),
            "Lorvane: X error: BadPixmap (request 53.0)\n");
  // The percent sign comes in as an argument, so it must appear literally and not be read as a
  // format.
  EXPECT_EQ(Reported([] { Report("%s", "100% sure"); }), "Lorvane: 100% sure\n");
}

TEST(Report, CutsALongTextButStillEndsTheLine) {
  const std::string said = Reported([] { Report("%s", std::string(2000, 'x').c_str()); });
  // The 512 bytes are 9 of prefix, 502 of the 2000 x's and the line end.
  ASSERT_EQ(said.size(), 512u);
  EXPECT_EQ(said.rfind("Lorvane: xxx", 0), 0u);
  EXPECT_EQ(said.back(), '\n');
  EXPECT_EQ(said.find('\n'), 511u);
}

}  // namespace
