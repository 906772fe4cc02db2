#pragma once
// The read-only view of a map or save folder that drawing works with: the 128 x 128 cell layers,
// the cell-type and track catalogues, the vehicles' cars and the map's name and date.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/world/sprite_resolver.hpp>

namespace vlk::world {

inline constexpr std::size_t kMapSide = 128;
inline constexpr std::size_t kMapCells = 16384;
inline constexpr std::size_t kDbLevels = 16;
inline constexpr std::size_t kDrLevels = 12;
inline constexpr std::size_t kDrEntries = 1024;
inline constexpr std::size_t kVehicleRecordSize = 64;
inline constexpr std::size_t kVehicleSlots = 52;

// Raw file contents; every layer is indexed by cell y * 128 + x.
struct MapFiles {
  std::vector<std::uint8_t> mb;        // MB.DAT: low 8 bits of each cell's type
  std::vector<std::uint8_t> mr;        // MR.DAT: one little-endian word per cell
  std::vector<std::uint8_t> mh;        // MH.DAT: heights
  std::vector<std::uint8_t> ma;        // MA.DAT
  std::vector<std::uint8_t> db;        // DB.DAT: 16 sprite bytes per cell type
  std::vector<std::uint8_t> dr;        // DR.DAT: 12 sprite bytes per track entry
  std::vector<std::uint8_t> dc;        // DC.DAT (kept, not read here)
  std::vector<std::uint8_t> av;        // AV.DAT: game state
  std::vector<std::uint8_t> at;        // AT.DAT: 52 vehicle records, or empty
  std::vector<std::uint8_t> mx;        // the unlimited catalogue's type layer, or empty
  std::vector<std::uint16_t> pieces;   // the piece layer, or empty
  std::vector<std::uint8_t> at_extra;  // extra vehicle records (slots 52 upward)

  friend bool operator==(const MapFiles&, const MapFiles&) = default;
};

// The fixed files of a map or save folder.
struct MapFileSpec {
  std::string_view name;
  std::vector<std::uint8_t> MapFiles::*field;
  std::size_t size;
};
inline constexpr std::array<MapFileSpec, 8> kFiles{{{"MB.DAT", &MapFiles::mb, 16384},
                                                    {"MR.DAT", &MapFiles::mr, 32768},
                                                    {"MH.DAT", &MapFiles::mh, 16384},
                                                    {"MA.DAT", &MapFiles::ma, 16384},
                                                    {"DB.DAT", &MapFiles::db, 8192},
                                                    {"DR.DAT", &MapFiles::dr, 12288},
                                                    {"DC.DAT", &MapFiles::dc, 3072},
                                                    {"AV.DAT", &MapFiles::av, 7168}}};
inline constexpr MapFileSpec kVehicleFile{"AT.DAT", &MapFiles::at, 3328};

struct CornerHeights {
  std::array<int, 4> c{};

  int min() const;
  int max() const;
  int lowest_level() const { return min() / 4; }
  friend bool operator==(const CornerHeights&, const CornerHeights&) = default;
};

enum class SpriteSource : std::uint8_t { cell_type = 0, track = 1 };

struct CellSprite {
  int level = 0;
  std::uint8_t id = 0;
  SpriteSource source = SpriteSource::cell_type;

  friend bool operator==(const CellSprite&, const CellSprite&) = default;
};

struct ResolvedCellSprite {
  int level = 0;
  SpriteSource source = SpriteSource::cell_type;
  std::uint8_t stored_id = 0;
  ResolvedSprite sprite;

  friend bool operator==(const ResolvedCellSprite&, const ResolvedCellSprite&) = default;
};

struct VehicleCar {
  int x = 0;
  int y = 0;
  int level = 0;
  std::uint16_t sprite = 0;
  std::uint8_t model = 0;
  int slot = 0;

  friend bool operator==(const VehicleCar&, const VehicleCar&) = default;
};

struct MapInfo {
  std::string name;
  std::uint16_t year = 0;
  std::uint16_t month = 0;
  std::uint16_t day = 0;
  std::uint16_t hour = 0;

  friend bool operator==(const MapInfo&, const MapInfo&) = default;
};

class MapData {
 public:
  // Reads a map or save folder through one files::FolderRead (a write stopped in it is read as
  // finished). Throws vlk::formats::FormatError, with the read's line when it is refused.
  static MapData load(const std::filesystem::path& folder);
  static MapData load(const files::FolderRead& read);
  // Takes the files after checking their sizes; `origin` labels the messages.
  static MapData from_files(MapFiles files, std::string_view origin);

  MapData(MapData&&) noexcept = default;
  MapData& operator=(MapData&&) noexcept = default;

  const MapFiles& files() const { return files_; }
  // With rotation set, every cell access at (x, y) reads cell (127 - x, 127 - y).
  void set_rotated(bool rotated) { rotated_ = rotated; }
  bool rotated() const { return rotated_; }

  // Every accessor that takes a cell throws when x or y is outside 0..127.
  std::size_t index(int x, int y) const;
  std::uint16_t mr_word(int x, int y) const;
  std::uint16_t track_entry(int x, int y) const;
  unsigned cell_type(int x, int y) const;
  std::size_t cell_types() const { return files_.db.size() / kDbLevels; }
  std::uint8_t height_raw(int x, int y) const;
  int height_level(int x, int y) const;
  int height_quarter(int x, int y) const;
  // What the height byte holds besides the height: its bits 6..7 as a number 0..3.
  int height_flags(int x, int y) const;
  std::uint8_t ma_raw(int x, int y) const;
  CornerHeights corners(int x, int y) const;

  std::uint8_t db_sprite(unsigned type, unsigned level) const;
  std::uint8_t dr_sprite(unsigned entry, unsigned level) const;

  // The cell's sprites bottom up: per level the type's sprite, then the track's. Empty slots
  // (255) are left out, and so is sprite 54 when `hide_underground` is set.
  std::vector<CellSprite> sprites_at(int x, int y, bool hide_underground) const;
  // The cell whose rules apply to a sprite of a freely placed multi-cell building.
  std::pair<int, int> piece_rule_cell(int x, int y, int level) const;
  std::vector<ResolvedCellSprite> resolved_sprites_at(int x, int y, const SpriteResolver& resolver,
                                                      bool hide_underground) const;

  std::vector<VehicleCar> vehicle_cars() const;
  MapInfo info() const;
  // Cells per cell type; at least max(1024, cell_types()) counters, more when a cell's type
  // lies beyond them.
  std::vector<std::uint64_t> type_histogram() const;

 private:
  explicit MapData(MapFiles files) : files_(std::move(files)) {}
  std::size_t checked_index(int x, int y) const;

  MapFiles files_;
  bool rotated_ = false;
};

}  // namespace vlk::world
