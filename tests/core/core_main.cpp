#include <gtest/gtest.h>

#include <cstring>

#include "core/knots.h"
#include "gl/process_setup.h"
#include "locale_child.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kPrintTextsFlag) == 0)
    return PrintTextsForEnvironmentLocale();
  // The mesh the knot tests read, built by the viewer's own start-up call.
  gl::MaskFloatingPointExceptions();
  BuildKnot();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
