#pragma once
// The vehicle tool: places, takes off and reverses the vehicles of the 62 slots on the map through
// the game's own commands, with a cached dry-run preview that also marks the chosen vehicle.
#include <cstdint>
#include <string>

#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/editor_ui/tools/tool_command.hpp>
#include <vlk/editor_ui/tools/transport.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::editor_ui {

enum class VehicleMode : std::uint8_t { place = 0, reverse = 1 };

struct VehicleSettings {
  std::int32_t slot = 0;
  std::int32_t model = 18;
  std::int32_t cars = 3;
  VehicleMode mode = VehicleMode::place;
  bool operator==(const VehicleSettings&) const = default;
};

namespace tt::vehicle {

inline constexpr UiText kTrain = {"Zug", "Train"};
inline constexpr UiText kBus = {"Bus", "Bus"};

}  // namespace tt::vehicle

// A station or bus-stop record's name, or its index as two digits when the name is empty.
std::string stop_name(const sim::transport::StopTable& table, std::size_t index);
// The line of a slot in the slot list: "Train 01: empty", "Bus 21: NAME (Model 43, Cars 1), on the map".
std::string slot_label(const sim::transport::Network& net, int slot, Lang lang);

class VehicleTool {
 public:
  const VehicleSettings& settings() const noexcept { return settings_; }
  VehicleSettings& settings() noexcept { return settings_; }

  // The command of a click on a cell at a level; `remove` for the right button.
  ToolCommand command(const editor::Document& doc, render::Point cell, int level, bool remove) const;
  // The dry run of `command`, cached by the document's state hash, the click and the settings.
  const TransportPreview& preview(const editor::Document& doc, render::Point cell, int level, bool remove);

 private:
  VehicleSettings settings_;
  std::int32_t name_slot_ = -1;
  std::string name_edit_;
  std::int32_t row_ = 0;
  std::int32_t hour_ = 8;
  std::int32_t station_ = 0;
  std::string cache_hash_;
  std::string cache_key_;
  TransportPreview cache_;
};

}  // namespace vlk::editor_ui
