#pragma once
// Test fixtures shared by every module's tests: synthetic program files of the four data-segment
// layouts and synthetic map folders. Nothing here comes from the game; every byte is made up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/exe_layout.hpp>
#include <vlk/world/game_tables.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::world::fixtures {

// ---- program files ----

// Size of the reference data segment the kit models (every table and text lies below it).
inline constexpr std::size_t kDsBytes = 0x6000;
// Ids of the four layouts, in the order of the known-builds table.
inline constexpr std::array<std::string_view, 4> kLayoutIds{"de-cd", "us-cd", "en-floppy", "de-floppy"};

const formats::ExeLayout& layout(std::string_view id);

// What the kit writes into a synthetic program file, addressed by reference DS offsets.
struct ExeContent {
  std::vector<std::uint8_t> ds;              // kDsBytes bytes: valid tables, filler elsewhere
  std::map<std::uint16_t, std::string> texts;  // texts of the moved-text lists, by reference offset
  std::string train_template;
  std::string station_template;
  std::string stop_template;
  // The 16 x 16 mouse pointer: 256 mask bytes (0 pointer, 255 transparent), then 256 colours;
  // written at the layout's cursor offset. Empty: the code filler stays there.
  std::vector<std::uint8_t> cursor;
  // The clock's weekday (7) and month (12) names; written at kWeekdayTable and kMonthTable with
  // the pointer words at 0x1ED4 and 0x1F04 holding each build's own offsets. Empty: none.
  std::vector<std::string> weekdays;
  std::vector<std::string> months;

  std::uint8_t u8(std::uint32_t offset) const { return ds.at(offset); }
  std::uint16_t u16(std::uint32_t offset) const;
  void set_u8(std::uint32_t offset, std::uint8_t value) { ds.at(offset) = value; }
  void set_u16(std::uint32_t offset, std::uint16_t value);
  std::vector<std::uint8_t> bytes(std::uint32_t begin, std::uint32_t end) const;
};

// Reference DS offsets of the kit's clock-name tables.
inline constexpr std::uint16_t kWeekdayTable = 0x1E40;
inline constexpr std::uint16_t kMonthTable = 0x1E60;

// Valid tables: a few scatter and building ids with their footprints and pieces, slope shapes
// 0..8, slope colour indexes 0..16, usable satellite stages, name templates and a short text
// at every moved-text offset, an arrow-shaped mouse pointer and the clock names "DA1".."DA7" and
// "M01".."M12". Filler bytes differ from offset to offset.
ExeContent default_exe_content();

// A synthetic program file of one layout.
struct SyntheticExe {
  std::vector<std::uint8_t> bytes;
  const formats::ExeLayout* layout = nullptr;
  std::string sha256;

  // A known-builds row for this file (edition: the layout id); refers to this object's digest.
  formats::KnownExe known() const;
};

// Lays the content out as `layout` keeps it: MZ header, name templates behind far pointers,
// every mapped reference byte at its place, the moved texts at the build's own offsets.
SyntheticExe build_exe(const ExeContent& content, const formats::ExeLayout& layout);
// Known-builds rows that recognise the given files.
std::vector<formats::KnownExe> known_table(std::span<const SyntheticExe> exes);
// The game tables read from a synthetic program file ("T.EXE") of the layout with the default content,
// or with the given content (throws vlk::formats::FormatError as the reader does).
GameTables game_tables(std::string_view layout_id = "de-cd");
GameTables game_tables(const ExeContent& content, std::string_view layout_id = "de-cd");

// ---- map folders ----

// Valid map files: layers 0, DB.DAT and DR.DAT all empty (255), AV.DAT zero, AT.DAT with no
// vehicle in use (or no AT.DAT).
MapFiles blank_map_files(bool with_vehicles = true);
// Stores a cell type (0..1023, or up to 131071 with an MX layer, which is added when needed).
void set_cell_type(MapFiles& files, int x, int y, unsigned type);
void set_mr_word(MapFiles& files, int x, int y, std::uint16_t word);
void set_track_entry(MapFiles& files, int x, int y, unsigned entry);
void set_height(MapFiles& files, int x, int y, std::uint8_t raw);
void set_db_sprite(MapFiles& files, unsigned type, unsigned level, std::uint8_t id);
void set_dr_sprite(MapFiles& files, unsigned entry, unsigned level, std::uint8_t id);
void set_info(MapFiles& files, std::string_view name, std::uint16_t year, std::uint16_t month, std::uint16_t day,
              std::uint16_t hour);

struct Car {
  std::uint8_t x = 0;
  std::uint8_t y = 0;
  std::uint8_t level = 0;
  std::uint8_t sprite = 0;  // 0..95 drawn as 320 + sprite
};
// Puts a vehicle in use at `slot` (0..51 in AT.DAT, above in the extra records) with its cars;
// `claimed_cars` overrides the stored car count.
void set_vehicle(MapFiles& files, std::size_t slot, std::uint8_t model, const std::vector<Car>& cars,
                 int claimed_cars = -1);

// Writes the fixed files, and AT.DAT when the files hold it, into `folder` (created).
void write_map_folder(const std::filesystem::path& folder, const MapFiles& files);

}  // namespace vlk::world::fixtures
