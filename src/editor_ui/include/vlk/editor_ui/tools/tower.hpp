#pragma once
// The town tool: what the town builds on a cell, either a settlement ground (small houses or
// apartment blocks, painted by the shell's brush) or one high-rise tower sprite with its storeys,
// growth and ownership. The storeys follow what the chosen sprite allows; the place and remove
// commands are built from the settings. `preview_tower` lists the sprites that the map renderer
// draws for a tower, in drawing order.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <vlk/editor/ground.hpp>
#include <vlk/editor/tower.hpp>
#include <vlk/editor/tower_commands.hpp>
#include <vlk/editor/transport_tools.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::editor_ui {

class ThumbnailCache;

struct TowerSettings {
  std::int32_t town = 0;       // 0: a tower sprite is chosen; 1: small houses; 2: apartment blocks
  std::int32_t sprite = 0x98;  // the tower sprite
  std::int32_t built = 0;      // storeys built, counted from 0
  std::int32_t target = 3;     // storeys the tower grows to, counted from 0
  bool growing = true;
  bool protect = false;        // protected and owned by the player's company
  bool operator==(const TowerSettings&) const = default;
};

// One sprite drawn for a tower.
struct TowerPart {
  std::int32_t level = 0;
  std::uint16_t id = 0;
  bool operator==(const TowerPart&) const = default;
};

class TowerTool {
 public:
  TowerSettings& settings() noexcept { return settings_; }
  const TowerSettings& settings() const noexcept { return settings_; }
  const editor::TowerStoreys& storeys() const noexcept { return storeys_; }

  // Takes the storeys the sprite allows and clamps built and target into them.
  void apply_rules(const sim::city::City& city, editor::Strictness strictness);
  // The MA byte of the settings.
  std::uint8_t ma() const noexcept;
  editor::SetTower place_command(render::Point cell) const noexcept;
  editor::RemoveTower remove_command(render::Point cell) const noexcept;
  // The ground the brush paints for a settlement; nothing while a tower is chosen.
  std::optional<editor::Surface> town_surface() const noexcept;
  // Values 1 and 2 choose a settlement and keep the sprite; any other value is a tower sprite.
  // A sprite without a subsidiary category cannot be protected.
  void choose(std::int32_t value) noexcept;

  // The panel (Dear ImGui): the town's choices as pictures, then for a tower its storeys, growth
  // and ownership; expert mode adds the MA byte and the drawn parts (`parts`, in drawing order).
  void ui_panel(Lang lang, const std::vector<TowerPart>& parts, ThumbnailCache* cache, bool expert);

 private:
  TowerSettings settings_;
  editor::TowerStoreys storeys_{1, 8, false};
};

// The column of the one-cell scratch map that previews a tower at (x, y): 2..100, with the same
// remainder modulo 99 as x + y once 46 (the row) is added, so sprite variants chosen by position
// match the real cell.
int tower_preview_column(int x, int y) noexcept;

// The sprites the renderer draws for a tower of `sprite` with MA byte `ma` at (x, y), in drawing
// order. The renderer's trace is detached afterwards, also when drawing throws (the exception is
// passed on).
std::vector<TowerPart> preview_tower(render::MapRenderer& renderer, int sprite, std::uint8_t ma, int x, int y);

// The map draw that preview_tower uses; the overload below takes another one.
using TowerDraw = std::function<void(render::MapRenderer&, render::Framebuffer8&, const world::MapData&,
                                     const render::MapViewport&, const render::MapViewState&)>;
std::vector<TowerPart> preview_tower(render::MapRenderer& renderer, int sprite, std::uint8_t ma, int x, int y,
                                     const TowerDraw& draw);

}  // namespace vlk::editor_ui
