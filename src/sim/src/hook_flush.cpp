// The flush of queued mod hook events and the effects the mods answer with. Mods never change the
// game themselves: each handler hands over a list of effects, which is checked as a whole before
// any of it is applied, so a refused list needs no undo. Events that effects emit or cause are
// handled in the same flush, breadth-first, under a depth limit and a cap on the flush's length,
// so that no mod can keep a tick from ending.
#include <vlk/sim/hooks.hpp>

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/news.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/transport/network.hpp>

namespace vlk::sim::hooks {
namespace {

// Mod ids, event names and message keys come from mod scripts: they reach log lines and refusal
// texts only escaped and cut to this many bytes.
constexpr std::size_t kShownBytes = 200;

std::string shown(std::string_view text) { return log::untrusted(text, kShownBytes); }

constexpr std::size_t kStationSites = 60;
constexpr std::size_t kGrowthStat = 4;  // byte offset of a site's growth budget in its record

// Whether `value` lies in lo..hi; a negative value fails every range that starts at 0 or 1.
constexpr bool within(std::int64_t value, std::int64_t lo, std::int64_t hi) noexcept {
  return value >= lo && value <= hi;
}

bool valid_event_name(std::string_view name, std::string_view mod) noexcept {
  return name.size() <= kMaxEventName && name.size() > mod.size() + 1 && name.starts_with(mod) &&
         name[mod.size()] == '.';
}

// The stop table and record of a growth site.
struct Site {
  transport::StopTable* table;
  std::size_t record;
  const char* what;
};

Site site_of(transport::Network& net, std::int64_t site) noexcept {
  const auto s = static_cast<std::size_t>(site);
  if (s < kStationSites) return {&net.stations, s, "station"};
  return {&net.bus_stops, s - kStationSites, "bus stop"};
}

// The check of one effect: empty when it may be applied, else the refusal text.
std::string check(const Effect& e, std::string_view mod, unsigned depth, const EffectTargets& targets) {
  const auto& a = e.args;
  switch (e.kind) {
    case EffectKind::book:
      if (!within(a[0], 0, 2)) return fmt::format("book: category {} not 0..2", a[0]);
      if (!within(a[1], 0, 1)) return fmt::format("book: kind {} not 0 (income) / 1 (expense)", a[1]);
      if (!within(a[2], 0, kMaxBooked)) return fmt::format("book: amount {} outside 0..{}", a[2], kMaxBooked);
      return {};
    case EffectKind::set_economy_index:
      if (!within(a[0], std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()))
        return fmt::format("set_economy_index: {} not an i32", a[0]);
      return {};
    case EffectKind::set_bank_closed:
      if (!within(a[0], 0, 1)) return fmt::format("set_bank_closed: {} not 0 / 1", a[0]);
      return {};
    case EffectKind::emit:
      if (!valid_event_name(e.name, mod))
        return fmt::format("emit: event name '{}' must be '{}.<name>' (at most {} characters)", shown(e.name),
                           shown(mod), kMaxEventName);
      if (depth + 1 > kMaxEmitDepth)
        return fmt::format("emit: '{}' exceeds the emit depth {} of one flush; dropped", shown(e.name), kMaxEmitDepth);
      return {};
    case EffectKind::message:
      if (e.name.empty() || e.name.size() > kMaxMessageKey)
        return fmt::format("message: text key '{}' must have 1..{} characters", shown(e.name), kMaxMessageKey);
      return {};
    case EffectKind::news_fire:
      if (!within(a[0], 1, kMaxNewsId)) return fmt::format("news_fire: news id {} outside 1..{}", a[0], kMaxNewsId);
      if (targets.city == nullptr) return "news_fire: no city model attached";
      return {};
    case EffectKind::growth_budget: {
      if (!within(a[0], 0, kGrowthSites - 1))
        return fmt::format("growth_budget: site {} outside 0..{}", a[0], kGrowthSites - 1);
      if (!within(a[1], -kMaxGrowthChange, kMaxGrowthChange))
        return fmt::format("growth_budget: amount {} outside -{}..{}", a[1], kMaxGrowthChange, kMaxGrowthChange);
      if (targets.net == nullptr) return "growth_budget: no transport network attached";
      const Site site = site_of(*targets.net, a[0]);
      if (site.record >= site.table->count() || !site.table->active(site.record))
        return fmt::format("growth_budget: site {} has no {}", a[0], site.what);
      return {};
    }
  }
  return fmt::format("unknown effect kind {}", static_cast<unsigned>(e.kind));
}

// The limits of the whole list; empty when they hold.
std::string check_list(std::span<const Effect> effects) {
  const auto count = [&](EffectKind kind) {
    return static_cast<std::size_t>(
        std::count_if(effects.begin(), effects.end(), [kind](const Effect& e) { return e.kind == kind; }));
  };
  if (const std::size_t emits = count(EffectKind::emit); emits > kMaxEmitsPerCall)
    return fmt::format("{} emits in one handler call, at most {}", emits, kMaxEmitsPerCall);
  if (const std::size_t messages = count(EffectKind::message); messages > kMaxMessagesPerCall)
    return fmt::format("{} messages in one handler call, at most {}", messages, kMaxMessagesPerCall);
  return {};
}

// A line for each applied effect is a trace line: a round applies thousands of effects, and the
// ring of recent lines formats every debug line whatever the log file's level.
void apply(const Effect& e, GameState& state, const RuleOptions& rules, std::string_view mod, unsigned depth,
           std::vector<HookEvent>& emitted, const EffectTargets& targets) {
  const auto& a = e.args;
  switch (e.kind) {
    case EffectKind::book: {
      const auto category = static_cast<Category>(a[0]);
      const auto amount = static_cast<std::int32_t>(a[2]);
      if (a[1] == 1)
        economy::book_expense(state, category, amount);
      else
        economy::book_income(state, category, amount);
      VLK_LOG_TRACE("mods", "effect by {}: book {} {} cat {} -> cash {}", shown(mod), a[1] == 1 ? "expense" : "income",
                    amount, a[0], state.cash);
      break;
    }
    case EffectKind::set_economy_index: {
      const std::int16_t before = state.economy_index;
      const std::int64_t wished = a[0];
      state.economy_index = static_cast<std::int16_t>(
          std::clamp<std::int64_t>(wished, rules.params.index_min, rules.params.index_max));
      VLK_LOG_TRACE("mods", "effect by {}: economy index {} -> {} (asked {})", shown(mod), before, state.economy_index,
                    wished);
      break;
    }
    case EffectKind::set_bank_closed: {
      const bool before = state.flag_bank_closed;
      state.flag_bank_closed = a[0] != 0;
      VLK_LOG_TRACE("mods", "effect by {}: bank closed {} -> {}", shown(mod), before, state.flag_bank_closed);
      break;
    }
    case EffectKind::emit: {
      HookEvent event;
      event.id = HookId::mod_event;
      event.args = a;
      event.name = e.name;
      event.depth = depth + 1;
      VLK_LOG_TRACE("mods", "effect by {}: emit {} ({}, {}, {}, {}) depth {}", shown(mod), shown(e.name), a[0], a[1],
                    a[2], a[3], event.depth);
      emitted.push_back(std::move(event));
      break;
    }
    case EffectKind::message: {
      VLK_LOG_TRACE("mods", "effect by {}: message '{}' ({}, {}, {}, {}){}", shown(mod), shown(e.name), a[0], a[1],
                    a[2], a[3], targets.messages == nullptr ? " dropped: no outbox" : "");
      if (targets.messages == nullptr) break;
      std::vector<ModMessage>& outbox = *targets.messages;
      if (outbox.size() >= kMaxWaitingMessages) {
        VLK_LOG_WARN("mods", "effect by {}: message '{}' dropped: {} messages already wait for the player", shown(mod),
                     shown(e.name), outbox.size());
        break;
      }
      outbox.push_back(ModMessage{std::string(mod), e.name, a});
      break;
    }
    case EffectKind::news_fire: {
      const int fired = city::news_event(*targets.city, state, static_cast<int>(a[0]));
      VLK_LOG_TRACE("mods", "effect by {}: news {} -> fired {}", shown(mod), a[0], fired);
      break;
    }
    case EffectKind::growth_budget: {
      const Site site = site_of(*targets.net, a[0]);
      const std::uint16_t before = site.table->stat(site.record, kGrowthStat);
      const auto after = static_cast<std::uint16_t>(std::clamp<std::int64_t>(before + a[1], 0, kMaxGrowthBudget));
      site.table->set_stat(site.record, kGrowthStat, after);
      VLK_LOG_TRACE("mods", "effect by {}: growth budget of site {} {} -> {}", shown(mod), a[0], before, after);
      break;
    }
  }
}

}  // namespace

bool apply_effects(GameState& state, const RuleOptions& rules, std::string_view mod, std::span<const Effect> effects,
                   unsigned depth, std::vector<HookEvent>& emitted, std::string& error, const EffectTargets& targets) {
  if (effects.size() > kMaxEffectsPerCall) {
    error = fmt::format("{} effects in one handler call, at most {}", effects.size(), kMaxEffectsPerCall);
    return false;
  }
  if (effects.empty()) return true;
  if (std::string problem = check_list(effects); !problem.empty()) {
    error = std::move(problem);
    return false;
  }
  for (const Effect& e : effects) {
    if (std::string problem = check(e, mod, depth, targets); !problem.empty()) {
      error = std::move(problem);
      return false;
    }
  }
  for (const Effect& e : effects) apply(e, state, rules, mod, depth, emitted, targets);
  return true;
}

bool Applier::commit(std::string_view mod, std::span<const Effect> effects, std::string& error) {
  return apply_effects(*state_, *rules_, mod, effects, depth_, *emitted_, error, targets_);
}

std::size_t flush(ModHooks& hooks, GameState& state, const RuleOptions& rules, const EffectTargets& targets) {
  std::vector<HookEvent> work = hooks.take_queue();
  for (std::size_t i = 0; i < work.size(); ++i) work[i].chain = static_cast<std::uint32_t>(i + 1);
  hooks.begin_flush();
  std::vector<HookEvent> emitted;
  EffectTargets to = targets;
  if (to.messages == nullptr) to.messages = &hooks.message_outbox();
  Applier applier(state, rules, emitted, to);

  bool capped = false;      // the cap's error line is written once per flush
  bool too_deep = false;    // and so is the depth limit's for caused events
  // Appends an emitted or caused event while the list has room.
  const auto append = [&](HookEvent&& event) {
    if (work.size() < kMaxFlushEvents) {
      work.push_back(std::move(event));
      return;
    }
    hooks.count_dropped_event();
    if (capped) return;
    capped = true;
    VLK_LOG_ERROR("mods", "flush: mod event '{}' and later emits dropped: {} events in one flush ({}-{}-{} {}:00)",
                  event.name.empty() ? std::string(to_string(event.id)) : shown(event.name), work.size(), state.year,
                  state.month, state.day, state.hour);
  };

  std::size_t handled = 0;
  for (std::size_t i = 0; i < work.size(); ++i) {
    const HookEvent event = work[i];  // copied: the list may grow and move while the mods run
    applier.set_depth(event.depth);
    hooks.run_event(event, state, applier);
    ++handled;

    for (HookEvent& e : emitted) {
      e.chain = event.chain;
      append(std::move(e));
    }
    emitted.clear();

    // What the effects caused in the simulation (the news a news_fire fired, ...) counts as one
    // step deeper than the event that caused it, so that a handler answering its own event's
    // consequence cannot run forever.
    for (HookEvent& caused : hooks.take_queue()) {
      caused.depth = event.depth + 1;
      caused.chain = event.chain;
      if (caused.depth > kMaxEmitDepth) {
        if (!too_deep) {
          too_deep = true;
          VLK_LOG_ERROR("mods",
                        "flush: event '{}' caused at depth {} dropped: beyond the emit depth {} of one flush "
                        "({}-{}-{} {}:00)",
                        to_string(caused.id), caused.depth, kMaxEmitDepth, state.year, state.month, state.day,
                        state.hour);
        }
        continue;
      }
      append(std::move(caused));
    }
  }
  VLK_LOG_TRACE("mods", "flush: {} events ({}-{}-{} {}:{:03})", handled, state.year, state.month, state.day,
                state.hour, state.sub_tick);
  return handled;
}

}  // namespace vlk::sim::hooks
