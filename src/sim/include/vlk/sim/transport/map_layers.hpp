#pragma once
// The map of a running game in the DOS game's seven map layers (MB, MR, MH, MA, DB, DR, DC) plus
// the layers only this program keeps: the high bits of the cell type (mx), the use counts of
// cell-catalogue rows beyond the DOS game's 512 (dcx) and the piece layer. The map is 128 x 128
// cells, every cell layer indexed y x 128 + x.
//
// Cells do not hold sprites themselves: each points to a row of the cell catalogue (16 sprites,
// one per level) and to an entry of the track catalogue (12 sprites), and DC counts the cells of
// each row and entry. Changing one sprite of one cell means finding or making the row that holds
// the changed set.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vlk::sim::transport {

// The sprite byte of an empty level in both catalogues; new catalogue rows are filled with it.
inline constexpr std::uint8_t kNoSprite = 0xFF;

class MapLayers {
 public:
  static constexpr int kSide = 128;
  static constexpr std::size_t kCells = 16384;
  static constexpr std::uint8_t kNoSprite = transport::kNoSprite;
  static constexpr std::uint8_t kFreedTrackSprite = 254;
  static constexpr std::size_t kDbLevels = 16;
  static constexpr std::size_t kDrLevels = 12;
  static constexpr std::size_t kDbRows = 512;  // rows DB.DAT holds
  static constexpr std::size_t kDrEntries = 1024;
  static constexpr std::size_t kMaxRows = 32768;  // rows of the unlimited catalogue
  static constexpr std::size_t kExtensionHeader = 16392;
  static constexpr std::size_t kPieceBytes = 32768;

  std::vector<std::uint8_t> mb = std::vector<std::uint8_t>(kCells, 0);
  std::vector<std::uint16_t> mr = std::vector<std::uint16_t>(kCells, 0);
  std::vector<std::uint8_t> mh = std::vector<std::uint8_t>(kCells, 12);
  std::vector<std::uint8_t> ma = std::vector<std::uint8_t>(kCells, 0);
  std::vector<std::uint8_t> db = std::vector<std::uint8_t>(kDbRows * kDbLevels, kNoSprite);
  std::vector<std::uint8_t> dr = std::vector<std::uint8_t>(kDrEntries * kDrLevels, kNoSprite);
  std::vector<std::uint16_t> dc = std::vector<std::uint16_t>(kDbRows + kDrEntries, 0);
  bool unlimited_catalogue = false;
  std::vector<std::uint8_t> mx = std::vector<std::uint8_t>(kCells, 0);
  std::vector<std::uint16_t> dcx;
  std::vector<std::uint16_t> pieces;  // empty: no piece layer

  // The layers of a new blank map: every cell open land at height 12 on catalogue row 1 (sprite
  // 0x36 on levels 0..2, open land 0 on level 3), no track, no piece layer, the counts recounted.
  static MapLayers blank();

  // ---- reads ----
  static bool inside(int x, int y) noexcept { return x >= 0 && x < kSide && y >= 0 && y < kSide; }
  static std::size_t index(int x, int y) noexcept {
    return static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x);
  }

  // Cell reads take a cell inside the map.
  unsigned cell_type(int x, int y) const noexcept;
  unsigned track_entry(int x, int y) const noexcept { return mr[index(x, y)] & 0x3FFu; }
  std::uint8_t height_raw(int x, int y) const noexcept { return mh[index(x, y)]; }
  unsigned height_flags(int x, int y) const noexcept { return height_raw(x, y) >> 6; }

  // 255 for a level above 11 or a linear index y x 128 + x outside the map (an x beyond 127 reads
  // the next row's cell, as the DOS game does).
  std::uint8_t track_sprite(int x, int y, int level) const noexcept {
    if (level < 0 || level >= static_cast<int>(kDrLevels)) return kNoSprite;
    const long linear = static_cast<long>(y) * kSide + x;
    if (linear < 0 || linear >= static_cast<long>(kCells)) return kNoSprite;
    const std::size_t entry = mr[static_cast<std::size_t>(linear)] & 0x3FFu;
    return dr[entry * kDrLevels + static_cast<std::size_t>(level)];
  }
  // 255 outside the map, for a level above 15 or a type without a row.
  std::uint8_t cell_sprite(int x, int y, int level) const noexcept;

  // The lowest of the cell's four corner heights / 4, and the highest corner height.
  int ground_level(int x, int y) const noexcept;
  int max_corner(int x, int y) const noexcept;

  std::size_t cell_types() const noexcept { return db.size() / kDbLevels; }
  std::uint16_t type_count(unsigned type) const noexcept;
  bool extended() const noexcept { return cell_types() > kDbRows || !dcx.empty(); }
  std::size_t used_cell_types() const noexcept;
  bool catalogue_nearly_full(int w, int h) const noexcept;

  bool has_piece_entries() const noexcept { return !pieces.empty(); }
  std::uint16_t piece_entry(int x, int y) const noexcept;
  std::uint16_t piece_entry(int x, int y, int level) const noexcept;

  // The sidecar blobs: the piece layer (32768 bytes or none) and the catalogue extension.
  std::vector<std::uint8_t> piece_bytes() const;
  std::vector<std::uint8_t> extension_bytes() const;
  // MR.DAT and DC.DAT as the files hold them (little-endian words).
  std::vector<std::uint8_t> mr_bytes() const;
  std::vector<std::uint8_t> dc_bytes() const;
  // The seven files as the DOS game holds them, in the order MB, MR, MH, MA, DB, DR, DC.
  std::array<std::vector<std::uint8_t>, 7> files() const;

  // ---- changes ----
  // The DOS game's seven files; false (logged) with nothing changed when a size is wrong.
  bool load_raw(std::span<const std::uint8_t> mb_file, std::span<const std::uint8_t> mr_file,
                std::span<const std::uint8_t> mh_file, std::span<const std::uint8_t> ma_file,
                std::span<const std::uint8_t> db_file, std::span<const std::uint8_t> dr_file,
                std::span<const std::uint8_t> dc_file);
  // Writes a type without touching the counts (the caller recounts).
  void store_cell_type(int x, int y, unsigned type) noexcept;
  void recount();
  bool set_cell_sprite(int x, int y, int level, std::uint8_t sprite);
  bool set_track_sprite(int x, int y, int level, std::uint8_t sprite);
  void trim_rows();
  bool compact_catalogue();
  void reset_extension();
  bool load_extension(std::span<const std::uint8_t> blob);
  bool set_piece_entry(int x, int y, std::uint16_t entry);
  bool load_piece_bytes(std::span<const std::uint8_t> blob);

  bool operator==(const MapLayers&) const = default;

 private:
  // The count element of a cell-catalogue row, or null when the row has none.
  std::uint16_t* row_count(std::size_t row) noexcept;
  std::uint16_t row_count_value(std::size_t row) const noexcept {
    if (row < kDbRows) return dc[row];
    if (row - kDbRows < dcx.size()) return dcx[row - kDbRows];
    return 0;
  }
  void drop_pieces_if_empty();
};

}  // namespace vlk::sim::transport
