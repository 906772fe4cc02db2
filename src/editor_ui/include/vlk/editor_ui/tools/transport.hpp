#pragma once
// The transport tool: the editor's rail, road, station and demolish tools. It keeps their
// settings, turns a click or a drag on the map into one edit command made of the game's own
// construction commands (or the editor's raw portal and track-piece records), previews that
// command as a cached dry run on the document, and explains a refused preview in plain words.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <vlk/editor/document.hpp>
#include <vlk/editor/transport_tools.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/editor_ui/tools/tool.hpp>
#include <vlk/editor_ui/tools/tool_command.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::editor_ui {

class ThumbnailCache;

enum class TrackMode : std::uint8_t { track = 0, tunnel = 1, bridge = 2, monorail = 3, slope = 4, portal = 5, piece = 6 };
enum class StationMode : std::uint8_t { station = 0, bus_stop = 1, expand = 2, reduce = 3 };

struct TransportSettings {
  TrackMode rail = TrackMode::track;  // mode of the rail tool
  TrackMode road = TrackMode::track;  // mode of the road tool
  std::int32_t slope_variant = 1;     // 1..4
  bool slope_connect = false;         // connect the open track end to a new ramp
  std::int32_t station_type = 0;      // 0..3 small country stations, 4..7 large; low bits: orientation
  std::int32_t stop_type = 0;         // 0..7
  bool auto_orient = true;            // turn a new station or stop to the track under the pointer
  StationMode station = StationMode::station;
  std::int32_t piece = 0x40;          // raw track sprite of the piece mode
  editor::Strictness strictness = editor::Strictness::game_rules;
  bool operator==(const TransportSettings&) const = default;
};

namespace tt::transport {

inline constexpr UiText kTrackModes[] = {
    {"Gleis / Straße", "Track / road"},
    {"Tunnel", "Tunnel"},
    {"Brücke", "Bridge"},
    {"Einschienenbahn", "Monorail"},
    {"Steigung", "Slope"},
    {"Portal am Kartenrand", "Map-edge portal"},
    {"Gleisstück (roh)", "Raw track piece"},
};

inline constexpr UiText kStationModes[] = {
    {"Bahnhof", "Train station"},
    {"Bushaltestelle", "Bus stop"},
    {"Erweitern", "Expand"},
    {"Verkleinern", "Reduce"},
};

struct StationCode {
  std::int32_t code;
  UiText text;
};

// Result codes of the game's station tool with their texts, searched in this order.
inline constexpr StationCode kStationCodes[] = {
    {-1,
     {"Keine Schienen neben dem Gebäude: ein Bahnhof braucht 5 gerade Schienen daneben, eine Haltestelle eine Straße.",
      "No rails beside the building: a station needs 5 straight rails beside it, a bus stop a road."}},
    {-2,
     {"Ein kleiner Bahnhof und eine Haltestelle stehen auf dem Boden; darüber nur ein großer Bahnhof.",
      "A small station and a bus stop stand on the ground; above it only a large station."}},
    {-3, {"Unter der Erde nur ein großer Bahnhof.", "Below the ground only a large station."}},
    {-30, {"Die Zellen darunter sind nicht frei.", "The cells below are not free."}},
    {-4,
     {"Ein Bahnhof braucht 5 gerade Schienen neben dem Gebäude; eine Haltestelle eine Straße.",
      "A station needs 5 straight rails beside the building; a bus stop needs a road."}},
    {-5,
     {"Die Schienen müssen gerade und parallel zum Bahnsteig liegen.",
      "The rails must be straight and parallel to the platform."}},
    {-6, {"Platz für das Gebäude belegt.", "The building's cells are not free."}},
    {-11, {"Hier ist nichts zu entfernen.", "Nothing to remove here."}},
    {-12, {"Hier ist kein Bahnhof.", "No station here."}},
    {-13, {"Hier ist keine Haltestelle.", "No bus stop here."}},
    {-21, {"Platz für die Bahnsteige belegt.", "The platform cells are not free."}},
    {-23, {"Der Bahnhof hat schon seine größte Stufe.", "The station is already at its largest."}},
    {-24, {"Der Bahnhof hat schon seine kleinste Stufe.", "The station is already at its smallest."}},
};

inline constexpr UiText kSmallStation = {
    "Kleiner Bahnhof (Landbahnhof, Typ 0-3): behält seine Größe. Nur große Bahnhöfe (Typ 4-7) lassen sich "
    "erweitern oder verkleinern.",
    "Small (country) station, type 0-3: keeps its size. Only large stations (type 4-7) can be expanded or reduced."};
inline constexpr UiText kFormatOnly = {"Nur in der Strenge \"Nur Format\".", "Only with the strictness \"format only\"."};
inline constexpr UiText kNothingToRemove = {"nichts zu entfernen", "nothing to remove"};
inline constexpr UiText kNoStation = {"kein Bahnhof an dieser Zelle", "no station at this cell"};
// The vehicle tool's refusals before any command.
inline constexpr UiText kNoVehicle = {"Hier steht kein Fahrzeug.", "No vehicle here."};
inline constexpr UiText kSlotNotPlaced = {
    "Diesen Platz setzt der Editor nicht: 50 und 51 gehören den Superprojekten.",
    "The editor does not place this slot: 50 and 51 belong to the Super Projects."};

// The text of a pair in the language (English for anything but German).
inline const char* text(const UiText& pair, Lang lang) noexcept { return lang == Lang::de ? pair.de : pair.en; }

}  // namespace tt::transport

// UTF-8 text of game-text bytes up to the first zero byte.
std::string game_name(std::span<const std::uint8_t> bytes);
// A station or bus-stop record's name (bytes 16..31); empty for a record outside the table.
std::string record_name(const sim::transport::StopTable& table, std::size_t index);
// "AS 3: NORD (12, 40) L0": table, record, name, x, y and level of a station (or "SB" bus-stop)
// record.
std::string record_label(const sim::transport::StopTable& table, std::size_t index, bool bus);

class TransportTool {
 public:
  const TransportSettings& settings() const noexcept { return settings_; }
  TransportSettings& settings() noexcept { return settings_; }

  // The rail or road tool in a mode that builds along a dragged line.
  bool drags(Tool tool) const noexcept;
  // Steps the station or bus-stop type by one (modulo 8) in those two station modes.
  bool rotate(int dir);
  // Steps the slope variant 1..4 in the slope mode of the rail or road tool.
  bool rotate_slope(Tool tool, int dir);

  // The command of a click (start == end) or a drag; `remove` for the right button.
  ToolCommand command(const editor::Document& doc, Tool tool, render::Point start, render::Point end, int level,
                      bool remove) const;
  // The dry run of `command`, cached by the document's state hash and every input and setting.
  const TransportPreview& preview(const editor::Document& doc, Tool tool, render::Point start, render::Point end,
                                  int level, bool remove);
  // Why a preview was refused, in plain words; empty when it is ok.
  static std::string reason(const TransportPreview& preview, Lang lang, bool expert);

  // Draws the tool's panel into the current window; the command a panel button asks for in this
  // frame (rename, stage, junction repair). `doc` and `thumbs` may be null.
  std::optional<editor::Command> ui_panel(Tool tool, Lang lang, const editor::Document* doc, ThumbnailCache* thumbs,
                                          bool expert);

 private:
  TransportSettings settings_;
  bool selected_bus_ = false;
  std::int32_t selected_ = -1;
  std::string name_edit_;
  std::string cache_hash_;
  std::string cache_key_;
  TransportPreview cache_;
};

}  // namespace vlk::editor_ui
