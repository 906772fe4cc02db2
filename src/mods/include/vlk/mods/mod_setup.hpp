#pragma once
// The mods one run of the program uses: the index of the DOS game's own files, the catalogue of
// the mods folder and its load order. Built once, read-only afterwards, mounted on request. Also
// the listing of the mods folder that support bundles carry.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vlk/content/vfs.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/resolver.hpp>
#include <vlk/mods/semver.hpp>

namespace vlk::mods {

struct ModLoadOptions {
  std::string edition;                              // empty: mods are not tested against an edition
  std::optional<std::vector<std::string>> enabled;  // the player's list in order; absent: all
  // The file that keeps the package hashes between runs (see PackageHashCache), read before the
  // scan and rewritten after it when it changed; empty: every package is hashed.
  std::filesystem::path hash_cache;
  // How long the scan waits in all for packages that other programs write into (one wait shared
  // by them all); a package still held then is rejected with the reason, for this run.
  std::chrono::milliseconds wait = std::chrono::seconds(10);
};

class LoadedMods {
 public:
  // Scans `mods_dir` and resolves its usable packages. Bad packages never throw; they are
  // catalogue entries and exclusion records. A hash cache that cannot be written is said on a
  // warning line and changes nothing else.
  LoadedMods(const std::filesystem::path& mods_dir, const ModLoadOptions& options);
  LoadedMods(const LoadedMods&) = delete;
  LoadedMods& operator=(const LoadedMods&) = delete;
  LoadedMods(LoadedMods&&) = delete;
  LoadedMods& operator=(LoadedMods&&) = delete;
  ~LoadedMods() = default;

  const OriginalFiles& originals() const noexcept { return originals_; }
  const Catalog& catalog() const noexcept { return catalog_; }
  const Resolution& resolution() const noexcept { return resolution_; }

  // Mounts one layer per loaded mod, in load order, serving the content classes of `classes`.
  void mount(content::Vfs& vfs, std::uint8_t classes) const;

 private:
  OriginalFiles originals_;
  Catalog catalog_;
  Resolution resolution_;  // points into catalog_
};

// The program's version as a semantic version without prerelease.
Semver running_game_version();

// Key and value lines describing the mods folder as it is now: "mods.folder", then one
// "mods.installed[n]" line per loaded, excluded and unusable package, or "mods.installed" with
// "(none)" (an empty folder) or "(none: no mods folder)".
std::vector<std::pair<std::string, std::string>> installed_mods_info(
    const std::filesystem::path& mods_dir, const OriginalFiles* originals,
    const std::optional<std::vector<std::string>>& enabled);

}  // namespace vlk::mods
