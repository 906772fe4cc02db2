#pragma once
// Game sessions on the simulation kit's fixture game: its map as a map set or map folder, and the
// synthetic program-file tables its transport and city run on. Nothing here comes from the game.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include <vlk/app/session/game_session.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/game_fixtures.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::app::session_kit {

inline constexpr std::uint32_t kScenario = 7;

using GameTweak = std::function<void(sim::fixtures::FixtureGame&)>;
using AvPatch = std::vector<std::pair<std::size_t, std::uint8_t>>;

// The fixture game as the set of a map folder; `tweak` changes the game before it is written,
// `av_patch` bytes of AV.DAT afterwards.
inline save::SaveSet map_set(const GameTweak& tweak = {}, const AvPatch& av_patch = {}) {
  const auto game = sim::fixtures::make_fixture_game(1);
  if (tweak) tweak(*game);
  save::SaveSet set(save::SetKind::map);
  save::store_map_layers(game->net.map, set);
  set.write_network(game->net);
  save::AvImage image;
  image.state = game->state;
  set.set_av(image, save::AvWriteMode::canonical);
  for (const auto& [offset, value] : av_patch) set.file(save::SaveFile::av).at(offset) = value;
  return set;
}

// The sim kit's open station site (straight rail on open ground at level 0) as the set of a map
// folder, with cash for building on it.
inline save::SaveSet station_site_set() {
  const sim::fixtures::StationSite site{0};
  const sim::transport::Network net = site.network();
  save::SaveSet set(save::SetKind::map);
  save::store_map_layers(net.map, set);
  set.write_network(net);
  save::AvImage image;
  image.state.cash = 100'000'000;
  set.set_av(image, save::AvWriteMode::canonical);
  return set;
}

inline void write_map_folder(const std::filesystem::path& folder, const save::SaveSet& set = map_set()) {
  save::IoReport report;
  set.write(folder, save::WriteKind::map_folder, report);
  if (!report.ok()) throw std::runtime_error("fixture map: " + report.summary());
}

inline const world::GameTables& tables() {
  static const world::GameTables kTables = sim::fixtures::fixture_game_tables();
  return kTables;
}

struct Start {
  sim::RuleOptions rules;
  bool first_of_run = false;
  const GameMods* mods = nullptr;
  const sim::city::BasePriceSource* bases = nullptr;
  bool with_tables = true;
};

inline std::unique_ptr<GameSession> new_game(const Start& start = {}, save::SaveSet set = map_set()) {
  return GameSession::new_game(std::move(set), "fixture", kScenario, start.with_tables ? &tables() : nullptr,
                               start.rules, {}, start.mods, start.bases, start.first_of_run);
}

inline std::unique_ptr<GameSession> load(const std::filesystem::path& folder, const sim::RuleOptions& rules = {},
                                         const GameMods* mods = nullptr) {
  return GameSession::load(folder, &tables(), rules, {}, mods, nullptr);
}

inline void run(GameSession& session, std::uint64_t ticks) {
  for (std::uint64_t i = 0; i < ticks; ++i) session.tick();
}

}  // namespace vlk::app::session_kit
