#include <vlk/editor_ui/tools/tower.hpp>

#include <cstddef>
#include <utility>

namespace vlk::editor_ui {

namespace {

// The scratch map of the tower preview: the tower stands on row 46 of a map of flat normal land.
constexpr int kPreviewRow = 46;
constexpr std::size_t kSide = 128;
// Cell type 1's level-3 entry in DB.DAT.
constexpr std::size_t kTowerDbByte = 16 + 3;

world::MapFiles preview_files(int column, int sprite, std::uint8_t ma) {
  world::MapFiles files;
  files.mb.assign(16384, 0);
  files.mr.assign(32768, 0);
  files.mh.assign(16384, 12);
  files.ma.assign(16384, 0);
  files.db.assign(8192, 0xFF);
  files.dr.assign(12288, 0xFF);
  files.dc.assign(3072, 0);
  files.av.assign(7168, 0);
  const std::size_t cell = kPreviewRow * kSide + static_cast<std::size_t>(column);
  files.mb[cell] = 1;
  files.db[kTowerDbByte] = static_cast<std::uint8_t>(sprite);
  files.ma[cell] = ma;
  return files;
}

// Detaches the renderer's trace on every way out.
class TraceGuard {
 public:
  TraceGuard(render::MapRenderer& renderer, std::vector<render::MapDrawCall>& trace) : renderer_(renderer) {
    renderer_.set_trace(&trace);
  }
  TraceGuard(const TraceGuard&) = delete;
  TraceGuard& operator=(const TraceGuard&) = delete;
  ~TraceGuard() { renderer_.set_trace(nullptr); }

 private:
  render::MapRenderer& renderer_;
};

}  // namespace

void TowerTool::apply_rules(const sim::city::City& city, editor::Strictness strictness) {
  storeys_ = editor::tower_storeys(city, settings_.sprite, strictness);
  const editor::SetTower clamped = editor::clamp_tower(city, place_command({0, 0}), strictness);
  settings_.built = clamped.built;
  settings_.target = clamped.target;
}

std::uint8_t TowerTool::ma() const noexcept {
  return editor::tower_ma({settings_.built, settings_.target, settings_.growing, settings_.protect});
}

editor::SetTower TowerTool::place_command(render::Point cell) const noexcept {
  return editor::SetTower{cell.x,          cell.y, settings_.sprite, settings_.built, settings_.target,
                          settings_.growing ? 1 : 0, settings_.protect ? 1 : 0};
}

editor::RemoveTower TowerTool::remove_command(render::Point cell) const noexcept {
  return editor::RemoveTower{cell.x, cell.y};
}

std::optional<editor::Surface> TowerTool::town_surface() const noexcept {
  if (settings_.town == 1) return editor::Surface::houses;
  if (settings_.town == 2) return editor::Surface::apartments;
  return std::nullopt;
}

void TowerTool::choose(std::int32_t value) noexcept {
  if (value == 1 || value == 2) {
    settings_.town = value;
  } else {
    settings_.sprite = value;
    settings_.town = 0;
  }
  if (editor::tower_category(settings_.sprite) < 0) settings_.protect = false;
}

int tower_preview_column(int x, int y) noexcept {
  int c = ((x + y - kPreviewRow) % 99 + 99) % 99;
  if (c < 2) c += 99;
  return c;
}

std::vector<TowerPart> preview_tower(render::MapRenderer& renderer, int sprite, std::uint8_t ma, int x, int y) {
  return preview_tower(renderer, sprite, ma, x, y,
                       [](render::MapRenderer& r, render::Framebuffer8& fb, const world::MapData& map,
                          const render::MapViewport& vp, const render::MapViewState& state) { r.draw(fb, map, vp, state); });
}

std::vector<TowerPart> preview_tower(render::MapRenderer& renderer, int sprite, std::uint8_t ma, int x, int y,
                                     const TowerDraw& draw) {
  const int column = tower_preview_column(x, y);
  const world::MapData map = world::MapData::from_files(preview_files(column, sprite, ma), "tower preview");

  render::Framebuffer8 fb({640, 480}, 0);
  render::MapViewport vp;
  vp.cell_x = column - 2;
  vp.cell_y = 0;
  vp.origin = {32, 16};
  vp.redraw = {32, 16, 448, 432};
  vp.deepest_level = 15;
  vp.zoom = 1;
  render::MapViewState state;
  state.mesh = 4;
  state.sprite_c7 = 0;

  std::vector<render::MapDrawCall> trace;
  {
    const TraceGuard guard(renderer, trace);
    draw(renderer, fb, map, vp, state);
  }
  std::vector<TowerPart> parts;
  for (const render::MapDrawCall& call : trace) {
    if (call.kind == render::MapDrawCall::Kind::sprite && call.cell_x == column && call.cell_y == kPreviewRow) {
      parts.push_back({call.level, call.id});
    }
  }
  return parts;
}

}  // namespace vlk::editor_ui
