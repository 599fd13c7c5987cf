#include <gtest/gtest.h>

#include <cstring>

#include "locale_child.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kPrintTextsFlag) == 0)
    return PrintTextsForEnvironmentLocale();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
