#pragma once
// Fixtures shared by the disc-image, ISO 9660 and FAT12 tests: raw CD sectors, running the real
// tools, and error capture (file trees and contents come from <vlk/testing/disc_tree.hpp>).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>

#include <vlk/testing/disc_tree.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "formats_test_util.hpp"

namespace vlk_fixtures {

using vlk::formats_test::error_of;

using vlk::testing::pattern_bytes;

inline std::shared_ptr<const vlk::formats::ByteSource> memory(std::string name, std::vector<std::uint8_t> bytes) {
  return std::make_shared<vlk::formats::MemorySource>(std::move(name), std::move(bytes));
}

// A source over bytes in memory that counts the reads made of it (a read in pieces counts once)
// and the bytes they asked for.
class CountingSource final : public vlk::formats::ByteSource {
 public:
  CountingSource(std::string name, std::vector<std::uint8_t> data) : inner_(std::move(name), std::move(data)) {}
  std::uint64_t size() const override { return inner_.size(); }
  const std::string& name() const override { return inner_.name(); }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    ++reads;
    bytes += out.size();
    inner_.read(offset, out);
  }
  void read_pieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const override {
    ++reads;
    for (const auto& piece : pieces) bytes += piece.size();
    inner_.read_pieces(offset, pieces);
  }

  mutable std::size_t reads = 0;
  mutable std::uint64_t bytes = 0;

 private:
  vlk::formats::MemorySource inner_;
};

// One raw 2352-byte sector: sync, mode byte and the 2048 bytes of user data (mode 1) or the
// XA subheader and the user data (mode 2). Error-correction bytes stay zero.
inline std::vector<std::uint8_t> raw_sector(const std::uint8_t* user, int mode, std::uint8_t submode = 0x08) {
  std::vector<std::uint8_t> s(2352, 0);
  for (std::size_t i = 1; i <= 10; ++i) s[i] = 0xFF;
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

using vlk::testing::require_tools;
using vlk::testing::sh;
using vlk::testing::shell_quote;

}  // namespace vlk_fixtures
