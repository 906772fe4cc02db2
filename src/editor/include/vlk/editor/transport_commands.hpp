/*
 * Plain values that describe one transport edit each and do nothing themselves: tier_refusal
 * judges them against the strictness, and the detail::run_transport executors check them again
 * before changing the network. Each fields() pairs a text key with a member pointer, so a new
 * member has to be added there too.
 */
#pragma once
// The transport commands: portals, raw track pieces, stop names and the junction repair.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include <vlk/editor/command_fields.hpp>

namespace vlk::editor {

// remove 0 places a portal, 1 removes it.
struct SetPortal {
  static constexpr std::string_view kName = "set_portal";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 3;
  // Placing, the default, needs Strictness::format_only.
  std::int32_t remove = 0;
  static constexpr auto fields() {
    return std::tuple{field("x", &SetPortal::x), field("y", &SetPortal::y), field("level", &SetPortal::level),
                      field("remove", &SetPortal::remove)};
  }
  bool operator==(const SetPortal&) const = default;
};

// Needs format_only whatever the sprite. Some sprites also need a junction record: 0x50..0x5F one
// in AP, 0x8E one in PB.
struct SetTrackPiece {
  static constexpr std::string_view kName = "set_track_piece";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 3;
  std::int32_t sprite = 0;
  static constexpr auto fields() {
    return std::tuple{field("x", &SetTrackPiece::x), field("y", &SetTrackPiece::y),
                      field("level", &SetTrackPiece::level), field("sprite", &SetTrackPiece::sprite)};
  }
  bool operator==(const SetTrackPiece&) const = default;
};

// bus 0 names a station record, 1 a bus-stop record.
struct SetStopName {
  static constexpr std::string_view kName = "set_stop_name";
  std::int32_t bus = 0;
  // An index into the table that bus selects, so the same number means a different stop when bus
  // changes.
  std::int32_t record = 0;
  std::string name;
  static constexpr auto fields() {
    return std::tuple{field("bus", &SetStopName::bus), field("record", &SetStopName::record),
                      field("name", &SetStopName::name)};
  }
  bool operator==(const SetStopName&) const = default;
};

// Has no parameters, so its field tuple is empty and two of these commands are always equal.
struct RepairJunctions {
  static constexpr std::string_view kName = "repair_junctions";
  static constexpr auto fields() { return std::tuple<>{}; }
  bool operator==(const RepairJunctions&) const = default;
};

}  // namespace vlk::editor
