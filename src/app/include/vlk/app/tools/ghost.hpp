#pragma once
// The ghost of a planned construction: while a construction tool hovers over the map, a
// see-through picture of what the command would change is painted over the map view, coloured
// by whether the command would be accepted. `plan_ghost` plans the picture, `GhostOverlay` keeps,
// paints and lifts it; every painted pixel is saved, so lifting gives the screen back.
#include <optional>
#include <vector>

#include <vlk/app/windows/window_context.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/ghost.hpp>
#include <vlk/render/overlay.hpp>
#include <vlk/sim/commands/command.hpp>

namespace vlk::app::tools {

struct GhostPlan {
  MapPreview preview;  // an empty area: no picture (then the result's index is -1)
  render::GhostStyle style = render::GhostStyle::place;
  std::vector<render::Point> tint;  // screen pixels tinted in the normal tint
  std::vector<render::Point> warn;  // screen pixels tinted in amber
  render::Rect clip{};              // the map view the picture may cover
  render::Rect exclude{};           // a rectangle it must not cover (the tool window; set by the caller)
};

// The ghost of a command; none with the preview setting off or when the game gives no preview.
// `pixels` are the screen pixels of the command's footprint cells, tinted when no picture is found.
std::optional<GhostPlan> plan_ghost(WindowContext& ctx, const sim::cmd::Command& command, bool remove,
                                    std::vector<render::Point> pixels, render::Rect clip);
// The picture of a building command's building drawn on a copy of the game, also where the
// command itself would be refused; none for other commands and when no building is drawn.
std::optional<MapPreview> building_sketch_preview(WindowContext& ctx, const sim::cmd::Command& command,
                                                  render::Rect clip);
// The clip without the exclude rectangle and without the interface over the map.
render::PaintRegion map_paint_region(WindowContext& ctx, render::Rect clip, render::Rect exclude);

class GhostOverlay {
 public:
  // Replaces the plan; the caller lifts a painted picture first.
  void set(std::optional<GhostPlan> plan) { plan_ = std::move(plan); }
  const std::optional<GhostPlan>& plan() const { return plan_; }
  bool painted() const { return !picture_.empty(); }

  // Paints the plan's picture and tints into the map view, once until it is lifted.
  void paint_picture(WindowContext& ctx);
  // Puts back the pixels the picture replaced, except inside the interface over the map (which
  // the interface has redrawn).
  void lift_picture(WindowContext& ctx);
  // Drops the plan and the saved pixels without touching the screen.
  void forget();
  // The colour mixer of the screen palette, kept until the palette changes; null without one.
  render::PaletteMixer* mixer(WindowContext& ctx);

 private:
  std::optional<GhostPlan> plan_;
  render::SavedPixels picture_;
  std::optional<render::PaletteMixer> mixer_;
  formats::Palette mixer_palette_{};  // the palette `mixer_` was built from
};

}  // namespace vlk::app::tools
