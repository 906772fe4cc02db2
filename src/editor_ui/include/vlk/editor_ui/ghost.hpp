#pragma once
// The editor's ghost: what a click would change, shown before the click. A planned command is run
// dry on a copy of the map layers, the map is painted before and after it, and the part that
// changes is kept as a picture; painting puts that picture over the editor's canvas (half mixed
// through the palette, or dithered without one) and remembers every pixel it overwrote, so that
// lifting restores the canvas exactly.
//
// Planning is keyed: the caller builds a key that changes whenever the command or the view it
// depends on changes, and a plan with the key of the last one does nothing, so a pointer that
// stands still costs nothing.
#include <optional>
#include <string>
#include <string_view>

#include <vlk/editor/commands.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/ghost.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/sim/transport/map_layers.hpp>
#include <vlk/world/map_data.hpp>

namespace vlk::editor {
class Document;
}

namespace vlk::editor_ui {

class EditorGhost {
 public:
  // Mixes colours through the palette when one is given; without one the ghost dithers.
  explicit EditorGhost(const formats::Palette* palette);

  // Plans the picture of `command` on the document as seen through `viewport`, kept inside `clip`;
  // `paint` draws a map picture as the editor view does. Nothing happens when `key` equals the
  // last key. A refused command, one that changes no cell or one whose preview fails leaves no
  // picture (a failure is logged); it is not tried again until the key changes.
  void plan(std::string_view key, const editor::Document& doc, const editor::Command& command, bool remove,
            const render::MapViewport& viewport, render::Rect clip, const render::MapPaint& paint);
  // Draws the planned picture over the canvas, once until the next `lift`.
  void paint(render::Framebuffer8& canvas);
  // Puts back what the last paint overwrote.
  void lift(render::Framebuffer8& canvas);
  // Forgets the key and the picture. Painted pixels stay saved: lift before clearing.
  void clear();

  const std::string& key() const noexcept { return key_; }
  const std::optional<render::GhostPicture>& picture() const noexcept { return picture_; }
  render::GhostStyle style() const noexcept { return style_; }
  // Whether a paint is on the canvas (pixels are saved for the next lift).
  bool painted() const noexcept { return !saved_.empty(); }

 private:
  std::optional<render::PaletteMixer> mixer_;
  std::string key_;
  std::optional<render::GhostPicture> picture_;
  render::GhostStyle style_ = render::GhostStyle::place;
  render::Rect clip_{};
  render::SavedPixels saved_;
};

// The document's map data (see map_data of the view) with its map layers replaced by `layers`:
// cell layers, catalogue counters, track rows and piece layer. An extended catalogue in the
// layers brings its rows and type layer whole; otherwise the layers' rows are cut to the
// document's DB.DAT length. Vehicles, game state and name stay the document's.
world::MapData map_data(const editor::Document& doc, const sim::transport::MapLayers& layers);

}  // namespace vlk::editor_ui
