// A folder of the running test's own for what it writes to be looked at by hand (pictures,
// logs): under GoogleTest's temporary folder, removed with the object when the test has passed,
// kept and named in the output when it has failed.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

class TestFolder {
 public:
  TestFolder() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string leaf = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name()
                                       : std::string("test");
    for (char& c : leaf)
      if (c == '/') c = '_';  // parameterised names
    std::string name = ::testing::TempDir() + "lorvane-" + leaf + "-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make " + name);
    path_ = name;
  }
  ~TestFolder() {
    if (::testing::Test::HasFailure()) {
      std::printf("the test's files are in %s\n", path_.c_str());
    } else {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  // The path of a file in the folder.
  std::string operator/(const std::string& file) const { return path_ + "/" + file; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};
