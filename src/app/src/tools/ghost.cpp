// Planning, painting and lifting the ghost of a planned construction.
#include <vlk/app/tools/ghost.hpp>

#include <utility>
#include <variant>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/reservations.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::app::tools {
namespace {

using render::GhostStyle;
using sim::cmd::Reason;

// A preview can come back without any changed pixels; callers treat such an empty picture as no
// picture and go on to the next choice.
bool has_area(const render::GhostPicture& picture) { return picture.area.w >= 1 && picture.area.h >= 1; }

// The footprint pixels inside the clip, in their order.
std::vector<render::Point> inside(std::vector<render::Point> pixels, const render::Rect& clip) {
  std::erase_if(pixels, [&](const render::Point& p) { return !clip.contains(p); });
  return pixels;
}

// The building a building command places, as the city model asks for it.
std::optional<sim::city::BuildingRequest> sketch_request(const sim::cmd::Command& command) {
  // The lambda is instantiated for every command type, so the branch has to be chosen at compile
  // time: only these three are read for the fields copied below. Any other command gives nullopt,
  // which ends building_sketch_preview before the city is copied.
  return std::visit(
      [](const auto& c) -> std::optional<sim::city::BuildingRequest> {
        using T = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<T, sim::cmd::BuildingPlace> || std::is_same_v<T, sim::cmd::BuildingReplace> ||
                      std::is_same_v<T, sim::cmd::BuildingReserve>) {
          sim::city::BuildingRequest r;
          r.tool = c.tool;
          r.variant = c.variant;
          r.group = c.group;
          r.storeys = c.storeys;
          r.remove = false;
          r.x = c.x;
          r.ys = c.ys;
          r.view_level = c.view_level;
          return r;
        } else {
          return std::nullopt;
        }
      },
      command);
}

}  // namespace

// Runs the sketch on copies inside the callback of preview_network, so the live city and state
// stay as they are. The picture is returned only if the sketch was accepted and changed something;
// nullopt tells plan_ghost to fall back to tinting the footprint.
std::optional<MapPreview> building_sketch_preview(WindowContext& ctx, const sim::cmd::Command& command,
                                                  render::Rect clip) {
  const std::optional<sim::city::BuildingRequest> request = sketch_request(command);
  if (!request) return std::nullopt;
  const sim::city::City* city = ctx.city_model();
  const sim::GameState* state = ctx.game_state();
  if (city == nullptr || state == nullptr) return std::nullopt;
  // Set from inside the callback, so it stays false if the callback does not run.
  bool built = false;
  const auto change = [&](sim::transport::Network& network) {
    // Copies that point at the network copy and draw no random numbers of the live game.
    sim::city::City city_copy = *city;
    city_copy.net = &network;
    city_copy.rng = nullptr;
    sim::GameState state_copy = *state;
    const sim::city::BuildingResult r = sim::city::building_sketch(city_copy, state_copy, *request);
    built = r.code == 0 && r.message.a == 0 && !r.refused_cash;
  };
  std::optional<MapPreview> preview = ctx.preview_network(change, clip);
  if (built && preview && has_area(*preview)) return preview;
  VLK_LOG_TRACE("app", "ghost preview: no sketch of {} ({})", sim::cmd::to_string(command),
                built ? "no picture" : "refused");
  return std::nullopt;
}

// Picks the picture in a fixed order. An accepted command shows its own preview; a refused one
// tries the preview made with the second argument true, then the building sketch, and last the
// tinted footprint. The style tells accepted from refused whichever picture is used.
std::optional<GhostPlan> plan_ghost(WindowContext& ctx, const sim::cmd::Command& command, bool remove,
                                    std::vector<render::Point> pixels, render::Rect clip) {
  if (!ctx.ghost_preview()) return std::nullopt;
  std::optional<MapPreview> pm = ctx.preview_map(command, false, clip);
  if (!pm) return std::nullopt;
  GhostPlan plan;
  plan.clip = clip;
  const bool accepted = pm->result.reason == Reason::none;
  // A reservation takes its picture from the sketch even when accepted; the check only chooses the
  // style. Accepted but without a sketch, it gives place_faint with tinted pixels.
  if (std::holds_alternative<sim::cmd::BuildingReserve>(command)) {
    plan.style = accepted ? GhostStyle::place_faint : GhostStyle::place_refused;
    if (std::optional<MapPreview> sketch = building_sketch_preview(ctx, command, clip)) {
      plan.preview = std::move(*sketch);
    } else {
      plan.tint = inside(std::move(pixels), clip);
    }
    return plan;
  }
  if (accepted) {
    plan.style = remove ? GhostStyle::remove : GhostStyle::place;
    // pm is moved from only here, and this path returns, so the trace at the end can still read
    // its result.
    plan.preview = std::move(*pm);
    return plan;
  }
  plan.style = remove ? GhostStyle::remove_refused : GhostStyle::place_refused;
  std::optional<MapPreview> free = ctx.preview_map(command, true, clip);
  if (free && free->result.reason == Reason::none && has_area(*free)) {
    plan.preview = std::move(*free);
  } else if (std::optional<MapPreview> sketch = building_sketch_preview(ctx, command, clip)) {
    plan.preview = std::move(*sketch);
  } else {
    plan.tint = inside(std::move(pixels), clip);
  }
  VLK_LOG_TRACE("app", "ghost preview: {} refused ({}), picture {}", sim::cmd::name(command),
                sim::cmd::reason_name(pm->result.reason), !plan.preview.area.empty());
  return plan;
}

// Cuts the tool window and the overlays out of the clip, so that painting on the map does not run
// over them.
render::PaintRegion map_paint_region(WindowContext& ctx, render::Rect clip, render::Rect exclude) {
  render::PaintRegion region(clip);
  region.cut(exclude);
  const std::vector<render::Rect> overlays = ctx.ui_overlay_rects();
  region.cut(overlays);
  return region;
}

// Keeps the mixer until the screen palette differs from the one it was built with. The pointer
// leads into mixer_, so it must not be held across a later call, which may rebuild it. Without a
// palette the painters are handed null.
render::PaletteMixer* GhostOverlay::mixer(WindowContext& ctx) {
  const formats::Palette* palette = ctx.screen_palette();
  if (palette == nullptr) return nullptr;
  if (!mixer_ || !(mixer_palette_ == *palette)) {
    mixer_.emplace(*palette);
    mixer_palette_ = *palette;
  }
  return &*mixer_;
}

void GhostOverlay::paint_picture(WindowContext& ctx) {
  // Saved pixels mean the ghost is already on the screen. Painting again would save ghost pixels
  // as if they were the map beneath.
  if (!plan_ || !picture_.empty()) return;
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  render::Framebuffer8& fb = desktop.canvas().framebuffer();
  const render::PaintRegion region = map_paint_region(ctx, plan_->clip, plan_->exclude);
  render::PaletteMixer* colours = mixer(ctx);
  render::draw_ghost(fb, plan_->preview, plan_->style, colours, region, picture_);
  render::tint_points(fb, plan_->tint, colours, region, picture_, false);
  render::tint_points(fb, plan_->warn, colours, region, picture_, true);
}

// The overlays are asked for afresh, since they may have moved after painting; pixels under them
// now are not written back. The plan stays, which lets show_reservations repaint the ghost without
// planning it again.
void GhostOverlay::lift_picture(WindowContext& ctx) {
  if (picture_.empty()) return;
  ui::Desktop& desktop = ctx.desktop();
  const ui::CursorPause pause(desktop);
  const std::vector<render::Rect> overlays = ctx.ui_overlay_rects();
  picture_.restore_outside(desktop.canvas().framebuffer(), overlays);
}

// Writes nothing to the screen. A ghost still showing must be lifted first, or its pixels stay
// there with nothing left to restore them from.
void GhostOverlay::forget() {
  plan_.reset();
  picture_ = render::SavedPixels{};
}

}  // namespace vlk::app::tools
