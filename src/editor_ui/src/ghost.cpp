/*
 * Shows what a command would change before it is carried out. plan tries the command on the
 * document, renders the map before and after, and keeps the resulting picture under a key. paint
 * lays the picture on the canvas and keeps the pixels it covers, and lift puts them back. Each
 * paint therefore needs a lift before the next one, and the canvas must not be redrawn in between.
 */
#include <vlk/editor_ui/ghost.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <utility>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/view.hpp>
#include <vlk/render/overlay.hpp>

#include "document_files.hpp"

namespace vlk::editor_ui {
namespace {

// Writes the low byte first, so 0x1234 becomes 0x34, 0x12.
std::vector<std::uint8_t> u16_le(std::span<const std::uint16_t> words) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(words.size() * 2);
  for (const std::uint16_t w : words) {
    bytes.push_back(static_cast<std::uint8_t>(w & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(w >> 8));
  }
  return bytes;
}

}  // namespace

EditorGhost::EditorGhost(const formats::Palette* palette) {
  if (palette != nullptr) mixer_.emplace(*palette);
}

void EditorGhost::plan(std::string_view key, const editor::Document& doc, const editor::Command& command, bool remove,
                       const render::MapViewport& viewport, render::Rect clip, const render::MapPaint& paint) {
  // The key alone decides whether the old picture is kept. Anything that changes the picture, such
  // as document, command, viewport or clip, has to be reflected in it by the caller.
  if (key == key_) return;
  // Stored before the attempt, so a refused or failed command is not tried again on every call
  // with the same key.
  key_.assign(key);
  picture_.reset();
  style_ = remove ? render::GhostStyle::remove : render::GhostStyle::place;
  clip_ = clip;
  try {
    sim::transport::MapLayers after_layers;
    const editor::CommandPreview preview = doc.try_command(command, &after_layers);
    // A refused command, or one that changes no cell, leaves no picture, and paint then draws
    // nothing.
    if (preview.result.refusal != editor::Refusal::none || preview.cells.empty()) return;
    const world::MapData after = map_data(doc, after_layers);
    const world::MapData before = map_data(doc);
    render::GhostPicture picture;
    render::render_ghost_picture(picture, before, after, viewport, render::Magnifier{}, clip, paint);
    picture_ = std::move(picture);
  } catch (const std::exception& e) {
    picture_.reset();
    VLK_LOG_WARN("editor.ui", "ghost preview of {} not drawn: {}", editor::to_string(command), e.what());
  }
}

void EditorGhost::paint(render::Framebuffer8& canvas) {
  // Saved pixels mean the ghost is still on the canvas. Painting again would save the ghost itself
  // as background, and lift could no longer remove it.
  if (!picture_ || picture_->area.empty() || !saved_.empty()) return;
  render::draw_ghost(canvas, *picture_, style_, mixer_ ? &*mixer_ : nullptr, render::PaintRegion(clip_), saved_);
}

void EditorGhost::lift(render::Framebuffer8& canvas) { saved_.restore(canvas); }

// Leaves the saved pixels alone, so a ghost still on the canvas can be lifted afterwards. The
// empty key makes the next plan with a real key start afresh.
void EditorGhost::clear() {
  key_.clear();
  picture_.reset();
}

world::MapData map_data(const editor::Document& doc, const sim::transport::MapLayers& layers) {
  // Starts from the document's own files, so whatever the layers do not replace below keeps the
  // document's content.
  world::MapFiles files = detail::document_files(doc);
  files.mb = layers.mb;
  files.mr = u16_le(layers.mr);
  files.mh = layers.mh;
  files.ma = layers.ma;
  files.dc = u16_le(layers.dc);
  files.dr = layers.dr;
  files.pieces = layers.pieces;
  // An extended catalogue (rows beyond DB.DAT's 512, or counters of its own) comes whole with its
  // type layer; otherwise the rows are cut to what the document's DB.DAT holds.
  if (layers.extended()) {
    files.db = layers.db;
    files.mx = layers.mx;
  } else {
    // The smaller size also keeps the copy from reading past the end of the layers' rows.
    const std::size_t keep = std::min(layers.db.size(), files.db.size());
    files.db.assign(layers.db.begin(), layers.db.begin() + static_cast<std::ptrdiff_t>(keep));
  }
  return world::MapData::from_files(std::move(files), doc.av().name());
}

}  // namespace vlk::editor_ui
