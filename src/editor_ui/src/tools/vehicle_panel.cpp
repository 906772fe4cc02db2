// The vehicle tool's side panel: the slot list, buying, naming and selling, the timetable (months,
// stops of the game's trial run, raw departures per station) and the junction choices.
#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include <fmt/format.h>
#include <imgui.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/vehicle_tools.hpp>
#include <vlk/editor_ui/fit.hpp>
#include <vlk/editor_ui/tools/vehicle.hpp>
#include <vlk/sim/transport/timetable.hpp>

#include "name_field.hpp"

namespace vlk::editor_ui {

namespace {

using tt::transport::text;
using tt::vehicle::kActions;

constexpr UiText kSlot = {"Platz", "Slot"};
constexpr UiText kModel = {"Modell", "Model"};
constexpr UiText kCars = {"Wagen", "Cars"};
constexpr UiText kBuy = {"Kaufen (kostenlos)", "Buy (free of charge)"};
constexpr UiText kRename = {"Umbenennen", "Rename"};
constexpr UiText kSell = {"Verkaufen", "Sell"};
constexpr UiText kPlace = {"Einsetzen", "Place"};
constexpr UiText kReverse = {"Wenden", "Reverse"};
constexpr UiText kPurchaseHint = {
    "Linke Taste: das gewählte Fahrzeug einsetzen (wie das Spielwerkzeug, ohne Kosten) bzw. das Fahrzeug unter dem "
    "Zeiger wenden. Rechte Taste: das Fahrzeug unter dem Zeiger von der Karte nehmen.",
    "Left button: place the selected vehicle (the game's tool, free of charge) or reverse the vehicle under the "
    "pointer. Right button: take the vehicle under the pointer off the map."};
constexpr UiText kSchedule = {"Fahrplan", "Schedule"};
constexpr UiText kJunctions = {"Weichen und Kreuzungen (AP / PB)", "Switches and junctions (AP / PB)"};
constexpr UiText kMonths = {"Fährt in den Monaten (SPEZIAL)", "Runs in the months (SPECIAL)"};
constexpr UiText kStops = {"Haltestellen (Probefahrt des Spiels)", "Stops (the game's trial run)"};
constexpr UiText kNoList = {"keine Haltestellenliste, Fehler", "no stop list, error"};
constexpr UiText kDeparture = {"Abfahrt (Stunde)", "Departure (hour)"};
constexpr UiText kSet = {"Setzen", "Set"};
constexpr UiText kSetAll = {"Alle setzen", "Set all"};
constexpr UiText kDelete = {"Löschen", "Delete"};
constexpr UiText kStationStop = {"Bahnhof / Haltestelle", "Station / stop"};
constexpr UiText kUseForRow = {"Für die Zeile wählen", "Use for the row"};
constexpr UiText kRawDepartures = {"Abfahrt je Bahnhof (AS / SB, roh)", "Departure per station (AS / SB, raw)"};
constexpr UiText kTurn = {"UMKEHR", "TURN"};
constexpr UiText kNoRecords = {"keine Einträge", "no records"};
constexpr UiText kBranch = {"Abzweig", "Branch"};

constexpr std::array<const char*, 12> kMonthNames = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
// Entries 0 to 11 equal the stored departure; entry 12 stands for 14 and entry 13 for 15.
// departure_entry and departure_of_entry convert between the two and must change with this list.
constexpr std::array<const char*, 14> kDepartures = {"0", "1", "2", "3", "4",  "5",        "6",
                                                     "7", "8", "9", "10", "11", "14 1 STD", "15 DURCH"};
// The position in this array is the stored field value, 0 to 3.
constexpr std::array<const char*, 4> kFields = {"gerade", "+2", "-2", "(3 = gerade)"};
// The action of a stop row by the low four bits of its flags.
constexpr std::array<std::uint8_t, 16> kFlagAction = {0, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3};

// From this slot on, a slot is listed only under the condition in listed_slots. kSlots is the
// count, so the last slot is 61.
constexpr int kExtraBusFirst = 52;
constexpr int kSlots = 62;

editor::Command game(sim::cmd::Command command) { return editor::SimCommand{std::move(command)}; }

// The station numbers in a timetable are indexes into one of two tables, and the kind of vehicle
// decides which. Number 4 means a bus stop for a bus and a station for a train.
const sim::transport::StopTable& stop_table(const sim::transport::Network& net, int slot) {
  return editor::bus_slot(slot) ? net.bus_stops : net.stations;
}

// Stops at the first inactive record, so an active one behind a gap is not offered in the lists
// below.
std::size_t used_records(const sim::transport::StopTable& table) {
  std::size_t n = 0;
  while (n < table.count() && table.active(n)) ++n;
  return n;
}

}  // namespace

// The slots from 52 on are left out unless the rules allow more buses. An occupied one is still
// listed, so its vehicle can be reached after the rule is off. The vehicle array must have at
// least kSlots entries.
std::vector<int> listed_slots(const sim::transport::Network& net) {
  std::vector<int> slots;
  for (int slot = 0; slot < kSlots; ++slot) {
    const bool occupied = net.vehicles[static_cast<std::size_t>(slot)].model != 0;
    if (slot >= kExtraBusFirst && !net.rules.tweak.more_buses && !occupied) continue;
    slots.push_back(slot);
  }
  return slots;
}

// Turns a stored departure into a position in kDepartures. 0 to 11 stay as they are, 15 becomes
// 13, and each other value shares position 12, so the result is a valid index.
int departure_entry(std::int32_t departure) noexcept {
  if (departure >= 0 && departure <= 11) return departure;
  return departure == 15 ? 13 : 12;
}

// The way back: entry 12 gives 14, later entries give 15, and a negative entry counts as 0.
std::int32_t departure_of_entry(int entry) noexcept { return entry <= 11 ? std::max(entry, 0) : (entry == 12 ? 14 : 15); }

const char* departure_text(int entry) noexcept {
  // An entry outside the list shows the first or the last text instead of reading past the array.
  return kDepartures[static_cast<std::size_t>(std::clamp(entry, 0, static_cast<int>(kDepartures.size()) - 1))];
}

// The result is the index of a row, not a count, and is capped at the end of the row array. The
// loop in ui_schedule includes it, so a negative result would draw no rows.
int last_shown_row(const sim::transport::StopList& list) {
  return std::min(sim::transport::stop_list_last(list), static_cast<int>(sim::transport::kStopRows) - 1);
}

// Formats one row of the trial run. Row and platform are stored from 0 and shown from 1, and a row
// without a stop shows just its number.
std::string stop_row_line(const sim::transport::StopTable& table, const sim::transport::StopRow& row, int index,
                          Lang lang) {
  if (row.station == sim::transport::kNoStop) return fmt::format("{:2}  -", index + 1);
  std::string action = text(kActions[0], lang);
  std::string first = "-";
  std::string second = "-";
  if (row.flags != 0) {
    // The mask keeps the index within the 16 entries of kFlagAction, where the highest set bit
    // decides: flags 5 has bit 4 set and gives action 2.
    action = text(kActions[kFlagAction[row.flags & 15]], lang);
    // Flags from 8 up have no hour to show in the first column. Flags 10 gives "--:--" here, and
    // because its bit 2 is set the next line gives "1 STD". Flags 5 shows the hour and then the
    // departure.
    first = row.flags < 8 ? fmt::format("{:02}:00", row.hour) : "--:--";
    second = (row.flags & 2) != 0 ? "1 STD" : fmt::format("{:02}:00", row.departure);
  }
  return fmt::format("{:2}  {:<16} {}  {:<7} {} {}", index + 1, stop_name(table, row.station), row.platform + 1,
                     action, first, second);
}

// Draws the slot list and then the parts for the chosen slot. At most one command leaves per
// frame; a later part replaces the command of an earlier one, though a single click normally
// yields just one.
std::optional<editor::Command> VehicleTool::ui_panel(Lang lang, const editor::Document* doc) {
  if (doc == nullptr) return std::nullopt;
  const sim::transport::Network& net = doc->network();
  // Slots that cannot be edited fall back to 0 before anything else reads the setting, as the
  // parts below use it as an index without testing it again.
  if (!editor::editable_slot(settings_.slot)) settings_.slot = 0;
  // A slot's line is longer than a narrow panel's combo: the combo then names the slot, and the
  // whole line follows under it.
  const std::string slot_line = slot_label(net, settings_.slot, lang);
  const std::string combo_label = fit_label(text(kSlot, lang));
  // The width left for text in the combo: the item without its arrow button, which is as wide as
  // the frame is high, and without the padding on both sides.
  const float room = ImGui::CalcItemWidth() - ImGui::GetFrameHeight() - 2.0f * ImGui::GetStyle().FramePadding.x;
  const bool whole = ImGui::CalcTextSize(slot_line.c_str()).x <= room;
  // slot_label puts ": " after the number in each case, so the cut leaves the word and the number.
  const std::string preview = whole ? slot_line : slot_line.substr(0, slot_line.find(": "));
  if (ImGui::BeginCombo(combo_label.c_str(), preview.c_str())) {
    for (const int slot : listed_slots(net)) {
      ImGui::PushID(slot);
      // Slots that can only be read stay visible in the list but cannot be picked.
      if (ImGui::Selectable(slot_label(net, slot, lang).c_str(), slot == settings_.slot,
                            editor::editable_slot(slot) ? 0 : ImGuiSelectableFlags_Disabled))
        settings_.slot = slot;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  if (!whole) wrapped_disabled(slot_line.c_str());

  std::optional<editor::Command> out = ui_purchase(lang, *doc);
  // An empty slot has neither timetable nor junction choices. The model is read from the document,
  // so these parts appear once a purchase has been carried out.
  if (net.vehicles[static_cast<std::size_t>(settings_.slot)].model != 0) {
    if (fit_header(text(kSchedule, lang), ImGuiTreeNodeFlags_DefaultOpen)) {
      if (std::optional<editor::Command> c = ui_schedule(lang, *doc)) out = std::move(c);
    }
    if (fit_header(text(kJunctions, lang))) {
      if (std::optional<editor::Command> c = ui_junctions(lang, *doc)) out = std::move(c);
    }
  }
  if (out) VLK_LOG_DEBUG("editor.ui", "vehicle panel: {}", log::untrusted(editor::to_string(*out), 200));
  return out;
}

// Shows one of two forms. An empty slot offers model, cars and buying; an occupied one offers the
// name, selling and the mode for clicks on the map.
std::optional<editor::Command> VehicleTool::ui_purchase(Lang lang, const editor::Document& doc) {
  const int slot = settings_.slot;
  const bool bus = editor::bus_slot(slot);
  const sim::transport::Vehicle& v = doc.network().vehicles[static_cast<std::size_t>(slot)];
  std::optional<editor::Command> out;
  if (v.model == 0) {
    const auto [low, high] = editor::model_range(slot);
    // The allowed models depend on the slot. A model left over from another slot is brought into
    // range before the slider shows it.
    settings_.model = std::clamp(settings_.model, low, high);
    ImGui::SliderInt(fit_label(text(kModel, lang)).c_str(), &settings_.model, low, high);
    if (!bus) {
      ImGui::SliderInt(fit_label(text(kCars, lang)).c_str(), &settings_.cars, editor::kMinTrainCars,
                       editor::kMaxTrainCars);
      // ImGui lets a number typed after Ctrl+click go beyond a slider's limits, so the value is
      // clamped once more.
      settings_.cars = std::clamp(settings_.cars, editor::kMinTrainCars, editor::kMaxTrainCars);
    }
    // A bus is bought with 1 car whatever the slider last held, and the setting itself stays for
    // the next train.
    if (ImGui::Button(text(kBuy, lang))) out = game(sim::cmd::VehicleBuy{slot, settings_.model, bus ? 1 : settings_.cars});
    return out;
  }
  // The name is loaded when the slot changes, not on each frame; otherwise typed text would be
  // lost at once. name_slot_ remembers whose name is in the field.
  if (name_slot_ != slot) {
    name_slot_ = slot;
    name_edit_ = game_name(v.name);
  }
  detail::name_field("Name", name_edit_);
  if (ImGui::Button(text(kRename, lang))) out = editor::SetVehicleName{slot, name_edit_};
  same_line_if_fits(button_width(text(kSell, lang)));
  // A vehicle on the map has to be taken off it first, with the right button on the map, before it
  // can be sold here.
  ImGui::BeginDisabled(v.on_map());
  if (ImGui::Button(text(kSell, lang))) out = game(sim::cmd::VehicleSell{slot});
  ImGui::EndDisabled();
  // The mode is not a command. VehicleTool::command reads it at the next click on the map.
  if (ImGui::RadioButton(text(kPlace, lang), settings_.mode == VehicleMode::place)) settings_.mode = VehicleMode::place;
  same_line_if_fits(radio_width(text(kReverse, lang)));
  if (ImGui::RadioButton(text(kReverse, lang), settings_.mode == VehicleMode::reverse))
    settings_.mode = VehicleMode::reverse;
  ImGui::TextWrapped("%s", text(kPurchaseHint, lang));
  return out;
}

// Edits the timetable of the chosen slot. The row buttons all send ScheduleStop, whose second
// value selects the operation, from 0 for the action to 6 for the station; the row and the new
// value follow it.
std::optional<editor::Command> VehicleTool::ui_schedule(Lang lang, const editor::Document& doc) {
  const int slot = settings_.slot;
  const sim::transport::Network& net = doc.network();
  const sim::transport::Vehicle& v = net.vehicles[static_cast<std::size_t>(slot)];
  const sim::transport::StopTable& table = stop_table(net, slot);
  std::optional<editor::Command> out;

  ImGui::TextWrapped("%s", text(kMonths, lang));
  for (int m = 0; m < 12; ++m) {
    if (m % 6 != 0) same_line_if_fits(radio_width(kMonthNames[static_cast<std::size_t>(m)]));
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << m);
    // The mask works in reverse: a set bit means the vehicle does not run in that month, so a mask
    // of 0 means all twelve.
    bool runs = (v.month_mask & bit) == 0;
    if (ImGui::Checkbox(kMonthNames[static_cast<std::size_t>(m)], &runs)) {
      // Clearing the tick for month 3 sets bit 1 << 2, so a mask of 0 becomes 4. Ticking it again
      // clears the bit and gives 0. The other months keep their bits.
      const int mask = runs ? (v.month_mask & ~bit) : (v.month_mask | bit);
      out = game(sim::cmd::ScheduleMonths{slot, mask});
    }
  }

  ImGui::Separator();
  ImGui::TextWrapped("%s", text(kStops, lang));
  const save::AvImage& av = doc.av();
  // The trial run is made anew on each frame from the network and the document's clock, so the
  // rows follow an edit without any cache to refresh.
  const sim::transport::StopList list =
      sim::transport::stop_list(net, static_cast<unsigned>(slot), av.state.hour, av.state.sub_tick);
  // An error does not end the panel: the rows and buttons below are still drawn, so the timetable
  // can be corrected.
  if (list.result != 0) wrapped_disabled(fmt::format("{} {}", text(kNoList, lang), list.error).c_str());
  // The limit is the whole row array and not the rows shown, so the selection stays put when a
  // trial run comes out shorter.
  row_ = std::clamp(row_, 0, static_cast<int>(sim::transport::kStopRows) - 1);
  const int last = last_shown_row(list);
  for (int r = 0; r <= last; ++r) {
    ImGui::PushID(r);
    if (ImGui::Selectable(stop_row_line(table, list.rows[static_cast<std::size_t>(r)], r, lang).c_str(), r == row_))
      row_ = r;
    ImGui::PopID();
  }

  // The button's position is also the value sent, so the texts in kActions must keep their order.
  for (int a = 0; a < 5; ++a) {
    if (a > 0) same_line_if_fits(button_width(text(kActions[a], lang)));
    if (ImGui::Button(text(kActions[a], lang))) out = game(sim::cmd::ScheduleStop{slot, 0, row_, a, -1});
  }
  ImGui::SliderInt(fit_label(text(kDeparture, lang)).c_str(), &hour_, 0, 23);
  hour_ = std::clamp(hour_, 0, 23);
  if (ImGui::Button(text(kSet, lang))) out = game(sim::cmd::ScheduleStop{slot, 1, row_, hour_, -1});
  same_line_if_fits(button_width(text(kSetAll, lang)));
  // Passes row 0 instead of the selected row, as this operation is not about a single one.
  if (ImGui::Button(text(kSetAll, lang))) out = game(sim::cmd::ScheduleStop{slot, 2, 0, hour_, -1});
  same_line_if_fits(button_width(text(kDelete, lang)));
  if (ImGui::Button(text(kDelete, lang))) out = game(sim::cmd::ScheduleStop{slot, 3, row_, 0, -1});
  // Operations 4 and 5 are offered for trains only.
  if (!editor::bus_slot(slot)) {
    same_line_if_fits(button_width("+"));
    if (ImGui::Button("+")) out = game(sim::cmd::ScheduleStop{slot, 4, row_, 0, -1});
    same_line_if_fits(button_width("-"));
    if (ImGui::Button("-")) out = game(sim::cmd::ScheduleStop{slot, 5, row_, 0, -1});
  }

  const int count = static_cast<int>(table.count());
  // An empty table would give an upper limit of -1, below the lower one, which std::clamp does not
  // allow. The max turns it into 0.
  station_ = std::clamp(station_, 0, std::max(count - 1, 0));
  // The count is tested first because an empty table has no record 0 to ask about.
  const bool station_free = count == 0 || !table.active(static_cast<std::size_t>(station_));
  const std::string preview = station_free ? std::string("-") : stop_name(table, static_cast<std::size_t>(station_));
  const std::size_t used = used_records(table);
  if (ImGui::BeginCombo(fit_label(text(kStationStop, lang)).c_str(), preview.c_str())) {
    for (std::size_t i = 0; i < used; ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(fmt::format("{:02} {}", i, stop_name(table, i)).c_str(), static_cast<int>(i) == station_))
        station_ = static_cast<int>(i);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  same_line_if_fits(button_width(text(kUseForRow, lang)));
  // A free record cannot be given to a row; the button waits until an existing station or stop is
  // chosen.
  ImGui::BeginDisabled(station_free);
  if (ImGui::Button(text(kUseForRow, lang))) out = game(sim::cmd::ScheduleStop{slot, 6, row_, station_, -1});
  ImGui::EndDisabled();

  // This part shows the stored values per station instead of the trial run's rows, so it covers
  // stops the vehicle does not reach as well.
  if (fit_tree_node(text(kRawDepartures, lang))) {
    for (std::size_t i = 0; i < used; ++i) {
      ImGui::PushID(static_cast<int>(i));
      const editor::ScheduleEntry entry = editor::schedule_entry(net, slot, static_cast<int>(i));
      int shown = departure_entry(entry.departure);
      bool pm = entry.pm;
      bool turn = entry.turn;
      bool changed = false;
      ImGui::SetNextItemWidth(7.0f * ImGui::GetFontSize());
      if (ImGui::BeginCombo("##dep", kDepartures[static_cast<std::size_t>(shown)])) {
        for (int e = 0; e < static_cast<int>(kDepartures.size()); ++e) {
          if (ImGui::Selectable(kDepartures[static_cast<std::size_t>(e)], e == shown)) {
            shown = e;
            changed = true;
          }
        }
        ImGui::EndCombo();
      }
      same_line_if_fits(radio_width("PM"));
      // The operator |= draws the checkbox in every case. A short-circuit || would skip it on the
      // frame in which the departure had just been changed.
      changed |= ImGui::Checkbox("PM", &pm);
      same_line_if_fits(radio_width(text(kTurn, lang)));
      changed |= ImGui::Checkbox(text(kTurn, lang), &turn);
      const std::string stop = fmt::format("{:02} {}", i, stop_name(table, i));
      same_line_if_fits(ImGui::CalcTextSize(stop.c_str()).x);
      ImGui::TextUnformatted(stop.c_str());
      // The command carries departure, PM and turn together. The two that were not touched are
      // sent with the values read from the entry above.
      if (changed)
        out = game(sim::cmd::ScheduleSet{slot, static_cast<int>(i), departure_of_entry(shown), pm ? 1 : 0, turn ? 1 : 0});
      ImGui::PopID();
    }
    ImGui::TreePop();
  }
  return out;
}

// Each row is one junction record with this vehicle's own choice. A train has a single yes or no
// per record, a bus four fields with values from 0 to 3.
std::optional<editor::Command> VehicleTool::ui_junctions(Lang lang, const editor::Document& doc) {
  const int slot = settings_.slot;
  const bool bus = editor::bus_slot(slot);
  const std::vector<editor::JunctionChoiceRow> rows = editor::junction_choices(doc.network(), slot);
  if (rows.empty()) {
    wrapped_disabled(text(kNoRecords, lang));
    return std::nullopt;
  }
  std::optional<editor::Command> out;
  for (const editor::JunctionChoiceRow& row : rows) {
    // The rows repeat the same labels, so the record number keeps their widgets apart for ImGui.
    ImGui::PushID(static_cast<int>(row.record));
    const std::string line = fmt::format("{} {}: ({}, {}) L{} {:#04x}", bus ? "PB" : "AP", row.record, row.cell.x,
                                         row.cell.y, row.level, row.piece);
    if (!bus) {
      // Any value other than 0 counts as the branch, but a click writes exactly 0 or 1.
      bool branch = row.values[0] != 0;
      if (ImGui::Checkbox(fmt::format("{}##b", text(kBranch, lang)).c_str(), &branch))
        out = editor::SetJunctionChoice{row.cell.x, row.cell.y, row.level, slot, 0, branch ? 1 : 0};
      same_line_if_fits(ImGui::CalcTextSize(line.c_str()).x);
      ImGui::TextUnformatted(line.c_str());
    } else {
      ImGui::TextUnformatted(line.c_str());
      for (int f = 0; f < 4; ++f) {
        // The four labels are "0/1", "2/3", "4/5" and "6/7".
        const std::string label = fmt::format("{}/{}", 2 * f, 2 * f + 1);
        // Puts two combos on a line where they fit. The width of 6 font sizes must match the one
        // set for the combo below, or the estimate is wrong.
        if (f % 2 == 1)
          same_line_if_fits(6.0f * ImGui::GetFontSize() + ImGui::GetStyle().ItemInnerSpacing.x +
                            ImGui::CalcTextSize(label.c_str()).x);
        // The value is used as an index into kFields, so one outside 0..3 is shown as the nearest
        // entry. The stored value changes only when an entry is picked.
        const int value = std::clamp(row.values[static_cast<std::size_t>(f)], 0, 3);
        ImGui::SetNextItemWidth(6.0f * ImGui::GetFontSize());
        if (ImGui::BeginCombo(label.c_str(), kFields[static_cast<std::size_t>(value)])) {
          for (int e = 0; e < 4; ++e) {
            // Sends just the field that was changed; the record's other three are not part of the
            // command.
            if (ImGui::Selectable(kFields[static_cast<std::size_t>(e)], e == value))
              out = editor::SetJunctionChoice{row.cell.x, row.cell.y, row.level, slot, f, e};
          }
          ImGui::EndCombo();
        }
      }
    }
    ImGui::PopID();
  }
  return out;
}

}  // namespace vlk::editor_ui
