#pragma once
// The simulation's side of mod hooks: the catalogue of hook points, the subscription mask, the
// queue of hook events (with muting for previews), the guarded filter call and the effect types
// the driver applies. The mod runtime implements ModHooks; the simulation knows only this class.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/sim/game_state.hpp>

namespace vlk::sim {

namespace transport {
class Network;
}
namespace city {
class City;
}
struct RuleOptions;

enum class HookKind : std::uint8_t { filter = 0, event = 1 };

enum class HookId : std::uint8_t {
  time_hour = 0,
  time_day,
  time_week,
  time_month,
  time_fiscal_year,
  time_season,
  economy_tax_due,
  economy_tax_pay,
  economy_tax_paid,
  economy_bank_open,
  economy_bank_rate,
  economy_bank_limit,
  economy_loan_taken,
  economy_loan_repaid,
  economy_loan_reminder,
  economy_deposit_interest,
  economy_dividend_rate,
  economy_interest_paid,
  economy_dividends_paid,
  economy_annual_report,
  economy_milestone,
  economy_monthly_result,
  game_end_check,
  game_won,
  game_lost,
  vehicle_revenue,
  vehicle_running_cost,
  vehicle_arrived,
  vehicle_departed,
  vehicle_blocked,
  vehicle_bought,
  vehicle_sold,
  construction_built,
  construction_removed,
  city_grew,
  market_prices,
  market_weekly,
  market_broker_event,
  news_fire,
  news_fired,
  mod_event,
  construction_price,
};

inline constexpr std::size_t kHookCount = 42;

struct HookInfo {
  HookId id;
  std::string_view name;
  HookKind kind;
  std::array<std::string_view, 4> args;
  std::int64_t min;
  std::int64_t max;
};

struct HookEvent {
  HookId id = HookId::time_hour;
  std::array<std::int64_t, 4> args{};
  std::string name;    // name of a mod-emitted event, else empty
  unsigned depth = 0;  // 0 for events of the simulation
  // Within a flush: the chain of work the event belongs to, numbered from 1 by the queued events
  // that set the chains going; what a handler emits or causes carries the chain of the event it
  // handled. 0 outside a flush (nothing of it is saved).
  std::uint32_t chain = 0;
  bool operator==(const HookEvent&) const = default;
};

struct ModMessage {
  std::string mod;
  std::string key;
  std::array<std::int64_t, 4> args{};
  bool operator==(const ModMessage&) const = default;
};

enum class EffectKind : std::uint8_t {
  book = 0,
  set_economy_index = 1,
  set_bank_closed = 2,
  emit = 3,
  message = 4,
  news_fire = 5,
  growth_budget = 6,
};

// The most effects one handler call may hand over.
inline constexpr std::size_t kMaxEffectsPerCall = 256;

struct Effect {
  EffectKind kind = EffectKind::book;
  std::array<std::int64_t, 4> args{};
  std::string name;
};

// What a flush applies effects to; null `messages` means the hooks' own outbox.
struct EffectTargets {
  transport::Network* net = nullptr;
  city::City* city = nullptr;
  std::vector<ModMessage>* messages = nullptr;
};

class EffectSink {
 public:
  virtual ~EffectSink() = default;
  // Applies one mod's effects for the event being run; false with a text in `error` on refusal.
  virtual bool commit(std::string_view mod, std::span<const Effect> effects, std::string& error) = 0;
};

class ModHooks {
 public:
  virtual ~ModHooks() = default;

  // The value after the subscribed mods' filters; must be deterministic.
  virtual std::int64_t run_filter(HookId id, std::int64_t value, std::span<const std::int64_t> args,
                                  const GameState& state) = 0;
  // Runs the subscribed handlers of the event and hands each mod's effects to the sink.
  virtual void run_event(const HookEvent& event, const GameState& state, EffectSink& sink) = 0;
  // A flush begins: the chains of the events it runs start afresh.
  virtual void begin_flush() {}

  void subscribe(HookId id, bool on) noexcept;
  bool subscribed(HookId id) const noexcept;
  std::uint64_t mask() const noexcept { return mask_; }

  // Appends unless muted.
  void queue(HookEvent event);
  bool pending() const noexcept { return !queue_.empty(); }
  const std::vector<HookEvent>& queued() const noexcept { return queue_; }
  std::vector<HookEvent> take_queue();

  std::vector<ModMessage> take_messages();
  std::vector<ModMessage>& message_outbox() noexcept { return messages_; }

  // Events that flushes dropped because a flush already held kMaxFlushEvents, over the hooks'
  // life (not saved).
  std::uint64_t dropped_events() const noexcept { return dropped_events_; }
  void count_dropped_event() noexcept { ++dropped_events_; }

  void set_verify_filters(bool on) noexcept { verify_filters_ = on; }
  bool verify_filters() const noexcept { return verify_filters_; }
  bool muted() const noexcept { return muted_ > 0; }

  // Mutes the queue while it lives (previews and checks of commands); guards nest.
  class Mute {
   public:
    explicit Mute(ModHooks* hooks) noexcept : hooks_(hooks) {
      if (hooks_ != nullptr) ++hooks_->muted_;
    }
    ~Mute() {
      if (hooks_ != nullptr) --hooks_->muted_;
    }
    Mute(const Mute&) = delete;
    Mute& operator=(const Mute&) = delete;

   private:
    ModHooks* hooks_;
  };

 private:
  std::uint64_t mask_ = 0;
  std::vector<HookEvent> queue_;
  std::vector<ModMessage> messages_;
  std::uint64_t dropped_events_ = 0;
  int muted_ = 0;
  bool verify_filters_ = false;
};

std::span<const HookInfo> hook_catalogue() noexcept;
const HookInfo& hook_info(HookId id) noexcept;
const HookInfo* find_hook(std::string_view name) noexcept;
std::string_view to_string(HookId id) noexcept;

namespace hooks {

// The guarded filter call: a result outside the hook's range, or (when verifying) a result that a
// second call does not repeat, is refused and the vanilla value is used. Callers test first that
// hooks are set and the hook is subscribed.
std::int64_t run_filter(ModHooks& hooks, HookId id, std::int64_t value, std::initializer_list<std::int64_t> args,
                        const GameState& state);
// Queues an event with the first four arguments (missing ones 0), depth 0.
void queue_event(ModHooks& hooks, HookId id, std::initializer_list<std::int64_t> args);
// The hook that mirrors a game event, if any.
std::optional<HookId> hook_of(EventKind kind) noexcept;
// Queues the hook of a game event when it has one and a mod subscribed to it.
void post_event(ModHooks& hooks, const Event& event);

// ---- the flush: queued events through the mods, their effects into the game ----

// Limits of one handler call's effect list (besides kMaxEffectsPerCall).
inline constexpr std::size_t kMaxEmitsPerCall = 16;
inline constexpr std::size_t kMaxMessagesPerCall = 4;
// A handled event of depth d may emit (and cause events) only while d + 1 <= kMaxEmitDepth.
inline constexpr unsigned kMaxEmitDepth = 8;
// A mod event's full name ("<mod id>.<name>") and a message key, in bytes.
inline constexpr std::size_t kMaxEventName = 128;
inline constexpr std::size_t kMaxMessageKey = 64;
// Messages that may wait in an outbox for the player.
inline constexpr std::size_t kMaxWaitingMessages = 32;
// Events that one flush handles at most; further emitted or caused events are dropped.
inline constexpr std::size_t kMaxFlushEvents = 4096;
// Bounds of the effects' arguments.
inline constexpr std::int64_t kMaxBooked = 999'999'999;
inline constexpr std::int64_t kMaxNewsId = 149;
inline constexpr std::int64_t kGrowthSites = 100;  // 0..59 stations, 60..99 bus stops
inline constexpr std::int64_t kMaxGrowthChange = 30'000;
inline constexpr std::int32_t kMaxGrowthBudget = 30'000;

// Checks one handler call's effects as a whole and then applies them in order: true when all
// were applied (or there were none); false with the reason in `error` when the list was refused,
// and then nothing changed. Emitted mod events go to `emitted` with depth `depth` + 1. A null
// `targets.messages` drops message effects (logged).
bool apply_effects(GameState& state, const RuleOptions& rules, std::string_view mod, std::span<const Effect> effects,
                   unsigned depth, std::vector<HookEvent>& emitted, std::string& error, const EffectTargets& targets);

// The sink that a flush hands to the mods: applies each committed list to the game, for the event
// whose depth it was last given.
class Applier final : public EffectSink {
 public:
  Applier(GameState& state, const RuleOptions& rules, std::vector<HookEvent>& emitted,
          const EffectTargets& targets) noexcept
      : state_(&state), rules_(&rules), emitted_(&emitted), targets_(targets) {}
  void set_depth(unsigned depth) noexcept { depth_ = depth; }
  unsigned depth() const noexcept { return depth_; }
  bool commit(std::string_view mod, std::span<const Effect> effects, std::string& error) override;

 private:
  GameState* state_;
  const RuleOptions* rules_;
  std::vector<HookEvent>* emitted_;
  EffectTargets targets_;
  unsigned depth_ = 0;
};

// Hands every queued event to the mods, in queue order, then what their effects emitted or
// caused, breadth-first, within the limits above; returns the number of events handled. Each
// queued event starts a chain (its place in the queue, from 1), which what it emits or causes
// continues. A null `targets.messages` sends the mods' messages to the hooks' own outbox.
std::size_t flush(ModHooks& hooks, GameState& state, const RuleOptions& rules, const EffectTargets& targets);

}  // namespace hooks
}  // namespace vlk::sim
