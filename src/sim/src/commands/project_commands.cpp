#include "project_commands.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>

#include <vlk/core/log.hpp>
#include <vlk/sim/city/build_over.hpp>
#include <vlk/sim/city/land_tool.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/transport/super_projects.hpp>
#include <vlk/sim/transport/vehicles.hpp>

namespace vlk::sim::cmd {
namespace {

// How a project is priced: the cost fix and the currency of the network's rules; a target without
// a network prices as the DM edition without the fix.
struct Pricing {
  bool wide = false;
  Currency currency = Currency::dm;
};

Pricing pricing_of(const Target& target) noexcept {
  if (target.net == nullptr) return {};
  const RuleOptions& rules = target.net->rules;
  return {rules.fix.super_project_cost, currency_rules(rules.params.currency).id};
}

bool flag_value(std::int32_t v) noexcept { return v == 0 || v == 1; }

// The news that the high-speed project's window shows for its state (started, finished).
constexpr int kNewsStarted = 45;
constexpr int kNewsFinished = 85;

Result not_here() {
  Result r = refused(Reason::position_refused);
  r.message_a = 22;
  r.message_b = 57;
  return r;
}

std::int32_t saturated(std::int64_t v) noexcept {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A project 0 or 1 with a build-over switch that fits the call: `unavailable` when the switch
// needs a city the target lacks.
std::optional<Result> build_over_refusal(std::int32_t build_over, const Target& target, bool free) {
  if (!flag_value(build_over) || (build_over == 1 && free)) return refused(Reason::invalid_argument);
  if (build_over == 1 && target.city == nullptr) return refused(Reason::unavailable);
  return std::nullopt;
}

}  // namespace

// Opening the window of the high-speed project raises the news of its state once it has started.
Result run(const SuperProjectOpen& command, const Target& target, bool) {
  if (!flag_value(command.project)) return refused(Reason::invalid_argument);
  const std::int16_t s = target.state->super_projects[static_cast<std::size_t>(command.project)].state;
  Result r;
  if (command.project == 0 && (s == 1 || s == 2)) r.news = hgv_news(target, s == 1 ? kNewsStarted : kNewsFinished);
  r.code = s;
  return r;
}

// Sets the direction and, given a pick point, plans the line from it. With build over, the line's
// town buildings are taken as bought: the level is judged on a copy of the network with them
// cleared, and the price includes the buy-out.
Result run(const SuperProjectPick& command, const Target& target, bool free) {
  if (target.net == nullptr) return refused(Reason::unavailable);
  if (!flag_value(command.project) || !flag_value(command.flag)) return refused(Reason::invalid_argument);
  if (command.x >= 0 && !transport::valid_pick_point(command.flag, command.x, command.y)) {
    return refused(Reason::invalid_argument);
  }
  if (const std::optional<Result> r = build_over_refusal(command.build_over, target, free)) return *r;
  GameState& state = *target.state;
  if (!transport::project_set_direction(state, command.project, command.flag)) return refused(Reason::no_effect);
  if (command.x < 0) return Result{};

  std::optional<transport::Network> cleared;
  bool bought = false;
  std::int32_t buy_out = 0;
  if (command.build_over == 1) {
    const city::LineBuyOut line = city::project_line_buy_out(*target.city, state, command.flag, command.x, command.y);
    if (!line.replaced.empty()) {
      cleared.emplace(*target.net);
      city::clear_bought(cleared->map, line.replaced);
    }
    bought = !line.empty();
    buy_out = line.total;
  }
  const transport::PickResult pick =
      transport::project_pick(*target.net, state, command.project, command.x, command.y, cleared ? &*cleared : nullptr);
  if (!pick.accepted) {
    Result r = refused(Reason::position_refused);
    r.message_a = pick.message.a;
    r.message_b = pick.message.b;
    return r;
  }
  const Pricing p = pricing_of(target);
  const SuperProject& record = state.super_projects[static_cast<std::size_t>(command.project)];
  const std::int32_t total = transport::project_total(command.project, record, p.wide, p.currency);
  const std::optional<std::int32_t> price = transport::project_charge(total, p.wide, bought, buy_out);
  Result r;
  r.amount = price ? *price : saturated(std::int64_t{total} + buy_out);
  r.code = record.level;
  return r;
}

// Accepts the picked project: charges it (with build over, buys out the line's town buildings and
// land), starts it and raises its news. The editor (free) starts it without charging, and is told
// the price all the same.
Result run(const SuperProjectStart& command, const Target& target, bool free) {
  if (!flag_value(command.project)) return refused(Reason::invalid_argument);
  if (const std::optional<Result> r = build_over_refusal(command.build_over, target, free)) return *r;
  GameState& state = *target.state;
  const Pricing p = pricing_of(target);
  const transport::AcceptPlan plan = transport::project_accept_plan(state, command.project, p.wide, p.currency);
  if (plan.step == transport::AcceptStep::ignored) return refused(Reason::no_effect);
  if (plan.step == transport::AcceptStep::duplicate) return not_here();

  SuperProject& record = state.super_projects[static_cast<std::size_t>(command.project)];
  std::optional<city::LineBuyOut> line;
  if (command.build_over == 1 && record.level >= 1) {
    line = city::project_line_buy_out(*target.city, state, record.flag, record.px, record.py);
  }
  const bool bought = line && !line->empty();
  const std::int32_t buy_out = line ? line->total : 0;
  const std::optional<std::int32_t> price = transport::project_charge(plan.total, p.wide, bought, buy_out);
  if (!price) {
    VLK_LOG_WARN("cmd",
                 "super project {} ACCEPT refused: total {} (cost fix {}) with buy-out {} of {} building(s) and {} "
                 "land cell(s) would credit the cash",
                 command.project, plan.total, p.wide, buy_out, line ? line->replaced.size() : std::size_t{0},
                 line ? line->land.cells.size() : std::size_t{0});
    return not_here();
  }
  if (free) {
    if (record.level < 1) return not_here();
  } else {
    if (!transport::can_afford(state, *price)) {
      Result r = refused(Reason::cannot_afford);
      r.message_b = 12;
      return r;
    }
    if (record.level < 1) return not_here();
    economy::book_expense(state, Category::trains, plan.total);
  }
  if (line) {
    if (!line->replaced.empty()) city::book_bought(state, line->replaced);
    if (bought) {
      city::book_land(state, line->land.price);
      city::apply_buy_out(target.city->net->map, *line);
      target.city->state.sp_build_over_used = true;
      VLK_LOG_INFO("cmd",
                   "super project {} ACCEPT with build over: {} building(s) bought, purchase {}, removal {}; {} "
                   "land cell(s), {}",
                   command.project, line->replaced.size(), line->purchase, line->removal, line->land.cells.size(),
                   line->land.price);
    }
  }
  record.state = 1;
  Result r;
  if (command.project == 0) r.news = hgv_news(target, kNewsStarted);
  r.amount = *price;
  r.index = command.project;
  return r;
}

}  // namespace vlk::sim::cmd
