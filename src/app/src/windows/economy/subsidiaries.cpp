// The subsidiaries window: the player's own subsidiaries or those on the market, by one of 21
// categories, seven rows at a time with their figures (window 78), the categories with their
// counts and the land overview (window 79), a small map preview of the chosen entry, and buying
// or selling it. The choice of list, category, row and view lives in the game state, so it is
// saved with the game; trades are the SubsidiaryBuy and SubsidiarySell commands.
#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/trading.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

#include "../../tools/draw_pause.hpp"

namespace vlk::app {
namespace {

using render::Point;
using render::Rect;

constexpr std::uint32_t kListWindow = 78;
constexpr std::uint32_t kChoiceWindow = 79;
// Events 306 to 312 name the seven visible rows. handle subtracts kFirstRow, so the codes must
// stay contiguous and kLastRow must equal kFirstRow + kRows - 1.
constexpr std::uint16_t kFirstRow = 306;
constexpr std::uint16_t kLastRow = 312;
constexpr std::uint16_t kOwnList = 1000;
constexpr std::uint16_t kMarketList = 1001;
// Codes 1002 to 1022 become categories 0 to 20 by subtraction. The order of the category buttons
// therefore has to match the name tables and the category index used by the city data.
constexpr std::uint16_t kFirstCategory = 1002;
constexpr std::uint16_t kLastCategory = 1022;
constexpr std::uint16_t kScrollUp = 1027;
constexpr std::uint16_t kScrollDown = 1029;
// Codes 1030 to 1032 become views 0 to 2 by the same subtraction. kGoTo is the last of this range,
// so it passes through the view branch of handle before it moves the map.
constexpr std::uint16_t kFirstView = 1030;
constexpr std::uint16_t kGoTo = 1032;
constexpr std::uint16_t kTrade = 1033;
constexpr std::uint16_t kScrollBar = 2032;
constexpr unsigned kCategories = 21;
// The highest valid category index, which has to follow kCategories - 1. open limits the saved
// category with it.
constexpr unsigned kLastCategoryIndex = 20;
constexpr unsigned kRows = 7;
// Marina and skyscraper can be owned but not browsed on the market: draw shows a dash for their
// count there, and handle refuses them with a message.
constexpr unsigned kMarina = 11;
constexpr unsigned kSkyscraper = 20;
// Houses and villas are listed without turnover, profit and growth, so draw treats these two
// indices apart.
constexpr unsigned kHouses = 16;
constexpr unsigned kVillas = 17;

// Palette indices. recolour recognises button ground and ink by the exact values of kButton and
// kInk, so whatever is to be highlighted later must be drawn in these two colours.
constexpr std::uint8_t kGround = 15;
constexpr std::uint8_t kButton = 11;
constexpr std::uint8_t kMarked = 203;
constexpr std::uint8_t kInk = 144;
constexpr std::uint8_t kMarkedInk = 191;
constexpr std::uint32_t kGlyphRows = 14;

// Indexed by category. text_cells hands each byte to the font as a glyph code without converting
// it, and a name has 12 cells (96 pixels) before it reaches the three-cell count in window 79.
constexpr std::array<std::string_view, kCategories> kNamesEn{
    "FACTORY", "AMUSEMENT", "STADIUM",  "AQUARIUM", "HOTEL",     "INN",       "MOTEL",
    "STORE",   "RESTAURANT", "GOLF CLUB", "SKI RESORT", "MARINA", "TOWER",     "LANDMARK",
    "COMMERCE", "APARTMENTS", "HOUSES", "VILLAS",   "OFFICES",   "HIGH-RISE", "SKYSCRAPER"};
constexpr std::array<std::string_view, kCategories> kNamesDe{
    "FABRIK",   "VERGNhGUNG", "STADION",  "AQUARIUM", "HOTEL",      "PENSION",  "MOTEL",
    "KAUFHAUS", "RESTAURANT", "GOLFCLUB", "SKISTATION", "JACHTHAFEN", "TURM",   "WAHRZEICH.",
    "HANDEL",   "WOHNUNGEN",  "HfUSER",   "VILLEN",   "BhROHAUS",   "HOCHHAUS", "WOLKENKRAT"};
// In the order of the four values from land_counts; draw pairs name k with count k.
constexpr std::array<std::string_view, 4> kLandEn{"ROAD/RAIL", "OPEN LAND", "MOUNTAIN", "FARMLAND"};
constexpr std::array<std::string_view, 4> kLandDe{"STRAS/SCHI", "FREILAND", "GEBIRGE", "AGRAR"};

// The row figures are printed with separators; the factors of 10 and 100 stand for the units
// cells of money kept in tens.
constexpr ui::NumberFormat kSignedDigits{false, true, true, false};
constexpr ui::NumberFormat kDigits{false, true, false, false};

// The working copy of the choice kept in the game state. category runs from 0 to 20 and view from
// 0 to 2. row is the visible row, 0 to 6, not the entry: the chosen entry is top_ + row.
struct Choice {
  unsigned category = 0;
  unsigned row = 0;
  bool market = false;
  unsigned view = 0;
};

// Opaque glyphs (background 11, foreground 144) from x on.
void text_cells(ui::Canvas& canvas, const formats::BitmapFont& font, std::string_view text, std::int32_t x,
                std::int32_t y) {
  // Each cell is 8 pixels wide, so character i starts at x + 8 * i. The opaque glyphs also
  // overwrite what stood there, which is why shorter texts are padded with blanks.
  for (std::size_t i = 0; i < text.size(); ++i) {
    canvas.glyph_inverse(font, static_cast<std::uint8_t>(text[i]), x + 8 * static_cast<std::int32_t>(i), y, kButton,
                         kGlyphRows, kInk);
  }
}

// A text right-aligned in at least `width` cells whose last cell lies at x.
void right_cells(ui::Canvas& canvas, const formats::BitmapFont& font, std::string text, std::int32_t x, std::int32_t y,
                 std::size_t width) {
  // Longer text is not cut but grows to the left. For "42" in 3 cells at x = 160 the text becomes
  // " 42", starts at 160 - 8 * 2 = 144 and has its last digit at 160.
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  text_cells(canvas, font, text, x - 8 * (static_cast<std::int32_t>(text.size()) - 1), y);
}

// A "-" in the first of `width` cells, blanks after it.
std::string dash(std::size_t width) { return "-" + std::string(width > 0 ? width - 1 : 0, ' '); }

// Highlights an area that is already drawn by swapping two colours: 11 becomes 203 and 144 becomes
// 191. Other pixels stay, and a second pass changes nothing more. It must run after the text is
// drawn. Both corners are inclusive and are clipped to the framebuffer.
void recolour(ui::Canvas& canvas, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  render::Framebuffer8& fb = canvas.framebuffer();
  for (std::int32_t y = std::max(y1, 0); y <= std::min(y2, fb.size().h - 1); ++y) {
    for (std::int32_t x = std::max(x1, 0); x <= std::min(x2, fb.size().w - 1); ++x) {
      const std::uint8_t p = fb.at({x, y});
      if (p == kButton) {
        fb.put({x, y}, kMarked);
      } else if (p == kInk) {
        fb.put({x, y}, kMarkedInk);
      }
    }
  }
}

// Marks the index-th button of the window drawn at `at`: a 203 box and its text in 191, centred,
// four pixels below its top.
void mark_button(ui::Canvas& canvas, const formats::BitmapFont& font, const formats::FmtWindow& window, Point at,
                 std::size_t index) {
  constexpr std::string_view kTypes = "ABCIbc";
  std::size_t seen = 0;
  for (const formats::FmtRecord& r : window.records) {
    // Only records of the button types with a position, a size and a positive width are counted.
    // The index is thus a place among the buttons in record order, not among all records, and
    // reordering buttons in the window data shifts it.
    if (kTypes.find(r.type) == std::string_view::npos || r.numbers.size() < 4 || r.numbers[2] <= 0) continue;
    // seen goes up for every button, matched or not. If there are fewer buttons than index + 1,
    // the loop ends without drawing anything.
    if (seen++ != index) continue;
    const std::int32_t x = at.x + r.numbers[0];
    const std::int32_t y = at.y + r.numbers[1];
    canvas.box(x, y, x + r.numbers[2] - 1, y + r.numbers[3] - 1, kMarked);
    ui::draw_text16(canvas, font, r.text, x + ui::FmtRenderer::centred_text_offset(r.numbers[2], r.text.size()), y + 4,
                    kMarkedInk, false);
    return;
  }
}

// r_ mirrors the choice in the game state, while top_, the first visible entry, and o_, the origin
// of the drawing, belong to the window alone. open fills them before the first draw; afterwards
// handle changes them and on_event writes r_ back.
class SubsidiariesWindow : public GameWindow {
 public:
  SubsidiariesWindow() { set_wheel_codes(kScrollUp, kScrollDown); }

  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  bool wheel_can_scroll(WindowContext& ctx, int direction) override;
  bool wheel_select(WindowContext& ctx, int direction) override;
  bool shrinks_map_view() const override { return true; }

 private:
  Step handle(WindowContext& ctx, std::uint16_t code);
  void draw(WindowContext& ctx);
  void trade(WindowContext& ctx, GameSession& session);
  void store(WindowContext& ctx) const;
  unsigned count(const sim::city::City& city, unsigned category) const;
  unsigned entries(WindowContext& ctx) const;
  // Taking the larger of entries and kRows first keeps the unsigned subtraction from wrapping: 3
  // entries give 7 - 7 = 0, and 20 entries give 13.
  unsigned last_top(WindowContext& ctx) const { return std::max(entries(ctx), kRows) - kRows; }
  std::optional<Point> entry_cell(WindowContext& ctx, unsigned entry) const;
  int ground_level(WindowContext& ctx, Point cell) const;

  Choice r_{};
  unsigned top_ = 0;
  Point o_{};
};

// Counts the entries of a category in the list now chosen, own or market. An index beyond the
// table gives 0, and market counts are capped at 64, so entries derived from them stay below 64.
unsigned SubsidiariesWindow::count(const sim::city::City& city, unsigned category) const {
  if (category >= kCategories) return 0;
  if (r_.market) return std::min<unsigned>(city.state.offers.count[category], 64);
  return city.state.subs.count[category];
}

unsigned SubsidiariesWindow::entries(WindowContext& ctx) const {
  const sim::city::City* city = ctx.city_model();
  return city != nullptr ? count(*city, r_.category) : 0;
}

// Gives the map cell of an entry, or nothing without a city or when the entry lies past the end of
// the list. That happens when an empty row is chosen, so callers must test the result.
std::optional<Point> SubsidiariesWindow::entry_cell(WindowContext& ctx, unsigned entry) const {
  const sim::city::City* city = ctx.city_model();
  if (city == nullptr || entry >= count(*city, r_.category)) return std::nullopt;
  if (r_.market) {
    const sim::city::MarketOffer& offer = city->state.offers.offers[r_.category][entry];
    return Point{offer.x, offer.y};
  }
  // Own subsidiaries of all categories share one flat table. first gives the start of the
  // category's run and entry is the offset in it; the check against kEntries keeps the sum inside
  // the table.
  const std::size_t at = city->state.subs.first(r_.category) + entry;
  if (at >= sim::city::Subsidiaries::kEntries) return std::nullopt;
  return Point{city->state.subs.x[at], city->state.subs.y[at]};
}

// Without a network the level counts as 0. Both callers raise the result to at least 3 afterwards.
int SubsidiariesWindow::ground_level(WindowContext& ctx, Point cell) const {
  const sim::transport::Network* net = ctx.network();
  return net != nullptr ? net->map.ground_level(cell.x, cell.y) : 0;
}

// Copies the choice into the game state. top_ is not part of it, so a reopened window starts at
// the top of its list.
void SubsidiariesWindow::store(WindowContext& ctx) const {
  GameSession* session = ctx.session();
  if (session == nullptr) return;
  sim::GameState& s = session->state();
  s.subsidiary_category = static_cast<std::uint16_t>(r_.category);
  s.subsidiary_row = static_cast<std::uint16_t>(r_.row);
  s.subsidiary_list = r_.market ? 1 : 0;
  s.subsidiary_view = static_cast<std::uint16_t>(r_.view);
}

Step SubsidiariesWindow::open(WindowContext& ctx) {
  GameSession* session = ctx.session();
  const sim::city::City* city = ctx.city_model();
  if (session == nullptr || city == nullptr) {
    VLK_LOG_WARN("app", "Filialen: no game with a city model, nothing to show");
    return Step::close;
  }
  const sim::GameState& s = session->state();
  // Saved values are limited before use because category indexes the count and name tables,
  // already in the log line below, and row must be one of the seven. A saved view above 1, as left
  // by the go-to button, becomes 0.
  r_.category = std::min<unsigned>(s.subsidiary_category, kLastCategoryIndex);
  r_.row = std::min<unsigned>(s.subsidiary_row, kRows - 1);
  r_.market = s.subsidiary_list != 0;
  r_.view = s.subsidiary_view <= 1 ? s.subsidiary_view : 0;
  store(ctx);
  top_ = 0;
  VLK_LOG_SCOPE("SubsidiariesWindow::open", "market={} category={} row={} view={} offers={}", r_.market, r_.category,
                r_.row, r_.view, city->state.offers.count[r_.category]);
  o_ = ctx.bottom_bar_origin();
  // Hit areas are measured from here, which is the same point as the origin of window 78 in draw
  // (at78). The two must move together.
  set_hit_offset({o_.x + 32, o_.y + 80});
  // A failure to draw, such as an exception from the window data, closes the window with a log
  // entry instead of leaving open by exception.
  try {
    draw(ctx);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "Filialen windows 78 / 79 cannot be drawn: {}", e.what());
    return Step::close;
  }
  return Step::keep;
}

// Builds everything anew on each call: both windows, the hit table, the texts, the highlights, the
// scroll bar and the preview. It reads r_, top_ and o_, so these must be up to date before it is
// called.
void SubsidiariesWindow::draw(WindowContext& ctx) {
  ui::Desktop& desktop = ctx.desktop();
  // A named object, so it lives until draw returns, by the early returns as well.
  const tools::DrawPause pause(desktop);
  close_fmt_windows(ctx);
  const Point at79{o_.x + 32, o_.y + 280};
  const Point at78{o_.x + 32, o_.y + 80};
  draw_fmt(ctx, kChoiceWindow, at79, 0);
  draw_fmt(ctx, kListWindow, at78, 27);
  // The hit areas repeat the drawing positions relative to window 78. Rows start at 32 + 24 = 56
  // and 80 + 69 = 149 and repeat every 17 + 1 = 18 pixels, just as the row highlight does. The
  // scroll bar box from 8, 87 to 20, 172 covers the grid at 40 to 52 and 167 to 252.
  ui::HitEntry rows;
  rows.kind = 60;
  rows.columns = 1;
  rows.cell_w = 392;
  rows.gap_x = 1;
  rows.rows = static_cast<std::int32_t>(kRows);
  rows.cell_h = 17;
  rows.gap_y = 1;
  rows.x0 = 24;
  rows.y0 = 69;
  rows.flags = ui::kHoverSwap;
  add_hit_table({rows, ui::make_box(2, kScrollBar, 8, 87, 20, 172, 0), ui::HitEntry{}});

  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  const formats::T6Fmt* table = desktop.resources().fmt;
  GameSession* session = ctx.session();
  const sim::city::City* city = ctx.city_model();
  if (font == nullptr || table == nullptr) {
    VLK_LOG_ERROR("app", "Filialen: font ASC16L or T6.FMT missing, content not drawn");
    return;
  }
  if (session == nullptr || city == nullptr) return;
  const sim::GameState& state = session->state();
  ui::Canvas& canvas = desktop.canvas();
  const std::int32_t ox = o_.x;
  const std::int32_t oy = o_.y;

  ui::draw_number(canvas, *font, state.cash, ox + 432, oy + 293, 14, ui::number_format::box_signed, kGlyphRows);
  // The first two buttons of window 79 are the own list and the market list, in that order.
  mark_button(canvas, *font, table->window(kChoiceWindow), at79, r_.market ? 1 : 0);

  const bool de79 = ctx.window_language(kChoiceWindow) == Language::de;
  const auto& names = de79 ? kNamesDe : kNamesEn;
  for (unsigned i = 0; i < kCategories; ++i) {
    // Three columns of seven. Category 17 falls in column 2, row 3, so its name stands at x = 48 +
    // 272 = 320 and y = 315 + 57 = 372.
    const auto col = static_cast<std::int32_t>(i / 7);
    const auto row = static_cast<std::int32_t>(i % 7);
    const std::int32_t y = oy + 315 + 19 * row;
    text_cells(canvas, *font, names[i], ox + 48 + 136 * col, y);
    const bool closed = r_.market && (i == kMarina || i == kSkyscraper);
    right_cells(canvas, *font, closed ? "-  " : std::to_string(count(*city, i)), ox + 160 + 136 * col, y, 3);
  }
  // Comes after the loop because it recolours the name and count just drawn. For category 17 the
  // area starts at 313, 369, a little left of and above the text.
  recolour(canvas, ox + 41 + 136 * static_cast<std::int32_t>(r_.category / 7),
           oy + 312 + 19 * static_cast<std::int32_t>(r_.category % 7),
           ox + 41 + 136 * static_cast<std::int32_t>(r_.category / 7) + 134,
           oy + 312 + 19 * static_cast<std::int32_t>(r_.category % 7) + 17);

  const std::array<std::int32_t, 4> land = sim::city::land_counts(*city);
  const auto& land_names = de79 ? kLandDe : kLandEn;
  for (std::size_t k = 0; k < land.size(); ++k) {
    const std::int32_t y = oy + 315 + 19 * static_cast<std::int32_t>(k);
    text_cells(canvas, *font, land_names[k], ox + 456, y);
    ui::draw_number(canvas, *font, land[k], ox + 576, y, 5, ui::NumberFormat{}, kGlyphRows);
  }

  // Each window has its own language, so the texts in window 78 are chosen apart from those in
  // window 79.
  const bool de78 = ctx.window_language(kListWindow) == Language::de;
  canvas.box(ox + 48, oy + 91, ox + 176, oy + 106, kMarkedInk);
  text_cells(canvas, *font,
             r_.market ? (de78 ? "AUF DEM MARKT:" : "ON THE MARKET:") : (de78 ? "EIGENE       :" : "OWN          :"),
             ox + 48, oy + 93);
  canvas.box(ox + 192, oy + 91, ox + 289, oy + 106, kMarkedInk);
  text_cells(canvas, *font, (de78 ? kNamesDe : kNamesEn)[r_.category], ox + 192, oy + 93);
  canvas.box(ox + 486, oy + 257, ox + 541, oy + 272, kButton);
  text_cells(canvas, *font, r_.market ? (de78 ? "KAUF<OK>" : "BUY<OK>") : (de78 ? "VERK<OK>" : "SELL<OK>"), ox + 486,
             oy + 259);
  // The view buttons follow three other buttons in window 78, so view 0 is the button with index
  // 3.
  mark_button(canvas, *font, table->window(kListWindow), at78, r_.view + 3);

  const unsigned n = count(*city, r_.category);
  const auto list = r_.market ? sim::city::TradeList::market : sim::city::TradeList::owned;
  for (unsigned r = 0; r < kRows; ++r) {
    const unsigned e = top_ + r;
    const std::int32_t y = oy + 151 + 18 * static_cast<std::int32_t>(r);
    // Rows past the end of the list show dashes in every column and skip offer_figures, which is
    // asked only for existing entries.
    if (e >= n) {
      right_cells(canvas, *font, dash(11), ox + 136, y, 11);
      right_cells(canvas, *font, dash(9), ox + 216, y, 9);
      right_cells(canvas, *font, "---%", ox + 251, y, 4);
      right_cells(canvas, *font, dash(12), ox + 352, y, 12);
      right_cells(canvas, *font, dash(10), ox + 438, y, 10);
      continue;
    }
    const sim::city::OfferFigures f = sim::city::offer_figures(*city, state, list, r_.category, e);
    const bool homes = r_.category == kHouses || r_.category == kVillas;
    if (homes) {
      right_cells(canvas, *font, dash(11), ox + 136, y, 11);
      right_cells(canvas, *font, dash(9), ox + 216, y, 9);
    } else {
      // Widened to 64 bits before multiplying, so that a figure of 30,000,000 times 100 does not
      // exceed 32 bits.
      right_cells(canvas, *font, ui::number_cells(std::int64_t{f.turnover} * 100, 11, kSignedDigits), ox + 136, y, 11);
      right_cells(canvas, *font, ui::number_cells(std::int64_t{f.profit} * 10, 9, kSignedDigits), ox + 216, y, 9);
    }
    // A growth of 999 or more is shown as "---%", the same as for houses and villas.
    const bool growth_shown = !homes && f.growth < 999;
    right_cells(canvas, *font, growth_shown ? std::to_string(f.growth) + static_cast<char>(101) : "---%", ox + 251, y,
                4);
    right_cells(canvas, *font, ui::number_cells(std::int64_t{f.value} * 100, 12, kSignedDigits), ox + 352, y, 12);
    right_cells(canvas, *font, ui::number_cells(std::int64_t{f.commission} * 100, 10, kDigits), ox + 438, y, 10);
  }
  // Marks the chosen row even if it is empty; then its dashes are recoloured.
  recolour(canvas, ox + 56, oy + 149 + 18 * static_cast<std::int32_t>(r_.row), ox + 447,
           oy + 149 + 18 * static_cast<std::int32_t>(r_.row) + 16);

  // The scroll bar: a grid of 4-pixel cells with the thumb over the shown part.
  render::Framebuffer8& fb = canvas.framebuffer();
  const auto put = [&](std::int32_t x, std::int32_t y, std::uint8_t c) { fb.put({x, y}, c); };
  for (std::int32_t i = 0; i <= 85; ++i) {
    for (std::int32_t j = 0; j <= 12; ++j) put(ox + 40 + j, oy + 167 + i, j % 4 == 0 || i % 4 == 3 ? kButton : kGround);
  }
  // At least 7, which avoids a division by zero for an empty list and makes the thumb fill the bar
  // when all entries fit.
  const auto m = static_cast<std::int32_t>(std::max(n, kRows));
  const auto top = static_cast<std::int32_t>(top_);
  // The bar is 86 pixels high and 602 is 7 * 86, so the thumb covers the share of seven rows. With
  // 20 entries and top 10 it starts at 167 + 43 = 210 and ends 602 / 20 = 30 pixels lower, at 240.
  std::int32_t t1 = oy + 167 + top * 86 / m;
  std::int32_t t2 = t1 + 602 / m;
  // At the end of the list the thumb is fixed to the bottom, since integer division would leave it
  // short. With 20 entries and top 13, the formula above ends at 222 + 30 = 252, while here it
  // spans 223 to 253.
  if (m - top == static_cast<std::int32_t>(kRows)) {
    t1 = oy + 253 - 602 / m;
    t2 = oy + 253;
  }
  for (std::int32_t y = t1; y <= t2; ++y) {
    for (std::int32_t x = ox + 40; x <= ox + 52; ++x) {
      const bool edge = y == t1 || y == t2 || x == ox + 40 || x == ox + 52;
      put(x, y, edge ? kInk : kMarkedInk);
    }
  }

  const Rect preview{ox + 456, oy + 129, 128, 126};
  const std::optional<Point> cell = entry_cell(ctx, top_ + r_.row);
  if (!cell) {
    canvas.box(preview.x, preview.y, preview.x + preview.w - 1, preview.y + preview.h - 1, kGround);
  } else if (r_.view == 1) {
    canvas.box(preview.x, preview.y, preview.x + preview.w - 1, preview.y + preview.h - 1, kGround);
    // The overview shows 64 columns at 2 pixels each. Its first column is 32 left of the entry,
    // brought to a multiple of 4 and kept within 0 to 64. For x = 50 that is 18 - 2 = 16, and the
    // vertical line is drawn at 2 * (50 - 16) = 68.
    const std::int32_t from = std::clamp((cell->x - 32) - ((cell->x - 32) % 4), 0, 64);
    ctx.draw_overview({preview.x, preview.y, 128, 121}, from);
    canvas.line(preview.x + 2 * (cell->x - from), preview.y, preview.x + 2 * (cell->x - from), oy + 248, kMarkedInk);
    canvas.line(preview.x, oy + 123 + cell->y, ox + 583, oy + 123 + cell->y, kMarkedInk);
  } else {
    const int level = std::max(ground_level(ctx, *cell), 3);
    // The first cell lies 15 columns left of the entry and 24 rows above it, plus two rows per
    // level to allow for raised ground. Cell 50, 60 at level 3 gives 35, 30; at level 5 it gives
    // 35, 26. The limits hold the section near the map edges.
    ctx.draw_map_preview(preview, {std::clamp(cell->x - 15, -12, 108), std::clamp(cell->y - 24 - 2 * level, -7, 97)},
                         o_);
  }
}

Step SubsidiariesWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  if (ctx.session() == nullptr || ctx.city_model() == nullptr) return Step::keep;
  const Step step = handle(ctx, code);
  // Runs after every event, also when handle closes the window, so the game state matches r_
  // before the window goes away.
  store(ctx);
  return step;
}

// Changes r_ and top_ for one event code. Branches where nothing changes return early and skip the
// redraw; the others fall through to draw at the end.
Step SubsidiariesWindow::handle(WindowContext& ctx, std::uint16_t code) {
  const unsigned n = entries(ctx);
  if (code >= kFirstRow && code <= kLastRow) {
    const unsigned row = code - kFirstRow;
    if (row == r_.row) return Step::keep;
    r_.row = row;
  } else if (code == kOwnList || code == kMarketList) {
    const bool market = code == kMarketList;
    if (market == r_.market) return Step::keep;
    r_.market = market;
    // Another list has another length, so row and top_ go back to the start; the category branch
    // does the same.
    r_.row = 0;
    top_ = 0;
  } else if (code >= kFirstCategory && code <= kLastCategory) {
    const unsigned category = code - kFirstCategory;
    if (r_.market && (category == kMarina || category == kSkyscraper)) {
      ctx.message(35, 207);
      return Step::keep;
    }
    if (category == r_.category) return Step::keep;
    r_.category = category;
    r_.row = 0;
    top_ = 0;
  } else if (code == kScrollUp) {
    if (top_ == 0) return Step::keep;
    --top_;
  } else if (code == kScrollDown) {
    if (top_ >= last_top(ctx)) return Step::keep;
    ++top_;
  } else if (code >= kFirstView && code <= kGoTo) {
    const unsigned view = code - kFirstView;
    if (view == r_.view) return Step::keep;
    r_.view = view;
    if (code == kGoTo) {
      if (const std::optional<Point> cell = entry_cell(ctx, top_ + r_.row)) {
        ctx.centre_map(cell->x, cell->y, std::max(ground_level(ctx, *cell), 3));
        return Step::close;
      }
    }
  } else if (code == kTrade) {
    if (GameSession* session = ctx.session()) trade(ctx, *session);
  } else if (code == kScrollBar) {
    // The pointer's height in the bar is held to 0 to 85, then scaled to an entry and limited to
    // the last full page. With 20 entries, p = 43 gives 43 * 20 / 86 = 10, and p = 85 gives 19,
    // limited to 13.
    const std::int32_t p = std::clamp(ctx.desktop().input().position().y - o_.y - 167, 0, 85);
    const auto m = std::max(n, kRows);
    const unsigned top = std::min(m - kRows, static_cast<unsigned>(p) * m / 86);
    if (top == top_) return Step::keep;
    top_ = top;
  } else {
    return Step::keep;
  }
  draw(ctx);
  return Step::keep;
}

void SubsidiariesWindow::trade(WindowContext& ctx, GameSession&) {
  const auto category = static_cast<std::int32_t>(r_.category);
  const auto entry = static_cast<std::int32_t>(top_ + r_.row);
  const sim::cmd::Result r = r_.market ? ctx.issue(sim::cmd::SubsidiaryBuy{category, entry})
                                       : ctx.issue(sim::cmd::SubsidiarySell{category, entry});
  VLK_LOG_INFO("app", "Filialen {} category {} entry {}: {} amount {} index {}", r_.market ? "buy" : "sell", category,
               entry, sim::cmd::reason_name(r.reason), r.amount, r.index);
  // A refused trade changes nothing in this window. The player gets a message only if the result
  // carries one; handle redraws in either case.
  if (r.reason != sim::cmd::Reason::none) {
    if (r.message_a != 0) ctx.message(r.message_a, r.message_b);
    return;
  }
  // A sale can shorten the list. With 8 entries and top_ at 1, one less leaves 7, and top_ has to
  // return to 0 so that the rows stay filled.
  top_ = std::min(top_, last_top(ctx));
  ctx.redraw_map();
}

// A negative direction means up. The limits are the same as in the scroll branches of handle.
bool SubsidiariesWindow::wheel_can_scroll(WindowContext& ctx, int direction) {
  return direction < 0 ? top_ > 0 : top_ < last_top(ctx);
}

bool SubsidiariesWindow::wheel_select(WindowContext& ctx, int direction) {
  const int row = static_cast<int>(r_.row) + direction;
  // Moves only among visible rows that hold an entry, without scrolling. The test for a negative
  // row must come before the cast to unsigned.
  if (row < 0 || row >= static_cast<int>(kRows) || top_ + static_cast<unsigned>(row) >= entries(ctx)) return false;
  // Sent as a row event, so storing and redrawing happen as for a click. The returned step can be
  // dropped because row codes never close the window.
  on_event(ctx, static_cast<std::uint16_t>(kFirstRow + row));
  return true;
}

}  // namespace

namespace factory {

// The entry is not used. Each call makes a new window, which takes its choice from the game state
// in open.
std::unique_ptr<GameWindow> subsidiaries(const WindowEntry&) { return std::make_unique<SubsidiariesWindow>(); }

}  // namespace factory
}  // namespace vlk::app
