/*
 * Makes UI test input in memory: text and bytes in a file's layout that go through the real
 * readers, and images and fonts computed from formulas. FmtText gathers headers and records in one
 * growing string, so a record belongs to the window opened last, and read() parses what is there
 * so far. game_fmt_text() extends default_fmt_text() with higher ids, and glyph_row() shapes the
 * letters of both fonts and menu labels. FakePictures and SpriteRecorder log requests in call
 * order for tests to inspect.
 */
#include <vlk/ui/fixtures.hpp>

#include <array>
#include <stdexcept>
#include <string>

#include <vlk/core/format.hpp>
#include <vlk/formats/byte_source.hpp>

namespace vlk::ui::fixtures {

namespace {

// Padding and range check together keep a field at exactly three characters: 7 gives 007, while
// 1000 or -1 throws.
std::string three_digits(int n) {
  if (n < 0 || n > 999) throw std::invalid_argument(fmt::format("T6.FMT number {} outside 0..999", n));
  return fmt::format("{:03}", n);
}

}  // namespace

// The mask 0x7E clears bits 7 and 0, so only row 0 gets its left pixel, through the added 0x80.
// For 'A' (65) row 0 is 0x82 and row 1 is 0x24. Codes 64 apart, such as '!' and 'a', share row 0
// but differ in the later rows.
std::uint8_t glyph_row(std::uint8_t code, std::uint32_t row) {
  if (code == ' ') return 0;
  if (row == 0) return static_cast<std::uint8_t>(0x80 | ((code << 1) & 0x7E));
  return static_cast<std::uint8_t>((code * 29u + row * 71u) & 0x7E);
}

formats::BitmapFont font(std::uint32_t cell_height, formats::FontVariant variant, std::size_t glyphs) {
  std::vector<std::uint8_t> rows;
  rows.reserve(glyphs * cell_height);
  for (std::size_t g = 0; g < glyphs; ++g) {
    // The rows of a glyph lie together: with 16 rows, 'A' is glyph 33 and starts at byte 528.
    for (std::uint32_t r = 0; r < cell_height; ++r) rows.push_back(glyph_row(static_cast<std::uint8_t>(g + 32), r));
  }
  const char v = variant == formats::FontVariant::large ? 'L' : 'S';
  const std::string name = cell_height == 16 ? fmt::format("ASC16{}.M16", v) : fmt::format("ASC08{}.M08", v);
  return formats::BitmapFont(name, variant, cell_height, std::move(rows));
}

formats::BitmapFont font16(formats::FontVariant variant) { return font(16, variant); }
formats::BitmapFont font8(formats::FontVariant variant) { return font(8, variant); }

FmtText& FmtText::window(unsigned id, unsigned width, unsigned height) {
  // The right side is built before text_ changes, so a number outside 0..999 throws and leaves the
  // builder as it was. window(7, 60, 40) appends @007,060,040, and a CR LF.
  text_ += "@" + three_digits(static_cast<int>(id)) + "," + three_digits(static_cast<int>(width)) + "," +
           three_digits(static_cast<int>(height)) + ",\r\n";
  ++windows_;
  last_id_ = id;
  return *this;
}

FmtText& FmtText::record(char type, const std::vector<int>& numbers, std::string_view text) {
  std::string line(1, type);
  line += ',';
  for (const int n : numbers) line += three_digits(n) + ",";
  // For kinds other than the four tested below, a given text is dropped without notice. For these
  // four an empty text still writes its comma, which gives an empty field.
  const auto kind = formats::fmt_kind_of(type);
  if (kind == formats::FmtKind::text || kind == formats::FmtKind::glyphs || kind == formats::FmtKind::button ||
      kind == formats::FmtKind::title) {
    line += std::string(text) + ",";
  }
  text_ += line + "\r\n";
  return *this;
}

// New ids follow last_id_, not the window count. After window 0 alone, pad_to(7) adds ids 1 to 6;
// if the table already holds that many windows, nothing happens.
FmtText& FmtText::pad_to(std::size_t count, unsigned width, unsigned height) {
  while (windows_ < count) window(windows_ == 0 ? 0 : last_id_ + 1, width, height);
  return *this;
}

formats::T6Fmt FmtText::read() const {
  const formats::MemorySource source("T6.FMT", std::vector<std::uint8_t>(text_.begin(), text_.end()));
  return formats::read_t6fmt(source);
}

FmtText default_fmt_text() {
  FmtText t;
  t.window(0, 200, 100)
      .record('D', {10, 4, 180, 20}, "TITLE")
      .record('B', {20, 60, 40, 20}, "OK")
      .record('0', {20, 30}, "TEXT");
  t.pad_to(7);
  t.window(7, 60, 40).window(8, 60, 40);
  // Fills ids 9 to 23, so that window 24 is also the 25th entry and ids keep matching positions.
  t.pad_to(24);
  t.window(24, kMessageWindowWidth, kMessageWindowHeight);
  return t;
}

formats::T6Fmt default_fmt() { return default_fmt_text().read(); }

FmtText game_fmt_text() {
  FmtText t = default_fmt_text();
  t.pad_to(70);
  const auto bar = [&t](unsigned id, unsigned height, int series) {
    t.window(id, 640, height).record('1', {300, 0}, "UMSATZ");
    for (int i = 0; i < series; ++i) {
      // Twelve buttons go in a row: button 11 is at x 544, and button 12 wraps to x 16, y 18.
      t.record('B', {16 + 48 * (i % 12), 2 + 16 * (i / 12), 44, 14}, std::to_string(i));
    }
  };
  bar(70, 32, 1);
  bar(71, 96, 10);
  bar(72, 144, 13);
  // These belong to window 72 because bar() opened it last, so they must come before the next
  // window() call. They rank after its 13 series buttons.
  for (int p = 0; p < 3; ++p) t.record('B', {120 + 64 * p, 110, 60, 14}, "P" + std::to_string(p));
  t.window(73, 280, 196).record('1', {8, 4}, "AKTIVA");
  t.window(74, 280, 228).record('1', {8, 4}, "AUSGABEN");
  t.window(75, 328, 136).record('1', {8, 4}, "PASSIVA");
  t.window(76, 328, 96).record('1', {8, 4}, "KAPITAL");
  t.window(77, 328, 188).record('1', {8, 4}, "EINNAHMEN");
  t.window(78, 576, 196)
      .record('B', {8, 72, 13, 12}, "U")
      .record('B', {8, 120, 13, 12}, "S")
      .record('B', {8, 176, 13, 12}, "D")
      .record('C', {448, 24, 38, 18}, "KA")
      .record('C', {488, 24, 38, 18}, "UE")
      .record('C', {528, 24, 38, 18}, "GO")
      .record('B', {454, 177, 56, 18}, "OK");
  t.window(79, 576, 168).record('B', {8, 8, 60, 18}, "EIG").record('B', {72, 8, 60, 18}, "MARKT");
  // Fills three columns of seven from top to bottom, still in window 79: box 8 is at x 145, y 51.
  for (int i = 0; i < 21; ++i) t.record('b', {9 + 136 * (i / 7), 32 + 19 * (i % 7), 134, 18}, "");
  t.window(80, 576, 176).record('b', {78, 11, 144, 16}, "").record('b', {246, 30, 128, 16}, "");
  t.window(81, 272, 196)
      .record('B', {8, 36, 13, 12}, "U")
      .record('B', {8, 80, 13, 12}, "S")
      .record('B', {8, 126, 13, 12}, "D");
  for (int r = 0; r < 6; ++r) t.record('b', {24, 33 + 19 * r, 256, 18}, "");
  t.window(82, 304, 196)
      .record('B', {8, 40, 60, 18}, "KAUF")
      .record('B', {72, 40, 60, 18}, "VERK")
      .record('B', {160, 90, 14, 14}, "<")
      .record('B', {180, 90, 14, 14}, ">")
      .record('B', {200, 90, 14, 14}, "+")
      .record('B', {220, 90, 14, 14}, "-")
      .record('B', {200, 150, 60, 18}, "OK");
  t.window(83, 288, 176).record('1', {8, 4}, "KREDITE");
  t.window(84, 288, 176)
      .record('C', {8, 33, 52, 18}, "1")
      .record('C', {64, 33, 52, 18}, "2")
      .record('C', {120, 33, 52, 18}, "3")
      .record('B', {200, 140, 14, 14}, "<")
      .record('B', {220, 140, 14, 14}, ">")
      .record('B', {240, 140, 14, 14}, "+")
      .record('B', {260, 140, 14, 14}, "-")
      .record('B', {200, 158, 60, 14}, "OK");
  return t;
}

formats::T6Fmt game_fmt() { return game_fmt_text().read(); }

void draw_menu_label(formats::IndexedImage& image, std::string_view label, std::int32_t x, std::int32_t top,
                     std::uint8_t index) {
  // Drops pixels outside the image, so a label that runs over an edge is cut instead of writing
  // past the buffer.
  const auto put = [&](std::int32_t px, std::int32_t py) {
    if (px < 0 || py < 0 || px >= static_cast<std::int32_t>(image.width) || py >= static_cast<std::int32_t>(image.height)) return;
    image.pixels[static_cast<std::size_t>(py) * image.width + static_cast<std::size_t>(px)] = index;
  };
  bool after_letter = false;
  for (const char c : label) {
    if (c == ' ') {
      // The letter before has already left its blank eighth column, so five more make a gap of
      // six.
      x += 5;
      after_letter = false;
    } else if (c == '.' && after_letter) {
      // x - 1 is the blank column after the letter, which makes the dot touch it. After a letter
      // at 12 the pen is at 20, the dot takes columns 19 and 20, and the next letter starts at 22.
      for (std::int32_t i = 0; i < 2; ++i) {
        for (std::int32_t r = 10; r < 12; ++r) put(x - 1 + i, top + r);
      }
      x += 2;
      after_letter = false;
    } else {
      for (std::uint32_t r = 0; r < 13; ++r) {
        const std::uint8_t bits = glyph_row(static_cast<std::uint8_t>(c), r);
        for (std::int32_t i = 0; i < 8; ++i) {
          if ((bits & (0x80 >> i)) != 0) put(x + i, top + static_cast<std::int32_t>(r));
        }
      }
      x += 8;
      after_letter = true;
    }
  }
}

formats::IndexedImage menu_picture(std::span<const std::string_view> labels) {
  formats::IndexedImage image{144, 192, std::vector<std::uint8_t>(144u * 192u, 15)};
  // Includes x2 and does not clip, so callers must stay within the 144 x 192 picture.
  const auto row_fill = [&](std::int32_t y, std::int32_t x1, std::int32_t x2, std::uint8_t v) {
    for (std::int32_t x = x1; x <= x2; ++x) image.pixels[static_cast<std::size_t>(y) * 144 + static_cast<std::size_t>(x)] = v;
  };
  for (std::int32_t y = 0; y < 13; ++y) row_fill(y, 0, 143, 30);
  for (std::int32_t k = 0; k < 8; ++k) {
    const std::int32_t b = 13 + 20 * k;
    image.pixels[static_cast<std::size_t>(b) * 144 + 2] = static_cast<std::uint8_t>(100 + k);
    for (std::int32_t y = b + 1; y <= b + 18; ++y) row_fill(y, 8, 135, 11);
    // Must follow the button fill, which would cover the label. With fewer than eight labels the
    // remaining buttons stay plain, and labels past the eighth are ignored.
    if (static_cast<std::size_t>(k) < labels.size()) draw_menu_label(image, labels[static_cast<std::size_t>(k)], 12, b + 3);
  }
  for (std::int32_t y = 173; y < 192; ++y) row_fill(y, 0, 143, y == 173 ? 41 : 40);
  return image;
}

FmtText list_fmt_text() {
  FmtText t;
  for (unsigned id = 0; id < 3; ++id) {
    t.window(id, kListWindowWidth, kListWindowHeight)
        .record('D', {8, 2, 284, 16}, "LIST " + std::to_string(id))
        .record('B', {8, 24, 32, 18}, "X");
    // The close button is recorded before the rows, so it takes hit 1000 and they take 1001 to
    // 1010. The last row covers y 195 to 212, inside the height of 216.
    for (int k = 0; k < 10; ++k) t.record('b', {kListRowX, kListRowY + 19 * k, kListRowW, 18}, "");
  }
  t.pad_to(7);
  t.window(7, 60, 40).window(8, 60, 40);
  t.pad_to(24);
  t.window(24, kMessageWindowWidth, kMessageWindowHeight);
  return t;
}

formats::T6Fmt list_fmt() { return list_fmt_text().read(); }

std::vector<std::uint8_t> message_file(const std::vector<MessageSpec>& records, std::size_t record_size) {
  if (record_size < 5) throw std::invalid_argument("message records need at least 5 bytes");
  std::vector<std::uint8_t> bytes;
  for (const auto& r : records) {
    if (r.prefix > 99) throw std::invalid_argument("message prefix outside 0..99");
    // The four bytes are the two digits and CR LF, so a 36-byte record takes up to 32 bytes of
    // text.
    if (r.text.size() + 4 > record_size) throw std::invalid_argument(fmt::format("message '{}' is too long", r.text));
    std::vector<std::uint8_t> rec(record_size, 0);
    rec[0] = static_cast<std::uint8_t>('0' + r.prefix / 10);
    rec[1] = static_cast<std::uint8_t>('0' + r.prefix % 10);
    std::copy(r.text.begin(), r.text.end(), rec.begin() + 2);
    rec[record_size - 2] = '\r';
    rec[record_size - 1] = '\n';
    bytes.insert(bytes.end(), rec.begin(), rec.end());
  }
  return bytes;
}

formats::MessageTable message_table(const std::vector<MessageSpec>& records, std::size_t record_size) {
  // Writer and reader must use the same record_size, because the records carry no length field.
  const formats::MemorySource source("MESSAGES.TXT", message_file(records, record_size));
  return formats::read_message_table(source, record_size);
}

formats::MessageTable default_dial() {
  std::vector<MessageSpec> records;
  // Prefixes have to stay within two digits, so they repeat: records 5 and 105 both have prefix 5
  // and differ only in their text.
  for (unsigned i = 0; i < 200; ++i) records.push_back({i % 100, fmt::format("DIAL TEXT {}", i)});
  return message_table(records, 82);
}

formats::MessageTable default_pname() {
  std::vector<MessageSpec> records;
  for (unsigned i = 0; i < 120; ++i) records.push_back({i % 100, fmt::format("SPEAKER {}", i)});
  return message_table(records, 36);
}

formats::IndexedImage pattern_image(std::uint32_t w, std::uint32_t h, std::uint8_t seed) {
  formats::IndexedImage image{w, h, {}};
  image.pixels.resize(std::size_t{w} * h);
  for (std::uint32_t y = 0; y < h; ++y) {
    // The cast wraps at 256: with seed 1, pixel (250, 2) adds up to 257 and is stored as 1.
    for (std::uint32_t x = 0; x < w; ++x) image.pixels[std::size_t{y} * w + x] = static_cast<std::uint8_t>(seed + x + 3 * y);
  }
  return image;
}

std::span<const FramePicture> map_frame_pictures() {
  // Static storage keeps the returned span valid after the call. The seeds all differ and pixel
  // (0, 0) equals the seed, so that one pixel identifies a picture.
  static constexpr std::array<FramePicture, 18> kPictures{{
      {"MENUTTL1.256", 248, 16, 1},   {"MENUSYS1.256", 144, 16, 2},   {"MENUDAY.256", 248, 16, 3},
      {"MENUC1A.256", 32, 216, 4},    {"MENUC1B.256", 32, 216, 5},    {"MENUC3A.256", 32, 216, 6},
      {"MENUC3B.256", 32, 216, 7},    {"MENUC4A.256", 32, 216, 8},    {"MENUC4B.256", 32, 216, 9},
      {"MENUQK.256", 32, 432, 10},    {"MENUSAT1.256", 48, 216, 11},  {"MENUSAT2.256", 96, 216, 12},
      {"MENUSAT3.256", 160, 216, 13}, {"MENUSATA.256", 48, 216, 14},  {"MENUSATB.256", 96, 216, 15},
      {"MENUSATC.256", 160, 216, 16}, {"MENURPT.256", 640, 32, 17},   {"BAUEN.256", 128, 216, 18},
  }};
  return kPictures;
}

void add_map_frame_pictures(FakePictures& pictures) {
  for (const auto& p : map_frame_pictures()) pictures.add(std::string(p.name), pattern_image(p.w, p.h, p.seed));
}

const formats::IndexedImage* FakePictures::picture(std::string_view name) {
  // Noted before the lookup, so unknown names are listed too. The returned pointer leads into the
  // map: it stays valid while other pictures are added, but adding the same name again changes the
  // image behind it.
  requests_.emplace_back(name);
  const auto it = pictures_.find(name);
  return it == pictures_.end() ? nullptr : &it->second;
}

std::vector<std::uint8_t> FakePictures::data_file(std::string_view name) {
  requests_.emplace_back(name);
  const auto it = data_.find(name);
  // An unknown name gives the same result as a file added with no bytes.
  return it == data_.end() ? std::vector<std::uint8_t>{} : it->second;
}

CursorImage cursor_image() {
  CursorImage image;
  // Mask 255 is transparent and 0 shows the colour, so everything starts transparent and the loop
  // opens only the square.
  image.mask.fill(255);
  for (std::size_t r = 0; r < 6; ++r) {
    for (std::size_t c = 0; c < 6; ++c) {
      image.mask[r * 16 + c] = 0;
      image.colour[r * 16 + c] = 200;
    }
  }
  return image;
}

TileSpriteDrawer SpriteRecorder::drawer() {
  return [this](render::Framebuffer8& target, std::uint16_t id, render::Point anchor, std::int32_t frame,
                render::Rect clip) {
    // Recorded before the bounds test, so calls with an anchor off the target are kept as well.
    calls_.push_back({id, anchor, frame, clip});
    // This tests the target's bounds, not clip, so an anchor outside clip is still marked. Id 258
    // gives pixel value 2.
    if (render::Rect{0, 0, target.width(), target.height()}.contains(anchor)) {
      target.put(anchor, static_cast<std::uint8_t>(id & 0xFF));
    }
  };
}

std::vector<std::uint16_t> SpriteRecorder::ids() const {
  std::vector<std::uint16_t> out;
  for (const auto& c : calls_) out.push_back(c.id);
  return out;
}

}  // namespace vlk::ui::fixtures
