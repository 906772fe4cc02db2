#pragma once
// Recorded games on the fixture game of the session kit: a game played with a few player commands
// and the factory that makes the played-back session the way the game program does.
#include <cstdint>
#include <filesystem>
#include <memory>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/replay/replay_player.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/simulation.hpp>

#include "../session/session_kit.hpp"

namespace vlk::app::replay_kit {

namespace kit = session_kit;

// Ticks of the recorded games: two checkpoints and a bit of a third week.
inline constexpr std::uint64_t kTicks = 110000;

// The base-price inputs the session uses when it is given none.
inline sim::city::BasePriceSource bases() {
  return sim::city::BasePriceSource{.pointer_segment = sim::city::City::kDefaultPointerSegment};
}

// Rules under which the bank takes the recorded commands at any hour.
inline sim::RuleOptions rules(bool modern) {
  sim::RuleOptions rules;
  rules.modern_construction = modern;
  rules.tweak.bank_always_open = true;
  return rules;
}

// Runs the game `ticks` ticks with the bank opened and a loan taken at tick 1000, a share bought
// at 20000 (all submitted for the next tick) and a second loan run live at 30000: four commands.
inline void play(GameSession& s, std::uint64_t ticks) {
  for (std::uint64_t t = 0; t < ticks; ++t) {
    if (t == 1000) {
      s.simulation().submit(sim::cmd::BankOpen{}, false);
      s.simulation().submit(sim::cmd::LoanTake{.amount = 50000, .term = 2}, false);
    }
    if (t == 20000) s.simulation().submit(sim::cmd::SharesBuy{.company = 0, .quantity = 1}, false);
    if (t == 30000) (void)s.simulation().execute_now(sim::cmd::LoanTake{.amount = 20000, .term = 1}, false);
    s.tick();
  }
}

// A new fixture game, Modern unless told otherwise, played `ticks` ticks.
inline std::unique_ptr<GameSession> recorded_game(std::uint64_t ticks = kTicks, bool modern = true) {
  kit::Start start;
  start.rules = rules(modern);
  auto s = kit::new_game(start);
  play(*s, ticks);
  return s;
}

inline ReplayPlayer::SessionFactory factory() {
  return [](const ReplayFile& file) { return start_replay_session(file, &kit::tables(), nullptr, bases()); };
}

}  // namespace vlk::app::replay_kit
