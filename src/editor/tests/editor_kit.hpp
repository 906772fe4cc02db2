#pragma once
// What the editor's tests build their maps from: the synthetic edition's program-file tables, the
// blank map's layers and the blank map's ground stack with another sprite on level 3.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vlk/content/fixtures.hpp>
#include <vlk/editor/catalogue.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/template.hpp>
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

}  // namespace vlk::editor::testkit
