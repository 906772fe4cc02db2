#pragma once
// True-colour composition of one frame in HD mode. The 8-bit canvas is converted with the frame's
// palettes; wherever the canvas still shows exactly what the HD map or an HD picture replaces, its
// alpha is 0 so that the HD art shows through. The HD map and the HD pictures are kept as their own
// true-colour images, and on demand merged into one flat image at the presentation scale, rebuilt
// only in the 16 x 16 tiles that changed. Like the plain conversion, the composition is kept
// between frames: only the canvas rows that changed are converted and marked again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vlk/app/gamedata/art_source.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/changed_parts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/hd_canvas.hpp>
#include <vlk/render/hd_map.hpp>
#include <vlk/render/magnifier.hpp>
#include <vlk/render/presentation.hpp>
#include <vlk/ui/layers.hpp>

namespace vlk::app {

// The main map view drawn with HD sprites, as the application hands it over for a present.
struct HdMapLayer {
  const render::HdCanvas* canvas = nullptr;
  // The 8-bit map view exactly as drawn together with the HD canvas (map-view sized).
  const render::Framebuffer8* snapshot = nullptr;
  // Where the map view lies on the canvas and its magnification; {empty, 1} without a map layer.
  render::Magnifier magnifier{};
  // The palette the HD sprites were matched against.
  const formats::Palette* reference = nullptr;
  std::uint64_t version = 0;
  // The HD map, for its change history; null when unknown.
  const render::HdMap* history = nullptr;
};

// What the application hands to the shell for one present.
struct HdFrame {
  // The tag of every canvas pixel (0 plain, 1 the map view, 2 + i picture placement i); null when
  // HD mode is off.
  ui::LayerPlane* plane = nullptr;
  HdMapLayer map{};
  // The HD picture scale to use; 1 for none.
  std::int32_t picture_scale = 1;
};

// The palettes of one frame: the base palette, and a window palette that applies inside its areas.
struct FramePalettes {
  const formats::Palette* base = nullptr;
  const formats::Palette* window = nullptr;
  std::vector<render::Rect> window_areas;
};

// One HD layer for a presenter that draws the layers itself; `version` changes with the image.
struct PresentedLayer {
  const render::Rgba32Image* image = nullptr;
  std::uint64_t version = 0;
  render::Rect dest{};
  render::Rect clip{};
  bool blend = false;
};

class HdComposer {
 public:
  static constexpr std::int32_t kFlatTile = 16;

  // The art source gives the HD pictures and the art generation; without one every frame is the
  // plain 8-bit frame in true colour.
  explicit HdComposer(ArtSource* art = nullptr) : art_(art) {}
  void set_art(ArtSource* art) { art_ = art; }

  // Converts the canvas into `out` (alpha 0 exactly where HD art shows, 255 elsewhere) and brings
  // the HD map and picture layers up to date. `out` is kept from the last compose into it: only
  // the parts whose canvas pixels, tags or map snapshot changed are converted and marked again,
  // the whole after a change of size, palettes, layers or placements. Returns the parts of `out`
  // written (bands of rows; the whole canvas when all of it was), empty when nothing changed.
  // Without a base palette nothing happens and nothing is listed.
  const std::vector<render::Rect>& compose(const render::Framebuffer8& canvas, const HdFrame& frame,
                                           const FramePalettes& palettes, render::Rgba32Image& out);
  // The next compose writes `out` whole (call it when the image was written by anything else).
  void forget_picture() noexcept {
    converter_.reset();
    marked_ = false;
  }
  // Merges the layers under the composed canvas at `scale` (0 or less counts as 1) into the flat
  // image and returns it; `changed` receives the rebuilt rectangles of the flat image. The picture
  // of the last compose is looked at only in the parts that compose listed.
  const render::Rgba32Image& flatten(const render::Rgba32Image& canvas, std::int32_t scale,
                                     std::vector<render::Rect>& changed);
  // The HD layers as separate images for an integer, unsmoothed presentation; else empty.
  std::vector<PresentedLayer> layers(const render::Presentation& where) const;

  const render::Rgba32Image& window_picture() const { return flat_; }
  bool has_map() const { return map_on_; }
  bool has_pictures() const { return pictures_on_; }
  // Canvas pixels of the last compose where HD art shows.
  std::size_t hd_pixels() const { return hd_pixels_; }
  const render::Rgba32Image& map_image() const { return map_rgba_; }
  const render::Rgba32Image& picture_image() const { return ui_rgba_; }
  std::uint64_t map_updates() const { return map_out_; }
  std::uint64_t picture_updates() const { return ui_out_; }

 private:
  void update_map(const HdMapLayer& m, const formats::Palette& base);
  void update_pictures(const render::Framebuffer8& canvas, ui::LayerPlane& plane, std::int32_t k,
                       const FramePalettes& palettes, bool palette_changed);
  // Marks the HD pixels of canvas row y from x0 to x1 (alpha 0 where HD art shows; the row's
  // alpha is 255 there beforehand).
  void mark_row(const render::Framebuffer8& canvas, const HdFrame& frame, render::Rgba32Image& out, std::int32_t y,
                std::int32_t x0, std::int32_t x1);
  // Brings the marks up to date: everything when `whole`, else the converted parts and the rows
  // whose tags or map snapshot changed; lists what it wrote in changes_.
  void mark(const render::Framebuffer8& canvas, const HdFrame& frame, render::Rgba32Image& out, bool whole);
  void build_pictures(const render::Framebuffer8& canvas, const ui::LayerPlane& plane, const FramePalettes& palettes,
                      render::Rect rect, bool full);
  void flatten_rect(const render::Rgba32Image& canvas, render::Rect r);
  void add_dirty(render::Rect r) { flat_dirty_.push_back(r); }

  ArtSource* art_ = nullptr;

  bool map_on_ = false;
  render::Rgba32Image map_rgba_;
  std::uint64_t map_version_ = 0;
  std::uint64_t map_out_ = 0;
  render::Magnifier map_magnifier_{};
  std::int32_t map_scale_ = 1;
  formats::Palette map_palette_{};
  const formats::Palette* map_reference_ = nullptr;

  bool pictures_on_ = false;
  render::Rgba32Image ui_rgba_;
  std::int32_t ui_scale_ = 1;
  std::uint64_t ui_out_ = 0;
  std::uint64_t art_generation_ = 0;
  std::vector<ArtSource::HdPicture> by_tag_;
  std::vector<std::uint16_t> last_tags_;
  const ui::LayerPlane* last_plane_ = nullptr;
  const ui::LayerPlane* frame_plane_ = nullptr;
  std::uint64_t plane_generation_ = 0;

  formats::Palette last_base_{};
  formats::Palette last_window_{};
  std::vector<render::Rect> last_areas_;
  bool last_window_on_ = false;
  bool have_last_ = false;
  std::size_t hd_pixels_ = 0;

  render::Rgba32Image flat_;
  std::int32_t flat_scale_ = 0;
  bool flat_all_ = true;
  bool flattened_ = false;
  std::vector<render::Rect> flat_dirty_;
  std::vector<std::uint8_t> flat_tiles_;
  std::vector<std::int32_t> flat_pic_cols_;
  std::vector<std::int32_t> flat_map_cols_;
  std::vector<std::uint8_t> last_canvas_;

  // The kept composition: the conversion of the changed rows, and what the marks were made from.
  render::RegionPartConverter converter_;
  std::vector<render::Rect> changes_;
  const render::Rgba32Image* composed_ = nullptr;
  bool marked_ = false;
  struct MarkKey {
    render::Size canvas{};
    bool map_on = false;
    render::Rect view{};
    std::int32_t factor = 1;
    render::Size snapshot{};
    const ui::LayerPlane* plane = nullptr;
    std::uint64_t plane_generation = 0;
    std::vector<std::uint8_t> hd_tags;  // 1 for each tag with an HD picture
    bool operator==(const MarkKey&) const = default;
  };
  MarkKey mark_key_;
  std::vector<std::uint16_t> mark_tags_;
  std::vector<std::uint8_t> mark_snapshot_;
  std::vector<std::uint8_t> remark_rows_;
  std::vector<std::uint8_t> snapshot_rows_;
  std::vector<std::size_t> row_hd_;
};

}  // namespace vlk::app
