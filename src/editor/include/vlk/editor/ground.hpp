#pragma once
// The ground of a map cell: what its top sprite shows (open land, field, forest, own land, the
// town surfaces, slopes, water, buildings), and the plans that repaint one cell's surface without
// touching buildings, water or track. Pure functions over the map layers.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <vlk/editor/commands.hpp>
#include <vlk/sim/transport/map_layers.hpp>

namespace vlk::editor {

enum class Surface : std::uint8_t { open_land = 0, field = 1, forest = 2, own_land = 3, houses = 4, apartments = 5 };

// The four ground surfaces the surface tool paints, in its order.
inline constexpr std::array<Surface, 4> kGroundSurfaces = {Surface::open_land, Surface::field, Surface::forest,
                                                           Surface::own_land};

enum class CellKind : std::uint8_t {
  empty = 0,
  open_land = 1,
  field = 2,
  forest = 3,
  own_land = 4,
  slope = 5,
  water = 6,
  other_ground = 7,
  houses = 8,
  apartments = 9,
  tower = 10,
  factory = 11,
  factory_yard = 12,
  building = 13,
};

// What one cell shows; the defaults are the values of a cell off the map.
struct CellInfo {
  CellKind kind = CellKind::empty;
  std::int32_t level = 0;       // ground level: lowest corner height / 4
  bool flat = false;            // all four corners at one height
  std::int32_t stage = 0;       // crop stage, MR bits 14 and 15
  std::uint8_t sprite = 0xFF;   // the top sprite of the stack
  std::int32_t top = -1;        // its level
  bool track = false;           // a track sprite on the ground level
  bool underground = false;     // one below it
  bool elevated = false;        // one above it
  bool operator==(const CellInfo&) const = default;
};

struct SurfacePick {
  Surface surface = Surface::open_land;
  std::int32_t stage = 0;
  bool operator==(const SurfacePick&) const = default;
};

struct SurfaceOptions {
  bool under_track = false;  // a surface may be painted under track on the ground level
};

enum class SurfaceRefusal : std::uint8_t { none = 0, outside = 1, not_flat = 2, water = 3, building = 4, track = 5 };

struct SurfacePlan {
  std::vector<Command> commands;
  SurfaceRefusal refusal = SurfaceRefusal::none;
  CellInfo cell{};  // the cell before the change
  bool ok() const noexcept { return refusal == SurfaceRefusal::none; }
};

// open land 0x00, field 0xB3, forest 0xB8, own land 0x01, houses 0xBD, apartments 0xBC.
std::uint8_t surface_sprite(Surface surface) noexcept;
std::optional<Surface> surface_of_sprite(std::uint8_t sprite) noexcept;
std::string_view surface_name(Surface surface) noexcept;
std::string_view cell_kind_name(CellKind kind) noexcept;
// The four corners (clamped to the map) have equal heights (low 6 bits of MH).
bool flat_cell(const sim::transport::MapLayers& layers, int x, int y);
CellInfo describe_cell(const sim::transport::MapLayers& layers, int x, int y);
// The surface the cell shows on its ground level, with the forest's stage (3 for the others).
std::optional<SurfacePick> pick_surface(const sim::transport::MapLayers& layers, int x, int y);
// The commands that repaint the cell with the surface and stage (clamped to 0..3), or a refusal.
SurfacePlan surface_commands(const sim::transport::MapLayers& layers, int x, int y, Surface surface,
                             std::int32_t stage, SurfaceOptions options);

}  // namespace vlk::editor
