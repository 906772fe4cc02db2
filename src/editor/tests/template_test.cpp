/*
 * Checks the blank map and blank AV.DAT that a new document starts from, byte by byte against
 * images built by hand, along with the rules for map names. Buffers are first filled with other
 * content where a test must tell written bytes from untouched ones. The AV tests run under a check
 * rule of their own, installed by the fixture, because the check word depends on the rest of the
 * image.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <vlk/editor/template.hpp>
#include <vlk/save/av_codec.hpp>

namespace vlk::editor {
namespace {

using Bytes = std::vector<std::uint8_t>;
using save::SaveFile;
using sim::transport::MapLayers;

// Reads a little-endian word: the bytes 0x10, 0x27 give 0x2710, which is 10000.
std::uint16_t word_at(const Bytes& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

TEST(EditorTemplate, BlankMapFilesByteForByte) {
  save::SaveSet set;
  // Content that the blank map must replace, and an AV.DAT it must leave alone.
  for (std::size_t i = 0; i < save::kSaveFileCount; ++i) {
    Bytes& file = set.file(static_cast<SaveFile>(i));
    // The pattern varies along each file and from file to file, so no file already looks blank and
    // a mix-up between files would show.
    for (std::size_t j = 0; j < file.size(); ++j) file[j] = static_cast<std::uint8_t>(j * 7 + i);
  }
  const Bytes av = set.file(SaveFile::av);
  const Bytes ci = set.file(SaveFile::ci);
  detail::write_blank_map(set);

  // One byte for each of the 128 x 128 cells, all of type 1; MR below takes two bytes a cell.
  EXPECT_EQ(set.file(SaveFile::mb), Bytes(16384, 1));
  EXPECT_EQ(set.file(SaveFile::mr), Bytes(32768, 0));
  EXPECT_EQ(set.file(SaveFile::mh), Bytes(16384, 12));
  EXPECT_EQ(set.file(SaveFile::ma), Bytes(16384, 0));
  Bytes db(8192, 0xFF);
  // Cell types take 16 bytes each, one per level from the bottom, so type 1 starts at byte 16:
  // 0x36 on levels 0 to 2, 0x00 on the ground level 3, and 0xFF for nothing above.
  db[16] = db[17] = db[18] = 0x36;
  db[19] = 0x00;
  EXPECT_EQ(set.file(SaveFile::db), db);
  EXPECT_EQ(set.file(SaveFile::dr), Bytes(12288, 0xFF));
  // 1536 use counts of two bytes: 512 for the cell types, then 1024 for the track rows. Each blank
  // cell uses type 1 and track row 0, so both counts are 128 x 128 = 16384, or 0x4000.
  Bytes dc(3072, 0);
  dc[2 * 1 + 1] = 0x40;    // word 1: 16384 cells on row 1
  dc[2 * 512 + 1] = 0x40;  // word 512: 16384 cells on track row 0
  EXPECT_EQ(set.file(SaveFile::dc), dc);
  for (const SaveFile file : {SaveFile::ap, SaveFile::pb, SaveFile::as, SaveFile::sb, SaveFile::at})
    EXPECT_EQ(set.file(file), Bytes(save::file_spec(file).size, 0)) << save::file_spec(file).name;
  EXPECT_EQ(set.file(SaveFile::av), av);
  EXPECT_EQ(set.file(SaveFile::ci), ci);
}

TEST(EditorTemplate, BlankLayersAreOpenLandAtLevelThree) {
  MapLayers layers;
  // Sets the state that goes beyond the plain map files, to show that blanking drops it and does
  // not only reset the cells.
  layers.dcx = {1, 2};
  layers.pieces.assign(16384, 3);
  layers.unlimited_catalogue = true;
  detail::blank_layers(layers);
  EXPECT_FALSE(layers.extended());
  EXPECT_FALSE(layers.unlimited_catalogue);
  EXPECT_TRUE(layers.pieces.empty());
  EXPECT_EQ(layers.used_cell_types(), 1u);
  EXPECT_EQ(layers.type_count(1), 16384);
  // Two opposite corners and an inner cell stand for the whole map.
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{127, 127}, std::pair{64, 33}}) {
    EXPECT_EQ(layers.cell_type(x, y), 1u);
    EXPECT_EQ(layers.ground_level(x, y), 3);
    EXPECT_EQ(layers.cell_sprite(x, y, 3), 0x00);
    EXPECT_EQ(layers.cell_sprite(x, y, 0), 0x36);
    EXPECT_EQ(layers.cell_sprite(x, y, 4), 0xFF);
    for (int level = 0; level < 12; ++level) EXPECT_EQ(layers.track_sprite(x, y, level), 0xFF);
  }
}

// A check rule that reads the file, so that the stored check word shows it was computed from
// the finished image.
std::uint16_t summing_check(std::span<const std::uint8_t, save::kAvSize> file) noexcept {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < file.size(); ++i) {
    // Bytes 70 to 81 are left out. The check word itself lies at 70, so the sum is the same before
    // and after it is stored.
    if (i < 70 || i >= 82) sum = sum * 31 + file[i];
  }
  return static_cast<std::uint16_t>(sum);
}

// The rule is global to the process, so the fixture keeps the one it replaces and puts it back
// after each test; otherwise later tests would compute their check words with this one.
class EditorTemplateAv : public ::testing::Test {
 protected:
  void SetUp() override { previous_ = save::install_av_check_rule(&summing_check); }
  void TearDown() override { save::install_av_check_rule(previous_); }

 private:
  save::AvCheckRule previous_ = nullptr;
};

TEST_F(EditorTemplateAv, BlankAvByteForByte) {
  const Bytes av = detail::blank_av(10, "X");
  ASSERT_EQ(av.size(), 7168u);
  Bytes expected(7168, 0);
  const auto put = [&expected](std::size_t offset, std::uint16_t value) {
    expected[offset] = static_cast<std::uint8_t>(value);
    expected[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  };
  put(0, 10);
  put(6, 1);
  put(8, 4);
  put(10, 1);
  // The same value goes into four neighbouring words.
  for (const std::size_t offset : {62u, 64u, 66u, 68u}) put(offset, 56);
  put(92, 15);
  put(94, 15);
  const std::vector<std::pair<std::size_t, std::uint16_t>> table = {
      {18, 1},    {58, 3},    {84, 1},    {86, 1},    {160, 32},  {162, 32},    {164, 480},   {166, 592},  {168, 16},
      {170, 448}, {172, 18},  {174, 54},  {184, 1},   {186, 4},   {188, 1},     {308, 1},     {316, 30},   {320, 1},
      {330, 30},  {346, 30},  {362, 1},   {368, 6},   {370, 1},   {4764, 10000}, {4836, 65535}, {4884, 1}, {4888, 1}};
  // Catches an entry lost or added when the table is edited.
  ASSERT_EQ(table.size(), 27u);
  for (const auto& [offset, value] : table) put(offset, value);
  const std::vector<std::uint16_t> view = {640, 352, 1, 0, 3, 1, 3, 1};
  // Eight words in a row from byte 100: 640 goes to 100, 352 to 102 and the last to 114.
  for (std::size_t i = 0; i < view.size(); ++i) put(100 + 2 * i, view[i]);
  put(3750, 100);
  put(4774, 100);
  expected[32] = 'X';
  // The name field is bytes 32 to 47, filled up with spaces and not with zeros.
  for (std::size_t i = 33; i < 48; ++i) expected[i] = ' ';
  // Must come after all other bytes are in place, since the check value is computed from them.
  put(70, save::av_check_value(save::decode_av(expected)));
  // A zero could not be told from a check word that was never written.
  EXPECT_NE(word_at(expected, 70), 0) << "the test's check rule reads the image";
  EXPECT_EQ(av, expected);
  EXPECT_EQ(av[0], 0x0A);
  EXPECT_EQ(av[1], 0x00);

  const save::AvImage decoded = save::decode_av(av);
  EXPECT_EQ(decoded.state.year, 1);
  EXPECT_EQ(decoded.state.month, 4);
  EXPECT_EQ(decoded.state.economy_index, 100);
  EXPECT_EQ(decoded.name(), "X");
  // The same arguments give the same bytes again, so nothing in the image depends on earlier
  // calls.
  EXPECT_EQ(detail::blank_av(10, "X"), av);
}

TEST_F(EditorTemplateAv, NamesAreCutOrPadded) {
  const auto name_bytes = [](std::string_view name) {
    const Bytes av = detail::blank_av(1, name);
    return std::string(av.begin() + 32, av.begin() + 48);
  };
  EXPECT_EQ(name_bytes("ABCDEFGHIJKLMNOPQRST"), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(name_bytes("ABC"), "ABC             ");
  EXPECT_EQ(name_bytes(""), std::string(16, ' '));
  // The buffer ends where the name field ends. `write_av_name` stores the bytes as given: the
  // umlaut keeps its two UTF-8 bytes, so with Z and 13 spaces the field is full at 16.
  Bytes raw(48, 0);
  detail::write_av_name(raw, "\xc3\xa4Z");
  EXPECT_EQ(std::string(raw.begin() + 32, raw.end()), "\xc3\xa4Z             ");
}

TEST(EditorTemplate, ClearAvContentClearsOnlyTheContentRanges) {
  Bytes av(7168, 0xAB);
  detail::clear_av_content(av);
  for (std::size_t i = 0; i < av.size(); ++i) {
    // Both ranges include their ends: 3072 bytes from 404 and 42 bytes from 3604. The 0xAB fill
    // shows a byte missed inside them as well as one cleared outside.
    const bool cleared = (i >= 404 && i <= 3475) || (i >= 3604 && i <= 3645);
    ASSERT_EQ(av[i], cleared ? 0x00 : 0xAB) << "byte " << i;
  }
}

// A typed name is stored as the game's name input stores it: capitals, the umlauts as the code
// page's codes; a character the game's font cannot show, or a 17th character, is refused.
TEST(EditorTemplate, StorableMapNames) {
  constexpr std::string_view kRule = "at most 16 characters that the game's font can show";
  struct Case {
    std::string typed;
    std::string stored;
    std::string problem;
  };
  // A refused name has a problem and no text. The empty name is accepted, so only `problem` tells
  // the two apart. The umlaut comes in as two UTF-8 bytes and is stored as the one byte 0x66. A
  // refused character is quoted as it is if printable, otherwise as a hex code.
  const Case cases[] = {
      {"", "", ""},
      {"klein stadt", "KLEIN STADT", ""},
      {"New Map 1!", "NEW MAP 1!", ""},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP", ""},
      {"M\xc3\xa4P", "M\x66P", ""},
      {"ABCDEFGHIJKLMNOPQ", "", std::string(kRule)},
      {"NEW MAP ~", "", std::string(kRule) + " (it has no '~')"},
      {"A\nB", "", std::string(kRule) + " (it has no '\\x0a')"},
      {"A\x7f", "", std::string(kRule) + " (it has no '\\x7f')"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    const detail::StorableName name = detail::storable_map_name(c.typed);
    EXPECT_EQ(name.text, c.stored);
    EXPECT_EQ(name.problem, c.problem);
  }
}

}  // namespace
}  // namespace vlk::editor
