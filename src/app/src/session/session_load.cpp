// Loading a saved game into a session, reading map and save folders, and the light summary of a
// save folder for the slot lists.
#include <vlk/app/session/game_session.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <exception>
#include <fstream>
#include <iterator>
#include <optional>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/core/bounded_file.hpp>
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

constexpr std::size_t kSizeClassWord = 0xE7A;
constexpr std::size_t kCityNameAt = 0x20;
constexpr std::size_t kCompanyNameAt = 0xE3E;
constexpr std::size_t kNewsFileBytes = 149;
// News memory bytes of the news-3 flag (bit 7) and its countdown.
constexpr std::size_t kNews3Shown = 488;
constexpr std::size_t kNews3Countdown = 788;

std::string joined_options(const sim::RuleOptions& options) {
  const std::vector<std::string> active = sim::active_options(options);
  if (active.empty()) return "none (vanilla)";
  std::string out;
  for (const std::string& a : active) out += (out.empty() ? "" : ", ") + a;
  return out;
}

bool cash_over_cap(const save::SaveSet& set, const sim::RuleOptions& stored) {
  const save::AvImage image = set.av();
  const std::int64_t cap = stored.params.cash_max;
  if (std::max(image.state.cash, image.state.min_cash) > cap) return true;
  for (const auto& period : image.state.cash_hist) {
    if (std::any_of(period.begin(), period.end(), [cap](std::int64_t v) { return v > cap; })) return true;
  }
  return false;
}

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
  if (!fields || cells == nullptr || !cells->is_array() || cells->items().empty()) return std::nullopt;
  for (const save::Json& cell : cells->items()) {
    std::int32_t x = 0;
    std::int32_t y = 0;
    if (!cell.is_array() || cell.items().size() != 2 || !in_range(&cell.items()[0], 0, 127, x) ||
        !in_range(&cell.items()[1], 0, 127, y)) {
      return std::nullopt;
    }
    r.cells.push_back(sim::transport::Cell{x, y});
  }
  return r;
}

}  // namespace

save::SaveSet read_set(const std::filesystem::path& folder, save::SetKind kind) {
  const std::string shown = log::path_str(folder);
  try {
    save::IoReport report;
    save::SaveSet set = save::SaveSet::read(folder, kind, report);
    if (report.original_failed) throw SessionError(fmt::format("{} cannot be read: {}", shown, report.summary()));
    if (!report.ok()) VLK_LOG_WARN("app", "{}: {}", shown, report.summary());
    return set;
  } catch (const SessionError&) {
    throw;
  } catch (const std::exception& e) {
    throw SessionError(fmt::format("{} cannot be read: {}", shown, e.what()));
  }
}

void GameSession::load_news_tables() {
  sim::GameState scratch;
  sim::city::news_reset(*city_, scratch);
  const std::size_t n = std::min({kNewsFileBytes, set_.file(save::SaveFile::ci).size(),
                                  set_.file(save::SaveFile::ce).size(), set_.file(save::SaveFile::cj).size()});
  sim::city::News& news = city_->state.news;
  unsigned running = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    news.ci(i) = set_.file(save::SaveFile::ci)[i - 1];
    news.ce(i) = set_.file(save::SaveFile::ce)[i - 1];
    news.cj(i) = set_.file(save::SaveFile::cj)[i - 1];
    if (news.ci(i) != 0 || news.ce(i) != 0) ++running;
  }
  net_->news3_shown = (news.mem[kNews3Shown] & 0x80) != 0;
  net_->news3_countdown = news.mem[kNews3Countdown];
  VLK_LOG_DEBUG("app", "news memory restored: {} event(s) with a running countdown", running);
}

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

std::unique_ptr<GameSession> GameSession::load(save::SaveSet set, std::string origin, const world::GameTables* tables,
                                               const sim::RuleOptions& rules, const RulePatchHook& patch,
                                               const GameMods* mods, const sim::city::BasePriceSource* bases) {
  const std::string shown = log::untrusted(origin, 512);
  VLK_LOG_SCOPE("GameSession::load", "folder={} transport={}", shown, tables != nullptr);
  std::unique_ptr<GameSession> s(new GameSession());
  s->origin_.from_save = true;
  s->origin_.files = set;
  s->origin_.origin = origin;
  s->origin_.scenario = 0;
  s->origin_.rules = rules;
  s->origin_.first_of_run = false;
  s->origin_.day_night = bases != nullptr && bases->day_night;
  s->set_ = std::move(set);

  // A copy: the set's own sidecar is rewritten on save, the saved facts are read from this one.
  const std::optional<save::Sidecar> saved = s->set_.sidecar_opt();
  const save::Sidecar* sidecar = saved ? &*saved : nullptr;
  if (mods != nullptr) {
    s->mods_ = SessionMods::for_load(*mods, sidecar);
  } else if (sidecar != nullptr && !sidecar->mods.empty()) {
    VLK_LOG_WARN("app", "{}: the game uses {} mod(s), but this session runs without mods; their records are kept",
                 shown, sidecar->mods.size());
  }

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
    const save::Json* buses = sidecar->unknown.find(save::kExtraBusesKey);
    const save::Json* vehicles = buses != nullptr ? buses->find("vehicles") : nullptr;
    if (vehicles != nullptr && vehicles->is_array() && !vehicles->items().empty() && !options.tweak.more_buses) {
      options.tweak.more_buses = true;
      VLK_LOG_INFO("app", "{}: the save holds buses 21..30; tweak.more_buses is turned on", shown);
    }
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

  if (tables != nullptr) s->setup_transport(*tables, shown, options.tweak.unlimited_catalogue);
  s->rules_hash_ = apply_effective_rules(tables, patch, s->mods_.get(), s->net_.get(), options, s->rule_set_);
  if (s->net_) s->net_->rules = options;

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
      rng.set_session_ticks(static_cast<std::uint64_t>(std::max<std::int64_t>(0, ticks->as_int(0))));
    }
  }
  if (!has_ticks) VLK_LOG_INFO("app", "{}: no random clock in the save; the nominal clock starts at 0", shown);
  if (const save::Json* history = sidecar != nullptr ? sidecar->unknown.find(kInsightsKey) : nullptr) {
    s->insights_ = Insights::from_json(*history);
  }

  try {
    s->av_ = s->set_.av();
    if (s->net_ && tables != nullptr) {
      s->setup_city(*tables, s->av_, bases, rng);
      s->load_news_tables();
      if (sidecar != nullptr) s->reservations_from_json(*sidecar);
    }
    s->set_.read_network(s->av_.state);
    save::apply_load_rules(s->av_, s->load_hooks(), true, s->world(), options);
  } catch (const SessionError&) {
    throw;
  } catch (const std::exception& e) {
    throw SessionError(fmt::format("{} cannot be loaded: {}", shown, e.what()));
  }
  std::copy_n(s->av_.raw.begin() + kCityNameAt, s->av_.state.city_name.size(), s->av_.state.city_name.begin());
  std::copy_n(s->av_.raw.begin() + kCompanyNameAt, s->av_.state.company_name.size(),
              s->av_.state.company_name.begin());
  if (const std::optional<std::string> problem = s->av_.state.validate()) {
    throw SessionError(fmt::format("{} holds an invalid game state: {}", shown, *problem));
  }
  if (s->net_) {
    if (!s->city_) s->net_->city.size_class = s->av_.word(kSizeClassWord);
    sim::transport::sync_economy(*s->net_, s->av_.state);
  }
  if (s->city_) sim::city::stock_on_load(*s->city_);
  s->sim_ = std::make_unique<sim::Simulation>(s->av_.state, s->world(), std::move(rng), options);
  s->attach_models();
  s->start_mods();
  if (s->mods_) s->mods_->game_load(s->sim_->state(), sidecar, s->mod_seed());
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

void GameSession::mark_loaded_before_first_game(bool value) {
  sim_->state().new_game_setup = value;
  origin_.new_game_setup = value;
}

namespace {

// Marks the row damaged with the reason, logged once: the lists show such a slot as damaged, and
// it is neither loaded nor written over without a question.
SlotInfo& damaged(SlotInfo& row, const std::string& shown, std::string reason) {
  VLK_LOG_WARN("app", "{}: {}; slot shown as damaged", shown, log::untrusted(reason, 512));
  row.used = false;
  row.damaged = true;
  row.problem = std::move(reason);
  return row;
}

char lower_ascii(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return lower_ascii(x) == lower_ascii(y); });
}

// The entries of a save folder, listed once, as the save-set reader finds its files: a file's
// name in any letter case, the exact name first; it takes the first of them that is a regular
// file, following links.
class SlotEntries {
 public:
  struct Entry {
    std::string name;
    std::filesystem::file_type type = std::filesystem::file_type::none;  // the entry itself
    bool regular = false;                                                // a regular file, links followed
  };
  struct Found {
    const Entry* taken = nullptr;  // what the reader reads
    const Entry* first = nullptr;  // the first entry of the name in any case
  };

  explicit SlotEntries(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      Entry entry;
      entry.name = it->path().filename().string();
      std::error_code type_ec;
      entry.type = it->symlink_status(type_ec).type();
      entry.regular = it->is_regular_file(type_ec);
      entries_.push_back(std::move(entry));
    }
  }

  Found find(std::string_view name) const {
    Found found;
    for (const Entry& entry : entries_) {
      if (entry.name == name) {
        found.first = &entry;
        if (entry.regular) found.taken = &entry;
        break;
      }
    }
    for (const Entry& entry : entries_) {
      if (!same_name(entry.name, name)) continue;
      if (found.first == nullptr) found.first = &entry;
      if (found.taken == nullptr && entry.regular) found.taken = &entry;
    }
    return found;
  }

 private:
  std::vector<Entry> entries_;
};

// Why the file the reader would take under the name cannot be used: it is a link (which could
// lead anywhere) or there is only something else than a regular file; empty when it is usable
// or absent.
std::string entry_problem(const SlotEntries::Found& found) {
  namespace fs = std::filesystem;
  if (found.taken != nullptr) {
    return found.taken->type == fs::file_type::symlink ? found.taken->name + ": a symbolic link" : std::string();
  }
  if (found.first == nullptr) return {};
  const bool link = found.first->type == fs::file_type::symlink;
  return found.first->name + (link ? ": a symbolic link" : ": not a regular file");
}

bool json_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The scenario a remake-only save keeps in its sidecar, as save::hidden_scenario finds it, read
// as the bytes arrive: the top-level members are stepped over without being kept (a sidecar may
// hold up to 64 MiB), and only the hiding sections are kept and parsed. None when the text is no
// plain object of that kind (a key with an escape, a hiding section above 1 MiB): the whole
// sidecar is then parsed.
class HiddenScenarioSkim {
 public:
  void feed(std::string_view chunk) {
    for (std::size_t i = 0; i < chunk.size() && state_ != State::failed;) i = step(chunk, i);
  }

  std::optional<std::uint32_t> finish() const {
    if (state_ != State::done) return std::nullopt;
    save::Sidecar hiding;
    for (const auto& [key, value] : sections_) {
      try {
        hiding.unknown.set(key, save::Json::parse(value));
      } catch (const std::exception&) {
        return std::nullopt;
      }
    }
    return save::hidden_scenario(hiding);
  }

 private:
  enum class State { start, key_or_end, key, colon, value, body, after, done, failed };
  static constexpr std::size_t kKeptLimit = 1 << 20;

  // Handles the byte at `i` (or a run of them) and returns the index of the next one.
  std::size_t step(std::string_view chunk, std::size_t i) {
    const char c = chunk[i];
    switch (state_) {
      case State::start:
        if (json_blank(c)) return i + 1;
        state_ = c == '{' ? State::key_or_end : State::failed;
        return i + 1;
      case State::key_or_end:
        if (json_blank(c)) return i + 1;
        if (c == '}' && sections_.empty() && !had_member_) {
          state_ = State::done;
          return i + 1;
        }
        state_ = c == '"' ? State::key : State::failed;
        key_.clear();
        return i + 1;
      case State::key: {
        const std::size_t stop = chunk.find_first_of("\"\\", i);
        key_.append(chunk.substr(i, stop == std::string_view::npos ? std::string_view::npos : stop - i));
        if (stop == std::string_view::npos) return chunk.size();
        if (chunk[stop] == '\\' || key_.size() > 256) {
          state_ = State::failed;
          return stop;
        }
        state_ = State::colon;
        return stop + 1;
      }
      case State::colon:
        if (json_blank(c)) return i + 1;
        state_ = c == ':' ? State::value : State::failed;
        return i + 1;
      case State::value: {
        if (json_blank(c)) return i + 1;
        const auto hiding = save::hiding_keys();
        keep_ = std::find(hiding.begin(), hiding.end(), key_) != hiding.end();
        kept_.clear();
        depth_ = 0;
        in_string_ = false;
        escape_ = false;
        state_ = State::body;
        return i;
      }
      case State::body: return body(chunk, i);
      case State::after:
        if (json_blank(c)) return i + 1;
        if (c == ',') {
          state_ = State::key_or_end;
          had_member_ = true;
          return i + 1;
        }
        state_ = c == '}' ? State::done : State::failed;
        return i + 1;
      case State::done:
        state_ = json_blank(c) ? State::done : State::failed;
        return i + 1;
      case State::failed: break;
    }
    return chunk.size();
  }

  // One piece of a member's value: a run of string bytes, or one byte outside strings.
  std::size_t body(std::string_view chunk, std::size_t i) {
    const auto keep = [&](std::string_view bytes) {
      if (!keep_) return;
      kept_.append(bytes);
      if (kept_.size() > kKeptLimit) state_ = State::failed;
    };
    if (in_string_) {
      if (escape_) {
        escape_ = false;
        keep(chunk.substr(i, 1));
        return i + 1;
      }
      const std::size_t stop = chunk.find_first_of("\"\\", i);
      if (stop == std::string_view::npos) {
        keep(chunk.substr(i));
        return chunk.size();
      }
      keep(chunk.substr(i, stop + 1 - i));
      if (chunk[stop] == '\\') {
        escape_ = true;
      } else {
        in_string_ = false;
        if (depth_ == 0) end_value();
      }
      return stop + 1;
    }
    const char c = chunk[i];
    if (depth_ == 0 && (c == ',' || c == '}' || c == ']' || json_blank(c))) {
      // The end of a number or a literal: the byte belongs to what follows.
      if (kept_.empty() && !keep_started_) {
        state_ = State::failed;
        return i;
      }
      end_value();
      return i;
    }
    keep(chunk.substr(i, 1));
    keep_started_ = true;
    if (c == '"') {
      in_string_ = true;
    } else if (c == '{' || c == '[') {
      ++depth_;
    } else if (c == '}' || c == ']') {
      if (--depth_ == 0) end_value();
    }
    return i + 1;
  }

  void end_value() {
    if (keep_) {
      std::erase_if(sections_, [&](const auto& section) { return section.first == key_; });
      sections_.emplace_back(key_, std::move(kept_));
    }
    kept_.clear();
    keep_started_ = false;
    had_member_ = true;
    if (state_ == State::body) state_ = State::after;
  }

  State state_ = State::start;
  std::string key_;
  bool keep_ = false;
  bool keep_started_ = false;
  bool had_member_ = false;
  std::string kept_;
  std::size_t depth_ = 0;
  bool in_string_ = false;
  bool escape_ = false;
  std::vector<std::pair<std::string, std::string>> sections_;  // the last of each key wins
};

// The hidden scenario of the sidecar file, read in pieces through HiddenScenarioSkim; none when it
// cannot be found that way.
std::optional<std::uint32_t> skim_hidden_scenario(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::uint32_t> result;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
      static_cast<std::uint64_t>(info.st_size) <= save::kSidecarSizeLimit) {
    HiddenScenarioSkim skim;
    std::array<char, 65536> chunk{};
    std::uint64_t total = 0;
    bool ok = true;
    for (;;) {
      const ssize_t n = ::read(fd, chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      total += static_cast<std::uint64_t>(n);
      if (total > save::kSidecarSizeLimit) {
        ok = false;
        break;
      }
      skim.feed(std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    }
    if (ok) result = skim.finish();
  }
  ::close(fd);
  return result;
}

// The sidecar's facts for the row: its mods, flags and the scenario a remake-only save hides
// there (for the lists only that scenario). A sidecar that is too large or cannot be parsed only
// loses these facts, as when loading.
void read_sidecar_facts(SlotInfo& row, const std::filesystem::path& file, const std::string& shown,
                        SlotFacts facts) {
  if (facts == SlotFacts::list && !row.used) {
    if (const std::optional<std::uint32_t> scenario = skim_hidden_scenario(file)) {
      row.scenario = *scenario;
      row.used = row.scenario != 0;
      return;
    }
  }
  const BoundedFile sidecar = read_bounded_file(file, save::kSidecarSizeLimit, FileLinks::refuse);
  if (!sidecar) {
    VLK_LOG_DEBUG("app", "{}: VELKOR.JSON not readable for the slot list: {}", shown, sidecar.reason);
    return;
  }
  try {
    const save::Sidecar parsed = save::Sidecar::from_json_text(*sidecar.bytes);
    row.modded = !parsed.mods.empty();
    row.remake_only = parsed.remake_only;
    row.vanilla = parsed.mods.empty() && !parsed.remake_only && parsed.vanilla;
    if (!row.used) {
      row.scenario = save::hidden_scenario(parsed);
      row.used = row.scenario != 0;
    }
  } catch (const std::exception& e) {
    VLK_LOG_DEBUG("app", "{}: VELKOR.JSON not readable for the slot list: {}", shown, e.what());
  }
}

}  // namespace

SlotInfo read_slot_info(const std::filesystem::path& folder, SlotFacts facts) {
  namespace fs = std::filesystem;
  SlotInfo row;
  const std::string shown = log::path_str(folder);
  fs::path place = folder;
  if (!place.has_filename()) place = place.parent_path();
  std::error_code place_ec;
  const fs::file_type place_type = fs::symlink_status(place, place_ec).type();
  if (place_type == fs::file_type::not_found) return row;
  // A save is a folder of its own: a link in its place could lead anywhere, and a file is no save.
  if (place_type == fs::file_type::symlink) return damaged(row, shown, "the slot is a symbolic link");
  if (place_type != fs::file_type::directory) return damaged(row, shown, "the slot is not a folder");

  const SlotEntries entries(place);
  const SlotEntries::Found av_entry = entries.find("AV.DAT");
  if (av_entry.first == nullptr) return row;
  if (std::string problem = entry_problem(av_entry); !problem.empty()) return damaged(row, shown, std::move(problem));
  const BoundedFile av = read_bounded_file(place / av_entry.taken->name, save::kAvSize, FileLinks::refuse);
  if (av.missing) return row;
  if (!av) return damaged(row, shown, fmt::format("{}: {}", av_entry.taken->name, av.reason));
  if (av.bytes->size() != save::kAvSize) {
    return damaged(row, shown,
                   fmt::format("{} has {} bytes, expected {}", av_entry.taken->name, av.bytes->size(), save::kAvSize));
  }
  // The game reads every file of the slot, in any letter case: the one it takes must be a regular
  // file of at most its table size, never a link (which could lead anywhere), a folder, a device or
  // a pipe; a file that is missing leaves a hole in the game.
  std::string missing;
  for (const save::FileSpec& spec : save::file_specs()) {
    const SlotEntries::Found found = entries.find(spec.name);
    if (std::string problem = entry_problem(found); !problem.empty()) return damaged(row, shown, std::move(problem));
    if (found.taken == nullptr) {
      if (missing.empty()) missing = fmt::format("{}: missing", spec.name);
      continue;
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(place / found.taken->name, ec);
    if (!ec && size > spec.size) {
      return damaged(row, shown, fmt::format("{} has {} bytes, expected {}", found.taken->name, size, spec.size));
    }
  }
  const SlotEntries::Found sidecar_entry = entries.find(save::kSidecarFileName);
  for (const SlotEntries::Found& found :
       {sidecar_entry, entries.find(save::kSaveMarker), entries.find(save::kMapMarker)}) {
    if (std::string problem = entry_problem(found); !problem.empty()) return damaged(row, shown, std::move(problem));
  }
  try {
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(av.bytes->data()),
                                              av.bytes->size());
    const save::AvImage image = save::decode_av(bytes);
    row.scenario = image.word(0);
    row.used = row.scenario != 0;
    const sim::GameState& s = image.state;
    row.year = s.year;
    row.month = s.month;
    row.day = s.day;
    row.hour = s.hour;
    row.minute = s.sub_tick > 299 ? 0 : static_cast<std::uint16_t>(s.sub_tick / 5);
    row.name = image.name();
    row.company_value = s.capital[sim::economy::month_column(s.month)];
  } catch (const std::exception& e) {
    return damaged(row, shown, fmt::format("AV.DAT cannot be decoded ({})", e.what()));
  }
  // The lists show nothing of the sidecar but the scenario that a remake-only save keeps there:
  // they leave a sidecar of up to 64 MiB unread unless AV.DAT hides the scenario, and then parse
  // only the sections that hold it.
  const bool read_sidecar = sidecar_entry.taken != nullptr && (facts == SlotFacts::all || !row.used);
  if (read_sidecar) read_sidecar_facts(row, place / sidecar_entry.taken->name, shown, facts);
  if (row.used && !missing.empty()) return damaged(row, shown, std::move(missing));
  return row;
}

}  // namespace vlk::app
