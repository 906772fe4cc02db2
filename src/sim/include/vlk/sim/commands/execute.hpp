#pragma once
// Executing player commands. `apply` runs one `Command` on a `Target` (the live game) and logs
// it; `validate` runs it on a private copy of the target and throws the copy away; `preview`
// does the same and shows the changed copy to a callback first. A command never throws for bad
// input: every outcome is a `Result`, whose `Reason` says why a command was refused.
//
// The second half of this header holds what the command handlers share: the free-of-charge
// bracket, the translations of the transport, city and share-market answers into a `Result`,
// the super-project news, the name writer and the target copy.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/market.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/vehicles.hpp>

namespace vlk::sim::cmd {

// The game controls that commands change; owned by the simulation.
struct Controls {
  std::int32_t speed = 40;  // 0..80
  bool paused = false;
  // The player's total of held shares when the stock market last opened, kept until it closes:
  // a close compares with it, so a closing record cannot claim sales that never happened.
  std::optional<std::int32_t> shares_at_open;
  bool operator==(const Controls&) const = default;
};

// What a command works on; nothing is owned. `state` and `rules` are required; a command that
// needs one of the other parts refuses with `unavailable` when it is missing. The simulation
// passes its own rules both as `rules` and as `edit_rules`.
struct Target {
  GameState* state = nullptr;
  const RuleOptions* rules = nullptr;
  transport::Network* net = nullptr;
  city::City* city = nullptr;
  Controls* controls = nullptr;
  RuleOptions* edit_rules = nullptr;  // what a rule change writes
};

enum class Reason : std::uint8_t {
  none = 0,
  invalid_argument = 1,
  unavailable = 2,
  not_specified = 3,
  no_early_repayment = 4,
  bank_closed = 5,
  rich = 6,
  amount_zero = 7,
  no_loan_slot = 8,
  over_limit = 9,
  cannot_afford = 10,
  slot_occupied = 11,
  slot_empty = 12,
  on_map = 13,
  slope_or_switch = 14,
  wrong_piece = 15,
  cell_occupied = 16,
  layout_failed = 17,
  no_vehicle = 18,
  bus_in_train_tool = 19,
  train_in_bus_tool = 20,
  project_train = 21,
  stage_refused = 22,
  catalogue_full = 23,
  rebuild_failed = 24,
  start_refused = 25,
  position_refused = 26,
  record_failed = 27,
  market_closed = 28,
  over_volume = 29,
  no_cash = 30,
  over_held = 31,
  building_refused = 32,
  no_materials = 33,
  no_ground = 34,
  subsidiary_table_full = 35,
  category_refused = 36,
  none_owned = 37,
  sales_limit = 38,
  under_construction = 39,
  no_effect = 40,
  schedule_refused = 41,
  rules_classic = 42,
  unknown_option = 43,
  option_value = 44,
  rule_locked = 45,
  no_track = 46,
  replay_locked = 47,
  no_goods_room = 48,
};

// The outcome of one command. A refusal has every field 0 except `reason` and `index` -1 unless
// its handler says otherwise; `message_a`/`message_b` are the DOS game's message pair (both 0:
// no message).
struct Result {
  Reason reason = Reason::none;
  std::int32_t message_a = 0;
  std::int32_t message_b = 0;
  std::int32_t code = 0;
  std::int32_t amount = 0;
  std::int32_t index = -1;
  std::int32_t price = 0;
  bool news = false;
  bool operator==(const Result&) const = default;
};

// Why a rule option may not change in the running game now. The values equal `MidGame`'s.
enum class RuleLock : std::uint8_t {
  none = 0,
  new_game_only = 1,
  random_source = 2,
  price_base = 3,
  catalogue_extended = 4,
  project_planned = 5,
  money_over_cap = 6,
  free_placed = 7,
  over_limit = 8,
};

// Executes the command on the target itself and logs it.
Result apply(const Command& command, const Target& target, bool free);
// Runs the command on a private copy of the target; the target is never changed.
Result validate(const Command& command, const Target& target, bool free);
// Like `validate`, and calls `inspect` (when non-empty) with the copy's target after the command,
// whether it succeeded or not. The copy lives only during the call.
Result preview(const Command& command, const Target& target, bool free,
               const std::function<void(const Target&)>& inspect);

// The reason's name ("ok" for none); "unknown" for a value outside the enumeration.
std::string_view reason_name(Reason reason) noexcept;
// Why the rule change may not happen in the target's game now (`none` when it may, and for an
// unknown option or a target without state or rules: the rule command reports those itself).
RuleLock rule_lock(const SetRule& change, const Target& target);
// The lock's name; "unknown" for a value outside the enumeration.
std::string_view rule_lock_name(RuleLock lock) noexcept;

// ---- shared by the command handlers ----

// The plain refusal: every field 0, `index` -1.
constexpr Result refused(Reason reason) noexcept {
  Result r;
  r.reason = reason;
  return r;
}

// The cash a free command is given for its call.
inline constexpr std::int64_t kFreeCash = 2'000'000'000;

// Runs `body` free of charge when `free` is set: the cash, the income and expense tables and the
// five single counters are saved, the company gets kFreeCash, and everything saved is restored
// afterwards (also when the body throws). What the body changed elsewhere (the vehicle, share or
// subsidiary that changed hands) stays changed.
template <typename Body>
decltype(auto) with_money(GameState& state, bool free, Body&& body) {
  if (!free) return std::forward<Body>(body)();
  struct Restore {
    GameState& state;
    std::int64_t cash;
    Counters32 income;
    Counters32 expense;
    std::array<std::int32_t, 5> single;
    ~Restore() {
      state.cash = cash;
      state.income = income;
      state.expense = expense;
      state.sales_gain = single[0];
      state.interest_income = single[1];
      state.expense_misc = single[2];
      state.expense_fees = single[3];
      state.expense_loan_interest = single[4];
    }
  };
  const Restore restore{state,
                        state.cash,
                        state.income,
                        state.expense,
                        {state.sales_gain, state.interest_income, state.expense_misc, state.expense_fees,
                         state.expense_loan_interest}};
  state.cash = kFreeCash;
  return std::forward<Body>(body)();
}

// A transport tool's answer: the amount and slot kept on success; on a refusal the amount is 0,
// `index` stays the slot and the reason and message follow the refusal (`bus` picks the bus
// variant of two messages).
Result from_transport(const transport::ActionResult& result, bool bus) noexcept;
// A building tool's answer; raises the answer's news through the city when not free.
Result from_building(const city::BuildingResult& result, city::City& city, GameState& state, bool free);
// A share trade's answer; `index` -1 (the share handlers set it).
Result from_trade(city::TradeResult result) noexcept;
// Raises super-project news `number` through the target's city; whether a news event was raised.
// Without a city nothing is raised (logged at warn).
bool hgv_news(const Target& target, int number);
// Writes the name into an 18-byte field: its bytes, then zeros. Refuses (false, field unchanged)
// a length outside 1..17 or a byte outside 32..122.
bool write_name(std::span<std::uint8_t, 18> field, const NameText& name);

// A complete private copy of a target's game (state, rules, network, city, generator, controls)
// and a target over it that never points at the original's objects. The copy shares only the mod
// hooks of the rules, and keeps them (and the network's) muted while it lives, so nothing run on
// the copy queues events into the live game. The target points into the object: it is neither
// copied nor moved.
class TargetCopy {
 public:
  explicit TargetCopy(const Target& live);
  TargetCopy(const TargetCopy&) = delete;
  TargetCopy& operator=(const TargetCopy&) = delete;

  const Target& target() const noexcept { return target_; }

 private:
  ModHooks::Mute mute_rules_;
  std::optional<ModHooks::Mute> mute_net_;
  GameState state_;
  RuleOptions rules_;
  std::optional<transport::Network> net_;
  // A target with a city but no network: the copy of the network the city lives on.
  std::optional<transport::Network> city_net_;
  std::optional<city::City> city_;
  Rng rng_{1, TermSource::game_clock};
  Controls controls_;
  Target target_;
};

}  // namespace vlk::sim::cmd
