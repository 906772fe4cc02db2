#include <vlk/texts/texts_reference.hpp>

#include <string_view>

#include <vlk/core/format.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {
namespace {

// A text in a table cell: the built-in texts hold no line break, but a "|" would end the cell.
std::string cell(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '|') {
      out += "\\|";
    } else {
      out += c;
    }
  }
  return out;
}

std::string placeholders(std::string_view text) {
  std::string out;
  for (const char digit : text_placeholders(text)) {
    if (!out.empty()) out += ' ';
    out += '%';
    out += digit;
  }
  return out;
}

}  // namespace

std::string own_texts_markdown() {
  std::string out =
      "# The program's own texts\n"
      "\n"
      "<!-- Generated from the program's text table by velkor-texts-doc; do not edit. -->\n"
      "\n"
      "Velkor's own windows and messages (options, rule hints, saves, mods, replays) use the texts\n"
      "below, each with an id, an English and a German text. The game's own menus and messages are\n"
      "not among them: they come from the game's files.\n"
      "\n"
      "The ids are the keys that change these texts:\n"
      "\n"
      "- a mod's `texts/<lang>.json` (`<lang>` is `de` or `en`), in its `\"remake\"` object:\n"
      "  `{\"remake\": {\"pause_hint\": \"PAUSE - P DRUECKEN\"}}`; a key that names no id below is\n"
      "  refused;\n"
      "- a language pack, one `id = text` line per text (see [translations.md](translations.md)).\n"
      "\n"
      "A mod's text files are described in [mod-format.md](mod-format.md).\n"
      "\n"
      "A replacement keeps the placeholders of the text (`%1` .. `%9`, filled with numbers or names)\n"
      "and must fit the place of the text. Texts are drawn with the game's capital-letter fonts;\n"
      "the ones marked in the last column appear in the game's message box, whose lines are short.\n"
      "\n";
  out += fmt::format("{} texts:\n\n", kTextCount);
  out += "| id | English | German | placeholders | message box |\n";
  out += "|---|---|---|---|---|\n";
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto id = static_cast<Text>(i);
    const std::string_view en = builtin_text(id, Language::en);
    out += fmt::format("| `{}` | {} | {} | {} | {} |\n", text_id_name(id), cell(en),
                       cell(builtin_text(id, Language::de)), placeholders(en),
                       is_message_text(id) ? "yes" : "");
  }
  return out;
}

}  // namespace vlk::app
