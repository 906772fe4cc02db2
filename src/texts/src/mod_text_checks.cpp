// Checks of the mods' texts against the own texts and the message box.
#include <vlk/texts/mod_text_checks.hpp>

#include <optional>
#include <string>
#include <string_view>

#include <vlk/core/format.hpp>
#include <vlk/ui/message.hpp>

namespace vlk::app {
namespace {

constexpr std::string_view kUnknownId = "no such text id (the list is in docs/modding/assets.md)";
// Speaker titles are not shown in the message box, so their length is the table's business.
constexpr std::string_view kSpeakerTitles = "PNAME.TXT/";
constexpr int kRecordLines = 4;
constexpr int kLineCharacters = 32;

}  // namespace

std::size_t check_mod_texts(mods::ModTexts& texts) {
  const std::size_t remake =
      texts.check_remake([](std::string_view key, const mods::ModText& text) -> std::optional<std::string> {
        const std::optional<Text> id = parse_text_id(key);
        if (!id) return std::string(kUnknownId);
        return check_text_override(*id, text.game_text);
      });
  const std::size_t messages =
      texts.check_messages([](std::string_view key, const mods::ModText& text) -> std::optional<std::string> {
        if (key.starts_with(kSpeakerTitles) || ui::message_record_fits(text.game_text)) return std::nullopt;
        return fmt::format("\"{}\" does not fit the message box (at most {} lines of {} characters)", text.utf8,
                           kRecordLines, kLineCharacters);
      });
  return remake + messages;
}

TextMap remake_overrides(const mods::ModTexts& texts) {
  TextMap result;
  for (const auto& [key, text] : texts.remake()) {
    if (const std::optional<Text> id = parse_text_id(key)) result.insert_or_assign(*id, text.game_text);
  }
  return result;
}

}  // namespace vlk::app
