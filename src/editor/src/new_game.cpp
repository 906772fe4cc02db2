// New games on the map being edited, and the headless smoke run of such a game.
#include <vlk/editor/new_game.hpp>

#include <exception>
#include <optional>
#include <string>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/scenario.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/rng.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/sim/transport/transport_world.hpp>

namespace vlk::editor {
namespace {

constexpr std::size_t kNameText = 200;
constexpr std::size_t kReasonText = 1000;

}  // namespace

// Starts a game in world from a set built out of the document, which itself is taken const. A bad
// option, a scenario out of range and a FormatError from the start all reach the caller as
// EditorError; other exceptions pass through unchanged.
save::NewGameResult new_game(const Document& doc, bool remake_only, sim::World& world, const sim::RuleOptions& rules) {
  const unsigned scenario = doc.av().scenario();
  VLK_LOG_SCOPE("editor::new_game", "map={} scenario={} remake_only={}",
                log::untrusted(formats::game_name_to_utf8(doc.name()), kNameText), scenario, remake_only);
  // Left as constructed when remake_only is false, so start cash and date kept in the map info
  // then have no effect on the game.
  save::StartOverrides start;
  if (remake_only) {
    const ScenarioOptions options = scenario_options_from_json(doc.map_info());
    if (const std::optional<std::string> problem = check_scenario_options(options))
      throw EditorError("remake-only options: " + *problem);
    start.cash = options.start_cash;
    start.date = options.start_date;
  }
  // Checked before the set is built: 0 and 11 are both turned away here, with the number in the
  // message.
  if (scenario < 1 || scenario > save::kScenarioCount)
    throw EditorError(fmt::format("scenario number {} outside 1..10", scenario));
  save::SaveSet set = doc.to_save_set();
  try {
    return save::start_new_game(set, scenario, world, save::LoadHooks{}, rules, start);
  } catch (const formats::FormatError& e) {
    throw EditorError(e.what());
  }
}

// Runs a fresh game for the given number of days with nothing drawn and reports how it went. Once
// the try block is entered, standard exceptions end up as a message in the result, so callers
// check ok instead of catching.
SmokeResult smoke_run(const Document& doc, std::uint32_t days, const sim::RuleOptions& rules) {
  // Built ahead of the try block because the error line after the catch still needs it.
  const std::string map = log::untrusted(formats::game_name_to_utf8(doc.name()), kNameText);
  VLK_LOG_SCOPE("editor::smoke_run", "map={} days={}", map, days);
  SmokeResult result;
  try {
    // The world and the simulation below both work on this network, so it is declared first and
    // destroyed last.
    sim::transport::Network net = doc.network();
    net.rules = rules;
    sim::transport::TransportWorld world(net, sim::null_world());
    const save::NewGameResult started = new_game(doc, true, world, rules);
    // The generator gets the same seed on each call, so two runs do not differ through the seed.
    sim::Simulation simulation(started.av.state, world, sim::Rng(1, sim::TermSource::game_clock), rules);
    simulation.attach(&net, nullptr);
    // Taken after the game has started: the differences below cover the ticks of this run and
    // leave out whatever the start itself counted.
    const sim::transport::Counters before = net.counters;
    while (result.days < days) {
      result.outcome = simulation.tick();
      // Leaves before the day count is touched, so a game that ends during its third day reports 2
      // days.
      if (result.outcome != sim::Outcome::running) break;
      (void)simulation.take_events();
      const sim::GameState& state = simulation.state();
      // A day counts once a tick lands exactly on hour 0, sub-tick 0; the ticks in between leave
      // the count alone.
      if (state.hour == 0 && state.sub_tick == 0) ++result.days;
    }
    result.moves = net.counters.moves - before.moves;
    result.arrivals = net.counters.arrivals - before.arrivals;
    result.boardings = net.counters.boardings - before.boardings;
    const sim::GameState& state = simulation.state();
    result.cash = static_cast<std::int64_t>(state.cash);
    result.ok = result.outcome == sim::Outcome::running;
    if (!result.ok) {
      result.message = fmt::format("the game ended on {:04}-{:02}-{:02} after {} days (outcome {})", state.year,
                                   state.month, state.day, result.days, static_cast<unsigned>(result.outcome));
    }
  } catch (const std::exception& e) {
    // The day count keeps what was reached before the exception. Moves, arrivals, boardings and
    // cash are filled in after the loop, so a throwing tick leaves them at their initial values.
    result.ok = false;
    result.message = fmt::format("the run stopped after {} days: {}", result.days, log::untrusted(e.what(), kReasonText));
  }
  if (result.ok) {
    VLK_LOG_INFO("editor.scenario", "smoke run: {} days, {} moves, cash {}", result.days, result.moves, result.cash);
  } else {
    VLK_LOG_ERROR("editor.scenario", "smoke run of {}: {}", map, result.message);
  }
  return result;
}

}  // namespace vlk::editor
