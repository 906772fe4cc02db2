#pragma once
// The records of the options window: the DOS game's window 93 (clock, music season, grid, tool
// bar, messages, day and night) as a built-in copy, the test whether the player's window 93 has
// its shape, and the tall Modern page that keeps those six blocks and adds the program's own
// settings below and beside them. Pure functions: nothing here touches a window or the settings.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <vlk/app/audio/music_source.hpp>
#include <vlk/app/display_settings.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

// The rows of the Modern page.
inline constexpr std::int32_t kOptionsPageRows = 737;

// The two-button sections of the Modern page, in the order they are numbered.
enum class Section : std::uint8_t {
  language = 0,
  smooth_scrolling = 1,
  edge_scrolling = 2,
  wheel = 3,
  drag_scrolling = 4,
  ghost_preview = 5,
  one_click_messages = 6,
  right_click_menu = 7,
  mux_videos = 8,
  news_animations = 9,
  better_menus = 10,
  mouse_confine = 11,
  pictures = 12,
};

inline constexpr std::array<Section, 13> kSections{
    Section::language,         Section::smooth_scrolling,   Section::edge_scrolling, Section::wheel,
    Section::drag_scrolling,   Section::ghost_preview,      Section::one_click_messages,
    Section::right_click_menu, Section::mux_videos,         Section::news_animations,
    Section::better_menus,     Section::mouse_confine,      Section::pictures};
// The order in which the two-button sections other than the language fill the section grid.
inline constexpr std::array<std::uint8_t, 11> kRestSections{5, 3, 6, 7, 10, 1, 2, 4, 8, 9, 11};
inline constexpr std::array<std::int32_t, 4> kPictureButtonW{158, 78, 78, 78};

// The caption and the two button texts of a section (the language section's buttons always read
// each language's name in its own language; the picture section has four buttons of its own).
struct SectionTexts {
  Text caption = Text::on;
  Text left = Text::on;
  Text right = Text::off;
};
SectionTexts section_texts(Section section) noexcept;

// The values of the Modern page that are not display settings.
struct OptionsView {
  bool auto_pause = false;
  bool colour_blind = false;
  bool larger_text = false;
  std::string language_pack_name;  // game text; empty: no pack chosen
  bool record_replays = false;
  audio::MusicSource music_source = audio::MusicSource::automatic;
};

// The built-in window 93: 32 records, 15 buttons.
std::vector<formats::FmtRecord> options_builtin_records();
// Whether a record list has the built-in shape: the same number of records, the same type at
// every position and at least as many numbers.
bool options_records_match(const std::vector<formats::FmtRecord>& records);
// The Modern page from window 93's records (the built-in copy when they have another shape), with
// the texts in `language` and the current values written into the buttons.
std::vector<formats::FmtRecord> options_modern_records(std::vector<formats::FmtRecord> records, Language language,
                                                       const DisplaySettings& display, AutosaveMode autosave,
                                                       const OptionsView& view);
// x, y, w, h of the clickable record whose hit id is `id` (1000 + its number); all 0 when none.
render::Rect options_button_box(const std::vector<formats::FmtRecord>& records, std::uint16_t id);

}  // namespace vlk::app
