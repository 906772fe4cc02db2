/*
 * Keeps the choice of high-rise or settlement with its storey counts, turns it into place and
 * remove commands, and lists the sprites a tower is drawn with. choose() and the panel change
 * settings_; apply_rules() then fetches the storey limits and pulls the counts into them, so it
 * has to run after a new sprite is picked. Storey counts are stored from 0 and shown from 1. The
 * preview draws a scratch map holding one tower through the map renderer and reads the traced draw
 * calls back, so it needs no document.
 */
#include <vlk/editor_ui/tools/tower.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include <imgui.h>

#include <vlk/editor_ui/choices.hpp>
#include <vlk/editor_ui/fit.hpp>
#include <vlk/editor_ui/picture_list.hpp>

namespace vlk::editor_ui {

namespace tt::tower {

inline constexpr UiText kWhat{"Was die Stadt baut", "What the town builds"};
inline constexpr UiText kSettlementHint{
    "Linke Taste malt mit dem Pinsel auf ebenem Land (eine Siedlung), rechte Taste macht daraus wieder freies Land.",
    "Left button paints with the brush on flat land (a settlement), right button turns it back into open land."};
// Used as a printf format with one int argument, so both languages must keep exactly one %d.
inline constexpr UiText kFixedHeight{"Feste Höhe des Wahrzeichens: %d Stockwerke", "Fixed landmark height: %d storeys"};
inline constexpr UiText kBuiltExpert{"Stockwerke gebaut", "Storeys built"};
inline constexpr UiText kBuiltSimple{"Stockwerke jetzt", "Storeys now"};
inline constexpr UiText kTargetExpert{"Stockwerke Ziel", "Storeys target"};
inline constexpr UiText kTargetSimple{"Wächst bis (Stockwerke)", "Grows up to (storeys)"};
inline constexpr UiText kGrowingExpert{"Wächst (Bit 7)", "Growing (bit 7)"};
inline constexpr UiText kGrowingSimple{"Wächst weiter", "Keeps growing"};
inline constexpr UiText kProtectExpert{"Geschützt, im Besitz (Bit 3)", "Protected, owned (bit 3)"};
inline constexpr UiText kProtectSimple{"Gehört der Spielerfirma", "Owned by the player's company"};
inline constexpr UiText kSimpleHint{"Linke Taste setzt das Hochhaus auf ebenes Land, rechte Taste entfernt es.",
                                    "Left button places the high-rise on flat land, right button removes it."};
inline constexpr UiText kPreview{"Vorschau (Kartenansicht)", "Preview (map view)"};
inline constexpr UiText kGround{"Boden", "ground"};
inline constexpr UiText kStorey{"Stockwerk", "storey"};
inline constexpr UiText kRoof{"Dach", "roof"};
inline constexpr UiText kExpertHint{
    "Linke Taste setzt den Turm, rechte Taste entfernt ihn. Ein geschützter Turm bekommt seinen Eintrag in der "
    "Filialtabelle (Kategorie 12, 13, 18, 19), ein ungeschützter keinen. Die Sprites 0xA2 bis 0xA6 hat das "
    "Gebäude-Werkzeug.",
    "Left button places the tower, right button removes it. A protected tower gets its subsidiary table entry "
    "(category 12, 13, 18, 19), an unprotected one none. Sprites 0xA2 to 0xA6 belong to the building tool."};

}  // namespace tt::tower

namespace {

const char* pick(const UiText& text, Lang lang) noexcept { return lang == Lang::de ? text.de : text.en; }

// The ground sprite a tower stands on.
constexpr std::uint16_t kGroundSprite = 11;

// The scratch map of the tower preview: the tower stands on row 46 of a map of flat normal land.
constexpr int kPreviewRow = 46;
constexpr std::size_t kSide = 128;
// Cell type 1's level-3 entry in DB.DAT.
constexpr std::size_t kTowerDbByte = 16 + 3;

// Builds a map of 128 by 128 = 16384 cells with height 12 throughout and one tower. For column 83
// the tower's index is 46 * 128 + 83 = 5971.
world::MapFiles preview_files(int column, int sprite, std::uint8_t ma) {
  world::MapFiles files;
  files.mb.assign(16384, 0);
  files.mr.assign(32768, 0);
  files.mh.assign(16384, 12);
  files.ma.assign(16384, 0);
  files.db.assign(8192, 0xFF);
  files.dr.assign(12288, 0xFF);
  files.dc.assign(3072, 0);
  files.av.assign(7168, 0);
  const std::size_t cell = kPreviewRow * kSide + static_cast<std::size_t>(column);
  files.mb[cell] = 1;
  // The entry belongs to the cell type, not to the cell, so it is set once. Only the low 8 bits of
  // sprite are kept.
  files.db[kTowerDbByte] = static_cast<std::uint8_t>(sprite);
  files.ma[cell] = ma;
  return files;
}

// Detaches the renderer's trace on every way out.
class TraceGuard {
 public:
  // The renderer is given the address of trace, so the vector must outlive the guard.
  TraceGuard(render::MapRenderer& renderer, std::vector<render::MapDrawCall>& trace) : renderer_(renderer) {
    renderer_.set_trace(&trace);
  }
  // A copy would detach the trace at its own end while the first guard still needs it.
  TraceGuard(const TraceGuard&) = delete;
  TraceGuard& operator=(const TraceGuard&) = delete;
  // Sets null and not an earlier trace, so an inner guard on the same renderer would also end the
  // trace of an outer one.
  ~TraceGuard() { renderer_.set_trace(nullptr); }

 private:
  render::MapRenderer& renderer_;
};

}  // namespace

void TowerTool::apply_rules(const sim::city::City& city, editor::Strictness strictness) {
  storeys_ = editor::tower_storeys(city, settings_.sprite, strictness);
  // The cell {0, 0} is only a filler: just the two storey counts are taken from the result.
  const editor::SetTower clamped = editor::clamp_tower(city, place_command({0, 0}), strictness);
  settings_.built = clamped.built;
  settings_.target = clamped.target;
}

std::uint8_t TowerTool::ma() const noexcept {
  return editor::tower_ma({settings_.built, settings_.target, settings_.growing, settings_.protect});
}

editor::SetTower TowerTool::place_command(render::Point cell) const noexcept {
  return editor::SetTower{cell.x,          cell.y, settings_.sprite, settings_.built, settings_.target,
                          settings_.growing ? 1 : 0, settings_.protect ? 1 : 0};
}

editor::RemoveTower TowerTool::remove_command(render::Point cell) const noexcept {
  return editor::RemoveTower{cell.x, cell.y};
}

// An empty result means that no settlement is chosen and place_command() describes the tower to
// build.
std::optional<editor::Surface> TowerTool::town_surface() const noexcept {
  if (settings_.town == 1) return editor::Surface::houses;
  if (settings_.town == 2) return editor::Surface::apartments;
  return std::nullopt;
}

// Settlements and sprites share one range of numbers: 1 and 2 are settlements, anything else is a
// sprite. Picking a settlement keeps the last sprite; picking a sprite ends settlement mode.
void TowerTool::choose(std::int32_t value) noexcept {
  if (value == 1 || value == 2) {
    settings_.town = value;
  } else {
    settings_.sprite = value;
    settings_.town = 0;
  }
  // A sprite without a category cannot be protected. The flag is dropped for good and does not
  // return when another sprite is picked.
  if (editor::tower_category(settings_.sprite) < 0) settings_.protect = false;
}

// Finds a column on the preview row whose column plus row equals x + y modulo 99. For (10, 20), 30
// - 46 = -16 gives column 83, and 83 + 46 = 129 is 30 again modulo 99. Adding 99 before the second
// % is needed because % keeps a negative sign in C++.
int tower_preview_column(int x, int y) noexcept {
  int c = ((x + y - kPreviewRow) % 99 + 99) % 99;
  // Columns 0 and 1 become 99 and 100, because the viewport starts two columns left of the tower
  // and would otherwise begin below 0.
  if (c < 2) c += 99;
  return c;
}

std::vector<TowerPart> preview_tower(render::MapRenderer& renderer, int sprite, std::uint8_t ma, int x, int y) {
  return preview_tower(renderer, sprite, ma, x, y,
                       [](render::MapRenderer& r, render::Framebuffer8& fb, const world::MapData& map,
                          const render::MapViewport& vp, const render::MapViewState& state) { r.draw(fb, map, vp, state); });
}

// Takes the drawing step as a parameter, so a caller can replace the plain draw() call that the
// shorter overload passes in.
std::vector<TowerPart> preview_tower(render::MapRenderer& renderer, int sprite, std::uint8_t ma, int x, int y,
                                     const TowerDraw& draw) {
  const int column = tower_preview_column(x, y);
  const world::MapData map = world::MapData::from_files(preview_files(column, sprite, ma), "tower preview");

  render::Framebuffer8 fb({640, 480}, 0);
  render::MapViewport vp;
  vp.cell_x = column - 2;
  vp.cell_y = 0;
  vp.origin = {32, 16};
  vp.redraw = {32, 16, 448, 432};
  vp.deepest_level = 15;
  vp.zoom = 1;
  render::MapViewState state;
  state.mesh = 4;
  state.sprite_c7 = 0;

  // Declared outside the block below, so the guard is gone and the renderer detached before the
  // calls are read, even though the vector lives on.
  std::vector<render::MapDrawCall> trace;
  {
    const TraceGuard guard(renderer, trace);
    draw(renderer, fb, map, vp, state);
  }
  std::vector<TowerPart> parts;
  for (const render::MapDrawCall& call : trace) {
    // The surrounding land is drawn too, so only sprites on the tower's own cell are kept, in the
    // order they were drawn.
    if (call.kind == render::MapDrawCall::Kind::sprite && call.cell_x == column && call.cell_y == kPreviewRow) {
      parts.push_back({call.level, call.id});
    }
  }
  return parts;
}

void TowerTool::ui_panel(Lang lang, const std::vector<TowerPart>& parts, ThumbnailCache* cache, bool expert) {
  using namespace tt::tower;
  ImGui::TextWrapped("%s", pick(kWhat, lang));
  std::vector<Choice> choices = town_choices(lang, expert, settings_.target + 1);
  if (!expert) hide_numbers(choices);
  // One list holds both kinds, so the selected entry is the settlement number if one is set and
  // the sprite otherwise.
  const int selected = find_choice(choices, settings_.town != 0 ? settings_.town : settings_.sprite);
  const int picked = picture_list("towers", choices, selected, cache);
  if (picked >= 0) choose(choices[static_cast<std::size_t>(picked)].value);

  if (settings_.town != 0) {
    ImGui::TextWrapped("%s", pick(kSettlementHint, lang));
    return;
  }

  // The limits are those of the last apply_rules(); a sprite picked just above does not change
  // them within this call.
  if (storeys_.fixed) {
    ImGui::Text(pick(kFixedHeight, lang), storeys_.max);
  } else {
    int built = settings_.built + 1;
    if (ImGui::SliderInt(fit_label(pick(expert ? kBuiltExpert : kBuiltSimple, lang)).c_str(), &built, 1,
                         storeys_.max)) {
      settings_.built = built - 1;
      // Built must not exceed target: dragging built to 9 with a target of 6 lifts the target to
      // 9.
      settings_.target = std::max(settings_.target, settings_.built);
    }
    int target = settings_.target + 1;
    if (ImGui::SliderInt(fit_label(pick(expert ? kTargetExpert : kTargetSimple, lang)).c_str(), &target, storeys_.min,
                         storeys_.max)) {
      settings_.target = target - 1;
      // The same rule from the other side: lowering the target to 4 with 7 storeys built cuts
      // built to 4.
      settings_.built = std::min(settings_.built, settings_.target);
    }
  }
  fit_checkbox(pick(expert ? kGrowingExpert : kGrowingSimple, lang), &settings_.growing);
  // Greys out the box in the same case in which choose() clears the flag.
  ImGui::BeginDisabled(editor::tower_category(settings_.sprite) < 0);
  fit_checkbox(pick(expert ? kProtectExpert : kProtectSimple, lang), &settings_.protect);
  ImGui::EndDisabled();

  if (!expert) {
    ImGui::TextWrapped("%s", pick(kSimpleHint, lang));
    return;
  }
  ImGui::Text("MA 0x%02X", static_cast<unsigned>(ma()));
  ImGui::Separator();
  ImGui::TextWrapped("%s", pick(kPreview, lang));
  // Runs backwards so that the part drawn last stands on top. The test comes before the decrement,
  // so the unsigned index stays valid in the body and an empty list prints nothing.
  for (std::size_t i = parts.size(); i-- > 0;) {
    const TowerPart& part = parts[i];
    const UiText* word = part.id == kGroundSprite ? &kGround : &kStorey;
    // Only the last part can be the roof, and only at the level that fits the stored count: 4 for
    // built = 0. Otherwise it keeps the word chosen by its sprite.
    if (i + 1 == parts.size() && part.level == settings_.built + 4) word = &kRoof;
    ImGui::Text("L%d  0x%03X  %s", part.level, static_cast<unsigned>(part.id), pick(*word, lang));
  }
  ImGui::Separator();
  ImGui::TextWrapped("%s", pick(kExpertHint, lang));
}

}  // namespace vlk::editor_ui
