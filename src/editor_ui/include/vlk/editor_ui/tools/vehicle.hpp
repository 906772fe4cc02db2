#pragma once
// The vehicle tool: places, takes off and reverses the vehicles of the 62 slots on the map through
// the game's own commands, with a cached dry-run preview that also marks the chosen vehicle.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/editor_ui/tools/tool_command.hpp>
#include <vlk/editor_ui/tools/transport.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/timetable.hpp>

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
// The five stop actions, also the action column of the stop list.
inline constexpr UiText kActions[] = {
    {"DURCH", "PASS"}, {"NACH", "TO"}, {"UMKEHR", "TURN"}, {"AB", "START"}, {"1 STUNDE", "1 HOUR"}};

}  // namespace tt::vehicle

// A station or bus-stop record's name, or its index as two digits when the name is empty.
std::string stop_name(const sim::transport::StopTable& table, std::size_t index);
// The line of a slot in the slot list: "Train 01: empty", "Bus 21: NAME (Model 43, Cars 1), on the map".
std::string slot_label(const sim::transport::Network& net, int slot, Lang lang);

// The slots the slot list offers: 0..51, and each of 52..61 with the rule option more_buses or a
// vehicle in it.
std::vector<int> listed_slots(const sim::transport::Network& net);
// The raw departure combo: 0..11 show themselves, 15 "15 DURCH", every other value "14 1 STD";
// choosing an entry writes 0..11, 14 or 15.
int departure_entry(std::int32_t departure) noexcept;
std::int32_t departure_of_entry(int entry) noexcept;
const char* departure_text(int entry) noexcept;
// The last row the stop list shows: the list's last stop (at least row 8), at most row 27.
int last_shown_row(const sim::transport::StopList& list);
// One line of the stop list (row index from 0; shown from 1).
std::string stop_row_line(const sim::transport::StopTable& table, const sim::transport::StopRow& row, int index,
                          Lang lang);

class VehicleTool {
 public:
  const VehicleSettings& settings() const noexcept { return settings_; }
  VehicleSettings& settings() noexcept { return settings_; }

  // The command of a click on a cell at a level; `remove` for the right button.
  ToolCommand command(const editor::Document& doc, render::Point cell, int level, bool remove) const;
  // The dry run of `command`, cached by the document's state hash, the click and the settings.
  const TransportPreview& preview(const editor::Document& doc, render::Point cell, int level, bool remove);

  // Draws the panel into the current window (nothing without a document); the command a panel
  // button asks for in this frame.
  std::optional<editor::Command> ui_panel(Lang lang, const editor::Document* doc);
  // The panel's three sections: buying, naming and selling; the timetable; the junction choices.
  std::optional<editor::Command> ui_purchase(Lang lang, const editor::Document& doc);
  std::optional<editor::Command> ui_schedule(Lang lang, const editor::Document& doc);
  std::optional<editor::Command> ui_junctions(Lang lang, const editor::Document& doc);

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
