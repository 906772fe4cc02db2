// The synthetic edition's windows as the player reads them: every window of the registry that
// opens over a game session is drawn with the edition's window table, fonts, pictures and vehicle
// texts, every glyph the window puts on the canvas is recorded, and the finished picture is read
// back. A label or value must show whole (no later box, line, picture or glyph covers part of it
// or crosses the box of a letter), two texts must stand apart by about a blank, the font must
// hold every glyph drawn, and every click spot must show something.
#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/other_texts.hpp>
#include <vlk/app/windows/economy.hpp>
#include <vlk/app/windows/vehicle_texts.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/formats/lbm.hpp>
#include <vlk/formats/texts.hpp>

#include "session_context.hpp"
#include "system_kit.hpp"

namespace vlk::app::test {
namespace {

const std::map<std::string, std::vector<std::uint8_t>>& edition_files() {
  static const auto files = content::fixtures::playable_game_files();
  return files;
}

formats::BitmapFont edition_font(const std::string& name) {
  const formats::MemorySource source(name, edition_files().at(name));
  const formats::FontVariant variant = formats::font_variant_from_name(name);
  return name.ends_with(".M16") ? formats::read_m16(source, variant) : formats::read_m08(source, variant);
}

// Rows that open only on a request of another window or of the map (a text to edit, a question,
// a clicked station, a vehicle's timetable), the map view's option windows, which take the map
// screen's view settings, and banners that show no window of the table.
const std::set<std::string_view> kNotAlone = {
    "text_input",          "question",          "bmp_export",      "station_window", "bus_stop_window",
    "tool_train_schedule", "tool_bus_schedule", "schedule_months", "schedule_hours", "disk_error",
    "bmp_write_error",     "online_codes",      "info_name_bar",   "vehicle_panel",  "display_mode",
    "view_rotate",         "view_level"};

// A pixel of the canvas.
struct Pixel {
  std::int32_t x, y;
  auto operator<=>(const Pixel&) const = default;
};

// One glyph as it stands on the finished canvas.
struct Shown {
  ui::DrawnGlyph glyph;
  std::vector<Pixel> ink;    // its set bits that were inside the clip
  std::vector<Pixel> clear;  // its cell's other pixels inside the clip
  std::size_t text = 0;      // the text it belongs to
  bool hidden = false;       // a later fill covers the whole letter
};

bool small_font(const ui::DrawnGlyph& g) { return g.font->cell_height() == 8; }
bool inside(const render::Framebuffer8& fb, const Pixel& p) {
  return p.x >= 0 && p.y >= 0 && p.x < fb.width() && p.y < fb.height();
}

struct Box {
  std::int32_t x1 = 1 << 30, y1 = 1 << 30, x2 = -(1 << 30), y2 = -(1 << 30);
  void add(const Pixel& p) {
    x1 = std::min(x1, p.x);
    y1 = std::min(y1, p.y);
    x2 = std::max(x2, p.x);
    y2 = std::max(y2, p.y);
  }
};

// The glyphs of the log that still stand (a glyph drawn again at the same cell replaces the
// older), grouped into texts: glyphs of one font on one row whose cells follow each other at the
// font's pen. A glyph that the font leaves empty is a fault of its own.
std::vector<Shown> shown_glyphs(const render::Framebuffer8& fb, const std::vector<ui::DrawnGlyph>& log,
                                std::vector<std::string>& faults) {
  std::vector<Shown> out;
  for (std::size_t i = 0; i < log.size(); ++i) {
    const ui::DrawnGlyph& g = log[i];
    const bool redrawn = std::any_of(
        log.begin() + static_cast<std::ptrdiff_t>(i) + 1, log.end(),
        [&](const ui::DrawnGlyph& later) { return later.x == g.x && later.y == g.y && later.font == g.font; });
    if (redrawn || g.code < formats::BitmapFont::kFirstCode) continue;
    const std::size_t index = g.code - formats::BitmapFont::kFirstCode;
    if (index >= g.font->glyph_count()) continue;
    const auto bits = g.font->glyph(index);
    Shown s{g, {}, {}, 0, false};
    bool any = false;
    for (std::uint32_t r = 0; r < g.rows && r < bits.size(); ++r) {
      any = any || bits[r] != 0;
      for (std::int32_t b = 0; b < 8; ++b) {
        const Pixel p{g.x + b, g.y + static_cast<std::int32_t>(r)};
        if (p.x < g.clip.x1 || p.x > g.clip.x2 || p.y < g.clip.y1 || p.y > g.clip.y2 || !inside(fb, p)) continue;
        ((bits[r] >> (7 - b) & 1) != 0 ? s.ink : s.clear).push_back(p);
      }
    }
    if (!any && g.code != ' ') {
      faults.push_back("code " + std::to_string(g.code) + " at " + std::to_string(g.x) + "," + std::to_string(g.y) +
                       ": the font has no glyph for it");
    }
    if (!s.ink.empty()) out.push_back(std::move(s));
  }
  // Hidden: around the letter's strokes lies nothing but the ink's colour and letters drawn
  // later (a field filled and written anew).
  std::map<Pixel, std::size_t> last_ink;
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (const Pixel& p : out[i].ink) last_ink[p] = i;
  }
  for (std::size_t i = 0; i < out.size(); ++i) {
    Shown& s = out[i];
    Box box;
    for (const Pixel& p : s.ink) box.add(p);
    const auto later = [&](const Pixel& p) {
      const auto it = last_ink.find(p);
      return it != last_ink.end() && it->second > i;
    };
    std::set<std::uint8_t> colours;
    for (std::int32_t y = box.y1 - 1; y <= box.y2 + 1; ++y) {
      for (std::int32_t x = box.x1 - 1; x <= box.x2 + 1; ++x) {
        if (inside(fb, {x, y}) && !later({x, y})) colours.insert(fb.at({x, y}));
      }
    }
    s.hidden = colours.size() <= 1;
  }
  std::vector<std::size_t> parent(out.size());
  for (std::size_t i = 0; i < out.size(); ++i) parent[i] = i;
  const auto root = [&parent](std::size_t i) {
    while (parent[i] != i) i = parent[i] = parent[parent[i]];
    return i;
  };
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (std::size_t j = i + 1; j < out.size(); ++j) {
      const ui::DrawnGlyph& a = out[i].glyph;
      const ui::DrawnGlyph& b = out[j].glyph;
      if (a.font != b.font || a.y != b.y) continue;
      const std::int32_t dx = std::abs(a.x - b.x);
      if (small_font(a) ? (dx >= 3 && dx <= 9) : dx == 8) parent[root(i)] = root(j);
    }
  }
  for (std::size_t i = 0; i < out.size(); ++i) out[i].text = root(i);
  return out;
}

// What the player would read of the glyphs of one text, left to right.
std::string text_of(const std::vector<Shown>& glyphs, std::size_t text) {
  std::vector<const Shown*> members;
  for (const Shown& s : glyphs) {
    if (s.text == text) members.push_back(&s);
  }
  std::sort(members.begin(), members.end(), [](const Shown* a, const Shown* b) { return a->glyph.x < b->glyph.x; });
  std::string out;
  for (const Shown* s : members) out += static_cast<char>(s->glyph.code);
  return out;
}

// The faults of the texts of a finished picture, one line each.
std::vector<std::string> text_faults(const render::Framebuffer8& fb, const std::vector<ui::DrawnGlyph>& log) {
  std::vector<std::string> faults;
  std::vector<Shown> glyphs = shown_glyphs(fb, log, faults);
  std::set<std::size_t> reported;
  const auto fault = [&](const Shown& s, const std::string& what) {
    if (!reported.insert(s.text).second) return;
    faults.push_back("'" + text_of(glyphs, s.text) + "' at " + std::to_string(s.glyph.x) + "," +
                     std::to_string(s.glyph.y) + ": " + what);
  };
  // A text that a fill covers whole was painted over on purpose (a field cleared for its new
  // value); one covered in part is cut.
  std::map<std::size_t, std::pair<int, int>> hidden;  // hidden and all letters of a text
  for (const Shown& s : glyphs) {
    hidden[s.text].first += s.hidden ? 1 : 0;
    ++hidden[s.text].second;
  }
  for (const Shown& s : glyphs) {
    const auto [covered, all] = hidden[s.text];
    if (covered > 0 && covered < all) fault(s, "some of its letters are covered");
  }
  std::erase_if(glyphs, [](const Shown& s) { return s.hidden; });
  std::set<Pixel> all_ink;
  for (const Shown& s : glyphs) all_ink.insert(s.ink.begin(), s.ink.end());
  for (const Shown& s : glyphs) {
    const std::uint8_t ink = fb.at({s.ink.front().x, s.ink.front().y});
    const bool whole = std::all_of(s.ink.begin(), s.ink.end(), [&](const Pixel& p) {
      return fb.at({p.x, p.y}) == ink;
    });
    if (!whole) {
      fault(s, "part of a letter is covered");
      continue;
    }
    if (s.glyph.opaque) {
      // The cell's ground may be marked (a cursor), but nothing of the ink's colour joins it.
      if (std::any_of(s.clear.begin(), s.clear.end(), [&](const Pixel& p) { return fb.at({p.x, p.y}) == ink; })) {
        fault(s, "something of its colour is drawn into its cell");
      }
      continue;
    }
    // Inside the letter's own box only its ground: no line, box or edge crosses it.
    Box box;
    for (const Pixel& p : s.ink) box.add(p);
    std::set<std::uint8_t> ground;
    for (const Pixel& p : s.clear) {
      if (p.x >= box.x1 && p.x <= box.x2 && p.y >= box.y1 && p.y <= box.y2 && !all_ink.contains(p)) {
        ground.insert(fb.at({p.x, p.y}));
      }
    }
    if (ground.size() > 1 || ground.contains(ink))
      fault(s, "something is drawn into a letter or it stands over an edge");
  }
  // Two texts on shared rows stand apart by about a blank: six pixels between the letters of the
  // large font, three of the small one. Two fields of opaque cells stand in the program's own
  // columns.
  std::map<std::size_t, Box> boxes;
  std::map<std::size_t, bool> small;
  std::map<std::size_t, bool> opaque;
  for (const Shown& s : glyphs) {
    for (const Pixel& p : s.ink) boxes[s.text].add(p);
    small[s.text] = small_font(s.glyph);
    opaque[s.text] = s.glyph.opaque;
  }
  for (auto a = boxes.begin(); a != boxes.end(); ++a) {
    for (auto b = std::next(a); b != boxes.end(); ++b) {
      const Box& p = a->second;
      const Box& q = b->second;
      if (p.y2 < q.y1 || q.y2 < p.y1 || (opaque[a->first] && opaque[b->first])) continue;
      const std::int32_t blank = std::max(q.x1 - p.x2, p.x1 - q.x2) - 1;
      const std::int32_t needed = small[a->first] || small[b->first] ? 3 : 6;
      if (blank < needed) {
        faults.push_back("'" + text_of(glyphs, a->first) + "' and '" + text_of(glyphs, b->first) + "' are " +
                         std::to_string(blank) + " pixels apart");
      }
    }
  }
  return faults;
}

// The click spots of a window on the canvas: boxes as they are, grids cell by cell.
std::vector<render::Rect> click_spots(const GameWindow& w) {
  std::vector<render::Rect> out;
  const render::Point o = w.hit_offset();
  for (const ui::HitTable& table : w.hit_tables()) {
    for (const ui::HitEntry& e : table) {
      if (e.kind == 0) break;
      if (e.kind == 1 || e.kind == 2) {
        const render::Point at = e.kind == 2 ? o : render::Point{0, 0};
        out.push_back({at.x + e.x1, at.y + e.y1, e.x2 - e.x1 + 1, e.y2 - e.y1 + 1});
        continue;
      }
      const render::Point at =
          e.x0 >= 1000 ? render::Point{e.x0 - 1000, e.y0 - 1000} : render::Point{o.x + e.x0, o.y + e.y0};
      for (std::int32_t r = 0; r < e.rows; ++r) {
        for (std::int32_t c = 0; c < e.columns; ++c) {
          out.push_back({at.x + c * (e.cell_w + e.gap_x), at.y + r * (e.cell_h + e.gap_y), e.cell_w, e.cell_h});
        }
      }
    }
  }
  return out;
}

// Every click spot shows what it is: it holds at least two colours (a label, a picture, a frame).
std::vector<std::string> spot_faults(const render::Framebuffer8& fb, const GameWindow& w) {
  std::vector<std::string> faults;
  for (const render::Rect& r : click_spots(w)) {
    if (r.w < 8 || r.h < 8) continue;  // the cells of a slider
    std::set<std::uint8_t> colours;
    for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
      for (std::int32_t x = r.x; x < r.x + r.w; ++x) {
        if (inside(fb, {x, y})) colours.insert(fb.at({x, y}));
      }
    }
    if (colours.size() == 1) {
      faults.push_back("the click spot at " + std::to_string(r.x) + "," + std::to_string(r.y) + " (" +
                       std::to_string(r.w) + " x " + std::to_string(r.h) + ") shows nothing");
    }
  }
  return faults;
}

// The economy rig with the synthetic edition's table (in English with the program's own labels),
// fonts, pictures and vehicle texts, a bank and a stock exchange open for business, and the
// canvas's glyphs recorded.
struct SyntheticRig {
  explicit SyntheticRig(Language language = Language::de) {
    ui::fixtures::DesktopKit& kit = rig.screen.kit;
    kit.fmt = formats::read_t6fmt(formats::MemorySource("T6.FMT", edition_files().at("T6.FMT")));
    if (language == Language::en) kit.fmt = own_english_labels(kit.fmt).fmt;
    kit.fonts.asc16l = edition_font("ASC16L.M16");
    kit.fonts.asc16s = edition_font("ASC16S.M16");
    kit.fonts.asc08l = edition_font("ASC08L.M08");
    kit.fonts.asc08s = edition_font("ASC08S.M08");
    for (const auto& [name, bytes] : edition_files()) {
      if (name.ends_with(".256") && (name.starts_with("SYARYO") || name.starts_with("TCARD") || name == "STOCK.256")) {
        kit.pictures.add(name, formats::read_256(formats::MemorySource(name, bytes)).image);
      }
      if (name == "BRAND.DAT") kit.pictures.add_data(name, bytes);
    }
    const world::fixtures::SyntheticExe exe = content::fixtures::synthetic_exe();
    const formats::KnownExe known = exe.known();
    rig.ctx.texts = read_vehicle_texts_from_exe(exe.bytes, std::span(&known, 1));
    rig.ctx.lang = language;
    rig.ctx.stage = 1;
    sim::GameState& s = rig.state();
    s.day_type = 0;
    s.office_hours = 0;
    s.flag_bank_closed = false;
    for (const auto& [name, field] :
         {std::pair{std::string("WESTHAFEN"), &s.city_name}, std::pair{std::string("NORDBAHN AG"), &s.company_name}}) {
      std::copy(name.begin(), name.end(), field->begin());
    }
    rig.ctx.services = &services;
    rig.screen.desktop.canvas().set_glyph_log(&log);
  }
  AppServices services;
  EconomyRig rig;
  std::vector<ui::DrawnGlyph> log;
};

TEST(SyntheticLayout, EveryWindowShowsItsTextsWholeAndApart) {
  factory::reset_bank_memory();
  factory::reset_stock_memory();
  std::size_t checked = 0;
  std::vector<std::string> not_opened;
  for (const Language language : {Language::de, Language::en}) {
    for (const WindowEntry& row : window_registry()) {
      if (row.fmt_id < 0 || kNotAlone.contains(row.name)) continue;
      // The sales bar grows by its button: each of its three stages is read.
      const int times = row.name == "sales_bar" ? 3 : 1;
      SyntheticRig s(language);
      for (int stage = 1; stage <= times; ++stage) {
        SCOPED_TRACE(std::string(row.name) + " stage " + std::to_string(stage) + " in " +
                     std::string(language_code(language)));
        s.log.clear();
        if (!s.rig.open_name(row.name)) {
          not_opened.emplace_back(row.name);
          break;
        }
        ++checked;
        for (const std::string& f : text_faults(s.rig.screen.fb, s.log)) ADD_FAILURE() << f;
        for (const std::string& f : spot_faults(s.rig.screen.fb, *s.rig.top())) ADD_FAILURE() << f;
      }
    }
  }
  std::string names;
  for (const std::string& n : not_opened) names += n + " ";
  EXPECT_TRUE(not_opened.empty()) << names;
  EXPECT_GT(checked, 80u);
}

// The bank's loan list writes the cash on its title row (its last cell at x 264, 14 rows from
// y 12): the label the player reads left of it on that row is the one that the sales bar writes
// over its own cash field (x 136..247 above y 14), not the list's title.
TEST(SyntheticLayout, BankListNamesTheCashItShows) {
  factory::reset_bank_memory();
  SyntheticRig s;
  const formats::FmtWindow& bar = s.rig.screen.kit.fmt.window(70);
  const auto cash_label = std::find_if(bar.records.begin(), bar.records.end(), [](const formats::FmtRecord& r) {
    return !r.text.empty() && r.numbers.size() >= 2 && r.numbers[0] >= 136 && r.numbers[0] < 248 && r.numbers[1] < 14;
  });
  ASSERT_NE(cash_label, bar.records.end());
  s.rig.state().cash = 4321000;
  ASSERT_TRUE(s.rig.open_code(142));
  constexpr render::Point kList{32, 272};  // the list's corner with the bottom bar at (0, 0)
  ASSERT_TRUE(shows_number(s.rig.screen, s.rig.state().cash, kList.x + 264, kList.y + 12, 13, ui::number_format::grey));

  std::vector<std::string> faults;
  const std::vector<Shown> glyphs = shown_glyphs(s.rig.screen.fb, s.log, faults);
  std::int32_t cash_x = 1 << 30;
  for (const Shown& g : glyphs) {
    if (g.glyph.opaque && g.glyph.y == kList.y + 12 && g.glyph.code != ' ') cash_x = std::min(cash_x, g.glyph.x);
  }
  // The transparent text that ends nearest before the cash on the cash's rows.
  const Shown* nearest = nullptr;
  for (const Shown& g : glyphs) {
    const std::int32_t top = g.ink.front().y;
    if (g.glyph.opaque || g.glyph.x >= cash_x || top > kList.y + 25 || g.glyph.y + 15 < kList.y + 12) continue;
    if (nearest == nullptr || g.glyph.x > nearest->glyph.x) nearest = &g;
  }
  ASSERT_NE(nearest, nullptr) << "nothing names the cash";
  std::string shown = text_of(glyphs, nearest->text);
  shown.erase(0, shown.find_first_not_of(' '));
  std::string expected = cash_label->text;
  expected.erase(0, expected.find_first_not_of(' '));
  EXPECT_EQ(shown, expected);
}

// The scale labels of every labelled chart, drawn by the chart's own code in the edition's small
// font, stand one pixel apart from their ticks: no tick lies on a digit or beside one on its row,
// above or below it (a tick that runs into a digit's stroke makes a 5 read as a bar and a 3 as a
// B). Steps of one, two and ten and rows below zero bring every digit to the tick's side.
TEST(SyntheticLayout, ChartLabelsStandApartFromTheirTicks) {
  const formats::BitmapFont font = edition_font("ASC08S.M08");
  constexpr std::int32_t kX = 100;
  constexpr std::int32_t kY = 20;
  std::set<char> units;
  for (const int s : {0, 1, 2, 3, 4, 5, 6, 7, 10, 12}) {
    const std::optional<chart::Series> row = chart::series(s);
    ASSERT_TRUE(row.has_value());
    ASSERT_NE(row->label_mode, 0);
    for (const std::vector<std::int32_t>& values :
         {std::vector<std::int32_t>{}, std::vector<std::int32_t>{2 * row->height}, std::vector<std::int32_t>{-40, 3},
          std::vector<std::int32_t>{10 * row->height}}) {
      std::string shown;
      for (const std::int32_t v : values) shown += " " + std::to_string(v);
      SCOPED_TRACE("series " + std::to_string(s) + " with the values" + shown);
      const std::vector<chart::Call> calls = chart::chart_calls(kX, kY, s, values);
      render::Framebuffer8 fb{{640, 480}, 0};
      ui::Canvas canvas(fb);
      std::vector<ui::DrawnGlyph> log;
      canvas.set_glyph_log(&log);
      chart::draw_calls(canvas, &font, calls);
      std::set<Pixel> ink;
      for (const ui::DrawnGlyph& g : log) {
        const auto bits = font.glyph(g.code - formats::BitmapFont::kFirstCode);
        for (std::uint32_t r = 0; r < g.rows; ++r) {
          for (std::int32_t b = 0; b < 8; ++b) {
            if ((bits[r] >> (7 - b) & 1) != 0) ink.insert({g.x + b, g.y + static_cast<std::int32_t>(r)});
          }
        }
      }
      ASSERT_FALSE(ink.empty());
      std::size_t labels = 0;
      for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
        if (calls[i].kind != chart::Call::Kind::text) continue;
        ++labels;
        units.insert(calls[i].text.back());
        const chart::Call& tick = calls[i + 1];
        ASSERT_EQ(tick.kind, chart::Call::Kind::rect);
        ASSERT_EQ(tick.y1, tick.y2);
        for (std::int32_t x = tick.x1; x <= tick.x2; ++x) {
          for (const Pixel& p : {Pixel{x, tick.y1}, Pixel{x - 1, tick.y1}, Pixel{x, tick.y1 - 1}, Pixel{x, tick.y1 + 1}}) {
            EXPECT_FALSE(ink.contains(p)) << "the tick of '" << calls[i].text << "' at " << tick.x1 << "," << tick.y1
                                          << " meets its label at " << p.x << "," << p.y;
          }
        }
      }
      EXPECT_GT(labels, 0u);
    }
  }
  EXPECT_EQ(units.size(), 10u) << "not every digit was written beside a tick";
}

// A page of INFORMATION opened over the sales bar (which stays open under it) covers the bar
// whole where they meet: no strip of the bar, with the lower rows of its figures, shows between
// the page and its name bar or below them. On the 640 x 480 screen the page's name bar begins
// four rows above the bar's first stage and writes its names into the rows of the bar's figures;
// the page's own texts read whole over the bar.
TEST(SyntheticLayout, PagesOverTheSalesBarCoverItWhole) {
  for (const std::string_view page : {"info_overview", "info_lines", "info_diagram"}) {
    for (int stage = 1; stage <= 3; ++stage) {
      SCOPED_TRACE(std::string(page) + " over the sales bar's stage " + std::to_string(stage));
      SyntheticRig s;
      for (int i = 0; i < stage; ++i) ASSERT_TRUE(s.rig.open_name("sales_bar"));
      ASSERT_EQ(s.rig.wm.size(), 1u);
      const std::vector<render::Rect> bar = s.rig.wm.window_at(0)->drawn_rects();
      ASSERT_EQ(bar.size(), 1u);
      s.log.clear();
      ASSERT_TRUE(s.rig.open_name(page));
      const std::vector<render::Rect> covers = s.rig.top()->drawn_rects();
      ASSERT_FALSE(covers.empty());
      std::int64_t covered = 0;
      const render::Rect& b = bar.front();
      for (std::int32_t y = b.y; y < b.y + b.h; ++y) {
        for (std::int32_t x = b.x; x < b.x + b.w; ++x) {
          covered += std::any_of(covers.begin(), covers.end(), [&](const render::Rect& r) {
            return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
          });
        }
      }
      const std::int64_t all = std::int64_t{b.w} * b.h;
      EXPECT_TRUE(covered == 0 || covered == all) << covered << " of the bar's " << all << " pixels covered";
      for (const std::string& f : text_faults(s.rig.screen.fb, s.log)) ADD_FAILURE() << f;
    }
  }
}

}  // namespace
}  // namespace vlk::app::test
