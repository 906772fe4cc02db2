// The loaded game data of one run and the program's map painter.
#include "shell/loaded_data.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/viewer/asset_cache.hpp>
#include <vlk/world/exe_tables.hpp>

namespace vlk::app {

namespace fs = std::filesystem;

// Keeps both pointers beside the renderer so that render_kit() can later copy the objects they
// point to.
RendererPainter::RendererPainter(const render::MapGraphics& graphics, const world::GameTables& tables)
    : graphics_(&graphics), tables_(&tables), renderer_(graphics, tables) {}

void RendererPainter::draw(render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& viewport) {
  const render::Rect r = viewport.redraw;
  // The first row below the rectangle: y 10 and h 20 cover rows 10 to 29, so this is 30.
  const std::int32_t row = r.y + r.h;
  // These bounds keep the copy below inside the frame buffer. A rectangle that ends at the last
  // row gives row == height, so there is no row to save and the plain draw runs.
  const bool keep = viewport.zoom == 2 && row >= 0 && row < fb.height() && r.x >= 0 && r.w > 0 &&
                    r.x + r.w <= fb.width();
  if (!keep) {
    renderer_.draw(fb, map, viewport, state_);
    return;
  }
  const auto pixels = fb.pixels();
  // Row-major index of the first pixel to save: row 30, width 640 and x 8 give 30 * 640 + 8 =
  // 19208.
  const std::size_t at = static_cast<std::size_t>(row) * static_cast<std::size_t>(fb.width()) +
                         static_cast<std::size_t>(r.x);
  // This has to be a copy taken before the draw; a view would show the overwritten pixels.
  const std::vector<std::uint8_t> saved(pixels.begin() + static_cast<std::ptrdiff_t>(at),
                                        pixels.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(r.w)));
  renderer_.draw(fb, map, viewport, state_);
  // The half-size drawing writes onto the row below its rectangle; put it back.
  std::ranges::copy(saved, fb.pixels().begin() + static_cast<std::ptrdiff_t>(at));
}

// Uses the caller's view state instead of state_, and does not save the row below the rectangle as
// draw() does.
void RendererPainter::draw_with(render::Framebuffer8& fb, const world::MapData& map,
                                const render::MapViewport& viewport, const render::MapViewState& state) {
  renderer_.draw(fb, map, viewport, state);
}

void RendererPainter::set_hd(render::HdCanvas* canvas, const render::HdSpriteSet* sprites) {
  renderer_.set_hd(canvas, sprites);
}

std::shared_ptr<const MapRenderKit> RendererPainter::render_kit() {
  return std::make_shared<const MapRenderKit>(MapRenderKit{*graphics_, *tables_});
}

namespace {

std::vector<std::uint8_t> read_whole(const fs::path& path) {
  const formats::FileSource source(path);
  return source.read_vector(0, static_cast<std::size_t>(source.size()));
}

}  // namespace

// The initializers depend on the declaration order of the members: game is discovered from set,
// and exe is read from the path in game. An exception from one of them leaves the constructor, so
// no half-loaded object exists.
LoadedData::LoadedData(const fs::path& folder, std::span<const formats::KnownExe> known)
    : set(viewer::DataSet::scan(folder)),
      game(discover_game_data(set)),
      ui(set),
      dial(viewer::load_messages(viewer::need_file(set, "DIALH.TXT"))),
      pname(viewer::load_messages(viewer::need_file(set, "PNAME.TXT"))),
      exe(read_whole(game.exe)) {
  // Checked before the readers below take data out of the bytes, so an unsupported build ends with
  // its own message.
  if (!world::is_supported_exe(exe, known)) throw DataError(unsupported_exe_message(game.exe, exe));
  cursor = ui::read_cursor_from_exe(exe, known);
  clock_names = ui::read_clock_names_from_exe(exe, known);
  vehicle_texts = read_vehicle_texts_from_exe(exe, known);
  try {
    tables = world::read_exe_tables(exe, log::path_str(game.exe), known);
  } catch (const std::exception& e) {
    // Keeps the reader's message as the first line and adds the hint, turning a standard exception
    // into a DataError.
    throw DataError(std::string(e.what()) +
                    "\nThe game needs the unpatched executable of a supported edition (_.EXE, or the backup "
                    "_.EXE.orig that the patcher leaves next to a patched one).");
  }
  graphics = render::MapGraphics::load(game.game_dir);
  // Comes after tables and graphics are filled, because the painter holds their addresses.
  painter = std::make_unique<RendererPainter>(graphics, tables);
  RendererPainter* drawer = painter.get();
  // The lambda borrows the painter by raw pointer. Members are destroyed in reverse order, so
  // tile_pictures goes before painter.
  tile_pictures = std::make_unique<ui::TilePictures>(
      [drawer](render::Framebuffer8& target, std::uint16_t id, render::Point anchor, std::int32_t frame,
               render::Rect clip) { drawer->renderer().draw_sprite(target, id, anchor, frame, clip, {4, 0}); });
  art = std::make_unique<GameArt>(set, ui.cache, graphics.sprites);
  art->attach_ui(ui.fonts, &ui.fmt, &dial, &pname);
  ui::TilePictures* tiles = tile_pictures.get();
  // When sprites change, the renderer is told first and then the tile pictures are cleared, so
  // that none drawn from the old sprites stay in use.
  art->on_sprites_changed([drawer, tiles] {
    drawer->renderer().graphics_changed();
    tiles->clear();
  });
  // The one optional step: a failure here is logged and leaves other_texts empty, while the load
  // still succeeds.
  try {
    other_texts = load_other_texts(set, game.language, ui.fmt, dial, pname);
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "the original texts in the other language are not available: {}", e.what());
    other_texts.reset();
  }
}

LoadedData::~LoadedData() = default;

// Fills in borrowed pointers, valid only while this object lives; the fonts are asked of art on
// each call.
ui::UiResources LoadedData::ui_resources() {
  ui::UiResources r;
  r.fmt = &ui.fmt;
  r.fonts = art->fonts();
  r.dial = &dial;
  r.pname = &pname;
  r.pictures = art.get();
  r.tile_pictures = tile_pictures.get();
  return r;
}

const formats::Palette* LoadedData::palette(std::string_view name, std::int32_t index) const {
  return art->palette(name, index);
}

}  // namespace vlk::app
