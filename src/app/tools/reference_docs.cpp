// velkor-reference-docs <docs folder>: writes the generated references below the folder:
// reference/keys.md (the game's keys), reference/editor.md (the map editor's tools and keys),
// reference/map-rules.md (the map validator's rules) and modding/lua-api.md (the mods' Lua API).
// The build writes them to docs/ in the build folder; the copies in the source tree are kept
// equal to them by a test.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <span>
#include <string>

#include <vlk/core/files.hpp>
#include <vlk/editor/rules.hpp>
#include <vlk/editor_ui/shell/reference.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/scripting/api.hpp>
#include <vlk/texts/keys_reference.hpp>

namespace {

void write(const std::filesystem::path& path, const std::string& text) {
  vlk::formats::write_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: velkor-reference-docs <docs folder>\n", stderr);
    return 2;
  }
  try {
    const std::filesystem::path dir = argv[1];
    vlk::files::make_folders(dir / "reference");
    vlk::files::make_folders(dir / "modding");
    write(dir / "reference/keys.md", vlk::app::game_keys_markdown());
    write(dir / "reference/editor.md", vlk::editor_ui::editor_reference_markdown());
    write(dir / "reference/map-rules.md", vlk::editor::rules_reference_markdown());
    write(dir / "modding/lua-api.md", vlk::scripting::api_markdown());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "velkor-reference-docs: %s\n", e.what());
    return 1;
  }
  return 0;
}
