/*
 * Builds an ImGui form for a map's scenario settings and turns what the user changed into editor
 * commands, without touching the document itself. Two snapshots drive it: `base_` holds the values
 * last read from the document and `edit_` the values in the form, and `scenario_edit` compares two
 * such snapshots. Each frame `ui_panel` first syncs with the document, then lets the widgets
 * change `edit_`, and at most returns one edit for the caller to carry out. The changed document
 * comes back through `sync` on a later frame, which reloads both snapshots. A changed name takes a
 * shorter path of its own, with the rest of the form parked in `carried_` meanwhile.
 */
#include <vlk/editor_ui/tools/scenario.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <exception>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/fit.hpp>
#include <vlk/editor_ui/plain.hpp>
#include <vlk/formats/game_text.hpp>

namespace vlk::editor_ui {

namespace tt::scenario {

// The order is significant: `scenario_profile_name` looks up slot n at index n - 1, so slot 5
// gives "Wien" or "Vienna". The panel offers slots 1 to 10, which matches the size of this table.
inline constexpr std::array<UiText, 10> kProfileNames{{
    {"Berlin", "Berlin"},
    {"Göteborg", "Goeteborg"},
    {"Seattle", "Seattle"},
    {"Barcelona", "Barcelona"},
    {"Wien", "Vienna"},
    {"Moskau", "Moscow"},
    {"Paris", "Paris"},
    {"London", "London"},
    {"Kaimaninseln", "Cayman Islands"},
    {"Washington D.C.", "Washington D.C."},
}};

inline constexpr UiText kMapName{"Kartenname (16 Zeichen)", "Map name (16 characters)"};
inline constexpr UiText kNameTakes{"Eingabe oder Klick daneben übernimmt den Namen.",
                                   "Enter or a click elsewhere takes the name."};
inline constexpr UiText kNameChars{
    "Nur Großbuchstaben, Ziffern, Ä, Ö, Ü, ß, ¿, ¡, ‰, ▲ und einfache Zeichen: das Spiel kennt keine anderen.",
    "Only capitals, digits, Ä, Ö, Ü, ß, ¿, ¡, ‰, ▲ and plain signs: the game knows no others."};
inline constexpr UiText kProfileSlider{"Szenario-Profil (Ziel-Slot MAPnn)", "Scenario profile (target slot MAPnn)"};
inline constexpr UiText kPlaysLike{"Spielt sich wie Karte", "Plays like map"};
inline constexpr UiText kStartView{"Startansicht Fenster", "Start view window"};
inline constexpr UiText kTopLeft{"Zelle oben links", "Top-left cell"};
inline constexpr UiText kZoom{"Zoom (1 normal, 2 weit)", "Zoom (1 normal, 2 wide)"};
inline constexpr UiText kDeepest{"Tiefste sichtbare Ebene", "Deepest visible level"};
inline constexpr UiText kUseView{"Aktuelle Ansicht übernehmen", "Use the current view"};
inline constexpr UiText kLoans{"Kredite beim Start", "Loans at the start"};
inline constexpr UiText kLoan{"Kredit", "Loan"};
// The simple form takes loan amounts in DM, while the expert form uses `kAmountRaw` and shows the
// stored tens. An amount of 0 stands for an empty loan slot in both.
inline constexpr UiText kAmountDm{"Betrag (DM, 0 = leer)", "Amount (DM, 0 = empty)"};
inline constexpr UiText kInterest{"Zins (% pro Jahr)", "Interest (% per year)"};
inline constexpr UiText kDueOn{"Fällig am (Tag, Monat, Jahr)", "Due on (day, month, year)"};
inline constexpr UiText kAmountRaw{"Betrag (x 10 DM, 0 = leer)", "Amount (x 10 DM, 0 = empty)"};
inline constexpr UiText kRate{"Zins (0..1000)", "Rate (0..1000)"};
inline constexpr UiText kDue{"Fällig (Jahr, Monat, Tag)", "Due (year, month, day)"};
inline constexpr UiText kStammkapital{"Stammkapital (x 10 DM)", "Stammkapital (x 10 DM)"};
inline constexpr UiText kEconomy{"Konjunktur-Index (5..220)", "Economy index (5..220)"};
inline constexpr UiText kRemakeOnly{"Nur im Remake (DOSBox ignoriert das)", "Remake only (DOSBox ignores this)"};
// The value is shown and typed in DM as the game shows money; the game's cash keeps it in tens.
inline constexpr UiText kStartCash{"Startkapital (DM)", "Start cash (DM)"};
inline constexpr UiText kStartDate{"Startdatum (Jahr, Monat, Tag)", "Start date (year, month, day)"};
inline constexpr UiText kDescDe{"Beschreibung (deutsch)", "Description (German)"};
inline constexpr UiText kDescEn{"Beschreibung (englisch)", "Description (English)"};
inline constexpr UiText kApply{"Übernehmen", "Apply"};
inline constexpr UiText kDiscard{"Verwerfen", "Discard"};
// Followed by the game's start cash as the game shows it.
inline constexpr UiText kNote{
    "Die Werte unter dem Namen gelten erst nach \"Übernehmen\" (ein Rückgängig-Schritt). Startkapital, Startdatum und "
    "Beschreibung liest nur das Remake; das Original setzt bei jedem neuen Spiel den 1. April Jahr 1 und als "
    "Startkapital ",
    "The values below the name take effect with \"Apply\" (one undo step). Start cash, start date and description are "
    "read by the remake only; the original starts every new game on 1 April year 1 with a start cash of "};

}  // namespace tt::scenario

namespace {

// Any language other than German gets the English text.
const char* pick(const UiText& text, Lang lang) noexcept { return lang == Lang::de ? text.de : text.en; }

// Byte offsets of the start view words in AV.DAT, window 1 and 2.
struct CameraWords {
  std::size_t x, y, zoom, level;
};
// The words of the two windows are interleaved, with window 2 always 2 bytes after window 1 (x at
// 62 and 64, y at 66 and 68). A window's values therefore do not form one block, and each needs
// its own offset.
constexpr std::array<CameraWords, 2> kCameraWords{{{62, 66, 84, 92}, {64, 68, 86, 94}}};

// In units of 10 DM, so this is 125,000,000 DM. Both the start cash checkbox and the note at the
// panel's foot use it, which keeps the offered value and the described one equal.
constexpr std::int32_t kDefaultStartCash = 12500000;
constexpr std::int32_t kMaxAmount = 100000000;  // units of 10 DM

// Bullet lines of a profile, or the reason there are none greyed.
template <class Lines>
void profile_bullets(Lines&& lines) {
  // `lines` is a callable and not a finished list so that the profile lookup runs inside this try
  // block. An exception from it then becomes a greyed line in the panel instead of leaving the
  // frame half drawn.
  try {
    for (const std::string& line : lines()) {
      ImGui::Bullet();
      // The text goes through "%s" because a percent sign in it would otherwise be read as a
      // format specifier.
      ImGui::TextWrapped("%s", line.c_str());
    }
  } catch (const std::exception& e) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("%s", e.what());
    ImGui::PopStyleColor();
  }
}

// Three integer inputs in one row, each clamped into its range after a change.
void clamped_int3(const char* label, std::array<std::int32_t*, 3> values, std::array<std::array<int, 2>, 3> ranges) {
  // The inputs work on a copy, so a value outside its range is shown as it is until the user edits
  // the row. An edit then clamps all three: typing only a day also turns a stored month 0 into 1.
  // `values` and `ranges` must be in the same order, but that order is free, which lets callers
  // show year-month-day or day-month-year over the same fields.
  int v[3] = {*values[0], *values[1], *values[2]};
  if (ImGui::InputInt3(fit_label(label).c_str(), v)) {
    for (std::size_t i = 0; i < 3; ++i) *values[i] = std::clamp(v[i], ranges[i][0], ranges[i][1]);
  }
}

// An integer input clamped into lo..hi after a change.
void clamped_int(const char* label, std::int32_t& value, int step, int step_fast, int lo, int hi) {
  // As in `clamped_int3`, the copy leaves an out-of-range value untouched until the user changes
  // it.
  int v = value;
  if (ImGui::InputInt(fit_label(label).c_str(), &v, step, step_fast)) value = std::clamp(v, lo, hi);
}

constexpr std::size_t kMapNameChars = 16;

// Carries the filter's verdict from the ImGui callback back to `ui_panel`. It lives for one frame
// only; `name_refused_` keeps the warning visible for longer.
struct NameInput {
  bool refused = false;
};

// The name field's filter: each typed or pasted character is converted into the game's set or
// refused, and the text is kept to 16 characters.
int name_input(ImGuiInputTextCallbackData* data) {
  // ImGui calls this function for two events. The character filter comes before insertion and sees
  // a single character, with a return of 1 dropping it. The edit event comes after the buffer has
  // changed, and only there can the length be checked.
  if (data->EventFlag == ImGuiInputTextFlags_CallbackCharFilter) {
    const char32_t c = map_name_char(static_cast<char32_t>(data->EventChar));
    if (c == 0) {
      static_cast<NameInput*>(data->UserData)->refused = true;
      return 1;
    }
    data->EventChar = static_cast<ImWchar>(c);
    return 0;
  }
  // The limit counts characters while the buffer counts bytes, so continuation bytes are skipped:
  // "Ä" takes two bytes but counts once.
  std::size_t chars = 0;
  for (int i = 0; i < data->BufTextLen; ++i) {
    if ((static_cast<unsigned char>(data->Buf[i]) & 0xC0u) == 0x80u) continue;
    // True at the first byte of the 17th character, when 16 have been counted before it. Cutting
    // from that byte keeps the first 16 characters whole, and `DeleteChars` also tells ImGui that
    // the buffer changed.
    if (chars++ == kMapNameChars) {
      data->DeleteChars(i, data->BufTextLen - i);
      break;
    }
  }
  return 0;
}

}  // namespace

// A result of 0 means that the character has no place in a name; `name_input` relies on this to
// refuse it.
char32_t map_name_char(char32_t c) noexcept { return formats::game_text_char(c); }

namespace detail {

// The buffer is zeroed first and at most size - 1 bytes are copied, so the text is terminated
// whenever the buffer is not empty. With a 5-byte buffer and "aÄÖ" (1 + 2 + 2 bytes) n starts at
// 4, which is the second byte of "Ö", and steps back to 3, leaving "aÄ". When the whole text fits,
// `text[n]` would lie past its end, hence the test before the loop.
void to_buffer(std::span<char> buffer, std::string_view text) noexcept {
  std::fill(buffer.begin(), buffer.end(), '\0');
  if (buffer.empty()) return;
  std::size_t n = std::min(text.size(), buffer.size() - 1);
  // Step back over continuation bytes so that no character is cut in half.
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0u) == 0x80u) --n;
  }
  std::memcpy(buffer.data(), text.data(), n);
}

}  // namespace detail

// Takes the snapshot that the form and the comparison work on. Everything but the options comes
// from the AV image and its game state; the options come from the map info JSON.
ScenarioValues read_scenario(const editor::Document& doc) {
  ScenarioValues v;
  const save::AvImage& av = doc.av();
  v.name = formats::game_name_to_utf8(av.name());
  v.profile = av.word(0);
  for (std::size_t w = 0; w < kCameraWords.size(); ++w) {
    v.camera[w] = {av.word(kCameraWords[w].x), av.word(kCameraWords[w].y), av.word(kCameraWords[w].zoom),
                   av.word(kCameraWords[w].level)};
  }
  const sim::GameState& state = av.state;
  for (std::size_t i = 0; i < v.loans.size(); ++i) {
    const sim::Loan& slot = state.loan_slots[i];
    // An empty slot keeps the default `StartLoan`, whatever rate or due date the slot still holds.
    // Empty slots therefore compare equal to each other.
    if (slot.amount == 0) continue;
    // The stored amount counts quarters of the form's unit of 10 DM: 400000 becomes 100000, which
    // is 1,000,000 DM. The due date is packed with the year above bit 16, then the month and the
    // day in one byte each, so 0x00050401 is 1 April of year 5.
    v.loans[i] = {slot.amount / 4, slot.rate, static_cast<std::int32_t>(slot.due >> 16),
                  static_cast<std::int32_t>((slot.due >> 8) & 0xFFu), static_cast<std::int32_t>(slot.due & 0xFFu)};
  }
  v.stammkapital = state.stammkapital / 4;
  v.economy_index = state.economy_index;
  v.options = editor::scenario_options_from_json(doc.map_info());
  return v;
}

// Emits a command only for what differs, so equal snapshots give an edit with no commands and no
// options. A camera or loan is sent whole even if one of its fields changed, since its command
// sets them together.
ScenarioEdit scenario_edit(const ScenarioValues& before, const ScenarioValues& after) {
  ScenarioEdit edit;
  if (before.name != after.name) edit.commands.emplace_back(editor::SetMapName{after.name});
  if (before.profile != after.profile) edit.commands.emplace_back(editor::SetScenarioProfile{after.profile});
  for (std::size_t w = 0; w < after.camera.size(); ++w) {
    if (before.camera[w] == after.camera[w]) continue;
    const StartCamera& c = after.camera[w];
    edit.commands.emplace_back(editor::SetStartCamera{static_cast<std::int32_t>(w), c.x, c.y, c.zoom, c.level});
  }
  for (std::size_t i = 0; i < after.loans.size(); ++i) {
    if (before.loans[i] == after.loans[i]) continue;
    const StartLoan& l = after.loans[i];
    edit.commands.emplace_back(
        editor::SetLoan{static_cast<std::int32_t>(i), l.amount, l.rate, l.year, l.month, l.day});
  }
  if (before.stammkapital != after.stammkapital) edit.commands.emplace_back(editor::SetStammkapital{after.stammkapital});
  if (before.economy_index != after.economy_index) {
    edit.commands.emplace_back(editor::SetEconomyIndex{after.economy_index});
  }
  // The options travel beside the commands, and as a complete set: one changed description also
  // brings the cash and the date along.
  if (before.options != after.options) edit.options = after.options;
  return edit;
}

// Returns an empty string for an empty loan, which the panel takes as a sign to draw no line. The
// date follows the language: a loan at 5 % due on 1 April of year 3 reads "fällig 1.4. im Jahr 3"
// in German and "due 4/1 in year 3" in English.
std::string loan_summary(const StartLoan& loan, Lang lang) {
  if (loan.amount == 0) return {};
  if (lang == Lang::de) {
    return fmt::format("{} % pro Jahr, fällig {}.{}. im Jahr {}", loan.rate, loan.day, loan.month, loan.year);
  }
  return fmt::format("{} % per year, due {}/{} in year {}", loan.rate, loan.month, loan.day, loan.year);
}

std::string scenario_profile_name(int slot, Lang lang) {
  // A slot outside 1 to 10 gives an empty name instead of reading past the table. The profile word
  // comes straight from the map, so this can be reached.
  if (slot < 1 || slot > static_cast<int>(tt::scenario::kProfileNames.size())) return {};
  return pick(tt::scenario::kProfileNames[static_cast<std::size_t>(slot - 1)], lang);
}

// The wording for the simple form; expert mode shows the lines of `save::describe_profile`
// instead. The news line is added only when the profile switches those items off.
std::vector<std::string> scenario_profile_lines(const save::ScenarioProfile& profile, Lang lang) {
  const bool de = lang == Lang::de;
  std::vector<std::string> lines;
  lines.push_back(de ? fmt::format("Fremde Anleger halten zu Beginn {} Aktien.", profile.outside_holder)
                     : fmt::format("Outside investors hold {} shares at the start.", profile.outside_holder));
  lines.push_back(de ? fmt::format("Die Tarvo-Aktie startet mit {} Aktien.", profile.t6_shares)
                     : fmt::format("The Tarvo stock starts with {} shares.", profile.t6_shares));
  if (profile.news_10_34_off) {
    lines.emplace_back(de ? "Zwei Nachrichten (10 und 34) kommen auf dieser Karte nie."
                          : "Two news items (10 and 34) never appear on this map.");
  }
  return lines;
}

std::int32_t loan_amount_from_dm(std::int64_t dm) noexcept {
  // Clamping comes first, so the quotient fits 32 bits and tops out at 100000000, the same limit
  // as `kMaxAmount` in the expert field. Negative input becomes 0, an empty loan, and the last
  // digit is dropped: 12345 DM is stored as 1234 tens and shown again as 12340.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(dm, 0, 1000000000) / 10);
}

void ScenarioTool::reset(const editor::Document& doc) {
  // `base_` keeps the values exactly as read and only `edit_` is corrected below. A map with zoom
  // 0 thus starts with `edit_` different from `base_`, which is what makes "Apply" available
  // before the user has changed anything.
  base_ = read_scenario(doc);
  edit_ = base_;
  // A start view the game cannot show (zoom 0 stops it at the first map draw) is offered as the
  // nearest valid one, so that "Apply" stores a valid view and mends the map.
  for (StartCamera& cam : edit_.camera) {
    cam.x = std::clamp(cam.x, 0, 127);
    cam.y = std::clamp(cam.y, 0, 127);
    cam.zoom = std::clamp(cam.zoom, 1, 2);
    cam.level = std::clamp(cam.level, 0, 15);
  }
  // The hash and the dumped map info are what `sync` compares later, so they must be taken from
  // the same document state as `base_`.
  base_hash_ = doc.state_hash();
  base_info_ = doc.map_info().dump(false);
  name_refused_ = false;
  // ImGui edits these character buffers and not the strings in `edit_`, so they have to be
  // refilled whenever the form is reloaded.
  detail::to_buffer(name_buf_, base_.name);
  detail::to_buffer(desc_de_, base_.options.description_de);
  detail::to_buffer(desc_en_, base_.options.description_en);
}

void ScenarioTool::sync(const editor::Document& doc) {
  // As long as the document is unchanged, the form keeps its unapplied edits from frame to frame.
  // Any change to the document, such as an undo, reloads the form and drops them; `ui_panel` makes
  // an exception only for the step of a name.
  if (doc.state_hash() == base_hash_ && doc.map_info().dump(false) == base_info_) return;
  reset(doc);
}

// Draws the form for one frame and returns the edit the user asked for, or nothing. The document
// is only read here, so the caller has to carry out the edit; the form notices the result through
// `sync` in a later frame.
std::optional<ScenarioEdit> ScenarioTool::ui_panel(Lang lang, const editor::Document* doc,
                                                   std::optional<render::Point> view_cell, bool expert) {
  using namespace tt::scenario;
  if (doc == nullptr) return std::nullopt;
  // The rest of the form, held over the step of a name taken by itself in the frame before.
  const std::optional<ScenarioValues> carried = std::exchange(carried_, std::nullopt);
  sync(*doc);
  // By now `sync` has reloaded the form from the document with the new name, which lost the other
  // unapplied values. They are put back only if the document really holds the carried name;
  // otherwise the carried form is dropped. The description buffers are refilled because the reload
  // overwrote them too.
  if (carried && carried->name == base_.name && *carried != edit_) {
    edit_ = *carried;
    detail::to_buffer(desc_de_, edit_.options.description_de);
    detail::to_buffer(desc_en_, edit_.options.description_en);
  }
  std::optional<ScenarioEdit> out;

  // 1. Name: taken by itself when the field is left after a change (Enter, Tab or a click
  // elsewhere), as one step, so that it reaches the map without "Apply" at the panel's foot.
  NameInput input;
  const bool typed =
      ImGui::InputText(fit_label(pick(kMapName, lang)).c_str(), name_buf_.data(), name_buf_.size(),
                       ImGuiInputTextFlags_CallbackCharFilter | ImGuiInputTextFlags_CallbackEdit, name_input, &input);
  if (typed) edit_.name = name_buf_.data();
  // `IsItemDeactivated` refers to the item drawn last, so no widget may come between it and the
  // name field. Comparing with `base_` avoids an undo step when the field is left with its old
  // name.
  if (ImGui::IsItemDeactivated() && edit_.name != base_.name) {
    // Starting from `base_` and not `edit_` keeps every other pending change out of this step,
    // including a start view corrected in `reset`. Those changes wait in `carried_` for the next
    // frame.
    ScenarioValues named = base_;
    named.name = edit_.name;
    out = scenario_edit(base_, named);
    carried_ = edit_;
  }
  // A refusal wins over an edit in the same frame, as when a paste is accepted only in part. The
  // warning then stays until an edit goes through without a refusal.
  if (input.refused) {
    name_refused_ = true;
  } else if (typed) {
    name_refused_ = false;
  }
  if (name_refused_) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.7f, 0.3f, 1.0f));
    ImGui::TextWrapped("%s", pick(kNameChars, lang));
    ImGui::PopStyleColor();
  }
  ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
  ImGui::TextWrapped("%s", pick(kNameTakes, lang));
  ImGui::PopStyleColor();

  // 2. Scenario profile.
  if (expert) {
    // The slider works on a copy, so a profile outside 1 to 10 stays as stored until the slider is
    // used. The clamp is needed because a number typed into an ImGui slider with Ctrl+click may
    // leave its range.
    int slot = edit_.profile;
    if (ImGui::SliderInt(fit_label(pick(kProfileSlider, lang)).c_str(), &slot, 1, 10, "%d"))
      edit_.profile = std::clamp(slot, 1, 10);
    profile_bullets([&] { return save::describe_profile(save::scenario_profile(static_cast<unsigned>(edit_.profile))); });
  } else {
    // Gives "Vienna (5)" for slot 5 in English. A stored profile outside the table shows only its
    // number in brackets.
    const auto entry = [lang](int slot) { return fmt::format("{} ({})", scenario_profile_name(slot, lang), slot); };
    if (ImGui::BeginCombo(fit_label(pick(kPlaysLike, lang)).c_str(), entry(edit_.profile).c_str())) {
      for (int slot = 1; slot <= 10; ++slot) {
        if (ImGui::Selectable(entry(slot).c_str(), slot == edit_.profile)) edit_.profile = slot;
      }
      ImGui::EndCombo();
    }
    profile_bullets([&] {
      return scenario_profile_lines(save::scenario_profile(static_cast<unsigned>(edit_.profile)), lang);
    });
  }

  // 3. Start views.
  for (std::size_t w = 0; w < edit_.camera.size(); ++w) {
    StartCamera& cam = edit_.camera[w];
    const std::string header = fmt::format("{} {}", pick(kStartView, lang), w + 1);
    // The `continue` must come before `PushID`, or a closed header would leave an ID on ImGui's
    // stack.
    if (!fit_header(header.c_str(), w == 0 ? ImGuiTreeNodeFlags_DefaultOpen : 0)) continue;
    // Both windows use the same labels, and ImGui tells widgets apart by label and ID stack.
    // Without the index the fields of the two windows would collide.
    ImGui::PushID(static_cast<int>(w));
    int cell[2] = {cam.x, cam.y};
    if (ImGui::InputInt2(fit_label(pick(kTopLeft, lang)).c_str(), cell)) {
      cam.x = std::clamp(cell[0], 0, 127);
      cam.y = std::clamp(cell[1], 0, 127);
    }
    if (expert) {
      ImGui::SliderInt(fit_label(pick(kZoom, lang)).c_str(), &cam.zoom, 1, 2);
      ImGui::SliderInt(fit_label(pick(kDeepest, lang)).c_str(), &cam.level, 0, 15);
    }
    ImGui::BeginDisabled(!view_cell.has_value());
    // The button is greyed without a view cell, and the second test guards the access to it. Only
    // the position is taken over; zoom and level stay as they are.
    if (ImGui::Button(pick(kUseView, lang)) && view_cell) {
      cam.x = std::clamp(view_cell->x, 0, 127);
      cam.y = std::clamp(view_cell->y, 0, 127);
    }
    ImGui::EndDisabled();
    ImGui::PopID();
  }

  // 4. Loans.
  if (fit_header(pick(kLoans, lang))) {
    for (std::size_t i = 0; i < edit_.loans.size(); ++i) {
      StartLoan& loan = edit_.loans[i];
      ImGui::SeparatorText(fmt::format("{} {}", pick(kLoan, lang), i + 1).c_str());
      // Keeps the equally labelled fields of the loans apart, as for the start views.
      ImGui::PushID(static_cast<int>(i));
      if (expert) {
        // The steps of 10000 and 1000000 tens equal the 100,000 and 10,000,000 DM steps of the
        // simple form.
        clamped_int(pick(kAmountRaw, lang), loan.amount, 10000, 1000000, 0, kMaxAmount);
        clamped_int(pick(kRate, lang), loan.rate, 1, 100, 0, 1000);
        clamped_int3(pick(kDue, lang), {&loan.year, &loan.month, &loan.day}, {{{1, 999}, {1, 12}, {1, 31}}});
      } else {
        // At the limit of 100000000 tens the product is 1,000,000,000, which still fits an int.
        int dm = loan.amount * 10;
        if (ImGui::InputInt(fit_label(pick(kAmountDm, lang)).c_str(), &dm, 100000, 10000000))
          loan.amount = loan_amount_from_dm(dm);
        // The slider ends at 28, but a higher rate set in expert mode survives as long as the
        // slider is not used, since only a change writes the copy back.
        int rate = loan.rate;
        if (ImGui::SliderInt(fit_label(pick(kInterest, lang)).c_str(), &rate, 0, 28, "%d %%"))
          loan.rate = std::clamp(rate, 0, 1000);
        clamped_int3(pick(kDueOn, lang), {&loan.day, &loan.month, &loan.year}, {{{1, 31}, {1, 12}, {1, 999}}});
        const std::string summary = loan_summary(loan, lang);
        if (!summary.empty()) {
          ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
          ImGui::TextWrapped("%s", summary.c_str());
          ImGui::PopStyleColor();
        }
      }
      ImGui::PopID();
    }
  }

  // 5. Share capital and economy.
  if (expert) {
    clamped_int(pick(kStammkapital, lang), edit_.stammkapital, 10000, 1000000, 0, kMaxAmount);
    ImGui::SliderInt(fit_label(pick(kEconomy, lang)).c_str(), &edit_.economy_index, 5, 220);
  }

  // 6. Remake-only options.
  editor::ScenarioOptions& options = edit_.options;
  ImGui::Separator();
  ImGui::TextWrapped("%s", pick(kRemakeOnly, lang));
  bool has_cash = options.start_cash.has_value();
  if (fit_checkbox(pick(kStartCash, lang), &has_cash)) {
    // Ticking the box starts from the default amount; clearing it removes the option altogether,
    // and with it the amount typed before.
    options.start_cash = has_cash ? std::optional<std::int32_t>(kDefaultStartCash) : std::nullopt;
  }
  if (options.start_cash) {
    // 64 bits leave room for the conversion and for large input: 5,000,000,000 DM would not fit 32
    // bits, but divided by 10 it does, and is then clamped to `kMaxCash`.
    std::int64_t dm = std::int64_t{*options.start_cash} * 10;
    const std::int64_t step = 1'000'000;
    const std::int64_t fast = 10'000'000;
    if (ImGui::InputScalar("##cash", ImGuiDataType_S64, &dm, &step, &fast)) {
      *options.start_cash =
          static_cast<std::int32_t>(std::clamp<std::int64_t>(dm / 10, 0, editor::ScenarioOptions::kMaxCash));
    }
    // Formatted from the stored value and not from the typed one, so the user sees what clamping
    // and the division by 10 left.
    const std::string money = money_text(*options.start_cash, lang);
    same_line_if_fits(ImGui::CalcTextSize(money.c_str()).x);
    ImGui::TextDisabled("%s", money.c_str());
  }
  bool has_date = options.start_date.has_value();
  if (fit_checkbox(pick(kStartDate, lang), &has_date)) {
    // The order is year, month, day, so this is 1 April of year 1, the date the note gives for the
    // original.
    options.start_date = has_date ? std::optional<std::array<std::uint32_t, 3>>({1, 4, 1}) : std::nullopt;
  }
  if (options.start_date) {
    // `clamped_int3` needs pointers to signed values while the option holds unsigned ones, hence
    // the copies in and out. Without an edit the same values are written back.
    std::array<std::int32_t, 3> date{};
    for (std::size_t i = 0; i < 3; ++i) date[i] = static_cast<std::int32_t>((*options.start_date)[i]);
    clamped_int3("##date", {&date[0], &date[1], &date[2]}, {{{1, 999}, {1, 12}, {1, 31}}});
    for (std::size_t i = 0; i < 3; ++i) (*options.start_date)[i] = static_cast<std::uint32_t>(date[i]);
  }
  if (ImGui::InputTextMultiline(fit_label(pick(kDescDe, lang)).c_str(), desc_de_.data(), desc_de_.size(),
                                ImVec2(0.0f, 60.0f))) {
    options.description_de = desc_de_.data();
  }
  if (ImGui::InputTextMultiline(fit_label(pick(kDescEn, lang)).c_str(), desc_en_.data(), desc_en_.size(),
                                ImVec2(0.0f, 60.0f))) {
    options.description_en = desc_en_.data();
  }

  // 7. Problems of the options.
  ImGui::Separator();
  // Checked after the option widgets so that it judges this frame's input. While there is a
  // problem, "Apply" below stays disabled.
  const std::optional<std::string> problem = scenario_options_refusal(options, lang, expert);
  if (problem) {
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.4f, 0.3f, 1.0f));
    ImGui::TextWrapped("%s", problem->c_str());
    ImGui::PopStyleColor();
  }

  // 8. Apply and Discard.
  ImGui::BeginDisabled(edit_ == base_ || problem.has_value());
  const bool apply = ImGui::Button(pick(kApply, lang));
  same_line_if_fits(button_width(pick(kDiscard, lang)));
  const bool discard = ImGui::Button(pick(kDiscard, lang));
  ImGui::EndDisabled();
  // The full edit replaces a name edit made in the same frame. It is built from `edit_`, which
  // already contains the new name, so nothing remains to be carried over.
  if (apply) {
    out = scenario_edit(base_, edit_);
    carried_.reset();
  } else if (discard) {
    // Reloads the form from the document. A name taken in this same frame is withdrawn as well,
    // and clearing `carried_` stops the next frame from restoring the discarded values.
    reset(*doc);
    out.reset();
    carried_.reset();
  }

  // 9. Note.
  ImGui::TextWrapped("%s%s.", pick(kNote, lang), money_text(kDefaultStartCash, lang).c_str());
  return out;
}

}  // namespace vlk::editor_ui
