#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vlk/core/sha256.hpp>
#include <vlk/core/version.hpp>
#include <vlk/testing/support.hpp>

namespace {

std::vector<std::uint8_t> pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 0x12345678;
  for (auto& b : bytes) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return bytes;
}

// The digest that the system's sha256sum prints for these bytes.
std::string sha256sum_of(const std::vector<std::uint8_t>& bytes) {
  vlk::testing::TempDir dir;
  const auto path = dir.write("input.bin", bytes);
  return vlk::testing::run("sha256sum " + vlk::testing::shell_quote(path.string())).out.substr(0, 64);
}

TEST(Sha256, StandardVectors) {
  EXPECT_EQ(vlk::sha256_hex(std::string_view("")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(vlk::sha256_hex(std::string_view("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(vlk::sha256_hex(std::string_view("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
}

// Every length around the block and padding boundaries, fed whole and in pieces of every size
// up to a bit more than one block, equals sha256sum.
TEST(Sha256, MatchesSha256sumAroundBlockBoundaries) {
  const auto data = pattern(200);
  for (const std::size_t length :
       std::initializer_list<std::size_t>{0, 1, 54, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 191, 192, 200}) {
    const std::vector<std::uint8_t> input(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    const std::string expected = sha256sum_of(input);
    ASSERT_EQ(vlk::sha256_hex(input), expected) << "length " << length;
    vlk::Sha256 hash;
    for (std::size_t piece = 1; piece <= 130; ++piece) {
      for (std::size_t at = 0; at < input.size(); at += piece) {
        hash.update(std::span<const std::uint8_t>(input.data() + at, std::min(piece, input.size() - at)));
      }
      EXPECT_EQ(hash.size(), length);
      ASSERT_EQ(vlk::Sha256::to_hex(hash.finish()), expected) << "length " << length << " piece " << piece;
    }
  }
}

TEST(Sha256, LargeInputMatchesSha256sum) {
  const auto data = pattern((1u << 20) + 333);
  EXPECT_EQ(vlk::sha256_hex(data), sha256sum_of(data));
}

TEST(Sha256, PortablePathGivesTheSameDigests) {
  const auto data = pattern(5000);
  for (const std::size_t length : std::initializer_list<std::size_t>{0, 55, 56, 64, 65, 1000, 5000}) {
    const std::span<const std::uint8_t> input(data.data(), length);
    const std::string fast = vlk::sha256_hex(input);
    vlk::detail::sha256_use_portable(true);
    const std::string portable = vlk::sha256_hex(input);
    vlk::detail::sha256_use_portable(false);
    EXPECT_EQ(fast, portable) << "length " << length;
  }
}

TEST(Sha256, FinishStartsTheNextMessage) {
  vlk::Sha256 hash;
  hash.update(std::string_view("first message"));
  const auto first = vlk::Sha256::to_hex(hash.finish());
  EXPECT_EQ(hash.size(), 0u);
  hash.update(std::string_view("abc"));
  EXPECT_EQ(vlk::Sha256::to_hex(hash.finish()), vlk::sha256_hex(std::string_view("abc")));
  EXPECT_EQ(first, vlk::sha256_hex(std::string_view("first message")));
  hash.update(std::string_view("dropped"));
  hash.reset();
  EXPECT_EQ(vlk::Sha256::to_hex(hash.finish()), vlk::sha256_hex(std::string_view("")));
}

TEST(Version, NameAndNumbers) {
  EXPECT_EQ(vlk::version_string(), "Velkor 1.0.0");
  const auto v = vlk::version();
  EXPECT_EQ(v.major, 1);
  EXPECT_EQ(v.minor, 0);
  EXPECT_EQ(v.patch, 0);
}

}  // namespace
