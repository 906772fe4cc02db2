/*
 * Plain values for two edits addressed by vehicle slot, carried out by the detail::run_vehicle
 * executors, which differ in what they need: a junction choice only the network, a rename the
 * game's command target.
 */
#pragma once
// The vehicle commands: vehicle names and junction choices.
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include <vlk/editor/command_fields.hpp>

namespace vlk::editor {

struct SetVehicleName {
  static constexpr std::string_view kName = "set_vehicle_name";
  std::int32_t slot = 0;
  std::string name;
  static constexpr auto fields() {
    return std::tuple{field("slot", &SetVehicleName::slot), field("name", &SetVehicleName::name)};
  }
  bool operator==(const SetVehicleName&) const = default;
};

struct SetJunctionChoice {
  static constexpr std::string_view kName = "set_junction_choice";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 3;
  std::int32_t slot = 0;
  // A train slot has a single bit per junction record, a bus slot four 2-bit fields from bit 0 up,
  // so field 2 lies in bits 4 and 5.
  std::int32_t field = 0;
  std::int32_t value = 0;
  static constexpr auto fields() {
    // The editor:: prefix is needed: inside this struct a bare field names the integer member,
    // which cannot be called.
    return std::tuple{editor::field("x", &SetJunctionChoice::x),         editor::field("y", &SetJunctionChoice::y),
                      editor::field("level", &SetJunctionChoice::level), editor::field("slot", &SetJunctionChoice::slot),
                      editor::field("field", &SetJunctionChoice::field), editor::field("value", &SetJunctionChoice::value)};
  }
  bool operator==(const SetJunctionChoice&) const = default;
};

}  // namespace vlk::editor
