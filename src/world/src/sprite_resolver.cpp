#include <vlk/world/sprite_resolver.hpp>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>

#include "footprint.hpp"

namespace vlk::world {

namespace {

constexpr std::size_t kTvBytes = 512;
constexpr std::uint16_t kFirstVariantId = 168;
constexpr std::uint16_t kLastVariantId = 191;
constexpr int kScatterKindBase = 178;

using detail::footprint_depth;
using detail::footprint_width;

[[noreturn]] void fail(std::string message) { throw formats::FormatError(message); }

}  // namespace

SpriteResolver::SpriteResolver(GameTables tables, std::vector<std::uint8_t> tv)
    : tables_(std::move(tables)), tv_(std::move(tv)) {
  if (!tv_.empty() && tv_.size() != kTvBytes) fail(fmt::format("TV.DAT must be {} bytes, found {}", kTvBytes, tv_.size()));
  std::size_t total = 0;
  for (std::size_t k = 0; k < piece_start_.size(); ++k) {
    piece_start_[k] = total;
    const std::uint8_t byte = tables_.footprints[k];
    const int w = footprint_width(byte);
    const int d = footprint_depth(byte);
    total += static_cast<std::size_t>(w * d);
    const auto id = kFirstVariantId + k;
    const std::uint16_t mode = tables_.modes[k];
    if (mode > 2) fail(fmt::format("variant mode of id {} is {}, expected 0..2", id, mode));
    if (mode != static_cast<std::uint16_t>(VariantMode::building)) continue;
    if (w == 0 || d == 0) fail(fmt::format("building id {} has footprint byte {} (width {}, height {})", id, byte, w, d));
    if (tables_.pieces.size() < total) {
      fail(fmt::format("building id {} needs piece words up to {} but the table has {}", id, total,
                       tables_.pieces.size()));
    }
  }
}

int SpriteResolver::scatter_hash(int x, int y) { return (x * ((y & 3) + 1)) / 3 + ((x & y) + 18 * y) / 7; }

std::uint16_t SpriteResolver::scatter(int kind, int x, int y, std::uint16_t mr) {
  const int h = scatter_hash(x, y);
  const int s = mr >> 14;
  switch (kind) {
    case 1:
      return static_cast<std::uint16_t>(396 + h % 4);
    case 6:
      return static_cast<std::uint16_t>(s == 3 ? 411 + h % 3 : 408 + s);
    case 10:
      return static_cast<std::uint16_t>(432 + h % 5);
    case 11:
      return static_cast<std::uint16_t>(422 + h % 2 + 8 * ((h % 4) / 2));
    case 30:
      return static_cast<std::uint16_t>(48 + h % 3);
    default:
      return 0;
  }
}

std::uint16_t SpriteResolver::variant(std::uint16_t id, int x, int y, int level, std::uint16_t mr) const {
  if (id >= 48 && id <= 50) return static_cast<std::uint16_t>(48 + scatter_hash(x, y) % 3);
  if (id < kFirstVariantId || id > kLastVariantId) return id;
  const int k = id - kFirstVariantId;
  switch (static_cast<VariantMode>(tables_.modes[static_cast<std::size_t>(k)])) {
    case VariantMode::scatter: {
      const int kind = id - kScatterKindBase;
      const std::uint16_t v = scatter(kind, x, y, mr);
      if (v != 0) return v;
      VLK_LOG_WARN("world", "scatter id {:#x} has kind {}, which has no scatter rule; kept", id, kind);
      return id;
    }
    case VariantMode::building:
      return building_piece(k, x, y, level);
    case VariantMode::keep:
      break;
  }
  return id;
}

std::uint16_t SpriteResolver::building_piece(int k, int x, int y, int level) const {
  if (k < 0 || k >= static_cast<int>(piece_start_.size())) {
    fail(fmt::format("building piece asked for id {}, expected {}..{}", kFirstVariantId + k, kFirstVariantId,
                     kLastVariantId));
  }
  const std::uint8_t byte = tables_.footprints[static_cast<std::size_t>(k)];
  const long long w = footprint_width(byte);
  const long long depth = footprint_depth(byte);
  // 64-bit arithmetic, so that no argument can overflow; division truncates toward zero.
  const auto d = detail::diagonal(x, y, level);
  // The added multiples keep the dividend positive for map coordinates. A zero width or depth
  // only reaches here for an id of another mode; it gives no piece.
  const long long p = w == 0 ? -1 : (1000 * w + d.u) % w;
  const long long q = depth == 0 ? -1 : (1000 * depth + d.v) % depth;
  const long long index = static_cast<long long>(piece_start_[static_cast<std::size_t>(k)]) + p + w * q;
  if (p < 0 || q < 0 || index < 0 || static_cast<std::size_t>(index) >= tables_.pieces.size()) {
    fail(fmt::format("building id {} at ({}, {}) level {}: piece index {} (p {}, q {}) outside the table of {} words",
                     kFirstVariantId + k, x, y, level, index, p, q, tables_.pieces.size()));
  }
  return tables_.pieces[static_cast<std::size_t>(index)];
}

ResolvedSprite SpriteResolver::mirror(std::uint16_t id) const {
  if (!tv_.empty() && id < kTvBytes && tv_[id] != kNoMirror) {
    return {static_cast<std::uint16_t>((id & 0xFFC0) + tv_[id]), true};
  }
  return {id, false};
}

ResolvedSprite SpriteResolver::resolve(std::uint16_t id, int x, int y, int level, std::uint16_t mr) const {
  return mirror(variant(id, x, y, level, mr));
}

}  // namespace vlk::world
