#pragma once
// Names of the DOS game's news items (numbered 1 to 149): the headline for the message log, the
// dialogue message that goes with an item, and the files that show it (a picture with its
// palette on the CD editions, a page of three pictures on the floppy editions, an animation).
// All of them are pure and callable from any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vlk::app {

// The numbers of the three pictures of a floppy news page.
struct FloppyNewsParts {
  std::uint32_t journal = 0;
  std::uint32_t titre = 0;
  std::uint32_t photo = 0;
  bool operator==(const FloppyNewsParts&) const = default;
};

// The headline of item n in upper-case ASCII, German when `german` is set, else English.
std::string news_title(std::uint32_t n, bool german);
// The dialogue message number of item n; 0 outside 1..149 and for items without one.
std::uint32_t news_dialog(std::uint32_t n) noexcept;
// "NEWS{:04}.256"
std::string news_picture(std::uint32_t n);
// "NEWS{:04}.PAL"
std::string news_palette(std::uint32_t n);
// "RE_{:03}.FLC"
std::string news_animation(std::uint32_t n);
// "RE_{:03}.256"
std::string news_animation_picture(std::uint32_t n);
// The composed name "JOURNAL{}+TITRE{}+PHOTO{}.256" of a floppy news page: the lowest bit of the
// journal variant, the item, and the photo (8 for items 26, 58 and 121, the item otherwise).
std::string floppy_news_picture(std::uint32_t n, std::uint32_t variant);
// The parts of such a name (each number 1 to 4 decimal digits, case-sensitive, nothing before or
// after); none for anything else.
std::optional<FloppyNewsParts> parse_floppy_news_picture(std::string_view name) noexcept;

// A message text of the DOS game's program file with `value` in place of its first placeholder,
// the earlier of "%s" and "%ld"; the text unchanged when it has neither. Later placeholders and
// every other "%" sequence stay as they are.
std::string fill_exe_format(std::string_view format, std::string_view value);

}  // namespace vlk::app
