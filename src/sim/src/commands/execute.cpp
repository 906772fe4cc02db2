/*
 * Runs a player command against a target by looking up its handler in a table indexed by the
 * variant alternative, and turns the answers of the transport, building and trade code into one
 * Result form. An applied command works on the live target and is logged. A validated or previewed
 * command takes the same path on a TargetCopy, whose pointers lead to copies of the state, rules,
 * network, city, random generator and controls. The helpers in the second half serve the handlers:
 * they translate results, raise project news, write names and tell whether a rule may still change
 * in a running game.
 */
#include <vlk/sim/commands/execute.hpp>

#include <cstddef>
#include <string>
#include <variant>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/news.hpp>

#include "bank_commands.hpp"
#include "building_commands.hpp"
#include "controls.hpp"
#include "project_commands.hpp"
#include "track_commands.hpp"
#include "vehicle_commands.hpp"

namespace vlk::sim::cmd {
namespace {

// Indexed by the numeric value of Reason, so the order must follow the enum. A new reason needs
// its name at the same position and a larger array size; with too few names the tail would hold
// empty strings.
constexpr std::array<std::string_view, 49> kReasonNames{
    "ok",           "invalid_argument",  "unavailable",           "not_specified",    "no_early_repayment",
    "bank_closed",  "rich",              "amount_zero",           "no_loan_slot",     "over_limit",
    "cannot_afford", "slot_occupied",    "slot_empty",            "on_map",           "slope_or_switch",
    "wrong_piece",  "cell_occupied",     "layout_failed",         "no_vehicle",       "bus_in_train_tool",
    "train_in_bus_tool", "project_train", "stage_refused",        "catalogue_full",   "rebuild_failed",
    "start_refused", "position_refused", "record_failed",         "market_closed",    "over_volume",
    "no_cash",      "over_held",         "building_refused",      "no_materials",     "no_ground",
    "subsidiary_table_full", "category_refused", "none_owned",    "sales_limit",      "under_construction",
    "no_effect",    "schedule_refused",  "rules_classic",         "unknown_option",   "option_value",
    "rule_locked",  "no_track",          "replay_locked",         "no_goods_room",
};

// Follows the numeric order of RuleLock in the same way.
constexpr std::array<std::string_view, 9> kRuleLockNames{
    "none",           "new_game_only",   "random_source", "price_base", "catalogue_extended",
    "project_planned", "money_over_cap", "free_placed",   "over_limit",
};

// ---- dispatch ----

// One row per command, indexed by the alternative. The handlers of the command families plug
// into their rows through `row<Record>`, which calls the family's `run` for that record, or
// through `handler_row` for a handler with its own name.
using Handler = Result (*)(const Command& command, const Target& target, bool free);

// Overload resolution picks the `run` for the record at compile time, so a handler family only has
// to declare its overload in the included header.
template <typename Record>
Result row(const Command& command, const Target& target, bool free) {
  // A row placed at the wrong index makes std::get throw std::bad_variant_access instead of
  // running another command's handler.
  return run(std::get<Record>(command), target, free);
}

// The row of a typed handler of the record T.
template <typename T, Result (*F)(const T&, const Target&, bool)>
Result handler_row(const Command& command, const Target& target, bool free) {
  return F(std::get<T>(command), target, free);
}

// The array takes its size from the variant, so a surplus row does not compile, but a forgotten
// last row would leave a null pointer that dispatch calls. A new alternative therefore needs its
// row at the same position here.
constexpr std::array<Handler, std::variant_size_v<Command>> kDispatch{
    row<BankOpen>,                // 0
    row<LoanTake>,                // 1
    row<LoanRepay>,               // 2
    row<VehicleBuy>,              // 3
    row<VehicleSell>,             // 4
    row<VehiclePlace>,            // 5
    row<VehicleRemove>,           // 6
    row<VehicleReverse>,          // 7
    row<ScheduleSet>,             // 8
    row<ScheduleMonths>,          // 9
    row<TrackDrag>,               // 10
    row<StationTool>,             // 11
    row<StationStage>,            // 12
    row<LandBuy>,                 // 13
    row<LandSell>,                // 14
    row<Demolish>,                // 15
    row<SharesBuy>,               // 16
    row<SharesSell>,              // 17
    handler_row<SetSpeed, detail::set_speed>,  // 18
    handler_row<SetPause, detail::set_pause>,  // 19
    handler_row<SetFastForward, detail::set_fast_forward>,  // 20
    handler_row<SetViewLevel, detail::set_view_level>,  // 21
    row<TrackSlope>,              // 22
    row<BuildingPlace>,           // 23
    row<BuildingRemove>,          // 24
    row<ReportOpen>,              // 25
    row<SubsidiaryMarketOpen>,    // 26
    row<GrowthOpen>,              // 27
    row<SubsidiaryBuy>,           // 28
    row<SubsidiarySell>,          // 29
    row<SuperProjectStart>,       // 30
    handler_row<SetName, detail::set_name>,  // 31
    row<StockOpen>,               // 32
    row<StockClose>,              // 33
    row<ScheduleStop>,            // 34
    row<VehicleRename>,           // 35
    row<StationRename>,           // 36
    row<BuildingReplace>,         // 37
    row<SuperProjectPick>,        // 38
    row<SuperProjectOpen>,        // 39
    row<BuildingDemolish>,        // 40
    row<PortalBuild>,             // 41
    handler_row<SetRule, detail::set_rule>,  // 42
    row<FreightStop>,             // 43
    row<BuildingReserve>,         // 44
    row<DemolishGoods>,           // 45
};

Result dispatch(const Command& command, const Target& target, bool free) {
  return kDispatch[command.index()](command, target, free);
}

// Common path of apply and preview. The check for state and rules lets handlers dereference both
// without testing them; the network and city may still be null, and handlers that need them test
// for themselves.
Result execute(const Command& command, const Target& target, bool free, bool log) {
  if (target.state == nullptr || target.rules == nullptr) {
    if (log) VLK_LOG_ERROR("cmd", "command {} without a game state or rules; refused", name(command));
    return refused(Reason::unavailable);
  }
  if (!log) return dispatch(command, target, free);

  const GameState& state = *target.state;
  // The text is made before the handler runs and serves both log entries, so they describe the
  // command identically.
  const std::string text = to_string(command);
  VLK_LOG_SCOPE("cmd::apply", "{} free={} date={}-{}-{} {}:{:03} cash={}", text, free, state.year, state.month,
                state.day, state.hour, state.sub_tick, state.cash);
  const Result r = dispatch(command, target, free);
  // `state` refers to the live game, so the cash printed here is the balance after the command,
  // while the scope line above printed the one before it.
  VLK_LOG_DEBUG("cmd", "{} free={} -> {} message ({:#x}, {:#x}) code {} amount {} index {} news {}; cash {}", text,
                free, reason_name(r.reason), r.message_a, r.message_b, r.code, r.amount, r.index, r.news, state.cash);
  return r;
}

}  // namespace

// ---- the three modes ----

Result apply(const Command& command, const Target& target, bool free) { return execute(command, target, free, true); }

// The empty function means that nobody looks at the copy; only the result is kept.
Result validate(const Command& command, const Target& target, bool free) { return preview(command, target, free, {}); }

Result preview(const Command& command, const Target& target, bool free,
               const std::function<void(const Target&)>& inspect) {
  // This must come before the copy: TargetCopy fills in a default state and default rules for
  // missing ones, so the check in execute would pass and the command would be judged against an
  // empty game.
  if (target.state == nullptr || target.rules == nullptr) return refused(Reason::unavailable);
  const TargetCopy copy(target);
  const Result r = execute(command, copy.target(), free, false);
  // Called for refused commands too. The copy dies when this function returns, so the callback
  // must not keep pointers into it.
  if (inspect) inspect(copy.target());
  return r;
}

// The cast to an unsigned index lets one comparison catch values past the end and negative ones
// alike.
std::string_view reason_name(Reason reason) noexcept {
  const auto i = static_cast<std::size_t>(reason);
  return i < kReasonNames.size() ? kReasonNames[i] : std::string_view{"unknown"};
}

std::string_view rule_lock_name(RuleLock lock) noexcept {
  const auto i = static_cast<std::size_t>(lock);
  return i < kRuleLockNames.size() ? kRuleLockNames[i] : std::string_view{"unknown"};
}

// ---- the copy of a target ----

namespace {

// Finds hooks that the network's own rules carry in addition to those of the target's rules. If
// both are the same object the result is null, so the constructor does not mute it a second time.
// Without a network in the target, the city's network is looked at.
ModHooks* net_hooks(const Target& live) noexcept {
  const transport::Network* net = live.net;
  if (net == nullptr && live.city != nullptr) net = live.city->net;
  if (net == nullptr) return nullptr;
  const ModHooks* rules_hooks = live.rules != nullptr ? live.rules->hooks : nullptr;
  return net->rules.hooks != rules_hooks ? net->rules.hooks : nullptr;
}

}  // namespace

// Copies whatever the target has and then redirects the pointers, so that a handler run on the
// copy changes these members and not the live game.
TargetCopy::TargetCopy(const Target& live)
    : mute_rules_(live.rules != nullptr ? live.rules->hooks : nullptr),
      state_(live.state != nullptr ? *live.state : GameState{}),
      rules_(live.rules != nullptr ? *live.rules : RuleOptions{}) {
  if (ModHooks* hooks = net_hooks(live); hooks != nullptr) mute_net_.emplace(hooks);
  if (live.net != nullptr) net_.emplace(*live.net);
  if (live.city != nullptr) {
    city_.emplace(*live.city);
    if (net_) {
      // The copied city still points at the live network until this line. Sharing net_ keeps both
      // routes on one copy, so a track change made through target.net is also seen through
      // city->net.
      city_->net = &*net_;
    } else {
      // The live city's network is copied too, so that nothing run on the copy reaches it.
      city_net_.emplace(*live.city->net);
      city_->net = &*city_net_;
    }
    if (live.city->rng != nullptr) {
      // The copy continues from the generator's present position, so a preview draws the numbers
      // that applying the command now would draw, without advancing the live sequence.
      rng_ = *live.city->rng;
      rng_.set_trace(nullptr);  // the live trace records the live game's draws only
      city_->rng = &rng_;
    } else {
      city_->rng = nullptr;
    }
  }
  if (live.controls != nullptr) controls_ = *live.controls;

  // These pointers lead into this object's own members, so the target is valid only while the
  // object lives. Null network, city and controls stay null, which makes a handler refuse on the
  // copy for the same missing part as on the live target.
  target_.state = &state_;
  target_.rules = &rules_;
  target_.net = net_ ? &*net_ : nullptr;
  target_.city = city_ ? &*city_ : nullptr;
  target_.controls = live.controls != nullptr ? &controls_ : nullptr;
  // Points at the same rules_ as target_.rules, so an edited rule is at once visible to code that
  // reads the rules.
  target_.edit_rules = live.edit_rules != nullptr ? &rules_ : nullptr;
}

// ---- translations ----

Result from_transport(const transport::ActionResult& result, bool bus) noexcept {
  using transport::Refusal;
  // The slot is passed on even with a refusal, but the amount is cleared, so a refused action
  // reports no money. `bus` changes just two messages: for no_vehicle, for instance, the pair is
  // (35, 71) with a bus and (35, 70) without.
  Result r;
  r.amount = result.amount;
  r.index = result.slot;
  if (result.refusal == Refusal::none) return r;
  r.amount = 0;
  const auto set = [&r](Reason reason, std::int32_t a, std::int32_t b) {
    r.reason = reason;
    r.message_a = a;
    r.message_b = b;
  };
  switch (result.refusal) {
    case Refusal::none: break;
    case Refusal::invalid_argument: set(Reason::invalid_argument, 0, 0); break;
    case Refusal::cannot_afford: set(Reason::cannot_afford, 0, 12); break;
    case Refusal::slot_occupied: set(Reason::slot_occupied, 25, 60); break;
    case Refusal::slot_empty: set(Reason::slot_empty, 0, 61); break;
    case Refusal::on_map: set(Reason::on_map, 22, 62); break;
    case Refusal::slope_or_switch: set(Reason::slope_or_switch, 0, bus ? 56 : 55); break;
    case Refusal::wrong_piece: set(Reason::wrong_piece, 0, 57); break;
    case Refusal::cell_occupied: set(Reason::cell_occupied, 0, 60); break;
    case Refusal::layout_failed: set(Reason::layout_failed, 22, 57); break;
    case Refusal::no_vehicle: set(Reason::no_vehicle, 35, bus ? 71 : 70); break;
    case Refusal::bus_in_train_tool: set(Reason::bus_in_train_tool, 0, 67); break;
    case Refusal::train_in_bus_tool: set(Reason::train_in_bus_tool, 0, 66); break;
    case Refusal::project_train: set(Reason::project_train, 0, 84); break;
    case Refusal::stage_refused: set(Reason::stage_refused, 0, 0); break;
    case Refusal::catalogue_full: set(Reason::catalogue_full, 35, 209); break;
    case Refusal::rebuild_failed: set(Reason::rebuild_failed, 0, 0); break;
    case Refusal::no_track: set(Reason::no_track, 0, 63); break;
    // A refusal without a case of its own still comes out as a refusal, never as success.
    default: set(Reason::invalid_argument, 0, 0); break;
  }
  return r;
}

// The order of the tests decides the reason: lack of cash wins over any message, and the pair (35,
// 209) has to be tested before 35 alone, which would otherwise take it.
Result from_building(const city::BuildingResult& result, city::City& city, GameState& state, bool free) {
  Result r;
  r.message_a = result.message.a;
  r.message_b = result.message.b;
  r.code = result.code;
  r.amount = result.booked;
  r.index = result.subsidiary;
  // Nothing was booked, so the amount would be 0; the price is reported instead. With land 300 and
  // build 1200 the caller gets 1500. A nonzero code or booked amount leaves the amount alone.
  const auto unpaid_price = [&] {
    if (result.code == 0 && result.booked == 0) {
      r.amount = static_cast<std::int32_t>(std::int64_t{result.land} + result.build);
    }
  };
  if (result.refused_cash) {
    r.reason = Reason::cannot_afford;
    r.message_b = 12;
    unpaid_price();
  } else if (r.message_a == 35 && r.message_b == 209) {
    r.reason = Reason::catalogue_full;
    unpaid_price();
  } else if (r.message_a == 35) {
    r.reason = result.code != 0 ? Reason::building_refused : Reason::none;
  } else if (r.message_a == 20 && r.message_b == 37) {
    r.reason = Reason::no_materials;
    unpaid_price();
  } else {
    r.reason = result.code != 0 ? Reason::building_refused : Reason::none;
  }
  // Free placement raises no news. Otherwise the loop runs through the whole list, and one event
  // that returns nonzero is enough to set the flag.
  if (!free) {
    for (const int n : result.news) {
      if (city::news_event(city, state, n) != 0) r.news = true;
    }
  }
  return r;
}

// `invalid` leaves the switch and shares the final return with values that have no case.
Result from_trade(city::TradeResult result) noexcept {
  switch (result) {
    case city::TradeResult::ok: return refused(Reason::none);
    case city::TradeResult::closed: return refused(Reason::market_closed);
    case city::TradeResult::over_volume: return refused(Reason::over_volume);
    case city::TradeResult::no_cash: return refused(Reason::no_cash);
    case city::TradeResult::over_held: return refused(Reason::over_held);
    case city::TradeResult::invalid: break;
  }
  return refused(Reason::invalid_argument);
}

// Success is read from the city's news counter: true means that the counter moved during the call.
// Without a city the answer is just false, so a project can still start on a target that has none.
bool hgv_news(const Target& target, int number) {
  if (target.city == nullptr || target.state == nullptr) {
    VLK_LOG_WARN("cmd", "super project news {:#x} skipped: no city model attached", number);
    return false;
  }
  const std::uint64_t before = target.city->state.counters.news;
  city::news_event(*target.city, *target.state, number);
  return target.city->state.counters.news != before;
}

// All checks come before the first write, so a refused name leaves the field as it was.
bool write_name(std::span<std::uint8_t, 18> field, const NameText& name) {
  if (name.length < 1 || name.length > NameText::kMaxLength) return false;
  const std::string text = name_text(name);
  for (const char c : text) {
    // Plain char may be signed; the cast makes bytes from 128 up compare as large values, so they
    // are refused. 'z' (122) is the last character accepted, '{' (123) is not.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte > 122) return false;
  }
  std::size_t i = 0;
  for (; i < text.size(); ++i) field[i] = static_cast<std::uint8_t>(text[i]);
  // The rest is zeroed so that no tail of a longer old name remains: "Bonn" fills 4 bytes and
  // clears 14.
  for (; i < field.size(); ++i) field[i] = 0;
  return true;
}

// ---- rule lock ----

RuleLock rule_lock(const SetRule& change, const Target& target) {
  // An unknown option or a missing state or rules yields `none`, which here means only that no
  // lock was found, not that the change is valid.
  const OptionInfo* row = find_option_key(change.option);
  if (row == nullptr || target.rules == nullptr || target.state == nullptr) return RuleLock::none;
  const RuleOptions& now = *target.rules;
  const GameState& state = *target.state;

  // The locks are judged on the rules as they would be after the change. A value out of range,
  // such as 2 for a switch, leaves `next` equal to the present rules.
  RuleOptions next = now;
  if (row->is_switch()) {
    if (change.value == 0 || change.value == 1) row->flag(next) = change.value == 1;
  } else if (change.value >= row->min && change.value <= row->max) {
    row->number(next) = change.value;
  }

  const auto lock = static_cast<RuleLock>(option_mid_game(row->id));
  switch (lock) {
    // These three lock whatever the value is, even if it equals the present one. The cases below
    // lock only when the game already depends on the option.
    case RuleLock::new_game_only:
    case RuleLock::random_source:
    case RuleLock::price_base: return lock;
    case RuleLock::catalogue_extended:
      // Only rules that leave the option off can lock, and only once the map is extended;
      // switching it on passes.
      if (!next.tweak.unlimited_catalogue && target.net != nullptr && target.net->map.extended()) return lock;
      break;
    case RuleLock::project_planned:
      // A project locks the rule while its state is 0 and its level is 0 or more; one in another
      // state no longer does.
      for (const SuperProject& p : state.super_projects) {
        if (p.state == 0 && p.level >= 0) return lock;
      }
      break;
    case RuleLock::free_placed:
      if (!next.tweak.free_building_placement && target.net != nullptr && target.net->map.has_piece_entries()) {
        return lock;
      }
      break;
    case RuleLock::over_limit:
      // Ports, airports and buses share this lock, and all three are tested whichever of their
      // options is changed. Parts the target lacks are skipped.
      if (target.city != nullptr) {
        if (!next.tweak.more_ports && city::ports_over_limit(*target.city, state)) return lock;
        if (!next.tweak.more_airports && city::airports_over_limit(*target.city)) return lock;
      }
      if (!next.tweak.more_buses && target.net != nullptr && target.net->extra_buses_used()) return lock;
      break;
    case RuleLock::none:
    case RuleLock::money_over_cap: break;
  }

  // Reached by every option that broke out of the switch, since the cap is worked out from the
  // rules as a whole. If it falls from 3000 to 2000, cash of 2500 locks the change and 1500 does
  // not; a higher cap never locks.
  if (next.cash_max() < now.cash_max() && state.cash > next.cash_max()) return RuleLock::money_over_cap;
  // Going back to 32-bit cash is tested separately, because the money may not fit even where the
  // cap did not fall.
  if (now.tweak.cash_64bit && !next.tweak.cash_64bit && !state.money_fits_i32()) return RuleLock::money_over_cap;
  return RuleLock::none;
}

}  // namespace vlk::sim::cmd
