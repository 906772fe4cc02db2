#include <vlk/world/map_data.hpp>

#include <algorithm>
#include <cerrno>
#include <span>
#include <system_error>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>

#include "footprint.hpp"

namespace vlk::world {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxCoordinate = 127;
constexpr std::uint8_t kEmptySprite = 255;
constexpr std::uint8_t kUndergroundSprite = 54;
constexpr std::size_t kMinDbBytes = 8192;
constexpr int kMaxCars = 5;
constexpr std::uint8_t kLastCarSprite = 95;
constexpr std::uint16_t kFirstCarSprite = 320;

[[noreturn]] void fail(std::string message) { throw formats::FormatError(message); }

// Empty for a regular file of the read folder (links followed), "missing" when nothing is there
// (also a link that leads nowhere: no file at all), else why what is there cannot be read as one
// ("a FIFO, not a regular file"), or why the system cannot tell.
std::string why_not_readable(const files::FolderRead& read, std::string_view name) {
  const files::Result<files::PathInfo> info = read.try_look(name, files::Links::follow);
  if (!info) return info.error().reason();
  if (info->kind == files::Kind::missing) return files::not_regular_reason(files::Kind::missing);
  const files::Result<void> regular = files::try_check_regular(*info, read.path() / name);
  return regular ? std::string() : regular.error().reason();
}

bool missing(const std::string& reason) { return reason == files::not_regular_reason(files::Kind::missing); }

// Reads a file of the read folder that must have exactly `size` bytes; its size is checked
// before anything is read.
std::vector<std::uint8_t> read_exact(const files::FolderRead& read, std::string_view name, std::size_t size) {
  const fs::path path = read.path() / name;
  try {
    const files::ReadableFile file = read.open_file(name);
    if (file.size != size) fail(fmt::format("{}: expected {} bytes, found {}", path.native(), size, file.size));
    std::vector<std::uint8_t> bytes(size);
    std::size_t done = 0;
    while (done < size) {
      const std::size_t n = files::read_at(file, std::span(bytes.data() + done, size - done), done, path);
      if (n == 0) fail(fmt::format("{}: expected {} bytes, found {}", path.native(), size, done));
      done += n;
    }
    return bytes;
  } catch (const files::FileError& e) {
    fail(e.what());
  }
}

std::uint16_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

}  // namespace

int CornerHeights::min() const { return *std::min_element(c.begin(), c.end()); }
int CornerHeights::max() const { return *std::max_element(c.begin(), c.end()); }

MapData MapData::load(const std::filesystem::path& folder) {
  const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder);
  if (!read) {
    // Where no folder is, the first file is what is missing.
    if (read.missing() || read.error().code() == ENOTDIR) {
      fail(fmt::format("{}: file not found (a map or save folder needs {}, {} bytes)",
                       (folder / kFiles[0].name).native(), kFiles[0].name, kFiles[0].size));
    }
    fail(read.error().what());
  }
  return load(*read);
}

MapData MapData::load(const files::FolderRead& read) {
  const fs::path& folder = read.path();
  VLK_LOG_SCOPE("MapData::load", "folder={}", log::path_str(folder));
  MapFiles files;
  for (const auto& spec : kFiles) {
    const auto path = folder / spec.name;
    if (const std::string reason = why_not_readable(read, spec.name); !reason.empty()) {
      fail(fmt::format("{}: {} (a map or save folder needs {}, {} bytes)", path.native(),
                       missing(reason) ? std::string("file not found") : reason, spec.name, spec.size));
    }
    files.*spec.field = read_exact(read, spec.name, spec.size);
  }
  const std::string at_reason = why_not_readable(read, kVehicleFile.name);
  if (at_reason.empty()) {
    files.*kVehicleFile.field = read_exact(read, kVehicleFile.name, kVehicleFile.size);
  } else if (!missing(at_reason)) {
    fail(fmt::format("{}: {}", (folder / kVehicleFile.name).native(), at_reason));
  } else {
    VLK_LOG_WARN("world", "{}: no {}, the map has no vehicles", log::path_str(folder), kVehicleFile.name);
  }
  return from_files(std::move(files), folder.native());
}

MapData MapData::from_files(MapFiles files, std::string_view origin) {
  if (!files.mx.empty() && files.mx.size() != kMapCells) {
    fail(fmt::format("{}: the unlimited catalogue's type layer has {} bytes, expected {}", origin, files.mx.size(),
                     kMapCells));
  }
  for (const auto& spec : kFiles) {
    const std::size_t actual = (files.*spec.field).size();
    if (spec.field == &MapFiles::db && !files.mx.empty()) {
      if (actual % kDbLevels != 0 || actual < kMinDbBytes) {
        fail(fmt::format("{}/{}: {} bytes are not whole rows of at least 512 cell types", origin, spec.name, actual));
      }
    } else if (actual != spec.size) {
      fail(fmt::format("{}/{}: expected {} bytes, found {}", origin, spec.name, spec.size, actual));
    }
  }
  if (files.at_extra.size() % kVehicleRecordSize != 0) {
    fail(fmt::format("{}: the extra vehicle records have {} bytes, not whole records of {}", origin,
                     files.at_extra.size(), kVehicleRecordSize));
  }
  if (!files.pieces.empty() && files.pieces.size() != kMapCells) {
    fail(fmt::format("{}: the piece layer has {} entries, expected {}", origin, files.pieces.size(), kMapCells));
  }
  if (!files.at.empty() && files.at.size() != kVehicleFile.size) {
    fail(fmt::format("{}/{}: expected {} bytes, found {}", origin, kVehicleFile.name, kVehicleFile.size,
                     files.at.size()));
  }
  return MapData(std::move(files));
}

std::size_t MapData::checked_index(int x, int y) const {
  if (static_cast<unsigned>(x) > kMaxCoordinate || static_cast<unsigned>(y) > kMaxCoordinate) {
    fail(fmt::format("map cell ({}, {}) is outside 0..{}", x, y, kMaxCoordinate));
  }
  if (rotated_) {
    x = kMaxCoordinate - x;
    y = kMaxCoordinate - y;
  }
  return static_cast<std::size_t>(y) * kMapSide + static_cast<std::size_t>(x);
}

std::size_t MapData::index(int x, int y) const { return checked_index(x, y); }

std::uint16_t MapData::mr_word(int x, int y) const { return word_at(files_.mr, 2 * checked_index(x, y)); }

std::uint16_t MapData::track_entry(int x, int y) const { return mr_word(x, y) & 0x03FF; }

unsigned MapData::cell_type(int x, int y) const {
  const std::size_t i = checked_index(x, y);
  unsigned type = files_.mb[i] + ((word_at(files_.mr, 2 * i) >> 12) & 3u) * 256u;
  if (!files_.mx.empty()) type += files_.mx[i] * 512u;
  return type;
}

std::uint8_t MapData::height_raw(int x, int y) const { return files_.mh[checked_index(x, y)]; }
int MapData::height_level(int x, int y) const { return (height_raw(x, y) >> 2) & 0x0F; }
int MapData::height_quarter(int x, int y) const { return height_raw(x, y) & 0x03; }
int MapData::height_flags(int x, int y) const { return height_raw(x, y) >> 6; }
std::uint8_t MapData::ma_raw(int x, int y) const { return files_.ma[checked_index(x, y)]; }

CornerHeights MapData::corners(int x, int y) const {
  checked_index(x, y);
  const int xs = x + (y & 1);
  auto corner = [&](int cx, int cy) {
    return height_raw(std::clamp(cx, 0, kMaxCoordinate), std::clamp(cy, 0, kMaxCoordinate)) & 0x3F;
  };
  return CornerHeights{{corner(xs, y - 1), corner(x, y), corner(x + 1, y), corner(xs, y + 1)}};
}

std::uint8_t MapData::db_sprite(unsigned type, unsigned level) const {
  if (type >= cell_types() || level >= kDbLevels) {
    fail(fmt::format("DB.DAT has {} cell types x {} levels, asked for type {} level {}", cell_types(), kDbLevels, type,
                     level));
  }
  return files_.db[std::size_t{type} * kDbLevels + level];
}

std::uint8_t MapData::dr_sprite(unsigned entry, unsigned level) const {
  if (entry >= kDrEntries || level >= kDrLevels) {
    fail(fmt::format("DR.DAT has {} track entries x {} levels, asked for entry {} level {}", kDrEntries, kDrLevels,
                     entry, level));
  }
  return files_.dr[std::size_t{entry} * kDrLevels + level];
}

std::vector<CellSprite> MapData::sprites_at(int x, int y, bool hide_underground) const {
  const unsigned type = cell_type(x, y);
  const unsigned entry = track_entry(x, y);
  if (type >= cell_types()) {
    fail(fmt::format("cell ({}, {}) has cell type {} but DB.DAT only holds {} types", x, y, type, cell_types()));
  }
  auto drawn = [&](std::uint8_t id) { return id != kEmptySprite && !(hide_underground && id == kUndergroundSprite); };
  std::vector<CellSprite> sprites;
  for (unsigned level = 0; level < kDbLevels; ++level) {
    const std::uint8_t type_sprite = db_sprite(type, level);
    if (drawn(type_sprite)) sprites.push_back({static_cast<int>(level), type_sprite, SpriteSource::cell_type});
    if (level >= kDrLevels) continue;
    const std::uint8_t track_sprite = dr_sprite(entry, level);
    if (drawn(track_sprite)) sprites.push_back({static_cast<int>(level), track_sprite, SpriteSource::track});
  }
  return sprites;
}

std::pair<int, int> MapData::piece_rule_cell(int x, int y, int level) const {
  const std::size_t i = checked_index(x, y);
  if (files_.pieces.empty()) return {x, y};
  const std::uint16_t word = files_.pieces[i];
  if ((word & 0x8000) == 0 || ((word >> 8) & 0x0F) != level) return {x, y};
  const int col = static_cast<int>(i % kMapSide);
  const int row = static_cast<int>(i / kMapSide);
  const int lo = word & 0x0F;
  const int hi = (word >> 4) & 0x0F;
  // Step back along both diagonals to the building's own cell, then back to column and row.
  const auto d = detail::diagonal(col, row, level);
  const long long u2 = d.u - lo;
  const long long v2 = d.v - hi;
  const long long ys2 = u2 + v2;
  const int col2 = static_cast<int>(u2 - (ys2 - ys2 / 2));
  const int row2 = static_cast<int>(ys2 + 2 * level);
  if (rotated_) return {kMaxCoordinate - col2, kMaxCoordinate - row2};
  return {col2, row2};
}

std::vector<ResolvedCellSprite> MapData::resolved_sprites_at(int x, int y, const SpriteResolver& resolver,
                                                             bool hide_underground) const {
  const std::uint16_t mr = mr_word(x, y);
  std::vector<ResolvedCellSprite> out;
  for (const auto& s : sprites_at(x, y, hide_underground)) {
    auto [px, py] = s.source == SpriteSource::track ? std::pair{x, y} : piece_rule_cell(x, y, s.level);
    out.push_back({s.level, s.source, s.id, resolver.resolve(s.id, px, py, s.level, mr)});
  }
  return out;
}

std::vector<VehicleCar> MapData::vehicle_cars() const {
  std::vector<VehicleCar> cars;
  if (files_.at.empty()) return cars;
  auto add_record = [&](const std::uint8_t* r, int slot) {
    if ((r[0] & 1) == 0) return;
    int count = r[23] & 0x0F;
    if (count > kMaxCars) {
      VLK_LOG_WARN("world", "vehicle slot {} claims {} cars, only {} positions exist; drawing {}", slot, count,
                   kMaxCars, kMaxCars);
      count = kMaxCars;
    }
    for (int j = 0; j < count; ++j) {
      const std::uint8_t sprite = r[39 + j];
      if (sprite > kLastCarSprite) continue;
      cars.push_back({r[2 + 3 * j], r[3 + 3 * j], r[4 + 3 * j] & 0x0F,
                      static_cast<std::uint16_t>(kFirstCarSprite + sprite), r[1], slot});
    }
  };
  int slot = 0;
  for (std::size_t off = 0; off < files_.at.size(); off += kVehicleRecordSize) add_record(&files_.at[off], slot++);
  for (std::size_t off = 0; off < files_.at_extra.size(); off += kVehicleRecordSize) {
    add_record(&files_.at_extra[off], slot++);
  }
  return cars;
}

MapInfo MapData::info() const {
  MapInfo info;
  std::string name(reinterpret_cast<const char*>(files_.av.data()) + 32, 16);
  const auto last = name.find_last_not_of(std::string_view("\0 ", 2));
  name.erase(last == std::string::npos ? 0 : last + 1);
  info.name = std::move(name);
  info.year = word_at(files_.av, 6);
  info.month = word_at(files_.av, 8);
  info.day = word_at(files_.av, 10);
  info.hour = word_at(files_.av, 12);
  return info;
}

std::vector<std::uint64_t> MapData::type_histogram() const {
  // Counters for max(1024, cell types); the list grows when an MX layer gives a cell a type
  // beyond them, so that no cell is ever counted outside the list.
  std::vector<std::uint64_t> counts(std::max<std::size_t>(1024, cell_types()), 0);
  for (int y = 0; y <= kMaxCoordinate; ++y) {
    for (int x = 0; x <= kMaxCoordinate; ++x) {
      const unsigned type = cell_type(x, y);
      if (type >= counts.size()) counts.resize(std::size_t{type} + 1, 0);
      ++counts[type];
    }
  }
  return counts;
}

}  // namespace vlk::world
