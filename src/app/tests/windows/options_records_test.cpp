// The records of the options window: the built-in window 93, the shape test and the Modern page.
#include <vlk/app/windows/options.hpp>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <string>
#include <vector>

#include <vlk/testing/support.hpp>

#include <gtest/gtest.h>

namespace vlk::app {
namespace {

using formats::FmtRecord;
using render::Rect;
using Records = std::vector<FmtRecord>;

// The count probes hit ids from 1000 upwards and stops at the first one whose box has no width. It
// relies on button ids running without a gap: a missing id would end the count early.
std::size_t buttons(const Records& records) {
  std::size_t n = 0;
  while (options_button_box(records, static_cast<std::uint16_t>(1000 + n)).w > 0) ++n;
  return n;
}

// Takes the records by value, so a test can build several pages from one set. With only records
// given, the page is German, with default view and display values and autosave off.
Records modern(Records records, Language language = Language::de, const OptionsView& view = {},
               const DisplaySettings& display = {}, AutosaveMode autosave = AutosaveMode::off) {
  return options_modern_records(std::move(records), language, display, autosave, view);
}

// Type, numbers and text of every record.
std::vector<std::string> describe(const Records& records) {
  // Each record becomes one line, so two pages can be compared as string lists and a mismatch
  // prints readably: type A with numbers 1 and 2 and text X gives A 1 2 'X'. The kind, raw and
  // offset fields are left out of the comparison.
  std::vector<std::string> out;
  for (const FmtRecord& r : records) {
    std::string line(1, r.type);
    for (const int n : r.numbers) line += " " + std::to_string(n);
    out.push_back(line + " '" + r.text + "'");
  }
  return out;
}

// The text of the button with that hit id.
std::string button_text(const Records& records, std::uint16_t id) {
  // Records hold no hit id, so it is recounted here: the first record that qualifies as a button
  // is 1000, the next 1001, and so on.
  std::uint16_t n = 1000;
  for (const FmtRecord& r : records) {
    // A button has one of these six types, at least four numbers and a positive width in the
    // third. Other records must not advance the counter, or the ids after them would shift.
    if (std::string_view("ABCIbc").find(r.type) == std::string_view::npos || r.numbers.size() < 4 || r.numbers[2] <= 0) {
      continue;
    }
    // The comparison uses the old value of n and the increment follows, so id 1002 gives the third
    // qualifying record.
    if (n++ == id) return r.text;
  }
  return "<none>";
}

TEST(OptionsRecords, BuiltInWindowHas32RecordsAnd15Buttons) {
  const Records builtin = options_builtin_records();
  ASSERT_EQ(builtin.size(), 32U);
  EXPECT_EQ(buttons(builtin), 15U);
  EXPECT_TRUE(options_records_match(builtin));
  EXPECT_EQ(options_button_box(builtin, 1000), (Rect{136, 27, 128, 18}));  // "12 ST."
  EXPECT_EQ(options_button_box(builtin, 1002), (Rect{8, 153, 255, 36}));   // no music
  EXPECT_EQ(options_button_box(builtin, 1014), (Rect{272, 171, 63, 18}));  // day and night on
  for (const FmtRecord& r : builtin) {
    EXPECT_EQ(r.kind, formats::fmt_kind_of(r.type));
    EXPECT_TRUE(r.raw.empty());
    EXPECT_EQ(r.offset, 0U);
  }
}

TEST(OptionsRecords, ShapeTestComparesTypesCountsAndNumberCounts) {
  const Records builtin = options_builtin_records();
  Records extra_numbers = builtin;
  // Three differences that the shape test accepts: one number too many, another text and another
  // number value.
  extra_numbers[2].numbers.push_back(7);
  extra_numbers[5].text = "OTHER";
  extra_numbers[18].numbers[0] = 1;
  EXPECT_TRUE(options_records_match(extra_numbers));

  Records changed_type = builtin;
  // From here on, each copy breaks the shape in one way: another type, a record missing, a record
  // too many, and a number too few.
  changed_type[30].type = 'C';
  Records missing = builtin;
  missing.pop_back();
  Records extra = builtin;
  extra.push_back(builtin.back());
  Records fewer = builtin;
  // One number fewer is refused although one more was accepted above, so the expected number count
  // is a lower limit.
  fewer[8].numbers.pop_back();
  for (const Records& bad : {changed_type, missing, extra, fewer, Records{}}) {
    // The printed size tells some cases apart: 31 is the missing record and 33 the extra one,
    // while the changed type and the missing number both show 32.
    EXPECT_FALSE(options_records_match(bad)) << bad.size();
  }

  const testing::LogCapture log;
  // A set of the wrong shape must give the same page as the built-in records, not a partly filled
  // one. Of the two calls only the first may log, which the count of one below checks.
  EXPECT_EQ(describe(modern(missing)), describe(modern(builtin)));
  EXPECT_EQ(log.count("options: window 93 of T6.FMT has another shape (31 records); the built-in copy is used"), 1U);
  EXPECT_EQ(modern(extra_numbers).size(), modern(builtin).size());
  // Still one message in total: the records with an extra number were used without falling back.
  EXPECT_EQ(log.count("has another shape"), 1U);
}

TEST(OptionsRecords, EnglishRelabelsTheClockButtonsThatLookGerman) {
  struct Case {
    std::string text;
    bool replaced;
  };
  // The two plain letter texts mark the length limit: seven letters are kept and eight are
  // replaced. The texts with ST. are replaced although they are shorter.
  const std::vector<Case> cases{{"12 ST.", true}, {"", true},        {"XYZ", false},
                                {"ABCDEFG", false}, {"ABCDEFGH", true}, {"9 ST.", true}};
  for (const Case& c : cases) {
    Records records = options_builtin_records();
    // Records 2 and 3 are the clock buttons, which come out as hit ids 1000 and 1001.
    records[2].text = c.text;
    records[3].text = c.text;
    const Records en = modern(records, Language::en);
    EXPECT_EQ(button_text(en, 1000), c.replaced ? text(Text::clock_12, Language::en) : c.text) << c.text;
    EXPECT_EQ(button_text(en, 1001), c.replaced ? text(Text::clock_24, Language::en) : c.text) << c.text;
    // The German page keeps whatever text the records hold, so relabelling depends on the language
    // as well as on the text.
    const Records de = modern(records, Language::de);
    EXPECT_EQ(button_text(de, 1000), c.text);
  }
  EXPECT_EQ(button_text(modern(options_builtin_records(), Language::en), 1000), "AM / PM");
  EXPECT_EQ(button_text(modern(options_builtin_records(), Language::en), 1001), "24 HRS");
}

TEST(OptionsRecords, ModernPagePlacesEveryBlock) {
  const Records page = modern(options_builtin_records());
  // 59 buttons mean ids 1000 to 1058, which is why 999 and 1059 further down must give an empty
  // box.
  ASSERT_EQ(buttons(page), 59U);
  struct Case {
    std::uint16_t id;
    Rect box;
  };
  // Boxes in a row leave one pixel between them and the last takes the odd pixel. In the 128-wide
  // clock block that is 63 + 1 + 64, in the 194-wide messages block 96 + 1 + 97.
  const std::vector<Case> cases{
      {1000, {336, 27, 64, 18}},   // "12 ST." right in the 128-wide clock block
      {1001, {272, 27, 63, 18}},   // "24 ST." left
      {1002, {8, 105, 255, 36}},   // no music
      {1003, {8, 27, 127, 38}},    // spring
      {1006, {136, 66, 127, 38}},  // winter
      {1007, {336, 75, 64, 18}},   // grid off, only shifted
      {1010, {272, 123, 63, 18}},  // tool bar on
      {1011, {105, 264, 97, 18}},  // messages off, re-split to 194
      {1012, {8, 264, 96, 18}},    // messages on
      {1014, {272, 171, 63, 18}},  // day and night on
      {1015, {8, 168, 24, 17}},    {1016, {240, 168, 24, 17}}, {1018, {240, 216, 24, 17}},
      {1019, {272, 219, 63, 18}},  {1020, {336, 219, 64, 18}}, {1021, {8, 412, 96, 18}},
      {1025, {8, 301, 96, 18}},    {1026, {105, 301, 97, 18}}, {1029, {206, 264, 96, 18}},
      {1041, {206, 486, 96, 18}},  {1042, {303, 486, 97, 18}}, {1043, {8, 375, 157, 18}},
      {1044, {166, 375, 77, 18}},  {1045, {244, 375, 77, 18}}, {1046, {322, 375, 78, 18}},
      {1047, {8, 523, 96, 18}},    {1048, {105, 523, 97, 18}}, {1049, {8, 560, 194, 18}},
      {1050, {206, 560, 194, 18}}, {1051, {206, 523, 194, 18}}, {1052, {8, 597, 194, 18}},
      {1053, {206, 597, 194, 18}}, {1055, {206, 634, 194, 18}}, {1056, {8, 671, 194, 18}},
      {1057, {206, 671, 194, 18}}, {1058, {8, 708, 392, 18}},
  };
  for (const Case& c : cases) EXPECT_EQ(options_button_box(page, c.id), c.box) << c.id;
  EXPECT_EQ(options_button_box(page, 999), Rect{});
  EXPECT_EQ(options_button_box(page, 1059), Rect{});
  std::int32_t bottom = 0;
  for (const FmtRecord& r : page) {
    // Records with fewer than four numbers have no height and are passed over. The lowest edge is
    // that of the last button row, 708 + 18 = 726.
    if (r.numbers.size() >= 4) bottom = std::max(bottom, r.numbers[1] + r.numbers[3]);
  }
  EXPECT_EQ(bottom, 726);
}

TEST(OptionsRecords, ModernPageCentresCaptions) {
  const Records page = modern(options_builtin_records());
  for (std::size_t i = 1; i < page.size(); ++i) {
    // A caption is a record of type 6 directly after its bar of type D. The loop starts at 1
    // because it looks one record back.
    if (page[i].type != '6' || page[i - 1].type != 'D') continue;
    const FmtRecord& bar = page[i - 1];
    std::int32_t width = 0;
    // Text width is reckoned as 4 pixels for a space and 9 for any other character.
    for (const char c : page[i].text) width += c == ' ' ? 4 : 9;
    const std::int32_t free = bar.numbers[2] - width;
    EXPECT_EQ(page[i].numbers[0], free >= 10 ? bar.numbers[0] + free / 2 : bar.numbers[0] + 4) << page[i].text;
    EXPECT_EQ(page[i].numbers[1], bar.numbers[1] + 3) << page[i].text;
  }
  // The messages caption over its 194-wide block: 20 characters are centred with 14 pixels free,
  // 21 leave less than 10 and start 4 pixels in.
  Records twenty = options_builtin_records();
  twenty[25].text = std::string(20, 'A');
  Records twenty_one = options_builtin_records();
  twenty_one[25].text = std::string(21, 'A');
  // The caption is still record 25 after the page is laid out. Twenty letters take 180 of 194
  // pixels, and half of the remaining 14 is 7; twenty-one take 189 and leave 5, so the fixed
  // indent of 4 applies.
  EXPECT_EQ(modern(twenty)[25].numbers[0], 8 + 7);
  EXPECT_EQ(modern(twenty_one)[25].numbers[0], 8 + 4);
}

TEST(OptionsRecords, ModernPageCaptionsEndInsideTheirBarsInBothLanguages) {
  for (const Language language : {Language::de, Language::en}) {
    const Records page = modern(options_builtin_records(), language);
    // The count keeps the test from passing when the loop finds no captions at all.
    std::size_t captions = 0;
    for (std::size_t i = 1; i < page.size(); ++i) {
      if (page[i].type != '6' || page[i - 1].type != 'D') continue;
      ++captions;
      const FmtRecord& bar = page[i - 1];
      std::int32_t width = 0;
      for (const char c : page[i].text) width += c == ' ' ? 4 : 9;
      EXPECT_LE(page[i].numbers[0] + width, bar.numbers[0] + bar.numbers[2])
          << language_code(language) << ": '" << page[i].text << "' over a bar of " << bar.numbers[2];
    }
    // Every block and section of the page has its caption.
    EXPECT_EQ(captions, 32u) << language_code(language);
  }
}

TEST(OptionsRecords, ModernPageWritesTheValues) {
  OptionsView view;
  view.auto_pause = true;
  view.record_replays = false;
  view.music_source = audio::MusicSource::adlib;
  const DisplaySettings display{true, DisplayFormat::r16_10, {1920, 1200}};
  const Records en = modern(options_builtin_records(), Language::en, view, display, AutosaveMode::quarterly);
  EXPECT_EQ(button_text(en, 1019), "DEUTSCH");
  EXPECT_EQ(button_text(en, 1020), "ENGLISH");
  EXPECT_EQ(button_text(en, 1049), "16:10");
  EXPECT_EQ(button_text(en, 1050), "1920 X 1200");
  EXPECT_EQ(button_text(en, 1051), "KEYBINDINGS");
  EXPECT_EQ(button_text(en, 1052), "QUARTERLY");
  // Button 1053 shows auto_pause, set to true above, and 1057 shows record_replays, set to false.
  EXPECT_EQ(button_text(en, 1053), "ON");
  EXPECT_EQ(button_text(en, 1054), "OFF");
  EXPECT_EQ(button_text(en, 1056), "OFF");  // no language pack
  EXPECT_EQ(button_text(en, 1057), "OFF");
  EXPECT_EQ(button_text(en, 1058), "ADLIB");
  EXPECT_EQ(button_text(en, 1043), "BMP (CLASSIC)");

  // The other view values stay as set above. The German page is built without display and autosave
  // arguments, so those buttons show their defaults, AUTO and AUS.
  view.language_pack_name = "PACK";
  const Records de = modern(options_builtin_records(), Language::de, view);
  EXPECT_EQ(button_text(de, 1019), "DEUTSCH");
  EXPECT_EQ(button_text(de, 1051), "TASTENBELEGUNG");
  EXPECT_EQ(button_text(de, 1049), "AUTO");
  EXPECT_EQ(button_text(de, 1050), "AUTO");
  EXPECT_EQ(button_text(de, 1052), "AUS");
  EXPECT_EQ(button_text(de, 1056), "PACK");
  EXPECT_EQ(button_text(de, 1025), "ZOOM");
  EXPECT_EQ(button_text(de, 1026), "SCROLLEN");
}

}  // namespace
}  // namespace vlk::app
