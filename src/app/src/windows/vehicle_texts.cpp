/*
 * Reads the vehicle names, labels and model colours out of the bytes of the game's EXE. The layout
 * of a recognised build is used, or the reference layout when none is found, and Reader turns
 * reference data-segment offsets into file positions for it. Text tables are arrays of far
 * pointers, followed one by one to zero-terminated strings. A missing table or an unterminated
 * string throws a FormatError, so the caller gets no half-filled result.
 */
#include <vlk/app/windows/vehicle_texts.hpp>

#include <algorithm>
#include <cstddef>

#include <vlk/core/format.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::app {
namespace {

// Reference DS offsets of the tables of far pointers to the texts, and of the model colours.
constexpr std::uint32_t kModelNames = 0x0A3C;
constexpr std::uint32_t kTypeNames = 0x07C0;
constexpr std::uint32_t kStateNames = 0x034E;
constexpr std::uint32_t kSpeedNames = 0x038C;
constexpr std::uint32_t kLabels = 0x0BD4;
constexpr std::uint32_t kStopTitles = 0x0DB2;
constexpr std::uint32_t kKindTitles = 0x0BB8;
constexpr std::uint32_t kModelColours = 0x0042;

class Reader {
 public:
  Reader(std::span<const std::uint8_t> exe, const formats::ExeLayout& layout) : exe_(exe), dg_(exe, layout) {}

  // The size of the array to fill sets how many pointers are read, so it must match the length of
  // the table in the EXE.
  template <std::size_t N>
  void table(std::uint32_t reference, std::array<std::string, N>& out) const {
    const auto here = dg_.pointer_table(reference);
    if (!here) {
      throw formats::FormatError(
          fmt::format("vehicle texts: the {} build has no table for DS:{:#06x}", dg_.layout().name, reference));
    }
    const std::size_t pointers = dg_.own(*here, 4 * N);
    for (std::size_t i = 0; i < N; ++i) {
      const std::size_t p = pointers + 4 * i;
      // Takes the low word of the 4-byte far pointer, low byte first: bytes 34 12 give offset
      // 0x1234. The segment word is not read, as the offset is taken to lie in the data segment.
      const auto ds = static_cast<std::uint32_t>(exe_[p] | (exe_[p + 1] << 8));
      out[i] = text(dg_.own(ds, 1));
    }
  }

  void colours(std::array<std::uint8_t, VehicleTexts::kModels>& out) const {
    const std::size_t at = dg_.at(kModelColours, out.size());
    std::copy_n(exe_.begin() + static_cast<std::ptrdiff_t>(at), out.size(), out.begin());
  }

 private:
  std::string text(std::size_t file) const {
    const auto begin = exe_.begin() + static_cast<std::ptrdiff_t>(file);
    const auto end = std::find(begin, exe_.end(), std::uint8_t{0});
    if (end == exe_.end()) {
      throw formats::FormatError(fmt::format("vehicle texts: string at file offset {:#x} is unterminated", file));
    }
    return {begin, end};
  }

  std::span<const std::uint8_t> exe_;
  formats::ExeDgroup dg_;
};

}  // namespace

VehicleTexts read_vehicle_texts_from_exe(std::span<const std::uint8_t> exe, std::span<const formats::KnownExe> known) {
  const formats::ExeLayout* found = formats::find_exe_layout(exe, known);
  const Reader reader(exe, found != nullptr ? *found : formats::reference_exe_layout());
  VehicleTexts texts;
  reader.table(kModelNames, texts.model_name);
  reader.table(kTypeNames, texts.type_name);
  reader.table(kStateNames, texts.state_name);
  reader.table(kSpeedNames, texts.speed_name);
  reader.table(kLabels, texts.label);
  reader.table(kStopTitles, texts.stop_title);
  reader.table(kKindTitles, texts.kind_title);
  reader.colours(texts.model_colour);
  return texts;
}

}  // namespace vlk::app
