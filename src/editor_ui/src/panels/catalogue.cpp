// The catalogue panel's brushes and choices.
#include <vlk/editor_ui/panels/catalogue.hpp>

#include <algorithm>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include <vlk/core/log.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/transport/map_layers.hpp>

namespace vlk::editor_ui {

// The remake-only suffix appears as soon as db_used reaches kDbCapacity, not one past it. Without
// it the line is only the label and the count.
std::string unlimited_db_line(std::uint32_t db_used, Lang lang) {
  const bool de = lang == Lang::de;
  return fmt::format("{}: {}{}", de ? "Zellstapel (DB)" : "Cell stacks (DB)", db_used,
                     db_used >= kDbCapacity ? (de ? "  (nur Remake)" : "  (remake-only)") : "");
}

// Collects the distinct variant names in the order the levels first use them, skipping sprites
// without a name. Levels named A, B, A give " [A] [B]". Each name brings its own leading space, so
// the result can follow a stack description directly and is empty when nothing is named.
std::string variant_names(const editor::Stack& stack) {
  std::vector<std::string_view> seen;
  std::string out;
  for (const std::uint8_t sprite : stack) {
    const std::string_view name = editor::variant_name(editor::sprite_variant(sprite));
    if (name.empty() || std::find(seen.begin(), seen.end(), name) != seen.end()) continue;
    seen.push_back(name);
    out += fmt::format(" [{}]", name);
  }
  return out;
}

CataloguePanel::CataloguePanel() {
  ground_.kind = editor::Brush::Kind::stack;
  // Level values are sprite numbers, so an empty level needs the kNoSprite marker; zero would be
  // an ordinary value.
  ground_.stack.fill(sim::transport::MapLayers::kNoSprite);
  building_.kind = editor::Brush::Kind::building;
}

// Hands over the pending request and clears it, so one click is acted on once. An engaged false
// asks to switch the option off; nullopt means nothing was clicked.
std::optional<bool> CataloguePanel::take_unlimited_request() noexcept { return std::exchange(unlimited_request_, std::nullopt); }

void CataloguePanel::set_ground_surface(editor::Surface surface, int stage) {
  surface_ = surface;
  raw_ground_ = false;
  stage_ = std::clamp(stage, 0, 3);
}

// The list is rebuilt here, so index must be a position in a list made with the same language and
// stage_. A bad index returns false and changes nothing.
bool CataloguePanel::pick_ground(int index, bool stage, Lang lang) {
  const std::vector<Choice> list = stage ? forest_stage_choices(lang) : ground_choices(lang, stage_);
  if (index < 0 || static_cast<std::size_t>(index) >= list.size()) return false;
  const std::int32_t value = list[static_cast<std::size_t>(index)].value;
  if (stage) {
    surface_ = editor::Surface::forest;
    stage_ = std::clamp(value, 0, 3);
  } else {
    surface_ = static_cast<editor::Surface>(value);
    stage_ = std::clamp(stage_, 0, 3);
  }
  raw_ground_ = false;
  VLK_LOG_DEBUG("editor.ui", "ground {}: {} (stage {})", stage ? "stage" : "type", editor::surface_name(surface_),
                stage_);
  return true;
}

bool CataloguePanel::pick_building(const std::vector<ChoiceGroup>& groups, int group, int index) {
  if (group < 0 || index < 0 || static_cast<std::size_t>(group) >= groups.size()) return false;
  const std::vector<Choice>& choices = groups[static_cast<std::size_t>(group)].choices;
  if (static_cast<std::size_t>(index) >= choices.size()) return false;
  const Choice& choice = choices[static_cast<std::size_t>(index)];
  // Copying the choice's brush would overwrite the storeys already set, so they are saved and put
  // back. A tower also raises them to its own number: 2 with a tower of 5 gives 5, while 7 stays
  // 7.
  const std::int32_t storeys = building_.storeys;
  building_ = choice.brush;
  building_.storeys = storeys;
  if (building_.kind == editor::Brush::Kind::tower) building_.storeys = std::max(storeys, choice.brush.storeys);
  building_group_ = group;
  building_index_ = index;
  VLK_LOG_DEBUG("editor.ui", "building picker: {} ({})", choice.name, choice.hint);
  return true;
}

void CataloguePanel::pick(const editor::Document& doc, int x, int y) {
  if (!sim::transport::MapLayers::inside(x, y)) return;
  ground_.kind = editor::Brush::Kind::stack;
  ground_.stack = editor::cell_stack(doc.map(), x, y);
  // The stack now comes from a cell, not from a catalogue row, so no row may stay selected.
  selected_row_ = -1;
  raw_ground_ = true;
  source_ = Source::custom;
}

void CataloguePanel::select_stack(const editor::Stack& stack, std::int32_t row) {
  ground_.kind = editor::Brush::Kind::stack;
  ground_.stack = stack;
  selected_row_ = row;
  raw_ground_ = true;
}

bool CataloguePanel::load_source(const std::filesystem::path& folder) {
  error_.clear();
  try {
    save::IoReport report;
    other_ = editor::read_catalogue(folder, report);
    // Problems in the report do not reject the folder: the entries read are kept, the summary is
    // shown and the result is still true.
    if (!report.ok()) error_ = report.summary();
  } catch (const std::exception& e) {
    // After an exception no entries remain, but source_ and selected_row_ keep their values
    // because the lines that change them are not reached.
    other_.clear();
    error_ = e.what();
    VLK_LOG_WARN("editor.ui", "catalogue source {}: {}", log::path_str(folder), log::untrusted(error_, 200));
    return false;
  }
  source_ = Source::other_map;
  selected_row_ = -1;
  return true;
}

// A level outside the stack is ignored, while a value outside a byte is clamped: 300 becomes 255
// and -1 becomes 0.
void CataloguePanel::set_stack_level(int level, int value) {
  if (level < 0 || level >= static_cast<int>(ground_.stack.size())) return;
  ground_.stack[static_cast<std::size_t>(level)] = static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

}  // namespace vlk::editor_ui
