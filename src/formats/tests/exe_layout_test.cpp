/*
 * Checks how known executables are recognised and how data addresses given for a reference build
 * become file offsets in the other builds. Recognition goes from a file's size and SHA-256 digest
 * through a table row to a layout. A layout holds the start of the data segment and three lists:
 * blocks with a signed shift, moved texts and moved pointer tables. ExeDgroup joins a file's bytes
 * with one layout, translates an address through those lists, adds the segment start and then
 * checks the file length. The list tests pin the raw numbers, and the later tests rely on the same
 * numbers for their expected offsets.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <vlk/core/sha256.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/exe_layout.hpp>

#include <vlk/testing/support.hpp>

using vlk::formats::ExeDgroup;
using vlk::formats::ExeLayout;
using vlk::formats::FormatError;
using vlk::formats::KnownExe;

using vlk::testing::error_text;

namespace {

// Walks the build rows and returns the layout of the first one whose id fits, since two builds can
// name the same layout. The reference is to the layout behind the row's pointer, not to the row.
// An unknown id throws, so a misspelt id fails the test instead of skipping it.
const ExeLayout& layout_of(std::string_view id) {
  for (const auto& row : vlk::formats::known_exes()) {
    if (row.layout->id == id) return *row.layout;
  }
  throw std::invalid_argument("no such layout");
}

// A file as large as the layout's data segment start plus `ds_bytes`, every byte its own
// position's low byte mixed with the next byte up, so that each position is recognisable.
std::vector<std::uint8_t> image(const ExeLayout& layout, std::size_t ds_bytes = 0x6000) {
  // The default of 0x6000 bytes reaches past the shifted end of every listed block, so a refusal
  // on such an image comes from the mapping and not from the file length.
  std::vector<std::uint8_t> bytes(layout.ds_file + ds_bytes);
  // Position 0x6A340 gives 0x40 ^ 0xA3 ^ 0x06 = 0xE5. Within one 256-byte page all values differ,
  // so a shift that is off by a few bytes reads a different value.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i ^ (i >> 8) ^ (i >> 16));
  return bytes;
}

TEST(ExeLayoutTable, SixBuildsInOrderOverFourLayouts) {
  const auto rows = vlk::formats::known_exes();
  // This has to stop the test on a mismatch, because the loop below uses the row index on the
  // expected list too.
  ASSERT_EQ(rows.size(), 6u);
  const std::vector<std::pair<std::string_view, std::string_view>> expected{
      {"de-cd", "de-cd"},         {"us-cd-meridan", "us-cd"},     {"us-meridan-netplay", "us-cd"},
      {"en-floppy-a", "en-floppy"}, {"en-floppy-v1122", "en-floppy"}, {"de-floppy-v106", "de-floppy"}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].edition, expected[i].first);
    EXPECT_EQ(rows[i].layout->id, expected[i].second);
  }
  // Compares addresses: the reference layout must be the very object the first row points to, not
  // an equal copy.
  EXPECT_EQ(&vlk::formats::reference_exe_layout(), rows[0].layout);
  EXPECT_TRUE(vlk::formats::reference_exe_layout().is_reference());
}

TEST(ExeLayoutTable, LayoutConstants) {
  struct Row {
    std::string_view id, name;
    std::size_t ds_file, cursor_file;
    bool english_date;
    std::size_t blocks, texts, pointer_tables;
  };
  // The reference layout has empty lists because its addresses are used as they stand. The other
  // counts only catch added or dropped rows; the next test compares the contents.
  const Row rows[] = {
      {"de-cd", "German CD", 0x6A240, 0x26CF7, false, 0, 0, 0},
      {"us-cd", "US CD (Meridan)", 0x6A270, 0x26CCF, true, 7, 10, 7},
      {"en-floppy", "English floppy", 0x68BE0, 0x27175, true, 10, 10, 7},
      {"de-floppy", "German floppy", 0x68DE0, 0x27191, false, 10, 10, 7},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    const auto& l = layout_of(r.id);
    EXPECT_EQ(l.name, r.name);
    EXPECT_EQ(l.ds_file, r.ds_file);
    EXPECT_EQ(l.cursor_file, r.cursor_file);
    EXPECT_EQ(l.english_date, r.english_date);
    EXPECT_EQ(l.blocks.size(), r.blocks);
    EXPECT_EQ(l.texts.size(), r.texts);
    EXPECT_EQ(l.pointer_tables.size(), r.pointer_tables);
  }
}

// The lists row by row. The test kit lays its synthetic files out through `map`, so a wrong
// row would go unnoticed there: this is the check of the lists themselves.
TEST(ExeLayoutTable, BlockTextAndPointerLists) {
  using Block = std::tuple<int, int, int>;
  using Move = std::pair<int, int>;
  // Flattens the blocks to plain tuples, which can be compared and printed as a whole. The shift
  // must stay signed, as data can move down as well as up.
  auto blocks = [](std::string_view id) {
    std::vector<Block> out;
    for (const auto& b : layout_of(id).blocks) out.emplace_back(b.begin, b.end, b.delta);
    return out;
  };
  auto moves = [](std::span<const vlk::formats::DsMove> list) {
    std::vector<Move> out;
    for (const auto& m : list) out.emplace_back(m.reference, m.here);
    return out;
  };
  // Each block is begin, exclusive end and shift: 0x0EE0 with -4 lands on 0x0EDC, while 0x1F08
  // itself is already outside. Addresses between blocks, such as 0x0310 to 0x0EDF, have no
  // counterpart.
  EXPECT_EQ(blocks("us-cd"), (std::vector<Block>{{0x0000, 0x0310, 0},
                                                 {0x0EE0, 0x1F08, -4},
                                                 {0x32F0, 0x33F4, -120},
                                                 {0x3410, 0x3EE0, -132},
                                                 {0x4410, 0x46E0, -202},
                                                 {0x47B0, 0x4C10, -206},
                                                 {0x5420, 0x57C8, -220}}));
  // Both floppy layouts cut the reference segment at the same places and differ only in the
  // shifts. The range 0x47B0 to 0x4C10, one block in the US CD layout, is four adjoining blocks
  // here because its parts moved by different amounts.
  const std::vector<std::pair<int, int>> floppy_ranges{{0x0000, 0x0310}, {0x0EE0, 0x1F08}, {0x32F0, 0x33F4},
                                                       {0x3410, 0x3EE0}, {0x4410, 0x46E0}, {0x47B0, 0x488E},
                                                       {0x488E, 0x4B04}, {0x4B04, 0x4B2E}, {0x4B2E, 0x4C10},
                                                       {0x5420, 0x57C8}};
  // Shifts pair with the ranges by index. Shifted blocks need not keep their order: 0x5420 - 2084
  // is 0x4BFC, exactly where the shifted block from 0x4B04 ends (0x4B2E + 206), and below the
  // shifted block that starts at 0x4B2E + 1206 = 0x4FE4.
  const std::vector<int> floppy_deltas{0, 2, 16, 4, 44, 40, 88, 206, 1206, -2084};
  const std::vector<int> german_floppy_deltas{0, 6, 160, 160, 260, 260, 296, 404, 1404, -1886};
  std::vector<Block> floppy, german_floppy;
  for (std::size_t i = 0; i < floppy_ranges.size(); ++i) {
    floppy.emplace_back(floppy_ranges[i].first, floppy_ranges[i].second, floppy_deltas[i]);
    german_floppy.emplace_back(floppy_ranges[i].first, floppy_ranges[i].second, german_floppy_deltas[i]);
  }
  EXPECT_EQ(blocks("en-floppy"), floppy);
  EXPECT_EQ(blocks("de-floppy"), german_floppy);

  // These text addresses all lie outside the blocks, so they need a list of their own. The four
  // lists pair by index, and a 0 in the last place of the floppy lists marks a text without a
  // counterpart, for which the lookup returns no value.
  const std::vector<int> references{0x3222, 0x3259, 0x52D3, 0x5884, 0x58BB, 0x5922, 0x5B86, 0x5BBC, 0x5C26, 0x5C69};
  const std::vector<int> us{0x31C6, 0x31ED, 0x5205, 0x57B2, 0x57EE, 0x5831, 0x5A98, 0x5ACF, 0x5B36, 0x5B95};
  const std::vector<int> en{0x320C, 0x3233, 0x543E, 0x511A, 0x5156, 0x5199, 0x570C, 0x5743, 0x51C8, 0};
  const std::vector<int> de{0x327E, 0x32B5, 0x5576, 0x51E0, 0x5217, 0x527E, 0x5852, 0x5888, 0x52AC, 0};
  // Pairs by index over the length of the first list, so the second must be at least as long.
  auto zip = [](const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<Move> out;
    for (std::size_t i = 0; i < a.size(); ++i) out.emplace_back(a[i], b[i]);
    return out;
  };
  EXPECT_EQ(moves(layout_of("us-cd").texts), zip(references, us));
  EXPECT_EQ(moves(layout_of("en-floppy").texts), zip(references, en));
  EXPECT_EQ(moves(layout_of("de-floppy").texts), zip(references, de));

  // The German floppy tables stay where they are but must still be listed: outside the reference
  // layout an address missing from the list yields no value, not itself.
  const std::vector<int> tables{0x034E, 0x038C, 0x07C0, 0x0A3C, 0x0BB8, 0x0BD4, 0x0DB2};
  const std::vector<int> english{0x034E, 0x038C, 0x07BA, 0x0A36, 0x0BB4, 0x0BD0, 0x0DAE};
  EXPECT_EQ(moves(layout_of("us-cd").pointer_tables), zip(tables, english));
  EXPECT_EQ(moves(layout_of("en-floppy").pointer_tables), zip(tables, english));
  EXPECT_EQ(moves(layout_of("de-floppy").pointer_tables), zip(tables, tables));
}

TEST(ExeLayoutTable, UnrecordedRowsNeverMatch) {
  // The genuine builds' sizes and digests are not recorded: no file and no manifest entry
  // (not even an empty one) is taken for one of them.
  for (const auto& row : vlk::formats::known_exes()) EXPECT_FALSE(row.recorded());
  const std::vector<std::uint8_t> empty;
  EXPECT_EQ(vlk::formats::find_exe_layout(0, ""), nullptr);
  EXPECT_EQ(vlk::formats::find_exe_layout(empty), nullptr);
  // Uses the real digest of zero bytes, so a well-formed key with size 0 must find nothing either.
  EXPECT_EQ(vlk::formats::find_exe_layout(0, vlk::sha256_hex(empty)), nullptr);
}

TEST(ExeLayoutTable, InjectedTableRecognisesByExactSizeAndDigest) {
  const std::vector<std::uint8_t> a{'M', 'Z', 1, 2, 3};
  const std::vector<std::uint8_t> b{'M', 'Z', 1, 2, 4};  // same size, other digest
  const std::string da = vlk::sha256_hex(a), db = vlk::sha256_hex(b);
  // The injected table replaces the built-in one for a call, which lets recognition succeed
  // without a genuine file. Equal sizes force the digest to decide between the two rows.
  const KnownExe table[] = {
      {"first", a.size(), da, &layout_of("us-cd")},
      {"second", b.size(), db, &layout_of("de-floppy")},
  };
  EXPECT_EQ(vlk::formats::find_exe_layout(a, table), &layout_of("us-cd"));
  EXPECT_EQ(vlk::formats::find_exe_layout(b, table), &layout_of("de-floppy"));
  EXPECT_EQ(vlk::formats::find_exe_layout(a.size(), da, table), &layout_of("us-cd"));

  std::string upper = da;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF. The digest comparison is case-sensitive, so callers must pass hex digits in the case
  // that sha256_hex produces.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(vlk::formats::find_exe_layout(a.size(), upper, table), nullptr);
  EXPECT_EQ(vlk::formats::find_exe_layout(a.size() + 1, da, table), nullptr);

  auto changed = a;
  // Keeps the size but differs from both table entries, whose last bytes are 3 and 4.
  changed[4] = 9;
  EXPECT_EQ(vlk::formats::find_exe_layout(changed, table), nullptr);
  const std::vector<std::uint8_t> longer{'M', 'Z', 1, 2, 3, 0};
  EXPECT_EQ(vlk::formats::find_exe_layout(longer, table), nullptr);
}

TEST(ExeDgroup, MapThroughTheBlockLists) {
  struct Case {
    std::string_view layout;
    std::uint32_t ds;
    std::optional<std::uint32_t> here;
  };
  // The cases sit on block edges: 0x030F is the last address of its block and 0x0310 the first one
  // outside. At 0x488D and 0x488E the shift changes from 40 to 88 between neighbouring bytes.
  const Case cases[] = {
      {"de-cd", 0x0310, 0x0310},        {"de-cd", 0xFFFF0, 0xFFFF0},        // reference: identity
      {"us-cd", 0x0000, 0x0000},        {"us-cd", 0x030F, 0x030F},          {"us-cd", 0x0310, std::nullopt},
      {"us-cd", 0x0EE0, 0x0EDC},        {"us-cd", 0x57C7, 0x57C7 - 220},    {"us-cd", 0x57C8, std::nullopt},
      {"us-cd", 0x4C0F, 0x4C0F - 206},  {"us-cd", 0x2000, std::nullopt},
      {"en-floppy", 0x488D, 0x488D + 40}, {"en-floppy", 0x488E, 0x488E + 88}, {"en-floppy", 0x4B2E, 0x4B2E + 1206},
      {"en-floppy", 0x5420, 0x5420 - 2084}, {"en-floppy", 0x33F4, std::nullopt},
      {"de-floppy", 0x0EE0, 0x0EE6},    {"de-floppy", 0x4B04, 0x4B04 + 404}, {"de-floppy", 0x5420, 0x5420 - 1886},
      {"de-floppy", 0x46E0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout << " " << std::hex << c.ds);
    // Mapping consults only the layout, so an empty file is enough and no length check applies.
    const std::vector<std::uint8_t> none;
    EXPECT_EQ(ExeDgroup(none, layout_of(c.layout)).map(c.ds), c.here);
  }
}

TEST(ExeDgroup, AtTranslatesAndReadsLittleEndian) {
  const auto& us = layout_of("us-cd");
  const auto bytes = image(us);
  const ExeDgroup dg(bytes, us);
  EXPECT_EQ(dg.at(0x0EE0, 4), us.ds_file + 0x0EDC);
  // One block from 0x47B0 to 0x4C10 in this build: the whole range maps as one piece.
  EXPECT_EQ(dg.at(0x47B0, 0x460), us.ds_file + 0x47B0 - 206);
  // 0x4456 lies in the block from 0x4410 with shift -202, so it is read at segment offset 0x438C.
  // The expected values come straight from the image, with the low byte first.
  const std::size_t f = us.ds_file + 0x4456 - 202;
  EXPECT_EQ(dg.u8(0x4456), bytes[f]);
  EXPECT_EQ(dg.u16(0x4456), bytes[f] | (bytes[f + 1] << 8));
  // A count of 0 maps the start and checks only that it is not beyond the end of the file.
  EXPECT_EQ(dg.at(0x0100, 0), us.ds_file + 0x0100);
}

TEST(ExeDgroup, RangesThatDoNotMapAsOnePieceFail) {
  const auto& us = layout_of("us-cd");
  const auto& floppy = layout_of("en-floppy");
  const auto us_bytes = image(us);
  const auto floppy_bytes = image(floppy);
  // The first byte is the last of its block and the second falls in a gap; a mapped start is not
  // enough.
  EXPECT_EQ(error_text<FormatError>([&] { (void)ExeDgroup(us_bytes, us).at(0x030F, 2); }),
            "reference DS:0x030f (+2) is not mapped for the US CD (Meridan) build");
  EXPECT_EQ(error_text<FormatError>([&] { (void)ExeDgroup(us_bytes, us).u8(0x0310); }),
            "reference DS:0x0310 (+1) is not mapped for the US CD (Meridan) build");
  // Both bytes are mapped, but with shifts 40 and 88 they end up 49 bytes apart, so no single
  // offset can stand for the pair.
  EXPECT_EQ(error_text<FormatError>([&] { (void)ExeDgroup(floppy_bytes, floppy).at(0x488D, 2); }),
            "reference DS:0x488d (+2) is not mapped for the English floppy build");
  // Start plus count exceeds 32 bits; cut to that width the end would be 0x3FFF, below the start.
  // The message must also show the count in full.
  EXPECT_EQ(error_text<FormatError>([&] { (void)ExeDgroup(floppy_bytes, floppy).at(0x4000, 0xFFFFFFFFull); }),
            "reference DS:0x4000 (+4294967295) is not mapped for the English floppy build");
  EXPECT_EQ(error_text<FormatError>([&] { (void)ExeDgroup(floppy_bytes, floppy).at(0x0300, 0x0C00); }),
            "reference DS:0x0300 (+3072) is not mapped for the English floppy build");
  // Both ends lie in blocks with the same delta (+260 and +160 in the German floppy build), but
  // the bytes between them are mapped by no block: the range is refused.
  const auto& de_floppy = layout_of("de-floppy");
  const auto de_floppy_bytes = image(de_floppy);
  EXPECT_EQ(error_text<FormatError>([&] { (void)ExeDgroup(de_floppy_bytes, de_floppy).at(0x4600, 0x200); }),
            "reference DS:0x4600 (+512) is not mapped for the German floppy build");
  EXPECT_EQ(error_text<FormatError>([&] { (void)ExeDgroup(de_floppy_bytes, de_floppy).at(0x33F0, 0x30); }),
            "reference DS:0x33f0 (+48) is not mapped for the German floppy build");
  // These are the last four bytes of the block ending at 0x33F4, so a range may touch the
  // exclusive end.
  EXPECT_EQ(ExeDgroup(de_floppy_bytes, de_floppy).at(0x33F0, 4), de_floppy.ds_file + 0x33F0 + 160);
}

TEST(ExeDgroup, ReferenceLayoutChecksOnlyTheFileLength) {
  const auto& de = layout_of("de-cd");
  // The file ends 0x100 bytes into the segment: 0x6A240 + 0x100 = 0x6A340, the 435008 bytes named
  // in the messages.
  const auto bytes = image(de, 0x100);
  const ExeDgroup dg(bytes, de);
  EXPECT_EQ(dg.at(0x00FF, 1), de.ds_file + 0xFF);
  EXPECT_EQ(dg.at(0x0100, 0), de.ds_file + 0x100);
  EXPECT_EQ(error_text<FormatError>([&] { (void)dg.at(0x00FF, 2); }),
            "reference DS:0x00ff of the German CD build is at file offset 0x6a33f (+2), outside the 435008-byte file");
  // Even an empty range may start at the end of the file but not one byte beyond it.
  EXPECT_EQ(error_text<FormatError>([&] { (void)dg.at(0x0101, 0); }),
            "reference DS:0x0101 of the German CD build is at file offset 0x6a341 (+0), outside the 435008-byte file");
  // An own address is already in the numbering of the build itself. In the reference layout it
  // gives the same offset as a reference address, and the message wording tells the two apart.
  EXPECT_EQ(error_text<FormatError>([&] { (void)dg.own(0x0200, 4); }),
            "own DS:0x0200 of the German CD build is at file offset 0x6a440 (+4), outside the 435008-byte file");
  EXPECT_EQ(dg.own(0x10, 4), de.ds_file + 0x10);
}

TEST(ExeDgroup, FarAddressesUseTheHeaderParagraphs) {
  const auto& de = layout_of("de-cd");
  std::vector<std::uint8_t> bytes(0x400, 0);
  bytes[8] = 0x20;  // 32 header paragraphs: the load image starts at 0x200
  const ExeDgroup dg(bytes, de);
  // Header size and segment both count 16-byte paragraphs: 0x20 * 16 + 0x10 * 16 + 4 = 0x304. The
  // layout's data segment start plays no part.
  EXPECT_EQ(dg.far(0x0010, 0x0004, 2), 0x200u + 0x100 + 4);
  EXPECT_EQ(error_text<FormatError>([&] { (void)dg.far(0x0020, 0x0001, 1); }),
            "far DS:0x0001 of the German CD build is at file offset 0x401 (+1), outside the 1024-byte file");

  // Nine bytes hold only the low half of the header size word at offset 8, so the address cannot
  // be computed and a separate message is expected.
  const std::vector<std::uint8_t> tiny{'M', 'Z', 0, 0, 0, 0, 0, 0, 0x20};
  EXPECT_EQ(error_text<FormatError>([&] { (void)ExeDgroup(tiny, de).far(0xAB, 0xC, 1); }),
            "far address 00AB:000C: the file has only 9 bytes");
}

TEST(ExeDgroup, MovedTextsAndPointerTables) {
  const std::vector<std::uint8_t> none;
  struct Case {
    std::string_view layout;
    std::uint32_t ds;
    std::optional<std::uint32_t> text;
    std::optional<std::uint32_t> pointer_table;
  };
  // Outside the reference layout only exact listed addresses match: 0x3222 is a text, 0x3223 is
  // not. The lists are also separate, so 0x07C0 is found as a pointer table but not as a text, and
  // 0x0100 is in neither although a block maps it.
  const Case cases[] = {
      {"de-cd", 0x5C69, 0x5C69, 0x5C69},             {"de-cd", 0x1234, 0x1234, 0x1234},
      {"us-cd", 0x5C69, 0x5B95, std::nullopt},       {"en-floppy", 0x5C69, std::nullopt, std::nullopt},
      {"de-floppy", 0x5C69, std::nullopt, std::nullopt}, {"us-cd", 0x3223, std::nullopt, std::nullopt},
      {"en-floppy", 0x3223, std::nullopt, std::nullopt}, {"de-floppy", 0x52D3, 0x5576, std::nullopt},
      {"us-cd", 0x07C0, std::nullopt, 0x07BA},       {"en-floppy", 0x0DB2, std::nullopt, 0x0DAE},
      {"de-floppy", 0x07C0, std::nullopt, 0x07C0},   {"us-cd", 0x0100, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.layout << " " << std::hex << c.ds);
    const ExeDgroup dg(none, layout_of(c.layout));
    EXPECT_EQ(dg.text(c.ds), c.text);
    EXPECT_EQ(dg.pointer_table(c.ds), c.pointer_table);
  }
}

}  // namespace
