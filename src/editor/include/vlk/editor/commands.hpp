#pragma once
// The editor's edit commands: every change the map editor makes to a map is one value of
// `Command`, a closed set of 28 plain records. The first alternative wraps a player command; the
// other 27 are the editor's own records, each with its name (`kName`) and its ordered field list.
//
// A command has three external forms: its name, a one-line text (for logs, previews and undo
// step lists; never read back) and a JSON object ({"cmd": name, then the fields in order}) with a
// reader that turns such an object back into a command. The forms are pure functions.
//
// The alternative order is fixed: the reader tries the editor names in this order, and journals
// and tools rely on it. Values are checked when a command runs, not when it is read.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include <vlk/editor/catalogue_commands.hpp>
#include <vlk/editor/command_fields.hpp>
#include <vlk/editor/super_project_commands.hpp>
#include <vlk/editor/terrain.hpp>
#include <vlk/editor/tower_commands.hpp>
#include <vlk/editor/transport_commands.hpp>
#include <vlk/editor/vehicle_commands.hpp>
#include <vlk/save/json.hpp>
#include <vlk/sim/commands/command.hpp>

namespace vlk::editor {

// A player command run on the map free of charge (only those `allowed_in_editor` admits).
struct SimCommand {
  sim::cmd::Command command{};
  bool operator==(const SimCommand&) const = default;
};

struct SetHeight {
  static constexpr std::string_view kName = "set_height";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t height = 12;
  static constexpr auto fields() {
    return std::tuple{field("x", &SetHeight::x), field("y", &SetHeight::y), field("height", &SetHeight::height)};
  }
  bool operator==(const SetHeight&) const = default;
};

struct SetCellSprite {
  static constexpr std::string_view kName = "set_cell_sprite";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 3;
  std::int32_t sprite = 0;
  static constexpr auto fields() {
    return std::tuple{field("x", &SetCellSprite::x), field("y", &SetCellSprite::y),
                      field("level", &SetCellSprite::level), field("sprite", &SetCellSprite::sprite)};
  }
  bool operator==(const SetCellSprite&) const = default;
};

struct SetTrackSprite {
  static constexpr std::string_view kName = "set_track_sprite";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 3;
  std::int32_t sprite = 0;
  static constexpr auto fields() {
    return std::tuple{field("x", &SetTrackSprite::x), field("y", &SetTrackSprite::y),
                      field("level", &SetTrackSprite::level), field("sprite", &SetTrackSprite::sprite)};
  }
  bool operator==(const SetTrackSprite&) const = default;
};

struct SetBuildingState {
  static constexpr std::string_view kName = "set_building_state";
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t value = 0;
  static constexpr auto fields() {
    return std::tuple{field("x", &SetBuildingState::x), field("y", &SetBuildingState::y),
                      field("value", &SetBuildingState::value)};
  }
  bool operator==(const SetBuildingState&) const = default;
};

struct SetMapName {
  static constexpr std::string_view kName = "set_map_name";
  std::string name;
  static constexpr auto fields() { return std::tuple{field("name", &SetMapName::name)}; }
  bool operator==(const SetMapName&) const = default;
};

struct SetScenarioProfile {
  static constexpr std::string_view kName = "set_scenario_profile";
  std::int32_t slot = 1;
  static constexpr auto fields() { return std::tuple{field("slot", &SetScenarioProfile::slot)}; }
  bool operator==(const SetScenarioProfile&) const = default;
};

struct SetStartCamera {
  static constexpr std::string_view kName = "set_start_camera";
  std::int32_t window = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t zoom = 1;
  std::int32_t level = 15;
  static constexpr auto fields() {
    return std::tuple{field("window", &SetStartCamera::window), field("x", &SetStartCamera::x),
                      field("y", &SetStartCamera::y), field("zoom", &SetStartCamera::zoom),
                      field("level", &SetStartCamera::level)};
  }
  bool operator==(const SetStartCamera&) const = default;
};

struct SetLoan {
  static constexpr std::string_view kName = "set_loan";
  std::int32_t slot = 0;
  std::int32_t amount = 0;
  std::int32_t rate = 0;
  std::int32_t year = 1;
  std::int32_t month = 4;
  std::int32_t day = 1;
  static constexpr auto fields() {
    return std::tuple{field("slot", &SetLoan::slot), field("amount", &SetLoan::amount), field("rate", &SetLoan::rate),
                      field("year", &SetLoan::year), field("month", &SetLoan::month), field("day", &SetLoan::day)};
  }
  bool operator==(const SetLoan&) const = default;
};

struct SetStammkapital {
  static constexpr std::string_view kName = "set_stammkapital";
  std::int32_t amount = 0;
  static constexpr auto fields() { return std::tuple{field("amount", &SetStammkapital::amount)}; }
  bool operator==(const SetStammkapital&) const = default;
};

struct SetEconomyIndex {
  static constexpr std::string_view kName = "set_economy_index";
  std::int32_t value = 100;
  static constexpr auto fields() { return std::tuple{field("value", &SetEconomyIndex::value)}; }
  bool operator==(const SetEconomyIndex&) const = default;
};

using Command = std::variant<SimCommand, SetHeight, SetCellSprite, SetTrackSprite, SetBuildingState, SetMapName,
                             SetScenarioProfile, SetStartCamera, SetLoan, SetStammkapital, SetEconomyIndex,
                             SetCellStack, SetCropStage, SetMaterialPile, PlaceFactory, AddSubsidiary,
                             RemoveSubsidiary, TerrainEdit, SetPortal, SetTrackPiece, SetStopName, RepairJunctions,
                             SetTower, RemoveTower, SetVehicleName, SetJunctionChoice, SetSuperProject,
                             ClearSuperProject>;

static_assert(std::variant_size_v<Command> == 28, "the editor's command set is closed");

// The record's `kName`; for a player command its own name (for example "track_drag").
std::string_view name(const Command& command) noexcept;
// The one-line text: the name, then " key=value" per field, texts between double quotes as they
// are (no escaping); a player command gives its own text.
std::string to_string(const Command& command);
// {"cmd": name, then every field in order}; a player command's fields as JSON numbers.
save::Json to_json(const Command& command);
// The command a JSON object describes, or none with one message in `error` (which is left alone
// on success). Fields absent from the object keep their defaults; the first problem is reported.
std::optional<Command> from_json(const save::Json& value, std::string& error);
// Whether the editor lets this player command run on a map.
bool allowed_in_editor(const sim::cmd::Command& command) noexcept;

}  // namespace vlk::editor
