#include <vlk/app/windows/vehicle_texts.hpp>

#include <algorithm>
#include <array>
#include <set>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/core/format.hpp>
#include <vlk/formats/error.hpp>

#include "vehicle_exe.hpp"

namespace vlk::app {
namespace {

using world::fixtures::SyntheticExe;

std::string error_of(const SyntheticExe& exe, std::span<const formats::KnownExe> known) {
  try {
    (void)read_vehicle_texts_from_exe(exe.bytes, known);
  } catch (const formats::FormatError& e) {
    return e.what();
  }
  return "no error";
}

TEST(VehicleTexts, EveryLayoutGivesWhatWasWritten) {
  const VehicleTexts expected = test::sample_vehicle_texts();
  for (const std::string_view id : world::fixtures::kLayoutIds) {
    const SyntheticExe exe = test::vehicle_exe(expected, id);
    const formats::KnownExe row = exe.known();
    const VehicleTexts got = read_vehicle_texts_from_exe(exe.bytes, std::span(&row, 1));
    EXPECT_EQ(got, expected) << id;
    EXPECT_TRUE(got.loaded()) << id;
    EXPECT_EQ(got.model_name[5], "MODEL 5\x84\x94") << id;
    EXPECT_EQ(got.model_colour[52], 40 + 3 * 52) << id;
    EXPECT_EQ(got.stop_title[1], "") << id;
  }
}

TEST(VehicleTexts, UnknownFileIsReadWithTheReferenceLayout) {
  const VehicleTexts expected = test::sample_vehicle_texts();
  const SyntheticExe exe = test::vehicle_exe(expected, "de-cd");
  EXPECT_EQ(read_vehicle_texts_from_exe(exe.bytes, {}), expected);
  // A moved build that nobody recognises is read at the reference offsets, which do not hold
  // its tables.
  const SyntheticExe moved = test::vehicle_exe(expected, "us-cd");
  VehicleTexts got;
  try {
    got = read_vehicle_texts_from_exe(moved.bytes, {});
  } catch (const formats::FormatError&) {
  }
  EXPECT_NE(got, expected);
}

TEST(VehicleTexts, DefaultIsEmptyAndNotLoaded) {
  const VehicleTexts empty;
  EXPECT_FALSE(empty.loaded());
  EXPECT_EQ(empty.model_name[0], "");
  EXPECT_EQ(empty.model_colour, (std::array<std::uint8_t, 53>{}));
}

TEST(VehicleTexts, BuildWithoutATableIsRefused) {
  const SyntheticExe exe = test::vehicle_exe(test::sample_vehicle_texts(), "us-cd");
  const formats::ExeLayout& us = *exe.layout;
  // The same build, once without the model-name table and once with its place given as 0.
  std::vector<formats::DsMove> without;
  std::vector<formats::DsMove> zeroed;
  for (const formats::DsMove& move : us.pointer_tables) {
    if (move.reference != 0x0A3C) without.push_back(move);
    zeroed.push_back(move.reference == 0x0A3C ? formats::DsMove{move.reference, 0} : move);
  }
  for (const auto* tables : {&without, &zeroed}) {
    formats::ExeLayout layout = us;
    layout.pointer_tables = *tables;
    formats::KnownExe row = exe.known();
    row.layout = &layout;
    EXPECT_EQ(error_of(exe, std::span(&row, 1)), "vehicle texts: the US CD (Meridan) build has no table for DS:0x0a3c");
  }
}

TEST(VehicleTexts, StringRunningToTheEndOfTheFileIsRefused) {
  SyntheticExe exe = test::vehicle_exe(test::sample_vehicle_texts(), "de-cd");
  const std::size_t ds_file = exe.layout->ds_file;
  const std::size_t size = exe.bytes.size();
  for (std::size_t i = size - 4; i < size; ++i) exe.bytes[i] = 'X';
  // The last kind title (the last text read) now starts four bytes before the end.
  const auto ds = static_cast<std::uint32_t>(size - 4 - ds_file);
  const std::size_t pointer = ds_file + 0x0BB8 + 4 * 6;
  exe.bytes[pointer] = static_cast<std::uint8_t>(ds & 0xFF);
  exe.bytes[pointer + 1] = static_cast<std::uint8_t>(ds >> 8);
  EXPECT_EQ(error_of(exe, {}), fmt::format("vehicle texts: string at file offset {:#x} is unterminated", size - 4));
}

TEST(VehicleTexts, OffsetsOutsideTheFileAreRefused) {
  const SyntheticExe full = test::vehicle_exe(test::sample_vehicle_texts(), "de-cd");
  const std::size_t ds_file = full.layout->ds_file;
  // A text pointer beyond the end of the file.
  SyntheticExe far = full;
  far.bytes[ds_file + 0x0A3C] = 0xFF;
  far.bytes[ds_file + 0x0A3C + 1] = 0xFF;
  EXPECT_THAT(error_of(far, {}), ::testing::HasSubstr("outside the"));
  // Cut inside the texts: one of them now runs to the end.
  SyntheticExe cut = full;
  cut.bytes.resize(ds_file + test::kVehicleTextArea + 40);
  EXPECT_THAT(error_of(cut, {}), ::testing::HasSubstr("is unterminated"));
  // Cut before the tables.
  cut.bytes.resize(ds_file + 0x0100);
  EXPECT_THAT(error_of(cut, {}), ::testing::HasSubstr("outside the"));
}


// The synthetic edition's vehicle texts read as words and fit the cells the vehicle panels give
// them: a label five characters before its value (41 pixels), a model name or state seven, a
// speed six.
TEST(VehicleTexts, SyntheticEditionNamesEveryModelAndLabelInItsCells) {
  const SyntheticExe exe = content::fixtures::synthetic_exe();
  const formats::KnownExe row = exe.known();
  const VehicleTexts t = read_vehicle_texts_from_exe(exe.bytes, std::span(&row, 1));
  ASSERT_TRUE(t.loaded());
  const auto words = [](const std::string& s) {
    return !s.empty() && s != "VEHICLE" && std::any_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  };
  struct Case {
    const char* what;
    std::span<const std::string> texts;
    std::size_t cells;
  };
  for (const Case& c : {Case{"label", t.label, 5}, Case{"model name", std::span(t.model_name).subspan(1), 7},
                        Case{"state", std::span(t.state_name).subspan(1), 7}, Case{"speed", t.speed_name, 6},
                        Case{"type", std::span(t.type_name).subspan(1), 9}, Case{"stop title", t.stop_title, 15},
                        Case{"kind title", t.kind_title, 13}}) {
    std::set<std::string> seen;
    for (const std::string& text : c.texts) {
      SCOPED_TRACE(fmt::format("{} '{}'", c.what, text));
      EXPECT_TRUE(words(text));
      EXPECT_LE(text.size(), c.cells);
      seen.insert(text);
    }
    // Labels, states, speeds and titles name different things; model names each model.
    if (std::string_view(c.what) != "type") {
      EXPECT_EQ(seen.size(), c.texts.size()) << c.what;
    }
  }
}

}  // namespace
}  // namespace vlk::app
