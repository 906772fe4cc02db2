#include <vlk/editor_ui/tools/scenario.hpp>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include <fmt/format.h>

#include <vlk/editor/document.hpp>
#include <vlk/formats/game_text.hpp>

namespace vlk::editor_ui {

namespace tt::scenario {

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

}  // namespace tt::scenario

namespace {

const char* pick(const UiText& text, Lang lang) noexcept { return lang == Lang::de ? text.de : text.en; }

// Byte offsets of the start view words in AV.DAT, window 1 and 2.
struct CameraWords {
  std::size_t x, y, zoom, level;
};
constexpr std::array<CameraWords, 2> kCameraWords{{{62, 66, 84, 92}, {64, 68, 86, 94}}};

}  // namespace

namespace detail {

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

ScenarioValues read_scenario(const editor::Document& doc) {
  ScenarioValues v;
  const save::AvImage& av = doc.av();
  v.name = formats::game_text_to_utf8(av.name());
  v.profile = av.word(0);
  for (std::size_t w = 0; w < kCameraWords.size(); ++w) {
    v.camera[w] = {av.word(kCameraWords[w].x), av.word(kCameraWords[w].y), av.word(kCameraWords[w].zoom),
                   av.word(kCameraWords[w].level)};
  }
  const sim::GameState& state = av.state;
  for (std::size_t i = 0; i < v.loans.size(); ++i) {
    const sim::Loan& slot = state.loan_slots[i];
    if (slot.amount == 0) continue;
    v.loans[i] = {slot.amount / 4, slot.rate, static_cast<std::int32_t>(slot.due >> 16),
                  static_cast<std::int32_t>((slot.due >> 8) & 0xFFu), static_cast<std::int32_t>(slot.due & 0xFFu)};
  }
  v.stammkapital = state.stammkapital / 4;
  v.economy_index = state.economy_index;
  v.options = editor::scenario_options_from_json(doc.map_info());
  return v;
}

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
  if (before.options != after.options) edit.options = after.options;
  return edit;
}

std::string loan_summary(const StartLoan& loan, Lang lang) {
  if (loan.amount == 0) return {};
  if (lang == Lang::de) {
    return fmt::format("{} % pro Jahr, fällig {}.{}. im Jahr {}", loan.rate, loan.day, loan.month, loan.year);
  }
  return fmt::format("{} % per year, due {}/{} in year {}", loan.rate, loan.month, loan.day, loan.year);
}

std::string scenario_profile_name(int slot, Lang lang) {
  if (slot < 1 || slot > static_cast<int>(tt::scenario::kProfileNames.size())) return {};
  return pick(tt::scenario::kProfileNames[static_cast<std::size_t>(slot - 1)], lang);
}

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
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(dm, 0, 1000000000) / 10);
}

void ScenarioTool::reset(const editor::Document& doc) {
  base_ = read_scenario(doc);
  edit_ = base_;
  base_hash_ = doc.state_hash();
  base_info_ = doc.map_info().dump(false);
  detail::to_buffer(name_buf_, base_.name);
  detail::to_buffer(desc_de_, base_.options.description_de);
  detail::to_buffer(desc_en_, base_.options.description_en);
}

void ScenarioTool::sync(const editor::Document& doc) {
  if (doc.state_hash() == base_hash_ && doc.map_info().dump(false) == base_info_) return;
  reset(doc);
}

}  // namespace vlk::editor_ui
