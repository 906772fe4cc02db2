#pragma once
// The fixture game of the simulation kit written as a map folder of the DOS game's 13 files: its
// track lines with trains and buses, the town blocks, the factory, the airport and the sea. For
// the end-to-end runs of `sim run` and its benchmark. `av_patch` changes AV.DAT bytes after the
// state is written (offset, byte).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <utility>
#include <vector>

#include <vlk/save/av_codec.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/sim/game_fixtures.hpp>

namespace vlk_cli_test {

inline void write_fixture_map(const std::filesystem::path& folder,
                              const std::vector<std::pair<std::size_t, std::uint8_t>>& av_patch = {}) {
  namespace save = vlk::save;
  const auto game = vlk::sim::fixtures::make_fixture_game(1);
  save::SaveSet set(save::SetKind::map);
  save::store_map_layers(game->net.map, set);
  set.write_network(game->net);
  save::AvImage image;
  image.state = game->state;
  set.set_av(image, save::AvWriteMode::canonical);
  for (const auto& [offset, value] : av_patch) set.file(save::SaveFile::av).at(offset) = value;
  save::IoReport report;
  set.write(folder, save::WriteKind::map_folder, report);
  if (!report.ok()) throw std::runtime_error("fixture map: " + report.summary());
}

}  // namespace vlk_cli_test
