#pragma once
// Fixtures shared by the disc-image, ISO 9660 and FAT12 tests: file trees that real tools turn
// into images, raw CD sectors, and error capture.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>

#include <vlk/testing/support.hpp>

#include "formats_test_util.hpp"

namespace vlk_fixtures {

using vlk::formats_test::error_of;

// Deterministic, position-dependent bytes (so that misplaced reads show).
inline std::vector<std::uint8_t> pattern(std::size_t n, unsigned seed) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t x = 2463534242u ^ seed;
  for (auto& b : v) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return v;
}

inline std::shared_ptr<const vlk::formats::ByteSource> memory(std::string name, std::vector<std::uint8_t> bytes) {
  return std::make_shared<vlk::formats::MemorySource>(std::move(name), std::move(bytes));
}

// One raw 2352-byte sector: sync, mode byte and the 2048 bytes of user data (mode 1) or the
// XA subheader and the user data (mode 2). Error-correction bytes stay zero.
inline std::vector<std::uint8_t> raw_sector(const std::uint8_t* user, int mode, std::uint8_t submode = 0x08) {
  std::vector<std::uint8_t> s(2352, 0);
  for (int i = 1; i <= 10; ++i) s[i] = 0xFF;
  s[15] = static_cast<std::uint8_t>(mode);
  if (mode == 1) {
    std::copy(user, user + 2048, s.begin() + 16);
  } else {
    s[18] = s[22] = submode;
    std::copy(user, user + 2048, s.begin() + 24);
  }
  return s;
}

// Turns the 2048-byte sectors of an ISO file into raw mode 1 sectors.
inline std::vector<std::uint8_t> raw_mode1(const std::vector<std::uint8_t>& iso) {
  std::vector<std::uint8_t> out;
  out.reserve(iso.size() / 2048 * 2352);
  for (std::size_t i = 0; i + 2048 <= iso.size(); i += 2048) {
    const auto s = raw_sector(iso.data() + i, 1);
    out.insert(out.end(), s.begin(), s.end());
  }
  return out;
}

// Requires the named tools; the bootstrap installs them, so a missing one is a failure.
inline void require_tools(std::initializer_list<const char*> tools) {
  for (const char* t : tools) ASSERT_TRUE(vlk::testing::have_tool(t)) << t << " is not installed (scripts/bootstrap.sh)";
}

// Runs a shell command and fails the test when it does not exit with 0.
inline std::string sh(const std::string& command) {
  const auto r = vlk::testing::run(command);
  EXPECT_EQ(r.exit_code, 0) << command;
  return r.out;
}

using vlk::testing::shell_quote;

// A tree of files with the sizes the image tests ask for: nested folders, files of 0, 1, 2048,
// 2049 bytes and a few MiB. Returns (relative path, size) pairs.
inline std::vector<std::pair<std::string, std::size_t>> make_tree(const std::filesystem::path& root) {
  const std::vector<std::pair<std::string, std::size_t>> files = {
      {"EMPTY.TXT", 0},          {"ONE.TXT", 1},          {"BIG.DAT", 3 * 1048576 + 123},
      {"A/S2048.DAT", 2048},     {"A/B/S2049.DAT", 2049}, {"A/B/C/D/DEEP.BIN", 5000},
      {"A/B/C/D/E/F/LAST.TXT", 17}, {"DATA/README", 100},
  };
  unsigned seed = 1;
  for (const auto& [path, size] : files) {
    const auto p = root / path;
    std::filesystem::create_directories(p.parent_path());
    vlk::testing::write_file(p, pattern(size, seed++));
  }
  std::filesystem::create_directories(root / "EMPTYDIR");
  return files;
}

}  // namespace vlk_fixtures
