/*
 * Turns mouse strokes and panel settings into terrain edits and works out which cells an edit
 * would touch. A stroke runs start(), then next() for the cells the brush reaches, then finish();
 * outside a stroke next() gives nothing. Both next() and preview() get their edit from edit_at(),
 * so a preview during a stroke matches the edit the stroke makes. Heights count quarter levels,
 * four to a level, with normal land at 12. The preview is cached and rebuilt only when the
 * document or the edit changes.
 */
#include <vlk/editor_ui/tools/terrain.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include <fmt/format.h>

#include <imgui.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/fit.hpp>

namespace vlk::editor_ui {

namespace tt::terrain {

// Indexed by level, which is a height divided by 4: entry 3 is height 12. Higher levels have no
// entry and are named as hills.
inline constexpr std::array<UiText, 4> kLevelNames{{
    {"Meeresgrund", "Sea floor"},
    {"Tiefes Ufer", "Deep shore"},
    {"Ufer", "Shore"},
    {"Normales Land", "Normal land"},
}};
inline constexpr UiText kHill{"Hügel", "Hill"};

// The panel casts the index to editor::TerrainOp, so the order must match the values of that enum,
// or a label would select the wrong tool.
inline constexpr std::array<UiText, 6> kOpTexts{{
    {"Heben", "Raise"},
    {"Senken", "Lower"},
    {"Einebnen", "Level"},
    {"Glätten", "Smooth"},
    {"Höhe setzen", "Set height"},
    {"Wasser", "Water"},
}};
// In quarter levels: 4 is one full level, 8 is two. Paired with kStrengthNames by index.
inline constexpr std::array<int, 3> kStrengthSteps{1, 4, 8};
inline constexpr std::array<UiText, 3> kStrengthNames{{{"sanft", "gentle"}, {"mittel", "medium"}, {"stark", "strong"}}};
// A lower corner height means deeper water, so the steps fall: 8, 4 and 0 are levels 2, 1 and 0.
// Paired with kWaterNames by index.
inline constexpr std::array<int, 3> kWaterSteps{8, 4, 0};
inline constexpr std::array<UiText, 3> kWaterNames{{{"flach", "shallow"}, {"tief", "deep"}, {"sehr tief", "very deep"}}};

inline constexpr UiText kHeightQuarters{"Höhe (Viertelebenen)", "Height (quarter levels)"};
inline constexpr UiText kWaterCorner{"Wassertiefe: Eckhöhe", "Water: corner height"};
inline constexpr UiText kStrengthQuarters{"Stärke (Viertelebenen)", "Strength (quarter levels)"};
inline constexpr UiText kHeight{"Höhe", "Height"};
inline constexpr UiText kNormalLand{"Normales Land ist Ebene 3.", "Normal land is level 3."};
inline constexpr UiText kLakeSea{"See / Meer", "Lake / sea"};
inline constexpr UiText kStrength{"Stärke", "Strength"};
inline constexpr UiText kSmoothHill{"Hügel glätten", "Smooth hill"};
inline constexpr UiText kSmoothTip{
    "Hebt und senkt als sanfter Hügel mit gleichmäßigen Hängen statt einer Stufe. Je größer der Pinsel, desto "
    "flacher der Hang.",
    "Raises and lowers as a gentle hill with even slopes instead of one step. The larger the brush, the flatter the "
    "slope."};
inline constexpr UiText kHint{
    "Linke Taste: Werkzeug, rechte Taste: Heben und Senken vertauscht. Ein Strich ist ein Rückgängig-Schritt. Zellen "
    "mit Gleisen oder Gebäuden bleiben unverändert (rot).",
    "Left button: the tool, right button: raise and lower swapped. A stroke is one undo step. Cells with tracks or "
    "buildings keep their heights (red)."};

}  // namespace tt::terrain

namespace {

constexpr int kSide = sim::transport::MapLayers::kSide;

const char* pick(const UiText& text, Lang lang) noexcept { return lang == Lang::de ? text.de : text.en; }

bool on_map(int x, int y) noexcept { return x >= 0 && x < kSide && y >= 0 && y < kSide; }

// The corner height (low 6 bits of MH) of a cell, coordinates clamped into the map.
int cell_height(const sim::transport::MapLayers& map, int x, int y) {
  const auto i = static_cast<std::size_t>(std::clamp(y, 0, kSide - 1)) * kSide +
                 static_cast<std::size_t>(std::clamp(x, 0, kSide - 1));
  // Higher bits are masked off, as they are not part of the height: 0x4C reads as 12.
  return map.mh[i] & 0x3F;
}

bool swaps(editor::TerrainOp op) noexcept { return op == editor::TerrainOp::raise || op == editor::TerrainOp::lower; }

editor::TerrainOp swapped(editor::TerrainOp op) noexcept {
  if (op == editor::TerrainOp::raise) return editor::TerrainOp::lower;
  if (op == editor::TerrainOp::lower) return editor::TerrainOp::raise;
  return op;
}

}  // namespace

std::string terrain_level_name(int level, Lang lang) {
  if (level >= 0 && level < static_cast<int>(tt::terrain::kLevelNames.size())) {
    return pick(tt::terrain::kLevelNames[static_cast<std::size_t>(level)], lang);
  }
  // Hills count from the first level above normal land: level 4 is hill 1, level 15 is hill 12.
  return fmt::format("{} {}", pick(tt::terrain::kHill, lang), level - 3);
}

// The swap holds only while a stroke runs; between strokes this is the op as set in the panel.
editor::TerrainOp TerrainTool::effective_op() const noexcept {
  return stroke_ && secondary_ ? swapped(settings_.op) : settings_.op;
}

// Fixes the height that the level op uses for the whole stroke, so the target does not drift as
// the stroke changes the ground under it.
void TerrainTool::start(const editor::Document& doc, render::Point cell, bool secondary) {
  stroke_ = true;
  secondary_ = secondary;
  applied_.clear();
  // Off the map there is no cell to read, so the height of normal land, 3 levels of 4 quarters, is
  // used.
  level_height_ = on_map(cell.x, cell.y) ? cell_height(doc.map(), cell.x, cell.y) : 12;
  VLK_LOG_DEBUG("editor.ui", "terrain stroke {} at ({}, {}), level height {}", editor::terrain_op_name(effective_op()),
                cell.x, cell.y, level_height_);
}

// A cell counts once per stroke, so dragging back over it does not raise it twice. Only the centre
// cell is compared: overlapping brushes of neighbouring cells still apply again, and a new radius
// does not make an old cell count as new.
std::optional<editor::TerrainEdit> TerrainTool::next(render::Point cell, int radius) {
  if (!stroke_ || std::find(applied_.begin(), applied_.end(), cell) != applied_.end()) return std::nullopt;
  applied_.push_back(cell);
  return edit_at(cell, radius);
}

void TerrainTool::finish() noexcept {
  stroke_ = false;
  secondary_ = false;
  applied_.clear();
}

// Read this before finish(): in a right-button stroke with raise selected it names lower, but once
// the stroke flags are cleared it names raise again.
std::string TerrainTool::stroke_label() const {
  return fmt::format("terrain {}", editor::terrain_op_name(effective_op()));
}

editor::TerrainEdit TerrainTool::edit_at(render::Point cell, int radius) const {
  editor::TerrainOp op = settings_.op;
  std::int32_t height = settings_.height;
  // Only raise and lower react to the right button. Level and water take their own heights in the
  // other branches and act the same with both buttons.
  if (stroke_ && secondary_ && swaps(op)) {
    op = swapped(op);
  } else if (op == editor::TerrainOp::level) {
    height = level_height_;
  } else if (op == editor::TerrainOp::water) {
    height = settings_.water_height;
  }
  editor::TerrainEdit edit;
  edit.tool = std::string(editor::terrain_op_name(op));
  edit.x = cell.x;
  edit.y = cell.y;
  // Radius and strength are forced into range here, so a caller may pass any radius. The height is
  // passed on unclamped.
  edit.radius = std::clamp(radius, 0, editor::terrain::kMaxRadius);
  edit.strength = std::clamp(settings_.strength, 1, editor::terrain::kMaxStrength);
  edit.height = height;
  edit.smooth = swaps(op) && settings_.smooth_slopes ? 1 : 0;
  return edit;
}

// Returns a reference to the cached result, which a later call may overwrite; copy it to keep it.
const TerrainPreview& TerrainTool::preview(const editor::Document& doc, render::Point cell, int radius) {
  editor::TerrainEdit edit = edit_at(cell, radius);
  // Hovering shows the level that a stroke starting here would flatten to.
  if (!stroke_ && edit.tool == editor::terrain_op_name(editor::TerrainOp::level)) {
    // Between strokes level_height_ still holds the value of an earlier stroke, so it is replaced
    // by the height under the mouse.
    edit.height = cell_height(doc.map(), cell.x, cell.y);
  }
  // The key covers every field that edit_at() sets. A field added there needs a place here too, or
  // a stale preview would be returned.
  std::string key = fmt::format("{} {} {} {} {} {} {}", edit.tool, edit.x, edit.y, edit.radius, edit.strength,
                                edit.height, edit.smooth);
  if (doc.state_hash() == cache_hash_ && key == cache_edit_) return cache_;

  cache_hash_ = doc.state_hash();
  cache_edit_ = std::move(key);
  cache_ = TerrainPreview{};
  // Counts rebuilds only; a cache hit has already returned.
  ++plans_;

  // Cells already listed as brush, follower or blocked point.
  std::vector<bool> listed(static_cast<std::size_t>(kSide) * kSide, false);
  // Neither helper checks bounds, so a point must be on the map before it is passed in.
  const auto mark = [&listed](int x, int y) { listed[static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)] = true; };
  const auto is_listed = [&listed](int x, int y) {
    return listed[static_cast<std::size_t>(y) * kSide + static_cast<std::size_t>(x)];
  };

  for (const editor::terrain::GridPoint& p : editor::terrain::brush(edit.x, edit.y, edit.radius)) {
    cache_.brush.push_back({p.x, p.y});
    mark(p.x, p.y);
  }
  const editor::terrain::Plan plan = editor::terrain::plan(doc.map(), edit);
  cache_.ok = plan.ok();
  cache_.message = plan.message;
  // Blocked points are listed even if the brush already holds them. Marking them keeps them out of
  // the follow list, so this loop has to run before the next one.
  for (const editor::terrain::GridPoint& p : plan.blocked) {
    cache_.blocked.push_back({p.x, p.y});
    if (on_map(p.x, p.y)) mark(p.x, p.y);
  }
  for (const editor::terrain::HeightChange& change : plan.changes) {
    // A changed point is a corner of several cells. The 3 by 3 block around it is tested, for (10,
    // 10) the cells 9 to 11 both ways, and those with the point as a corner are kept: their shape
    // changes although the brush does not cover them.
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = change.point.x + dx;
        const int y = change.point.y + dy;
        if (!on_map(x, y) || is_listed(x, y)) continue;
        const auto corners = editor::terrain::cell_corners(x, y);
        if (std::find(corners.begin(), corners.end(), change.point) == corners.end()) continue;
        cache_.follow.push_back({x, y});
        // Marked at once, because another changed corner can belong to the same cell, which would
        // then be listed twice.
        mark(x, y);
      }
    }
  }
  return cache_;
}

// ---- panel ----

void TerrainTool::ui_panel(Lang lang, bool expert) {
  using namespace tt::terrain;
  for (std::size_t i = 0; i < kOpTexts.size(); ++i) {
    // Odd entries join the line of the one before, which gives pairs such as raise and lower where
    // the width allows.
    if (i % 2 == 1) same_line_if_fits(radio_width(pick(kOpTexts[i], lang)));
    const auto op = static_cast<editor::TerrainOp>(i);
    if (ImGui::RadioButton(pick(kOpTexts[i], lang), settings_.op == op)) settings_.op = op;
  }
  if (!expert) {
    ui_simple(lang);
    return;
  }
  switch (settings_.op) {
    case editor::TerrainOp::set:
      ImGui::SliderInt(fit_label(pick(kHeightQuarters, lang)).c_str(), &settings_.height, 0,
                       editor::terrain::kMaxHeight, "%d");
      break;
    case editor::TerrainOp::water:
      ImGui::SliderInt(fit_label(pick(kWaterCorner, lang)).c_str(), &settings_.water_height, 0,
                       editor::terrain::kMaxWaterHeight);
      break;
    case editor::TerrainOp::raise:
    case editor::TerrainOp::lower:
    case editor::TerrainOp::smooth:
      ImGui::SliderInt(fit_label(pick(kStrengthQuarters, lang)).c_str(), &settings_.strength, 1,
                       editor::terrain::kMaxStrength);
      ui_smooth_toggle(lang);
      break;
    // Nothing to set: the height comes from the cell where the stroke starts.
    case editor::TerrainOp::level:
      break;
  }
  ImGui::TextWrapped("%s", pick(kHint, lang));
}

void TerrainTool::ui_simple(Lang lang) {
  using namespace tt::terrain;
  switch (settings_.op) {
    case editor::TerrainOp::set: {
      // Integer division rounds down, so a height of 14 shows as level 3. The setting stays 14
      // until an entry is picked, which writes a multiple of 4.
      const int shown = std::clamp(settings_.height / 4, 0, 15);
      if (ImGui::BeginCombo(fit_label(pick(kHeight, lang)).c_str(), terrain_level_name(shown, lang).c_str())) {
        for (int level = 0; level <= 15; ++level) {
          ImGui::PushID(level);
          if (ImGui::Selectable(terrain_level_name(level, lang).c_str(), level == shown)) settings_.height = 4 * level;
          ImGui::PopID();
        }
        ImGui::EndCombo();
      }
      wrapped_disabled(pick(kNormalLand, lang));
      break;
    }
    case editor::TerrainOp::water:
      ImGui::TextUnformatted(pick(kLakeSea, lang));
      for (std::size_t i = 0; i < kWaterSteps.size(); ++i) {
        same_line_if_fits(radio_width(pick(kWaterNames[i], lang)));
        // No button is lit for a height between the steps, such as 6 from the expert slider.
        if (ImGui::RadioButton(pick(kWaterNames[i], lang), settings_.water_height == kWaterSteps[i])) {
          settings_.water_height = kWaterSteps[i];
        }
      }
      break;
    case editor::TerrainOp::level:
      break;
    case editor::TerrainOp::raise:
    case editor::TerrainOp::lower:
    case editor::TerrainOp::smooth:
      ImGui::TextUnformatted(pick(kStrength, lang));
      for (std::size_t i = 0; i < kStrengthSteps.size(); ++i) {
        same_line_if_fits(radio_width(pick(kStrengthNames[i], lang)));
        if (ImGui::RadioButton(pick(kStrengthNames[i], lang), settings_.strength == kStrengthSteps[i])) {
          settings_.strength = kStrengthSteps[i];
        }
      }
      ui_smooth_toggle(lang);
      break;
  }
  ImGui::TextWrapped("%s", pick(kHint, lang));
}

void TerrainTool::ui_smooth_toggle(Lang lang) {
  // The smooth op shares the strength control with raise and lower but has no hill option, so it
  // leaves here.
  if (!swaps(settings_.op)) return;
  fit_checkbox(pick(tt::terrain::kSmoothHill, lang), &settings_.smooth_slopes);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", pick(tt::terrain::kSmoothTip, lang));
}

}  // namespace vlk::editor_ui
