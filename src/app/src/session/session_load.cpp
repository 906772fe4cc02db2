// Loading a saved game into a session and reading map and save folders.
#include <vlk/app/session/game_session.hpp>

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/city_world.hpp>
#include <vlk/sim/city/market.hpp>
#include <vlk/sim/city/news.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/transport_world.hpp>

namespace vlk::app {
namespace {

// Byte offset in the AV image of the word that load copies into net_->city.size_class when the
// session has no city.
constexpr std::size_t kSizeClassWord = 0xE7A;
// Byte offsets of the two names in the raw AV image. session_save.cpp defines the same two values
// for writing, so both pairs must change together.
constexpr std::size_t kCityNameAt = 0x20;
constexpr std::size_t kCompanyNameAt = 0xE3E;
// Upper limit for the news slots that load_news_tables copies; shorter files lower it further.
constexpr std::size_t kNewsFileBytes = 149;
// News memory bytes of the news-3 flag (bit 7) and its countdown.
constexpr std::size_t kNews3Shown = 488;
constexpr std::size_t kNews3Countdown = 788;

// Puts the separator in front of a name only once the text is non-empty, so two active options a
// and b give "a, b" with no comma at either end.
std::string joined_options(const sim::RuleOptions& options) {
  const std::vector<std::string> active = sim::active_options(options);
  if (active.empty()) return "none (vanilla)";
  std::string out;
  for (const std::string& a : active) out += (out.empty() ? "" : ", ") + a;
  return out;
}

// Decodes the AV file for itself, because load calls this before it fills av_. The current cash,
// the lowest cash and the history are all compared with cash_max: with a cap of 1000, a single
// history entry of 1001 is enough. The decoding may throw, so load wraps the call.
bool cash_over_cap(const save::SaveSet& set, const sim::RuleOptions& stored) {
  const save::AvImage image = set.av();
  const std::int64_t cap = stored.params.cash_max;
  if (std::max(image.state.cash, image.state.min_cash) > cap) return true;
  for (const auto& period : image.state.cash_hist) {
    if (std::any_of(period.begin(), period.end(), [cap](std::int64_t v) { return v > cap; })) return true;
  }
  return false;
}

// Accepts a JSON number within lo..hi, both ends included, and leaves out untouched otherwise. A
// missing key arrives as a null pointer and fails too. The lowest 64-bit value is the fallback
// given to as_int and therefore counts as "no number". The cast to 32 bits loses nothing only
// while lo and hi themselves fit, as they do in reservation_of.
bool in_range(const save::Json* value, std::int64_t lo, std::int64_t hi, std::int32_t& out) {
  if (value == nullptr || value->kind() != save::Json::Kind::number) return false;
  constexpr std::int64_t kBad = std::numeric_limits<std::int64_t>::min();
  const std::int64_t v = value->as_int(kBad);
  if (v == kBad || v < lo || v > hi) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

std::optional<sim::city::Reservation> reservation_of(const save::Json& item) {
  if (!item.is_object()) return std::nullopt;
  sim::city::Reservation r;
  const bool fields = in_range(item.find("tool"), 10, 23, r.tool) && in_range(item.find("variant"), 0, 31, r.variant) &&
                      in_range(item.find("group"), 0, 2, r.group) && in_range(item.find("storeys"), 0, 16, r.storeys) &&
                      in_range(item.find("x"), 0, 127, r.x) && in_range(item.find("ys"), -30, 127, r.ys) &&
                      in_range(item.find("view_level"), 0, 15, r.view_level) &&
                      in_range(item.find("level"), 0, 15, r.level);
  const save::Json* cells = item.find("cells");
  // A reservation without cells is rejected like one with a bad field, so r.cells of a returned
  // value holds at least one cell.
  if (!fields || cells == nullptr || !cells->is_array() || cells->items().empty()) return std::nullopt;
  for (const save::Json& cell : cells->items()) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    // The size test comes before the two index accesses, so items()[0] and items()[1] exist
    // whenever they are read.
    if (!cell.is_array() || cell.items().size() != 2 || !in_range(&cell.items()[0], 0, 127, x) ||
        !in_range(&cell.items()[1], 0, 127, y)) {
      return std::nullopt;
    }
    r.cells.push_back(sim::transport::Cell{x, y});
  }
  return r;
}

}  // namespace

// Reports an unreadable folder as a SessionError that names it. Problems that leave
// original_failed unset are only logged, and the set is still returned.
save::SaveSet read_set(const std::filesystem::path& folder, save::SetKind kind) {
  const std::string shown = log::path_str(folder);
  try {
    save::IoReport report;
    save::SaveSet set = save::SaveSet::read(folder, kind, report);
    if (report.original_failed) throw SessionError(fmt::format("{} cannot be read: {}", shown, report.summary()));
    if (!report.ok()) VLK_LOG_WARN("app", "{}: {}", shown, report.summary());
    return set;
  } catch (const SessionError&) {
    // Passes the error on as it is, so that its message does not get the folder prefix a second
    // time in the general handler.
    throw;
  } catch (const std::exception& e) {
    throw SessionError(fmt::format("{} cannot be read: {}", shown, e.what()));
  }
}

// Needs both city_ and net_, which are used here without a test; load calls it only after
// setup_city, with the network present.
void GameSession::load_news_tables() {
  // news_reset wants a game state to work on. A throwaway one keeps the reset away from the loaded
  // state in av_.
  sim::GameState scratch;
  sim::city::news_reset(*city_, scratch);
  // The shortest of the three files limits the loop. If one holds 100 bytes, slots 1..100 are
  // copied and 101..149 keep what news_reset left there.
  const std::size_t n = std::min({kNewsFileBytes, set_.file(save::SaveFile::ci).size(),
                                  set_.file(save::SaveFile::ce).size(), set_.file(save::SaveFile::cj).size()});
  sim::city::News& news = city_->state.news;
  unsigned running = 0;
  // The news tables count from 1 and the file bytes from 0, so byte 0 belongs to slot 1.
  for (std::size_t i = 1; i <= n; ++i) {
    news.ci(i) = set_.file(save::SaveFile::ci)[i - 1];
    news.ce(i) = set_.file(save::SaveFile::ce)[i - 1];
    news.cj(i) = set_.file(save::SaveFile::cj)[i - 1];
    if (news.ci(i) != 0 || news.ce(i) != 0) ++running;
  }
  // The network holds its own copy of the flag and the countdown. Only bit 7 counts for the flag:
  // 0x85 gives true, 0x05 gives false.
  net_->news3_shown = (news.mem[kNews3Shown] & 0x80) != 0;
  net_->news3_countdown = news.mem[kNews3Countdown];
  VLK_LOG_DEBUG("app", "news memory restored: {} event(s) with a running countdown", running);
}

// Without the key the list stays as it is; with it the list is emptied first, so a value of the
// wrong kind leaves no reservations. A bad entry is dropped alone and the others are kept.
// sync_set writes the key again from this list, so dropped entries do not return with the next
// save.
void GameSession::reservations_from_json(const save::Sidecar& sidecar) {
  const save::Json* value = sidecar.unknown.find("reservations");
  if (value == nullptr) return;
  std::vector<sim::city::Reservation>& list = city_->state.reservations;
  list.clear();
  if (!value->is_array()) {
    VLK_LOG_WARN("app", "sidecar 'reservations' is not a list; ignored");
    return;
  }
  for (const save::Json& item : value->items()) {
    if (std::optional<sim::city::Reservation> r = reservation_of(item)) {
      list.push_back(std::move(*r));
    } else {
      VLK_LOG_WARN("app", "sidecar 'reservations': an entry is not a valid site; dropped");
    }
  }
}

std::unique_ptr<GameSession> GameSession::load(const std::filesystem::path& folder, const world::GameTables* tables,
                                               const sim::RuleOptions& rules, const RulePatchHook& patch,
                                               const GameMods* mods, const sim::city::BasePriceSource* bases) {
  save::SaveSet set = read_set(folder, save::SetKind::save);
  return load(std::move(set), folder.string(), tables, rules, patch, mods, bases);
}

// The steps depend on each other: the rule options are settled first, then the network is set up,
// then the AV image and the city are read, and the simulation is built from the result. Models and
// mods follow, because they need the simulation. Unreadable or invalid data ends in a
// SessionError.
std::unique_ptr<GameSession> GameSession::load(save::SaveSet set, std::string origin, const world::GameTables* tables,
                                               const sim::RuleOptions& rules, const RulePatchHook& patch,
                                               const GameMods* mods, const sim::city::BasePriceSource* bases) {
  const std::string shown = log::untrusted(origin, 512);
  VLK_LOG_SCOPE("GameSession::load", "folder={} transport={}", shown, tables != nullptr);
  std::unique_ptr<GameSession> s(new GameSession());
  s->origin_.from_save = true;
  // origin_ keeps its own copy of the set as it was read. It has to be taken before the set is
  // moved into set_ below.
  s->origin_.files = set;
  s->origin_.origin = origin;
  s->origin_.scenario = 0;
  s->origin_.rules = rules;
  s->origin_.first_of_run = false;
  s->origin_.day_night = bases != nullptr && bases->day_night;
  s->set_ = std::move(set);

  // A copy: the set's own sidecar is rewritten on save, the saved facts are read from this one.
  const std::optional<save::Sidecar> saved = s->set_.sidecar_opt();
  // Points into the local copy, so it is valid until load returns. Null means that the save has no
  // sidecar.
  const save::Sidecar* sidecar = saved ? &*saved : nullptr;
  if (mods != nullptr) {
    s->mods_ = SessionMods::for_load(*mods, sidecar);
  } else if (sidecar != nullptr && !sidecar->mods.empty()) {
    VLK_LOG_WARN("app", "{}: the game uses {} mod(s), but this session runs without mods; their records are kept",
                 shown, sidecar->mods.size());
  }

  // The caller's rules apply only to a save without a sidecar; otherwise the stored options
  // replace them, apart from the presentation and hook fields.
  sim::RuleOptions options = rules;
  if (sidecar != nullptr) {
    if (sidecar->newer_than_supported()) {
      VLK_LOG_WARN("app", "{} was saved by a newer release ({}, save version {}); it may not work correctly", shown,
                   log::untrusted(sidecar->release, 128), sidecar->read_version);
    }
    const sim::RuleOptions stored = save::options_from_json(sidecar->options, nullptr);
    options = stored;
    // Presentation and mod hooks are the running program's, not the save's.
    options.modern_construction = rules.modern_construction;
    options.hooks = rules.hooks;
    if (!(options == rules)) {
      VLK_LOG_INFO("app", "{}: using the rule options stored with the game: {}", shown,
                   log::untrusted(joined_options(options), 2048));
    }
    // Extra vehicles in the sidecar switch the option on even where the stored options have it
    // off. This must be settled before the options go to apply_effective_rules, the network and
    // the simulation.
    const save::Json* buses = sidecar->unknown.find(save::kExtraBusesKey);
    const save::Json* vehicles = buses != nullptr ? buses->find("vehicles") : nullptr;
    if (vehicles != nullptr && vehicles->is_array() && !vehicles->items().empty() && !options.tweak.more_buses) {
      options.tweak.more_buses = true;
      VLK_LOG_INFO("app", "{}: the save holds buses 21..30; tweak.more_buses is turned on", shown);
    }
    // The retired option is not restored. Only a game whose cash figures exceed cash_max gets
    // cash_64bit in its place; any other keeps its options.
    if (save::options_had_retired_cash_cap(sidecar->options)) {
      bool over = false;
      try {
        over = cash_over_cap(s->set_, stored);
      } catch (const std::exception& e) {
        throw SessionError(fmt::format("{} cannot be loaded: {}", shown, e.what()));
      }
      if (over && !options.tweak.cash_64bit) {
        options.tweak.cash_64bit = true;
        VLK_LOG_INFO("app",
                     "{}: the retired option tweak.higher_cash_cap was on and the cash exceeds the original cap; "
                     "tweak.cash_64bit is turned on instead",
                     shown);
      } else {
        VLK_LOG_DEBUG("app", "{}: the retired option tweak.higher_cash_cap is ignored", shown);
      }
    }
  }

  // Runs only with tables, which is why the later steps test net_ before they use it.
  if (tables != nullptr) s->setup_transport(*tables, shown, options.tweak.unlimited_catalogue);
  s->rules_hash_ = apply_effective_rules(tables, patch, s->mods_.get(), s->net_.get(), options, s->rule_set_);
  if (s->net_) s->net_->rules = options;

  // Starts from fixed defaults, which the saved "rng" object then replaces value by value. A
  // missing state stays 1 and a missing action counter 0.
  sim::Rng rng(1, sim::TermSource::nominal_clock);
  const save::Json* log_value = sidecar != nullptr ? sidecar->unknown.find(kMessageLogKey) : nullptr;
  if (log_value != nullptr) s->message_log_.from_json(*log_value);
  const save::Json* clock = sidecar != nullptr ? sidecar->unknown.find("rng") : nullptr;
  bool has_ticks = false;
  if (clock != nullptr && clock->is_object()) {
    rng.set_state(static_cast<std::uint32_t>(clock->find("state") ? clock->find("state")->as_int(1) : 1));
    rng.set_action_counter(
        static_cast<std::int16_t>(clock->find("actions") ? clock->find("actions")->as_int(0) : 0));
    if (const save::Json* ticks = clock->find("ticks")) {
      has_ticks = true;
      // A negative count is raised to 0 first, because the cast to unsigned would turn -1 into a
      // huge tick number.
      rng.set_session_ticks(static_cast<std::uint64_t>(std::max<std::int64_t>(0, ticks->as_int(0))));
    }
  }
  if (!has_ticks) VLK_LOG_INFO("app", "{}: no random clock in the save; the nominal clock starts at 0", shown);
  if (const save::Json* history = sidecar != nullptr ? sidecar->unknown.find(kInsightsKey) : nullptr) {
    s->insights_ = Insights::from_json(*history);
  }

  // Decoding errors from any of these steps leave as a SessionError with the origin in the text.
  try {
    s->av_ = s->set_.av();
    if (s->net_ && tables != nullptr) {
      // Has to precede the news tables and the reservations, since both are written into
      // city_->state.
      s->setup_city(*tables, s->av_, bases, rng);
      s->load_news_tables();
      if (sidecar != nullptr) s->reservations_from_json(*sidecar);
    }
    s->set_.read_network(s->av_.state);
    // Runs after the network has been read into the state and after the city was set up.
    save::apply_load_rules(s->av_, s->load_hooks(), true, s->world(), options);
  } catch (const SessionError&) {
    throw;
  } catch (const std::exception& e) {
    throw SessionError(fmt::format("{} cannot be loaded: {}", shown, e.what()));
  }
  // Takes both names from the raw bytes once more, after the load rules, so the state holds them
  // exactly as the AV image does.
  std::copy_n(s->av_.raw.begin() + kCityNameAt, s->av_.state.city_name.size(), s->av_.state.city_name.begin());
  std::copy_n(s->av_.raw.begin() + kCompanyNameAt, s->av_.state.company_name.size(),
              s->av_.state.company_name.begin());
  // Checked after the load rules and the names, and before the simulation receives the state.
  if (const std::optional<std::string> problem = s->av_.state.validate()) {
    throw SessionError(fmt::format("{} holds an invalid game state: {}", shown, *problem));
  }
  if (s->net_) {
    if (!s->city_) s->net_->city.size_class = s->av_.word(kSizeClassWord);
    sim::transport::sync_economy(*s->net_, s->av_.state);
  }
  if (s->city_) sim::city::stock_on_load(*s->city_);
  // From here on the live state is sim_->state(), and av_.state is stale until sync_set copies it
  // back. The generator is moved away and must not be used below.
  s->sim_ = std::make_unique<sim::Simulation>(s->av_.state, s->world(), std::move(rng), options);
  s->attach_models();
  s->start_mods();
  if (s->mods_) s->mods_->game_load(s->sim_->state(), sidecar, s->mod_seed());
  // A differing hash only warns, and the game still loads. An empty stored hash means there is
  // nothing to compare.
  if (sidecar != nullptr && !sidecar->rules_hash.empty() && sidecar->rules_hash != s->rules_hash_) {
    VLK_LOG_WARN("app", "{}: the rules differ from those the game was saved with (hash {} now, {} then)", shown,
                 s->rules_hash_, log::untrusted(sidecar->rules_hash, 128));
  }
  s->name_ = s->av_.name();
  s->scenario_ = s->av_.word(0);
  const sim::GameState& st = s->sim_->state();
  VLK_LOG_INFO("app", "loaded '{}' (scenario {}) from {}: {:03}-{:02}-{:02} {:02}:00, cash {} units",
               log::untrusted(formats::game_name_to_utf8(s->name_), 64), s->scenario_, shown, st.year, st.month, st.day, st.hour, st.cash);
  return s;
}

// Sets the live state and origin_ together so that the two agree. sim_ must already exist.
void GameSession::mark_loaded_before_first_game(bool value) {
  sim_->state().new_game_setup = value;
  origin_.new_game_setup = value;
}

}  // namespace vlk::app
