#pragma once
// Which of the usable mod packages load, in which order, and why each other one does not. A pure
// function over packages already read: every unusable mod becomes an exclusion record with a
// reason and a one-line explanation, and the same input always gives the same result.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/mods/manifest.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/semver.hpp>

namespace vlk::mods {

enum class ExclusionReason : std::uint8_t {
  disabled = 0,
  not_installed = 1,
  incompatible_game = 2,
  incompatible_api = 3,
  wrong_edition = 4,
  missing_dependency = 5,
  dependency_disabled = 6,
  dependency_version = 7,
  dependency_excluded = 8,
  conflict = 9,
  cycle = 10,
};

// The text shown in records, logs and windows; "?" for a value outside the enumeration.
std::string_view to_string(ExclusionReason reason) noexcept;

struct ResolveRequest {
  Semver game_version;                            // the running program
  ApiVersion api{1, 0};                           // the Lua API the program provides
  std::string edition;                            // the installed edition; empty: no edition test
  std::optional<std::vector<std::string>> enabled;  // the player's list in order; absent: all
};

struct LoadedMod {
  const Package* package = nullptr;  // into the caller's catalogue, which must outlive this
  std::string id;
  std::vector<std::string> missing_optional;  // optional dependencies that do not load
};

struct ExcludedMod {
  std::string id;
  std::string version;              // empty when no package has this id
  std::filesystem::path file;       // empty when no package has this id
  ExclusionReason reason = ExclusionReason::disabled;
  std::string detail;

  // "{reason}: {detail}".
  std::string to_string() const;
};

struct Resolution {
  std::vector<LoadedMod> load_order;  // first loads first
  std::vector<ExcludedMod> excluded;  // by id

  const ExcludedMod* find_excluded(std::string_view id) const noexcept;
  std::vector<std::string> load_order_ids() const;
};

// Resolves the load order of `available` (null entries and packages without a manifest are
// skipped; of two packages with one id the first is used). Never throws for a bad mod.
Resolution resolve(std::span<const Package* const> available, const ResolveRequest& request);

}  // namespace vlk::mods
