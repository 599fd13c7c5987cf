#include <gtest/gtest.h>

#include "core/knots.h"
#include "gl/process_setup.h"

int main(int argc, char** argv) {
  // The mesh the knot tests read, built by the viewer's own start-up call.
  gl::MaskFloatingPointExceptions();
  BuildKnot();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
