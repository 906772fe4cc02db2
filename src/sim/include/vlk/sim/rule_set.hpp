#pragma once
// Every tunable number of the game under a dotted key: the rule parameters and the numbers that
// live in the DOS game's program-file tables. Mods patch values by key, the game session writes
// them into the table views and the parameters, and the rules hash records what a game ran with.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/sim/currency.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::sim {

namespace transport {
class Tables;
}
namespace city {
class CityTables;
}

enum class RuleType : std::uint8_t { u8 = 0, i8 = 1, u16 = 2, i16 = 3, i32 = 4, bits = 5 };
enum class RuleSource : std::uint8_t { constant = 0, exe_transport = 1, exe_city = 2 };

std::string_view to_string(RuleType type) noexcept;
std::string_view to_string(RuleSource source) noexcept;

struct RuleDef {
  std::string key;
  std::string family;
  std::string index;  // the family's index ranges as text, empty without an index
  std::string where;  // where the value lives, as text
  RuleType type;
  std::int64_t min;
  std::int64_t max;
  RuleSource source;
  std::uint32_t ds;       // data-segment offset (0 for parameters)
  std::uint8_t mask;      // bit mask of a bits value
  std::int64_t constant;  // default of a parameter (0 for program-file rules)
  std::string_view summary;
};

inline constexpr std::size_t kRuleCount = 1483;

class RuleSet {
 public:
  RuleSet() = default;

  static std::span<const RuleDef> catalogue();
  static const RuleDef* find(std::string_view key);
  // The rules of an unchanged game: parameter defaults, the program-file values the views hold
  // (none without views) and the currency's own values.
  static RuleSet vanilla(const transport::Tables* transport, const city::CityTables* city, Currency currency);

  std::optional<std::int64_t> get(std::string_view key) const;
  // Stores a value; false (and *error, when given) for an unknown key, a value out of range or a
  // program-file value without loaded tables. A refusal changes nothing.
  bool set(std::string_view key, std::int64_t value, std::string* error);
  RuleParams params() const;
  void apply_to(transport::Tables& transport, city::CityTables& city) const;
  std::vector<std::string> changed_keys(const RuleSet& other) const;
  std::string canonical(const RuleOptions& options) const;
  // "sha256:" and the SHA-256 of the canonical text.
  std::string hash(const RuleOptions& options) const;
  bool exe_loaded() const noexcept { return exe_loaded_; }

  bool operator==(const RuleSet&) const = default;

 private:
  std::vector<std::int64_t> values_;
  bool exe_loaded_ = false;
};

std::string vanilla_rules_hash(const transport::Tables* transport, const city::CityTables* city, Currency currency);

}  // namespace vlk::sim
