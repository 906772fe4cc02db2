#pragma once
// What a script host needs of one mod (id, version, declared API, checked settings, its texts
// and files), the placeholder filling of mod texts and the per-mod random generator.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <vlk/mods/manifest.hpp>
#include <vlk/scripting/sandbox.hpp>

namespace vlk::sim {
struct RuleOptions;
class RuleSet;
namespace transport {
class Network;
}
namespace city {
class City;
}
}  // namespace vlk::sim

namespace vlk::scripting {

// What the read API of a mod sees of the running game besides its state: each pointer may be
// null (no such model in this game). The host owns the view and what it points to.
struct WorldView {
  const sim::transport::Network* net = nullptr;
  const sim::city::City* city = nullptr;
  const sim::RuleOptions* options = nullptr;
  const sim::RuleSet* rules = nullptr;
};

// The value of a mod setting: boolean, integer or the text of a choice (in that order).
using SettingValue = std::variant<bool, std::int64_t, std::string>;

// The mod's own text for a key; nothing when the mod has none.
using TextLookup = std::function<std::optional<std::string>(std::string_view key)>;

struct ModInfo {
  std::string id;
  std::string version;
  std::optional<mods::ApiVersion> api;
  std::vector<std::pair<std::string, SettingValue>> settings;  // one per declared setting, in order
  TextLookup text;
  ScriptSource source;
};

// Builds a mod's info from its manifest, its file reader, its text lookup and the player's
// setting values. A value of the wrong kind or out of range is logged (module "mods") and the
// setting keeps its default; values for undeclared settings are ignored.
ModInfo make_mod_info(const mods::ModManifest& manifest, ScriptSource source, TextLookup text,
                      std::span<const std::pair<std::string, SettingValue>> overrides);

// Fills %1..%9 with the arguments (a missing one gives nothing) and %% with one percent sign;
// the result is cut to 4096 bytes.
std::string format_text(std::string_view text, std::span<const std::string> args);

// The per-mod random generator: SplitMix64, seeded from the game seed and the FNV-1a hash of
// the mod id. Saves and replays depend on its exact arithmetic.
class ModRng {
 public:
  ModRng() noexcept = default;
  explicit ModRng(std::uint64_t state) noexcept : state_(state) {}

  static std::uint64_t seed_for(std::uint64_t game_seed, std::string_view mod_id) noexcept;
  std::uint64_t next() noexcept;
  // Uniform in [lo, hi]; the caller ensures lo <= hi.
  std::int64_t range(std::int64_t lo, std::int64_t hi) noexcept;

  std::uint64_t state() const noexcept { return state_; }
  void set_state(std::uint64_t state) noexcept { state_ = state; }

 private:
  std::uint64_t state_ = 0;
};

}  // namespace vlk::scripting
