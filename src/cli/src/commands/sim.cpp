// sim run: the simulation without a window. Without a map it runs the economy of a new game on a
// world with no map, vehicles or city and prints the money day by day; with --map and --exe it
// starts a new game on a map or save folder exactly as the game does and runs the whole model
// (vehicles, town growth, stock market, news), printing a line per day or per fiscal year. Both
// modes take rule options, the mods' rule patches, a command list to schedule and a journal of
// the commands that ran.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/command_json.hpp>
#include <vlk/save/new_game.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/city/blocks.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/city/city_world.hpp>
#include <vlk/sim/city/market.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/commands/execute.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/money.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/rule_set.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/movement.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/tables.hpp>
#include <vlk/sim/transport/transport_world.hpp>
#include <vlk/sim/world.hpp>
#include <vlk/world/exe_tables.hpp>
#include <vlk/world/map_data.hpp>

#include "../mod_rules.hpp"
#include "../numbers.hpp"
#include "sim_inputs.hpp"

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kValues[] = {"--days",    "--cash",    "--income",  "--loan",     "--term",    "--map",
                                        "--exe",     "--years",   "--data",    "--commands", "--journal", "--option",
                                        "--mods-dir", "--enable", "--edition", "--editions", "--rng-clock"};
constexpr std::string_view kFlags[] = {"--trace", "--no-tax", "--modern"};

constexpr std::string_view kUsage =
    "usage: sim run --days N [--cash X] [--income X] [--loan X --term 1..3] [--commands <file>] [--journal <file>] "
    "[--trace]\n"
    "       sim run (--days N | --years N) --map <folder> --exe <_.EXE> [--data <game folder>] [--no-tax] "
    "[--commands <file>] [--journal <file>] [--trace]\n"
    "       both: [--option <id>[=value]]... [--mods-dir <dir> [--enable <id>]... [--edition <id>]] "
    "[--rng-clock game|nominal] [--modern]";

constexpr std::int64_t kMaxDays = 364270;  // 998 years of 365 days
constexpr std::int64_t kMaxYears = 998;
constexpr std::size_t kShownLimit = 300;
// A journal is held to the size of the save set's sidecar, which carries one too.
constexpr std::uint64_t kCommandListLimit = save::kSidecarSizeLimit;
constexpr std::int32_t kLand = 847700;
constexpr std::int32_t kStammkapital = 103847964;

std::string shown(std::string_view text) { return log::untrusted(text, kShownLimit); }

// The inputs both modes share: the parsed command list and the journal file.
struct CommandFiles {
  std::vector<sim::cmd::Issued> commands;
  fs::path journal;
};

// The world of the synthetic run: no map, no vehicles, no city; only the land value of its 128
// rows, which the economy's valuations read.
class SyntheticWorld final : public sim::World {
 public:
  explicit SyntheticWorld(std::int32_t land_total) : land_total_(land_total) {}
  std::int32_t land_row_value(unsigned row) override { return sim_inputs::land_row_value(land_total_, row); }

 private:
  std::int32_t land_total_;
};

std::optional<sim::TermSource> rng_clock(const ParsedArgs& args) {
  const std::optional<std::string> value = args.value("--rng-clock");
  if (!value || *value == "game") return sim::TermSource::game_clock;
  if (*value == "nominal") return sim::TermSource::nominal_clock;
  return std::nullopt;
}

// The command list, read as the save set reads its files: only a regular file is read (a FIFO or
// a device is refused at once, never waited on), and at most kCommandListLimit bytes of it. None
// with `problem` empty when the file cannot be opened at all.
std::optional<std::string> read_list_file(const fs::path& path, std::string& problem) {
  const files::Result<std::string> file = files::try_read_file(path, kCommandListLimit);
  if (file) return *file;
  if (!file.missing()) problem = file.error().reason();
  return std::nullopt;
}

bool read_commands(const fs::path& path, std::vector<sim::cmd::Issued>& commands) {
  std::string problem;
  const std::optional<std::string> text = read_list_file(path, problem);
  if (!text && problem.empty()) {
    VLK_LOG_ERROR("cli", "sim run: cannot open the command list {}", log::path_str(path));
    return false;
  }
  if (!text) {
    VLK_LOG_ERROR("cli", "sim run: command list {}: {}", log::path_str(path), problem);
    return false;
  }
  try {
    // The tool's own lists may hold free commands (the journal of a run marks them).
    commands = save::parse_commands(*text, save::FreeCommands::allow);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("cli", "sim run: command list {}: {}", log::path_str(path), shown(e.what()));
    return false;
  }
  VLK_LOG_INFO("cli", "sim run: {} commands from {}", commands.size(), log::path_str(path));
  return true;
}

// Applies the mods' rule patches and prints the rules line; false (logged) when a mod named with
// --enable does not load, so that the run does not go on with other rules than were asked for.
// A loaded mod with Lua scripts gets a warning: the run applies its rule patches only.
bool report_rules(const ParsedArgs& args, sim::RuleSet& rules, sim::RuleOptions& options) {
  const sim::RuleSet vanilla = rules;
  std::vector<std::string> not_loaded;
  std::vector<std::string> scripted;
  const mods::RulePatchReport report = patch_rules_from_mods(args, rules, &not_loaded, &scripted);
  for (const std::string& line : not_loaded) VLK_LOG_ERROR("cli", "sim run: {}", line);
  if (!not_loaded.empty()) return false;
  for (const std::string& id : scripted) {
    VLK_LOG_WARN("cli", "sim run: the Lua scripts of mod '{}' do not run here, only its rule patches apply",
                 shown(id));
  }
  options.params = rules.params();
  const std::vector<std::string> changed = rules.changed_keys(vanilla);
  if (args.value("--mods-dir")) {
    VLK_LOG_INFO("cli", "sim run: {}, {} key(s) differ from vanilla",
                 fmt::format("rule patches: {} file(s) applied, {} key(s) set, {} file(s) rejected, {} conflict(s)",
                             report.files_applied, report.keys_set, report.rejected_files.size(),
                             report.conflicts.size()),
                 changed.size());
  }
  out(fmt::format("rules hash {} ({} key(s) patched by mods)\n", rules.hash(options), changed.size()));
  return true;
}

// The game time at which a tick's commands run: at the start of the tick, before the clock
// moves on. A command run live between two ticks is stamped with the next tick and runs at the
// same game time in a replay, so both listings show the same time.
struct GameTime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int sub_tick = 0;
};

GameTime time_of(const sim::GameState& s) { return {s.year, s.month, s.day, s.hour, s.sub_tick}; }

void print_results(sim::Simulation& simulation, const GameTime& at) {
  const sim::GameState& s = simulation.state();
  for (const sim::Simulation::Executed& e : simulation.take_results()) {
    const sim::cmd::Result& r = e.result;
    out(fmt::format("cmd tick {} {:04}-{:02}-{:02} {:02}:{:03}  {}{} -> {} message ({:#x}, {:#x}) code {} amount {} "
                    "index {}{}; cash {}\n",
                    e.issued.tick, at.year, at.month, at.day, at.hour, at.sub_tick, sim::cmd::to_string(e.issued.command),
                    e.issued.free ? " (free)" : "", sim::cmd::reason_name(r.reason), r.message_a, r.message_b, r.code,
                    r.amount, r.index, r.news ? " news" : "", s.cash));
  }
}

// One tick, and the commands it ran listed with the time they ran at.
void tick_and_print(sim::Simulation& simulation) {
  const GameTime before = time_of(simulation.state());
  simulation.tick();
  print_results(simulation, before);
}

// The journal replaces its file only when it is complete: a run that fails while writing leaves
// the earlier journal as it was.
bool write_journal(const sim::Simulation& simulation, const CommandFiles& files) {
  if (files.journal.empty()) return true;
  const std::string text = save::commands_to_json(simulation.journal()).dump(true);
  try {
    formats::write_file(files.journal, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("cli", "sim run: cannot write the journal {}: {}", log::path_str(files.journal), shown(e.what()));
    return false;
  }
  VLK_LOG_INFO("cli", "sim run: journal of {} commands written to {}", simulation.journal().size(),
               log::path_str(files.journal));
  return true;
}

bool schedule_all(sim::Simulation& simulation, const CommandFiles& files) {
  for (const sim::cmd::Issued& issued : files.commands) {
    if (!simulation.schedule(issued)) return false;
  }
  return true;
}

int finish(const sim::Simulation& simulation, const CommandFiles& files) {
  if (!write_journal(simulation, files)) return 1;
  return simulation.outcome() == sim::Outcome::invalid_state ? 1 : 0;
}

std::string_view outcome_text(sim::Outcome outcome) {
  switch (outcome) {
    case sim::Outcome::won: return "won";
    case sim::Outcome::lost: return "lost";
    default: return "running";
  }
}

struct Money {
  std::int64_t cash = 0;
  std::int64_t income = 0;
  std::int64_t loan = 0;
  std::int64_t term = 0;
};

// ---- the synthetic run ----

int run_synthetic(std::int64_t days, const Money& money, sim::TermSource clock, sim::RuleOptions options,
                  const CommandFiles& files, const ParsedArgs& args) {
  VLK_LOG_SCOPE("SimRun", "days={} cash={} income={} loan={} term={}", days, money.cash, money.income, money.loan,
                money.term);
  sim::RuleSet rules = sim::RuleSet::vanilla(nullptr, nullptr, sim::Currency::dm);
  if (!report_rules(args, rules, options)) return 1;

  SyntheticWorld world(kLand);
  sim::GameState state;
  state.land_sum = kLand;
  sim::Events dropped;
  sim::economy::NewGameMapValues values;
  values.stammkapital = kStammkapital;
  sim::economy::start_new_game(state, world, dropped, values, options);
  state.cash = money.cash;

  sim::Simulation simulation(state, world, sim::Rng(1, clock), options);
  if (!schedule_all(simulation, files)) return 1;

  bool loan_pending = money.loan > 0;
  out("date        weekday  cash         loans      aktiva       ytd_profit  income_tax  tax_due\n");
  std::int64_t day = 0;
  while (day < days && simulation.outcome() == sim::Outcome::running) {
    tick_and_print(simulation);
    sim::GameState& s = simulation.state();
    if (s.sub_tick != 0) continue;
    if (s.hour == 12 && money.income != 0) {
      sim::economy::book_income(s, sim::Category::trains, static_cast<std::int32_t>(money.income));
    }
    if (loan_pending && s.hour == 9) {
      const sim::cmd::Result r = simulation.execute_now(
          sim::cmd::LoanTake{static_cast<std::int32_t>(money.loan), static_cast<std::int32_t>(money.term)}, false);
      print_results(simulation, time_of(s));
      VLK_LOG_INFO("cli", "sim run: loan of {} for {} year(s): {} interest {}", money.loan, money.term,
                   sim::cmd::reason_name(r.reason), r.amount);
      loan_pending = r.reason == sim::cmd::Reason::bank_closed;
    }
    if (s.hour == 0) {
      ++day;
      const std::size_t fiscal = 11 - static_cast<std::size_t>((s.month + 8) % 12);
      out(fmt::format("{:04}-{:02}-{:02}  {:7}  {:11}  {:9}  {:11}  {:10}  {:10}  {:8}\n", s.year, s.month, s.day,
                      s.weekday, s.cash, s.loans, s.aktiva[fiscal], s.ytd_profit, s.income_tax, s.tax_due));
    }
  }
  const sim::GameState& s = simulation.state();
  out(fmt::format("end: {:04}-{:02}-{:02} {:02}:00 cash {} units ({} DM), game {}\n", s.year, s.month, s.day, s.hour,
                  s.cash, s.cash * 10, outcome_text(simulation.outcome())));
  return finish(simulation, files);
}

// ---- the run on a map ----

// The running totals of the previous year line.
struct YearLine {
  std::uint64_t growth = 0;
  std::uint64_t news = 0;
};

std::uint64_t growth_total(const sim::city::Counters& c) {
  return c.towers_started + c.growth_steps + c.business + c.passages;
}

void print_year(const sim::GameState& s, const sim::city::City& city, const sim::transport::Network& net,
                YearLine& line) {
  std::uint32_t sum = 0;
  for (const std::uint16_t price : s.share_price) sum += price;
  const sim::city::Counters& c = city.state.counters;
  const std::uint64_t growth = growth_total(c);
  out(fmt::format("{:04}-{:02}-{:02}  {:6}  {:6}  {:5}  {:5}  {:5}  {:5}  {:4}  {:4}  {:6}  {:6}  {:6}  {:5}  {:4}  {:11}\n",
                  s.year, s.month, s.day, s.share_price[0], sum / 36, city.state.market.trend, s.economy_index,
                  s.economy_phase, city.state.market.outside_holder, net.city.size_class,
                  city.state.stats.population, growth - line.growth, c.storeys, c.declines, s.track_length,
                  c.news - line.news, s.cash));
  line.growth = growth;
  line.news = c.news;
}

struct MapRun {
  std::int64_t days = 0;
  std::int64_t years = 0;
  fs::path map;
  fs::path exe;
  fs::path data;
};

int run_map(const MapRun& run, sim::TermSource clock, sim::RuleOptions options, const CommandFiles& files,
            const ParsedArgs& args) {
  VLK_LOG_SCOPE("SimRunMap", "days={} years={} map={} exe={}", run.days, run.years, log::path_str(run.map),
                log::path_str(run.exe));
  const std::string folder_text = log::path_str(run.map);
  // One read of the map folder for all that is read of it, held until the set is read: no write
  // into it runs meanwhile, and one stopped in it is read as finished.
  std::optional<files::FolderRead> read;
  if (files::Result<files::FolderRead> opened = files::FolderRead::try_open(run.map)) {
    read.emplace(std::move(*opened));
  } else if (opened.missing() || opened.error().code() == ENOTDIR) {
    (void)world::MapData::load(run.map);  // throws the reader's line for the missing folder
    throw opened.error();
  } else {
    VLK_LOG_ERROR("cli", "sim run: {}", shown(opened.error().what()));
    return 1;
  }
  const world::MapData map = world::MapData::load(*read);
  const world::GameTables tables = world::read_exe_tables(formats::FileSource(run.exe));

  auto net = std::make_unique<sim::transport::Network>();
  sim::transport::load_game_tables(net->tables, tables);
  auto city = std::make_unique<sim::city::City>(*net);
  sim::city::load_game_tables(city->tables, tables);
  if (!net->tables.fully_loaded() || !city->tables.fully_loaded()) {
    VLK_LOG_ERROR("cli", "sim run: the EXE reader did not cover all transport/city table ranges");
    return 1;
  }

  sim::RuleSet rules = sim::RuleSet::vanilla(&net->tables, &city->tables, sim::currency_of_layout(tables.layout_id));
  if (!report_rules(args, rules, options)) return 1;
  rules.apply_to(net->tables, city->tables);
  city->init_from_tables();
  net->rules = options;
  sim_inputs::load_base_prices(city->bases, run.data);

  if (const std::optional<save::CatalogueExtensionInfo> ext = save::catalogue_extension(*read)) {
    VLK_LOG_ERROR("cli", "sim run: {}", save::unlimited_refusal(folder_text, *ext));
    return 1;
  }
  const world::MapFiles& f = map.files();
  if (!net->map.load_raw(f.mb, f.mr, f.mh, f.ma, f.db, f.dr, f.dc)) {
    VLK_LOG_ERROR("cli", "sim run: {} is not a complete map/save folder (see the errors above)", folder_text);
    return 1;
  }
  const auto read_file = [&read](std::string_view name) {
    files::Result<std::vector<std::uint8_t>> bytes = read->try_read(name, save::kTableFileLimit);
    if (!bytes) throw formats::FormatError(bytes.error().what());
    return std::move(*bytes);
  };
  const std::vector<std::uint8_t> pb = read_file("PB.DAT");
  const std::vector<std::uint8_t> ap = read_file("AP.DAT");
  const std::vector<std::uint8_t> sb = read_file("SB.DAT");
  const std::vector<std::uint8_t> as = read_file("AS.DAT");
  const std::vector<std::uint8_t> at = f.at.empty() ? read_file("AT.DAT") : f.at;
  if (!net->load_records(at, as, sb, ap, pb)) {
    VLK_LOG_ERROR("cli", "sim run: {} is not a complete map/save folder (see the errors above)", folder_text);
    return 1;
  }

  unsigned scenario = save::scenario_from_folder_name(run.map.string());
  if (scenario < 1 || scenario > 10) {
    VLK_LOG_WARN("cli", "sim run: no scenario number in the folder name {}; using 1", folder_text);
    scenario = 1;
  }

  sim::transport::TransportWorld transport_world(*net, sim::null_world());
  sim::city::CityWorld city_world(*city, &transport_world);
  sim_inputs::load_city_av(*city, f.av, scenario);
  sim::Rng setup_rng(1, clock);
  city->rng = &setup_rng;

  save::IoReport report;
  save::SaveSet set;
  try {
    set = save::SaveSet::read(*read, save::SetKind::map, report);
    read.reset();
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("cli", "sim run: {} cannot be read: {}", folder_text, shown(e.what()));
    return 1;
  }
  if (report.original_failed) {
    VLK_LOG_ERROR("cli", "sim run: {} cannot be read: {}", folder_text, shown(report.summary()));
    return 1;
  }

  save::LoadHooks hooks;
  hooks.rebuild_city_blocks = [&net] { net->city = sim::transport::rebuild_city_blocks(net->map, net->tables); };
  hooks.after_load = [&](sim::GameState& state) {
    sim::city::rebuild_on_load(*city, state);
    sim::transport::sync_economy(*net, state);
    const sim::city::Bases bases = sim::city::effective_bases(*city, state);
    out(fmt::format("map {} (scenario {}): city size {} population {} track length {}; economy index {}; base prices "
                    "B[1] {:#06x} B[2] {:#06x}\n",
                    shown(map.info().name), scenario, net->city.size_class, city->state.stats.population,
                    state.track_length, state.economy_index, city->bases.pointer_segment, bases[2]));
  };
  save::NewGameResult started;
  try {
    started = save::start_new_game(set, scenario, city_world, hooks, options, save::StartOverrides{});
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("cli", "sim run: new game on {} (scenario {}) failed: {}", folder_text, scenario, shown(e.what()));
    return 1;
  }
  sim::GameState start = started.av.state;
  sim::transport::sync_economy(*net, start);

  unsigned vehicles = 0;
  for (const sim::transport::Vehicle& v : net->vehicles) {
    if ((v.flags & 0x01) != 0 && v.model != 0) ++vehicles;
  }
  out(fmt::format("vehicles on the map: {}; subsidiaries {} (value {}); start cash {}\n", vehicles,
                  city->state.subs.total(), start.subsidiaries, start.cash));

  sim::Simulation simulation(start, city_world, setup_rng, options);
  city->rng = &simulation.rng();
  simulation.attach(net.get(), city.get());
  if (!schedule_all(simulation, files)) return 1;

  const sim::transport::Counters& counters = net->counters;
  if (run.years <= 0) {
    out("date        moves  arrivals  boardings  portals  blocked  income0  income1  cost0  cost1  cash\n");
    sim::transport::Counters before = counters;
    std::int64_t day = 0;
    while (day < run.days && simulation.outcome() == sim::Outcome::running) {
      tick_and_print(simulation);
      city->take_events();
      const sim::GameState& s = simulation.state();
      if (s.hour != 0 || s.sub_tick != 0) continue;
      ++day;
      out(fmt::format("{:04}-{:02}-{:02}  {:5}  {:8}  {:9}  {:7}  {:7}  {:7}  {:7}  {:5}  {:5}  {}\n", s.year, s.month,
                      s.day, counters.moves - before.moves, counters.arrivals - before.arrivals,
                      counters.boardings - before.boardings, counters.portal_arrivals - before.portal_arrivals,
                      counters.blocked_turns - before.blocked_turns, s.income[0][0][1], s.income[1][0][1],
                      s.expense[0][0][1], s.expense[1][0][1], s.cash));
      before = counters;
    }
  } else {
    out("date        Tarvo    avg     trend  index phase holder size  pop   growth  storeys declines track  news cash\n");
    YearLine line;
    print_year(simulation.state(), *city, *net, line);
    std::int64_t year = 0;
    while (simulation.outcome() == sim::Outcome::running) {
      tick_and_print(simulation);
      const sim::GameState& s = simulation.state();
      if (s.sub_tick == 0 && s.month == 4 && s.day == 1 && s.hour == 0) {
        ++year;
        print_year(s, *city, *net, line);
      }
      city->take_events();
      if (year >= run.years) break;
    }
  }

  const sim::city::Counters& c = city->state.counters;
  out(fmt::format("totals: moves {}, arrivals {}, boardings {}, blocked turns {}; growth sites {}, steps {}, towers "
                  "{}/{} (started/removed), storeys {}, business {}, passages {}, declines {}, material failures {}, "
                  "factory units {}, news {}; outcome {}\n",
                  counters.moves, counters.arrivals, counters.boardings, counters.blocked_turns, c.sites,
                  c.growth_steps, c.towers_started, c.towers_removed, c.storeys, c.business, c.passages, c.declines,
                  c.material_failures, c.factory_units, c.news, static_cast<unsigned>(simulation.outcome())));
  return finish(simulation, files);
}

// ---- the command ----

int usage(std::string_view message) {
  VLK_LOG_ERROR("cli", "{} ({})", message, kUsage);
  return 2;
}

int run(const Context& context) {
  std::string error;
  const std::optional<ParsedArgs> parsed = parse_args(context.args, kValues, kFlags, error);
  if (!parsed || parsed->positional.size() != 1 || parsed->positional[0] != "run") {
    return usage(fmt::format("sim: {}", parsed ? std::string("expected the action 'run'") : shown(error)));
  }
  const ParsedArgs& args = *parsed;

  // A number that is no number or out of its range is named with its value, then the usage.
  std::string bad_number;
  std::int64_t days = 0;
  std::int64_t years = 0;
  const bool span_read = number_option(args, "--days", std::int64_t{0}, kMaxDays, days, bad_number) &&
                         number_option(args, "--years", std::int64_t{0}, kMaxYears, years, bad_number);
  if (!span_read) VLK_LOG_ERROR("cli", "sim run: {}", bad_number);
  const bool has_map = args.value("--map").has_value();
  if (!span_read || (days != 0) == (years != 0) || (years != 0 && !has_map)) {
    return usage("sim run: --days N (1..364270) or, with --map, --years N (1..998) is required");
  }

  Money money{12500000, 0, 0, 1};
  if (!number_option(args, "--cash", std::int64_t{-1000000000}, std::int64_t{2000000000}, money.cash, bad_number) ||
      !number_option(args, "--income", std::int64_t{0}, std::int64_t{1000000000}, money.income, bad_number) ||
      !number_option(args, "--loan", std::int64_t{0}, std::int64_t{999999999}, money.loan, bad_number) ||
      !number_option(args, "--term", std::int64_t{1}, std::int64_t{3}, money.term, bad_number)) {
    VLK_LOG_ERROR("cli", "sim run: {}", bad_number);
    return usage("sim run: invalid --cash/--income/--loan/--term value");
  }
  // The term belongs to a loan: without one it would be dropped without a word.
  if (args.value("--term") && money.loan == 0) return usage("sim run: --term needs --loan X (a loan above 0)");

  const std::optional<sim::TermSource> clock = rng_clock(args);
  if (!clock) return usage("sim run: --rng-clock must be 'game' or 'nominal'");

  if (args.has("--trace")) {
    std::string problem;
    if (!log::set_levels("sim=trace", &problem)) VLK_LOG_WARN("cli", "sim run: cannot enable tracing: {}", problem);
  }

  sim::RuleOptions options;
  options.tweak.no_tax = args.has("--no-tax");
  options.modern_construction = args.has("--modern");
  for (const std::string& option : args.all("--option")) {
    std::string problem;
    if (!sim::parse_option(options, option, &problem)) {
      VLK_LOG_ERROR("cli", "sim run: --option {}: {}", shown(option), shown(problem));
      return 2;
    }
  }
  for (const std::string& active : sim::active_options(options)) VLK_LOG_INFO("cli", "sim run: rule option {}", active);

  CommandFiles files;
  if (const std::optional<std::string> list = args.value("--commands")) {
    if (!read_commands(*list, files.commands)) return 1;
  }
  if (const std::optional<std::string> journal = args.value("--journal")) files.journal = *journal;

  const std::optional<std::string> map = args.value("--map");
  const std::optional<std::string> exe = args.value("--exe");
  if (!map && !exe) return run_synthetic(days, money, *clock, options, files, args);
  if (!map || !exe) return usage("sim run: --map and --exe go together");
  MapRun map_run{days, years, *map, *exe, {}};
  const std::optional<std::string> data = args.value("--data");
  // The folder above the map folder, also when the map path ends with a separator.
  const fs::path map_folder = map_run.map.has_filename() ? map_run.map : map_run.map.parent_path();
  map_run.data = data ? fs::path(*data) : map_folder.parent_path();
  return run_map(map_run, *clock, options, files, args);
}

const Registration kRegistration{Command{
    "sim",
    "run --days N [--cash X] [--income X] [--loan X --term 1..3] | (--days N | --years N) --map <folder> --exe "
    "<_.EXE> [--data <game folder>] [--no-tax]; both: [--commands <file>] [--journal <file>] [--option "
    "<id>[=value]]... [--mods-dir <dir> [--enable <id>]...] [--modern] [--trace]",
    "run the simulation (synthetic economy, or a real map with vehicles, city growth, stock market and news) and "
    "print a daily or yearly summary",
    &run}};

}  // namespace
}  // namespace vlk::cli
