#pragma once
// VELKOR.JSON, the sidecar beside the DOS game's files of a map or save folder: which program
// wrote the set, whether the DOS game can still read it, the rule options, the mods that took
// part, mod-hook events not yet delivered, and every further top-level section that other parts
// keep there. Reading is tolerant: only text that is not JSON or whose top level is not an object
// fails; anything else that cannot be used is dropped, logged and listed in `problems`. Sections
// that this reader does not know are kept and written back.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/save/json.hpp>
#include <vlk/sim/hooks.hpp>

namespace vlk::save {

inline constexpr std::string_view kSidecarFileName = "VELKOR.JSON";
inline constexpr std::string_view kSidecarFormat = "velkor-save";
// The sidecar version this release writes and understands.
inline constexpr std::uint32_t kSidecarVersion = 2;

inline constexpr std::string_view kMoney64Key = "money64";
inline constexpr std::string_view kCountLimitsKey = "count_limits";
inline constexpr std::string_view kFreightStopsKey = "freight_stops";
inline constexpr std::string_view kExtraBusesKey = "extra_buses";
inline constexpr std::string_view kCatalogueKey = "catalogue";
inline constexpr std::string_view kPieceLayerKey = "piece_layer";

// The top-level keys that the sidecar interprets itself.
inline constexpr std::array<std::string_view, 9> kKnownKeys = {
    "format", "version", "release", "vanilla", "options", "rules_hash", "mods", "remake_only", "pending_events"};
// The keys that a mod record interprets.
inline constexpr std::array<std::string_view, 10> kModKeys = {
    "id", "version", "package", "api", "remake_only", "settings", "storage", "rng", "suspended", "errors"};

// Limits on what is read from a file.
inline constexpr std::size_t kMaxSidecarMods = 256;
inline constexpr std::size_t kMaxPendingEvents = 1024;
inline constexpr std::size_t kMaxUnknownKeys = 256;
inline constexpr std::size_t kMaxModUnknownKeys = 256;
inline constexpr std::size_t kMaxEventNameBytes = 128;
inline constexpr std::int64_t kMaxModErrors = 1000;
inline constexpr std::int64_t kMaxEventDepth = 8;

// One mod's record: what the mods session stores of a mod that took part in the game.
struct SidecarMod {
  std::string id;
  std::string version;
  std::string package;  // "sha256:" and the package hash, or empty
  std::string api;      // "{major}.{revision}", or empty
  bool remake_only = false;
  Json settings = Json::object();
  std::string storage = "{}";
  std::uint64_t rng = 0;
  std::string suspended;  // why the mod was suspended; empty when it is not
  std::string suspended_at;
  std::int32_t errors = 0;  // 0..1000
  Json unknown = Json::object();

  // The record of a JSON value, or nothing with the reason in `refusal` (when not null).
  static std::optional<SidecarMod> from_json(const Json& value, std::string* refusal);
  Json to_json() const;
};

enum class ModChange : std::uint8_t { missing = 0, version = 1, package = 2 };
std::string_view to_string(ModChange change) noexcept;

struct ModDifference {
  ModChange change = ModChange::missing;
  std::string id;
  std::string saved;
  std::string installed;

  std::string to_string() const;
};

struct ModComparison {
  std::vector<ModDifference> differences;  // in the order of the recorded mods
  std::vector<std::string> not_in_save;    // installed ids that no record names, in installed order

  bool empty() const noexcept { return differences.empty(); }
};

// The recorded mods of a save against the installed ones.
ModComparison compare_mods(std::span<const SidecarMod> recorded, std::span<const SidecarMod> installed);

struct Sidecar {
  // The version written: always kSidecarVersion. A file of a newer version is not written back
  // under its own number, since what this release writes holds only what it understands.
  std::uint32_t version = kSidecarVersion;
  // The version found in the file (1 when it names none).
  std::uint32_t read_version = kSidecarVersion;
  std::string release;
  bool vanilla = true;
  bool remake_only = false;
  Json options = Json::object();
  std::string rules_hash;
  std::vector<SidecarMod> mods;
  std::vector<sim::HookEvent> pending_events;
  Json unknown = Json::object();  // every other top-level member, in file order
  std::vector<std::string> problems;

  // Throws vlk::formats::FormatError for text that is not JSON ("JSON {}:{}: {}") or whose top
  // level is not an object; every other defect is dropped and listed in `problems`.
  static Sidecar from_json_text(std::string_view text);
  // The pretty JSON text, ending with a line feed.
  std::string to_json_text() const;

  const SidecarMod* find_mod(std::string_view id) const noexcept;
  bool newer_than_supported() const noexcept { return read_version > kSidecarVersion; }
};

// The sections whose presence hides the scenario from the DOS game, in lookup order.
std::span<const std::string_view> hiding_keys() noexcept;
// The sidecar holds a "catalogue" or "piece_layer" object.
bool hides_scenario(const Sidecar& sidecar) noexcept;
// The "scenario" (1..65535) of the first hiding section that is an object and has one, else 0.
std::uint32_t hidden_scenario(const Sidecar& sidecar) noexcept;

}  // namespace vlk::save
