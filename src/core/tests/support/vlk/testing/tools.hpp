#pragma once
// GoogleTest helpers for tests that compare with the real tools (xorriso, mtools, sox ...).
// Header-only, because the test programs link GoogleTest and the support library does not.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include <vlk/testing/support.hpp>

namespace vlk::testing {

// Requires the named tools; the bootstrap installs them, so a missing one is a failure.
inline void require_tools(std::initializer_list<const char*> tools) {
  for (const char* t : tools) ASSERT_TRUE(have_tool(t)) << t << " is not installed (scripts/bootstrap.sh)";
}

// Runs a shell command and fails the test when it does not exit with 0; returns its output.
inline std::string sh(const std::string& command) {
  const auto r = run(command);
  EXPECT_EQ(r.exit_code, 0) << command << "\n" << r.out;
  return r.out;
}

}  // namespace vlk::testing
