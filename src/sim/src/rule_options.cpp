/*
 * Keeps one table of rule switches and numbers and does its lookups, checks, changes and listings
 * by walking that table. A row holds an accessor that returns a reference into a RuleOptions
 * object, so one function pointer serves both reading and writing. Text enters through
 * parse_option, which finds the row, converts the value and hands it to set_option or
 * set_option_number, where the last check and the write take place. The mid-game functions only
 * describe when a change is acceptable; the setters do not consult them. Nothing is stored here
 * besides the constant table, so the object passed in carries the whole state.
 */
#include <vlk/sim/rule_options.hpp>

#include <array>
#include <cctype>
#include <charconv>
#include <limits>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::sim {
namespace {

// One row per option; each number row follows the switch it belongs to.
constexpr std::array<OptionInfo, kOptionCount> kCatalogue{{
    {"fix.economy.saturating_cash", OptionKind::fix, "",
     "deposit interest, dividends, the June tax and loan repayments use the clamped cash add of the bookings",
     [](RuleOptions& o) -> bool& { return o.fix.saturating_cash; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.economy.stop_upkeep_size", OptionKind::fix, "",
     "bus-stop upkeep uses the size class of the stop itself, not of the station with the same index",
     [](RuleOptions& o) -> bool& { return o.fix.stop_upkeep_size; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.economy.dividend_signed_change", OptionKind::fix, "",
     "a share price below last Saturday's lowers the dividend rate (signed difference, rate 8..28)",
     [](RuleOptions& o) -> bool& { return o.fix.dividend_signed_change; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.economy.leap_day_loans", OptionKind::fix, "",
     "a loan due on 29 February of a year without that day is reminded and repaid as due on 28 February",
     [](RuleOptions& o) -> bool& { return o.fix.leap_day_loans; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.economy.keep_tax_on_load", OptionKind::fix, "",
     "loading a game clears the tax due only outside April..June and pays it when the load lands on 1 June 9:00, so a save from 1 June before 9:00 still pays",
     [](RuleOptions& o) -> bool& { return o.fix.keep_tax_on_load; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.economy.no_milestone_marker", OptionKind::fix, "",
     "unpaid tax or loan repayments leave the cash milestone level alone (no 0x10 / 0x11 marker)",
     [](RuleOptions& o) -> bool& { return o.fix.no_milestone_marker; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.economy.vehicle_value_sell_mode", OptionKind::fix, "",
     "the monthly vehicle valuation ignores the train dialog's sell mode (no x 6/10)",
     [](RuleOptions& o) -> bool& { return o.fix.vehicle_value_sell_mode; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.economy.report_after_load", OptionKind::fix, "",
     "a game loaded before the first new game of the program run still gets its 1 April annual report",
     [](RuleOptions& o) -> bool& { return o.fix.report_after_load; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.land.valuation_xy", OptionKind::fix, "",
     "the land valuation prices a counted cell from the cell itself, not from (row, column) swapped",
     [](RuleOptions& o) -> bool& { return o.fix.land_valuation_xy; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.land.last_row", OptionKind::fix, "",
     "the land valuation covers map row 127 too",
     [](RuleOptions& o) -> bool& { return o.fix.land_last_row; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.station_track_field", OptionKind::fix, "",
     "the station stop test reads the 2-bit track field of each cell (shift 2 x (j mod 4), masked)",
     [](RuleOptions& o) -> bool& { return o.fix.station_track_field; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.schedule_12_13", OptionKind::fix, "",
     "schedule nibbles 12 and 13 stop one hour like the default 14",
     [](RuleOptions& o) -> bool& { return o.fix.schedule_12_13; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.station_revenue_stat", OptionKind::fix, "",
     "train stations add the booked income (R / 4) to their revenue statistic, not R",
     [](RuleOptions& o) -> bool& { return o.fix.station_revenue_stat; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.boarding_cost_category", OptionKind::fix, "",
     "buses book their boarding cost as bus expense (category 1)",
     [](RuleOptions& o) -> bool& { return o.fix.boarding_cost_category; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.freight_income", OptionKind::fix, "",
     "freight income fare x delta x f / 150 / 4 without the two 16-bit products",
     [](RuleOptions& o) -> bool& { return o.fix.freight_income; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.no_self_block", OptionKind::fix, "",
     "a moving vehicle is not blocked by its own cars",
     [](RuleOptions& o) -> bool& { return o.fix.no_self_block; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.bus_sale", OptionKind::fix, "",
     "selling a bus needs no cash",
     [](RuleOptions& o) -> bool& { return o.fix.bus_sale; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.removal_fee", OptionKind::fix, "",
     "removing a vehicle costs the placement fee of the removed vehicle (not the selected one's, not doubled)",
     [](RuleOptions& o) -> bool& { return o.fix.removal_fee; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.bus_on_monorail", OptionKind::fix, "",
     "buses can be placed on road pieces only, not on monorail track",
     [](RuleOptions& o) -> bool& { return o.fix.bus_on_monorail; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.remove_on_slope", OptionKind::fix, "",
     "a vehicle standing on a slope piece can be removed (the original refuses with message 0x39)",
     [](RuleOptions& o) -> bool& { return o.fix.remove_on_slope; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.reversal_sprites", OptionKind::fix, "",
     "a reversal computes the car sprite codes like a move (masked level, slope fix-up)",
     [](RuleOptions& o) -> bool& { return o.fix.reversal_sprites; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.station_stat_cap", OptionKind::fix, "",
     "station statistics stop at 30,000 (no escape past 32,767, no creep)",
     [](RuleOptions& o) -> bool& { return o.fix.station_stat_cap; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.transport.signed_demand", OptionKind::fix, "",
     "a negative demand boards nobody: arithmetic halving for buses, signed portal caps",
     [](RuleOptions& o) -> bool& { return o.fix.signed_demand; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.construction.drag_price_overflow", OptionKind::fix, "",
     "the track drag price multiplies the steps in 32 bits (no 16-bit wrap on very long drags)",
     [](RuleOptions& o) -> bool& { return o.fix.drag_price_overflow; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.construction.slope_price", OptionKind::fix, "",
     "the slope tool tests the full price for affordability, not a quarter of it",
     [](RuleOptions& o) -> bool& { return o.fix.slope_price; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.construction.station_price", OptionKind::fix, "",
     "the station / bus-stop tool tests the full price and refunds it when the record cannot be created",
     [](RuleOptions& o) -> bool& { return o.fix.station_price; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.construction.super_project_cost", OptionKind::fix, "",
     "the Super Project cost lines and their sum are not cut to 16 bits: ACCEPT charges the real (positive) price instead of crediting a wrapped negative total",
     [](RuleOptions& o) -> bool& { return o.fix.super_project_cost; }, nullptr, 0, 0, MidGame::unless_planned},
    {"fix.city.growth_period", OptionKind::fix, "",
     "the growth site index runs 0..99 without the idle slot 100",
     [](RuleOptions& o) -> bool& { return o.fix.growth_period; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.city.jitter_range_check", OptionKind::fix, "",
     "a growth candidate pushed off the map by the jitter is rejected",
     [](RuleOptions& o) -> bool& { return o.fix.jitter_range_check; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.city.all_building_types", OptionKind::fix, "",
     "growth can draw type entry 7, the 0xF8 business buildings and the +2 variants",
     [](RuleOptions& o) -> bool& { return o.fix.all_building_types; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.city.material_check", OptionKind::fix, "",
     "the growth material test asks for the full cost, not for 1 unit",
     [](RuleOptions& o) -> bool& { return o.fix.material_check; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.city.growth_view_independent", OptionKind::fix, "",
     "town growth's clearance test ignores the view mode of the map window",
     [](RuleOptions& o) -> bool& { return o.fix.growth_view_independent; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.city.stats_start_at_zero", OptionKind::fix, "",
     "the hourly city size and population sums start at 0 like the load-time ones",
     [](RuleOptions& o) -> bool& { return o.fix.stats_start_at_zero; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.market.stock_base_prices", OptionKind::fix, "",
     "stock base prices come from BASE.DAT, not from the pointer and palette words",
     [](RuleOptions& o) -> bool& { return o.fix.stock_base_prices; }, nullptr, 0, 0, MidGame::price_base},
    {"fix.market.percent_overflow", OptionKind::fix, "",
     "daily stock price percentages use a 32-bit product (capped at 65,535); the weekly volumes stay as in the original (see tweak.full_share_volume)",
     [](RuleOptions& o) -> bool& { return o.fix.percent_overflow; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.market.takeover_check", OptionKind::fix, "",
     "the weekly takeover check runs also when the Tarvo volume is 0",
     [](RuleOptions& o) -> bool& { return o.fix.takeover_check; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.market.takeover_warning", OptionKind::fix, "",
     "the takeover warning threshold (half - 2,405) does not wrap when fewer than 4,810 shares exist",
     [](RuleOptions& o) -> bool& { return o.fix.takeover_warning; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.market.sell_fee", OptionKind::fix, "",
     "a share sale books the 1 % fee it charges as expense, not 35 %",
     [](RuleOptions& o) -> bool& { return o.fix.sell_fee; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.news.price_op_overflow", OptionKind::fix, "",
     "the Tarvo price changes of news events use a 32-bit product (capped at 65,535)",
     [](RuleOptions& o) -> bool& { return o.fix.price_op_overflow; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.news.keep_scenario", OptionKind::fix, "",
     "news 0x40 raises the 81 building prices only, not the scenario number after them",
     [](RuleOptions& o) -> bool& { return o.fix.keep_scenario; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.news.group_counter_floor", OptionKind::fix, "",
     "a random-news group counter does not drop below 0 (group 1 is not blocked until the next reset)",
     [](RuleOptions& o) -> bool& { return o.fix.group_counter_floor; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.news.summer_mask", OptionKind::fix, "",
     "the season mask is compared without sign extension, so summer news can fire",
     [](RuleOptions& o) -> bool& { return o.fix.summer_mask; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.news.pick_any_candidate", OptionKind::fix, "",
     "the random news pick covers every candidate and never fires pool record 0 instead",
     [](RuleOptions& o) -> bool& { return o.fix.pick_any_candidate; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.news.cooldown_replace", OptionKind::fix, "",
     "a fired pool record's cooldown is set, not ORed into a running one",
     [](RuleOptions& o) -> bool& { return o.fix.cooldown_replace; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.ui.boerse_refresh", OptionKind::fix, "",
     "after a buy the stock exchange window redraws the offered quantity, value and fee at once, not only after another share was chosen",
     [](RuleOptions& o) -> bool& { return o.fix.boerse_refresh; }, nullptr, 0, 0, MidGame::allowed},
    {"fix.ui.message_overflow", OptionKind::fix, "",
     "an own message text longer than the message buffer is logged at debug level; no other field changes",
     [](RuleOptions& o) -> bool& { return o.fix.message_overflow; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.bank_always_open", OptionKind::tweak, "",
     "bank and stock exchange are open every day at every hour (a news closure still applies)",
     [](RuleOptions& o) -> bool& { return o.tweak.bank_always_open; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.no_tax", OptionKind::tweak, "",
     "the 1 June tax payment is skipped",
     [](RuleOptions& o) -> bool& { return o.tweak.no_tax; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.monthly_payment", OptionKind::tweak, "",
     "a fixed amount is added to cash on day 1 of every month at 0:00 (no income booking, not taxed)",
     [](RuleOptions& o) -> bool& { return o.tweak.monthly_payment; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.monthly_payment.amount", OptionKind::tweak, "tweak.monthly_payment",
     "amount in units of 10 DM",
     nullptr, [](RuleOptions& o) -> std::int32_t& { return o.tweak.monthly_payment_amount; }, 1, 100000000, MidGame::allowed},
    {"tweak.start_capital", OptionKind::tweak, "",
     "a new game starts with this cash instead of the original's start cash (applied once at the start, never during play)",
     [](RuleOptions& o) -> bool& { return o.tweak.start_capital; }, nullptr, 0, 0, MidGame::new_game_only},
    {"tweak.start_capital.amount", OptionKind::tweak, "tweak.start_capital",
     "start cash in units of 10 DM",
     nullptr, [](RuleOptions& o) -> std::int32_t& { return o.tweak.start_capital_amount; }, 1, 1000000000, MidGame::new_game_only},
    {"tweak.higher_loan_limit", OptionKind::tweak, "",
     "the loan limit is AKTIVA x percent / 100 - loans instead of x 7 / 10",
     [](RuleOptions& o) -> bool& { return o.tweak.higher_loan_limit; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.higher_loan_limit.percent", OptionKind::tweak, "tweak.higher_loan_limit",
     "percent of AKTIVA",
     nullptr, [](RuleOptions& o) -> std::int32_t& { return o.tweak.loan_limit_percent; }, 1, 1000, MidGame::allowed},
    {"tweak.real_time_rng", OptionKind::tweak, "",
     "random numbers use the original's real-time term (BIOS clock) instead of the nominal clock: runs are not reproducible",
     [](RuleOptions& o) -> bool& { return o.tweak.real_time_rng; }, nullptr, 0, 0, MidGame::random_source},
    {"tweak.full_share_volume", OptionKind::tweak, "",
     "weekly share volumes are 4-9 % of the shares (32-bit product); in a slump the outside investor then buys about three times as many Tarvo shares: buy Tarvo shares regularly, otherwise a hostile takeover threatens",
     [](RuleOptions& o) -> bool& { return o.tweak.full_share_volume; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.unlimited_catalogue", OptionKind::tweak, "",
     "the cell catalogue grows beyond 511 stacks and its counts are recounted; a map or save that uses more is written in the remake-only extension, which the original lists as an empty slot",
     [](RuleOptions& o) -> bool& { return o.tweak.unlimited_catalogue; }, nullptr, 0, 0, MidGame::unless_extended},
    {"tweak.no_win", OptionKind::tweak, "",
     "reaching economy.win_cash (19 bn DM) no longer wins the game; the cash milestones still run; money adds saturate",
     [](RuleOptions& o) -> bool& { return o.tweak.no_win; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.no_bankruptcy", OptionKind::tweak, "",
     "cash <= 0 no longer loses the game: cash may stay negative down to economy.cash.min (-10 bn DM); the bank and the affordability tests still refuse; on day 24 negative cash costs overdraft interest (lowest cash / economy.interest.divisor), booked as interest expense; money adds saturate",
     [](RuleOptions& o) -> bool& { return o.tweak.no_bankruptcy; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.no_takeover", OptionKind::tweak, "",
     "an outside majority of Tarvo shares shows the takeover warning instead of news 0x17 and no longer loses the game; money adds saturate",
     [](RuleOptions& o) -> bool& { return o.tweak.no_takeover; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.no_year_limit", OptionKind::tweak, "",
     "the calendar stays at year 999 instead of rolling over to year 1 (which loses the game); months and seasons go on and dates after 999 (loan due dates) move one year closer every new year; money adds saturate",
     [](RuleOptions& o) -> bool& { return o.tweak.no_year_limit; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.cash_64bit", OptionKind::tweak, "",
     "cash is 64-bit and capped at 999,999,999,999,999 units (about 10,000 trillion DM): the full value is kept in the save's VELKOR.JSON, AV.DAT holds it clamped to 2,147,483,647; money fields abbreviate what does not fit (12,345 MRD / 12,345 BN); money adds saturate",
     [](RuleOptions& o) -> bool& { return o.tweak.cash_64bit; }, nullptr, 0, 0, MidGame::unless_over_cap},
    {"tweak.player_portals", OptionKind::tweak, "",
     "Modern only: rail track laid to the map edge can be opened as a map-edge portal for a one-time fee (base fee + city size class x class fee); the rail tool's remove mode takes a portal away. A game that built one is marked remake-only",
     [](RuleOptions& o) -> bool& { return o.tweak.player_portals; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.player_portals.amount", OptionKind::tweak, "tweak.player_portals",
     "fixed part of the one-time fee in units of 10 DM",
     nullptr, [](RuleOptions& o) -> std::int32_t& { return o.tweak.portal_base_fee; }, 0, 100000000, MidGame::allowed},
    {"tweak.player_portals.class.amount", OptionKind::tweak, "tweak.player_portals",
     "fee per city size class (DS:0x1674, 0..4) in units of 10 DM",
     nullptr, [](RuleOptions& o) -> std::int32_t& { return o.tweak.portal_class_fee; }, 0, 100000000, MidGame::allowed},
    {"tweak.land_content_surcharge", OptionKind::tweak, "",
     "Modern only: buying a cell that holds a field or a town house costs a surcharge on top of the land price (the original charges the same for empty land, fields and houses)",
     [](RuleOptions& o) -> bool& { return o.tweak.land_content_surcharge; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.land_content_surcharge.field.percent", OptionKind::tweak, "tweak.land_content_surcharge",
     "surcharge on a field cell in percent of its price",
     nullptr, [](RuleOptions& o) -> std::int32_t& { return o.tweak.land_field_surcharge; }, 0, 1000, MidGame::allowed},
    {"tweak.land_content_surcharge.house.percent", OptionKind::tweak, "tweak.land_content_surcharge",
     "surcharge on a town house cell in percent of its price",
     nullptr, [](RuleOptions& o) -> std::int32_t& { return o.tweak.land_house_surcharge; }, 0, 1000, MidGame::allowed},
    {"tweak.demolish_town", OptionKind::tweak, "",
     "Modern only: the demolish tool also takes away the town's houses, its fields and buildings nobody owns that the market never sells (factories, the big towers): the player pays the land price of the cells (land tool rule) plus the removal, the cells become own land. A game that did is marked remake-only",
     [](RuleOptions& o) -> bool& { return o.tweak.demolish_town; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.monorail_any_platform", OptionKind::tweak, "",
     "Modern only: an S-Bahn (monorail) line may start on any track of an elevated station at level 4 or higher, not only on platform 5 of a station expanded twice; a drag along the station's rows turns that track into S-Bahn track (trains can no longer use it). A game that did so is marked remake-only",
     [](RuleOptions& o) -> bool& { return o.tweak.monorail_any_platform; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.flexible_tunnels", OptionKind::tweak, "",
     "Modern only: a tunnel drag may start outside the hill (the tunnel begins where the drag line enters the terrain), tunnels are no longer limited to 31 cells either side of that point, and above ground the tool builds on the ground level where the drag starts",
     [](RuleOptions& o) -> bool& { return o.tweak.flexible_tunnels; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.free_building_placement", OptionKind::tweak, "",
     "Modern only: the building tools put multi-cell buildings (amusement parks, stadium, leisure buildings, trade fair hall, parks) on any cell instead of every second / third / fourth one; the piece each cell shows is kept in a remake-only layer of the save. A game with such a building is marked remake-only and the switch stays on while one stands",
     [](RuleOptions& o) -> bool& { return o.tweak.free_building_placement; }, nullptr, 0, 0, MidGame::unless_free_placed},
    {"tweak.freight_stop_control", OptionKind::tweak, "",
     "the timetable of a freight train chooses per stop whether it loads (L) and / or unloads (A / U) material there (default both = the original's automatic rule; load-only tops up a partial load); a delivery is paid by the distance from the stop where the material was picked up, not from the last stop. The settings are kept in the save's VELKOR.JSON and ignored while the switch is off",
     [](RuleOptions& o) -> bool& { return o.tweak.freight_stop_control; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.larger_country_station", OptionKind::tweak, "",
     "a small station (type 0..3) can be expanded once: a second track and a second platform (the rows 0..3 of the original's first expansion, without its outer track); price, upkeep and pieces as the original's; no third track, no second expansion",
     [](RuleOptions& o) -> bool& { return o.tweak.larger_country_station; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.green_without_material", OptionKind::tweak, "",
     "parks and woods (building tool 15 variants 0..5) need no building material: no dry run, no units taken; every other building still needs its material",
     [](RuleOptions& o) -> bool& { return o.tweak.green_without_material; }, nullptr, 0, 0, MidGame::allowed},
    {"tweak.more_ports", OptionKind::tweak, "",
     "the port tool builds more than five ports; a port beyond the fifth ship record gets a ship of its own (kept in the save's VELKOR.JSON). A game with more than five ports is marked remake-only and the switch stays on while it has them",
     [](RuleOptions& o) -> bool& { return o.tweak.more_ports; }, nullptr, 0, 0, MidGame::unless_over_limit},
    {"tweak.more_airports", OptionKind::tweak, "",
     "more than one airport: every airport gets its own two planes (the further ones kept in the save's VELKOR.JSON, AV.DAT keeps the airport flag at 1). A game with more than one airport is marked remake-only and the switch stays on while it has them",
     [](RuleOptions& o) -> bool& { return o.tweak.more_airports; }, nullptr, 0, 0, MidGame::unless_over_limit},
    {"tweak.more_buses", OptionKind::tweak, "",
     "up to 30 buses instead of 20: buses 21..30 run in remake-only slots, each right after bus 1..10 in the same tick (the first 20 keep their timing); they and their timetables live in the save's VELKOR.JSON. A game with more than 20 buses is marked remake-only and the switch stays on while it has them",
     [](RuleOptions& o) -> bool& { return o.tweak.more_buses; }, nullptr, 0, 0, MidGame::unless_over_limit},
}};

// An option id or value as it is quoted in an error: it comes from a save, a mod or the command
// line, so control bytes are escaped and an absurdly long text is cut.
std::string shown(std::string_view text) { return log::untrusted(text, 80); }

// A null pointer means that the caller does not want the text. The string is written on failure
// only and is not cleared on success, so callers must go by the returned bool and not by whether
// the string is empty.
void put_error(std::string* error, std::string text) {
  if (error != nullptr) *error = std::move(text);
}

// 32-bit FNV-1a hash over the bytes of the id. The multiplication is meant to wrap modulo 2^32,
// which unsigned arithmetic guarantees. The order matters: xor first, then multiply, as the other
// way round is a different hash. Any change here changes the keys that option_key gives out.
std::uint32_t fnv1a(std::string_view id) noexcept {
  // This is the standard FNV start value, and an empty id returns it unchanged.
  std::uint32_t hash = 2166136261u;
  for (const char c : id) {
    // Whether char is signed depends on the platform. Without the cast a byte from 0x80 up could
    // be sign-extended and flip the upper 24 bits too, so the same text would hash differently
    // from one platform to another.
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

// An optional minus sign and at least one decimal digit that fit a signed 64-bit number.
bool parse_whole_number(std::string_view text, std::int64_t& out) {
  // Index of the first digit: 1 after a minus sign, otherwise 0. The test below then covers two
  // cases at once: an empty text gives 0 >= 0 and a lone "-" gives 1 >= 1, and both are refused.
  std::size_t digits_at = (!text.empty() && text.front() == '-') ? 1 : 0;
  if (digits_at >= text.size()) return false;
  // Everything after the sign has to be a digit, so "+5", " 5", "1.5" and "0x10" are refused
  // before the conversion starts. A second minus sign, as in "--5", fails here as well.
  for (std::size_t i = digits_at; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  // from_chars ignores the locale and reports overflow instead of wrapping. For
  // "9223372036854775808", one more than a signed 64-bit number can hold, it returns an error and
  // leaves out unchanged, so callers must not use out after a false result.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 10);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Looks at switches only. A number that was changed while its switch is off still counts as
// vanilla: with tweak.start_capital off, any tweak.start_capital.amount gives true. The values in
// params are not examined either. A new switch is covered as soon as it has a row in the table.
bool RuleOptions::vanilla() const {
  for (const OptionInfo& row : kCatalogue)
    if (row.is_switch() && option_flag(*this, row)) return false;
  return true;
}

// These are the five switches whose catalogue text says that money adds saturate, so text and
// condition have to be kept in step. apply_rule_limits copies the result into the game state,
// where cash_plain and money_add read it; changing one of the switches has no effect on them until
// that function has run again.
bool RuleOptions::saturating_money() const noexcept {
  return tweak.no_win || tweak.no_bankruptcy || tweak.no_takeover || tweak.no_year_limit || tweak.cash_64bit;
}

// The large cap is beyond 32 bits, so the result and both branches are 64-bit. Code that receives
// it has to keep that width. apply_rule_limits uses the value as the upper cash limit and also
// lowers the minimum to it where needed.
std::int64_t RuleOptions::cash_max() const noexcept {
  return tweak.cash_64bit ? std::int64_t{999999999999999} : std::int64_t{params.cash_max};
}

// Stricter than comparing vanilla(): numbers below a switched-off row and the params count too.
// Two sets can therefore both be vanilla and still be unequal.
bool RuleOptions::operator==(const RuleOptions& other) const noexcept {
  return fix == other.fix && tweak == other.tweak && params == other.params;
}

// Endless play has no flag of its own; it is read from the four switches, and turning off a single
// one ends it. tweak.cash_64bit is not part of the group, although it makes money saturate as they
// do. Whenever this returns true, saturating_money() is true as well.
bool endless_game(const RuleOptions& options) noexcept {
  const TweakOptions& t = options.tweak;
  return t.no_win && t.no_bankruptcy && t.no_takeover && t.no_year_limit;
}

// Writes all four switches without remembering what they were. If only no_win was on, a call with
// true followed by one with false leaves no_win off too. A caller that wants the earlier choice
// back has to save it first.
void set_endless_game(RuleOptions& options, bool on) noexcept {
  options.tweak.no_win = on;
  options.tweak.no_bankruptcy = on;
  options.tweak.no_takeover = on;
  options.tweak.no_year_limit = on;
}

// The span refers to the static table and stays valid for the whole run. Rows come in table order,
// so a reader that goes from front to back meets a switch before the numbers that belong to it.
std::span<const OptionInfo> option_catalogue() noexcept { return kCatalogue; }

// Compares the complete id, including case, so "tweak.player_portals" does not find
// "tweak.player_portals.amount". The pointer stays valid for the whole run. An unknown id gives
// nullptr, which callers have to test, since ids can come from outside the program.
const OptionInfo* find_option(std::string_view id) noexcept {
  for (const OptionInfo& row : kCatalogue)
    if (row.id == id) return &row;
  return nullptr;
}

// The cast keeps the bit pattern, so hashes from 2^31 up turn into negative keys: 2166136261
// becomes -2128831035. A key is thus no index and says nothing about order. It depends on nothing
// but the spelling of the id, so moving a row keeps its key while renaming the option changes it.
std::int32_t option_key(std::string_view id) noexcept { return static_cast<std::int32_t>(fnv1a(id)); }

// A hash cannot be turned back into an id, so the key of each row is computed and compared until
// one fits. If two ids ever had the same key, the earlier row would win and the later one could
// not be reached this way; a new id should be checked for that. An unknown key gives nullptr.
const OptionInfo* find_option_key(std::int32_t key) noexcept {
  for (const OptionInfo& row : kCatalogue)
    if (option_key(row.id) == key) return &row;
  return nullptr;
}

// Answers for the switch that governs an option. For "tweak.start_capital.amount" the row is a
// number, its parent is "tweak.start_capital", and the result is that row's new_game_only. An id
// without a row gives allowed, so this result does not prove that the option exists.
MidGame option_mid_game(std::string_view id) noexcept {
  const OptionInfo* row = find_option(id);
  if (row == nullptr) return MidGame::allowed;
  // A number row's own mid_game value is not used; the parent's decides. Only one step up is
  // taken, so a parent has to name a switch directly and not another number.
  if (!row->is_switch()) row = find_option(row->parent);
  // Tested again because row may now be the result of the parent lookup, which is null if the
  // parent text matches no id in the table.
  if (row == nullptr) return MidGame::allowed;
  return row->mid_game;
}

// True for the three kinds that forbid a change whatever the running game looks like. The kinds
// whose names begin with unless_ depend on the state of the game, which is not known here. They
// give false, and the caller has to test their condition itself before it switches something off.
bool mid_game_locked(MidGame mid) noexcept {
  return mid == MidGame::new_game_only || mid == MidGame::random_source || mid == MidGame::price_base;
}

// The notes that begin with "no:" belong to the same three kinds for which mid_game_locked returns
// true, so a new kind has to be entered in both functions. The views point to string literals and
// can be kept.
std::string_view mid_game_note(MidGame mid) noexcept {
  // There is no default branch, so a compiler with switch warnings enabled can point out an
  // enumerator that was forgotten here.
  switch (mid) {
    case MidGame::allowed: return "yes";
    case MidGame::new_game_only: return "no: acts only when a new game starts";
    case MidGame::random_source: return "no: the random source is fixed for the whole run";
    case MidGame::price_base: return "no: the share prices would jump to the other base prices";
    case MidGame::unless_extended: return "yes; off only while the catalogue fits 511 stacks";
    case MidGame::unless_planned: return "yes, unless a Super Project is picked but not accepted";
    case MidGame::unless_over_cap: return "yes; off only while the money fits the lower cap";
    case MidGame::unless_free_placed: return "yes; off only while no freely placed building exists";
    case MidGame::unless_over_limit: return "yes; off only while the game holds no more than the original's count";
  }
  // Reached only by a value that is none of the kinds above, for example one cast from a number;
  // it gets the cautious answer.
  return "no";
}

// A number row has no flag accessor and reads as false, so the function can be called for every
// row of the table without asking for its kind first.
bool option_flag(const RuleOptions& options, const OptionInfo& row) noexcept {
  // The accessors take a mutable set; reading through them changes nothing.
  return row.flag != nullptr && row.flag(const_cast<RuleOptions&>(options));
}

// A switch row reads as 0. Since 0 is also a valid setting for some numbers, such as
// tweak.player_portals.amount with its range from 0 to 100000000, the kind of the row has to be
// checked where the difference matters.
std::int32_t option_number(const RuleOptions& options, const OptionInfo& row) noexcept {
  return row.number != nullptr ? row.number(const_cast<RuleOptions&>(options)) : 0;
}

// Changes a switch by its id. On failure the options stay as they were and the reason goes to
// error. Whether the change is acceptable during a running game is not tested; option_mid_game
// gives that information, and the caller has to ask for it beforehand.
bool set_option(RuleOptions& options, std::string_view id, bool on, std::string* error) {
  const OptionInfo* row = find_option(id);
  if (row == nullptr) {
    put_error(error, fmt::format("unknown rule option '{}'", shown(id)));
    return false;
  }
  // Number rows have a null flag accessor, so this test has to come before the write below. The
  // message names the accepted range: for tweak.higher_loan_limit.percent it says that the option
  // takes a number (1..1000).
  if (!row->is_switch()) {
    put_error(error, fmt::format("rule option '{}' takes a number ({}..{})", shown(id), row->min, row->max));
    return false;
  }
  // The accessor returns a reference to the field itself, so the assignment lands in the caller's
  // object. Numbers that belong to the switch are left alone: turning it off and on again brings
  // back the amount set before.
  row->flag(options) = on;
  return true;
}

// Takes the value in 64 bits so that the range is tested before anything is cut. If it arrived in
// 32 bits, 4294967297 would already have become 1 and would pass for a valid amount. Setting a
// number does not turn on its parent switch; that needs a call of its own.
bool set_option_number(RuleOptions& options, std::string_view id, std::int64_t value, std::string* error) {
  const OptionInfo* row = find_option(id);
  if (row == nullptr) {
    put_error(error, fmt::format("unknown rule option '{}'", shown(id)));
    return false;
  }
  // The number accessor of a switch row is null, so switches have to be turned away before the
  // write at the end.
  if (row->is_switch()) {
    put_error(error, fmt::format("rule option '{}' is a switch (on/off), not a number", shown(id)));
    return false;
  }
  // Both limits are allowed values, and one outside them is refused, not moved to the nearest
  // limit. For tweak.monthly_payment.amount, 1 and 100000000 are accepted, while 0 leaves the old
  // amount in place and returns false.
  if (value < row->min || value > row->max) {
    put_error(error, fmt::format("rule option '{}' = {} is outside {}..{}", shown(id), value, row->min, row->max));
    return false;
  }
  // The cast loses nothing, because the value lies within the row's limits and those fit 32 bits.
  // A new number row must keep its limits within that range too.
  row->number(options) = static_cast<std::int32_t>(value);
  return true;
}

// Accepts "id" to turn a switch on and "id=value" for switches and numbers. Blanks are not
// trimmed, so "tweak.no_tax = on" looks for an id that ends in a blank and fails. A text that is
// refused leaves the options unchanged.
bool parse_option(RuleOptions& options, std::string_view text, std::string* error) {
  // The first equals sign separates id and value, and later ones stay in the value, where they
  // make both kinds of conversion fail.
  const std::size_t eq = text.find('=');
  // A number id without a value also takes this path; set_option refuses it with a message that
  // names the range. An id followed by "=" and nothing else does not come here: its value is
  // empty, which counts as an error for switches and numbers alike.
  if (eq == std::string_view::npos) return set_option(options, text, true, error);
  const std::string_view id = text.substr(0, eq);
  const std::string_view value = text.substr(eq + 1);
  // The row has to be known before the value can be read, because "1" means on for a switch and
  // the number 1 for a number row. The setters look the id up once more, since they can also be
  // called directly.
  const OptionInfo* row = find_option(id);
  if (row == nullptr) {
    put_error(error, fmt::format("unknown rule option '{}'", shown(id)));
    return false;
  }
  if (row->is_switch()) {
    std::string lower(value);
    // tolower is undefined for negative arguments other than EOF, and a char from 0x80 up can be
    // negative, hence the step through unsigned char. Lowering the copy lets "ON" and "True" pass,
    // while the error message further down still quotes the value as it was typed.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "1" || lower == "on" || lower == "true") return set_option(options, id, true, error);
    if (lower == "0" || lower == "off" || lower == "false") return set_option(options, id, false, error);
    put_error(error, fmt::format("rule option '{}': '{}' is not on/off", shown(id), shown(value)));
    return false;
  }
  std::int64_t number = 0;
  // Only the form of the number is checked here; the range is left to set_option_number. For
  // tweak.higher_loan_limit.percent, "150" passes both steps and is stored, "1001" is read
  // correctly but refused for its range, and "15%" stops here.
  if (!parse_whole_number(value, number)) {
    put_error(error, fmt::format("rule option '{}': '{}' is not a whole number", shown(id), shown(value)));
    return false;
  }
  return set_option_number(options, id, number, error);
}

// Lists what is switched on, in table order and in the form that parse_option accepts. With
// tweak.higher_loan_limit on and its percentage at 80, the result holds "tweak.higher_loan_limit"
// and "tweak.higher_loan_limit.percent=80". Numbers under a switch that is off are left out, so a
// changed amount there does not show.
std::vector<std::string> active_options(const RuleOptions& options) {
  std::vector<std::string> out;
  // Carries the state of the latest switch to the number rows behind it; the parent id is not
  // compared. A number row moved behind another switch would be listed according to that one.
  // Several numbers in a row, as after tweak.player_portals, share the same state.
  bool parent_on = false;
  for (const OptionInfo& row : kCatalogue) {
    if (row.is_switch()) {
      parent_on = option_flag(options, row);
      if (parent_on) out.emplace_back(row.id);
    } else if (parent_on) {
      // The number is written even if it equals its default, so the list shows the setting in use
      // without knowledge of the defaults.
      out.push_back(fmt::format("{}={}", row.id, option_number(options, row)));
    }
  }
  return out;
}

}  // namespace vlk::sim
