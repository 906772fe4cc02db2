#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <utility>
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

struct Pinned {
  std::string_view name;
  std::string input;
  std::string_view digest;
};

std::string pattern_text(std::size_t size) {
  const auto bytes = pattern(size);
  return std::string(bytes.begin(), bytes.end());
}

// The NIST test vectors (FIPS 180-2 appendix B, and the two-block message of the examples) and
// lengths of the pattern around the block and padding boundaries, with digests that sha256sum
// and python's hashlib give.
std::vector<Pinned> pinned_cases() {
  return {
      {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"448 bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"896 bits",
       "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {"a million a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {"pattern 1", pattern_text(1), "e7cf46a078fed4fafd0b5e3aff144802b853f8ae459a4f0c14add3314b7cc3a6"},
      {"pattern 55", pattern_text(55), "bdca2ecff60018c130a95f884837a0b1b7692db639810bcda28b85b078f9c17e"},
      {"pattern 56", pattern_text(56), "5548bccf62e0af55bb0d74c1383d9fa0f940bdafb4fbec484769d753af0fd9c7"},
      {"pattern 63", pattern_text(63), "97ba6bab2b238f3fc03b172dd0c1f0cd81da2334a83701f5d41610fa96727e79"},
      {"pattern 64", pattern_text(64), "f17381c8674f0e17900ba2570fd416b38930f9c7c3882a83c5e3b607c1fbd409"},
      {"pattern 65", pattern_text(65), "50af451f3fc4d500bb339a9717af093f7ce7665eb193380430360fb09af664a1"},
      {"pattern 119", pattern_text(119), "df2ce60e18f4a3f1682e415929ebd6e8d34e68cd9e896d8f9fe46602505301fd"},
      {"pattern 120", pattern_text(120), "37acd6ba407ab71f3afa4b47b22da0e1db9852ea64a7119cd1fb46549b1ce685"},
      {"pattern 200", pattern_text(200), "1062ad9ab517853b9c0ee5848ff24ac7e5b84e84fb83b4291254902c623941d5"},
      {"pattern 5000", pattern_text(5000), "126c0f57c3c54fd3d721a1c51f97b63d433f31901b175d36c4749480221a08b3"},
      {"pattern 1 MiB + 333", pattern_text((1u << 20) + 333),
       "32a55fb6d086c1fb0648538d40a8cd4e855188999b0b335617074cf320508ddb"},
  };
}

// Each pinned digest, on libcrypto's path and on the portable one, from the whole input and from
// pieces of several sizes (one byte, odd sizes, a block, more than a block).
TEST(Sha256, PinnedDigestsOnBothPathsWholeAndInPieces) {
  const std::vector<Pinned> cases = pinned_cases();
  for (const bool portable : {false, true}) {
    vlk::detail::sha256_use_portable(portable);
    for (const Pinned& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (portable ? " (portable)" : " (libcrypto)"));
      EXPECT_EQ(vlk::sha256_hex(std::string_view(c.input)), c.digest);
      for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{65}, std::size_t{4099}}) {
        if (piece == 1 && c.input.size() > 100000) continue;  // a million calls add nothing here
        vlk::Sha256 hash;
        for (std::size_t at = 0; at < c.input.size(); at += piece) hash.update(std::string_view(c.input).substr(at, piece));
        EXPECT_EQ(hash.size(), c.input.size());
        EXPECT_EQ(vlk::Sha256::to_hex(hash.finish()), c.digest) << "pieces of " << piece;
      }
    }
  }
  vlk::detail::sha256_use_portable(false);
}

// A copy goes on from where the original stood, independently of it; a moved-to hasher goes on
// with the message, and the moved-from one starts afresh.
TEST(Sha256, CopiesAndMovesCarryTheMessageSoFar) {
  for (const bool portable : {false, true}) {
    vlk::detail::sha256_use_portable(portable);
    vlk::Sha256 hash;
    hash.update(std::string_view("abcdbcdecdefdefgefghfghighijhijk"));
    vlk::Sha256 copy(hash);
    hash.update(std::string_view("ijkljklmklmnlmnomnopnopq"));
    copy.update(std::string_view("ijkljklmklmnlmnomnopnopq"));
    EXPECT_EQ(vlk::Sha256::to_hex(copy.finish()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    vlk::Sha256 assigned;
    assigned.update(std::string_view("dropped"));
    assigned = hash;
    EXPECT_EQ(vlk::Sha256::to_hex(assigned.finish()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    vlk::Sha256 moved(std::move(hash));
    EXPECT_EQ(vlk::Sha256::to_hex(moved.finish()), "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    hash.update(std::string_view("abc"));  // NOLINT(bugprone-use-after-move): a moved-from hasher starts afresh
    EXPECT_EQ(vlk::Sha256::to_hex(hash.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  }
  vlk::detail::sha256_use_portable(false);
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

// An empty span (whose pointer may be null) between parts of a message adds nothing; under the
// sanitizers this also checks that it reaches no copy.
TEST(Sha256, EmptySpansAddNothing) {
  const std::vector<std::uint8_t> bytes = pattern(100);
  vlk::Sha256 hash;
  hash.update(std::span<const std::uint8_t>());
  hash.update(std::span<const std::uint8_t>(bytes.data(), 10));
  hash.update(std::vector<std::uint8_t>{});
  hash.update(std::span<const std::uint8_t>(bytes.data() + 10, 90));
  hash.update(std::span<const std::uint8_t>());
  EXPECT_EQ(hash.size(), 100u);
  EXPECT_EQ(vlk::Sha256::to_hex(hash.finish()), vlk::sha256_hex(bytes));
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
