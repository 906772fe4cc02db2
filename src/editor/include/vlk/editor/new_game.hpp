#pragma once
// A game started on the map being edited, without a window and without touching the document:
// the starting state of a new game with the map's remake-only start cash and date, and a smoke
// run that plays such a game headless for some days to show that the map is playable.
#include <cstdint>
#include <string>

#include <vlk/editor/document.hpp>
#include <vlk/save/new_game.hpp>
#include <vlk/sim/economy.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/sim/world.hpp>

namespace vlk::editor {

// Starts the scenario of the map's profile (AV.DAT word 0) on a copy of its files, over `world`
// (the head of the callback chain) and under `rules`; with `remake_only` the map info's start
// cash and date replace the scenario's. Throws EditorError for invalid remake-only options, a
// profile outside 1..10 and a start that fails.
save::NewGameResult new_game(const Document& doc, bool remake_only, sim::World& world, const sim::RuleOptions& rules);

struct SmokeResult {
  bool ok = false;                              // the days were played and the game still runs
  std::uint32_t days = 0;                       // whole game days completed
  sim::Outcome outcome = sim::Outcome::running;  // of the last tick
  std::string message;                          // empty on success, else why the run ended
  std::uint64_t moves = 0;                      // growth of the network's counters over the run
  std::uint64_t arrivals = 0;
  std::uint64_t boardings = 0;
  std::int64_t cash = 0;  // the player's cash at the end
  bool operator==(const SmokeResult&) const = default;
};

// Plays a new game on a copy of the map's network (no city) for `days` game days, seed 1 on the
// game clock, under `rules`. Never throws: a failure ends the run with its message.
SmokeResult smoke_run(const Document& doc, std::uint32_t days, const sim::RuleOptions& rules);

}  // namespace vlk::editor
