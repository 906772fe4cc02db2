// The bank window on a real desktop over a fixture game session: the player's clicks through the
// window manager, the typed amount, the loan list and form, refusals and the remembered amount.
#include <cstdint>
#include <filesystem>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/windows/economy.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/bank.hpp>
#include <vlk/testing/support.hpp>

#include "session_context.hpp"

namespace vlk::app::test {
namespace {

namespace cmd = sim::cmd;
namespace nf = ui::number_format;

// This code opens the bank from outside; the codes from 1003 on are clicks inside the open window.
constexpr std::uint16_t kBankCode = 142;
constexpr std::uint16_t kLeft = 1003;
constexpr std::uint16_t kRight = 1004;
constexpr std::uint16_t kUp = 1005;
constexpr std::uint16_t kDown = 1006;
constexpr std::uint16_t kTake = 1007;
// Where the windows lie with the bottom bar at (0, 0).
constexpr std::int32_t kListX = 32;
constexpr std::int32_t kFormX = 320;
constexpr std::int32_t kTop = 272;

class BankWindowTest : public ::testing::Test {
 protected:
  // The typed amount outlives the window that took it, so it is cleared here before each test;
  // otherwise the digit clicks would not start from 0.
  void SetUp() override {
    factory::reset_bank_memory();
    open_for_business(rig.state());
  }
  // Sets up a state in which the bank lets the player in. The tests for refusals then break one of
  // these conditions at a time. The cash must not exceed bank_rich_cash, or the form would answer
  // with messages only.
  static void open_for_business(sim::GameState& s) {
    s.day_type = 0;
    s.office_hours = 0;
    s.flag_bank_closed = false;
    s.cash = 5000000;
  }
  void clicks(std::uint16_t code, int times) {
    for (int i = 0; i < times; ++i) rig.click(code);
  }
  // The amount the form holds, as the next take would ask for it.
  std::int32_t typed_amount() {
    // This is a real click on the take button: the command goes to the session and may change its
    // loans, so the helper is not a plain read.
    rig.click(kTake);
    // back() needs at least one issued command; opening the bank has already issued BankOpen. If
    // the last command is not a LoanTake, the result is -1, which no typed amount can be.
    const auto* take = std::get_if<cmd::LoanTake>(&rig.ctx.issued.back());
    return take != nullptr ? take->amount : -1;
  }

  EconomyRig rig;
};

TEST_F(BankWindowTest, PlayerTakesALoanThatTheSessionJournalsAndSaves) {
  ASSERT_TRUE(rig.open_code(kBankCode));
  EXPECT_EQ(rig.wm.top_name(), "bank");
  EXPECT_EQ(rig.ctx.sounds, std::vector<std::string>{"ENTRBANK.VOC"});
  ASSERT_TRUE(std::holds_alternative<cmd::BankOpen>(rig.ctx.issued.front()));
  // The cursor starts on the units, so three steps left reach the thousands. The digits clicked
  // here give 2 * 10000 + 5 * 1000 = 25000.
  clicks(kLeft, 3);  // thousands
  clicks(kUp, 5);
  clicks(kLeft, 1);  // ten thousands
  clicks(kDown, 8);  // 0 wraps to 9, then down to 2
  rig.click(1001);   // two years
  rig.click(kTake);

  const sim::GameState& s = rig.state();
  // A free slot is one whose amount is 0, so this finds the first loan in use.
  const auto slot = std::find_if(s.loan_slots.begin(), s.loan_slots.end(), [](const sim::Loan& l) { return l.amount != 0; });
  ASSERT_NE(slot, s.loan_slots.end());
  EXPECT_EQ(slot->amount, 25000);
  // The year stands in the upper 16 bits of the packed due date.
  EXPECT_EQ(slot->due >> 16, s.year + 2u);
  const std::vector<cmd::Issued>& journal = rig.session->simulation().journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().command, (cmd::Command{cmd::LoanTake{25000, 2}}));
  EXPECT_TRUE(rig.ctx.messages.empty());
  // The list shows the loan and the total right away.
  EXPECT_TRUE(shows_number(rig.screen, 25000, kListX + 272, kTop + 54, 13, nf::grey));
  EXPECT_TRUE(shows_number(rig.screen, 25000, kListX + 272, kTop + 153, 13, nf::grey));

  const testing::TempDir dir;
  ASSERT_TRUE(rig.session->save(dir.path() / "SAVE").ok());
  save::IoReport report;
  const save::SaveSet saved = save::SaveSet::read(dir.path() / "SAVE", save::SetKind::save, report);
  const auto& slots = saved.av().state.loan_slots;
  // The loan is compared at the same index, so saving has to keep its slot as well as its content.
  EXPECT_EQ(slots[static_cast<std::size_t>(slot - s.loan_slots.begin())], *slot);
}

TEST_F(BankWindowTest, DigitsWrapWithoutCarryingAndTheCursorStopsAtBothEnds) {
  ASSERT_TRUE(rig.open_code(kBankCode));
  rig.click(kDown);  // units: 0 -> 9
  EXPECT_EQ(typed_amount(), 9);
  // The cursor must stay on the units here; if it wrapped to the highest digit, the next click
  // would change that digit and the 9 would remain.
  rig.click(kRight);  // already the units
  rig.click(kUp);     // 9 -> 0, nothing carried
  EXPECT_EQ(typed_amount(), 0);
  // Eight steps lead from the units to the ninth digit, worth 100000000; the ninth step has no
  // effect. A 9 there makes 900000000.
  clicks(kLeft, 9);  // the highest digit, and one more
  rig.click(kDown);  // 0 -> 9
  EXPECT_EQ(typed_amount(), 900000000);
  rig.click(kUp);  // 9 -> 0
  EXPECT_EQ(typed_amount(), 0);
  rig.click(kUp);
  EXPECT_EQ(typed_amount(), 100000000);
}

TEST_F(BankWindowTest, AmountIsRememberedPerSessionAndStartsAtZeroInANewOne) {
  ASSERT_TRUE(rig.open_code(kBankCode));
  clicks(kUp, 7);
  // Leaving with Escape takes no loan, but the 7 typed so far is kept for the next opening.
  rig.key(ui::Key::escape);
  EXPECT_TRUE(rig.wm.empty());
  ASSERT_TRUE(rig.open_code(kBankCode));
  EXPECT_EQ(typed_amount(), 7);

  // Both sessions live at once, so their ids differ and the remembered 7 must not show up in the
  // second.
  EconomyRig other;
  open_for_business(other.state());
  ASSERT_NE(other.session->id(), rig.session->id());
  ASSERT_TRUE(other.open_code(kBankCode));
  // typed_amount() works on the fixture's own rig, so the take is clicked by hand here.
  other.click(kTake);
  EXPECT_EQ(std::get<cmd::LoanTake>(other.ctx.issued.back()).amount, 0);
}

TEST_F(BankWindowTest, RichPlayerOnlyHearsTheBankerAndSeesNoCredit) {
  // One unit above the limit is enough. The sum is made in 64 bits, so adding 1 cannot overflow
  // the parameter's type.
  rig.state().cash = std::int64_t{rig.session->rules().params.bank_rich_cash} + 1;
  ASSERT_TRUE(rig.open_code(kBankCode));
  EXPECT_TRUE(shows_number(rig.screen, 0, kFormX + 168, kTop + 59, 13, nf::grey));
  const std::size_t issued = rig.ctx.issued.size();
  // The codes 1000 to 1007 are eight clicks. Each brings the same banker message, issues no
  // command and leaves the window open.
  for (std::uint16_t code = 1000; code <= kTake; ++code) rig.click(code);
  EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>(8, {28, 90})));
  EXPECT_EQ(rig.ctx.issued.size(), issued);
  EXPECT_EQ(rig.wm.top_name(), "bank");
}

TEST_F(BankWindowTest, CreditLineShowsTheLimitWithinItsField) {
  ASSERT_TRUE(rig.open_code(kBankCode));
  // The limit is cut to nine digits before comparing, and a negative one counts as 0.
  const std::int32_t limit = std::clamp(sim::bank::loan_limit(rig.state(), rig.session->rules()), 0, 999999999);
  EXPECT_TRUE(shows_number(rig.screen, limit, kFormX + 168, kTop + 59, 13, nf::grey));
  EXPECT_TRUE(shows_number(rig.screen, rig.state().cash, kListX + 264, kTop + 12, 13, nf::grey));
}

TEST_F(BankWindowTest, RefusedOpeningShowsItsMessageAndCloses) {
  rig.state().office_hours = 1;  // after hours
  EXPECT_FALSE(rig.open_code(kBankCode));
  EXPECT_TRUE(rig.wm.empty());
  ASSERT_EQ(rig.ctx.messages.size(), 1u);
  // Which text appears is left open; it only has to be a real banker message, not number 0.
  EXPECT_NE(rig.ctx.messages[0].first, 0);
  // The entry sound belongs to a successful opening, so a refusal must not play it.
  EXPECT_TRUE(rig.ctx.sounds.empty());

  // Closed by an event: no banker text, the own text after the message buffer.
  rig.state().office_hours = 0;
  rig.state().flag_bank_closed = true;
  rig.ctx.lang = Language::en;
  EXPECT_FALSE(rig.open_code(kBankCode));
  EXPECT_EQ(rig.ctx.own_messages, std::vector<std::string>{"THE BANK IS CLOSED TODAY."});
  EXPECT_EQ(rig.ctx.exe_texts, std::vector<std::uint32_t>{0x5C26});
}

TEST_F(BankWindowTest, FiveLoansMakeTheTakeShowTheOwnText) {
  // Fills every slot, and the total is then recomputed so that the state agrees with itself before
  // the window draws it.
  for (sim::Loan& l : rig.state().loan_slots) l = {1000, sim::bank::pack_date(9, 4, 1), 8};
  rig.state().loans = sim::bank::loans_total(rig.state());
  ASSERT_TRUE(rig.open_code(kBankCode));
  rig.click(kUp);
  rig.click(kTake);
  // Asks the simulation for the refusal of the same loan, amount 1 from the single click on up,
  // for one year. Its message decides which branch applies, so the test does not depend on the
  // session's currency.
  const sim::cmd::Result r = rig.session->simulation().check(cmd::LoanTake{1, 1}, false);
  ASSERT_EQ(r.reason, cmd::Reason::no_loan_slot);
  if (r.message_a != 0) {  // currencies whose banker has a text for it
    EXPECT_EQ(rig.ctx.messages, (std::vector<std::pair<int, int>>{{r.message_a, r.message_b}}));
    EXPECT_TRUE(rig.ctx.own_messages.empty());
  } else {
    EXPECT_TRUE(rig.ctx.messages.empty());
    EXPECT_EQ(rig.ctx.own_messages, std::vector<std::string>{"YOU ALREADY HAVE FIVE LOANS."});
    EXPECT_EQ(rig.ctx.exe_texts, std::vector<std::uint32_t>{0x5C69});
  }
  EXPECT_EQ(rig.wm.top_name(), "bank");
}

TEST_F(BankWindowTest, LoansAreListedWithoutGaps) {
  // Slot 1 stays empty between two loans; the window has to close the gap and put slot 2 into the
  // second row.
  rig.state().loan_slots[0] = {4000, sim::bank::pack_date(3, 4, 1), 9};
  rig.state().loan_slots[2] = {6000, sim::bank::pack_date(4, 5, 2), 11};
  rig.state().loans = 10000;
  ASSERT_TRUE(rig.open_code(kBankCode));
  EXPECT_TRUE(shows_number(rig.screen, 4000, kListX + 272, kTop + 54, 13, nf::grey));
  EXPECT_TRUE(shows_number(rig.screen, 6000, kListX + 272, kTop + 72, 13, nf::grey));
  EXPECT_TRUE(shows_number(rig.screen, 10000, kListX + 272, kTop + 153, 13, nf::grey));
  // The third row stays the window's own ground.
  EXPECT_EQ(rig.screen.fb.at({kListX + 272, kTop + 95}), 15);
}

TEST(BankTexts, DueDatesAndMonthNames) {
  // The arguments are year, month and day, as the texts below show: English puts the year first,
  // German the day.
  const std::uint32_t due = sim::bank::pack_date(3, 4, 1);
  EXPECT_EQ(due_text(Language::en, due), "Y 003 APR 01");
  EXPECT_EQ(due_text(Language::de, due), "01 APR J 003");
  EXPECT_EQ(due_text(Language::de, sim::bank::pack_date(12, 5, 31)), "31 MAI J 012");
  // Months run from 1 to 12; the numbers just outside give question marks instead of reading past
  // the table.
  EXPECT_EQ(month_name(Language::en, 13), "???");
  EXPECT_EQ(month_name(Language::de, 0), "???");
  EXPECT_EQ(month_name(Language::en, 10), "OCT");
  EXPECT_EQ(month_name(Language::de, 10), "OKT");
}

}  // namespace
}  // namespace vlk::app::test
