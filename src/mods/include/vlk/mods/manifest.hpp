#pragma once
// The mod manifest mod.json (format 1): its model, the reader that accepts a manifest only whole,
// and the problem records that locate every mistake by a JSON pointer.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/mods/semver.hpp>

namespace vlk::mods {

// A text in one or more languages; a plain JSON string is stored under the empty language code.
struct LocalizedText {
  std::vector<std::pair<std::string, std::string>> texts;  // (language code, text) in document order

  bool empty() const noexcept { return texts.empty(); }
  // The text for `language`, else the English one, else the plain one, else the first, else "".
  std::string_view get(std::string_view language) const noexcept;
};

struct ApiVersion {
  std::uint32_t major = 0;
  std::uint32_t revision = 0;
  friend bool operator==(const ApiVersion&, const ApiVersion&) = default;
};

struct Dependency {
  std::string id;
  VersionRange range;
  bool optional = false;
};

struct Conflict {
  std::string id;
  VersionRange range;
};

struct ScriptPaths {
  std::string sim;
  std::string ui;
};

struct Contents {
  std::vector<std::string> rules;
  std::string texts;
  std::string assets;
  std::vector<std::string> maps;
  std::optional<ScriptPaths> scripts;
};

struct Setting {
  enum class Type : std::uint8_t { boolean = 0, integer = 1, choice = 2 };
  std::string id;
  Type type = Type::boolean;
  bool default_bool = false;
  std::int64_t default_int = 0;
  std::string default_choice;
  std::optional<std::int64_t> min;
  std::optional<std::int64_t> max;
  std::vector<std::string> choices;
  LocalizedText name;
  LocalizedText description;
};

struct ModManifest {
  std::int32_t manifest = 1;
  std::string id;
  LocalizedText name;
  LocalizedText description;
  Semver version;
  std::vector<std::string> authors;
  std::string license;
  std::string homepage;
  VersionRange game;
  std::optional<ApiVersion> api;
  std::vector<std::string> editions{"any"};
  std::vector<Dependency> dependencies;
  std::vector<Conflict> conflicts;
  std::vector<std::string> load_after;
  std::vector<std::string> load_before;
  Contents contents;
  std::vector<Setting> settings;
  std::vector<std::string> recommends_options;
  bool remake_only = false;
  std::vector<std::string> tags;
};

// One problem of a manifest.
struct ManifestError {
  std::string pointer;  // JSON pointer of the place; empty for the document as a whole
  std::string value;    // excerpt of the offending value (at most 80 bytes and "..."), may be empty
  std::string message;  // English, lower case, no final full stop

  // "{place}: {value} {message}" or "{place}: {message}", the place "(document)" for "".
  std::string to_string() const;
};

struct ManifestResult {
  std::optional<ModManifest> manifest;  // present exactly when errors is empty
  std::vector<ManifestError> errors;

  bool ok() const noexcept { return manifest.has_value(); }
};

inline constexpr std::size_t kMaxManifestBytes = 1048576;

// Reads a manifest from its bytes; every problem is in `errors`. Bad input never throws.
ManifestResult parse_manifest(std::string_view text);
// Reads the mod.json at `path` (or inside the folder `path`) and logs the outcome.
ManifestResult load_manifest_file(const std::filesystem::path& path);

// 2 to 48 bytes of a-z, 0-9 and _, starting with a letter, and not a reserved id.
bool is_valid_mod_id(std::string_view id) noexcept;

}  // namespace vlk::mods
