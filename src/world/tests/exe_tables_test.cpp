#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/world/exe_tables.hpp>
#include <vlk/world/fixtures.hpp>

#include <vlk/testing/support.hpp>

namespace fx = vlk::world::fixtures;
using vlk::formats::FormatError;
using vlk::formats::KnownExe;
using vlk::world::GameTables;

using vlk::testing::error_text;

namespace {

std::string read_error(const fx::ExeContent& content, std::string_view layout_id = "de-cd") {
  return error_text<FormatError>([&] { (void)fx::game_tables(content, layout_id); });
}

template <typename T, std::size_t N>
void expect_words(const std::array<T, N>& got, const fx::ExeContent& c, std::uint32_t ds, const char* what) {
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(got[i], static_cast<T>(c.u16(ds + 2 * static_cast<std::uint32_t>(i)))) << what << "[" << i << "]";
  }
}

template <typename T, std::size_t N>
void expect_bytes(const std::array<T, N>& got, const fx::ExeContent& c, std::uint32_t ds, const char* what) {
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(got[i], static_cast<T>(c.u8(ds + static_cast<std::uint32_t>(i)))) << what << "[" << i << "]";
  }
}

template <std::size_t N>
void expect_windows(const std::vector<vlk::world::DgroupWindow>& got, const std::array<vlk::world::DsRange, N>& ranges,
                    const fx::ExeContent& c) {
  ASSERT_EQ(got.size(), N);
  for (std::size_t i = 0; i < N; ++i) {
    EXPECT_EQ(got[i].ds, ranges[i].begin);
    EXPECT_EQ(got[i].bytes, c.bytes(ranges[i].begin, ranges[i].end)) << "window " << i;
  }
}

class ExeTablesLayouts : public ::testing::TestWithParam<std::string_view> {};

// The same content laid out by each of the four layouts reads back as the same tables: every
// window byte, every table entry and every text comes from its translated place.
TEST_P(ExeTablesLayouts, ReadEveryTable) {
  const auto content = fx::default_exe_content();
  std::vector<fx::SyntheticExe> exes;
  for (const auto id : fx::kLayoutIds) exes.push_back(fx::build_exe(content, fx::layout(id)));
  const auto known = fx::known_table(exes);
  const auto& exe = exes[static_cast<std::size_t>(std::find(fx::kLayoutIds.begin(), fx::kLayoutIds.end(), GetParam()) -
                                                  fx::kLayoutIds.begin())];
  ASSERT_TRUE(vlk::world::is_supported_exe(exe.bytes, known));
  EXPECT_FALSE(vlk::world::is_supported_exe(exe.bytes));

  vlk::testing::LogCapture log;
  const auto t = vlk::world::read_exe_tables(exe.bytes, "_.EXE", known);
  EXPECT_EQ(t.layout_id, GetParam());

  expect_words(t.modes, content, 0x372C, "modes");
  expect_bytes(t.footprints, content, 0x3714, "footprints");
  ASSERT_EQ(t.pieces.size(), 4u + 6u + 3u + 4u);  // 2x2, 2x3, 3x1 and four 1x1 footprints
  for (std::size_t i = 0; i < t.pieces.size(); ++i)
    EXPECT_EQ(t.pieces[i], content.u16(static_cast<std::uint32_t>(0x355C + 2 * i)));

  const auto& v = t.view;
  expect_bytes(v.track_kind, content, 0x1D32, "track_kind");
  expect_bytes(v.kind_continues, content, 0x32F4, "kind_continues");
  expect_words(v.terrain_ids, content, 0x3382, "terrain_ids");
  expect_words(v.water_rows, content, 0x3414, "water_rows");
  for (std::uint32_t k = 0; k < 18; ++k) {
    EXPECT_EQ(v.towers[k].variant, content.u8(0x01FE + 9 * k));
    for (std::uint32_t s = 0; s < 8; ++s) EXPECT_EQ(v.towers[k].storey[s], content.u8(0x01FF + 9 * k + s));
  }
  expect_words(v.roof_growing, content, 0x3328, "roof_growing");
  expect_words(v.roof_done, content, 0x334C, "roof_done");
  expect_words(v.slope_shape, content, 0x4524, "slope_shape");
  expect_words(v.shape_y, content, 0x44DC, "shape_y");
  expect_words(v.shape_height, content, 0x441E, "shape_height");
  expect_words(v.wall_left, content, 0x444C, "wall_left");
  expect_words(v.wall_right, content, 0x4456, "wall_right");
  expect_words(v.wall_bottom, content, 0x4460, "wall_bottom");
  expect_words(v.slope_colours, content, 0x4556, "slope_colours");
  expect_words(v.slope_colour_index, content, 0x45DE, "slope_colour_index");
  expect_bytes(v.car_colour, content, 0x0042, "car_colour");
  expect_bytes(v.recolour_low, content, 0x4680, "recolour_low");
  expect_bytes(v.recolour_high, content, 0x46B0, "recolour_high");
  EXPECT_EQ(v.season_shift, content.u16(0x0EE2));
  expect_words(v.half_shape_y, content, 0x4500, "half_shape_y");
  expect_bytes(v.rotate_remap, content, 0x3454, "rotate_remap");

  expect_bytes(t.satellite.colour, content, 0x499E, "colour");
  expect_bytes(t.satellite.panel_width, content, 0x489D, "panel_width");
  expect_bytes(t.satellite.thumb_step, content, 0x4899, "thumb_step");
  expect_bytes(t.satellite.thumb_left, content, 0x4891, "thumb_left");
  expect_bytes(t.satellite.thumb_right, content, 0x4895, "thumb_right");

  expect_windows(t.transport.windows, vlk::world::kTransportRanges, content);
  expect_windows(t.city_windows, vlk::world::kCityRanges, content);
  expect_windows(t.picture_windows, vlk::world::kPictureRanges, content);
  EXPECT_EQ(t.transport.train_name_template, "TRAIN    00");
  EXPECT_EQ(t.transport.station_name_template, "STATION  00");
  EXPECT_EQ(t.transport.stop_name_template, "BUS STOP 00");

  const bool floppy = GetParam() == "en-floppy" || GetParam() == "de-floppy";
  for (const auto& [reference, text] : content.texts) {
    SCOPED_TRACE(reference);
    const auto got = vlk::world::dgroup_text(t.text_windows, reference);
    if (floppy && reference == 0x5C69) {
      EXPECT_EQ(got, std::nullopt);
    } else {
      EXPECT_EQ(got, text);
    }
  }
  const std::string missing = vlk::fmt::format("the {} build has no text for DS:0x5c69", fx::layout(GetParam()).name);
  EXPECT_EQ(log.count(missing), floppy ? 1u : 0u);

  // The same file through a byte source.
  const vlk::formats::MemorySource source("mem.exe", exe.bytes);
  EXPECT_EQ(vlk::world::read_exe_tables(source, known), t);
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, ExeTablesLayouts, ::testing::ValuesIn(fx::kLayoutIds),
                         [](const auto& test) {
                           std::string name(test.param);
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(ExeTables, WindowRanges) {
  using R = std::vector<std::pair<int, int>>;
  auto ranges = [](const std::vector<vlk::world::DgroupWindow>& windows) {
    R out;
    for (const auto& w : windows) out.emplace_back(w.ds, w.ds + static_cast<int>(w.bytes.size()));
    return out;
  };
  const auto t = fx::game_tables("us-cd");
  EXPECT_EQ(ranges(t.transport.windows), (R{{0x0070, 0x0310}, {0x0F02, 0x0FA6}, {0x1C32, 0x1E32}, {0x3800, 0x3BD0},
                                            {0x3DC4, 0x3E00}, {0x47C0, 0x4C10}}));
  EXPECT_EQ(ranges(t.city_windows), (R{{0x01FE, 0x0290}, {0x0F02, 0x0FA6}, {0x0FDE, 0x1000}, {0x1630, 0x1646},
                                       {0x1AC2, 0x1B0A}, {0x1C32, 0x1E32}, {0x355C, 0x372C}, {0x385C, 0x395C},
                                       {0x3990, 0x39D8}, {0x3B8E, 0x3DC4}, {0x3E02, 0x3E2C}, {0x3E2C, 0x3E78},
                                       {0x5420, 0x57C8}}));
  EXPECT_EQ(ranges(t.picture_windows), (R{{0x0215, 0x029C}, {0x3E78, 0x3EDC}}));
  EXPECT_EQ(ranges(fx::game_tables("de-cd").text_windows), (R{{0x3222, 0x3280}, {0x52C8, 0x5330}, {0x5808, 0x5C98}}));
}

TEST(ExeTables, TextWindowsOfTheReferenceBuildAndTheOthers) {
  const auto de = fx::game_tables("de-cd");
  ASSERT_EQ(de.text_windows.size(), 3u);
  EXPECT_EQ(de.text_windows[1].ds, 0x52C8);
  EXPECT_EQ(de.text_windows[1].bytes.size(), 0x5330u - 0x52C8u);

  const auto floppy = fx::game_tables("en-floppy");
  ASSERT_EQ(floppy.text_windows.size(), 9u);  // 0x5C69 is missing
  EXPECT_EQ(floppy.text_windows[2].ds, 0x52D3);
  EXPECT_EQ(floppy.text_windows[2].bytes.size(), std::string("TEXT AT 52D3").size() + 1);  // up to the NUL
  // No window starts at 0x52D4: the text is read from inside the one that holds it.
  EXPECT_EQ(vlk::world::dgroup_text(floppy.text_windows, 0x52D4), "EXT AT 52D3");
}

TEST(ExeTables, MovedTextWithoutNulStopsAfter256Bytes) {
  const auto& us = fx::layout("us-cd");
  auto exe = fx::build_exe(fx::default_exe_content(), us);
  std::fill_n(exe.bytes.begin() + static_cast<std::ptrdiff_t>(us.ds_file + 0x5B95), 300, 'A');
  exe.sha256 = vlk::sha256_hex(exe.bytes);
  const KnownExe row = exe.known();
  const auto t = vlk::world::read_exe_tables(exe.bytes, "T.EXE", std::span(&row, 1));
  ASSERT_EQ(t.text_windows.back().ds, 0x5C69);
  EXPECT_EQ(t.text_windows.back().bytes.size(), 256u);
  EXPECT_EQ(vlk::world::dgroup_text(t.text_windows, 0x5C69), std::nullopt);
}

TEST(ExeTables, NotAnExecutable) {
  EXPECT_EQ(error_text<FormatError>([] { (void)vlk::world::read_exe_tables(std::vector<std::uint8_t>{'M'}, "ONE.EXE"); }),
            "ONE.EXE: not a DOS executable (no MZ signature)");
  EXPECT_EQ(error_text<FormatError>([] { (void)vlk::world::read_exe_tables(std::vector<std::uint8_t>{'Z', 'M', 0}, "ZM.EXE"); }),
            "ZM.EXE: not a DOS executable (no MZ signature)");
  const vlk::formats::MemorySource empty("EMPTY.EXE", {});
  EXPECT_EQ(error_text<FormatError>([&] { (void)vlk::world::read_exe_tables(empty); }),
            "EMPTY.EXE: not a DOS executable (no MZ signature)");
}

TEST(ExeTables, UnknownBuildListsTheKnownBuilds) {
  vlk::testing::TempDir dir;
  const std::vector<std::uint8_t> bytes{'M', 'Z', 'x', 'y', 'z'};
  const auto path = dir.write("_.EXE", bytes);
  const auto sum = vlk::testing::run("sha256sum " + vlk::testing::shell_quote(path.string()));
  ASSERT_EQ(sum.exit_code, 0);
  const std::string digest = sum.out.substr(0, 64);

  // The built-in table: its rows are listed even while their values are not recorded.
  const std::string expected_builtin =
      "_.EXE: unknown _.EXE build (size 5, SHA-256 " + digest +
      "); the tables are known for the unpatched builds de-cd (size not recorded, SHA-256 not recorded), "
      "us-cd-meridan (size not recorded, SHA-256 not recorded), us-meridan-netplay (size not recorded, SHA-256 not "
      "recorded), en-floppy-a (size not recorded, SHA-256 not recorded), en-floppy-v1122 (size not recorded, SHA-256 "
      "not recorded), de-floppy-v106 (size not recorded, SHA-256 not recorded)";
  EXPECT_EQ(error_text<FormatError>([&] { (void)vlk::world::read_exe_tables(bytes, "_.EXE"); }), expected_builtin);

  // An injected table of six builds, two pairs sharing a size, one with this file's size.
  const std::string d(64, 'a'), e(64, 'b');
  const auto& de = fx::layout("de-cd");
  const KnownExe table[] = {{"one", 100, d, &de}, {"two", 5, e, &de}, {"three", 5, d, &de},
                            {"four", 7, e, &de},  {"five", 7, d, &de}, {"six", 9, e, &de}};
  const std::string list = "one (size 100, SHA-256 " + d + "), two (size 5, SHA-256 " + e + "), three (size 5, SHA-256 " +
                           d + "), four (size 7, SHA-256 " + e + "), five (size 7, SHA-256 " + d +
                           "), six (size 9, SHA-256 " + e + ")";
  EXPECT_EQ(error_text<FormatError>([&] { (void)vlk::world::read_exe_tables(bytes, "_.EXE", table); }),
            "_.EXE: unknown _.EXE build (size 5, SHA-256 " + digest +
                "); the tables are known for the unpatched builds " + list);
  // Through a file source: the name is the path, and a size no build has is hashed in pieces.
  const vlk::formats::FileSource file(path);
  EXPECT_EQ(error_text<FormatError>([&] { (void)vlk::world::read_exe_tables(file, table); }),
            path.string() + ": unknown _.EXE build (size 5, SHA-256 " + digest +
                "); the tables are known for the unpatched builds " + list);
  const std::vector<std::uint8_t> big = [] {
    std::vector<std::uint8_t> b(200000, 0x5A);
    b[0] = 'M';
    return b;
  }();
  const auto big_path = dir.write("BIG.EXE", big);
  const auto big_sum = vlk::testing::run("sha256sum " + vlk::testing::shell_quote(big_path.string()));
  EXPECT_NE(error_text<FormatError>([&] { (void)vlk::world::read_exe_tables(vlk::formats::FileSource(big_path), table); })
                .find("(size 200000, SHA-256 " + big_sum.out.substr(0, 64) + ")"),
            std::string::npos);
}

TEST(ExeTables, FootprintPieceLimit) {
  struct Case {
    std::vector<std::uint8_t> footprints;
    std::string error;
  };
  const std::string ok = "<no error>";
  const Case cases[] = {
      {{0xDF, 0x34}, ok},  // 16 x 13 + 4 x 3 = 220 words
      {{0xDF, 0x34, 0x11}, "T.EXE: footprint table needs 221 piece words but only 220 fit before the footprint table"},
      {{0xFF}, "T.EXE: footprint table needs 256 piece words but only 220 fit before the footprint table"},
  };
  for (const auto& c : cases) {
    auto content = fx::default_exe_content();
    for (std::uint32_t k = 0; k < 24; ++k) content.set_u8(0x3714 + k, k < c.footprints.size() ? c.footprints[k] : 0);
    EXPECT_EQ(read_error(content), c.error);
    if (c.error == ok) {
      EXPECT_EQ(fx::game_tables(content).pieces.size(), 220u);
    }
  }
}

TEST(ExeTables, ViewAndSatelliteChecks) {
  struct Case {
    std::uint32_t ds;
    int bytes;  // 1 or 2
    std::uint16_t value;
    std::string error;
  };
  const Case cases[] = {
      {0x4524 + 2 * 3, 2, 9, "T.EXE: slope shape entry 3 is 9, expected 0..8"},
      {0x45DE, 2, 17, "T.EXE: slope colour index -40 is 17, expected 0..16"},
      {0x45DE + 2 * 80, 2, 0xFFFF, "T.EXE: slope colour index 40 is -1, expected 0..16"},
      {0x489D + 1, 1, 47,
       "T.EXE: satellite stage 2 has panel width 47 and thumb step 2 (expected a width >= 48, a step > 0)"},
      {0x4899 + 2, 1, 0,
       "T.EXE: satellite stage 3 has panel width 128 and thumb step 0 (expected a width >= 48, a step > 0)"},
  };
  for (const auto& c : cases) {
    for (const auto id : {"de-cd", "de-floppy"}) {
      auto content = fx::default_exe_content();
      if (c.bytes == 1) {
        content.set_u8(c.ds, static_cast<std::uint8_t>(c.value));
      } else {
        content.set_u16(c.ds, c.value);
      }
      EXPECT_EQ(read_error(content, id), c.error) << id;
    }
  }
  // The limits themselves are accepted.
  auto content = fx::default_exe_content();
  content.set_u16(0x4524, 8);
  content.set_u16(0x45DE, 16);
  content.set_u16(0x45E0, 0);
  EXPECT_EQ(read_error(content), "<no error>");
}

TEST(ExeTables, NameTemplates) {
  struct Case {
    std::string stored;
    std::string expected;
  };
  const Case cases[] = {
      {"SEVEN 7", ""},                                        // 7 characters: too short
      {"EIGHT  8", "EIGHT  8"},                               // 8 characters
      {"EIGHTEEN CHARS 018", "EIGHTEEN CHARS 01"},           // cut to 17
      {std::string("BAD\x01" "CHARACTER", 13), ""},            // a control character before the NUL
      {"BAD\x80" "CHARACTER", ""},                             // a byte above 0x7E
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    auto content = fx::default_exe_content();
    content.station_template = c.stored;
    vlk::testing::LogCapture log;
    const auto t = fx::game_tables(content, "us-cd");
    EXPECT_EQ(t.transport.station_name_template, c.expected);
    EXPECT_EQ(t.transport.train_name_template, "TRAIN    00");
    EXPECT_EQ(log.count("name template at the far pointer DS:0x02fe (00E2:0000) is not text; ignored"),
              c.expected.empty() ? 1u : 0u);
  }
}

TEST(ExeTables, FarPointerOutsideTheFileFails) {
  auto content = fx::default_exe_content();
  content.set_u16(vlk::world::kStopTemplatePointer + 2, 0xFFFF);
  const std::string error = read_error(content, "en-floppy");
  EXPECT_EQ(error.rfind("far DS:0x0000 of the English floppy build is at file offset 0x1001f0 (+1), outside the", 0), 0u)
      << error;
}

TEST(DgroupLookup, BytesWordsAndTexts) {
  using vlk::world::DgroupWindow;
  std::vector<DgroupWindow> w{
      {0x100, {'A', 'B', 0, 'C', 'D'}},  // 0x100..0x104
      {0x102, {'X', 'Y', 0}},            // starts inside the first
      {0x105, {0x12, 0x34}},             // touches the first
  };
  EXPECT_EQ(vlk::world::dgroup_u8(w, 0x100), 'A');
  EXPECT_EQ(vlk::world::dgroup_u8(w, 0x102), 0);  // the first window that holds it
  EXPECT_EQ(vlk::world::dgroup_u8(w, 0x107), std::nullopt);
  EXPECT_EQ(vlk::world::dgroup_u8(w, 0xFF), std::nullopt);
  EXPECT_EQ(vlk::world::dgroup_i16(w, 0x104), static_cast<std::int16_t>('D' | (0x12 << 8)));  // across windows
  EXPECT_EQ(vlk::world::dgroup_i16(w, 0x105), static_cast<std::int16_t>(0x3412));
  EXPECT_EQ(vlk::world::dgroup_i16(w, 0x106), std::nullopt);
  EXPECT_EQ(vlk::world::dgroup_i16({}, 0), std::nullopt);

  EXPECT_EQ(vlk::world::dgroup_text(w, 0x100), "AB");
  EXPECT_EQ(vlk::world::dgroup_text(w, 0x102), "XY");  // the window that starts there wins
  EXPECT_EQ(vlk::world::dgroup_text(w, 0x101), "B");
  EXPECT_EQ(vlk::world::dgroup_text(w, 0x103), std::nullopt);  // "CD" runs off its window
  EXPECT_EQ(vlk::world::dgroup_text(w, 0x200), std::nullopt);

  std::vector<DgroupWindow> long_texts{{0, std::vector<std::uint8_t>(255, 'L')}, {0x1000, std::vector<std::uint8_t>(256, 'L')}};
  long_texts[0].bytes.push_back(0);
  long_texts[1].bytes.push_back(0);
  EXPECT_EQ(vlk::world::dgroup_text(long_texts, 0), std::string(255, 'L'));
  EXPECT_EQ(vlk::world::dgroup_text(long_texts, 0x1000), std::nullopt);
  EXPECT_EQ(vlk::world::dgroup_text(long_texts, 0x1001), std::string(255, 'L'));
}

}  // namespace
