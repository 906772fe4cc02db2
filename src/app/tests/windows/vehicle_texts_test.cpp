#include <vlk/app/windows/vehicle_texts.hpp>

#include <array>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vlk::app
