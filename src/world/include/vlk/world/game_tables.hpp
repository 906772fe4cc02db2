#pragma once
// The tables and texts that the game keeps in the data segment of its program file, as read from
// the player's own _.EXE (see exe_tables.hpp). Offsets are reference DS offsets (German CD build).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vlk::world {

// A copy of a stretch of the data segment: byte i stands for reference DS offset ds + i.
struct DgroupWindow {
  std::uint16_t ds = 0;
  std::vector<std::uint8_t> bytes;

  friend bool operator==(const DgroupWindow&, const DgroupWindow&) = default;
};

// One of the 18 tower buildings: its variant and the sprite of each storey.
struct TowerEntry {
  std::uint8_t variant = 0;
  std::array<std::uint8_t, 8> storey{};

  friend bool operator==(const TowerEntry&, const TowerEntry&) = default;
};

// How a stored sprite id 168..191 is drawn.
enum class VariantMode : std::uint16_t { keep = 0, scatter = 1, building = 2 };

// Map-drawing tables.
struct ViewTables {
  std::array<std::int8_t, 256> track_kind{};
  std::array<std::uint8_t, 256> kind_continues{};
  std::array<std::uint16_t, 14> terrain_ids{};
  std::array<std::uint16_t, 32> water_rows{};
  std::array<TowerEntry, 18> towers{};
  std::array<std::uint16_t, 18> roof_growing{};
  std::array<std::uint16_t, 18> roof_done{};
  std::array<std::uint16_t, 25> slope_shape{};  // each 0..8
  std::array<std::int16_t, 9> shape_y{};
  std::array<std::int16_t, 9> shape_height{};
  std::array<std::int16_t, 5> wall_left{};
  std::array<std::int16_t, 5> wall_right{};
  std::array<std::int16_t, 5> wall_bottom{};
  std::array<std::uint16_t, 68> slope_colours{};
  std::array<std::int16_t, 81> slope_colour_index{};  // entries -40..40, each 0..16
  std::array<std::uint8_t, 54> car_colour{};
  std::array<std::uint8_t, 48> recolour_low{};
  std::array<std::uint8_t, 48> recolour_high{};
  std::uint16_t season_shift = 0;
  std::array<std::int16_t, 9> half_shape_y{};
  std::array<std::uint8_t, 244> rotate_remap{};

  friend bool operator==(const ViewTables&, const ViewTables&) = default;
};

// Satellite map tables; the stage tables hold stages 1, 2 and 3.
struct SatelliteTables {
  std::array<std::uint8_t, 256> colour{};
  std::array<std::uint8_t, 3> panel_width{};
  std::array<std::uint8_t, 3> thumb_step{};
  std::array<std::uint8_t, 3> thumb_left{};
  std::array<std::uint8_t, 3> thumb_right{};

  friend bool operator==(const SatelliteTables&, const SatelliteTables&) = default;
};

struct TransportTables {
  std::vector<DgroupWindow> windows;  // the six transport windows, in order
  // The build's name templates for new trains, stations and stops; empty when the build's
  // pointer does not lead to such a text.
  std::string train_name_template;
  std::string station_name_template;
  std::string stop_name_template;

  friend bool operator==(const TransportTables&, const TransportTables&) = default;
};

struct GameTables {
  std::string layout_id = "de-cd";
  std::array<std::uint16_t, 24> modes{};        // VariantMode of ids 168..191
  std::array<std::uint8_t, 24> footprints{};    // low nibble width, high nibble depth, 15 meaning 16
  std::vector<std::uint16_t> pieces;            // piece words of all footprints, ids in order
  ViewTables view;
  SatelliteTables satellite;
  TransportTables transport;
  std::vector<DgroupWindow> city_windows;     // the 13 city windows, in order
  std::vector<DgroupWindow> picture_windows;  // the 2 picture windows
  std::vector<DgroupWindow> text_windows;     // the program's text areas

  friend bool operator==(const GameTables&, const GameTables&) = default;
};

// Reference DS ranges (begin inclusive, end exclusive) of the windows above.
struct DsRange {
  std::uint16_t begin = 0;
  std::uint16_t end = 0;
};
inline constexpr std::array<DsRange, 6> kTransportRanges{{
    {0x0070, 0x0310}, {0x0F02, 0x0FA6}, {0x1C32, 0x1E32}, {0x3800, 0x3BD0}, {0x3DC4, 0x3E00}, {0x47C0, 0x4C10}}};
inline constexpr std::array<DsRange, 13> kCityRanges{{{0x01FE, 0x0290},
                                                      {0x0F02, 0x0FA6},
                                                      {0x0FDE, 0x1000},
                                                      {0x1630, 0x1646},
                                                      {0x1AC2, 0x1B0A},
                                                      {0x1C32, 0x1E32},
                                                      {0x355C, 0x372C},
                                                      {0x385C, 0x395C},
                                                      {0x3990, 0x39D8},
                                                      {0x3B8E, 0x3DC4},
                                                      {0x3E02, 0x3E2C},
                                                      {0x3E2C, 0x3E78},
                                                      {0x5420, 0x57C8}}};
inline constexpr std::array<DsRange, 2> kPictureRanges{{{0x0215, 0x029C}, {0x3E78, 0x3EDC}}};
// The text areas of the German CD build; other builds list their texts one by one.
inline constexpr std::array<DsRange, 3> kTextRanges{{{0x3222, 0x3280}, {0x52C8, 0x5330}, {0x5808, 0x5C98}}};

// Far pointers (offset word, then segment word) to the name templates.
inline constexpr std::uint16_t kTrainTemplatePointer = 0x0306;
inline constexpr std::uint16_t kStationTemplatePointer = 0x02FE;
inline constexpr std::uint16_t kStopTemplatePointer = 0x0302;

}  // namespace vlk::world
