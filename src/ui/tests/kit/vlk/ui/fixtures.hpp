#pragma once
// Test fixtures of the screen toolkit shared by every module's tests: bitmap fonts, a window
// table, message tables and a picture source, all made in memory. Nothing here comes from the
// game; every glyph and text is made up.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/font.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/ui/cursor.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/picture_source.hpp>
#include <vlk/ui/tile_pictures.hpp>

namespace vlk::ui::fixtures {

// ---- fonts ----

// A font of `cell_height` rows (16 or 8) with glyphs for the codes 32..127. The blank is empty;
// every other glyph has its top-left pixel set (so its left edge is easy to find) and further
// bits that differ from code to code; the rightmost column stays blank. Named "ASC16L.M16", "ASC08S.M08" and so on.
formats::BitmapFont font(std::uint32_t cell_height, formats::FontVariant variant, std::size_t glyphs = 96);
formats::BitmapFont font16(formats::FontVariant variant = formats::FontVariant::large);
formats::BitmapFont font8(formats::FontVariant variant = formats::FontVariant::large);
// The row bits of the glyph of `code` in the fonts above.
std::uint8_t glyph_row(std::uint8_t code, std::uint32_t row);

// The four window fonts, owned together.
struct FontSet {
  formats::BitmapFont asc16l = font16(formats::FontVariant::large);
  formats::BitmapFont asc16s = font16(formats::FontVariant::small);
  formats::BitmapFont asc08l = font8(formats::FontVariant::large);
  formats::BitmapFont asc08s = font8(formats::FontVariant::small);
};

// ---- window table ----

// Builds the text of a T6.FMT file: windows with "@NNN,WWW,HHH," headers and records of
// three-digit numbers and an optional text field.
class FmtText {
 public:
  FmtText& window(unsigned id, unsigned width, unsigned height);
  // A record line: the type, its numbers (0..999 each) and, for kinds with a text field, the text.
  FmtText& record(char type, const std::vector<int>& numbers, std::string_view text = {});
  // Empty windows until the table holds `count` windows (ids continue from the last one).
  FmtText& pad_to(std::size_t count, unsigned width = 40, unsigned height = 30);
  const std::string& text() const { return text_; }
  std::size_t windows() const { return windows_; }
  // Read back through the real reader.
  formats::T6Fmt read() const;

 private:
  std::string text_;
  std::size_t windows_ = 0;
  unsigned last_id_ = 0;
};

// Width and height of the message box window (window 24) of the default table.
inline constexpr unsigned kMessageWindowWidth = 416;
inline constexpr unsigned kMessageWindowHeight = 144;

// A table of 25 windows: 0 a dialog with a title, a button and a text; 7 and 8 plain 60 x 40
// windows; 24 the message box window; the others empty 40 x 30 windows.
FmtText default_fmt_text();
formats::T6Fmt default_fmt();

// Geometry of the list windows of `list_fmt`: 300 x 216, a title, a close button (hit 1000) and
// ten row boxes ('b', hits 1001 to 1010) at x 64, y 24 + 19k, 228 x 18.
inline constexpr unsigned kListWindowWidth = 300;
inline constexpr unsigned kListWindowHeight = 216;
inline constexpr int kListRowX = 64;
inline constexpr int kListRowY = 24;
inline constexpr int kListRowW = 228;
// The default table with windows 0, 1 and 2 made list windows.
FmtText list_fmt_text();
formats::T6Fmt list_fmt();

// The default table grown to the economy windows of the bottom bar, 70 to 84, each with its
// clickable records in the order the windows count them (codes 1000 + hit base + rank):
//  70..72  sales bar stages (640 x 32, 96, 144): series buttons 'B' (1, 10 and 13 of them, 44 x 14
//          from x 16, 48 apart, y 2 + 16 x row), stage 3 adds the three period buttons at x 120,
//          184 and 248, y 110, 60 wide;
//  73..77  report panels (no buttons);
//  78      subsidiary list (576 x 196): up, a spare, down at x 8, the three view buttons 'C' at
//          y 24, x 448 / 488 / 528, 38 x 18, and the trade button at (454, 177, 56, 18);
//  79      categories and land (576 x 168): own and market list 'B' (8 / 72, 8, 60 x 18), then 21
//          category rows 'b' at (9 + 136 (i / 7), 32 + 19 (i mod 7), 134, 18);
//  80      growth (576 x 176): the city field (78, 11, 144, 16) and the company field
//          (246, 30, 128, 16) as 'b';
//  81      share list (272 x 196): up (8, 36), a spare (8, 80), down (8, 126), each 13 x 12, then
//          six rows 'b' at (24, 33 + 19 r, 256, 18);
//  82      share form (304 x 196): buy, sell, digit left, right, up, down, trade;
//  83      loan list (288 x 176, no buttons);
//  84      loan form (288 x 176): three term buttons 'C' at y 33 (x 8, 64, 120, 52 x 18), then
//          digit left, right, up, down and take.
FmtText game_fmt_text();
formats::T6Fmt game_fmt();

// ---- message tables ----

struct MessageSpec {
  unsigned prefix = 0;  // the two digits, 0..99
  std::string text;
};
// The bytes of a message file of `record_size`-byte records (two digits, text, NUL, CR LF).
std::vector<std::uint8_t> message_file(const std::vector<MessageSpec>& records, std::size_t record_size);
// The table as the real reader reads those bytes.
formats::MessageTable message_table(const std::vector<MessageSpec>& records, std::size_t record_size);
// A dialogue table of 200 records ("DIAL TEXT n", prefix n mod 100) and a speaker-name table of
// 120 records ("SPEAKER n", prefix n mod 100).
formats::MessageTable default_dial();
formats::MessageTable default_pname();

// ---- pictures ----

// A w x h picture whose pixel (x, y) is (seed + x + 3y) mod 256.
formats::IndexedImage pattern_image(std::uint32_t w, std::uint32_t h, std::uint8_t seed = 0);

// A picture source over pictures and data files held in memory; it counts what it was asked for.
class FakePictures : public PictureSource {
 public:
  void add(std::string name, formats::IndexedImage image) { pictures_[std::move(name)] = std::move(image); }
  void add_data(std::string name, std::vector<std::uint8_t> bytes) { data_[std::move(name)] = std::move(bytes); }
  const formats::IndexedImage* picture(std::string_view name) override;
  std::vector<std::uint8_t> data_file(std::string_view name) override;
  const std::vector<std::string>& requests() const { return requests_; }

 private:
  std::map<std::string, formats::IndexedImage, std::less<>> pictures_;
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> data_;
  std::vector<std::string> requests_;
};

// ---- map screen ----

// Size and pattern seed of each picture of the map screen's frame, at the sizes the 640 x 480
// layout expects: title and date 248 x 16, System menu 144 x 16, left panels 32 x 216, quick
// panel 32 x 432, satellite and train panels 48, 96 and 160 x 216, report bar 640 x 32, and the
// building menu BAUEN.256 128 x 216.
struct FramePicture {
  std::string_view name;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::uint8_t seed = 0;
};
std::span<const FramePicture> map_frame_pictures();
// Adds every frame picture as a `pattern_image` of its size and seed.
void add_map_frame_pictures(FakePictures& pictures);

// ---- System menu ----

// Draws `label` as a menu picture's label with its letters' top row at `top`: letters from the
// glyph rows of the kit's fonts (13 rows, 7 columns wide, 1 column apart), blanks 6 columns wide,
// and a full stop after a letter as a 2 x 2 dot in rows 10 and 11 touching that letter.
void draw_menu_label(formats::IndexedImage& image, std::string_view label, std::int32_t x, std::int32_t top,
                     std::uint8_t index = 187);
// A 144 x 192 System menu picture: top band rows 0..12 of index 30, item band k (rows 13 + 20k
// to 32 + 20k) of index 15 with pixel (2, 13 + 20k) = 100 + k and a button of index 11 over
// columns 8..135, rows 14 + 20k to 31 + 20k; `labels[k]` drawn at (12, 16 + 20k); the bottom
// band rows 173..191 of index 40 with row 173 of index 41.
formats::IndexedImage menu_picture(std::span<const std::string_view> labels);

// ---- cursor and desktop ----

// A 16 x 16 pointer: a filled 6 x 6 square of palette index 200 in the image's top-left corner,
// the rest transparent.
CursorImage cursor_image();

// Everything a desktop needs, owned together: the default window table, the four fonts, the
// default message tables, a fake picture source and a tile-picture cache over a recorder.
struct DesktopKit {
  formats::T6Fmt fmt = default_fmt();
  FontSet fonts;
  formats::MessageTable dial = default_dial();
  formats::MessageTable pname = default_pname();
  FakePictures pictures;
  UiResources resources() { return {&fmt, {&fonts.asc16l, &fonts.asc16s, &fonts.asc08l, &fonts.asc08s}, &dial, &pname, &pictures, nullptr}; }
};

// ---- tile sprites ----

// A sprite drawer that records every call and marks each sprite as one pixel of palette index
// (id mod 256) at its anchor, so that tests see both the order and the placement.
class SpriteRecorder {
 public:
  struct Call {
    std::uint16_t id = 0;
    render::Point anchor{};
    std::int32_t frame = 0;
    render::Rect clip{};
    bool operator==(const Call&) const = default;
  };
  // The recorder must outlive the drawer.
  TileSpriteDrawer drawer();
  const std::vector<Call>& calls() const { return calls_; }
  std::vector<std::uint16_t> ids() const;
  void clear() { calls_.clear(); }

 private:
  std::vector<Call> calls_;
};

}  // namespace vlk::ui::fixtures
