// Two program-drawn windows of the running game and the stock base prices: the information window
// (map, date, whether the rules differ from the DOS game's, and the way to the rule pages), the
// balance sheet of eighteen rows, and the palette and BASE.DAT bytes from which a new, loaded or
// replayed game's city derives its stock base prices.
#include <vlk/app/game_app.hpp>

#include <fmt/format.h>
#include <string>
#include <vector>

#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/market.hpp>

namespace vlk::app {

namespace {

constexpr std::int32_t kInfoSaveId = 2008;
constexpr render::Size kInfoSize{464, 168};
constexpr std::int32_t kReportSaveId = 2002;
constexpr render::Size kReportSize{480, 392};
constexpr std::uint8_t kModifiedColour = 183;
constexpr std::uint8_t kRuleColour = 11;
// Only the size check in stock_bases uses this: a shorter BASE.DAT causes a warning, not a
// failure.
constexpr std::size_t kBaseDatBytes = 72;
// The data segment the DOS game's base-price table pointer refers to.
constexpr std::uint16_t kBasePriceSegment = sim::city::City::kDefaultPointerSegment;

// The ids that the on_click handler of info_window tells apart. info_ok has no branch there, so it
// just closes the window.
enum InfoButton : std::int32_t { info_fixes = 1000, info_ok = 1001, info_tweaks = 1002 };

std::string month_name(const ui::ClockNames& names, unsigned month) {
  return month >= 1 && month <= 12 ? names.month[month - 1] : std::string("???");
}

}  // namespace

// The column of a month in the twelve-month tables of the game state, running backwards from
// April: April gives 11 - (12 % 12) = 11, January 11 - 9 = 2 and March 11 - 11 = 0. The remainder
// keeps the result within 0..11 whatever the month.
int balance_column(unsigned month) { return 11 - static_cast<int>((month + 8) % 12); }

// Builds the sheet from top to bottom in display order. Plain rows take the current value from the
// state; the three totals and the revenue and expenses rows take the current month's column. The
// last field of a row asks open_report for a rule and a wider gap below it. A negative tax due is
// listed as 0.
std::vector<BalanceRow> balance_rows(const sim::GameState& st) {
  const auto col = static_cast<std::size_t>(balance_column(st.month));
  return {
      {Text::cash, st.cash, false},
      {Text::land, st.land, false},
      {Text::buildings, st.buildings, false},
      {Text::vehicles, st.vehicles, false},
      {Text::subsidiaries, st.subsidiaries, false},
      {Text::shares, st.shares, false},
      {Text::total_assets, st.aktiva[col], true},
      {Text::loans, st.loans, false},
      {Text::income_tax, st.income_tax, false},
      {Text::wealth_tax, st.wealth_tax, false},
      {Text::liabilities, st.liabilities[col], true},
      {Text::share_capital, st.stammkapital, false},
      {Text::retained_profit, st.profit, false},
      {Text::equity, st.capital[col], true},
      {Text::revenue_ytd, st.revenue_col[col], false},
      {Text::expenses_ytd, st.expenses_col[col], false},
      {Text::profit_ytd, st.ytd_profit, false},
      {Text::tax_due, st.tax_due < 0 ? 0 : st.tax_due, false},
  };
}

void GameApp::open_info() {
  // info_window dereferences the session without a check of its own, so this test has to come
  // first. Without a map screen or a game the player gets a note instead.
  if (!on_map() || !session_) {
    open_note(Text::info);
    return;
  }
  if (desk_) open_window(info_window());
}

ModalWindow GameApp::info_window() {
  const Language lang = language();
  ModalWindow w = placed_window("info", kInfoSaveId, kInfoSize, text(Text::info, lang));
  w.buttons = {
      scrolling_button(info_fixes, {16, 134, 152, 22}, text(Text::bug_fixes, lang)),
      scrolling_button(info_tweaks, {176, 134, 136, 22}, text(Text::gameplay_tweaks, lang)),
      scrolling_button(info_ok, {320, 134, 120, 22}, text(Text::ok, lang)),
  };
  // The handler does not open the rule pages itself. It leaves the request and the wanted page in
  // pending_ and pending_mode_, and the window closes whichever button was clicked.
  w.on_click = [this](std::int32_t id) {
    if (id == info_fixes || id == info_tweaks) {
      pending_ = Pending::rules_from_info;
      pending_mode_ = id == info_tweaks ? RuleMode::tweaks : RuleMode::fixes;
    }
    return WindowAction::close;
  };
  // The texts are fixed now: a rule changed while the window is open shows at the next opening.
  const sim::GameState& st = session_->state();
  // Read once and used for both the wording and the colour, so that the two cannot disagree while
  // the window is open.
  const bool modified = !session_->rules().vanilla();
  struct Texts {
    std::string map_label;
    std::string map;
    std::string date_label;
    std::string date;
    std::string rules_label;
    std::string rules;
  };
  Texts t{text(Text::info_map, lang),
          to_game_text(session_->name()),
          text(Text::info_date, lang),
          fmt::format("Y {:03} {} {:02}", st.year, month_name(res_.clock_names, st.month), st.day),
          text(Text::info_rules, lang),
          text(modified ? Text::modified_rules : Text::original_rules, lang)};
  // The painter owns its strings and touches neither the session nor this object, so it does not
  // depend on the session still being there.
  w.paint = [t = std::move(t), modified](ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Point o) {
    draw_label(canvas, fonts, {o.x + 16, o.y + 38}, t.map_label);
    draw_label(canvas, fonts, {o.x + 120, o.y + 38}, t.map);
    draw_label(canvas, fonts, {o.x + 16, o.y + 64}, t.date_label);
    draw_label(canvas, fonts, {o.x + 120, o.y + 64}, t.date);
    draw_label(canvas, fonts, {o.x + 16, o.y + 90}, t.rules_label);
    draw_value_box(canvas, {o.x + 120, o.y + 86, 328, 22});
    // The coloured box goes over the value box and under the text; drawn after the label it could
    // cover it.
    if (modified) canvas.box(o.x + 121, o.y + 87, o.x + 446, o.y + 106, kModifiedColour);
    draw_label(canvas, fonts, {o.x + 128, o.y + 89}, t.rules);
  };
  return w;
}

void GameApp::open_report() {
  if (!session_ || !desk_) return;
  const Language lang = language();
  ModalWindow w = placed_window("report", kReportSaveId, kReportSize, text(Text::balance_sheet, lang));
  w.buttons = {scrolling_button(1000, {192, 362, 96, 22}, text(Text::ok, lang))};
  // The values are read at every paint, the language is the one of the opening.
  w.paint = [this, lang](ui::Canvas& canvas, const ui::FmtFonts& fonts, render::Point o) {
    // The painter outlives this call and reads the session through this object, so it checks again
    // that a game is there.
    if (!session_) return;
    std::int32_t y = o.y + 32;
    // Fifteen plain rows of 17 pixels and three ruled ones of 23 take 324 pixels. Starting at 32
    // they end at 356, just above the button at 362, so another row needs a taller window and a
    // lower button.
    for (const BalanceRow& row : balance_rows(session_->state())) {
      draw_label(canvas, fonts, {o.x + 16, y}, text(row.label, lang));
      // The state holds the amounts in tenths of what is shown: a value of 1234 is formatted as
      // 12340.
      draw_label_right(canvas, fonts, o.x + 464, y, format_dm(row.value * 10, lang));
      if (row.rule_below) {
        canvas.line(o.x + 16, y + 19, o.x + 463, y + 19, kRuleColour);
        y += 23;
      } else {
        y += 17;
      }
    }
  };
  open_window(std::move(w));
}

// Used both for a new game and for a loaded one. The pointer and the day and night setting are
// filled in before the files are looked at, so even the early return without a picture source
// carries them.
sim::city::BasePriceSource GameApp::stock_bases() const {
  sim::city::BasePriceSource bases;
  bases.pointer_offset = 0;
  bases.pointer_segment = kBasePriceSegment;
  bases.day_night = settings_.day_night;
  ui::PictureSource* source = res_.ui.pictures;
  if (source == nullptr) return bases;
  const std::vector<std::uint8_t> plt1 = source->data_file("PLT1.COL");
  const std::vector<std::uint8_t> plt2 = source->data_file("PLT2.COL");
  const std::vector<std::uint8_t> plt3 = source->data_file("PLT3.COL");
  const std::vector<std::uint8_t> base = source->data_file("BASE.DAT");
  const unsigned usable = sim::city::set_base_inputs(bases, plt1, plt2, plt3, base);
  // Too few palettes or a short BASE.DAT is only logged. The caller still gets the result with
  // whatever set_base_inputs could fill in, and the game starts.
  if (usable < 3 || base.size() < kBaseDatBytes) {
    VLK_LOG_WARN("app",
                 "stock base prices: {} of 3 palette files and {} bytes of BASE.DAT ({} expected); the rest stays 0",
                 usable, base.size(), kBaseDatBytes);
  }
  return bases;
}

}  // namespace vlk::app
