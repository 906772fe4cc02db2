#pragma once
// Byte view onto the six windows of the DOS game's data segment that the transport model reads
// (model tables, price words, route tables, tool variant counts). Holds copies, so rule sets can
// write their values into it.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <vlk/sim/ds_windows.hpp>

namespace vlk::sim::transport {

inline constexpr const auto& kDsRanges = world::kTransportRanges;

class Tables : public DsWindows {
 public:
  Tables();

  // Outside every window: 0 and an error log.
  std::uint8_t u8(unsigned ds) const;
  std::uint16_t u16(unsigned ds) const;
  void set_u8(unsigned ds, std::uint8_t v);
  void set_u16(unsigned ds, std::uint16_t v);

  // The signed track kind of a track sprite, as the free function `track_kind` gives it.
  int track_kind(std::uint8_t sprite) const;

  // The price word index of a tool variant: the variant plus the variant counts of the tools before.
  int tool_price_index(int tool, int variant) const;
  // The price word of a tool variant; a rule set's price list overrides the table.
  int tool_price(int tool, int variant, std::span<const std::int16_t> prices) const;

  // A vehicle model's purchase price word (unsigned) and its turns between two moves.
  std::uint16_t price(unsigned model) const;
  std::uint8_t speed_delay(unsigned model) const;
  // The program file's flag of a train slot, which a bought train keeps in its flags (shifted
  // left by 2). Where the DOS game keeps it is not known yet, so every slot reads 0.
  std::uint8_t slot_flag(unsigned slot) const noexcept;

  std::string train_name_template = "ZUG   00";
  std::string station_name_template = "BAHNHOF  00";
  std::string stop_name_template = "BUSSTAT. 00";

  bool operator==(const Tables&) const = default;
};

// Loads the transport windows and the build's name templates of the program-file tables; a
// template the build lacks leaves the built-in default. Check `fully_loaded` afterwards.
void load_game_tables(Tables& view, const world::GameTables& tables);

}  // namespace vlk::sim::transport
