#pragma once
// Mods for the game application's tests: ui and rule mods installed in a mods folder with the mods
// kit, and a set-up whose application mods are the ones of such a folder.
#include <filesystem>
#include <memory>
#include <string>

#include <mod_kit.hpp>
#include <vlk/app/gamedata/game_mods.hpp>

#include "game_kit.hpp"

namespace vlk::app::game_kit {

// A set-up as `with_maps` whose application mods are the ones installed in `mods_dir` (read in
// English with the choices), with `mods_dir` as the user folder's mods folder.
inline fixtures::AppDriver::Setup with_mods(const std::filesystem::path& mods_dir, ModChoices choices = {}) {
  return [mods_dir, choices](AppResources& r, AppConfig& c) {
    with_maps()(r, c);
    c.dirs.mods = mods_dir;
    c.mods = std::make_shared<const GameMods>(mods_dir, "en", choices);
  };
}

// Installs a mod with the ui script `lua` and, when given, its English texts (a JSON object of
// key and text) as the folder `id` of `mods_dir`.
inline void write_ui_mod(const std::filesystem::path& mods_dir, const std::string& id, const std::string& lua,
                         const std::string& texts = {}) {
  mods::kit::Files files{
      {"mod.json", mods::kit::manifest_json(id, R"("api":"1.0","contents":{"scripts":{"ui":"ui/main.lua"}})")},
      {"ui/main.lua", lua}};
  if (!texts.empty()) files.emplace_back("texts/en.json", R"({"mod": )" + texts + "}");
  mods::kit::write_folder_mod(mods_dir, id, files);
}

// Installs a mod with an empty rule patch (a mod that changes the game) as the folder `id`.
inline void write_rules_mod(const std::filesystem::path& mods_dir, const std::string& id) {
  mods::kit::write_folder_mod(mods_dir, id,
                              {{"mod.json", mods::kit::manifest_json(id, R"("contents":{"rules":["rules/a.json"]})")},
                               {"rules/a.json", R"({"set": {}})"}});
}

}  // namespace vlk::app::game_kit
