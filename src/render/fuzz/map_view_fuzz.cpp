// libFuzzer target: the map view over damaged maps. The graphics fixture kit's busy map is edited
// by the input and drawn at full and half size, rotated and with portal tunnels as the header
// asks, then one sprite is drawn alone. The frame buffer is a quarter of a Classic frame and the
// redraw rectangle reaches past its right and bottom edges, so that every input is quick and the
// clipping at the frame's edges is exercised.
//   byte 0: bit 0 rotated, bit 1 portal tunnels, bit 2 world edge, bit 3 pixel clip, bit 4 add a
//           piece layer, bit 5 add a type extension layer, bit 6 edit the drawing tables, bit 7
//           record the full-size view into a tiled HD map over two frames (the second one cell
//           to the right), each checked against a full replay of its recording
//   byte 1: cut level (low 4 bits); bytes 2..3: reference cell (x, y); bytes 4..5: scroll (signed)
//   bytes 6..7: a sprite id for the single-sprite draw
// The rest: edits of four bytes: layer (MB, MR, MH, MA, DB, DR, MX, pieces, drawing tables), a
// 16-bit offset taken modulo the layer's size, and the byte to put there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/hd_map.hpp>
#include <vlk/render/map_renderer.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk;
  if (size < 8) return 0;
  static const render::MapGraphics graphics = render::fixtures::map_graphics();
  static const world::GameTables tables = render::fixtures::render_tables();
  static const world::MapFiles busy = render::fixtures::busy_map_files();
  static render::MapRenderer shared(graphics, tables);

  const std::uint8_t flags = data[0];
  world::MapFiles files = busy;
  if ((flags & 16) != 0) files.pieces.assign(world::kMapCells, 0);
  if ((flags & 32) != 0) files.mx.assign(world::kMapCells, 0);
  world::ViewTables view_tables = tables.view;
  bool tables_edited = false;
  for (std::size_t pos = 8; pos + 4 <= size; pos += 4) {
    const std::size_t offset = data[pos + 1] | (std::size_t{data[pos + 2]} << 8);
    const std::uint8_t value = data[pos + 3];
    std::vector<std::uint8_t>* layer = nullptr;
    switch (data[pos] % 9) {
      case 0: layer = &files.mb; break;
      case 1: layer = &files.mr; break;
      case 2: layer = &files.mh; break;
      case 3: layer = &files.ma; break;
      case 4: layer = &files.db; break;
      case 5: layer = &files.dr; break;
      case 6: layer = &files.mx; break;
      case 7:
        if (!files.pieces.empty()) {
          auto& word = files.pieces[(offset / 2) % files.pieces.size()];
          word = static_cast<std::uint16_t>((offset & 1) != 0 ? (word & 0x00FF) | (value << 8) : (word & 0xFF00) | value);
        }
        break;
      default:
        if ((flags & 64) != 0) {
          auto* bytes = reinterpret_cast<std::uint8_t*>(&view_tables);
          bytes[offset % sizeof(view_tables)] = value;
          tables_edited = true;
        }
        break;
    }
    if (layer != nullptr && !layer->empty()) (*layer)[offset % layer->size()] = value;
  }

  std::unique_ptr<render::MapRenderer> own;
  render::MapRenderer* renderer = &shared;
  if (tables_edited) {
    world::GameTables edited = tables;
    edited.view = view_tables;
    try {
      own = std::make_unique<render::MapRenderer>(graphics, std::move(edited));
    } catch (const formats::FormatError&) {
      return 0;
    }
    renderer = own.get();
  }

  const world::MapData map = world::MapData::from_files(std::move(files), "fuzz");
  render::Framebuffer8 fb({320, 240}, 0);
  render::MapViewport view;
  view.cell_x = data[2] % 160 - 16;
  view.cell_y = data[3] % 160 - 16;
  view.origin = {32, 16};
  view.redraw = {32, 16, 300, 232};
  view.deepest_level = data[1] & 15;
  view.rotated = (flags & 1) != 0;
  view.portal_tunnels = (flags & 2) != 0;
  view.world_edge = (flags & 4) != 0;
  view.pixel_clip = (flags & 8) != 0;
  view.scroll = {static_cast<std::int8_t>(data[4]), static_cast<std::int8_t>(data[5])};
  const render::MapViewState state{static_cast<std::uint16_t>(data[6] & 7), static_cast<std::uint16_t>(data[7] * 2)};
  for (const int zoom : {1, 2}) {
    view.zoom = zoom;
    renderer->draw(fb, map, view, state);
  }
  if ((flags & 128) != 0) {
    render::HdMap hd;
    const render::HdMapKey key{{0, 0, 320, 240}, 2, nullptr, 0};
    view.zoom = 1;
    for (int step = 0; step < 2; ++step) {
      render::HdMapRecording& rec = hd.begin(key, view);
      renderer->record_hd(&rec);
      renderer->draw(fb, map, view, state);
      renderer->record_hd(nullptr);
      const render::HdMapRecording copy = rec;
      hd.finish(*renderer);
      render::HdCanvas truth;
      truth.reset(key.area, key.scale, 0);
      std::vector<std::uint32_t> all(copy.ops.size());
      std::iota(all.begin(), all.end(), 0u);
      renderer->replay_hd(truth, nullptr, copy, all, key.area);
      if (!std::equal(truth.indices().begin(), truth.indices().end(), hd.canvas().indices().begin())) std::abort();
      view.cell_x += 1;
    }
  }
  const auto id = static_cast<std::uint16_t>(data[6] | (data[7] << 8));
  renderer->draw_sprite(fb, id, {static_cast<std::int8_t>(data[4]) * 4, static_cast<std::int8_t>(data[5]) * 4}, data[1],
                        {0, 0, 320, 240}, state);
  return 0;
}
