#pragma once
// The key and mouse help of the Modern presentation: every action of the key table but the map
// editor's, under the titles of their help groups, with the keys in force and the description, in
// a window drawn into the 8-bit canvas over a saved background slot. It takes every key and click
// while it is open and puts the screen back when it closes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/windows/program_window.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::ui {
class Desktop;
}  // namespace vlk::ui

namespace vlk::app {

struct HelpLine {
  enum class Kind : std::uint8_t { heading = 0, binding = 1, more = 2, blank = 3 };
  Kind kind = Kind::blank;
  std::string keys;  // game text; binding lines only
  std::string text;  // game text: a group title or one wrapped line of a description
  bool operator==(const HelpLine&) const = default;
};

// The columns at which the help wraps descriptions.
inline constexpr std::size_t kHelpColumns = 49;

// The whole list in the language: a heading for each group (a blank line before every heading
// but the first), then each action's keys and its description wrapped at 49 columns.
std::vector<HelpLine> help_lines(Language language);
// A game text cut into lines of at most 49 columns.
std::vector<std::string> help_text_lines(std::string_view game_text);
// "TASTEN" / "KEYS" in game text.
std::string help_caption(Language language);
// The two hint lines in small-font text; the second names the help key in force when the user
// changed it.
std::vector<std::string> help_hint(Language language);
// The width of a text in the small 8-pixel font as the windows reckon it: 3 pixels for each
// blank, 6 for every other byte.
int small_text_width(std::string_view text) noexcept;

class HelpWindow : public ProgramWindow {
 public:
  static constexpr std::int32_t kSaveId = 2211;
  static constexpr std::int32_t kWidth = 616;
  static constexpr std::uint16_t kScrollUp = 1100;
  static constexpr std::uint16_t kScrollDown = 1101;
  static constexpr std::uint16_t kOk = 1102;

  HelpWindow() : ProgramWindow(kSaveId, "help") {}

  // Builds the lines, places the window on the canvas and draws it; an open window is closed
  // first. False when no background slot is free (the window stays closed).
  bool open(ui::Desktop& desktop, Language language);
  // Puts the screen back; nothing when closed.
  void close(ui::Desktop& desktop) override;
  // One frame of input: keys, a drag on the scroll track, clicks.
  void update(ui::Desktop& desktop);
  void draw(ui::Desktop& desktop) override;

  Language language() const noexcept { return language_; }
  std::size_t line_count() const noexcept { return lines_.size(); }
  const std::vector<HelpLine>& lines() const noexcept { return lines_; }

 private:
  std::size_t item_count() const override { return lines_.size(); }
  void scrolled() override;

  Language language_ = Language::de;
  std::vector<HelpLine> lines_;
};

}  // namespace vlk::app
