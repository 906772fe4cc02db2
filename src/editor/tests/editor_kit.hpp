#pragma once
// What the editor's tests build their maps from: the synthetic edition's program-file tables, the
// blank map's layers and the blank map's ground stack with another sprite on level 3, and map
// folders written from the blank template.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/content/fixtures.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/template.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/world/exe_tables.hpp>

namespace vlk::editor {

// What the tests change inside a document behind its commands: fixtures that no command builds
// (a height byte with flags, a wrong catalogue counter) and a restore of undo data that does not fit.
struct DocumentAccess {
  static sim::transport::Network& network(Document& doc) { return *doc.net_; }
  // The image and hash after a change made through `network`.
  static void refresh(Document& doc) { doc.refresh_image(); }
  static void restore(Document& doc, const FileImage& image) { doc.restore(image); }
};

}  // namespace vlk::editor

namespace vlk::editor::testkit {

// The editor tables of the synthetic edition's program file (read once).
inline const Tables& game_tables() {
  static const Tables tables = [] {
    const world::fixtures::SyntheticExe exe = content::fixtures::synthetic_exe();
    const std::array<formats::KnownExe, 1> known = {exe.known()};
    return tables_from_game(world::read_exe_tables(exe.bytes, "_.EXE", known));
  }();
  return tables;
}

inline sim::transport::MapLayers blank_map() {
  sim::transport::MapLayers layers;
  detail::blank_layers(layers);
  return layers;
}

// 0x36 on levels 0..2, `sprite` on level 3, the given sprites above, nothing else.
inline Stack ground_stack(std::uint8_t sprite, const std::vector<std::pair<std::size_t, std::uint8_t>>& above = {}) {
  Stack stack;
  stack.fill(0xFF);
  stack[0] = stack[1] = stack[2] = 0x36;
  stack[3] = sprite;
  for (const auto& [level, s] : above) stack[level] = s;
  return stack;
}

// The synthetic edition's map folder `map` ("MAP01" .. "MAP10") written below `dir`, opened.
inline std::unique_ptr<Document> open_synthetic(const std::filesystem::path& dir, const std::string& map) {
  const std::filesystem::path cd = dir / "cd";
  if (!std::filesystem::exists(cd)) content::fixtures::write_cd_folder(cd);
  save::IoReport report;
  return Document::open(cd / map, game_tables(), report);
}

// The blank template's map files with a new map's AV.DAT (profile 1..10) and the marker MAP.
inline save::SaveSet blank_map_set(unsigned profile, std::string_view name) {
  save::SaveSet set(save::SetKind::map);
  detail::write_blank_map(set);
  set.file(save::SaveFile::av) = detail::blank_av(profile, name);
  set.set_marker("MAP", {});
  return set;
}

inline void write_set(const save::SaveSet& set, const std::filesystem::path& folder,
                      save::WriteKind kind = save::WriteKind::map_folder) {
  save::IoReport report;
  set.write(folder, kind, report);
  ASSERT_TRUE(report.ok()) << report.summary();
}

// A map folder whose catalogue extension holds the layers as they are (not compacted): cells
// (r % 128, r / 128) use the rows r of `rows`, each with a stack of its own.
inline void write_extended_folder(const std::filesystem::path& folder, const std::vector<unsigned>& rows) {
  using sim::transport::MapLayers;
  MapLayers layers;
  detail::blank_layers(layers);
  unsigned top = 0;
  for (const unsigned r : rows) top = std::max(top, r);
  layers.db.resize(std::max<std::size_t>(top + 1, 513) * MapLayers::kDbLevels, MapLayers::kNoSprite);
  for (const unsigned r : rows) {
    layers.db[16 * r] = 0x36;
    layers.db[16 * r + 1] = static_cast<std::uint8_t>(r & 0xFF);
    layers.db[16 * r + 2] = static_cast<std::uint8_t>(r >> 8);
    layers.store_cell_type(static_cast<int>(r % 128), static_cast<int>(r / 128), r);
  }
  layers.unlimited_catalogue = true;
  layers.recount();
  ASSERT_TRUE(layers.extended());
  save::SaveSet set = blank_map_set(1, "WIDE");
  set.file(save::SaveFile::mb) = layers.mb;
  set.file(save::SaveFile::mr) = layers.mr_bytes();
  set.file(save::SaveFile::db).assign(layers.db.begin(), layers.db.begin() + 8192);
  set.file(save::SaveFile::dc) = layers.dc_bytes();
  set.sidecar().unknown.set(std::string(save::kCatalogueKey), save::catalogue_to_json(layers));
  write_set(set, folder);
}

// Every entry below `root` with what it holds (vlk::testing::tree).
inline std::map<std::string, std::string> tree_bytes(const std::filesystem::path& root) { return testing::tree(root); }

// Runs `body` in a child process in which no file may grow beyond `bytes` (a write past it fails
// as on a full disk instead of ending the process). `body` returns what went wrong, empty when
// all is as expected; the test fails with that text.
inline void with_file_size_limit(rlim_t bytes, const std::function<std::string()>& body) {
  const testing::ChildResult child = testing::run_in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
    const std::string problem = body();
    if (problem.empty()) return;
    std::fprintf(stderr, "%s\n", problem.c_str());
    throw std::runtime_error(problem);
  });
  ASSERT_TRUE(child.exited) << child.err;
  EXPECT_EQ(child.exit_code, 0) << child.err;
}

}  // namespace vlk::editor::testkit
