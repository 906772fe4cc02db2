/*
 * Stores the map as layers in which a cell holds only row numbers into two shared catalogues, cell
 * stacks (db) and track stacks (dr), with use counts in dc and dcx. Changing one sprite is
 * therefore copy on write: the setters find a row that already holds the wanted stack or take a
 * free one, release the old row and then store the new number in the cell. Cell stacks can grow
 * past the base table into extension rows, which trim_rows and compact_catalogue take away again.
 * The counts must agree with the cells, because a row other than 0 whose count is zero may be
 * overwritten.
 */
#include <vlk/sim/transport/map_layers.hpp>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>

#include <vlk/core/log.hpp>

namespace vlk::sim::transport {
namespace {

constexpr std::array<char, 4> kMagic{'V', 'L', 'K', 'X'};
// These two type bits share the mr word with the track entry in its low ten bits, so code that
// writes one part has to mask and keep the other.
constexpr std::size_t kMrTypeBit8 = 0x1000;
constexpr std::size_t kMrTypeBit9 = 0x2000;

struct LayerSize {
  const char* name;
  std::size_t size;
};

// Reads two bytes without a bounds check; the load functions compare the blob's size first, so `at
// + 1` stays inside the span.
std::uint16_t le16(std::span<const std::uint8_t> bytes, std::size_t at) noexcept {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Low byte first whatever the host's byte order, as le16 expects: 0x1234 becomes 34 12.
void put_le16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::vector<std::uint8_t> words_le(const std::vector<std::uint16_t>& words) {
  std::vector<std::uint8_t> out;
  out.reserve(words.size() * 2);
  for (const std::uint16_t w : words) put_le16(out, w);
  return out;
}

int clamp_coord(int v) noexcept { return std::clamp(v, 0, MapLayers::kSide - 1); }

// Where a changed stack goes in a catalogue of `rows` rows: row 0 or a row in use that already
// holds it (shared), else the lowest free row from 1 (not shared); `rows` when every row is used.
struct RowPick {
  std::size_t row;
  bool shared;
};

// The search for an equal row runs to the end before a free row is considered, so a lower free row
// does not win over a higher shared one. With rows 1 and 3 in use and the wanted stack in row 3,
// the result is row 3, shared; with no match it is row 2, not shared.
template <typename Count, typename Equal>
RowPick pick_row(std::size_t rows, Count count, Equal equal) {
  for (std::size_t r = 0; r < rows; ++r) {
    // An unused row can still hold bytes from before, so a match there would mean nothing.
    if (r != 0 && count(r) == 0) continue;
    if (equal(r)) return {r, true};
  }
  for (std::size_t r = 1; r < rows; ++r)
    if (count(r) == 0) return {r, false};
  return {rows, false};
}

}  // namespace

// The type is split over three layers: type 1000 is mx 1 (512), the 0x1000 bit (256) and mb 232.
// Coordinates are not checked here, so callers must stay inside the map.
unsigned MapLayers::cell_type(int x, int y) const noexcept {
  const std::size_t i = index(x, y);
  const unsigned word = mr[i];
  const unsigned type = mx[i] * 512u + mb[i] + ((word & kMrTypeBit8) ? 256u : 0u) + ((word & kMrTypeBit9) ? 512u : 0u);
  return type & 0xFFFFu;
}

// Bad coordinates, a bad level and a type without a row give kNoSprite, so callers may probe
// beyond the edges.
std::uint8_t MapLayers::cell_sprite(int x, int y, int level) const noexcept {
  if (!inside(x, y) || level < 0 || level >= static_cast<int>(kDbLevels)) return kNoSprite;
  const std::size_t type = cell_type(x, y);
  if (type >= cell_types()) return kNoSprite;
  return db[type * kDbLevels + static_cast<std::size_t>(level)];
}

// A cell's corners are its own point, the next one in the row, and one point in each neighbouring
// row, shifted by one on odd rows. Points off the map take the nearest edge height. Four height
// units make a level: corners of 12, 13, 14 and 16 give 12 / 4 = 3.
int MapLayers::ground_level(int x, int y) const noexcept {
  const int xs = x + (y & 1);
  auto h = [&](int cx, int cy) { return mh[index(clamp_coord(cx), clamp_coord(cy))] & 0x3F; };
  const int lowest = std::min({h(x, y), h(x + 1, y), h(xs, y - 1), h(xs, y + 1)});
  return lowest / 4;
}

// Gives the raw height of 0 to 63, not a level; it reads the same four corners as ground_level,
// and the two must stay in step.
int MapLayers::max_corner(int x, int y) const noexcept {
  const int xs = x + (y & 1);
  auto h = [&](int cx, int cy) { return mh[index(clamp_coord(cx), clamp_coord(cy))] & 0x3F; };
  return std::max({h(x, y), h(x + 1, y), h(xs, y - 1), h(xs, y + 1)});
}

std::uint16_t MapLayers::type_count(unsigned type) const noexcept { return row_count_value(type); }

// The pointer goes into dc or dcx and is invalid once dcx is resized. Null means the row has no
// counter.
std::uint16_t* MapLayers::row_count(std::size_t row) noexcept {
  if (row < kDbRows) return &dc[row];
  if (row - kDbRows < dcx.size()) return &dcx[row - kDbRows];
  return nullptr;
}

// Row 0 is left out because pick_row never hands it out as a free row.
std::size_t MapLayers::used_cell_types() const noexcept {
  std::size_t used = 0;
  const std::size_t rows = cell_types();
  for (std::size_t r = 1; r < rows; ++r)
    if (row_count_value(r) != 0) ++used;
  return used;
}

// Assumes the worst case, in which each cell of a w x h area needs a row of its own. With 512 rows
// and 500 in use, a 3 x 4 area reaches the limit.
bool MapLayers::catalogue_nearly_full(int w, int h) const noexcept {
  if (unlimited_catalogue) return false;
  return static_cast<long>(used_cell_types()) + static_cast<long>(w) * h >= static_cast<long>(kDbRows);
}

std::uint16_t MapLayers::piece_entry(int x, int y) const noexcept {
  if (pieces.empty() || !inside(x, y)) return 0;
  return pieces[index(x, y)];
}

// Bits 8 to 11 of an entry hold the level it belongs to, so 0x0312 is reported for level 3 and
// reads as 0 for the others.
std::uint16_t MapLayers::piece_entry(int x, int y, int level) const noexcept {
  const std::uint16_t entry = piece_entry(x, y);
  if (entry == 0 || static_cast<int>((entry >> 8) & 15u) != level) return 0;
  return entry;
}

std::vector<std::uint8_t> MapLayers::piece_bytes() const { return words_le(pieces); }

// Layout: magic, row count, the mx layer, the stacks past the base table, then their counts. Each
// extra row adds 16 + 2 bytes, so 514 rows put 36 bytes after the header. An empty result stands
// for no extension, and load_extension reads it that way.
std::vector<std::uint8_t> MapLayers::extension_bytes() const {
  const std::size_t rows = cell_types();
  if (rows <= kDbRows && dcx.empty()) return {};
  const std::size_t extra = rows > kDbRows ? rows - kDbRows : 0;
  std::vector<std::uint8_t> out;
  out.reserve(kExtensionHeader + 18 * extra);
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  put_le32(out, static_cast<std::uint32_t>(rows));
  out.insert(out.end(), mx.begin(), mx.end());
  out.insert(out.end(), db.begin() + static_cast<std::ptrdiff_t>(kDbRows * kDbLevels), db.end());
  for (std::size_t r = 0; r < extra; ++r) put_le16(out, r < dcx.size() ? dcx[r] : 0);
  return out;
}

std::vector<std::uint8_t> MapLayers::mr_bytes() const { return words_le(mr); }
std::vector<std::uint8_t> MapLayers::dc_bytes() const { return words_le(dc); }

// The order matches the parameters of load_raw. db goes out whole, so load_raw accepts it only
// when there are no extension rows; compact_catalogue can bring that about.
std::array<std::vector<std::uint8_t>, 7> MapLayers::files() const {
  return {mb, mr_bytes(), mh, ma, db, dr, dc_bytes()};
}

MapLayers MapLayers::blank() {
  MapLayers layers;
  layers.mb.assign(kCells, 1);
  layers.mr.assign(kCells, 0);
  layers.mh.assign(kCells, 12);
  layers.ma.assign(kCells, 0);
  layers.db.assign(kDbRows * kDbLevels, kNoSprite);
  // Row 1, the type of all blank cells, fills levels 0 to 2 and puts sprite 0 on level 3. This
  // agrees with the height of 12 set above, whose ground level is 12 / 4 = 3.
  std::fill_n(layers.db.begin() + static_cast<std::ptrdiff_t>(kDbLevels), 3, std::uint8_t{0x36});
  layers.db[kDbLevels + 3] = 0;
  layers.dr.assign(kDrEntries * kDrLevels, kNoSprite);
  layers.dc.assign(kDbRows + kDrEntries, 0);
  layers.unlimited_catalogue = false;
  layers.mx.assign(kCells, 0);
  layers.dcx.clear();
  layers.pieces.clear();
  // Has to come last, as it derives the counts from the finished mb, mr, mx and db.
  layers.recount();
  return layers;
}

bool MapLayers::load_raw(std::span<const std::uint8_t> mb_file, std::span<const std::uint8_t> mr_file,
                         std::span<const std::uint8_t> mh_file, std::span<const std::uint8_t> ma_file,
                         std::span<const std::uint8_t> db_file, std::span<const std::uint8_t> dr_file,
                         std::span<const std::uint8_t> dc_file) {
  // All sizes are checked before anything is written, so a failed load leaves the current map as
  // it was.
  const std::array<std::pair<LayerSize, std::size_t>, 7> checks{{
      {{"MB", kCells}, mb_file.size()},
      {{"MR", 2 * kCells}, mr_file.size()},
      {{"MH", kCells}, mh_file.size()},
      {{"MA", kCells}, ma_file.size()},
      {{"DB", kDbRows * kDbLevels}, db_file.size()},
      {{"DR", kDrEntries * kDrLevels}, dr_file.size()},
      {{"DC", 2 * (kDbRows + kDrEntries)}, dc_file.size()},
  }};
  for (const auto& [want, have] : checks) {
    if (have != want.size) {
      VLK_LOG_ERROR("transport", "MapLayers: {} has {} bytes, expected {}", want.name, have, want.size);
      return false;
    }
  }
  // The seven files know only base rows. A leftover mx value of 1 would shift a cell's type by
  // 512.
  reset_extension();
  pieces.clear();
  mb.assign(mb_file.begin(), mb_file.end());
  mh.assign(mh_file.begin(), mh_file.end());
  ma.assign(ma_file.begin(), ma_file.end());
  db.assign(db_file.begin(), db_file.end());
  dr.assign(dr_file.begin(), dr_file.end());
  // mr and dc are filled by index and not resized here, so they must already have their full size.
  // The counts are taken from the file as they are, without a recount.
  for (std::size_t i = 0; i < kCells; ++i) mr[i] = le16(mr_file, 2 * i);
  for (std::size_t i = 0; i < dc.size(); ++i) dc[i] = le16(dc_file, 2 * i);
  return true;
}

// Writes the number only; the caller adjusts the use counts. Multiples of 512 go into mx, so the
// 0x2000 bit is cleared, or cell_type would add 512 twice.
void MapLayers::store_cell_type(int x, int y, unsigned type) noexcept {
  const std::size_t i = index(x, y);
  mb[i] = static_cast<std::uint8_t>(type & 0xFF);
  std::uint16_t word = mr[i];
  word = static_cast<std::uint16_t>(word & ~(kMrTypeBit8 | kMrTypeBit9));
  if (type & 0x100u) word = static_cast<std::uint16_t>(word | kMrTypeBit8);
  mr[i] = word;
  mx[i] = static_cast<std::uint8_t>(type / 512);
}

// Rebuilds the counts from the cells, each of which adds one use to a stack and one to a track
// entry. dcx is sized from the rows present first, so extension types have a counter to land on.
void MapLayers::recount() {
  std::fill(dc.begin(), dc.end(), std::uint16_t{0});
  const std::size_t rows = cell_types();
  dcx.assign(rows > kDbRows ? rows - kDbRows : 0, 0);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const unsigned t = cell_type(x, y);
      if (t < kDbRows)
        ++dc[t];
      else if (t - kDbRows < dcx.size())
        ++dcx[t - kDbRows];
      else
        ++dc[t % dc.size()];
      ++dc[kDbRows + track_entry(x, y)];
    }
  }
}

// If a cell has type 5 with three uses and row 9 already holds the wanted stack once, row 5 drops
// to two uses, row 9 rises to two and the cell gets type 9. A false return leaves map and counts
// unchanged.
bool MapLayers::set_cell_sprite(int x, int y, int level, std::uint8_t sprite) {
  if (!inside(x, y) || level < 0 || level >= static_cast<int>(kDbLevels)) {
    VLK_LOG_ERROR("transport", "set_cell_sprite: cell ({}, {}) level {} outside the map", x, y, level);
    return false;
  }
  const std::size_t a = cell_type(x, y);
  const std::size_t rows = cell_types();
  if (a >= rows) {
    VLK_LOG_ERROR("transport", "set_cell_sprite: cell ({}, {}) has type {} outside the catalogue", x, y, a);
    return false;
  }
  const auto lvl = static_cast<std::size_t>(level);
  std::array<std::uint8_t, kDbLevels> wanted{};
  std::copy_n(db.begin() + static_cast<std::ptrdiff_t>(a * kDbLevels), kDbLevels, wanted.begin());
  const std::uint8_t old = wanted[lvl];
  wanted[lvl] = sprite;
  if (old == sprite) return true;  // row a is the wanted row

  // The pick is made while row a still counts as used, so a is not reused even when this cell is
  // its last user.
  const auto [e, shared] = pick_row(
      rows, [&](std::size_t r) { return row_count_value(r); },
      [&](std::size_t r) { return std::memcmp(&db[r * kDbLevels], wanted.data(), kDbLevels) == 0; });
  if (e == rows) {
    if (!unlimited_catalogue || rows >= kMaxRows) {
      VLK_LOG_ERROR("transport", "set_cell_sprite: cell catalogue full, cell ({}, {}) level {} keeps type {}", x, y,
                    level, a);
      return false;
    }
    // The new row gets index `rows`, which is the value e already has, so the code below needs no
    // special case for growth.
    db.insert(db.end(), kDbLevels, kNoSprite);
    if (dcx.size() < rows + 1 - kDbRows) dcx.resize(rows + 1 - kDbRows, 0);
  }

  // Release row a.
  if (std::uint16_t* count = row_count(a)) {
    // A count that is already 0 gives -1 here and is treated as released instead of wrapping to
    // 65535.
    const auto left = static_cast<std::int16_t>(*count - 1);
    if (left <= 0) {
      std::fill_n(db.begin() + static_cast<std::ptrdiff_t>(a * kDbLevels), 12, kNoSprite);
      *count = 0;
    } else {
      *count = static_cast<std::uint16_t>(left);
    }
  } else {
    std::fill_n(db.begin() + static_cast<std::ptrdiff_t>(a * kDbLevels), 12, kNoSprite);
  }

  // The counter of e is fetched after this resize, since growing dcx may move its storage.
  if (e >= kDbRows && dcx.size() < e + 1 - kDbRows) dcx.resize(e + 1 - kDbRows, 0);
  std::uint16_t* count_e = row_count(e);
  if (shared) {
    ++*count_e;
  } else {
    std::copy(wanted.begin(), wanted.end(), db.begin() + static_cast<std::ptrdiff_t>(e * kDbLevels));
    *count_e = 1;
  }

  // An entry for this level describes the sprite that is being replaced, so it goes; an entry for
  // another level stays.
  if (const std::uint16_t entry = piece_entry(x, y, level); entry != 0) {
    VLK_LOG_TRACE("transport", "set_cell_sprite ({}, {}) L{}: piece entry {:#06x} dropped", x, y, level, entry);
    set_piece_entry(x, y, 0);
  }
  store_cell_type(x, y, static_cast<unsigned>(e));
  // Runs once the cell no longer points at row a, which may have been the last extension row.
  trim_rows();
  VLK_LOG_TRACE("transport", "set_cell_sprite ({}, {}) L{} = {:#04x}: type {} -> {}", x, y, level, sprite, a, e);
  return true;
}

// Follows the same steps as set_cell_sprite, but the track catalogue has a fixed size: when no row
// matches and none is free, the call fails and changes nothing.
bool MapLayers::set_track_sprite(int x, int y, int level, std::uint8_t sprite) {
  if (!inside(x, y) || level < 0 || level >= static_cast<int>(kDrLevels)) {
    VLK_LOG_ERROR("transport", "set_track_sprite: cell ({}, {}) level {} outside the map", x, y, level);
    return false;
  }
  const std::size_t i = index(x, y);
  const std::size_t a = mr[i] & 0x3FFu;
  const auto lvl = static_cast<std::size_t>(level);
  std::array<std::uint8_t, kDrLevels> wanted{};
  std::copy_n(dr.begin() + static_cast<std::ptrdiff_t>(a * kDrLevels), kDrLevels, wanted.begin());
  if (wanted[lvl] == sprite) {
    VLK_LOG_TRACE("transport", "set_track_sprite ({}, {}) L{} = {:#04x}: entry {} -> {}", x, y, level, sprite, a, a);
    return true;
  }
  wanted[lvl] = sprite;
  auto count = [&](std::size_t entry) -> std::uint16_t& { return dc[kDbRows + entry]; };
  const auto [e, shared] = pick_row(kDrEntries, count, [&](std::size_t entry) {
    return std::memcmp(&dr[entry * kDrLevels], wanted.data(), kDrLevels) == 0;
  });
  if (e == kDrEntries) {
    VLK_LOG_ERROR("transport", "set_track_sprite: track catalogue full, cell ({}, {}) level {} keeps entry {}", x, y,
                  level, a);
    return false;
  }
  const auto left = static_cast<std::int16_t>(count(a) - 1);
  if (left <= 0) {
    std::fill_n(dr.begin() + static_cast<std::ptrdiff_t>(a * kDrLevels), kDrLevels, kFreedTrackSprite);
    count(a) = 0;
  } else {
    count(a) = static_cast<std::uint16_t>(left);
  }
  if (shared) {
    ++count(e);
  } else {
    std::copy(wanted.begin(), wanted.end(), dr.begin() + static_cast<std::ptrdiff_t>(e * kDrLevels));
    count(e) = 1;
  }
  // Only the low ten bits change; the upper six include the two type bits of the cell.
  mr[i] = static_cast<std::uint16_t>((mr[i] & 0xFC00u) | e);
  VLK_LOG_TRACE("transport", "set_track_sprite ({}, {}) L{} = {:#04x}: entry {} -> {}", x, y, level, sprite, a, e);
  return true;
}

// Removes unused extension rows from the end only, because a row's position is its type number. If
// 512 is used and 513 and 514 are not, 513 rows remain; a gap before a used row stays.
void MapLayers::trim_rows() {
  while (cell_types() > kDbRows && row_count_value(cell_types() - 1) == 0) {
    const std::size_t last = cell_types() - 1;
    db.resize(last * kDbLevels);
    if (dcx.size() > last - kDbRows) dcx.resize(last - kDbRows);
  }
}

// Moves the extension stacks in use into free base rows so that the map fits the base files again.
// It returns false, with nothing changed, when there are too few free rows.
bool MapLayers::compact_catalogue() {
  const std::size_t rows = cell_types();
  if (rows <= kDbRows && dcx.empty()) return true;

  std::map<std::size_t, std::size_t> moved;  // old row -> new row
  std::size_t next = 1;
  // This pass only plans the moves. With 512 and 514 in use and 7 and 9 the first free base rows,
  // it maps 512 to 7 and 514 to 9.
  for (std::size_t r = kDbRows; r < rows; ++r) {
    if (row_count_value(r) == 0) continue;
    while (next < kDbRows && dc[next] != 0) ++next;
    if (next >= kDbRows) {
      VLK_LOG_DEBUG("transport", "compact_catalogue: {} stacks in use, more than the {} rows of DB.DAT",
                    used_cell_types(), kDbRows - 1);
      return false;
    }
    moved[r] = next++;
  }
  for (const auto& [from, to] : moved) {
    std::copy_n(db.begin() + static_cast<std::ptrdiff_t>(from * kDbLevels), kDbLevels,
                db.begin() + static_cast<std::ptrdiff_t>(to * kDbLevels));
    dc[to] = row_count_value(from);
  }
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const unsigned t = cell_type(x, y);
      if (t < kDbRows) continue;
      if (const auto it = moved.find(t); it != moved.end()) {
        store_cell_type(x, y, static_cast<unsigned>(it->second));
      } else {
        // Only inconsistent data gets here: a type with no row (or an unused one). Row 0 is the
        // catalogue's empty stack, so the cell loses nothing it could show.
        VLK_LOG_WARN("transport", "compact_catalogue: cell ({}, {}) has type {} without a row in use; set to 0", x, y,
                     t);
        store_cell_type(x, y, 0);
      }
    }
  }
  // Must follow the cell loop, which still needs mx to read the old types.
  reset_extension();
  const std::size_t used = used_cell_types();
  VLK_LOG_DEBUG("transport", "compact_catalogue: {} DB rows -> 512, {} stacks in use", rows, used);
  return true;
}

void MapLayers::reset_extension() {
  std::fill(mx.begin(), mx.end(), std::uint8_t{0});
  dcx.clear();
  db.resize(kDbRows * kDbLevels, kNoSprite);
}

// Both checks come before the first write, so a rejected blob leaves the layers untouched. An
// empty blob is valid and removes the extension.
bool MapLayers::load_extension(std::span<const std::uint8_t> blob) {
  if (blob.empty()) {
    reset_extension();
    return true;
  }
  if (blob.size() < kExtensionHeader || !std::equal(kMagic.begin(), kMagic.end(), blob.begin())) {
    VLK_LOG_ERROR("transport", "load_extension: {} bytes without the VLKX header", blob.size());
    return false;
  }
  const std::uint32_t rows = static_cast<std::uint32_t>(blob[4]) | static_cast<std::uint32_t>(blob[5]) << 8 |
                             static_cast<std::uint32_t>(blob[6]) << 16 | static_cast<std::uint32_t>(blob[7]) << 24;
  const std::size_t extra = rows > kDbRows ? rows - kDbRows : 0;
  if (rows > kMaxRows || blob.size() != kExtensionHeader + 18 * extra) {
    VLK_LOG_ERROR("transport", "load_extension: {} rows do not fit {} bytes", rows, blob.size());
    return false;
  }
  mx.assign(blob.begin() + 8, blob.begin() + static_cast<std::ptrdiff_t>(kExtensionHeader));
  // Cuts off extension rows from before, so the new ones start right after the base table.
  db.resize(kDbRows * kDbLevels);
  const auto rows_at = blob.begin() + static_cast<std::ptrdiff_t>(kExtensionHeader);
  const auto counts_at = rows_at + static_cast<std::ptrdiff_t>(16 * extra);
  db.insert(db.end(), rows_at, counts_at);
  dcx.resize(extra);
  for (std::size_t r = 0; r < extra; ++r) dcx[r] = le16(blob, kExtensionHeader + 16 * extra + 2 * r);
  return true;
}

// The layer is allocated on the first non-zero entry and dropped again when the last one is
// cleared.
bool MapLayers::set_piece_entry(int x, int y, std::uint16_t entry) {
  if (!inside(x, y)) {
    VLK_LOG_ERROR("transport", "set_piece_entry: cell ({}, {}) outside the map", x, y);
    return false;
  }
  if (pieces.empty()) {
    if (entry == 0) return true;
    pieces.assign(kCells, 0);
  }
  pieces[index(x, y)] = entry;
  if (entry == 0) drop_pieces_if_empty();
  return true;
}

bool MapLayers::load_piece_bytes(std::span<const std::uint8_t> blob) {
  // Cleared before the size check, so a blob of the wrong size leaves the map without entries.
  pieces.clear();
  if (blob.empty()) return true;
  if (blob.size() != kPieceBytes) {
    VLK_LOG_ERROR("transport", "load_piece_bytes: {} bytes, expected {} or none", blob.size(), kPieceBytes);
    return false;
  }
  pieces.resize(kCells);
  for (std::size_t i = 0; i < kCells; ++i) pieces[i] = le16(blob, 2 * i);
  drop_pieces_if_empty();
  return true;
}

// Keeps one form for "no entries", the empty vector, so piece_bytes then writes nothing.
void MapLayers::drop_pieces_if_empty() {
  if (std::all_of(pieces.begin(), pieces.end(), [](std::uint16_t v) { return v == 0; })) pieces.clear();
}

}  // namespace vlk::sim::transport
