#pragma once
// Everything the game program reads from one imported data folder before a game can start, read
// once per run and lent to every pass and to the map editor; and the map painter over the map
// renderer that the game application draws with. Main thread only.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <vlk/app/game_app.hpp>
#include <vlk/app/gamedata/game_art.hpp>
#include <vlk/app/gamedata/game_data.hpp>
#include <vlk/app/other_texts.hpp>
#include <vlk/app/windows/vehicle_texts.hpp>
#include <vlk/formats/exe_layout.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/render/map_graphics.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/ui/cursor.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/tile_pictures.hpp>
#include <vlk/viewer/data_set.hpp>
#include <vlk/viewer/game_ui.hpp>
#include <vlk/world/game_tables.hpp>

namespace vlk::app {

// The map painter of the program: one map renderer over the loaded map graphics and tables.
class RendererPainter final : public MapPainter {
 public:
  // Both must outlive the painter.
  RendererPainter(const render::MapGraphics& graphics, const world::GameTables& tables);

  // Draws with the default view state. At half size the pixel row just below the redraw
  // rectangle is kept as it was (the half-size drawing spills onto it), when that row lies in the
  // frame buffer and the rectangle's columns do too.
  void draw(render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& viewport) override;
  void draw_with(render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& viewport,
                 const render::MapViewState& state) override;
  void set_hd(render::HdCanvas* canvas, const render::HdSpriteSet* sprites) override;
  render::MapRenderer* map_renderer() override { return &renderer_; }
  render::MapViewState view_state() const override { return state_; }
  // A new copy of the graphics and tables on every call, for a worker thread.
  std::shared_ptr<const MapRenderKit> render_kit() override;

  render::MapRenderer& renderer() { return renderer_; }

 private:
  const render::MapGraphics* graphics_;
  const world::GameTables* tables_;
  render::MapRenderer renderer_;
  render::MapViewState state_{4, 0};
};

// One imported data folder, loaded. Never copied or moved: the painter and the art refer to
// members.
class LoadedData {
 public:
  // Loads everything or throws (DataError for a program file that cannot be used, the reader's
  // error otherwise). `known` lists the program-file builds that are accepted.
  explicit LoadedData(const std::filesystem::path& folder,
                      std::span<const formats::KnownExe> known = formats::known_exes());
  LoadedData(const LoadedData&) = delete;
  LoadedData& operator=(const LoadedData&) = delete;
  LoadedData(LoadedData&&) = delete;
  LoadedData& operator=(LoadedData&&) = delete;
  ~LoadedData();

  // What the screen toolkit draws with: the live window table, the fonts in force, the message
  // tables, the art as picture source and the tile-picture cache.
  ui::UiResources ui_resources();
  // The palette in force of that file and bank; null when there is none.
  const formats::Palette* palette(std::string_view name, std::int32_t index) const;

  viewer::DataSet set;
  GameData game;
  viewer::GameUiData ui;
  formats::MessageTable dial;
  formats::MessageTable pname;
  std::vector<std::uint8_t> exe;
  ui::CursorImage cursor{};
  ui::ClockNames clock_names{};
  VehicleTexts vehicle_texts{};
  world::GameTables tables;
  render::MapGraphics graphics;
  std::unique_ptr<RendererPainter> painter;
  std::unique_ptr<ui::TilePictures> tile_pictures;
  std::unique_ptr<GameArt> art;
  std::optional<OriginalTexts> other_texts;
};

}  // namespace vlk::app
