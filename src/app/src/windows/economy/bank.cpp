// The bank window: the running loans with their due dates and rates (window 83), and the loan
// form (window 84) where the player types an amount digit by digit, chooses a term of one to
// three years and takes the loan. The typed amount is remembered between openings of the same
// game session. The game changes only through the BankOpen and LoanTake commands.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/economy.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_context.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/bank.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/numbers.hpp>

#include "../../tools/draw_pause.hpp"

namespace vlk::app {
namespace {

using render::Point;

// Runs the bank as one window object that draws two window-table entries side by side. Opening
// first issues BankOpen and goes on only if the command is accepted; after that each handled
// button changes the cursor, the term or the amount, or issues LoanTake, and draw_all then
// repaints both halves from the current game state. The form's figures are recomputed at each
// repaint, so the window keeps no copy of loans, rate or interest. The typed amount also lives in
// g_remembered, tagged with the session id, because the window object itself is new at each
// opening.
constexpr std::uint32_t kListWindow = 83;
constexpr std::uint32_t kFormWindow = 84;
constexpr std::uint16_t kTermFirst = 1000;
constexpr std::uint16_t kTermLast = 1002;
constexpr std::uint16_t kLeft = 1003;
constexpr std::uint16_t kRight = 1004;
constexpr std::uint16_t kUp = 1005;
constexpr std::uint16_t kDown = 1006;
constexpr std::uint16_t kTake = 1007;
constexpr int kLastDigit = 8;
constexpr std::int32_t kMaxAmount = 999999999;
constexpr std::uint32_t kClosedText = 0x5C26;
constexpr std::uint32_t kNoSlotText = 0x5C69;
constexpr int kRichSpeaker = 28;
constexpr int kRichDialog = 90;
constexpr std::uint32_t kRows = 14;
constexpr std::uint8_t kFieldGround = 12;
constexpr std::uint8_t kInk = 0;
constexpr std::uint8_t kChosen = 203;
constexpr std::uint8_t kChosenText = 191;
constexpr std::uint8_t kDigitCursor = 183;
constexpr std::uint8_t kPerMille = 101;

constexpr std::array<std::string_view, 12> kMonthsDe{"JAN", "FEB", "MAR", "APR", "MAI", "JUN",
                                                     "JUL", "AUG", "SEP", "OKT", "NOV", "DEZ"};
constexpr std::array<std::string_view, 12> kMonthsEn{"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                     "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The typed amount of the last opening, and the session it belongs to.
struct Remembered {
  std::uint64_t session = 0;
  std::int32_t amount = 0;
};
Remembered g_remembered;

// Used with exponents 0 to 8. An exponent of 10 would overflow the 32-bit result.
std::int32_t power_of_ten(int exponent) {
  std::int32_t p = 1;
  for (int i = 0; i < exponent; ++i) p *= 10;
  return p;
}

// Opaque glyph cells on the field ground, 8 pixels apart.
void cells(ui::Canvas& canvas, const formats::BitmapFont& font, std::string_view chars, std::int32_t x,
           std::int32_t y) {
  // The cast to an unsigned byte keeps font codes above 127 from turning negative where char is
  // signed.
  for (std::size_t i = 0; i < chars.size(); ++i) {
    canvas.glyph_inverse(font, static_cast<std::uint8_t>(chars[i]), x + 8 * static_cast<std::int32_t>(i), y,
                         kFieldGround, kRows, kInk);
  }
}

// The cursor counts digits from the left, 0 for the hundred millions to 8 for the units. Cursor
// and term start afresh at each opening, on the units and one year; only the amount is carried
// over.
class BankWindow : public GameWindow {
 public:
  Step open(WindowContext& ctx) override;
  Step on_event(WindowContext& ctx, std::uint16_t code) override;

 private:
  void draw_all(WindowContext& ctx);
  void draw_list(WindowContext& ctx, const sim::GameState& state);
  void draw_loan(WindowContext& ctx, const GameSession& session);
  void take_loan(WindowContext& ctx);

  Point at83_{32, 272};
  Point at84_{320, 272};
  int cursor_ = kLastDigit;
  unsigned term_ = 1;
  std::int32_t amount_ = 0;
};

// The rate in opaque cells ending one cell before `dx`, then the per-mille glyph of the game's
// font (code 101) right of it.
void draw_rate(ui::Canvas& canvas, const formats::BitmapFont& font, std::int32_t rate, std::int32_t dx,
               std::int32_t y) {
  const std::string digits = std::to_string(rate);
  const auto len = static_cast<std::int32_t>(digits.size());
  // The last digit's cell starts at dx whatever the length, and the per-mille glyph follows at dx
  // + 8. A two-digit rate therefore starts at dx - 8.
  const std::int32_t pen = dx - 8 * len + 8;
  // Clears at least two digit cells, so a one-digit rate also blanks the cell to its left.
  canvas.box(std::min(pen, dx - 8), y, dx + 15, y + 13, kFieldGround);
  cells(canvas, font, digits, pen, y);
  canvas.glyph_inverse(font, kPerMille, dx + 8, y, kFieldGround, kRows, kInk);
}

void draw_due(ui::Canvas& canvas, const formats::BitmapFont& font, std::uint32_t due, Language language,
              std::int32_t x, std::int32_t y) {
  const std::string date = due_text(language, due);
  // Both languages give 12 characters for years up to 999, so the ground is 96 pixels wide in
  // either one.
  canvas.box(x, y, x + 8 * static_cast<std::int32_t>(date.size()) - 1, y + 13, kFieldGround);
  cells(canvas, font, date, x, y);
}

Step BankWindow::open(WindowContext& ctx) {
  GameSession* session = ctx.session();
  if (session == nullptr) return Step::close;
  // Issued before anything is drawn or remembered: a refusal leaves no window to remove and keeps
  // the stored amount.
  const sim::cmd::Result opened = ctx.issue(sim::cmd::BankOpen{});
  if (opened.reason != sim::cmd::Reason::none) {
    VLK_LOG_INFO("app", "bank refused: {} message ({:#x}, {:#x})", sim::cmd::reason_name(opened.reason),
                 opened.message_a, opened.message_b);
    // The command's own message pair comes first; the bank-closed text is used only when the
    // refusal carries none.
    if (opened.message_a != 0) {
      ctx.message(opened.message_a, opened.message_b);
    } else {
      ctx.message_buffer(kClosedText, "");
      ctx.own_message(text(Text::bank_closed, ctx.language()));
    }
    return Step::close;
  }
  // The amount is valid only for the session it was typed in. For another session id the memory is
  // claimed for the new session and starts at 0.
  if (g_remembered.session == session->id()) {
    amount_ = g_remembered.amount;
  } else {
    g_remembered = {session->id(), 0};
    amount_ = 0;
  }
  const sim::GameState& state = session->state();
  VLK_LOG_INFO("app", "bank open: rate {} %, limit {} units, loans {} units", opened.code,
               sim::bank::loan_limit(state, session->rules()), state.loans);
  ctx.play_sound("ENTRBANK.VOC");
  const Point o = ctx.bottom_bar_origin();
  at83_ = {o.x + 32, o.y + 272};
  at84_ = {o.x + 320, o.y + 272};
  // The hit offset lies 80 pixels above the drawing position of the list, y + 192 against y + 272,
  // so the two must be moved together.
  set_hit_offset({o.x + 32, o.y + 192});
  draw_all(ctx);
  return Step::keep;
}

void BankWindow::draw_all(WindowContext& ctx) {
  GameSession* session = ctx.session();
  // Held until the function returns, so it spans the removal of the old windows and both redraws.
  const tools::DrawPause pause(ctx.desktop());
  close_fmt_windows(ctx);
  draw_fmt(ctx, kListWindow, at83_, 0);
  draw_fmt(ctx, kFormWindow, at84_, 0);
  // Without a session the two frames are still drawn, but without figures.
  if (session == nullptr) return;
  draw_list(ctx, session->state());
  draw_loan(ctx, *session);
}

Step BankWindow::on_event(WindowContext& ctx, std::uint16_t code) {
  GameSession* session = ctx.session();
  // Codes outside 1000 to 1007 stop here, which is why the last else below can only mean the take
  // button.
  if (session == nullptr || code < kTermFirst || code > kTake) return Step::keep;
  // With cash above the limit, all the form's buttons, even the cursor keys, only bring the
  // banker's message. draw_loan makes the same comparison and shows a credit of 0, so keep the two
  // in step.
  if (session->state().cash > session->rules().params.bank_rich_cash) {
    ctx.message(kRichSpeaker, kRichDialog);
    return Step::keep;
  }
  // The place value of the chosen digit: cursor 8 gives 1, cursor 0 gives 100000000.
  const std::int32_t place = power_of_ten(kLastDigit - cursor_);
  const std::int32_t digit = (amount_ / place) % 10;
  if (code <= kTermLast) {
    term_ = static_cast<unsigned>(code - kTermFirst + 1);
  } else if (code == kLeft) {
    cursor_ = std::max(cursor_ - 1, 0);
  } else if (code == kRight) {
    cursor_ = std::min(cursor_ + 1, kLastDigit);
  } else if (code == kUp) {
    // A digit wraps without a carry, so its neighbours stay put: 190 with the cursor on the tens
    // goes up to 190 - 90 = 100, and down from there back to 190. The amount thus stays within 0
    // to 999999999 and cannot overflow.
    amount_ += digit == 9 ? -9 * place : place;
  } else if (code == kDown) {
    amount_ += digit == 0 ? 9 * place : -place;
  } else {
    take_loan(ctx);
  }
  // Stored after each handled button, since the window gets no call here when it closes.
  g_remembered = {session->id(), amount_};
  draw_all(ctx);
  return Step::keep;
}

void BankWindow::take_loan(WindowContext& ctx) {
  const sim::cmd::Result r = ctx.issue(sim::cmd::LoanTake{amount_, static_cast<std::int32_t>(term_)});
  const GameSession* session = ctx.session();
  const std::int32_t rate = session != nullptr ? session->state().bank_rate : 0;
  VLK_LOG_INFO("app", "loan of {} units for {} year(s) at {} %: {}, slot {}, interest {}", amount_, term_, rate,
               sim::cmd::reason_name(r.reason), r.index, r.amount);
  // Success brings no message; the new loan shows up when on_event redraws the list.
  if (r.reason == sim::cmd::Reason::none) {
    if (r.news) VLK_LOG_INFO("app", "big-loan news 0x32 (the news picture show is not implemented yet)");
    return;
  }
  // A refusal is explained by the command's message pair if it has one, else by the built-in text
  // for a full loan list. Any other reason reaches only the log.
  if (r.message_a != 0) {
    ctx.message(r.message_a, r.message_b);
  } else if (r.reason == sim::cmd::Reason::no_loan_slot) {
    ctx.message_buffer(kNoSlotText, "");
    ctx.own_message(text(Text::no_loan_slot, ctx.language()));
  } else {
    VLK_LOG_WARN("app", "loan refused without a banker text: {}", sim::cmd::reason_name(r.reason));
  }
}

void BankWindow::draw_list(WindowContext& ctx, const sim::GameState& state) {
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) return;
  ui::Canvas& canvas = desktop.canvas();
  const std::int32_t x = at83_.x;
  const std::int32_t y = at83_.y;
  ui::draw_number(canvas, *font, state.cash, x + 264, y + 12, 13, ui::number_format::grey, kRows);
  const Language language = ctx.window_language(kListWindow);
  std::int32_t k = 0;
  for (const sim::Loan& loan : state.loan_slots) {
    // An amount of 0 marks a free slot. k counts only drawn loans, so gaps close up: loans in
    // slots 0 and 2 appear at y + 54 and y + 72.
    if (loan.amount == 0) continue;
    const std::int32_t ty = y + 54 + 18 * k;
    draw_due(canvas, *font, loan.due, language, x + 8, ty);
    draw_rate(canvas, *font, loan.rate, x + 157, ty);
    ui::draw_number(canvas, *font, loan.amount, x + 272, ty, 13, ui::number_format::grey, kRows);
    ++k;
  }
  ui::draw_number(canvas, *font, sim::bank::loans_total(state), x + 272, y + 153, 13, ui::number_format::grey, kRows);
}

void BankWindow::draw_loan(WindowContext& ctx, const GameSession& session) {
  ui::Desktop& desktop = ctx.desktop();
  const formats::BitmapFont* font = desktop.resources().fonts.asc16l;
  if (font == nullptr) return;
  ui::Canvas& canvas = desktop.canvas();
  const sim::GameState& state = session.state();
  const sim::RuleOptions& rules = session.rules();
  const std::int32_t x = at84_.x;
  const std::int32_t y = at84_.y;
  draw_rate(canvas, *font, state.bank_rate, x + 240, y + 13);

  // The chosen term's button: the term_-th 'C' record in the row of the term buttons.
  if (const formats::T6Fmt* table = desktop.resources().fmt; table != nullptr && kFormWindow < table->windows().size()) {
    // Counts only 'C' records whose second number is 33, the y of the term buttons. For term 2 the
    // first match is passed over and the second one painted, so the order of the records in the
    // table decides which button lights up.
    unsigned seen = 0;
    for (const formats::FmtRecord& r : table->window(kFormWindow).records) {
      if (r.type != 'C' || r.numbers.size() < 4 || r.numbers[1] != 33) continue;
      if (++seen != term_) continue;
      const std::int32_t bx = r.numbers[0];
      const std::int32_t w = r.numbers[2];
      const std::int32_t h = r.numbers[3];
      canvas.box(x + bx, y + 33, x + bx + w - 1, y + 32 + h, kChosen);
      ui::draw_text16(canvas, *font, r.text, x + bx + ui::FmtRenderer::centred_text_offset(w, r.text.size()) + 1,
                      y + 37, kChosenText, false);
      break;
    }
  }

  const bool rich = state.cash > rules.params.bank_rich_cash;
  // A negative limit shows as 0, and a large one is held to nine digits, the most the amount can
  // have.
  const std::int32_t credit = rich ? 0 : std::clamp(sim::bank::loan_limit(state, rules), 0, kMaxAmount);
  ui::draw_number(canvas, *font, credit, x + 168, y + 59, 13, ui::number_format::grey, kRows);
  ui::draw_number(canvas, *font, amount_, x + 168, y + 84, 13, ui::number_format::box, kRows);

  // The digit cursor over the chosen digit's cell (separator cells counted), the digit on top.
  const std::int32_t i = 9 - cursor_;
  const std::int32_t cell = i + i / 3;
  const std::int32_t cx = x + 168 - 8 * cell;
  canvas.box(cx, y + 81, cx + 6, y + 98, kDigitCursor);
  const std::string printed = ui::number_cells(amount_, 13, ui::number_format::box);
  // A short number may not reach the cursor's cell. Then only the coloured bar is drawn; without
  // the test the index would run below 0.
  if (cell < static_cast<std::int32_t>(printed.size())) {
    const char c = printed[printed.size() - 1 - static_cast<std::size_t>(cell)];
    canvas.glyph_transparent(*font, static_cast<std::uint8_t>(c), cx, y + 84, kInk, kRows);
  }

  // A preview for the typed amount and chosen term at today's rate; nothing is borrowed until
  // LoanTake.
  const std::int32_t interest = sim::bank::loan_interest(state, amount_, state.bank_rate, term_, rules.params);
  ui::draw_number(canvas, *font, interest, x + 168, y + 103, 13, ui::number_format::box, kRows);
  const std::uint32_t due = sim::bank::pack_date(state.year + term_, state.month, state.day);
  draw_due(canvas, *font, due, ctx.window_language(kFormWindow), x + 80, y + 122);
}

}  // namespace

std::string_view month_name(Language language, int month) {
  // The fallback has three characters like the real names, so a date with a bad month keeps its
  // width.
  if (month < 1 || month > 12) return "???";
  return (language == Language::de ? kMonthsDe : kMonthsEn)[static_cast<std::size_t>(month - 1)];
}

std::string due_text(Language language, std::uint32_t due) {
  // Year in the upper 16 bits, then a byte each for month and day. 0x00030502 reads "Y 003 MAY 02"
  // in English and "02 MAI J 003" in German.
  const std::uint32_t year = due >> 16;
  const auto month = static_cast<int>((due >> 8) & 0xFF);
  const std::uint32_t day = due & 0xFF;
  if (language == Language::en) return fmt::format("Y {:03} {} {:02}", year, month_name(language, month), day);
  return fmt::format("{:02} {} J {:03}", day, month_name(language, month), year);
}

namespace factory {

std::unique_ptr<GameWindow> bank(const WindowEntry&) { return std::make_unique<BankWindow>(); }

// Forgets the typed amount along with its session.
void reset_bank_memory() { g_remembered = {}; }

}  // namespace factory
}  // namespace vlk::app
