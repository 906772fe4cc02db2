#pragma once
// Labels and descriptions of the rule options, the rule extras and the endless-game preset, in
// German and English. The rule pages take labels for their rows; the rule window's legend shows
// the descriptions.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/texts/texts.hpp>

namespace vlk::app {

// The label of an id in game text: German for `de`, English otherwise; empty for an unknown id.
std::string rule_option_label(std::string_view id, Language language);
// The description of an id in game text (paragraphs separated by line breaks); empty when unknown.
std::string rule_option_detail(std::string_view id, Language language);

// The ids of the label table and of the description table, in table order.
std::vector<std::string_view> rule_label_ids();
std::vector<std::string_view> rule_detail_ids();

// Where a rule cell's caption starts (relative to the cell), its width in pixels (9 a character,
// 4 a blank) and the room it is centred in: 186 pixels, or 168 less 6 a badge character when the
// cell carries a badge.
struct RuleHeading {
  std::int32_t x = 0;
  std::int32_t width = 0;
  std::int32_t room = 0;
  bool operator==(const RuleHeading&) const = default;
};
RuleHeading rule_heading(std::string_view caption, std::string_view badge);

}  // namespace vlk::app
