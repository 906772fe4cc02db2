// The catalogue window and the ground and building panels.
#include <algorithm>
#include <cstddef>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/tower.hpp>
#include <vlk/editor_ui/choices.hpp>
#include <vlk/editor_ui/fit.hpp>
#include <vlk/editor_ui/panels/catalogue.hpp>
#include <vlk/editor_ui/picture_list.hpp>
#include <vlk/sim/city/buildings.hpp>

namespace vlk::editor_ui {

namespace {

// Any language other than German gets the English text.
const char* text(const UiText& pair, Lang lang) noexcept { return lang == Lang::de ? pair.de : pair.en; }

constexpr UiText kUnlimited = {"Unbegrenzter Katalog (nur Remake)", "Unlimited catalogue (remake-only)"};
constexpr UiText kUnlimitedTip = {
    "Mehr als 511 Zellstapel. Eine Karte, die mehr nutzt, wird in einem Format nur für das Remake gespeichert: das "
    "Original zeigt den Platz leer, DOSBox- und Paket-Export lehnen sie ab.",
    "More than 511 cell stacks. A map that uses more is saved in a remake-only format: the original lists it as an "
    "empty slot, DOSBox and package exports refuse it."};
constexpr UiText kDbLabel = {"Zellstapel (DB)", "Cell stacks (DB)"};
constexpr UiText kDrLabel = {"Gleisstapel (DR)", "Track stacks (DR)"};
constexpr UiText kGroundTab = {"Boden", "Ground"};
constexpr UiText kSource = {"Quelle", "Source"};
constexpr UiText kThisMap = {"Diese Karte", "This map"};
constexpr UiText kCustom = {"Eigener Stapel", "Custom stack"};
constexpr UiText kStage = {"Wachstumsstufe (Wald)", "Forest growth stage"};
constexpr UiText kPerLevel = {"Sprite je Ebene (hex, FF = keins)", "Sprite per level (hex, FF = none)"};
constexpr UiText kFindCells = {"Zellen mit diesem Eintrag finden", "Find cells using entry"};
constexpr UiText kEditCustom = {"Als eigenen Stapel bearbeiten", "Edit as custom"};
constexpr UiText kGrowthStage = {"Wachstumsstufe", "Growth stage"};
constexpr UiText kRawPainting = {"Malt den im Katalog gewählten Rohstapel.",
                                 "Painting the raw stack chosen in the Catalogue panel."};
constexpr UiText kGroundHint = {
    "Linke Taste malt auf ebenem Land (der Stapel folgt der Höhe der Zelle); rechte Taste übernimmt die Bodenart "
    "unter dem Zeiger.",
    "Left button paints on flat land (the stack follows the cell's height); right button takes the ground type under "
    "the pointer."};
// Used as a format string in draw_ground, so both languages must keep two placeholders, used first
// and usable second.
constexpr UiText kMemory = {"Kartenspeicher {} von {} belegt", "Map memory {} of {} used"};
constexpr UiText kNoTables = {"Keine Gebäudetabellen geladen", "No building tables loaded"};
constexpr UiText kStoreys = {"Stockwerke", "Storeys"};
constexpr UiText kEntries = {"Einträge", "Entries"};
constexpr UiText kBuildingHint = {
    "Linksklick setzt die Auswahl mit ihrer echten Grundfläche auf den Boden unter dem Zeiger (Pinselgröße und "
    "Arbeitsebene gelten nicht); Rechtsklick reißt ab.",
    "Left click places the choice at the pointer with its real footprint on the ground (brush size and working level "
    "do not apply); right click demolishes."};

constexpr ImVec4 kFullColour{0.85f, 0.25f, 0.20f, 1.0f};
constexpr ImVec4 kErrorColour{0.9f, 0.4f, 0.3f, 1.0f};
constexpr ImVec4 kRawColour{1.0f, 0.8f, 0.3f, 1.0f};
// Building brushes with this tool number get a storeys slider in draw_buildings.
constexpr int kBuildingTool18 = 18;

// A labelled progress bar of `used` of `cap`, red from `usable` on.
void meter(const char* label, std::uint32_t used, std::uint32_t cap, std::uint32_t usable) {
  ImGui::TextUnformatted(label);
  const std::string overlay = fmt::format("{} / {}", used, cap);
  // Stored once so that the colour push and pop below stay paired. The warning depends on usable,
  // while the bar's length is measured against cap, so the bar can turn red before it is full.
  const bool full = meter_full(used, usable);
  if (full) ImGui::PushStyleColor(ImGuiCol_PlotHistogram, kFullColour);
  // A cap of zero would divide by zero, so it draws an empty bar. Otherwise 50 of 200 gives 0.25.
  // The width of -1 stretches the bar to the right edge.
  ImGui::ProgressBar(cap == 0 ? 0.0f : static_cast<float>(used) / static_cast<float>(cap), ImVec2(-1.0f, 0.0f),
                     overlay.c_str());
  if (full) ImGui::PopStyleColor();
}

}  // namespace

// The result is engaged only in the frame in which the find button is clicked. An engaged but
// empty list means the search ran and found no cells, which differs from nullopt.
std::optional<std::vector<render::Point>> CataloguePanel::draw(const editor::Document& doc,
                                                               const std::vector<KnownMap>& maps, Lang lang) {
  std::optional<std::vector<render::Point>> found;
  // The checkbox works on a local copy because the document is const here. A click only files a
  // request, which the owner collects with take_unlimited_request; until the document changes, the
  // next frame shows the old state again.
  bool unlimited = doc.unlimited_catalogue();
  if (fit_checkbox(text(kUnlimited, lang), &unlimited)) unlimited_request_ = unlimited;
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text(kUnlimitedTip, lang));
  const editor::CatalogueUsage usage = editor::catalogue_usage(doc.map());
  // A bar needs an upper limit, so an unlimited catalogue shows a plain count instead. The track
  // stacks below keep their bar in both modes.
  if (!doc.unlimited_catalogue()) {
    meter(text(kDbLabel, lang), usage.db_used, kDbCapacity, editor::kUsableStacks);
  } else {
    ImGui::TextUnformatted(unlimited_db_line(usage.db_used, lang).c_str());
  }
  meter(text(kDrLabel, lang), usage.dr_used, kDrCapacity, editor::kUsableTrackRows);
  if (ImGui::BeginTabBar("catalogue_tabs")) {
    if (ImGui::BeginTabItem(text(kGroundTab, lang))) {
      ui_stacks(doc, maps, lang, found);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  return found;
}

// Draws the source choice, then either the level editor for a custom stack or the list of entries.
// Clicking an entry copies its stack into the ground brush through select_stack; found is set only
// by the find button.
void CataloguePanel::ui_stacks(const editor::Document& doc, const std::vector<KnownMap>& maps, Lang lang,
                               std::optional<std::vector<render::Point>>& found) {
  std::string preview = text(kThisMap, lang);
  if (source_ == Source::custom) preview = text(kCustom, lang);
  // other_map_ is a position in maps, which the caller passes anew each time. If the list no
  // longer reaches that position, a question mark is shown instead of reading past its end.
  if (source_ == Source::other_map)
    preview = other_map_ >= 0 && static_cast<std::size_t>(other_map_) < maps.size()
                  ? map_label(maps[static_cast<std::size_t>(other_map_)], lang)
                  : std::string("?");
  if (ImGui::BeginCombo(fit_label(text(kSource, lang)).c_str(), preview.c_str())) {
    if (ImGui::Selectable(text(kThisMap, lang), source_ == Source::this_map)) {
      source_ = Source::this_map;
      // Row numbers belong to the catalogue they were chosen from, so changing the source drops
      // the selection. load_source does the same for another map.
      selected_row_ = -1;
    }
    for (std::size_t i = 0; i < maps.size(); ++i) {
      // ImGui takes the part from ### on as the identity, so two maps with the same label stay
      // separate entries and a change of language does not alter them.
      const std::string label = fmt::format("{}###src{}", map_label(maps[i], lang), i);
      if (ImGui::Selectable(label.c_str(), source_ == Source::other_map && other_map_ == static_cast<int>(i))) {
        other_map_ = static_cast<int>(i);
        // The folder is read on the click only, not in every frame; later frames list the entries
        // kept in other_.
        load_source(maps[i].folder);
      }
    }
    if (ImGui::Selectable(text(kCustom, lang), source_ == Source::custom)) {
      source_ = Source::custom;
      selected_row_ = -1;
    }
    ImGui::EndCombo();
  }
  if (!error_.empty()) ImGui::TextColored(kErrorColour, "%s", error_.c_str());

  static constexpr const char* kStages[] = {"-", "0", "1", "2", "3"};
  // The combo counts from 0 while crop counts from -1, so the value is shifted by one: crop -1
  // selects "-" and crop 3 selects index 4. The clamp keeps any other crop value within the five
  // labels.
  int stage = std::clamp(ground_.crop, -1, 3) + 1;
  if (ImGui::Combo(fit_label(text(kStage, lang)).c_str(), &stage, kStages, 5)) ground_.crop = stage - 1;

  if (source_ == Source::custom) {
    ImGui::TextDisabled("%s", text(kPerLevel, lang));
    // Runs from the top level down, so that L0 stands at the bottom of the column as it does in
    // the stack.
    for (int level = 15; level >= 0; --level) {
      // InputInt edits an int, so the byte is copied out and written back through set_stack_level,
      // which clamps it. The steps of 1 and 16 move the last or the first hex digit.
      int value = ground_.stack[static_cast<std::size_t>(level)];
      ImGui::SetNextItemWidth(90.0f);
      if (ImGui::InputInt(fmt::format("L{}", level).c_str(), &value, 1, 16, ImGuiInputTextFlags_CharsHexadecimal))
        set_stack_level(level, value);
    }
    // A custom stack has no rows to list or search, so the rest is skipped.
    return;
  }

  // This map's entries are read again in each frame, so the list follows edits to the document.
  // For another map the local list stays empty and the reference below uses other_ without copying
  // it.
  const std::vector<editor::CatalogueEntry> own =
      source_ == Source::this_map ? editor::catalogue_entries(doc.map()) : std::vector<editor::CatalogueEntry>{};
  const std::vector<editor::CatalogueEntry>& entries = source_ == Source::this_map ? own : other_;
  if (can_find_cells()) {
    if (ImGui::Button(text(kFindCells, lang))) {
      std::vector<render::Point> cells;
      // A selected_row_ of -1 means no row, and this cast would turn it into 65535, so the button
      // must only be offered while a row is chosen.
      for (const editor::CellPos& c : editor::cells_using(doc.map(), static_cast<std::uint16_t>(selected_row_)))
        cells.push_back(render::Point{c.x, c.y});
      VLK_LOG_DEBUG("editor.ui", "row {:#05x}: {} cells", selected_row_, cells.size());
      found = std::move(cells);
    }
    ImGui::SameLine();
  }
  // Only the source and the row change. ground_.stack is left alone, so the level fields start
  // from the stack the brush already holds. The list is left out for the rest of this frame.
  if (ImGui::Button(text(kEditCustom, lang))) {
    source_ = Source::custom;
    selected_row_ = -1;
    return;
  }
  if (ImGui::BeginChild("stacks", ImVec2(0.0f, 0.0f))) {
    for (const editor::CatalogueEntry& entry : entries) {
      // The row is shown as three hex digits, so row 26 reads 01A, and the count is padded to five
      // places to keep the columns aligned. The identity uses the row alone, so a selectable keeps
      // it when its count changes.
      const std::string line = fmt::format("{:03X}  DC {:<5}  {}{}###row{}", entry.row, entry.count,
                                           editor::describe_stack(entry.sprites), variant_names(entry.sprites), entry.row);
      // Both the row and the stack must match. The row number alone would still highlight an entry
      // whose sprites have changed since it was picked.
      const bool chosen = entry.row == selected_row_ && entry.sprites == ground_.stack;
      if (ImGui::Selectable(line.c_str(), chosen)) select_stack(entry.sprites, entry.row);
    }
  }
  // ImGui wants EndChild whatever BeginChild returned, so it stands outside the condition.
  ImGui::EndChild();
}

void CataloguePanel::draw_ground(const editor::Document& doc, Lang lang, ThumbnailCache* thumbs, bool expert) {
  // pick_ground builds its own list and looks the choice up by position. The lists here may have
  // their texts changed, but must keep their order and length, or a click would pick another
  // entry.
  std::vector<Choice> types = ground_choices(lang, stage_);
  std::vector<Choice> stages = forest_stage_choices(lang);
  if (!expert) {
    hide_numbers(types);
    hide_numbers(stages);
  }
  // A raw stack matches none of the ground types, so -1 is passed in place of a current position
  // and the growth stages are left out.
  const bool raw_shown = expert && raw_ground_;
  const int current = raw_shown ? -1 : find_choice(types, static_cast<std::int32_t>(surface_));
  const int picked = picture_list("ground", types, current, thumbs);
  if (picked >= 0) pick_ground(picked, false, lang);
  // surface_ is read after the pick above, so choosing forest shows its stages in the same frame.
  // raw_shown was fixed before the pick, so when a raw stack was active they follow one frame
  // later.
  if (surface_ == editor::Surface::forest && !raw_shown) {
    ImGui::TextUnformatted(text(kGrowthStage, lang));
    const int stage = picture_list("stages", stages, find_choice(stages, stage_), thumbs);
    if (stage >= 0) pick_ground(stage, true, lang);
  }
  if (raw_shown) ImGui::TextColored(kRawColour, "%s", text(kRawPainting, lang));
  ImGui::TextWrapped("%s", text(kGroundHint, lang));
  const std::uint32_t used = editor::catalogue_usage(doc.map()).db_used;
  if (memory_bar_shown(used, doc.unlimited_catalogue(), expert)) {
    const auto usable = static_cast<std::uint32_t>(editor::kUsableStacks);
    const std::string overlay =
        fmt::format(fmt::runtime(text(kMemory, lang)), used, usable);
    // The bar is measured against the usable stacks and stops at full, while the text keeps the
    // real number: 600 of 500 draws a full bar labelled with 600.
    ImGui::ProgressBar(std::min(static_cast<float>(used) / static_cast<float>(usable), 1.0f), ImVec2(-1.0f, 0.0f),
                       overlay.c_str());
  }
}

// Shows the settings of the current brush first and the groups to choose from below. A pick
// changes building_ only after the settings are drawn, so a new choice gets its own slider in the
// next frame.
void CataloguePanel::draw_buildings(const editor::Document& doc, Lang lang, editor::Strictness strictness,
                                    ThumbnailCache* thumbs, bool expert) {
  std::vector<ChoiceGroup> groups = building_groups(doc.city(), strictness, lang);
  if (!expert) {
    for (ChoiceGroup& group : groups) hide_numbers(group.choices);
  }
  if (groups.empty() || groups.front().choices.empty()) ImGui::TextDisabled("%s", text(kNoTables, lang));

  switch (building_.kind) {
    case editor::Brush::Kind::tower: {
      const editor::TowerStoreys range = editor::tower_storeys(doc.city(), building_.sprite, strictness);
      // The permitted range depends on the tower sprite and the strictness, and pick_building
      // carries storeys over from the previous brush. They are therefore clamped before the slider
      // shows them: 9 in a range of 2 to 6 becomes 6.
      building_.storeys = std::clamp(building_.storeys, range.min, range.max);
      ImGui::SliderInt(fit_label(text(kStoreys, lang)).c_str(), &building_.storeys, range.min, range.max);
      break;
    }
    case editor::Brush::Kind::building:
      if (building_.building.tool == kBuildingTool18) {
        int limit = sim::city::tower_height_limit(doc.city(), building_.building.id);
        // A limit outside 1 to 8 is replaced by 8, so the slider always has a valid range. With a
        // limit of 0 it runs from 1 to 8; with a limit of 5, 7 storeys are lowered to 5.
        if (limit < 1 || limit > 8) limit = 8;
        // Brushes may arrive here with zero storeys, which are raised to the slider's lower end.
        building_.storeys = building_.storeys < 1 ? 1 : std::min(building_.storeys, limit);
        ImGui::SliderInt(fit_label(text(kStoreys, lang)).c_str(), &building_.storeys, 1, limit);
      }
      break;
    case editor::Brush::Kind::subsidiary_add:
    case editor::Brush::Kind::subsidiary_remove:
      ImGui::Text("%s: %u / 512", text(kEntries, lang), doc.city().state.subs.total());
      break;
    default:
      break;
  }
  ImGui::TextWrapped("%s", text(kBuildingHint, lang));

  for (std::size_t g = 0; g < groups.size(); ++g) {
    // Outside expert mode these groups are skipped by position, so this line depends on the order
    // in which building_groups returns them. The index g still counts them, which keeps
    // building_group_ valid when expert mode is switched.
    if (!expert && (g == 1 || g == 2 || g == 4)) continue;
    // The title is only the visible part; the header's open or closed state hangs on the group
    // number and survives a change of language.
    const std::string title = fmt::format("{}###grp{}", groups[g].title, g);
    if (!fit_header(title.c_str(), g == 0 ? ImGuiTreeNodeFlags_DefaultOpen : 0)) continue;
    // building_index_ counts within one group, so it is passed only to the group it was picked
    // from. The others would otherwise highlight the entry at the same position.
    const int selected = building_group_ == static_cast<int>(g) ? building_index_ : -1;
    const int picked = picture_list(fmt::format("g{}", g).c_str(), groups[g].choices, selected, thumbs);
    if (picked >= 0) pick_building(groups, static_cast<int>(g), picked);
  }
}

}  // namespace vlk::editor_ui
