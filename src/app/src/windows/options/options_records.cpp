// The records of the options window: the built-in window 93, its shape test and the Modern page.
#include <vlk/app/windows/options.hpp>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/core/log.hpp>

namespace vlk::app {
namespace {

using formats::FmtRecord;
using Records = std::vector<FmtRecord>;

// A layout slot: the block's top-left corner and width, and how far below its top the buttons
// start (0 or less: `move_block` keeps the rows inside the block).
struct Place {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t w = 0;
  std::int32_t buttons = 0;
};

constexpr std::int32_t kBarH = 13;
constexpr std::int32_t kButtonH = 18;
// Two columns of this width fit side by side, one from x 8 to 201 and one from 206 to 399. That is
// the right edge of the 392-pixel sections which start at x 8.
constexpr std::int32_t kSectionW = 194;
// The 13 rows of the bar and a gap of 2, so a section at row 249 has its buttons at row 264.
constexpr std::int32_t kSectionButtons = 15;

// `kind` is worked out from `type` here, so a caller can't make the two disagree.
FmtRecord rec(char type, std::vector<int> numbers, std::string text) {
  FmtRecord r;
  r.type = type;
  r.kind = formats::fmt_kind_of(type);
  r.numbers = std::move(numbers);
  r.text = std::move(text);
  return r;
}

// Button ids come from counting the records that pass this test, so a change here shifts the ids
// `options_button_box` looks for. The size test also guarantees the four numbers that function
// reads without a check.
bool clickable(const FmtRecord& r) {
  constexpr std::string_view kTypes = "ABCIbc";
  return kTypes.find(r.type) != std::string_view::npos && r.numbers.size() >= 4 && r.numbers[2] > 0;
}

// The width of a caption: 4 pixels a blank, 9 any other byte.
std::int32_t text_width(std::string_view text) {
  std::int32_t w = 0;
  for (const char c : text) w += c == ' ' ? 4 : 9;
  return w;
}

// Where a caption starts over an area `width` wide: centred when 10 pixels or more are free,
// else 4 pixels in.
std::int32_t centred(std::int32_t left, std::int32_t width, std::string_view text) {
  const std::int32_t free = width - text_width(text);
  return free >= 10 ? left + (free >> 1) : left + 4;
}

// Slots count in pairs, even ones in the left column and odd ones in the right, except where a
// case says otherwise. Slot 10 spans both columns.
Place graphics_place(int slot) {
  switch (slot) {
    case 0:
      return {8, 508, kSectionW, kSectionButtons};
    case 1:
      return {8, 545, kSectionW, kSectionButtons};
    case 2:
      return {206, 545, kSectionW, kSectionButtons};
    case 3:
      return {206, 508, kSectionW, kSectionButtons};
    case 10:
      return {8, 693, 392, kSectionButtons};
    default:
      // A row of slots is 37 pixels high. Slot 4 gives 37 * 9 + 249 = 582 at x 8, and slot 5 falls
      // on the same row at x 206 because the division drops the remainder.
      return {slot % 2 == 0 ? 8 : 206, 37 * ((slot + 14) / 2) + 249, kSectionW, kSectionButtons};
  }
}

// Appends bar, caption, left button, right button. The left button therefore gets the lower id of
// the pair. The left one is a pixel short to leave a gap: a width of 194 gives 96 pixels from x
// and 97 pixels from x + 97.
void add_section(Records& records, Place p, const std::string& caption, std::string left, std::string right) {
  records.push_back(rec('D', {p.x, p.y, p.w, kBarH}, {}));
  records.push_back(rec('6', {centred(p.x, p.w, caption), p.y + 3}, caption));
  records.push_back(rec('B', {p.x, p.y + p.buttons, p.w / 2 - 1, kButtonH}, std::move(left)));
  records.push_back(rec('B', {p.x + p.w / 2, p.y + p.buttons, p.w - p.w / 2, kButtonH}, std::move(right)));
}

// A one-button section in a slot of the lower part: caption and the value as the button's text.
void add_value(Records& records, int slot, const std::string& caption, std::string value) {
  const Place p = graphics_place(slot);
  records.push_back(rec('D', {p.x, p.y, p.w, kBarH}, {}));
  records.push_back(rec('6', {centred(p.x, p.w, caption), p.y + 3}, caption));
  records.push_back(rec('B', {p.x, p.y + p.buttons, p.w, kButtonH}, std::move(value)));
}

// Moves one block in place: the bar at index `bar` and what follows it up to the next 'D' record.
// Records keep their index, so the button ids stay as they were. A bad index or a bar with fewer
// than three numbers leaves the list alone.
void move_block(Records& records, std::size_t bar, Place to) {
  if (bar >= records.size() || records[bar].numbers.size() < 3) return;
  // The old corner and width are read before the loop, because the first record it changes is the
  // bar they come from.
  const std::int32_t a = records[bar].numbers[0];
  const std::int32_t by = records[bar].numbers[1];
  const std::int32_t bw = records[bar].numbers[2];
  for (std::size_t i = bar; i < records.size(); ++i) {
    FmtRecord& r = records[i];
    if (i > bar && r.type == 'D') break;
    std::vector<int>& n = r.numbers;
    if (n.size() < 2) continue;
    if (r.type == 'B' && to.w != bw && n.size() >= 3) {
      // With a new width the buttons are laid out afresh as two halves. A button at the bar's old
      // left edge becomes the left half, any other the right half. For a target of x 272 and width
      // 128 that gives 272 with 63 pixels and 336 with 64.
      if (n[0] == a) {
        n[0] = to.x;
        n[2] = to.w / 2 - 1;
      } else {
        n[0] = to.x + to.w / 2;
        n[2] = to.w - to.w / 2;
      }
    } else {
      n[0] += to.x - a;
    }
    // A positive `buttons` puts the block's buttons on one common row. With 0 they keep their
    // distance from the bar, which the music block needs because its buttons stand in three rows.
    if (r.type == 'B' && to.buttons > 0) {
      n[1] = to.y + to.buttons;
    } else {
      n[1] += to.y - by;
    }
    if (r.type == 'D' && n.size() >= 3) n[2] = to.w;
  }
}

std::string caption_of(Text id, Language language) { return to_small_text(text(id, language)); }

}  // namespace

SectionTexts section_texts(Section section) noexcept {
  switch (section) {
    case Section::language:
      // Both sides hold the same text id. `options_modern_records` doesn't use them for this
      // section and asks for the name once in German and once in English.
      return {Text::language, Text::language_name, Text::language_name};
    case Section::smooth_scrolling:
      return {Text::smooth_scrolling, Text::on, Text::off};
    case Section::edge_scrolling:
      return {Text::edge_scrolling, Text::on, Text::off};
    case Section::wheel:
      return {Text::mouse_wheel, Text::wheel_zoom, Text::wheel_scroll};
    case Section::drag_scrolling:
      return {Text::drag_scrolling, Text::on, Text::off};
    case Section::ghost_preview:
      return {Text::ghost_preview, Text::on, Text::off};
    case Section::one_click_messages:
      return {Text::one_click_messages, Text::on, Text::off};
    case Section::right_click_menu:
      return {Text::right_click_menu, Text::on, Text::off};
    case Section::mux_videos:
      return {Text::mux_videos, Text::on, Text::off};
    case Section::news_animations:
      return {Text::news_animations, Text::on, Text::off};
    case Section::better_menus:
      return {Text::better_menus, Text::on, Text::off};
    case Section::mouse_confine:
      return {Text::mouse_confine, Text::on, Text::off};
    case Section::pictures:
      return {Text::picture_format, Text::on, Text::off};
  }
  // Reached with a value that is not one of the enumerators; the result is then a
  // value-initialised `SectionTexts`.
  return {};
}

// The order is a contract. Bars stand at 0, 4, 16, 20, 24 and 28, where `options_modern_records`
// looks for them, and the 15 'B' records become buttons 1000 to 1014. In the two-way blocks the
// right-hand button comes first, so in the grid block "AUS" is 1007 and "EIN" is 1008.
std::vector<FmtRecord> options_builtin_records() {
  return {
      rec('D', {8, 9, 256, 13}, ""),       rec('6', {24, 12}, "ZEITANZEIGE"),   rec('B', {136, 27, 128, 18}, "12 ST."),
      rec('B', {8, 27, 127, 18}, "24 ST."), rec('D', {8, 57, 256, 13}, ""),      rec('6', {24, 60}, "MUSIK"),
      rec('B', {8, 153, 255, 36}, ""),     rec('4', {113, 164}, "OHNE"),        rec('B', {8, 75, 127, 38}, ""),
      rec('4', {47, 86}, "FRhHLING"),      rec('B', {8, 114, 127, 38}, ""),     rec('4', {47, 125}, "SOMMER"),
      rec('B', {136, 75, 127, 38}, ""),    rec('4', {175, 86}, "HERBST"),       rec('B', {136, 114, 127, 38}, ""),
      rec('4', {175, 125}, "WINTER"),      rec('D', {272, 9, 128, 13}, ""),     rec('6', {288, 12}, "RASTER"),
      rec('B', {336, 27, 64, 18}, "AUS"),  rec('B', {272, 27, 63, 18}, "EIN"),  rec('D', {272, 57, 128, 13}, ""),
      rec('6', {277, 60}, "SYMBOLLEISTE"), rec('B', {336, 75, 64, 18}, "AUS"),  rec('B', {272, 75, 63, 18}, "EIN"),
      rec('D', {272, 105, 128, 13}, ""),   rec('6', {288, 108}, "NACHRICHT"),   rec('B', {336, 123, 64, 18}, "AUS"),
      rec('B', {272, 123, 63, 18}, "EIN"), rec('D', {272, 153, 128, 13}, ""),   rec('6', {288, 156}, "TAG/NACHT"),
      rec('B', {336, 171, 64, 18}, "AUS"), rec('B', {272, 171, 63, 18}, "EIN"),
  };
}

// Compares the number of records, their types in order and that none has fewer numbers than its
// counterpart. Positions and texts may differ, so a translated or shifted window still matches.
bool options_records_match(const std::vector<FmtRecord>& records) {
  static const std::vector<FmtRecord> kBuiltin = options_builtin_records();
  if (records.size() != kBuiltin.size()) return false;
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (records[i].type != kBuiltin[i].type || records[i].numbers.size() < kBuiltin[i].numbers.size()) return false;
  }
  return true;
}

// Builds the tall page in three steps: the six blocks are moved to their new places, their
// captions are centred again, and the further sections are appended. Appending after the blocks
// keeps ids 1000 to 1014 on the same buttons as in the Classic window.
std::vector<FmtRecord> options_modern_records(std::vector<FmtRecord> records, Language language,
                                              const DisplaySettings& display, AutosaveMode autosave,
                                              const OptionsView& view) {
  // The code below addresses records by fixed index, so a list of another shape has to be replaced
  // before the first move.
  if (!options_records_match(records)) {
    VLK_LOG_WARN("app", "options: window 93 of T6.FMT has another shape ({} records); the built-in copy is used",
                 records.size());
    records = options_builtin_records();
  }
  if (language == Language::en) {
    for (const auto& [index, id] : {std::pair{std::size_t{2}, Text::clock_12}, std::pair{std::size_t{3}, Text::clock_24}}) {
      if (index >= records.size() || records[index].type != 'B') continue;
      const std::string& t = records[index].text;
      // A clock label is replaced when it is empty, ends in " ST." like "12 ST.", or has 8
      // characters or more. A short label of another kind stays as the file has it.
      if (t.empty() || (t.size() >= 4 && t.ends_with(" ST.")) || t.size() >= 8) {
        records[index].text = text(id, Language::en);
      }
    }
  }
  move_block(records, 0, {272, 9, 128, 18});
  // The music block moves up from row 57 to row 9 in the built-in layout. Its lowest button then
  // ends at row 140, clear of the volume bar at row 153.
  move_block(records, 4, {8, 9, 256, 0});
  move_block(records, 16, {272, 57, 128, 18});
  move_block(records, 20, {272, 105, 128, 18});
  // The message block goes to the first place of the two-column part, so the sections placed
  // further down start at slot 1.
  move_block(records, 24, {8, 249, kSectionW, kSectionButtons});
  move_block(records, 28, {272, 153, 128, 18});
  // Moving a block shifts its caption with the bar but does not allow for a new bar width. This
  // pass runs after all moves and centres a caption that directly follows its bar. "ZEITANZEIGE"
  // is 99 wide, so over 128 pixels at 272 it starts at 286.
  for (std::size_t i = 1; i < records.size(); ++i) {
    const FmtRecord& bar = records[i - 1];
    FmtRecord& caption = records[i];
    if (caption.type != '6' || bar.type != 'D' || bar.numbers.size() < 4 || caption.numbers.size() < 2) continue;
    caption.numbers[0] = centred(bar.numbers[0], bar.numbers[2], caption.text);
  }

  // Row 168 puts the bar at 153, the caption at 156 and the buttons at 168. The space between "-"
  // and "+" stays empty for the slider the window paints there. These four buttons become 1015 to
  // 1018.
  for (const auto& [caption, row] : {std::pair{Text::music_volume, 168}, std::pair{Text::effects_volume, 216}}) {
    const std::string c = caption_of(caption, language);
    records.push_back(rec('D', {8, row - 15, 256, kBarH}, {}));
    records.push_back(rec('6', {centred(8, 256, c), row - 12}, c));
    records.push_back(rec('B', {8, row, 24, 17}, "-"));
    records.push_back(rec('B', {240, row, 24, 17}, "+"));
  }

  // The order of `kSections` decides the button ids from 1019 on. The window's `handle` divides
  // the id by the same order, so both change together.
  for (const Section section : kSections) {
    const SectionTexts texts = section_texts(section);
    const std::string caption = caption_of(texts.caption, language);
    if (section == Section::language) {
      add_section(records, {272, 201, 128, 18}, caption, text(Text::language_name, Language::de),
                  text(Text::language_name, Language::en));
      continue;
    }
    if (section == Section::pictures) {
      records.push_back(rec('D', {8, 360, 392, kBarH}, {}));
      records.push_back(rec('6', {centred(8, 392, caption), 363}, caption));
      // The labels stand in the order of the `PictureMode` values 0 to 3, because the window turns
      // the button's position straight into the mode. `kPictureButtonW` must not have more entries
      // than this table.
      static constexpr std::array<std::string_view, 4> kLabels{"BMP (CLASSIC)", "BMP", "PNG", "JPG"};
      std::int32_t x = 8;
      for (std::size_t k = 0; k < kPictureButtonW.size(); ++k) {
        // Buttons before the last are drawn a pixel narrower than their share, while `x` advances
        // by the full share. That leaves the gap between neighbours.
        const std::int32_t w = k + 1 < kPictureButtonW.size() ? kPictureButtonW[k] - 1 : kPictureButtonW[k];
        records.push_back(rec('B', {x, 375, w, kButtonH}, std::string(kLabels[k])));
        x += kPictureButtonW[k];
      }
      continue;
    }
    int slot = 14;
    for (std::size_t j = 0; j < kRestSections.size(); ++j) {
      if (kRestSections[j] == static_cast<std::uint8_t>(section)) {
        // Slots 6 and 7 are skipped because their row, 249 + 37 * 3 = 360, belongs to the picture
        // section. Entry 4 lands in slot 5 at (206, 323), and entry 5 in slot 8 at (8, 397).
        slot = static_cast<int>(j <= 4 ? j + 1 : j + 3);
        break;
      }
    }
    add_section(records, {8 + 198 * (slot % 2), 249 + 37 * (slot / 2), kSectionW, kSectionButtons}, caption,
                text(texts.left, language), text(texts.right, language));
  }

  // From here on the order of the calls fixes ids the window compares with constants: 1047 and
  // 1048 for this pair, 1049 for the format, 1050 for the resolution, 1051 for the keys, then 1052
  // to 1058. A new section in between would shift the ones after it.
  add_section(records, graphics_place(0), caption_of(Text::graphics, language), text(Text::fullscreen, language),
              text(Text::windowed, language));
  add_value(records, 1, caption_of(Text::display_format, language), std::string(format_label(display.format)));
  add_value(records, 2, caption_of(Text::resolution, language), resolution_label(display.resolution));

  const bool german = language == Language::de;
  const std::string keys = to_small_text(to_game_text(german ? "TASTEN" : "KEYS"));
  records.push_back(rec('D', {206, 508, kSectionW, kBarH}, {}));
  records.push_back(rec('6', {centred(206, kSectionW, keys), 511}, keys));
  records.push_back(rec('B', {206, 523, kSectionW, kButtonH}, to_game_text(german ? "TASTENBELEGUNG" : "KEYBINDINGS")));

  const Text autosave_text = autosave == AutosaveMode::monthly     ? Text::autosave_monthly
                             : autosave == AutosaveMode::quarterly ? Text::autosave_quarterly
                                                                   : Text::autosave_off;
  add_value(records, 4, caption_of(Text::autosave, language), text(autosave_text, language));
  const auto on_off = [&](bool v) { return text(v ? Text::on : Text::off, language); };
  add_value(records, 5, caption_of(Text::auto_pause, language), on_off(view.auto_pause));
  add_value(records, 6, caption_of(Text::colour_blind, language), on_off(view.colour_blind));
  add_value(records, 7, caption_of(Text::larger_text, language), on_off(view.larger_text));
  add_value(records, 8, caption_of(Text::language_pack, language),
            view.language_pack_name.empty() ? text(Text::off, language) : view.language_pack_name);
  add_value(records, 9, caption_of(Text::record_replays, language), on_off(view.record_replays));
  Text source = Text::music_auto;
  switch (view.music_source) {
    case audio::MusicSource::cd:
      source = Text::music_cd;
      break;
    case audio::MusicSource::adlib:
      source = Text::music_adlib;
      break;
    case audio::MusicSource::mod:
      source = Text::music_mod;
      break;
    case audio::MusicSource::automatic:
      break;
  }
  add_value(records, 10, caption_of(Text::music_source, language), text(source, language));
  return records;
}

// Finds a button by counting clickable records from 1000, in list order. Id 1001 is the second
// clickable record, whatever its index in the list. An id past the last button yields an empty
// rectangle, which `draw` recognises by its width of 0.
render::Rect options_button_box(const std::vector<FmtRecord>& records, std::uint16_t id) {
  std::uint32_t n = 0;
  for (const FmtRecord& r : records) {
    if (!clickable(r)) continue;
    if (n + 1000 == id) return {r.numbers[0], r.numbers[1], r.numbers[2], r.numbers[3]};
    ++n;
  }
  return {};
}

}  // namespace vlk::app
