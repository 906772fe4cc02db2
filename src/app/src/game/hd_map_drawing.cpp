// HD mode and the main map view drawn with HD art: when HD mode is on (an art source with HD art,
// a Modern canvas presented above scale 1), the scale of the HD sprites for the map, the drawing of
// the main view next to the 8-bit canvas (recorded by the map renderer and replayed into the HD
// map, or drawn straight into the HD canvas), the 8-bit snapshot of what was drawn with it, and the
// record handed to the shell for each present.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <exception>

#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/hd_canvas.hpp>

namespace vlk::app {

namespace {

// What one drawing of the main view draws HD art with. The painter gets the HD canvas directly, or
// the renderer records into the HD map; either is taken back at the end, and a drawing that did
// not finish drops its recording.
class HdTarget {
 public:
  HdTarget(MapPainter* painter, render::MapRenderer* recorder, render::HdMap& map)
      : painter_(painter), recorder_(recorder), map_(map) {}
  HdTarget(const HdTarget&) = delete;
  HdTarget& operator=(const HdTarget&) = delete;
  ~HdTarget() {
    if (painter_ != nullptr) painter_->set_hd(nullptr, nullptr);
    if (recorder_ != nullptr) recorder_->record_hd(nullptr);
    if (!done_ && (painter_ != nullptr || recorder_ != nullptr)) map_.abort();
  }

  void finish() {
    done_ = true;
    if (recorder_ != nullptr) {
      recorder_->record_hd(nullptr);
      map_.finish(*recorder_);
    }
  }

 private:
  MapPainter* painter_;
  render::MapRenderer* recorder_;
  render::HdMap& map_;
  bool done_ = false;
};

}  // namespace

void GameApp::set_presentation_scale(std::int32_t scale) {
  present_scale_ = scale;
  update_hd_mode();
}

void GameApp::update_hd_mode() {
  if (res_.art != nullptr) {
    const std::uint64_t generation = res_.art->generation();
    if (art_generation_ != generation) {
      art_generation_ = generation;
      sprite_scales_ = res_.art->sprite_scales();
      picture_scales_ = res_.art->picture_scales();
    }
  }
  const bool want =
      res_.art != nullptr && !classic() && present_scale_ > 1 && (!sprite_scales_.empty() || !picture_scales_.empty());
  // A changed zoom, magnification or presentation scale asks for another art scale.
  const auto check_scale = [this] {
    if (hd_on_ && on_map() && session_ && map_art_scale() != hd_map_tried_) map_dirty_ = true;
  };
  if (hd_on_ == want) {
    check_scale();
    return;
  }
  hd_on_ = want;
  VLK_LOG_INFO("app", "HD art {} (presentation scale {}, sprite scales {}, picture scales {})", want ? "on" : "off",
               present_scale_, sprite_scales_.size(), picture_scales_.size());
  if (desk_) {
    if (!hd_on_) desk_->canvas().set_layers(nullptr);
    rebuild_desktop();
  }
  check_scale();
}

void GameApp::art_changed() {
  VLK_LOG_INFO("app", "cosmetic mods changed: the {} is drawn again with the new art",
               on_map() ? "map screen" : "title screen");
  // With HD off first, the re-evaluation rebuilds even when HD stays on.
  hd_on_ = false;
  if (desk_) desk_->canvas().set_layers(nullptr);
  update_hd_mode();
  if (desk_) rebuild_desktop();
}

std::int32_t GameApp::map_art_scale() const {
  if (!hd_on_ || !on_map() || zoom_level_.zoom != 1 || sprite_scales_.empty()) return 1;
  const std::int32_t density = std::clamp(zoom_level_.magnify, 1, 3) * present_scale_;
  return render::choose_art_scale(density, sprite_scales_);
}

GameApp::HdDraw GameApp::begin_hd_map(render::Rect area) {
  const std::int32_t k = map_art_scale();
  hd_map_tried_ = k;
  if (k <= 1 || res_.art == nullptr || res_.painter == nullptr) {
    hd_map_scale_ = 1;
    return HdDraw::none;
  }
  try {
    const render::HdSpriteSet* sprites = res_.art->hd_sprites(k);
    if (sprites == nullptr) {
      hd_map_scale_ = 1;
      return HdDraw::none;
    }
    const render::HdMapKey key{area, k, sprites, res_.art->generation()};
    if (render::MapRenderer* recorder = res_.painter->map_renderer()) {
      recorder->record_hd(&hd_map_.begin(key, map_viewport()));
      return HdDraw::recorded;
    }
    hd_map_.reset(key);
    res_.painter->set_hd(&hd_map_.canvas(), sprites);
    return HdDraw::direct;
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "HD map at {}x for {}x{} not possible ({}); the map shows the original art", k, area.w,
                 area.h, e.what());
    hd_map_scale_ = 1;
    return HdDraw::none;
  }
}

void GameApp::end_hd_map(const render::Framebuffer8& source, render::Rect area) {
  const render::Size size{std::max(area.w, 0), std::max(area.h, 0)};
  if (hd_snapshot_.size() != size) hd_snapshot_.resize(size, 0);
  for (std::int32_t y = 0; y < size.h; ++y) {
    const std::int64_t sy = std::int64_t{area.y} + y;
    if (sy < 0 || sy >= source.height()) continue;
    const std::int32_t x0 = static_cast<std::int32_t>(std::clamp<std::int64_t>(-std::int64_t{area.x}, 0, size.w));
    const std::int32_t x1 = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{source.width()} - area.x, x0, size.w));
    const std::span<std::uint8_t> row = hd_snapshot_.row(y);
    const std::span<const std::uint8_t> from = source.row(static_cast<std::int32_t>(sy));
    std::fill(row.begin(), row.begin() + x0, std::uint8_t{0});
    std::copy(from.begin() + (area.x + x0), from.begin() + (area.x + x1), row.begin() + x0);
    std::fill(row.begin() + x1, row.end(), std::uint8_t{0});
  }
  hd_magnifier_ = render::Magnifier{layout_.map_view, zoom_level_.magnify};
  hd_map_scale_ = hd_map_.canvas().scale();
}

void GameApp::draw_map_with_hd(render::Framebuffer8& fb, render::Rect area, bool hd_allowed) {
  if (res_.painter == nullptr || !session_) return;
  const HdDraw hd = hd_allowed ? begin_hd_map(area) : HdDraw::none;
  const render::MapViewport view = map_viewport();
  {
    HdTarget target(hd == HdDraw::direct ? res_.painter : nullptr,
                    hd == HdDraw::recorded ? res_.painter->map_renderer() : nullptr, hd_map_);
    res_.painter->draw(fb, session_->map_data(), view);
    target.finish();
  }
  // The snapshot shows the map as drawn, before any tint.
  if (hd != HdDraw::none) end_hd_map(fb, area);
  tint_overlay(fb, view, 0);
}

HdFrame GameApp::hd_frame() {
  HdFrame f;
  f.map.magnifier = render::Magnifier{{}, 1};
  if (!hd_on_ || !desk_) return f;
  f.plane = &layers_;
  f.picture_scale = render::choose_art_scale(present_scale_, picture_scales_);
  if (on_map() && session_ && hd_map_scale_ > 1 && res_.art != nullptr) {
    const render::HdSpriteSet* sprites = res_.art->hd_sprites(hd_map_scale_);
    f.map = HdMapLayer{&hd_map_.canvas(), &hd_snapshot_, hd_magnifier_,
                       sprites != nullptr ? sprites->reference : nullptr, hd_map_.version(), &hd_map_};
  }
  return f;
}

}  // namespace vlk::app
