#pragma once
// The mods of the application: the installed mods loaded with the player's choices, which of them
// change the game, the notices about mods for the player and the record a save keeps of a mod.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vlk/app/user_data.hpp>
#include <vlk/mods/manifest.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/save/sidecar.hpp>
#include <vlk/scripting/mod_info.hpp>
#include <vlk/scripting/sandbox.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

enum class ModNoticeKind : std::uint8_t { suspended = 0, cannot_start = 1, not_loaded = 2 };

// A notice about a mod for the player.
struct ModNotice {
  ModNoticeKind kind = ModNoticeKind::not_loaded;
  std::string id;
  std::string version;  // may be empty
  std::string file;     // the package's file name; may be empty
  scripting::SuspendCause cause = scripting::SuspendCause::errors;
  std::string hook;    // where a script was suspended; empty in the other kinds
  std::string reason;  // suspension message, start failure or loader reason
  std::int32_t errors = 0;
  bool operator==(const ModNotice&) const = default;
};

// The record a save's sidecar keeps of a mod, with empty script state.
save::SidecarMod mod_record(const mods::Package& package, const scripting::ModInfo& info);

// The player's text in the game's code page.
std::string mod_notice_text(const ModNotice& notice, Language language);

// The last path component as text; empty for an empty path or one ending with a separator.
std::string package_file_name(const std::filesystem::path& path);

// True when the mod changes the simulation: rule patches, maps or a simulation script.
bool is_game_affecting(const mods::ModManifest& manifest);

// The installed mods, loaded once with the player's choices; immutable afterwards.
class GameMods {
 public:
  GameMods() = default;
  // Never throws for a bad mods folder: a failing loader leaves no loaded mods and logs an error.
  // `hash_cache`: the file that keeps the package hashes between runs; empty: none is kept.
  explicit GameMods(const std::filesystem::path& mods_dir, std::string language, ModChoices choices,
                    std::filesystem::path hash_cache = {});
  GameMods(const GameMods&) = delete;
  GameMods& operator=(const GameMods&) = delete;
  GameMods(GameMods&&) = delete;
  GameMods& operator=(GameMods&&) = delete;
  ~GameMods() = default;

  const mods::LoadedMods* loaded() const noexcept { return loaded_.get(); }
  const std::string& language() const noexcept { return language_; }
  const ModChoices& choices() const noexcept { return choices_; }
  const std::filesystem::path& hash_cache() const noexcept { return hash_cache_; }

  // The mods that change the game, in load order, each read again whole from its package without
  // the kept hashes: a game keeps, saves, records and compares the hash of what is read now, not
  // of what the start found (a package may have changed since, or its kept hash gone stale). A
  // package that no longer reads, or now holds another mod, is left out (said on a warning line).
  std::vector<mods::Package> game_affecting() const;
  std::vector<mods::Package> with_ui_scripts() const;
  // One `not_loaded` notice per installed mod that cannot be used (disabled mods give none).
  std::vector<ModNotice> load_problems() const;

 private:
  ModChoices choices_;
  std::unique_ptr<mods::LoadedMods> loaded_;
  std::string language_;
  std::filesystem::path hash_cache_;
};

}  // namespace vlk::app
