#pragma once
// What the editor view tests draw with: editor documents of the blank map (in memory, with extra
// buses or an extended catalogue when asked), built on the render kit's tables, and a map
// renderer over the render kit's graphics that paints map pictures as the editor view does.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/editor_ui/view.hpp>
#include <vlk/render/ghost.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/json.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar.hpp>
#include <vlk/save/sidecar_sections.hpp>

namespace vlk::editor_ui::testkit {

// The editor tables of the render kit's program-file tables (read once).
inline const editor::Tables& tables() {
  static const editor::Tables t = editor::tables_from_game(render::fixtures::render_tables());
  return t;
}

// The blank template's map files with a new map's AV.DAT and the marker MAP.
inline save::SaveSet blank_set(std::string_view name) {
  save::SaveSet set(save::SetKind::map);
  editor::detail::write_blank_map(set);
  set.file(save::SaveFile::av) = editor::detail::blank_av(1, name);
  set.set_marker("MAP", {});
  return set;
}

// The set written as a map folder and opened from there (with its sidecar).
inline std::unique_ptr<editor::Document> open_folder(const save::SaveSet& set, const std::filesystem::path& folder) {
  save::IoReport report;
  set.write(folder, save::WriteKind::map_folder, report);
  if (!report.ok()) throw std::runtime_error(report.summary());
  return editor::Document::open(folder, tables(), report);
}

inline std::unique_ptr<editor::Document> blank_document(std::string_view name = "VIEW") {
  return editor::Document::create_blank(tables(), 1, name);
}

// The blank map with a bus of model 43 in the extra slot `slot` (52..61), kept in the sidecar as
// the editor keeps it; written to `folder`.
inline std::unique_ptr<editor::Document> extra_bus_document(std::size_t slot, const std::filesystem::path& folder) {
  sim::transport::Network net = blank_document("BUSES")->network();
  sim::transport::Vehicle& bus = net.vehicles[slot];
  bus.model = 43;
  bus.cars_n = 1;
  bus.cars[0] = {1, 1, 0};
  bus.state = sim::transport::VehicleState::running;
  save::SaveSet set = blank_set("BUSES");
  set.sidecar().unknown.set(std::string(save::kExtraBusesKey), save::extra_buses_to_json(net));
  return open_folder(set, folder);
}

// The blank map with a catalogue of 600 rows: cell (r % 128, r / 128) uses row r for the rows
// 512..599, each with a stack of its own; written to `folder`.
inline std::unique_ptr<editor::Document> extended_document(const std::filesystem::path& folder) {
  sim::transport::MapLayers layers;
  editor::detail::blank_layers(layers);
  layers.db.resize(600 * sim::transport::MapLayers::kDbLevels, sim::transport::MapLayers::kNoSprite);
  for (unsigned r = 512; r < 600; ++r) {
    layers.db[16 * r] = 0x36;
    layers.db[16 * r + 1] = static_cast<std::uint8_t>(r & 0xFF);
    layers.db[16 * r + 2] = static_cast<std::uint8_t>(r >> 8);
    layers.store_cell_type(static_cast<int>(r % 128), static_cast<int>(r / 128), r);
  }
  layers.unlimited_catalogue = true;
  layers.recount();
  save::SaveSet set = blank_set("WIDE");
  set.file(save::SaveFile::mb) = layers.mb;
  set.file(save::SaveFile::mr) = layers.mr_bytes();
  set.file(save::SaveFile::db).assign(layers.db.begin(), layers.db.begin() + 8192);
  set.file(save::SaveFile::dc) = layers.dc_bytes();
  set.sidecar().unknown.set(std::string(save::kCatalogueKey), save::catalogue_to_json(layers));
  return open_folder(set, folder);
}

// A map renderer over the render kit's graphics and tables.
struct Painter {
  Painter() : graphics(render::fixtures::map_graphics()), renderer(graphics, render::fixtures::render_tables()) {}

  // Draws as the editor view does; counts its calls in `calls` when given.
  render::MapPaint paint(int* calls = nullptr) {
    return [this, calls](render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& vp) {
      if (calls != nullptr) ++*calls;
      draw_map_picture(renderer, fb, map, vp, state);
    };
  }

  render::MapGraphics graphics;
  render::MapRenderer renderer;
  render::MapViewState state{};
};

}  // namespace vlk::editor_ui::testkit
