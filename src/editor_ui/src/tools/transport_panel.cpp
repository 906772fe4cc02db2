// The transport tool's side panel: strictness, track and station modes with their pick lists,
// and the station and bus-stop records with rename and stage buttons.
#include <algorithm>
#include <cstddef>
#include <string>

#include <imgui.h>

#include <vlk/core/log.hpp>
#include <vlk/editor_ui/choices.hpp>
#include <vlk/editor_ui/fit.hpp>
#include <vlk/editor_ui/picture_list.hpp>
#include <vlk/editor_ui/tools/transport.hpp>

#include "name_field.hpp"

namespace vlk::editor_ui {

namespace {

using tt::transport::text;

// Each pair holds the German text first and the English one second; text() picks one by the
// language.
constexpr UiText kStrictness = {"Strenge", "Strictness"};
constexpr UiText kGameRules = {"Spielregeln", "Game rules"};
constexpr UiText kFormatOnlyButton = {"Nur Format", "Format only"};
constexpr UiText kStrictnessTip = {
    "Spielregeln: nur was ein Spieler bauen kann. Nur Format: auch Portale und rohe Gleisstücke wie in den "
    "Originalkarten; Formatfehler bleiben unmöglich.",
    "Game rules: only what a player can build. Format only: also portals and raw track pieces as in the shipped "
    "maps; format errors stay impossible."};
constexpr UiText kSlope = {"Rampe", "Slope"};
constexpr UiText kConnect = {"Rampe anschließen (Extra)", "Auto-connect ramp (extra)"};
constexpr UiText kSlopeHint = {"Mausrad (beim Gleis auch R): Rampe drehen. Alt+Mausrad: Arbeitsebene.",
                               "Mouse wheel (rail: also R): turn the slope. Alt+wheel: working level."};
constexpr UiText kPiece = {"Gleisstück (hex)", "Track piece (hex)"};
constexpr UiText kDragHint = {
    "Linke Taste ziehen: bauen, rechte Taste: entfernen (wie das Spielwerkzeug, ohne Kosten). Ebene: Arbeitsebene "
    "oder der Boden der Zelle.",
    "Left drag: build, right button: remove (the game's tool, free of charge). Level: the working level or the "
    "cell's ground."};
constexpr UiText kRepair = {"AP/PB-Einträge reparieren", "Repair AP/PB records"};
constexpr UiText kDemolishHint = {
    "Klick: entfernt Bahnhof, Haltestelle, Gleis, Straße oder Gebäude unter dem Zeiger mit dem passenden "
    "Spielwerkzeug.",
    "Click: removes the station, stop, track, road or building under the pointer with the matching game tool."};
constexpr UiText kStationKind = {"Bahnhof (klein: Land, groß: Stadt)", "Station (small: country, large: city)"};
constexpr UiText kStopKind = {"Bushaltestelle", "Bus stop"};
constexpr UiText kOrient = {"Nach dem Gleis ausrichten", "Turn to the track"};
constexpr UiText kStationHint = {
    "R oder Mausrad: nächster Typ (Drehung, dann große Art), Umschalt+R zurück. Ausrichten: auf das gerade Gleis "
    "(die Straße) zeigen, der Bahnhof dreht sich dazu. Alt+Mausrad: Arbeitsebene.",
    "R or mouse wheel: next type (rotation, then the large kind), Shift+R back. Turn to the track: point at the "
    "straight rails (the road), the station turns to them. Alt+wheel: working level."};
constexpr UiText kRecords = {"Bahnhöfe und Haltestellen", "Stations and stops"};
constexpr UiText kNone = {"(keine)", "(none)"};
constexpr UiText kRename = {"Umbenennen", "Rename"};

// Records from 0 up to (not including) the first free one.
std::size_t used_records(const sim::transport::StopTable& table) {
  // Counting ends at the first inactive record, even if active ones follow: with 0, 1 and 3 active
  // the result is 2. The bound is tested first, so active() is not asked past the table.
  std::size_t n = 0;
  while (n < table.count() && table.active(n)) ++n;
  return n;
}

// The text goes through "%s" because TextWrapped takes a format string, and a percent sign in a
// translation must not be read as one.
void hint(const UiText& pair, Lang lang) { ImGui::TextWrapped("%s", text(pair, lang)); }

}  // namespace

// Draws one frame of the panel. Tool settings are changed in place, while a change to the document
// is handed back as a command for the caller to run. Most frames return nothing.
std::optional<editor::Command> TransportTool::ui_panel(Tool tool, Lang lang, const editor::Document* doc,
                                                       ThumbnailCache* thumbs, bool expert) {
  using namespace tt::transport;
  if (tool != Tool::rail && tool != Tool::road && tool != Tool::station && tool != Tool::demolish) return std::nullopt;
  std::optional<editor::Command> out;
  TransportSettings& s = settings_;

  // Leaving expert mode hides these buttons but does not reset the strictness chosen with them.
  if (expert) {
    ImGui::TextWrapped("%s", text(kStrictness, lang));
    if (ImGui::RadioButton(text(kGameRules, lang), s.strictness == editor::Strictness::game_rules))
      s.strictness = editor::Strictness::game_rules;
    same_line_if_fits(radio_width(text(kFormatOnlyButton, lang)));
    if (ImGui::RadioButton(text(kFormatOnlyButton, lang), s.strictness == editor::Strictness::format_only))
      s.strictness = editor::Strictness::format_only;
    // IsItemHovered asks about the item drawn last, so this line has to follow the format-only
    // button directly.
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text(kStrictnessTip, lang));
    ImGui::Separator();
  }

  if (tool == Tool::rail || tool == Tool::road) {
    const bool road = tool == Tool::road;
    // A reference, so the shared code below writes to the mode of the tool in hand. Rail and road
    // each remember their own mode.
    TrackMode& mode = road ? s.road : s.rail;
    // The index is cast to the enumerator, so kTrackModes must list its texts in the order of
    // TrackMode.
    for (std::size_t i = 0; i < std::size(kTrackModes); ++i) {
      const auto m = static_cast<TrackMode>(i);
      if (road && m == TrackMode::monorail) continue;
      // Portals and single pieces are hidden without expert mode and greyed out under the game
      // rules. A raw mode chosen earlier stays set when its button disappears.
      const bool raw = m == TrackMode::portal || m == TrackMode::piece;
      if (raw && !expert) continue;
      // The calls to continue stand before this line so that each BeginDisabled meets its
      // EndDisabled.
      ImGui::BeginDisabled(raw && s.strictness != editor::Strictness::format_only);
      if (ImGui::RadioButton(text(kTrackModes[i], lang), mode == m)) mode = m;
      ImGui::EndDisabled();
    }
    if (mode == TrackMode::slope) {
      ImGui::TextWrapped("%s", text(kSlope, lang));
      std::vector<Choice> slopes = slope_choices(road, lang);
      if (!expert) hide_numbers(slopes);
      // The list returns a position, or a negative number when nothing was picked. The position is
      // not the setting itself, so the value is read from the choice.
      const int picked = picture_list("slopes", slopes, find_choice(slopes, s.slope_variant), thumbs);
      if (picked >= 0) s.slope_variant = slopes[static_cast<std::size_t>(picked)].value;
      fit_checkbox(text(kConnect, lang), &s.slope_connect);
      hint(kSlopeHint, lang);
    } else if (mode == TrackMode::piece) {
      // The field edits a copy, which is stored when the input reports a change. Its steps of 1
      // and 16 move the last and the second-last hex digit.
      int piece = s.piece;
      if (ImGui::InputInt(fit_label(text(kPiece, lang), 10.0f).c_str(), &piece, 1, 16,
                          ImGuiInputTextFlags_CharsHexadecimal))
        s.piece = piece;
      // Runs on each frame, so a value stored out of range is corrected too. A typed 1FF is 511
      // and becomes 254; 255 stays out because it is the value for removal.
      s.piece = std::clamp(s.piece, 0, 254);
      // A frame of fixed height lets the long list scroll by itself. EndChild must be called
      // whatever BeginChild returns.
      ImGui::BeginChild("pieces", ImVec2(0.0f, 18.0f * ImGui::GetFontSize()));
      const std::vector<Choice> pieces = piece_choices(lang);
      const int picked = picture_list("pieces", pieces, find_choice(pieces, s.piece), thumbs);
      if (picked >= 0) s.piece = pieces[static_cast<std::size_t>(picked)].value;
      ImGui::EndChild();
    }
    hint(kDragHint, lang);
    // The repair concerns the whole document rather than a cell, so it is a button here and not a
    // mode for clicks on the map.
    if (doc != nullptr && expert && ImGui::Button(text(kRepair, lang))) out = editor::RepairJunctions{};
    return out;
  }

  // Demolishing has no settings of its own apart from the strictness above.
  if (tool == Tool::demolish) {
    hint(kDemolishHint, lang);
    return out;
  }

  // The station tool.
  for (std::size_t i = 0; i < std::size(kStationModes); ++i) {
    const auto m = static_cast<StationMode>(i);
    // Odd entries join the line of the entry before them, which gives rows of two where the width
    // allows. The cast above again needs the texts in enumerator order.
    if (i % 2 == 1) same_line_if_fits(radio_width(text(kStationModes[i], lang)));
    if (ImGui::RadioButton(text(kStationModes[i], lang), s.station == m)) s.station = m;
  }
  const bool placing = s.station == StationMode::station || s.station == StationMode::bus_stop;
  // Expand and reduce act on a station that already stands, so they offer neither a type nor an
  // orientation.
  if (placing) {
    const bool bus = s.station == StationMode::bus_stop;
    // The pictures and names of the types come from the document's tables. Without a document the
    // list is left out, but the orientation setting can still be changed.
    if (doc != nullptr) {
      ImGui::TextWrapped("%s", text(bus ? kStopKind : kStationKind, lang));
      std::vector<Choice> types = station_choices(doc->network().tables, bus, lang);
      if (!expert) hide_numbers(types);
      // Bound to the setting of the current kind, so switching between station and bus stop does
      // not lose the other type.
      std::int32_t& type = bus ? s.stop_type : s.station_type;
      const int picked = picture_list(bus ? "stops" : "stations", types, find_choice(types, type), thumbs);
      if (picked >= 0) type = types[static_cast<std::size_t>(picked)].value;
    }
    fit_checkbox(text(kOrient, lang), &s.auto_orient);
    hint(kStationHint, lang);
  }
  hint(kDragHint, lang);
  if (doc == nullptr) return out;

  ImGui::Separator();
  ImGui::TextWrapped("%s", text(kRecords, lang));
  const sim::transport::Network& net = doc->network();
  // The return type is written out to keep this a reference; a deduced one would copy the whole
  // table on each call.
  const auto table_of = [&net](bool bus) -> const sim::transport::StopTable& {
    return bus ? net.bus_stops : net.stations;
  };
  const sim::transport::StopTable& chosen_table = table_of(selected_bus_);
  // The selection outlives frames and may name a record that has since gone. The negative test
  // comes before the cast, and the count before active(), because each later test relies on the
  // earlier one.
  const bool valid = selected_ >= 0 && static_cast<std::size_t>(selected_) < chosen_table.count() &&
                     chosen_table.active(static_cast<std::size_t>(selected_));
  const std::string preview =
      valid ? record_label(chosen_table, static_cast<std::size_t>(selected_), selected_bus_) : text(kNone, lang);
  if (ImGui::BeginCombo("##records", preview.c_str())) {
    for (const bool bus : {false, true}) {
      const sim::transport::StopTable& table = table_of(bus);
      const std::size_t used = used_records(table);
      for (std::size_t i = 0; i < used; ++i) {
        const bool is_chosen = valid && selected_bus_ == bus && static_cast<std::size_t>(selected_) == i;
        // Station 3 and bus stop 3 would otherwise share an ID in the one combo. The offset turns
        // them into 3 and 100003.
        ImGui::PushID(static_cast<int>(i) + (bus ? 100000 : 0));
        if (ImGui::Selectable(record_label(table, i, bus).c_str(), is_chosen)) {
          selected_bus_ = bus;
          selected_ = static_cast<std::int32_t>(i);
          // The name is loaded on selection and not on each frame, so text being typed is not
          // overwritten.
          name_edit_ = record_name(table, i);
        }
        ImGui::PopID();
      }
    }
    ImGui::EndCombo();
  }

  if (valid) {
    std::optional<editor::Command> record_command;
    detail::name_field("Name", name_edit_);
    if (ImGui::Button(text(kRename, lang))) record_command = editor::SetStopName{selected_bus_ ? 1 : 0, selected_, name_edit_};
    // Stages exist for stations alone; a selected bus stop gets just the name field and its
    // button.
    if (!selected_bus_) {
      const int view_level = chosen_table.level(static_cast<std::size_t>(selected_));
      for (const int expand : {1, 0}) {
        // The command is built before any click, because the strictness check needs it to decide
        // whether the button is enabled. The click then hands out the same command.
        const editor::Command stage = editor::SimCommand{sim::cmd::StationStage{selected_, expand, view_level}};
        const bool refused = !editor::tier_refusal(net, stage, s.strictness).empty();
        // The mode row above has buttons of the same text: an id of their own keeps them apart.
        const std::string label = std::string(text(kStationModes[expand == 1 ? 2 : 3], lang)) + "##stage";
        same_line_if_fits(button_width(label.c_str()));
        ImGui::BeginDisabled(refused);
        if (ImGui::Button(label.c_str())) record_command = stage;
        ImGui::EndDisabled();
        // ImGui reports a disabled item as not hovered by default. Without this flag the tooltip
        // that explains the grey button would not appear.
        if (refused && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
          ImGui::SetTooltip("%s", text(kSmallStation, lang));
      }
    }
    if (record_command) {
      VLK_LOG_DEBUG("editor.ui", "station panel: {}", log::untrusted(editor::to_string(*record_command), 200));
      out = std::move(record_command);
    }
  }
  return out;
}

}  // namespace vlk::editor_ui
