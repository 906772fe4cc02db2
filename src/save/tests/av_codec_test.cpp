/*
 * Exercises the AV.DAT codec, which decodes 7168 bytes into an image holding the raw bytes and a
 * game state, and encodes that image again. Preserve mode lays the state's values over the raw
 * bytes, while canonical mode also clears unused bytes and stores a check word. Most inputs are
 * seeded random files, so stray bits in words that hold a narrower value are covered too. The
 * active check rule is shared by the whole process, so a test that swaps it has to put it back. At
 * the end, an independent Python reader decodes the same random files and its text is compared
 * line by line with a dump of the decoded state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::save {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::error_text;

// Random files: every byte, the unused ranges and the unmapped words included, is arbitrary.
std::vector<Bytes> random_files(std::size_t count, std::uint64_t seed) {
  // The standard fixes the output sequence of this generator, so a given count and seed give the
  // same files on every platform. Tests can therefore name a file by its index, and a failure
  // message such as "file 17" can be reproduced.
  std::mt19937_64 gen(seed);
  std::vector<Bytes> files(count, Bytes(kAvSize));
  for (Bytes& f : files)
    for (std::size_t i = 0; i < kAvSize; i += 8) {
      // One 64-bit draw fills eight bytes. The step fits because 7168 is 896 times 8; a file size
      // that is not a multiple of 8 would make the inner loop write past the end.
      const std::uint64_t r = gen();
      // The low byte goes first by shifting, not by copying memory, so the bytes do not depend on
      // the byte order of the host.
      for (std::size_t k = 0; k < 8; ++k) f[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
  return files;
}

// Little-endian read kept apart from AvImage::word, so expected values do not come from the code
// under test. There is no range check: off + 1 must lie inside the buffer.
std::uint16_t word_at(const Bytes& b, std::size_t off) {
  return static_cast<std::uint16_t>(b[off] | (b[off + 1] << 8));
}

// Counterpart of word_at, low byte first: 0xAB05 at offset 2 becomes byte 2 = 0x05 and byte 3 =
// 0xAB. As with word_at, the caller keeps off + 1 inside the buffer.
void put_word(Bytes& b, std::size_t off, std::uint16_t v) {
  b[off] = static_cast<std::uint8_t>(v & 0xFF);
  b[off + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Reads a signed little-endian 32-bit value, without a range check.
std::int32_t i32_at(const Bytes& b, std::size_t off) {
  // The widening to unsigned comes before the shift because a plain byte is promoted to signed
  // int, where shifting a value of 0x80 or more by 24 reaches the sign bit. The bytes 00 00 00 80
  // give 0x80000000, returned as -2147483648.
  const std::uint32_t u = static_cast<std::uint32_t>(b[off]) | (static_cast<std::uint32_t>(b[off + 1]) << 8) |
                          (static_cast<std::uint32_t>(b[off + 2]) << 16) | (static_cast<std::uint32_t>(b[off + 3]) << 24);
  return static_cast<std::int32_t>(u);
}

// Every byte that canonical encoding clears: the unused ranges and the words at 70, 72, 74, 80.
std::vector<bool> cleared_mask() {
  // One flag per file byte. The check word has to lie under this mask as well: canonical encoding
  // rewrites it, and the canonical test demands that bytes outside the mask equal the input.
  std::vector<bool> mask(kAvSize, false);
  for (const ByteRange& r : av_unused_ranges())
    for (std::size_t i = 0; i < r.size; ++i) mask[r.offset + i] = true;
  // These four words are not in the table of unused ranges, so they are added by hand. A change to
  // the words that canonical mode clears has to be repeated here.
  for (std::size_t off : {std::size_t{70}, std::size_t{72}, std::size_t{74}, std::size_t{80}}) mask[off] = mask[off + 1] = true;
  return mask;
}

// A rule that mixes every byte the check word may read, so that any difference in them shows.
std::uint16_t mixing_rule(std::span<const std::uint8_t, kAvSize> file) noexcept {
  // Skipping the masked bytes is what makes the rule give one result for a file with random unused
  // bytes and for its canonical form, and it keeps the stored check word from influencing its own
  // value. The mask is built on the first call and reused.
  static const std::vector<bool> skip = cleared_mask();
  std::uint32_t h = 0x811C9DC5u;
  for (std::size_t i = 0; i < kAvSize; ++i) {
    if (skip[i]) continue;
    // XOR with a byte and multiplication by an odd number are both reversible modulo 2^32, so two
    // inputs that differ in a single byte still have different h at the end of the loop.
    h = (h ^ file[i]) * 0x01000193u;
  }
  // Folds the upper half into the lower one, so both halves count in the 16-bit result. Different
  // values of h can still meet here: 0x00010000 and 0x00000001 both give 1.
  return static_cast<std::uint16_t>((h >> 16) ^ (h & 0xFFFF));
}

// Installs a check rule for the life of a test and puts the previous one back.
class RuleGuard {
 public:
  // Installing returns the rule that was active before, so a single call both swaps the rule and
  // records what to restore.
  explicit RuleGuard(AvCheckRule rule) : previous_(install_av_check_rule(rule)) {}
  // Runs on early exit as well: a failed ASSERT returns from the test body, and the rule is still
  // put back before the next test starts.
  ~RuleGuard() { install_av_check_rule(previous_); }
  // A copy would restore the old rule when it dies, while the original guard is still meant to be
  // in force.
  RuleGuard(const RuleGuard&) = delete;
  RuleGuard& operator=(const RuleGuard&) = delete;

 private:
  AvCheckRule previous_;
};

AvImage image_of(const Bytes& bytes) { return decode_av(bytes); }

// Covers the empty buffer and the sizes one below and one above the right one, so neither a
// minimum-size check nor a maximum-size check alone would pass. The message has to carry the size
// that was given.
TEST(AvCodec, DecodeRefusesOtherSizes) {
  for (std::size_t size : {std::size_t{0}, std::size_t{7167}, std::size_t{7169}}) {
    const Bytes bytes(size, 0);
    EXPECT_EQ(error_text<formats::FormatError>([&] { decode_av(bytes); }),
              fmt::format("AV.DAT: expected 7168 bytes, got {}", size));
  }
}

// A word needs two bytes, so 7166 is the last valid offset; at 7167 (0x1BFF) just one byte is
// left. Odd and even offsets are not distinguished here, only the end of the file matters.
TEST(AvCodec, WordOffsetsEndAtTheLastWholeWord) {
  Bytes bytes(kAvSize, 0);
  bytes[7166] = 0x34;
  bytes[7167] = 0x12;
  AvImage image = image_of(bytes);
  EXPECT_EQ(image.word(7166), 0x1234);
  EXPECT_EQ(image.word(0), 0);
  EXPECT_EQ(error_text<formats::FormatError>([&] { image.word(7167); }), "AV.DAT word offset 0x1BFF outside the file");
  // An offset near SIZE_MAX catches a bounds check written as offset + 2 <= size: SIZE_MAX + 2
  // wraps to 1 and would be accepted. The sixteen hex digits in the expected text assume a 64-bit
  // size_t.
  EXPECT_EQ(error_text<formats::FormatError>([&] { image.word(SIZE_MAX); }),
            "AV.DAT word offset 0xFFFFFFFFFFFFFFFF outside the file");

  // Taken before the refused writes, so that a write which stores one byte and then throws would
  // show up.
  const auto before = image.raw;
  EXPECT_EQ(error_text<formats::FormatError>([&] { image.set_word(7167, 1); }), "AV.DAT word offset 0x1BFF outside the file");
  EXPECT_EQ(error_text<formats::FormatError>([&] { image.set_word(SIZE_MAX - 1, 1); }),
            "AV.DAT word offset 0xFFFFFFFFFFFFFFFE outside the file");
  EXPECT_EQ(image.raw, before);
  image.set_word(7166, 0xBEEF);
  EXPECT_EQ(image.raw[7166], 0xEF);
  EXPECT_EQ(image.raw[7167], 0xBE);
  // scenario() follows the raw word at offset 0 immediately, without encoding and decoding again.
  image.set_word(0, 7);
  EXPECT_EQ(image.scenario(), 7);
}

// Trimming works from the end and takes blanks and zero bytes in any mixture, while leading and
// inner blanks stay: "  X" followed by zeros and blanks keeps its two leading blanks. A name that
// fills all 16 bytes has no terminator and must come back whole.
TEST(AvCodec, NameDropsTrailingBlanksAndZeroBytesOnly) {
  struct Case {
    std::string stored;  // the 16 bytes at offset 32
    std::string name;
  };
  // Entries with zero bytes are built with an explicit length, since a std::string made from a
  // plain literal would end at the first zero. The last entry shows that bytes above 0x7F pass
  // through without conversion.
  const std::vector<Case> cases = {
      {"HAVEN           ", "HAVEN"},
      {std::string("AB CD\0\0\0\0\0\0\0\0\0\0\0", 16), "AB CD"},
      {std::string(16, '\0'), ""},
      {std::string(" \0 \0 \0 \0 \0 \0 \0 \0", 16), ""},
      {std::string("  X\0 \0", 6) + std::string(10, ' '), "  X"},
      {"SIXTEEN_LETTERS!", "SIXTEEN_LETTERS!"},
      {std::string("K\x94LN\xE1\0\0\0\0\0\0\0\0\0\0\0", 16), "K\x94LN\xE1"},
  };
  for (const Case& c : cases) {
    // The surroundings are 0xFF, which is neither a blank nor a zero byte, so a read that runs
    // past offset 47 would add visible characters to the name.
    Bytes bytes(kAvSize, 0xFF);
    std::copy(c.stored.begin(), c.stored.end(), bytes.begin() + 32);
    EXPECT_EQ(image_of(bytes).name(), c.name);
  }
}

// A word can hold more bits than its decoded value, for instance a flag word of 5 that decodes to
// true. An encoder that wrote the decoded values back blindly would turn it into 1, so random
// files put this mode under strain throughout the layout.
TEST(AvCodec, PreserveModeGivesRandomFilesBackUnchanged) {
  const std::vector<Bytes> files = random_files(1000, 1);
  for (std::size_t n = 0; n < files.size(); ++n) {
    const AvImage image = decode_av(files[n]);
    // ASSERT ends the test at the first difference; one fault in the codec would otherwise repeat
    // for up to 1000 files.
    ASSERT_EQ(encode_av(image, AvWriteMode::preserve), files[n]) << "file " << n;
  }
}

// Words that no value of the table covers.
constexpr std::size_t kKeptWords[] = {0, 4, 22, 24, 28, 30, 32, 46, 62, 84, 6680, 6878};

// Another file's values written over a file's bytes: the values come back, and the bytes that
// no value uses stay those of the file written over.
TEST(AvCodec, PreserveModeWritesEveryValueOverTheKeptBytes) {
  // The files are used in pairs, (0, 1), (2, 3) and so on: the first supplies the raw bytes and
  // the second the values, which makes 100 pairs.
  const std::vector<Bytes> files = random_files(200, 2);
  const std::vector<bool> cleared = cleared_mask();
  for (std::size_t n = 0; n + 1 < files.size(); n += 2) {
    AvImage image = decode_av(files[n]);
    const AvImage other = decode_av(files[n + 1]);
    // Only the state is exchanged. The image's raw bytes still belong to files[n], and they are
    // the source of whatever the state does not cover.
    image.state = other.state;
    const Bytes out = encode_av(image, AvWriteMode::preserve);
    ASSERT_EQ(decode_av(out).state, other.state) << "file " << n;
    for (std::size_t i = 0; i < kAvSize; ++i)
      if (cleared[i]) {
        ASSERT_EQ(out[i], files[n][i]) << "file " << n << " byte " << i;
      }
    // Word 20 is absent from the list because its bit 0 is a value, year_overflow; comparing the
    // whole word would fail whenever the two files differ in that bit.
    for (std::size_t off : kKeptWords) {
      ASSERT_EQ(word_at(out, off), word_at(files[n], off)) << "file " << n << " word " << off;
    }
  }
}

// The input is random, not zero, so a field that decoding filled by mistake would most likely
// differ from its default. A field newly read from the file has to be taken off this list.
TEST(AvCodec, DecodeLeavesFieldsOutsideTheFileAtTheirDefaults) {
  const sim::GameState defaults;
  for (const Bytes& file : random_files(20, 3)) {
    const sim::GameState s = decode_av(file).state;
    EXPECT_EQ(s.fast_forward, defaults.fast_forward);
    EXPECT_EQ(s.land_row, defaults.land_row);
    EXPECT_EQ(s.stations, defaults.stations);
    EXPECT_EQ(s.bus_stops, defaults.bus_stops);
    EXPECT_EQ(s.vehicle_records, defaults.vehicle_records);
    EXPECT_EQ(s.flag_bank_closed, defaults.flag_bank_closed);
    EXPECT_EQ(s.flag_loan_surcharge, defaults.flag_loan_surcharge);
    EXPECT_EQ(s.track_length, defaults.track_length);
    EXPECT_EQ(s.takeover, defaults.takeover);
    EXPECT_EQ(s.new_game_setup, defaults.new_game_setup);
    EXPECT_EQ(s.city_name, defaults.city_name);
    EXPECT_EQ(s.company_name, defaults.company_name);
    EXPECT_EQ(s.limits, defaults.limits);
    EXPECT_EQ(s.planes.countdown, defaults.planes.countdown);
    EXPECT_EQ(s.planes.last, defaults.planes.last);
    // The file has room for a fixed number of records, five ships and two planes, so decoding
    // gives these sizes whatever the bytes say. dump_state indexes the records on that basis.
    EXPECT_EQ(s.ships.records.size(), 5u);
    EXPECT_EQ(s.planes.records.size(), 2u);
  }
}

// Holds the published tables to the layout: sorted, free of overlap and with a known total. Other
// tests build their expectations from these ranges, so a wrong table would mislead them as well.
TEST(AvCodec, RangeTablesMatchTheFile) {
  const auto unused = av_unused_ranges();
  // Must stop the test on failure, because front() and back() below are undefined for an empty
  // table.
  ASSERT_EQ(unused.size(), 20u);
  std::size_t total = 0;
  for (std::size_t i = 0; i < unused.size(); ++i) {
    total += unused[i].size;
    if (i > 0) {
      // Less-or-equal allows ranges that touch but not ranges that overlap; the first one ends at
      // 76 + 4 = 80.
      EXPECT_LE(unused[i - 1].offset + unused[i - 1].size, unused[i].offset) << i;
    }
  }
  EXPECT_EQ(total, 388u);
  EXPECT_EQ(unused.front(), (ByteRange{76, 4}));
  EXPECT_EQ(unused.back().offset + unused.back().size, kAvSize);
  // These three words are not cleared by either mode: they are among the kept words above and lie
  // outside cleared_mask.
  const auto lost = av_lost_on_load_ranges();
  ASSERT_EQ(lost.size(), 3u);
  EXPECT_EQ(lost[0], (ByteRange{4, 2}));
  EXPECT_EQ(lost[1], (ByteRange{28, 2}));
  EXPECT_EQ(lost[2], (ByteRange{30, 2}));
}

// Canonical encoding with the installed placeholder rule and with an injected one.
class AvCanonical : public ::testing::TestWithParam<AvCheckRule> {};

// Runs once for each rule given in the instantiation below. The order inside matters: the guard
// installs the rule first, because encoding in canonical mode and av_check_value both use
// whichever rule is installed at that moment.
TEST_P(AvCanonical, ClearsTheUnusedBytesStoresTheCheckWordAndIsIdempotent) {
  const RuleGuard guard(GetParam());
  const std::vector<bool> cleared = cleared_mask();
  std::size_t cleared_unused = 0;
  for (const ByteRange& r : av_unused_ranges()) cleared_unused += r.size;
  // Without this, an empty table would let the clearing loop below pass without looking at a
  // single byte.
  ASSERT_EQ(cleared_unused, 388u);

  for (const Bytes& file : random_files(200, 4)) {
    const AvImage image = decode_av(file);
    const Bytes out = encode_av(image, AvWriteMode::canonical);
    ASSERT_EQ(out.size(), kAvSize);
    for (const ByteRange& r : av_unused_ranges())
      for (std::size_t i = 0; i < r.size; ++i) ASSERT_EQ(out[r.offset + i], 0) << r.offset + i;
    EXPECT_EQ(word_at(out, 72), 0);
    EXPECT_EQ(word_at(out, 74), 0);
    EXPECT_EQ(word_at(out, 80), 0);
    // Nothing else changes: no value lies in a cleared byte.
    for (std::size_t i = 0; i < kAvSize; ++i)
      if (!cleared[i]) {
        // The check word is left out of this comparison through the mask, and is compared on its
        // own next.
        ASSERT_EQ(out[i], file[i]) << i;
      }

    // The rule is run over the finished output, with the check word already stored in it. That
    // gives the stored value again only for a rule that ignores this word, a condition a new rule
    // added to the suite must meet as well.
    const std::uint16_t check = GetParam()(std::span<const std::uint8_t, kAvSize>(out.data(), kAvSize));
    EXPECT_EQ(word_at(out, kAvCheckOffset), check);
    // The check value asked of the image, whose cleared ranges hold random bytes, is the same.
    EXPECT_EQ(av_check_value(image), check);

    // Canonical output is a fixed point: decoding it gives the same state, and encoding again in
    // either mode gives the same bytes. In preserve mode the check word survives because it is
    // simply one of the kept raw bytes.
    const AvImage again = decode_av(out);
    EXPECT_EQ(again.state, image.state);
    EXPECT_EQ(encode_av(again, AvWriteMode::canonical), out);
    EXPECT_EQ(encode_av(again, AvWriteMode::preserve), out);
  }
}

// The check word has to be computed from the bytes that are written, not from the raw bytes the
// image was decoded from, which still hold the old cash.
TEST_P(AvCanonical, CheckWordFollowsTheWrittenValues) {
  const RuleGuard guard(GetParam());
  AvImage image = decode_av(random_files(1, 5).front());
  // 3000000000 does not fit the file's 32-bit field and is stored as 2147483647, so the check
  // value must follow the stored number and not the one in the state.
  for (std::int64_t cash : {0LL, 1LL, -77LL, 3000000000LL}) {
    image.state.cash = cash;
    const Bytes preserved = encode_av(image, AvWriteMode::preserve);
    const Bytes canonical = encode_av(image, AvWriteMode::canonical);
    // The preserve output still has random bytes in the unused ranges, yet it serves as the
    // expectation for the canonical check word because the rules under test do not depend on those
    // ranges.
    const std::uint16_t expected = GetParam()(std::span<const std::uint8_t, kAvSize>(preserved.data(), kAvSize));
    EXPECT_EQ(av_check_value(image), expected) << cash;
    EXPECT_EQ(word_at(canonical, kAvCheckOffset), expected) << cash;
  }
}

INSTANTIATE_TEST_SUITE_P(Rules, AvCanonical, ::testing::Values(&av_placeholder_check, &mixing_rule),
                         [](const ::testing::TestParamInfo<AvCheckRule>& rule_info) {
                           // Gives the two runs readable names in place of the index that
                           // googletest appends by default.
                           return rule_info.param == &av_placeholder_check ? std::string("Placeholder") : std::string("Injected");
                         });

// Needs the placeholder to be active on entry, which holds as long as earlier tests restore it, as
// RuleGuard does. No guard is used here because the return values of the installs are themselves
// under test; the null installs bring the placeholder back.
TEST(AvCheckRule, PlaceholderIsInstalledAndNullRestoresIt) {
  EXPECT_EQ(install_av_check_rule(&mixing_rule), &av_placeholder_check);
  const AvImage image = decode_av(random_files(1, 6).front());
  const std::uint16_t injected = av_check_value(image);
  EXPECT_EQ(install_av_check_rule(nullptr), &mixing_rule);
  // The rule is looked up at the time of the call: the same image gave the injected value a moment
  // ago and now gives the placeholder's 0.
  EXPECT_EQ(av_check_value(image), 0);
  EXPECT_EQ(word_at(encode_av(image, AvWriteMode::canonical), kAvCheckOffset), 0);
  EXPECT_NE(injected, 0);  // the random file of seed 6 does not happen to mix to 0
  // Shows that null was replaced by the placeholder when it was installed; had it been stored as
  // it was, null would come back here.
  EXPECT_EQ(install_av_check_rule(nullptr), &av_placeholder_check);
}

// The state keeps these amounts in 64 bits and the file in 32, so encoding clamps to the nearest
// limit. The inputs include the first values outside the range on either side: 2147483648 becomes
// 2147483647, and -2147483649 becomes -2147483648.
TEST(AvCodec, MoneyBeyondThirtyTwoBitsIsSaturated) {
  AvImage image = decode_av(Bytes(kAvSize, 0));
  image.state.cash = 3000000000LL;
  image.state.min_cash = -3000000000LL;
  image.state.profit = INT64_MAX;
  image.state.aktiva[4] = INT64_MIN;
  image.state.capital[11] = 2147483648LL;
  image.state.cash_hist[2][11] = -2147483649LL;
  // This field is not money and does not saturate: the file takes the low 16 bits, so 70000 is
  // stored as 70000 - 65536 = 4464.
  image.state.bank_rate = 70000;
  const Bytes out = encode_av(image, AvWriteMode::preserve);
  EXPECT_EQ(i32_at(out, 5044), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so the literal -2147483648
  // would have a wider type.
  EXPECT_EQ(i32_at(out, 5048), -2147483647 - 1);
  EXPECT_EQ(word_at(out, 4766), 4464);
  const sim::GameState back = decode_av(out).state;
  EXPECT_EQ(back.cash, 2147483647);
  EXPECT_EQ(back.min_cash, -2147483648LL);
  EXPECT_EQ(back.profit, 2147483647);
  EXPECT_EQ(back.aktiva[4], -2147483648LL);
  EXPECT_EQ(back.capital[11], 2147483647);
  EXPECT_EQ(back.cash_hist[2][11], -2147483648LL);
  EXPECT_EQ(back.bank_rate, 4464);
  // The caller's image keeps its 64-bit values.
  EXPECT_EQ(image.state.cash, 3000000000LL);

  // A saturated value that the file already holds leaves the file as it is.
  AvImage stored = decode_av(out);
  // 5000000000 clamps to 2147483647, the very number already stored, so encoding changes no byte
  // although the state differs from what was decoded.
  stored.state.cash = 5000000000LL;
  EXPECT_EQ(encode_av(stored, AvWriteMode::preserve), out);
}

// An unchanged value leaves its word exactly as it was, extra bits included. A changed value
// rewrites the whole word, except for year_overflow, which touches bit 0 alone. Changing the slot
// from 5 to 7 thus turns 0xAB05 into 0x0007, not 0xAB07.
TEST(AvCodec, WordFormsKeepTheBitsTheyDoNotOwn) {
  Bytes file(kAvSize, 0);
  put_word(file, 2, 0xAB05);    // vehicle_slot, byte in word
  put_word(file, 304, 5);       // vehicle_value_discount, flag word
  put_word(file, 372, 0);       // land_valuation_active, flag word
  put_word(file, 20, 0xFFFE);   // year_overflow, bit 0
  put_word(file, 4766, 0xFFFF); // bank_rate, i16 into i32
  const AvImage image = decode_av(file);
  EXPECT_EQ(image.state.vehicle_slot, 5);
  EXPECT_TRUE(image.state.vehicle_value_discount);
  EXPECT_FALSE(image.state.land_valuation_active);
  EXPECT_FALSE(image.state.year_overflow);
  EXPECT_EQ(image.state.bank_rate, -1);
  // Nothing in the state was touched, so the odd forms must survive: the high byte 0xAB stays, and
  // the flag word 5 is not reduced to 1.
  EXPECT_EQ(encode_av(image, AvWriteMode::preserve), file);

  struct Case {
    const char* what;
    void (*change)(sim::GameState&);
    std::size_t offset;
    std::uint16_t word;
  };
  // The last entry is a wrap: -70000 + 2 * 65536 = 61072, which is 0xEE90 and would be read back
  // as -4464.
  const Case cases[] = {
      {"byte in word changed", [](sim::GameState& s) { s.vehicle_slot = 7; }, 2, 0x0007},
      {"flag word cleared", [](sim::GameState& s) { s.vehicle_value_discount = false; }, 304, 0},
      {"flag word set", [](sim::GameState& s) { s.land_valuation_active = true; }, 372, 1},
      {"bit 0 set", [](sim::GameState& s) { s.year_overflow = true; }, 20, 0xFFFF},
      {"i16 into i32 changed", [](sim::GameState& s) { s.bank_rate = -70000; }, 4766, 0xEE90},
  };
  for (const Case& c : cases) {
    // Starts from a fresh copy, so the cases do not add up and the other bytes can be compared
    // with the original file.
    AvImage changed = image;
    c.change(changed.state);
    const Bytes out = encode_av(changed, AvWriteMode::preserve);
    EXPECT_EQ(word_at(out, c.offset), c.word) << c.what;
    for (std::size_t i = 0; i < kAvSize; ++i)
      if (i != c.offset && i != c.offset + 1) {
        ASSERT_EQ(out[i], file[i]) << c.what << " byte " << i;
      }
  }

  // bit 0 cleared again: only bit 0 of the word changes.
  put_word(file, 20, 0x8001);
  AvImage set = decode_av(file);
  EXPECT_TRUE(set.state.year_overflow);
  set.state.year_overflow = false;
  EXPECT_EQ(word_at(encode_av(set, AvWriteMode::preserve), 20), 0x8000);
}

// Flips every bit of the pattern 0101 1010 in each byte of a value.
template <typename T>
void flip(T& v) {
  using U = std::make_unsigned_t<T>;
  // The cast to U cuts the pattern to the width of the value, so a 16-bit 0x1234 becomes 0x486E.
  // As the pattern is not zero in any byte, each byte of the value is sure to change, whatever the
  // random file held.
  v = static_cast<T>(static_cast<U>(v) ^ static_cast<U>(0x5A5A5A5A5A5A5A5AULL));
}

// One value changed in preserve mode changes exactly its own bytes, at the table's offsets.
TEST(AvCodec, ChangedValueTouchesOnlyItsBytes) {
  struct Case {
    const char* what;
    void (*change)(sim::GameState&);
    std::size_t offset;
    std::size_t size;
  };
  // The entries sit mostly at the ends of tables, where a wrong stride or count shows.
  // share_history[35][10] lies at 3752 + 26 * 35 + 4 + 2 * 10 = 4686, directly before
  // shares_held[0] at 4688. In super_projects, lines[0] is stored apart, after both records, while
  // lines[1] to lines[4] lie inside them.
  const Case cases[] = {
      {"share_history[35][10]", [](sim::GameState& s) { flip(s.share_history[35][10]); }, 4686, 2},
      {"share_price[35]", [](sim::GameState& s) { flip(s.share_price[35]); }, 4662, 2},
      {"shares_held[0]", [](sim::GameState& s) { flip(s.shares_held[0]); }, 4688, 2},
      {"super_projects[1].lines[4]", [](sim::GameState& s) { flip(s.super_projects[1].lines[4]); }, 4852, 2},
      {"super_projects[1].lines[0]", [](sim::GameState& s) { flip(s.super_projects[1].lines[0]); }, 4856, 2},
      {"loan_slots[4].due", [](sim::GameState& s) { flip(s.loan_slots[4].due); }, 6268, 4},
      {"income[2][2][11]", [](sim::GameState& s) { flip(s.income[2][2][11]); }, 6172, 4},
      {"planes.records[1].spare[1]", [](sim::GameState& s) { flip(s.planes.records[1].spare[1]); }, 6538, 2},
      {"ships.current", [](sim::GameState& s) { flip(s.ships.current); }, 6572, 2},
      {"ships.records[4].cargo", [](sim::GameState& s) { flip(s.ships.records[4].cargo); }, 6678, 2},
  };
  const Bytes file = random_files(1, 7).front();
  const AvImage image = decode_av(file);
  for (const Case& c : cases) {
    AvImage changed = image;
    c.change(changed.state);
    const Bytes out = encode_av(changed, AvWriteMode::preserve);
    for (std::size_t i = 0; i < kAvSize; ++i) {
      // Half-open range: a value of 2 bytes at 4686 owns 4686 and 4687. Its bytes must be flipped,
      // and a neighbour that moves ends the test.
      const bool own = i >= c.offset && i < c.offset + c.size;
      if (own)
        EXPECT_EQ(out[i], static_cast<std::uint8_t>(file[i] ^ 0x5A)) << c.what << " byte " << i;
      else
        ASSERT_EQ(out[i], file[i]) << c.what << " byte " << i;
    }
  }
}

// The state may hold more ships than the five the file has room for; the surplus is dropped. The
// written index is adjusted only when there are surplus records.
TEST(AvCodec, ShipsBeyondTheFileMoveTheCurrentIndexToTheLastStoredRecord) {
  Bytes file(kAvSize, 0);
  // Record 4 ends at 6580 + 5 * 20 = 6680. The filled 200 bytes are where further 20-byte records
  // would land if the encoder did not stop after five.
  std::fill(file.begin() + 6680, file.begin() + 6880, std::uint8_t{0xC3});
  AvImage image = decode_av(file);

  // With five records, an index of 6 points at nothing, and it is written unchanged: an odd value
  // from a file must survive the round trip.
  image.state.ships.current = 6;
  const Bytes five = encode_av(image, AvWriteMode::preserve);
  EXPECT_EQ(word_at(five, 6572), 6);

  sim::ShipRecord extra;
  extra.active = 1;
  extra.cargo = 9;
  image.state.ships.records.push_back(extra);
  image.state.ships.records.push_back(extra);
  // Now index 6 names an existing record that the file cannot hold, so the last stored one, 4, is
  // written instead. The adjustment happens in the output; the image keeps 6.
  const Bytes seven = encode_av(image, AvWriteMode::preserve);
  EXPECT_EQ(word_at(seven, 6572), 4);
  EXPECT_EQ(image.state.ships.current, 6);
  // Records 5 and 6 are not part of the file: the bytes after record 4 stay as they were.
  for (std::size_t i = 6680; i < 6880; ++i) ASSERT_EQ(seven[i], 0xC3) << i;

  // With seven records still present, an index that refers to a stored record is left alone.
  image.state.ships.current = 3;
  EXPECT_EQ(word_at(encode_av(image, AvWriteMode::preserve), 6572), 3);
}

// Fewer records than the file has room for must not let old raw bytes show through: the missing
// places are written with default records.
TEST(AvCodec, MissingShipAndPlaneRecordsAreWrittenAsNewOnes) {
  // The fill 0xEE makes leftover bytes decode to values that can be told apart from a default
  // record.
  Bytes file(kAvSize, 0xEE);
  AvImage image = decode_av(file);
  image.state.ships.records.resize(2);
  image.state.planes.records.clear();
  const Bytes out = encode_av(image, AvWriteMode::preserve);
  const sim::GameState back = decode_av(out).state;
  // The comparisons index this default state directly, so it has to come with at least five ship
  // records and two plane records.
  const sim::GameState fresh;
  ASSERT_EQ(back.ships.records.size(), 5u);
  EXPECT_EQ(back.ships.records[0], decode_av(file).state.ships.records[0]);
  EXPECT_EQ(back.ships.records[2], fresh.ships.records[2]);
  EXPECT_EQ(back.ships.records[4], fresh.ships.records[4]);
  EXPECT_EQ(back.planes.records[0], fresh.planes.records[0]);
  EXPECT_EQ(back.planes.records[1], fresh.planes.records[1]);
  // The gaps are filled in the output, and the caller's shortened list is not extended.
  EXPECT_EQ(image.state.ships.records.size(), 2u);
}

// Raw bytes and state are separate after decoding. Where a value of the state covers a word,
// set_word has no lasting effect, because encoding writes the state over it; such a word has to be
// changed through the state. set_word is effective for words that no value covers, such as word 0.
TEST(AvCodec, SetWordChangesOnlyTheRawBytes) {
  Bytes file(kAvSize, 0);
  put_word(file, 6, 12);
  AvImage image = decode_av(file);
  image.set_word(6, 40);
  image.set_word(0, 3);
  EXPECT_EQ(image.state.year, 12);
  EXPECT_EQ(image.word(6), 40);
  const Bytes out = encode_av(image, AvWriteMode::preserve);
  EXPECT_EQ(word_at(out, 6), 12);  // the state's year wins
  EXPECT_EQ(word_at(out, 0), 3);   // a word outside the table is kept
  EXPECT_EQ(image.word(6), 40);    // encoding leaves the image alone

  image.state.year = 40;
  EXPECT_EQ(word_at(encode_av(image, AvWriteMode::preserve), 6), 40);
}

// A reader written with python's struct module straight from the layout tables, the outside
// check of every offset and form: it must agree with decode_av on every field.
constexpr const char* kStructReader = R"PY(
import struct, sys

SIZE = 7168
fields = []  # (name, offset, form)

def f(name, off, form):
    fields.append((name, off, form))

WIDTH = {'u16': 2, 'i16': 2, 'byte': 2, 'flag': 2, 'bit0': 2, 'i16i32': 2, 'i32': 4, 'u32': 4, 'i32i64': 4}

for name, off, form in [
    ('vehicle_slot', 2, 'byte'), ('year', 6, 'u16'), ('month', 8, 'u16'), ('day', 10, 'u16'),
    ('hour', 12, 'u16'), ('sub_tick', 14, 'u16'), ('weekday', 16, 'u16'), ('economy_phase', 18, 'byte'),
    ('year_overflow', 20, 'bit0'), ('milestone_level', 54, 'u16'), ('milestone2_level', 56, 'u16'),
    ('season', 60, 'u16'), ('vehicle_value_discount', 304, 'flag'), ('land_valuation_active', 372, 'flag'),
    ('land_sum', 374, 'i32'), ('subsidiary_category', 380, 'u16'), ('subsidiary_row', 382, 'u16'),
    ('subsidiary_list', 384, 'u16'), ('subsidiary_view', 386, 'u16'), ('subsidiary_sales', 388, 'i16'),
    ('bank_rate', 4766, 'i16i32'), ('day_type', 4768, 'byte'), ('office_hours', 4772, 'byte'),
    ('economy_index', 4774, 'i16'), ('cash', 5044, 'i32i64'), ('min_cash', 5048, 'i32i64'),
    ('land', 5052, 'i32'), ('buildings', 5056, 'i32'), ('vehicles', 5060, 'i32'),
    ('subsidiaries', 5064, 'i32'), ('shares', 5068, 'i32'), ('expense_misc', 6176, 'i32'),
    ('expense_fees', 6180, 'i32'), ('expense_loan_interest', 6184, 'i32'), ('loans', 6188, 'i32'),
    ('income_tax', 6192, 'i32'), ('wealth_tax', 6196, 'i32'), ('tax_due', 6200, 'i32'),
    ('stammkapital', 6204, 'i32'), ('profit', 6208, 'i32i64'), ('sales_gain', 6212, 'i32'),
    ('interest_income', 6224, 'i32'), ('shares_total', 6228, 'u16'), ('ytd_profit', 6360, 'i32')]:
    f(name, off, form)

for k in range(18):
    f('population_history[%d]' % k, 3666 + 2 * k, 'u16')
for i in range(36):
    f('share_price[%d]' % i, 3752 + 26 * i, 'u16')
    f('share_price2[%d]' % i, 3752 + 26 * i + 2, 'u16')
    for k in range(11):
        f('share_history[%d][%d]' % (i, k), 3752 + 26 * i + 4 + 2 * k, 'u16')
for i in range(36):
    f('shares_held[%d]' % i, 4688 + 2 * i, 'u16')
for i in range(5):
    f('loan_slots[%d].rate' % i, 4778 + 2 * i, 'u16')
for i in range(2):
    names = ['state', 'flag', 'level', 'px', 'py', 'hx', 'hy', 'lines[1]', 'lines[2]', 'lines[3]', 'lines[4]']
    for w, n in enumerate(names):
        f('super_projects[%d].%s' % (i, n), 4810 + 22 * i + 2 * w, 'i16')
    f('super_projects[%d].lines[0]' % i, 4854 + 2 * i, 'i16')
for j in range(36):
    f('cash_hist[%d][%d]' % (j // 12, j % 12), 4900 + 4 * j, 'i32i64')
for c in range(12):
    base = 5072 + 20 * c
    f('aktiva[%d]' % c, base, 'i32i64')
    f('expenses_col[%d]' % c, base + 4, 'i32')
    f('liabilities[%d]' % c, base + 8, 'i32')
    f('capital[%d]' % c, base + 12, 'i32i64')
    f('revenue_col[%d]' % c, base + 16, 'i32')
for j in range(36):
    b, m = j // 12, j % 12
    for cat in range(3):
        f('expense[%d][%d][%d]' % (cat, b, m), 5312 + 24 * j + 4 * cat, 'i32')
    for cat in range(3):
        f('income[%d][%d][%d]' % (cat, b, m), 5312 + 24 * j + 12 + 4 * cat, 'i32')
for i in range(5):
    f('loan_slots[%d].amount' % i, 6232 + 8 * i, 'i32')
    f('loan_slots[%d].due' % i, 6232 + 8 * i + 4, 'u32')

plane_words = ['active', 'dir', 'phase', 'counter', 'pos.x', 'pos.y', 'pos.level', 'prev.x', 'prev.y',
               'prev.level', 'home_x', 'home_y', 'ground', 'entry.x', 'entry.y', 'entry.level', 'approach',
               'liftoff_x', 'liftoff_y', 'descent_x', 'descent_y', 'steps', 'spare[0]', 'spare[1]']
assert len(plane_words) == 24
for i in range(2):
    for w, n in enumerate(plane_words):
        f('planes.records[%d].%s' % (i, n), 6444 + 48 * i + 2 * w, 'i16')
ship_words = ['phase', 'mid.x', 'mid.y', 'dir', 'cargo', 'hours', 'head.x', 'head.y', 'tail.x', 'tail.y',
              'prev_mid.x', 'prev_mid.y', 'prev_head.x', 'prev_head.y', 'prev_tail.x', 'prev_tail.y', 'current',
              'spare[0]', 'spare[1]', 'spare[2]']
assert len(ship_words) == 20
for w, n in enumerate(ship_words):
    f('ships.%s' % n, 6540 + 2 * w, 'i16')
record_words = ['active', 'dock.x', 'dock.y', 'dir', 'entry.x', 'entry.y', 'in_dir', 'edge.x', 'edge.y', 'cargo']
for i in range(5):
    for w, n in enumerate(record_words):
        f('ships.records[%d].%s' % (i, n), 6580 + 20 * i + 2 * w, 'i16')

unused = [(76, 4), (82, 2), (128, 2), (140, 2), (192, 8), (202, 4), (290, 4), (296, 6), (312, 4), (324, 4),
          (352, 8), (364, 4), (378, 2), (390, 6), (3702, 4), (3738, 4), (4776, 2), (4858, 26), (4896, 4), (6880, 288)]
direct = [(0, 2), (4, 2), (20, 2), (22, 2), (24, 2), (28, 2), (30, 2), (32, 16), (70, 2), (72, 2), (74, 2), (80, 2)]

# No two values share a byte, and no value lies in an unused range or a directly used word
# (word 20 is shared on purpose: bit 0 is a value, the other bits belong to the game session).
owner = {}
for name, off, form in fields:
    for b in range(off, off + WIDTH[form]):
        assert b not in owner, (name, owner.get(b))
        owner[b] = name
for off, size in unused + [d for d in direct if d[0] != 20]:
    for b in range(off, off + size):
        assert b not in owner, (off, owner[b])
assert sum(s for _, s in unused) == 388

def value(data, off, form):
    if form == 'u16': return struct.unpack_from('<H', data, off)[0]
    if form in ('i16', 'i16i32'): return struct.unpack_from('<h', data, off)[0]
    if form == 'byte': return data[off]
    if form == 'flag': return 1 if struct.unpack_from('<H', data, off)[0] != 0 else 0
    if form == 'bit0': return struct.unpack_from('<H', data, off)[0] & 1
    if form in ('i32', 'i32i64'): return struct.unpack_from('<i', data, off)[0]
    if form == 'u32': return struct.unpack_from('<I', data, off)[0]
    raise ValueError(form)

blob = open(sys.argv[1], 'rb').read()
assert len(blob) % SIZE == 0
fields.sort()
out = []
for n in range(len(blob) // SIZE):
    data = blob[n * SIZE:(n + 1) * SIZE]
    for name, off, form in fields:
        out.append('%d %s=%d' % (n, name, value(data, off, form)))
sys.stdout.write('\n'.join(out) + '\n')
)PY";

// The decoded state as (name, value) pairs, named after the GameState members.
class StateDump {
 public:
  // Names have to be spelled exactly as in the Python table, since the two sides are compared as
  // text.
  template <typename T>
  void add(const std::string& name, T value) {
    // The unary plus promotes small types to int. Without it a bool would print as "true", while
    // the reader prints 1, and a character type could print as a letter.
    fields_.emplace_back(name, fmt::format("{}", +value));
  }
  // "file name=value" lines in the order of the names.
  std::vector<std::string> sorted_lines(std::size_t file) {
    // Names are unique within a file, so they alone decide the order. The reader sorts its table
    // by name too, and for these ASCII names both languages order by character code, which lets
    // dump_state add fields in any convenient order.
    std::sort(fields_.begin(), fields_.end());
    std::vector<std::string> lines;
    lines.reserve(fields_.size());
    // A line looks like "3 year=12", with the file number first, matching the format the reader
    // prints.
    for (const auto& [name, value] : fields_) lines.push_back(fmt::format("{} {}={}", file, name, value));
    return lines;
  }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

std::string idx(const char* name, std::size_t i) { return fmt::format("{}[{}]", name, i); }

// Has to add exactly the fields of the Python table, once each. A field missing on one side
// changes the line count and fails the comparison, but one missing on both sides goes unnoticed,
// so a new field belongs in both places.
void dump_state(StateDump& d, const sim::GameState& s) {
  d.add("vehicle_slot", s.vehicle_slot);
  d.add("year", s.year);
  d.add("month", s.month);
  d.add("day", s.day);
  d.add("hour", s.hour);
  d.add("sub_tick", s.sub_tick);
  d.add("weekday", s.weekday);
  d.add("economy_phase", s.economy_phase);
  d.add("year_overflow", s.year_overflow);
  d.add("milestone_level", s.milestone_level);
  d.add("milestone2_level", s.milestone2_level);
  d.add("season", s.season);
  d.add("vehicle_value_discount", s.vehicle_value_discount);
  d.add("land_valuation_active", s.land_valuation_active);
  d.add("land_sum", s.land_sum);
  d.add("subsidiary_category", s.subsidiary_category);
  d.add("subsidiary_row", s.subsidiary_row);
  d.add("subsidiary_list", s.subsidiary_list);
  d.add("subsidiary_view", s.subsidiary_view);
  d.add("subsidiary_sales", s.subsidiary_sales);
  d.add("bank_rate", s.bank_rate);
  d.add("day_type", s.day_type);
  d.add("office_hours", s.office_hours);
  d.add("economy_index", s.economy_index);
  d.add("cash", s.cash);
  d.add("min_cash", s.min_cash);
  d.add("land", s.land);
  d.add("buildings", s.buildings);
  d.add("vehicles", s.vehicles);
  d.add("subsidiaries", s.subsidiaries);
  d.add("shares", s.shares);
  d.add("expense_misc", s.expense_misc);
  d.add("expense_fees", s.expense_fees);
  d.add("expense_loan_interest", s.expense_loan_interest);
  d.add("loans", s.loans);
  d.add("income_tax", s.income_tax);
  d.add("wealth_tax", s.wealth_tax);
  d.add("tax_due", s.tax_due);
  d.add("stammkapital", s.stammkapital);
  d.add("profit", s.profit);
  d.add("sales_gain", s.sales_gain);
  d.add("interest_income", s.interest_income);
  d.add("shares_total", s.shares_total);
  d.add("ytd_profit", s.ytd_profit);
  // The length comes from the state here, while the reader counts to 18; a different array size
  // would show as a difference in line count.
  for (std::size_t k = 0; k < s.population_history.size(); ++k) d.add(idx("population_history", k), s.population_history[k]);
  for (std::size_t i = 0; i < 36; ++i) {
    d.add(idx("share_price", i), s.share_price[i]);
    d.add(idx("share_price2", i), s.share_price2[i]);
    for (std::size_t k = 0; k < 11; ++k) d.add(fmt::format("share_history[{}][{}]", i, k), s.share_history[i][k]);
    d.add(idx("shares_held", i), s.shares_held[i]);
  }
  for (std::size_t i = 0; i < 5; ++i) {
    d.add(fmt::format("loan_slots[{}].rate", i), s.loan_slots[i].rate);
    d.add(fmt::format("loan_slots[{}].amount", i), s.loan_slots[i].amount);
    d.add(fmt::format("loan_slots[{}].due", i), s.loan_slots[i].due);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const sim::SuperProject& p = s.super_projects[i];
    const std::string base = fmt::format("super_projects[{}].", i);
    d.add(base + "state", p.state);
    d.add(base + "flag", p.flag);
    d.add(base + "level", p.level);
    d.add(base + "px", p.px);
    d.add(base + "py", p.py);
    d.add(base + "hx", p.hx);
    d.add(base + "hy", p.hy);
    // The five entries are added in the order of the state. In the file lines[0] lies elsewhere,
    // which does not matter after sorting by name.
    for (std::size_t l = 0; l < 5; ++l) d.add(base + idx("lines", l), p.lines[l]);
  }
  // The reader counts months in one run, j = 12 * b + m, so j = 35 is b = 2, m = 11. In the file a
  // month is a block of 24 bytes, three expense amounts and then three income amounts, whereas the
  // state puts the category index first.
  for (std::size_t b = 0; b < 3; ++b)
    for (std::size_t m = 0; m < 12; ++m) {
      d.add(fmt::format("cash_hist[{}][{}]", b, m), s.cash_hist[b][m]);
      for (std::size_t cat = 0; cat < 3; ++cat) {
        d.add(fmt::format("expense[{}][{}][{}]", cat, b, m), s.expense[cat][b][m]);
        d.add(fmt::format("income[{}][{}][{}]", cat, b, m), s.income[cat][b][m]);
      }
    }
  for (std::size_t c = 0; c < 12; ++c) {
    d.add(idx("aktiva", c), s.aktiva[c]);
    d.add(idx("expenses_col", c), s.expenses_col[c]);
    d.add(idx("liabilities", c), s.liabilities[c]);
    d.add(idx("capital", c), s.capital[c]);
    d.add(idx("revenue_col", c), s.revenue_col[c]);
  }
  for (std::size_t i = 0; i < 2; ++i) {
    const sim::PlaneRecord& p = s.planes.records[i];
    const std::string base = fmt::format("planes.records[{}].", i);
    // Splits a cell into three names such as planes.records[0].pos.x. It holds base by reference
    // and therefore lives inside the loop body.
    const auto cell = [&](const std::string& n, const sim::PlaneCell& c) {
      d.add(base + n + ".x", c.x);
      d.add(base + n + ".y", c.y);
      d.add(base + n + ".level", c.level);
    };
    d.add(base + "active", p.active);
    d.add(base + "dir", p.dir);
    d.add(base + "phase", p.phase);
    d.add(base + "counter", p.counter);
    cell("pos", p.pos);
    cell("prev", p.prev);
    d.add(base + "home_x", p.home_x);
    d.add(base + "home_y", p.home_y);
    d.add(base + "ground", p.ground);
    cell("entry", p.entry);
    d.add(base + "approach", p.approach);
    d.add(base + "liftoff_x", p.liftoff_x);
    d.add(base + "liftoff_y", p.liftoff_y);
    d.add(base + "descent_x", p.descent_x);
    d.add(base + "descent_y", p.descent_y);
    d.add(base + "steps", p.steps);
    d.add(base + "spare[0]", p.spare[0]);
    d.add(base + "spare[1]", p.spare[1]);
  }
  // Ship cells have no level, and this helper takes the full name, because it serves both the
  // ships fields and the individual records.
  const auto ship_cell = [&](const std::string& n, const sim::ShipCell& c) {
    d.add(n + ".x", c.x);
    d.add(n + ".y", c.y);
  };
  const sim::Ships& sh = s.ships;
  d.add("ships.phase", sh.phase);
  ship_cell("ships.mid", sh.mid);
  d.add("ships.dir", sh.dir);
  d.add("ships.cargo", sh.cargo);
  d.add("ships.hours", sh.hours);
  ship_cell("ships.head", sh.head);
  ship_cell("ships.tail", sh.tail);
  ship_cell("ships.prev_mid", sh.prev_mid);
  ship_cell("ships.prev_head", sh.prev_head);
  ship_cell("ships.prev_tail", sh.prev_tail);
  d.add("ships.current", sh.current);
  for (std::size_t k = 0; k < 3; ++k) d.add(fmt::format("ships.spare[{}]", k), sh.spare[k]);
  for (std::size_t i = 0; i < 5; ++i) {
    const sim::ShipRecord& r = sh.records[i];
    const std::string base = fmt::format("ships.records[{}].", i);
    d.add(base + "active", r.active);
    ship_cell(base + "dock", r.dock);
    d.add(base + "dir", r.dir);
    ship_cell(base + "entry", r.entry);
    d.add(base + "in_dir", r.in_dir);
    ship_cell(base + "edge", r.edge);
    d.add(base + "cargo", r.cargo);
  }
}

// A final line break does not produce an empty last line: "a\nb\n" gives two lines, as does
// "a\nb". Empty lines in the middle are kept, and empty text gives an empty list.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Compares two independent descriptions of the layout. The round-trip tests cannot see an offset
// that is wrong in the same way in decoding and encoding; this one can. The files are those of the
// preserve-mode test, with the same count and seed.
TEST(AvCodec, StructReaderAgreesOnEveryFieldOfRandomFiles) {
  testing::require_tools({"python3"});
  const std::vector<Bytes> files = random_files(1000, 1);
  Bytes blob;
  blob.reserve(files.size() * kAvSize);
  // The files are joined without separators and the reader cuts them apart every 7168 bytes, so
  // the position in the blob is the file number on both sides. One run of Python serves all files.
  for (const Bytes& f : files) blob.insert(blob.end(), f.begin(), f.end());
  const testing::TempDir dir;
  const auto blob_path = dir.write("random.bin", blob);
  const auto script = dir.write("av_struct_reader.py", kStructReader);
  // The reader collects its lines and writes them at the very end, so if one of its layout
  // assertions fails it prints no field lines at all.
  const std::string text = testing::sh("python3 " + testing::shell_quote(script.string()) + " " +
                                       testing::shell_quote(blob_path.string()));
  const std::vector<std::string> theirs = split_lines(text);

  std::vector<std::string> ours;
  for (std::size_t n = 0; n < files.size(); ++n) {
    StateDump dump;
    dump_state(dump, decode_av(files[n]).state);
    // Sorting is done per file and the results are appended in numeric order. Sorting the complete
    // list as text would put file 10 before file 2 and break the match with the reader.
    const std::vector<std::string> lines = dump.sorted_lines(n);
    ours.insert(ours.end(), lines.begin(), lines.end());
  }
  // Has to come before the loop, which uses the same index for both lists and would run past the
  // end of the shorter one.
  ASSERT_EQ(ours.size(), theirs.size());
  for (std::size_t i = 0; i < ours.size(); ++i) ASSERT_EQ(ours[i], theirs[i]) << "line " << i;
}

}  // namespace
}  // namespace vlk::save
