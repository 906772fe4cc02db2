// The synthetic edition's pictures: flat drawings in the edition's palette that carry their own
// file name and what they are for, written in the edition's fonts, so that a screenshot tells
// which picture stands where.
#include <algorithm>
#include <array>
#include <string_view>

#include <vlk/core/format.hpp>
#include <vlk/ui/system_menu.hpp>

#include "art.hpp"
#include "draw.hpp"

namespace vlk::content::fixtures::art {

namespace {

struct Fonts {
  formats::BitmapFont large16 = font("ASC16L.M16");
  formats::BitmapFont small16 = font("ASC16S.M16");
  formats::BitmapFont large8 = font("ASC08L.M08");
  formats::BitmapFont small8 = font("ASC08S.M08");
};

const Fonts& fonts() {
  static const Fonts f;
  return f;
}

// Text centred on column `cx`.
void centred(Canvas& c, const formats::BitmapFont& f, int cx, int y, std::string_view text, std::uint8_t ink,
             int scale = 1) {
  c.text(f, cx - Canvas::text_width(f, text, scale) / 2, y, text, ink, scale);
}

// Characters one under the other, for pictures narrower than their name.
void vertical(Canvas& c, int x, int y, std::string_view text, std::uint8_t ink) {
  for (const char ch : text) {
    if (y + 8 > c.h()) return;
    c.text(fonts().small8, x, y, std::string_view(&ch, 1), ink);
    y += 9;
  }
}

// A flat panel: background, a frame and the picture's name and purpose.
formats::IndexedImage labelled(std::string_view name, std::string_view purpose, int w, int h, std::uint8_t bg,
                               std::uint8_t ink) {
  Canvas c(w, h, bg);
  c.frame_rect(0, 0, w, h, ink);
  const Fonts& f = fonts();
  if (w < 64) {
    vertical(c, 3, 4, name, ink);
    vertical(c, w - 9, 4, purpose, ink);
  } else if (h < 24) {
    const std::string line = fmt::format("{} {}", name, purpose);
    const auto& font = Canvas::text_width(f.large8, line) <= w - 4 ? f.large8 : f.small8;
    centred(c, font, w / 2, (h - 8) / 2, line, ink);
  } else if (h < 40) {
    centred(c, f.large16, w / 2, (h - 16) / 2, fmt::format("{} - {}", name, purpose), ink);
  } else {
    const auto& big = Canvas::text_width(f.large16, name) <= w - 4 ? f.large16 : f.large8;
    centred(c, big, w / 2, 6, name, ink);
    // The purpose word by word on as many lines as it needs.
    std::vector<std::string> lines{""};
    std::string_view rest = purpose;
    while (!rest.empty()) {
      const std::size_t space = rest.find(' ');
      const std::string_view word = rest.substr(0, space);
      const std::string next = lines.back().empty() ? std::string(word) : lines.back() + " " + std::string(word);
      if (Canvas::text_width(f.small8, next) > w - 6 && !lines.back().empty()) {
        lines.emplace_back(word);
      } else {
        lines.back() = next;
      }
      rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
    }
    for (std::size_t i = 0; i < lines.size(); ++i)
      centred(c, f.small8, w / 2, 28 + 10 * static_cast<int>(i), lines[i], ink);
  }
  return c.image();
}

// The title: a landscape with a railway under a sky, the edition's name and the file's name.
formats::IndexedImage title_picture() {
  Canvas c(640, 480, 88);
  for (int y = 0; y < 300; ++y) c.fill_rect(0, y, 640, 1, static_cast<std::uint8_t>(93 - std::min(y / 60, 5)));
  c.fill_poly({{0, 300}, {120, 220}, {260, 290}, {400, 200}, {560, 280}, {640, 240}, {640, 480}, {0, 480}},
              colour::kSlopeFirst + 6);
  c.fill_poly({{0, 360}, {200, 320}, {420, 350}, {640, 310}, {640, 480}, {0, 480}}, colour::kGrass);
  c.fill_rect(0, 400, 640, 10, colour::kTrackGrey);
  for (int x = 0; x < 640; x += 8) c.fill_rect(x, 400, 3, 10, colour::kSleeper);
  c.fill_rect(0, 402, 640, 1, colour::kRailLight);
  c.fill_rect(0, 407, 640, 1, colour::kRailLight);
  // A train: a locomotive and two cars.
  for (int k = 0; k < 3; ++k) {
    const int x = 360 + 70 * k;
    c.fill_rect(x, 364, 64, 36, k == 0 ? 17 : 237);
    c.frame_rect(x, 364, 64, 36, colour::kInk);
    for (int wdx = 6; wdx < 58; wdx += 14) c.fill_rect(x + wdx, 370, 9, 10, 94);
    c.fill_circle(x + 12, 400, 5, colour::kInk);
    c.fill_circle(x + 52, 400, 5, colour::kInk);
  }
  for (int i = 0; i < 5; ++i) {
    c.fill_rect(60 + 50 * i, 330 - 6 * i, 30, 40, static_cast<std::uint8_t>(130 + i));
    c.fill_poly({{57.0 + 50 * i, 330.0 - 6 * i}, {75.0 + 50 * i, 314.0 - 6 * i}, {93.0 + 50 * i, 330.0 - 6 * i}},
                static_cast<std::uint8_t>(66 + i));
  }
  const Fonts& f = fonts();
  centred(c, f.large16, 320, 40, "VELKOR", colour::kWhite, 4);
  centred(c, f.large16, 320, 120, "SYNTHETIC EDITION", 228, 2);
  centred(c, f.small16, 320, 170, "MADE-UP DATA FOR TESTS - NO GAME DATA", colour::kWhite);
  c.fill_rect(0, 440, 640, 40, 242);
  centred(c, f.large16, 320, 444, "OVER05.256 - TITLE PICTURE", colour::kWhite);
  centred(c, f.small8, 320, 464, "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 \x66\x67\x68\x69 \x62\x63\x65\x6A $%&/()=?",
          247);
  return c.image();
}

// Letters of a menu label drawn as the game's System menu picture has them: the 13 text rows of
// each 16-row glyph (rows 1 to 13), letters packed one column apart, words 5 apart, so that the
// program can cut its letters out of the picture.
void menu_label(Canvas& c, std::string_view label, int x, int top, std::uint8_t ink) {
  const formats::BitmapFont& f = fonts().large16;
  for (const char ch : label) {
    if (ch == ' ') {
      x += 4;
      continue;
    }
    const auto rows = f.glyph(static_cast<std::uint8_t>(ch) - 32u);
    std::uint8_t used = 0;
    for (int r = 1; r <= 13; ++r) used |= rows[static_cast<std::size_t>(r)];
    int first = 0, last = 7;
    while (first < 8 && (used >> (7 - first) & 1) == 0) ++first;
    while (last >= 0 && (used >> (7 - last) & 1) == 0) --last;
    if (first > last) continue;
    for (int r = 1; r <= 13; ++r) {
      for (int b = first; b <= last; ++b) {
        if ((rows[static_cast<std::size_t>(r)] >> (7 - b) & 1) != 0) c.put(x + b - first, top + r - 1, ink);
      }
    }
    x += last - first + 2;
  }
}

// The System menu: a 13-row top band, eight 20-row item bands with the German labels on buttons
// of colour 11 (the colour the menu lights up under the pointer) and a 19-row bottom band.
formats::IndexedImage system_menu_picture() {
  Canvas c(144, 192, 244);
  c.fill_rect(0, 0, 144, 13, 242);
  centred(c, fonts().small8, 72, 3, "MENUSYS2.256", colour::kWhite);
  const auto labels = ui::german_menu_labels();
  for (int k = 0; k < 8; ++k) {
    const int b = 13 + 20 * k;
    c.fill_rect(8, b + 1, 128, 18, 11);
    c.frame_rect(7, b, 130, 20, 242);
    if (static_cast<std::size_t>(k) < labels.size()) menu_label(c, labels[static_cast<std::size_t>(k)], 12, b + 3, 187);
  }
  c.fill_rect(0, 173, 144, 19, 242);
  centred(c, fonts().small8, 72, 178, "SYSTEM MENU", colour::kWhite);
  return c.image();
}

struct Panel {
  std::string_view name;
  int w;
  int h;
  std::string_view purpose;
};

constexpr std::array<Panel, 18> kPanels{{
    {"MENUTTL1.256", 248, 16, "MAP TITLE BAR"},
    {"MENUSYS1.256", 144, 16, "SYSTEM BUTTON"},
    {"MENUDAY.256", 248, 16, "DATE BAR"},
    {"MENUC1A.256", 32, 216, "UPPER TOOLS"},
    {"MENUC1B.256", 32, 216, "UPPER SUBMENU"},
    {"MENUC3A.256", 32, 216, "LOWER TOOLS"},
    {"MENUC3B.256", 32, 216, "LOWER SUBMENU"},
    {"MENUC4A.256", 32, 216, "LOWER TOOLS 2"},
    {"MENUC4B.256", 32, 216, "LOWER SUBMENU 2"},
    {"MENUQK.256", 32, 432, "QUICK PANEL"},
    {"MENUSAT1.256", 48, 216, "SATELLITE 1"},
    {"MENUSAT2.256", 96, 216, "SATELLITE PANEL 2"},
    {"MENUSAT3.256", 160, 216, "SATELLITE PANEL 3"},
    {"MENUSATA.256", 48, 216, "TRAINS 1"},
    {"MENUSATB.256", 96, 216, "TRAIN PANEL 2"},
    {"MENUSATC.256", 160, 216, "TRAIN PANEL 3"},
    {"MENURPT.256", 640, 32, "REPORT BAR"},
    {"BAUEN.256", 128, 216, "BUILDING MENU"},
}};

// A portrait for the message box: a face on the speaker's own colour, the file name above it and
// the speaker's number under it. Variants differ in the mouth and the shade behind.
formats::IndexedImage portrait(unsigned number, unsigned variant) {
  const auto bg = static_cast<std::uint8_t>(80 + (number * 5 + variant) % 12);
  Canvas c(80, 96, bg);
  c.fill_poly({{10, 96}, {20, 70}, {60, 70}, {70, 96}}, static_cast<std::uint8_t>(64 + number % 12));
  c.fill_circle(40, 50, 20, colour::kInk);
  c.fill_circle(40, 50, 19, 133);
  c.fill_rect(20, 28, 40, 8, static_cast<std::uint8_t>(48 + number % 8));
  c.fill_circle(33, 48, 2.2, colour::kInk);
  c.fill_circle(47, 48, 2.2, colour::kInk);
  if (variant % 2 == 0) {
    c.line({32, 60}, {48, 60}, 64);
  } else {
    c.fill_circle(40, 60, 3.5, 64);
  }
  const std::string name = fmt::format("F{:02}{}.256", number, variant);
  c.fill_rect(0, 0, 80, 10, 242);
  centred(c, fonts().small8, 40, 1, name, colour::kWhite);
  c.fill_rect(0, 86, 80, 10, 242);
  centred(c, fonts().small8, 40, 87, fmt::format("PORTRAIT {}", number), colour::kWhite);
  c.frame_rect(0, 0, 80, 96, colour::kInk);
  return c.image();
}

// The news page that the game composes with a headline (at 17, 111) and a photo (at 17, 243).
formats::IndexedImage journal(unsigned variant) {
  Canvas c(640, 480, 29);
  const Fonts& f = fonts();
  c.frame_rect(8, 8, 624, 464, colour::kInk, 2);
  centred(c, f.large16, 320, 24, "THE SYNTHETIC GAZETTE", colour::kInk, 3);
  c.fill_rect(16, 80, 608, 2, colour::kInk);
  centred(c, f.small16, 320, 86, fmt::format("JOURNAL{}.256 - NEWS PAGE", variant), colour::kInk);
  for (int y = 150; y < 460; y += 8) {
    c.fill_rect(17, y, 606, 1, y < 240 ? 29 : 26);
  }
  for (int y = 250; y < 460; y += 8) c.fill_rect(160, y, 463, 3, 26);
  return c.image();
}

formats::IndexedImage headline(unsigned n) {
  Canvas c(606, 24, 29);
  centred(c, fonts().large16, 303, 4, fmt::format("TITRE{}.256 - HEADLINE OF NEWS {}", n, n), colour::kInk);
  return c.image();
}

formats::IndexedImage photo(unsigned n) {
  Canvas c(128, 96, 92);
  c.fill_rect(0, 60, 128, 36, colour::kGrass);
  if (n % 3 == 0) {
    c.fill_rect(30, 40, 50, 24, 130);
    c.fill_poly({{26, 40}, {55, 22}, {84, 40}}, 66);
  } else if (n % 3 == 1) {
    c.fill_rect(0, 72, 128, 4, colour::kTrackGrey);
    c.fill_rect(20, 52, 60, 20, 17);
    c.fill_rect(84, 56, 40, 16, 237);
  } else {
    c.fill_rect(40, 20, 24, 44, 146);
    c.fill_rect(70, 32, 24, 32, 144);
  }
  c.frame_rect(0, 0, 128, 96, colour::kInk);
  c.fill_rect(1, 85, 126, 10, 242);
  centred(c, fonts().small8, 64, 86, fmt::format("PHOTO{}.256", n), colour::kWhite);
  return c.image();
}

std::map<std::string, Bytes> make_pictures() {
  std::map<std::string, Bytes> files;
  files["OVER05.256"] = image256(title_picture());
  files["MENUSYS2.256"] = image256(system_menu_picture());
  int n = 0;
  for (const Panel& p : kPanels) {
    const auto bg = static_cast<std::uint8_t>(n++ % 2 == 0 ? 245 : 244);
    files[std::string(p.name)] = image256(labelled(p.name, p.purpose, p.w, p.h, bg, 240));
  }
  // Portraits 0..9 in the variants 0 and 1, the ones the edition's message tables name.
  for (unsigned number = 0; number < 10; ++number) {
    for (unsigned variant = 0; variant < 2; ++variant) {
      files[fmt::format("F{:02}{}.256", number, variant)] = image256(portrait(number, variant));
    }
  }
  // News pages are composed from a page, a headline and a photo for each of the 149 news.
  for (unsigned v = 0; v < 2; ++v) files[fmt::format("JOURNAL{}.256", v)] = image256(journal(v));
  for (unsigned news = 1; news <= 149; ++news) {
    files[fmt::format("TITRE{}.256", news)] = image256(headline(news));
    files[fmt::format("PHOTO{}.256", news)] = image256(photo(news));
  }
  return files;
}

}  // namespace

Bytes image256(const formats::IndexedImage& image) {
  Bytes bytes(32 + image.pixels.size(), 0);
  const std::string_view name = "PICTURE";
  std::copy(name.begin(), name.end(), bytes.begin());
  bytes[24] = 0x34;
  bytes[25] = 0x12;
  bytes[26] = static_cast<std::uint8_t>(image.height & 0xFF);
  bytes[27] = static_cast<std::uint8_t>(image.height >> 8);
  bytes[28] = static_cast<std::uint8_t>(image.width & 0xFF);
  bytes[29] = static_cast<std::uint8_t>(image.width >> 8);
  std::copy(image.pixels.begin(), image.pixels.end(), bytes.begin() + 32);
  return bytes;
}

const std::map<std::string, Bytes>& picture_files() {
  static const std::map<std::string, Bytes> files = make_pictures();
  return files;
}

}  // namespace vlk::content::fixtures::art
