#pragma once
// A test suite over the synthetic edition's CD folder, written once for the whole suite.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::content::synthetic_test {

class SyntheticCdSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new vlk::testing::TempDir();
    fixtures::write_cd_folder(cd());
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  static std::filesystem::path cd() { return dir_->path() / "cd"; }
  static std::filesystem::path hd(const std::string& name) { return cd() / "HD" / name; }

 private:
  static inline vlk::testing::TempDir* dir_ = nullptr;
};

}  // namespace vlk::content::synthetic_test
