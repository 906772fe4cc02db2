// The bank of the running game as a program-drawn window: the rate, the credit left, an amount
// entered digit by digit with its term and interest, the five loan slots, and a loan taken through
// the player command. Refusals are the banker's messages or own texts. Sums that pass the 32-bit
// range (the limit or the interest in DM, amount plus loans) are computed in 64 bits.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fmt/format.h>
#include <string>

#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/bank.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/simulation.hpp>

namespace vlk::app {

namespace {

constexpr std::int32_t kBankSaveId = 2001;
// The button and label positions in bank_window are fixed for this size, so a change here means
// moving them too.
constexpr render::Size kBankSize{432, 300};
// The greatest number nine digits can show, which matches the nine digits of the amount field.
constexpr std::int32_t kBankLimitMax = 999'999'999;
constexpr std::uint8_t kCursorColour = 187;
constexpr int kRichMessage = 90;

// The three term ids must stay consecutive from 1000, because bank_click gets the years as the id
// minus 999.
enum BankButton : std::int32_t {
  term_one = 1000,
  term_two = 1001,
  term_three = 1002,
  cursor_left = 1003,
  cursor_right = 1004,
  digit_up = 1005,
  digit_down = 1006,
  take_loan = 1007,
  close_bank = 1008,
};

// The number of decimal digits of |value|; 1 for 0.
int decimal_digits(std::int64_t value) {
  // Negating in unsigned arithmetic also covers the lowest 64-bit value, whose positive
  // counterpart does not fit the signed type.
  std::uint64_t v = value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

}  // namespace

// The limit for display, in units of 10 DM. Cash above the rich bound shows 0, matching
// bank_click, which refuses such a player; cash exactly at the bound still gets a limit.
std::int64_t bank_limit_shown(const sim::GameState& state, const sim::RuleOptions& rules) {
  if (state.cash > rules.params.bank_rich_cash) return 0;
  const std::int32_t limit = sim::bank::loan_limit(state, rules);
  if (limit < 0) return 0;
  return std::min(limit, kBankLimitMax);
}

// Amounts count units of 10 DM, so the last zero is fixed text and not a digit the player can
// edit: 1500 units read "0000015000 DM".
std::string bank_amount_text(std::int32_t amount) { return fmt::format("{:09}0 DM", amount); }

std::string loan_row_text(const sim::Loan& loan, const ui::ClockNames& names, Language language) {
  // The due date is packed as year, month and day, with the low two bytes for month and day:
  // 0x640301 is year 100, month 3, day 1.
  const unsigned year = loan.due >> 16;
  const unsigned month = (loan.due >> 8) & 0xFF;
  const unsigned day = loan.due & 0xFF;
  // The month comes from game data, so a value outside 1 to 12 shows question marks and does not
  // index past the names.
  const std::string month_name = month >= 1 && month <= 12 ? names.month[month - 1] : std::string("???");
  return fmt::format("{} {:03} {} {:02}  {} %", text(Text::due, language), year, month_name, day, loan.rate);
}

// Chooses the speaker by the length of the debt in units of 10 DM: up to 9,999 the first banker,
// 10,000 to 9,999,999 the second, above that the third.
int loan_slot_speaker(std::int64_t owed) {
  const int n = decimal_digits(owed);
  if (n <= 4) return GameApp::kBanker;
  return n <= 7 ? GameApp::kBanker + 1 : GameApp::kBanker + 2;
}

void GameApp::open_bank() {
  if (!session_) return;
  // The simulation decides whether the bank opens; on success the result's code carries the rate
  // that is logged below.
  const sim::cmd::Result r = session_->simulation().execute_now(sim::cmd::BankOpen{}, false);
  if (r.reason != sim::cmd::Reason::none) {
    VLK_LOG_INFO("app", "bank refused: {} message ({:#x}, {:#x})", sim::cmd::reason_name(r.reason), r.message_a,
                 r.message_b);
    // A zero message_a means the game's data has no message for this refusal, so an own text is
    // queued in the banker's name.
    if (r.message_a == 0) {
      queue_own_text(Text::bank_closed, true, kBanker);
    } else {
      queue_message(kBanker, r.message_b, {}, false, std::nullopt);
    }
    return;
  }
  // The limit may run a mod's filter: it is asked whatever the log level.
  const std::int32_t limit = sim::bank::loan_limit(session_->state(), session_->rules());
  VLK_LOG_INFO("app", "bank open: rate {} %, limit {} units, loans {} units", r.code, limit, session_->state().loans);
  audio_->play_clip(audio::clip::enter_bank);
  if (desk_) open_window(bank_window());
}

ModalWindow GameApp::bank_window() {
  // The title and button texts keep the language of the moment of opening, while the paint
  // function asks for the language at every drawing.
  const Language opening = language();
  ModalWindow w = placed_window("bank", kBankSaveId, kBankSize, text(Text::bank, opening));
  w.buttons = {
      scrolling_button(term_one, {200, 98, 28, 20}, "1"),
      scrolling_button(term_two, {232, 98, 28, 20}, "2"),
      scrolling_button(term_three, {264, 98, 28, 20}, "3"),
      scrolling_button(cursor_left, {330, 74, 20, 20}, "<"),
      scrolling_button(cursor_right, {352, 74, 20, 20}, ">"),
      scrolling_button(digit_up, {378, 74, 20, 20}, "+"),
      scrolling_button(digit_down, {400, 74, 20, 20}, "-"),
      scrolling_button(take_loan, {104, 270, 104, 22}, text(Text::ok, opening)),
      scrolling_button(close_bank, {224, 270, 104, 22}, text(Text::close, opening)),
  };
  w.on_click = [this](std::int32_t id) { return bank_click(id) ? WindowAction::close : WindowAction::redraw; };
  w.paint = [this](ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Point o) {
    // Painting runs later than opening, so the session may have ended by then.
    if (!session_) return;
    const Language lang = language();
    const sim::GameState& st = session_->state();
    const sim::RuleOptions& rules = session_->rules();
    const auto label = [&](std::int32_t x, std::int32_t y, std::string_view s) {
      draw_label(canvas, fonts, {o.x + x, o.y + y}, s);
    };
    label(16, 34, text(Text::rate, lang));
    label(200, 34, fmt::format("{} %", st.bank_rate));
    label(16, 54, text(Text::credit_limit, lang));
    draw_value_box(canvas, {o.x + 200, o.y + 50, 216, 20});
    draw_label_right(canvas, fonts, o.x + 412, o.y + 52, format_dm(bank_limit_shown(st, rules) * 10, lang));
    label(16, 78, text(Text::amount, lang));
    draw_value_box(canvas, {o.x + 200, o.y + 74, 120, 20});
    label(204, 76, bank_amount_text(bank_amount_));
    const std::int32_t c = bank_cursor_;
    // Underlines the digit under the cursor, at 8 pixels a digit: position 0 spans x 204 to 211
    // and position 8 spans 268 to 275, the last digit before the fixed zero.
    canvas.line(o.x + 204 + 8 * c, o.y + 91, o.x + 211 + 8 * c, o.y + 91, kCursorColour);
    label(16, 102, text(Text::term, lang));
    label(300, 102,
          bank_term_ == 1 ? text(Text::year_one, lang) : fmt::format("{} {}", bank_term_, text(Text::years, lang)));
    label(16, 126, text(Text::interest, lang));
    draw_value_box(canvas, {o.x + 200, o.y + 122, 216, 20});
    // Worked out afresh at every drawing from the entered amount, the term and the current rate,
    // so it follows each click.
    const std::int64_t interest =
        sim::bank::loan_interest(st, bank_amount_, st.bank_rate, bank_term_, rules.params);
    draw_label_right(canvas, fonts, o.x + 412, o.y + 124, format_dm(interest * 10, lang));
    label(16, 152, text(Text::loans, lang));
    for (std::size_t k = 0; k < st.loan_slots.size(); ++k) {
      const sim::Loan& loan = st.loan_slots[k];
      if (loan.amount == 0) continue;
      // The row follows the slot number, so an empty slot leaves a gap and the other loans keep
      // their places: slot 2 is at 206 whatever slots 0 and 1 hold.
      const std::int32_t y = o.y + 170 + 18 * static_cast<std::int32_t>(k);
      draw_label_right(canvas, fonts, o.x + 192, y, format_dm(std::int64_t{loan.amount} * 10, lang));
      draw_label(canvas, fonts, {o.x + 200, y}, loan_row_text(loan, res_.clock_names, lang));
    }
  };
  return w;
}

// Returns true when the window should close. Closing is tested first, so it works without a
// session and for a player too rich for a loan; the other buttons then bring just the banker's
// message.
bool GameApp::bank_click(std::int32_t id) {
  if (id == close_bank) return true;
  if (!session_) return false;
  const sim::GameState& st = session_->state();
  if (st.cash > session_->rules().params.bank_rich_cash) {
    queue_message(kBanker, kRichMessage, {}, false, std::nullopt);
    return false;
  }
  std::int32_t place = 1;
  // Position 8 leaves place at 1 and position 0 raises it to 100,000,000, which is why the cursor
  // must stay within 0 to 8.
  for (int i = bank_cursor_; i < 8; ++i) place *= 10;
  const std::int32_t digit = (bank_amount_ / place) % 10;
  switch (id) {
    case term_one:
    case term_two:
    case term_three:
      bank_term_ = static_cast<unsigned>(id - 999);
      break;
    case cursor_left:
      bank_cursor_ = std::max(bank_cursor_ - 1, 0);
      break;
    case cursor_right:
      bank_cursor_ = std::min(bank_cursor_ + 1, 8);
      break;
    case digit_up:
      // A digit turns over without a carry, so the neighbours stay: with the cursor on the tens,
      // 190 goes up to 100 and 100 goes down to 190. The amount thus stays within 0 to
      // 999,999,999.
      bank_amount_ = digit == 9 ? bank_amount_ - 9 * place : bank_amount_ + place;
      break;
    case digit_down:
      bank_amount_ = digit == 0 ? bank_amount_ + 9 * place : bank_amount_ - place;
      break;
    case take_loan: {
      // The debt as it would be with this loan, and the rate, are taken before the command runs,
      // since a granted loan changes the state they are read from.
      const std::int64_t owed = std::int64_t{bank_amount_} + st.loans;
      const std::int32_t rate = st.bank_rate;
      const sim::cmd::Result r = session_->simulation().execute_now(
          sim::cmd::LoanTake{bank_amount_, static_cast<std::int32_t>(bank_term_)}, false);
      VLK_LOG_INFO("app", "loan of {} units for {} year(s) at {} %: {}, slot {}, interest {}", bank_amount_, bank_term_,
                   rate, sim::cmd::reason_name(r.reason), r.index, r.amount);
      // On success the events of the command are handled at once. A refusal is told by the game's
      // message if the result names one, then by the own text for full slots; any other reason
      // goes to the log alone.
      if (r.reason == sim::cmd::Reason::none) {
        drain_events();
      } else if (r.message_a != 0) {
        queue_message(r.message_a, r.message_b, {}, false, std::nullopt);
      } else if (r.reason == sim::cmd::Reason::no_loan_slot) {
        queue_own_text(Text::no_loan_slot, true, loan_slot_speaker(owed));
      } else {
        VLK_LOG_WARN("app", "loan refused without a banker text: {}", sim::cmd::reason_name(r.reason));
      }
      break;
    }
    default:
      break;
  }
  return false;
}

}  // namespace vlk::app
