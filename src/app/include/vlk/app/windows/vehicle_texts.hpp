#pragma once
// The names, labels and model colours that the DOS game keeps for its vehicles in its program
// file. Every text holds the game's 8-bit code page unchanged.
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include <vlk/formats/exe_layout.hpp>

namespace vlk::app {

struct VehicleTexts {
  static constexpr std::size_t kModels = 53;

  std::array<std::string, kModels> model_name{};  // by vehicle model 0..52
  std::array<std::string, kModels> type_name{};   // by vehicle model
  std::array<std::string, 8> state_name{};
  std::array<std::string, 3> speed_name{};
  std::array<std::string, 7> label{};
  std::array<std::string, 2> stop_title{};  // station, bus stop
  std::array<std::string, 7> kind_title{};  // 0 and 1 title the train and bus grids, 2..6 loads
  std::array<std::uint8_t, kModels> model_colour{};  // a palette index per model

  // Whether the texts were read: the first label is not empty.
  bool loaded() const noexcept { return !label[0].empty(); }
  bool operator==(const VehicleTexts&) const = default;
};

// The vehicle texts of a whole program file. A file of none of the `known` builds is read with
// the reference layout. Throws vlk::formats::FormatError for a table the build lacks, a text
// without its end and offsets outside the file; nothing partial comes back.
VehicleTexts read_vehicle_texts_from_exe(std::span<const std::uint8_t> exe,
                                         std::span<const formats::KnownExe> known = formats::known_exes());

}  // namespace vlk::app
