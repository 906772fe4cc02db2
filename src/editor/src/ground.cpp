/*
 * Classifies map cells by their sprites and turns a wish to paint a surface into editor commands,
 * without changing the layers itself. describe_cell condenses one cell into a CellInfo, which
 * pick_surface uses to read a surface back and surface_commands uses to decide on a refusal. The
 * surface sprite table serves both directions, so whatever surface_commands paints is recognised
 * again by surface_of_sprite. A SurfacePlan carries either a refusal or the commands still to be
 * executed, and it may carry neither.
 */
#include <vlk/editor/ground.hpp>

#include <algorithm>
#include <array>

#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/terrain.hpp>

namespace vlk::editor {

namespace {

using sim::transport::MapLayers;

constexpr std::uint8_t kSlopeSprite = 0x36;

// Ground, fill and surface sprites that a surface may paint over; anything else is a building.
bool replaceable(std::uint8_t sprite) noexcept {
  switch (sprite) {
    case 0x00:
    case 0x01:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x09:
    case 0x0A:
    case 0x36:
    case 0xB3:
    case 0xB8:
    case 0xBC:
    case 0xBD:
    case 0xFF:
      return true;
    default:
      return false;
  }
}

// Surfaces are looked up first through the shared sprite table, so kKinds must keep the order of
// Surface. A sprite that matches no case and lies outside 0x96 to 0xA7 counts as a building.
CellKind kind_of_sprite(std::uint8_t sprite) noexcept {
  if (const std::optional<Surface> surface = surface_of_sprite(sprite)) {
    static constexpr std::array<CellKind, 6> kKinds = {CellKind::open_land, CellKind::field,  CellKind::forest,
                                                       CellKind::own_land,  CellKind::houses, CellKind::apartments};
    return kKinds[static_cast<std::size_t>(*surface)];
  }
  switch (sprite) {
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x09:
    case 0x0A:
      return CellKind::other_ground;
    case 0x0B:
      return CellKind::factory_yard;
    case 0x34:
    case 0x35:
      return CellKind::water;
    case 0x36:
      return CellKind::slope;
    case 0x38:
    case 0x3B:
      return CellKind::factory;
    default:
      break;
  }
  if (sprite >= 0x96 && sprite <= 0xA7) return CellKind::tower;
  return CellKind::building;
}

// The stage sits above the low 14 bits of the mr word: 0x8000 gives 2.
std::int32_t crop_stage(const MapLayers& layers, int x, int y) {
  return static_cast<std::int32_t>(layers.mr[MapLayers::index(x, y)] >> 14);
}

}  // namespace

std::uint8_t surface_sprite(Surface surface) noexcept {
  static constexpr std::array<std::uint8_t, 6> kSprites = {0x00, 0xB3, 0xB8, 0x01, 0xBD, 0xBC};
  const auto index = static_cast<std::size_t>(surface);
  return index < kSprites.size() ? kSprites[index] : std::uint8_t{0x00};
}

// Searches surface_sprite instead of keeping a second table. The six sprites must stay distinct,
// or the later surface of a pair would never be found.
std::optional<Surface> surface_of_sprite(std::uint8_t sprite) noexcept {
  for (std::uint8_t s = 0; s < 6; ++s) {
    if (surface_sprite(static_cast<Surface>(s)) == sprite) return static_cast<Surface>(s);
  }
  return std::nullopt;
}

std::string_view surface_name(Surface surface) noexcept {
  static constexpr std::array<std::string_view, 6> kNames = {"open land", "field",  "forest",
                                                             "own land",  "houses", "apartment blocks"};
  const auto index = static_cast<std::size_t>(surface);
  return index < kNames.size() ? kNames[index] : "?";
}

std::string_view cell_kind_name(CellKind kind) noexcept {
  static constexpr std::array<std::string_view, 14> kNames = {
      "empty", "open land", "field", "forest", "own land", "slope", "water", "other ground", "houses",
      "apartment blocks", "tower", "factory", "factory yard", "building"};
  const auto index = static_cast<std::size_t>(kind);
  return index < kNames.size() ? kNames[index] : "?";
}

// Compares only the low six bits of mh at the four corners, so 0x45 and 0x05 count as the same
// height. It does no bounds check; its callers test inside() first.
bool flat_cell(const MapLayers& layers, int x, int y) {
  const std::array<terrain::GridPoint, 4> corners = terrain::cell_corners(x, y);
  const int first = layers.mh[MapLayers::index(corners[0].x, corners[0].y)] & 0x3F;
  return std::all_of(corners.begin(), corners.end(), [&](const terrain::GridPoint& c) {
    return (layers.mh[MapLayers::index(c.x, c.y)] & 0x3F) == first;
  });
}

CellInfo describe_cell(const MapLayers& layers, int x, int y) {
  CellInfo info;
  if (!MapLayers::inside(x, y)) return info;
  info.level = layers.ground_level(x, y);
  info.flat = flat_cell(layers, x, y);
  info.stage = crop_stage(layers, x, y);
  const Stack stack = cell_stack(layers, x, y);
  // Scanning from level 15 down makes the first sprite found the top one, and that one alone
  // decides the kind.
  for (int level = 15; level >= 0; --level) {
    const std::uint8_t sprite = stack[static_cast<std::size_t>(level)];
    if (sprite == MapLayers::kNoSprite) continue;
    info.top = level;
    info.sprite = sprite;
    info.kind = kind_of_sprite(sprite);
    break;
  }
  // One cell can set all three flags: with ground level 4, track at levels 2, 4 and 6 sets
  // underground, track and elevated.
  for (int level = 0; level < static_cast<int>(MapLayers::kDrLevels); ++level) {
    if (layers.track_sprite(x, y, level) == MapLayers::kNoSprite) continue;
    if (level < info.level) info.underground = true;
    if (level > info.level) info.elevated = true;
    if (level == info.level) info.track = true;
  }
  return info;
}

std::optional<SurfacePick> pick_surface(const MapLayers& layers, int x, int y) {
  const CellInfo info = describe_cell(layers, x, y);
  // A surface counts only when it is the topmost sprite and lies exactly at ground level, so a
  // cell with anything above its ground yields nothing.
  if (info.top < 0 || info.top != info.level) return std::nullopt;
  const std::optional<Surface> surface = surface_of_sprite(info.sprite);
  if (!surface) return std::nullopt;
  return SurfacePick{*surface, *surface == Surface::forest ? info.stage : 3};
}

SurfacePlan surface_commands(const MapLayers& layers, int x, int y, Surface surface, std::int32_t stage,
                             SurfaceOptions options) {
  SurfacePlan plan;
  if (!MapLayers::inside(x, y)) {
    plan.refusal = SurfaceRefusal::outside;
    return plan;
  }
  plan.cell = describe_cell(layers, x, y);
  // Must precede the building test: the water sprites are not replaceable, so water would
  // otherwise be refused as a building.
  if (plan.cell.kind == CellKind::water) {
    plan.refusal = SurfaceRefusal::water;
    return plan;
  }
  const auto ground = static_cast<std::size_t>(plan.cell.level);
  const Stack stack = cell_stack(layers, x, y);
  const bool built_above = std::any_of(stack.begin() + static_cast<std::ptrdiff_t>(ground) + 1, stack.end(),
                                       [](std::uint8_t s) { return s != MapLayers::kNoSprite; });
  if (built_above || !replaceable(stack[ground])) {
    plan.refusal = SurfaceRefusal::building;
    return plan;
  }
  if (!plan.cell.flat) {
    plan.refusal = SurfaceRefusal::not_flat;
    return plan;
  }
  Stack painted = stack;
  painted[ground] = surface_sprite(surface);
  // Fills the column under the ground. Empty levels always become slope, replaceable sprites only
  // above level 2: with ground level 5, a 0xB3 at level 4 turns into 0x36 while one at level 2
  // stays. Sprites that are not replaceable are kept at every level.
  for (std::size_t level = 0; level < ground; ++level) {
    const std::uint8_t sprite = painted[level];
    if (sprite == MapLayers::kNoSprite || (level > 2 && replaceable(sprite))) painted[level] = kSlopeSprite;
  }
  const std::int32_t wanted_stage = std::clamp(stage, 0, 3);
  const bool stage_change = surface == Surface::forest && wanted_stage != plan.cell.stage;
  const bool stack_change = painted != stack;
  // Comes before the track test, so repainting a cell with what it already holds is not refused
  // because of its track.
  if (!stack_change && !stage_change) return plan;
  if (plan.cell.track && !options.under_track) {
    plan.refusal = SurfaceRefusal::track;
    return plan;
  }
  if (stack_change) plan.commands.emplace_back(SetCellStack{x, y, stack_to_hex(painted)});
  // The stage is written for forest only; painting a field over a forest leaves the old stage bits
  // alone.
  if (stage_change) plan.commands.emplace_back(SetCropStage{x, y, wanted_stage});
  return plan;
}

}  // namespace vlk::editor
