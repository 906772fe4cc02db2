// The stock market window: the list of the 36 companies with price, last change and holding
// (window 81), the chosen company's form with its price chart and a digit-by-digit quantity
// field (window 82), over the STOCK.256 picture in its own palette. Opening shows the takeover
// offers of the day. The list position, mode and quantities are remembered between openings of
// the same game session. The game changes only through the StockOpen, SharesBuy, SharesSell and
// StockClose commands.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/economy.hpp>
#include <vlk/app/windows/month_chart.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

#include "../../tools/draw_pause.hpp"

namespace vlk::app {
namespace {

using render::Point;

constexpr std::size_t kCompanies = 36;
// The last list position that still fills all six rows: 36 - 6 = 30, showing companies 30 to 35.
constexpr std::int32_t kLastTop = 30;
constexpr std::int32_t kRowsShown = 6;
constexpr std::int32_t kFieldX = 528;
constexpr std::int32_t kFieldY = 166;
constexpr std::int32_t kPictureId = 6144;
// Each company has a record of nine bytes, of which at most eight are name characters, so the
// names take 36 * 9 = 324 bytes.
constexpr std::size_t kBrandRecord = 9;
constexpr std::size_t kBrandName = 8;
constexpr std::size_t kBrandSize = kCompanies * kBrandRecord;
// Offset of a table of 16-bit values, two bytes apart, whose first entry belongs to company 1 and
// not to company 0.
constexpr std::uint32_t kShareCounts = 0x1AC4;
constexpr std::uint32_t kTakeoverText = 0x58BB;
constexpr std::uint32_t kOfferedText = 0x5922;
constexpr std::uint32_t kRows = 14;

// handle() takes this code without drawing anything; it only sets a flag that close() passes on.
constexpr std::uint16_t kTrendKey = 64;
constexpr std::uint16_t kScrollUp = 1000;
constexpr std::uint16_t kScrollDown = 1002;
// Six consecutive codes, one for each visible row. The row index is the code less kFirstRow, so
// the range must match kRowsShown.
constexpr std::uint16_t kFirstRow = 1003;
constexpr std::uint16_t kLastRow = 1008;
constexpr std::uint16_t kBuyMode = 1009;
constexpr std::uint16_t kSellMode = 1010;
constexpr std::uint16_t kDigitLeft = 1011;
constexpr std::uint16_t kDigitRight = 1012;
constexpr std::uint16_t kDigitUp = 1013;
constexpr std::uint16_t kDigitDown = 1014;
constexpr std::uint16_t kTrade = 1015;

constexpr std::uint8_t kGround = 15;
// Plain and marked colours of boxes and texts, exchanged by mark_entries().
constexpr std::uint8_t kButton = 11;
constexpr std::uint8_t kMarked = 203;
constexpr std::uint8_t kText = 187;
constexpr std::uint8_t kMarkedText = 191;
constexpr std::uint8_t kDigitCursor = 183;
constexpr std::uint8_t kThumbEdge = 144;
constexpr std::uint8_t kArrowUp = 0x6B;
constexpr std::uint8_t kArrowDown = 0x6A;
// An entry with exactly this flag value has its box marked but keeps its text colour.
constexpr std::uint16_t kRowNoText = 0x2001;

constexpr ui::NumberFormat kSignOnly{false, false, true, false};
constexpr ui::NumberFormat kPlain{false, false, false, false};

// The choices that survive closing the window. The field quantity holds the figure for the active
// mode, while buy_qty and sell_qty keep the figures set aside when the mode changes or the window
// closes.
struct Remembered {
  // The game session these choices belong to. open() discards them when the id differs.
  std::uint64_t session = 0;
  std::int32_t top = 0;
  std::int32_t row = 0;
  std::int32_t mode = 0;  // 0 buy, 1 sell
  std::int32_t company = 0;
  std::int64_t quantity = 0;
  std::int64_t buy_qty = 0;
  std::int64_t sell_qty = 0;
};
// Shared by successive windows. The open window works on its own copy, mem_, and writes it back
// after each handled event and on closing.
Remembered g_remembered;

// One opaque glyph cell; the falling arrow is the rising one's glyph drawn upside down.
void cell(ui::Canvas& canvas, const formats::BitmapFont& font, std::uint8_t code, std::int32_t x, std::int32_t y,
          std::uint8_t ground) {
  if (code != kArrowDown) {
    canvas.glyph_inverse(font, code, x, y, ground, kRows, 0);
    return;
  }
  // The glyph index is 0x6A - 32 = 74, so the font needs at least 75 glyphs, and the mirroring
  // below counts on 16 lines. Any other font leaves the arrow out.
  if (font.glyph_count() < 75 || font.cell_height() != 16) return;
  const std::span<const std::uint8_t> rows = font.glyph(code - 32u);
  for (std::int32_t r = 0; r < 14; ++r) {
    const std::uint8_t bits = rows[static_cast<std::size_t>(15 - r)];
    for (std::int32_t i = 0; i < 8; ++i) {
      canvas.pixel(x + i, y + r, (bits & (0x80 >> i)) != 0 ? std::uint8_t{0} : ground);
    }
  }
}

// A number right-aligned in cells whose last one lies at x, blanks up to the width.
void number(ui::Canvas& canvas, const formats::BitmapFont& font, std::int64_t value, std::int32_t x, std::int32_t y,
            std::int32_t width, ui::NumberFormat format) {
  std::string text = ui::number_cells(value, width, format);
  // Blanks in front fill the field, so a short number also wipes the cells of a longer one drawn
  // earlier.
  if (static_cast<std::int32_t>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  const std::uint8_t ground = format.white_box ? kMarkedText : kGround;
  // Draws from the last character leftwards in steps of eight pixels: of "123" the 3 lies at x,
  // the 2 at x - 8 and the 1 at x - 16.
  for (std::size_t i = 0; i < text.size(); ++i) {
    cell(canvas, font, static_cast<std::uint8_t>(text[text.size() - 1 - i]), x - 8 * static_cast<std::int32_t>(i), y,
         ground);
  }
}

// Exchanges one colour inside a box with inclusive edges and leaves the others alone. The box is
// cut to the framebuffer, so parts outside it are skipped.
void replace_colour(ui::Canvas& canvas, std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                    std::uint8_t from, std::uint8_t to) {
  render::Framebuffer8& fb = canvas.framebuffer();
  const std::int32_t w = fb.size().w;
  const std::int32_t h = fb.size().h;
  for (std::int32_t y = std::max(y1, 0); y <= std::min(y2, h - 1); ++y) {
    for (std::int32_t x = std::max(x1, 0); x <= std::min(x2, w - 1); ++x) {
      if (fb.at({x, y}) == from) fb.put({x, y}, to);
    }
  }
}

// Zero counts as one digit, and 9999 gives 4. The sign is not counted.
std::int32_t decimal_digits(std::int64_t v) {
  std::int32_t n = 1;
  for (v = v < 0 ? -v : v; v >= 10; v /= 10) ++n;
  return n;
}

// The exponent is the digit cursor, which reset_field() limits to 8, so the result stays at
// 100000000 or below.
std::int64_t power_of_ten(std::int32_t exponent) {
  std::int64_t p = 1;
  for (std::int32_t i = 0; i < exponent; ++i) p *= 10;
  return p;
}

class StockWindow : public GameWindow {
 public:
  // Gives the mouse wheel the same codes as the scroll buttons, so both take one path through
  // handle().
  StockWindow() { set_wheel_codes(kScrollUp, kScrollDown); }

  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;
  bool wheel_can_scroll(WindowContext& ctx, int direction) override;
  bool wheel_select(WindowContext& ctx, int direction) override;
  void close(WindowContext& ctx) override;
  bool shrinks_map_view() const override { return true; }

 private:
  void handle(WindowContext& ctx, GameSession& session, std::uint16_t code);
  void read_names(WindowContext& ctx);
  void takeover_offers(WindowContext& ctx, const GameSession& session);
  void draw_list(WindowContext& ctx, const sim::GameState& state);
  void draw_scroll_bar(WindowContext& ctx);
  void draw_info(WindowContext& ctx, const GameSession& session);
  void draw_cash(WindowContext& ctx, const sim::GameState& state);
  void buy_part(WindowContext& ctx, const GameSession& session);
  void sell_part(WindowContext& ctx, const GameSession& session, bool reset);
  // The quantity with the digit cursor and the two totals; `reset_field` first puts the cursor
  // back on the units.
  void draw_field(WindowContext& ctx, const sim::GameState& state);
  void reset_field(WindowContext& ctx, const sim::GameState& state);
  void mark_cursor(WindowContext& ctx, bool on);
  void mark_entries(WindowContext& ctx, std::uint16_t first, std::uint16_t last, std::uint16_t chosen);
  void buy(WindowContext& ctx, GameSession& session);
  void sell(WindowContext& ctx, GameSession& session);
  void new_company(WindowContext& ctx, const GameSession& session);
  std::int64_t holding() const;
  std::uint16_t volume(const GameSession& session) const;
  const formats::BitmapFont* font(WindowContext& ctx) const { return ctx.desktop().resources().fonts.asc16l; }

  Point o_{};
  std::array<std::string, kCompanies> names_{};
  // Working copy of the remembered choices. Company follows top + row whenever either of them
  // changes.
  Remembered mem_{};
  // The total holding read before StockOpen is issued. close() hands it to StockClose.
  std::int32_t held_at_open_ = 0;
  // Decimal place being edited, with 0 for the units.
  std::int32_t cursor_ = 0;
  // The highest place the cursor can reach.
  std::int32_t field_digits_ = 0;
  // Sets how many digits can be edited. It does not limit the quantity itself.
  std::int64_t field_max_ = 0;
  std::int32_t field_width_ = 7;
  std::int32_t field_mode_ = 0;  // the mode whose quantity the field holds
  // Lets holding() read the game without a session argument. Set on opening and renewed with each
  // event.
  const sim::GameState* state_ = nullptr;
  bool picture_drawn_ = false;
  // True only after a complete opening. It decides whether close() has a StockClose to issue.
  bool opened_ = false;
  bool trend_key_ = false;
};

std::int64_t StockWindow::holding() const {
  // Without a game state or with a company outside the table the holding counts as 0.
  if (state_ == nullptr || mem_.company < 0 || mem_.company >= static_cast<std::int32_t>(kCompanies)) return 0;
  return state_->shares_held[static_cast<std::size_t>(mem_.company)];
}

std::uint16_t StockWindow::volume(const GameSession& session) const {
  const sim::city::City* city = session.city();
  // Without city data nothing is on offer, so the volume is 0.
  if (city == nullptr || mem_.company < 0 || mem_.company >= static_cast<std::int32_t>(kCompanies)) return 0;
  return city->state.market.volume[static_cast<std::size_t>(mem_.company)];
}

void StockWindow::read_names(WindowContext& ctx) {
  ui::PictureSource* pictures = ctx.desktop().resources().pictures;
  const std::vector<std::uint8_t> bytes = pictures != nullptr ? pictures->data_file("BRAND.DAT") : std::vector<std::uint8_t>{};
  if (bytes.size() < kBrandSize) {
    VLK_LOG_WARN("app", "BRAND.DAT has {} bytes (36 names of 9 expected); company names missing", bytes.size());
  }
  // Only whole name fields inside the file's 324 bytes are read.
  for (std::size_t k = 0; k < kCompanies; ++k) {
    const std::size_t at = k * kBrandRecord;
    names_[k].clear();
    // With a file of 100 bytes, record 10 is still read, because 90 + 8 = 98 fits, while record 11
    // would need 99 + 8 = 107 and its name stays empty. A missing file leaves all names empty.
    if (at + kBrandName > std::min(bytes.size(), kBrandSize)) continue;
    // A zero byte ends a shorter name; a name that fills all eight bytes needs none.
    for (std::size_t i = 0; i < kBrandName && bytes[at + i] != 0; ++i) names_[k].push_back(static_cast<char>(bytes[at + i]));
  }
}

void StockWindow::takeover_offers(WindowContext& ctx, const GameSession& session) {
  const sim::city::City* city = session.city();
  if (city == nullptr) return;
  const sim::GameState& state = session.state();
  // Starts at 1, because the table of share counts has no entry for company 0 and k - 1 would lie
  // before it.
  for (std::size_t k = 1; k < kCompanies; ++k) {
    const std::uint16_t v = city->state.market.volume[k];
    if (v == 0) continue;
    const std::uint16_t h = state.shares_held[k];
    const auto half = static_cast<std::uint16_t>(city->tables.u16(kShareCounts + 2 * static_cast<unsigned>(k - 1)) / 2);
    const auto sum = static_cast<std::uint16_t>(v + h);
    // An offer is announced when the player holds no more than half and the volume on the market
    // would lift him above it. With a table value of 1001 half is 500: holding 300 with 250 on
    // offer gives 550 and a message, with 150 on offer only 450 and none.
    if (!(h < half + 1 && half < sum)) continue;
    ctx.message_buffer(kTakeoverText, names_[k]);
    ctx.own_message(ctx.language() == Language::de
                        ? fmt::format("EINMALIGE GELEGENHEIT FhR EIN gFFENTLICHES KAUFANGEBOT DER {} -AKTIEN !", names_[k])
                        : fmt::format("A UNIQUE CHANCE FOR A PUBLIC TAKEOVER BID FOR {} SHARES !", names_[k]));
  }
}

Step StockWindow::open(WindowContext& ctx) {
  GameSession* session = ctx.session();
  if (session == nullptr) return Step::close;
  state_ = &session->state();
  // Read before the command is issued, so that the closing command gets the holding from before
  // the visit.
  held_at_open_ = session->state().shares_total;
  const sim::cmd::Result opened = ctx.issue(sim::cmd::StockOpen{});
  // A refused opening returns with opened_ still false, so close() issues no StockClose for it.
  if (opened.reason != sim::cmd::Reason::none) {
    VLK_LOG_INFO("app", "stock exchange closed: {} message ({:#x}, {:#x})", sim::cmd::reason_name(opened.reason),
                 opened.message_a, opened.message_b);
    if (opened.message_a != 0) ctx.message(opened.message_a, opened.message_b);
    return Step::close;
  }
  // Must precede takeover_offers(), which puts the names into its messages.
  read_names(ctx);
  ctx.play_sound("STOCK.VOC");
  o_ = ctx.dialog_origin();
  ui::Desktop& desktop = ctx.desktop();
  {
    const tools::DrawPause pause(desktop);
    // The result is kept, so that close() removes the picture only if it was drawn.
    picture_drawn_ = desktop.draw_picture("STOCK.256", o_.x, o_.y, kPictureId);
  }
  ctx.set_palette(PaletteChoice{"PLTJ.COL", 2});
  takeover_offers(ctx, *session);

  // Choices from another game are replaced by defaults that carry the current session's id.
  if (g_remembered.session != session->id()) g_remembered = Remembered{session->id()};
  mem_ = g_remembered;
  // Makes the field count as already being in the remembered mode. Otherwise the first draw_info()
  // would see a change of mode and set the quantity aside for the wrong one.
  field_mode_ = mem_.mode;
  cursor_ = 0;

  set_hit_offset({o_.x + 32, o_.y + 176});
  {
    const tools::DrawPause pause(desktop);
    draw_fmt(ctx, 81, {o_.x + 32, o_.y + 100}, 0);
    draw_list(ctx, session->state());
    draw_fmt(ctx, 82, {o_.x + 304, o_.y + 100}, 9);
    draw_info(ctx, *session);
    draw_scroll_bar(ctx);
  }
  opened_ = true;
  VLK_LOG_INFO("app", "stock exchange open: top {}, company {}, mode {}, shares held {}, value {}", mem_.top,
               mem_.company, mem_.mode, session->state().shares_total, opened.code);
  return Step::keep;
}

void StockWindow::draw_list(WindowContext& ctx, const sim::GameState& state) {
  const formats::BitmapFont* f = font(ctx);
  if (f == nullptr) return;
  ui::Canvas& canvas = ctx.desktop().canvas();
  for (std::int32_t r = 0; r < kRowsShown; ++r) {
    // Row r shows company top + r. The clamp keeps the index inside the tables even with a list
    // position out of range.
    const auto c = static_cast<std::size_t>(std::clamp(mem_.top + r, 0, static_cast<std::int32_t>(kCompanies) - 1));
    const std::int32_t y1 = o_.y + 133 + 19 * r;
    const std::int32_t y = y1 + 2;
    ui::draw_text16(canvas, *f, names_[c], o_.x + 64, y, kText, false);
    const std::int32_t p = state.share_price[c];
    const std::int32_t q = state.share_price2[c];
    number(canvas, *f, p, o_.x + 176, y, 5, kSignOnly);
    // Compares the current price with share_price2: a higher current price gets the rising arrow,
    // a lower one the falling arrow. The difference is printed beside it.
    if (p != q) cell(canvas, *f, q < p ? kArrowUp : kArrowDown, o_.x + 200, y1, kGround);
    number(canvas, *f, p - q, o_.x + 232, y, 4, kPlain);
    const std::int64_t t = state.shares_held[c];
    // Large holdings are shortened: 12345 is passed on as 123, and the K drawn below then takes
    // the last cell of that number.
    number(canvas, *f, t > 100 ? t / 100 : t, o_.x + 288, y, 6, ui::number_format::grey_signed);
    if (t > 100) {
      canvas.box(o_.x + 288, y1, o_.x + 295, y1 + 15, kGround);
      ui::draw_text16(canvas, *f, "K", o_.x + 288, y, kText, false);
    }
  }
  number(canvas, *f, state.shares_total, o_.x + 288, o_.y + 252, 12, ui::number_format::grey_signed);
  number(canvas, *f, state.shares, o_.x + 288, o_.y + 271, 14, ui::number_format::grey_signed);
  // Comes last, because the names have just been drawn in the plain text colour, and the chosen
  // row needs the marked one.
  mark_entries(ctx, kFirstRow, kLastRow, static_cast<std::uint16_t>(kFirstRow + mem_.row));
}

// Recolours the boxes of the codes first..last: the chosen one marked, the others plain.
void StockWindow::mark_entries(WindowContext& ctx, std::uint16_t first, std::uint16_t last, std::uint16_t chosen) {
  ui::Canvas& canvas = ctx.desktop().canvas();
  // The hit boxes are stored relative to the window's hit offset, which has to be added to reach
  // canvas positions.
  const Point h = hit_offset();
  for (const ui::HitTable& table : hit_tables()) {
    for (const ui::HitEntry& e : table) {
      if (e.kind == 0) break;
      if (e.kind != 2 || e.id < first || e.id > last) continue;
      const std::int32_t x1 = h.x + e.x1;
      const std::int32_t y1 = h.y + e.y1;
      const std::int32_t x2 = h.x + e.x2;
      const std::int32_t y2 = h.y + e.y2;
      if (e.id == chosen) {
        replace_colour(canvas, x1, y1, x2, y2, kButton, kMarked);
        if (e.flags != kRowNoText) replace_colour(canvas, x1, y1, x2, y2, kText, kMarkedText);
      } else {
        // Plain entries are recoloured too, so the mark of the previous choice disappears without
        // anyone remembering which it was.
        replace_colour(canvas, x1, y1, x2, y2, kMarked, kButton);
        replace_colour(canvas, x1, y1, x2, y2, kMarkedText, kText);
      }
    }
  }
}

void StockWindow::draw_scroll_bar(WindowContext& ctx) {
  ui::Canvas& canvas = ctx.desktop().canvas();
  // Wipes the old thumb before the track and the new thumb are drawn.
  canvas.box(o_.x + 40, o_.y + 152, o_.x + 52, o_.y + 223, kGround);
  chart::draw_grid(canvas, o_.x + 40, o_.y + 152, 11);
  canvas.line(o_.x + 40, o_.y + 152, o_.x + 52, o_.y + 152, kButton);
  canvas.line(o_.x + 40, o_.y + 224, o_.x + 52, o_.y + 224, kButton);
  // The thumb moves in proportion to the position: top 15 gives 15 * 70 / 36 = 29 and a y of 182
  // below the origin. The last position would give 211 and is set to 212 instead, so the 12-line
  // thumb ends at 223, directly above the lower edge line.
  const std::int32_t ty = mem_.top == kLastTop ? o_.y + 212 : o_.y + 153 + mem_.top * 70 / 36;
  canvas.box(o_.x + 40, ty, o_.x + 52, ty + 11, kMarkedText);
  canvas.outline(o_.x + 40, ty, o_.x + 52, ty + 11, kThumbEdge);
}

void StockWindow::draw_cash(WindowContext& ctx, const sim::GameState& state) {
  if (const formats::BitmapFont* f = font(ctx)) {
    number(ctx.desktop().canvas(), *f, state.cash, o_.x + 568, o_.y + 138, 14, ui::number_format::box_signed);
  }
}

void StockWindow::draw_info(WindowContext& ctx, const GameSession& session) {
  const formats::BitmapFont* f = font(ctx);
  if (f == nullptr) return;
  ui::Desktop& desktop = ctx.desktop();
  ui::Canvas& canvas = desktop.canvas();
  const sim::GameState& state = session.state();
  const auto c = static_cast<std::size_t>(std::clamp(mem_.company, 0, static_cast<std::int32_t>(kCompanies) - 1));
  // Clears the name field first, since a shorter name would leave the end of the former one
  // visible.
  canvas.box(o_.x + 384, o_.y + 111, o_.x + 464, o_.y + 126, kMarkedText);
  ui::draw_text16(canvas, *f, names_[c], o_.x + 392, o_.y + 113, kText, false);
  draw_cash(ctx, state);
  if (mem_.mode == 1) {
    // With no sale quantity set aside, the field starts from the whole holding.
    sell_part(ctx, session, mem_.sell_qty == 0);
  } else {
    buy_part(ctx, session);
  }
  // The mode is 0 or 1 and the two button codes are adjacent, so the sum names the active button.
  mark_entries(ctx, kBuyMode, kSellMode, static_cast<std::uint16_t>(kBuyMode + mem_.mode));
  // Thirteen chart values: the current price, share_price2, then eleven entries of the history.
  std::array<std::int32_t, 13> prices{};
  prices[0] = state.share_price[c];
  prices[1] = state.share_price2[c];
  for (std::size_t i = 0; i < 11; ++i) prices[i + 2] = state.share_history[c][i];
  chart::redraw_chart(canvas, desktop.resources().fonts.asc08s, o_.x + 316, o_.y + 134, 12, prices);
}

void StockWindow::buy_part(WindowContext& ctx, const GameSession& session) {
  // The field still holds a sale quantity when the mode has just changed. It is set aside here,
  // before the next line overwrites it.
  if (field_mode_ == 1) mem_.sell_qty = mem_.quantity;
  // Buying begins with the company's market volume as the proposed quantity.
  mem_.quantity = volume(session);
  // Four digits can be edited, so the cursor moves over places 0 to 3.
  field_max_ = 9999;
  field_width_ = 7;
  field_mode_ = 0;
  reset_field(ctx, session.state());
}

void StockWindow::sell_part(WindowContext& ctx, const GameSession& session, bool reset) {
  // Coming from buying, the purchase quantity is set aside first and the earlier sale quantity
  // brought back. When the field is already in sale mode, both stay as they are.
  if (field_mode_ == 0) {
    mem_.buy_qty = mem_.quantity;
    mem_.quantity = mem_.sell_qty;
  }
  // A quantity of 0, or a requested reset, proposes the whole holding.
  if (mem_.quantity == 0 || reset) mem_.quantity = holding();
  field_max_ = holding();
  field_width_ = 8;
  field_mode_ = 1;
  reset_field(ctx, session.state());
}

// The cell of digit d of the quantity field (separator cells counted).
std::int32_t digit_x(Point o, std::int32_t d) { return o.x + 520 - 8 * d - 8 * ((d + 1) / 3); }

void StockWindow::mark_cursor(WindowContext& ctx, bool on) {
  const std::int32_t x = digit_x(o_, cursor_);
  replace_colour(ctx.desktop().canvas(), x, o_.y + 163, x + 6, o_.y + 180, on ? kMarkedText : kDigitCursor,
                 on ? kDigitCursor : kMarkedText);
}

void StockWindow::reset_field(WindowContext& ctx, const sim::GameState& state) {
  // Uncolours the cell while cursor_ still names it. After the assignment below the old cell could
  // no longer be found.
  mark_cursor(ctx, false);
  cursor_ = 0;
  // The highest place is the digit count less one: 9999 gives 3, a holding of 25000 gives 4 and an
  // empty holding 0. It is capped at 8, that is nine digits.
  field_digits_ = std::min(decimal_digits(field_max_) - 1, 8);
  draw_field(ctx, state);
}

void StockWindow::draw_field(WindowContext& ctx, const sim::GameState& state) {
  const formats::BitmapFont* f = font(ctx);
  if (f == nullptr) return;
  ui::Canvas& canvas = ctx.desktop().canvas();
  const auto c = static_cast<std::size_t>(std::clamp(mem_.company, 0, static_cast<std::int32_t>(kCompanies) - 1));
  const std::int64_t price = state.share_price[c];
  number(canvas, *f, mem_.quantity, o_.x + kFieldX, o_.y + kFieldY, field_width_, ui::number_format::box_signed);
  // After the number, whose opaque cells have just painted over the cursor colour.
  mark_cursor(ctx, true);
  // The total and a hundredth of it: at a price of 45, 200 shares give 9000 and 90. The product is
  // formed in 64 bits.
  number(canvas, *f, price * mem_.quantity, o_.x + 528, o_.y + 185, 12, ui::number_format::box_signed);
  number(canvas, *f, price * mem_.quantity / 100, o_.x + 528, o_.y + 204, 12, ui::number_format::box_signed);
}

// Called after the list position or the row has changed. Quantities entered for the former company
// are dropped, and draw_info() then proposes new ones from the volume or the holding.
void StockWindow::new_company(WindowContext& ctx, const GameSession& session) {
  mem_.company = mem_.top + mem_.row;
  mem_.quantity = 0;
  mem_.buy_qty = 0;
  mem_.sell_qty = 0;
  draw_info(ctx, session);
}

Step StockWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  GameSession* session = ctx.session();
  if (session == nullptr) return Step::close;
  state_ = &session->state();
  ui::Desktop& desktop = ctx.desktop();
  // The hover effect is taken off before anything is redrawn and put back afterwards, so that the
  // drawing in between works on the plain picture. The inner scope ends the cursor pause before
  // the hover returns.
  const bool hover = desktop.hover().suspend(desktop.canvas());
  {
    const ui::CursorPause cursor(desktop);
    handle(ctx, *session, code);
  }
  desktop.hover().resume(desktop.canvas(), hover);
  // Saved after each event, not only on closing, so the shared memory follows the open window.
  g_remembered = mem_;
  return Step::keep;
}

void StockWindow::handle(WindowContext& ctx, GameSession& session, std::uint16_t code) {
  const sim::GameState& state = session.state();
  if (code == kTrendKey) {
    trend_key_ = true;
  } else if (code == kScrollUp || code == kScrollDown) {
    const std::int32_t top = mem_.top + (code == kScrollUp ? -1 : 1);
    // At either end of the list the step is ignored, and the chosen company and its quantity stay.
    if (top < 0 || top > kLastTop) return;
    mem_.top = top;
    draw_scroll_bar(ctx);
    for (std::int32_t i = 0; i < kRowsShown; ++i) {
      // Repaints the name boxes in the plain button colour, which removes the old names and the
      // mark before draw_list() fills them again.
      ctx.desktop().canvas().box(o_.x + 56, o_.y + 132 + 19 * i, o_.x + 135, o_.y + 149 + 19 * i, kButton);
    }
    draw_list(ctx, state);
    new_company(ctx, session);
  } else if (code >= kFirstRow && code <= kLastRow) {
    const std::int32_t row = code - kFirstRow;
    // A click on the row already chosen must not reach new_company(), which would throw away the
    // quantity entered.
    if (row == mem_.row) return;
    mem_.row = row;
    draw_list(ctx, state);
    new_company(ctx, session);
  } else if (code == kBuyMode || code == kSellMode) {
    const std::int32_t mode = code - kBuyMode;
    // Choosing the active mode again would otherwise run draw_info() and could replace the
    // quantity entered.
    if (mode == mem_.mode) return;
    mem_.mode = mode;
    draw_info(ctx, session);
  } else if (code >= kDigitLeft && code <= kDigitDown) {
    // Without shares to sell there is no quantity to edit, so the player gets a message instead.
    if (mem_.mode == 1 && holding() == 0) {
      ctx.message(31, 11);
      return;
    }
    if (code == kDigitLeft || code == kDigitRight) {
      // Left goes to the higher place, hence + 1. Steps beyond the units or the highest place are
      // ignored.
      const std::int32_t to = cursor_ + (code == kDigitLeft ? 1 : -1);
      if (to < 0 || to > field_digits_) return;
      mark_cursor(ctx, false);
      cursor_ = to;
      mark_cursor(ctx, true);
      return;
    }
    // Each digit turns by itself without a carry: with the cursor on the tens, up changes 1290 to
    // 1200 and down changes 1200 back to 1290. The quantity therefore never becomes negative.
    const std::int64_t place = power_of_ten(cursor_);
    const std::int64_t digit = (mem_.quantity / place) % 10;
    if (code == kDigitUp) {
      mem_.quantity += digit == 9 ? -9 * place : place;
    } else {
      mem_.quantity += digit == 0 ? 9 * place : -place;
    }
    // The new value is not held to the maximum: with 1500 shares held, 9500 can be entered, and
    // sell() then refuses it.
    draw_field(ctx, state);
  } else if (code == kTrade) {
    if (mem_.mode == 1) {
      sell(ctx, session);
    } else {
      buy(ctx, session);
    }
  }
}

void StockWindow::buy(WindowContext& ctx, GameSession& session) {
  const sim::GameState& state = session.state();
  if (mem_.quantity == 0) {
    ctx.message(state.shares <= 9999 ? 31 : 32, 89);
    return;
  }
  // The narrowing loses nothing: the quantity starts from a 16-bit volume, and only its four
  // lowest digits can be edited.
  const auto quantity = static_cast<std::int32_t>(mem_.quantity);
  const sim::cmd::Result r = ctx.issue(sim::cmd::SharesBuy{mem_.company, quantity});
  VLK_LOG_INFO("app", "buy {} shares of company {}: {}, cost {}", quantity, mem_.company,
               sim::cmd::reason_name(r.reason), r.amount);
  // The command has refused the quantity. The message names ten times the current volume as the
  // number on offer, or says through another text that nothing is offered when the volume is 0.
  if (r.reason == sim::cmd::Reason::over_volume) {
    const std::int64_t offered = std::int64_t{volume(session)} * 10;
    if (offered != 0) {
      VLK_LOG_DEBUG("app", "broker message {:#x} as an own text", 0x407);
      ctx.message_buffer(kOfferedText, std::to_string(offered));
      ctx.own_message(ctx.language() == Language::de
                          ? fmt::format("ACHTUNG : UNS WERDEN NUR {} AKTIEN ANGEBOTEN", offered)
                          : fmt::format("NOTE : ONLY {} SHARES ARE OFFERED TO US", offered));
    } else {
      ctx.message(31, 13);
    }
    return;
  }
  if (r.reason == sim::cmd::Reason::no_cash) {
    ctx.message(33, 12);
    return;
  }
  if (r.reason != sim::cmd::Reason::none) {
    VLK_LOG_WARN("app", "buy refused without a message of the original: {}", sim::cmd::reason_name(r.reason));
    return;
  }
  if (r.news) VLK_LOG_INFO("app", "majority news 8 (the news picture show is not implemented yet)");
  // From here the purchase has gone through, so the holdings, the totals and the cash are drawn
  // again.
  draw_list(ctx, state);
  draw_cash(ctx, state);
  // If the context asks for a refresh, the field proposes the volume again; otherwise the quantity
  // just bought stays in it.
  if (ctx.boerse_refresh()) buy_part(ctx, session);
}

void StockWindow::sell(WindowContext& ctx, GameSession& session) {
  const sim::GameState& state = session.state();
  if (mem_.quantity == 0) {
    ctx.message(state.shares <= 9999 ? 31 : 32, 89);
    return;
  }
  // Checked before the command is issued. The same message also answers an over_held refusal from
  // the command.
  if (mem_.quantity > holding()) {
    ctx.message(31, 91);
    return;
  }
  const auto quantity = static_cast<std::int32_t>(mem_.quantity);
  const sim::cmd::Result r = ctx.issue(sim::cmd::SharesSell{mem_.company, quantity});
  // The amount is logged with its sign turned. Widening it first keeps the negation from
  // overflowing.
  VLK_LOG_INFO("app", "sell {} shares of company {}: {}, proceeds {}", quantity, mem_.company,
               sim::cmd::reason_name(r.reason), -std::int64_t{r.amount});
  if (r.reason == sim::cmd::Reason::over_held) {
    ctx.message(31, 91);
    return;
  }
  if (r.reason != sim::cmd::Reason::none) {
    VLK_LOG_WARN("app", "sale refused without a message of the original: {}", sim::cmd::reason_name(r.reason));
    return;
  }
  // Proposes the rest of the holding for the next sale. sell_part() finds the field already in
  // sale mode, so it leaves the quantities set aside alone and only adjusts the digits to the
  // smaller maximum.
  mem_.quantity = holding();
  draw_list(ctx, state);
  draw_cash(ctx, state);
  sell_part(ctx, session, false);
}

bool StockWindow::wheel_can_scroll(WindowContext&, int direction) {
  // A negative direction scrolls up. The limits match those in handle(), so the wheel is offered
  // only when a step would have an effect.
  return direction < 0 ? mem_.top > 0 : mem_.top < kLastTop;
}

bool StockWindow::wheel_select(WindowContext& ctx, int direction) {
  const std::int32_t row = mem_.row + direction;
  // Moves only among the six visible rows. At the first or last one it returns false and changes
  // nothing.
  if (row < 0 || row >= kRowsShown) return false;
  // Goes through on_event(), so the hover, the cursor and the shared memory are treated as for a
  // click.
  on_event(ctx, static_cast<std::uint16_t>(kFirstRow + row));
  return true;
}

void StockWindow::close(WindowContext& ctx) {
  // No complete opening took place, so there is no session memory to save and no StockClose to
  // issue.
  if (!opened_) {
    close_fmt_windows(ctx);
    return;
  }
  opened_ = false;
  // The field's quantity is filed under its own mode before the choices are saved.
  if (mem_.mode == 1) {
    mem_.sell_qty = mem_.quantity;
  } else {
    mem_.buy_qty = mem_.quantity;
  }
  g_remembered = mem_;
  // The forms lie over the picture, so they are closed before it.
  close_fmt_windows(ctx);
  if (picture_drawn_) ctx.desktop().close_window(kPictureId, o_.x, o_.y);
  picture_drawn_ = false;
  ctx.set_palette(std::nullopt);
  // Ends the visit that StockOpen began, passing the holding from before the opening and whether
  // the trend key was pressed.
  const sim::cmd::Result r = ctx.issue(sim::cmd::StockClose{held_at_open_, trend_key_ ? 1 : 0});
  VLK_LOG_INFO("app", "stock exchange closed: shares held {} (at opening {}), news 0x26 {}", r.code, held_at_open_,
               r.news ? "raised (the news picture show is not implemented yet)" : "no");
}

}  // namespace

namespace factory {

std::unique_ptr<GameWindow> stock_market(const WindowEntry&) { return std::make_unique<StockWindow>(); }

// Forgets the remembered choices, so the next opening starts from the defaults.
void reset_stock_memory() { g_remembered = {}; }

}  // namespace factory
}  // namespace vlk::app
