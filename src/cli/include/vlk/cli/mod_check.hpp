#pragma once
// The complete check of one mod package (a folder or a .zip) for `mod check`: the package is read,
// its compatibility, HD art and replacement assets, rule patches, texts, maps and scripts are
// checked, its Lua files linted, and its simulation script played through a synthetic game three
// times in lock step (one run saved and reloaded halfway) and, when asked, through a storage
// migration. Problems of the mod never throw: each becomes a finding, and a stage that finds
// things in order writes a one-line note.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vlk::mods {
class OriginalFiles;
}

namespace vlk::cli {

enum class CheckSeverity : std::uint8_t { error = 0, warning = 1 };

struct CheckOptions {
  const mods::OriginalFiles* originals = nullptr;  // copies of the game's own files are refused; may be null
  std::uint32_t days = 120;                        // game days of the determinism run; 0 skips it
  std::string migrate_from;                        // a mod version; empty skips the migration run
};

struct CheckFinding {
  CheckSeverity severity = CheckSeverity::error;
  std::string stage;    // "package", "compat", "art", "assets", "rules", "texts", "maps", "scripts", "lint", ...
  std::string where;    // the place in the package, or empty
  std::string message;  // one line
  std::string rule;     // the rule the finding breaks, or empty
  std::string detail;   // further lines separated by line feeds, or empty

  // "{severity:<8}{stage:<13}{where}: {message} [{rule}]", then each detail line on a line of its
  // own, indented by 21 blanks.
  std::string to_string() const;
};

struct CheckReport {
  std::string label;    // the package's display label
  std::string id;       // empty without a manifest
  std::string version;  // empty without a manifest
  std::string hash;     // the package hash
  std::vector<std::string> notes;         // one line per stage that found things in order, in run order
  std::vector<CheckFinding> findings;     // in the order found

  std::size_t count(CheckSeverity severity) const;
};

// Checks the package at `path`. Throws only for what is not a problem of the mod (out of memory,
// an internal error).
CheckReport check_mod(const std::filesystem::path& path, const CheckOptions& options);

}  // namespace vlk::cli
