#include <vlk/scripting/mod_info.hpp>

#include <limits>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::scripting {

namespace {

constexpr std::size_t kMaxText = 4096;

constexpr std::uint64_t kFnvOffset = 0xCBF29CE484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ULL;
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;

std::uint64_t mix(std::uint64_t z) noexcept {
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ULL;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBULL;
  z ^= z >> 31;
  return z;
}

SettingValue default_value(const mods::Setting& setting) {
  switch (setting.type) {
    case mods::Setting::Type::boolean: return SettingValue(setting.default_bool);
    case mods::Setting::Type::integer: return SettingValue(setting.default_int);
    case mods::Setting::Type::choice: return SettingValue(setting.default_choice);
  }
  return SettingValue(false);
}

// The problem of a player's value for the setting; empty when the value is acceptable.
std::string problem_of(const mods::Setting& setting, const SettingValue& value) {
  switch (setting.type) {
    case mods::Setting::Type::boolean:
      return std::holds_alternative<bool>(value) ? std::string() : std::string("not a boolean");
    case mods::Setting::Type::integer: {
      if (!std::holds_alternative<std::int64_t>(value)) return "not an integer";
      const std::int64_t v = std::get<std::int64_t>(value);
      if ((setting.min && v < *setting.min) || (setting.max && v > *setting.max)) {
        return fmt::format("{} outside [{}, {}]", v, setting.min.value_or(std::numeric_limits<std::int64_t>::min()),
                           setting.max.value_or(std::numeric_limits<std::int64_t>::max()));
      }
      return {};
    }
    case mods::Setting::Type::choice: {
      if (!std::holds_alternative<std::string>(value)) return "not a string";
      const std::string& v = std::get<std::string>(value);
      for (const std::string& choice : setting.choices) {
        if (choice == v) return {};
      }
      return fmt::format("'{}' is not a choice", log::untrusted(v, 128));
    }
  }
  return "not a setting";
}

}  // namespace

ModInfo make_mod_info(const mods::ModManifest& manifest, ScriptSource source, TextLookup text,
                      std::span<const std::pair<std::string, SettingValue>> overrides) {
  ModInfo info;
  info.id = manifest.id;
  info.version = manifest.version.to_string();
  info.api = manifest.api;
  info.text = std::move(text);
  info.source = std::move(source);
  for (const mods::Setting& setting : manifest.settings) {
    SettingValue value = default_value(setting);
    for (const auto& [id, candidate] : overrides) {
      if (id != setting.id) continue;
      const std::string problem = problem_of(setting, candidate);
      if (problem.empty()) {
        value = candidate;
      } else {
        VLK_LOG_WARN("mods", "mod '{}' setting '{}': {}; the default is used", log::untrusted(manifest.id, 128),
                     log::untrusted(setting.id, 128), problem);
      }
    }
    info.settings.emplace_back(setting.id, std::move(value));
  }
  return info;
}

std::string format_text(std::string_view text, std::span<const std::string> args) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size() && out.size() < kMaxText) {
    const char c = text[i];
    if (c == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      const auto index = static_cast<std::size_t>(text[i + 1] - '1');
      if (index < args.size()) out += std::string_view(args[index]).substr(0, kMaxText - out.size());
      i += 2;
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      i += 2;
    } else {
      out += c;
      ++i;
    }
  }
  if (out.size() > kMaxText) out.resize(kMaxText);
  return out;
}

std::uint64_t ModRng::seed_for(std::uint64_t game_seed, std::string_view mod_id) noexcept {
  std::uint64_t h = kFnvOffset;
  for (const char c : mod_id) {
    h ^= static_cast<unsigned char>(c);
    h *= kFnvPrime;
  }
  return mix((game_seed ^ h) + kGolden);
}

std::uint64_t ModRng::next() noexcept {
  state_ += kGolden;
  return mix(state_);
}

std::int64_t ModRng::range(std::int64_t lo, std::int64_t hi) noexcept {
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
  std::uint64_t r = next();
  if (span == 0) return static_cast<std::int64_t>(r);
  const std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
  const std::uint64_t limit = all - (all % span);
  while (r >= limit) r = next();
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + (r % span));
}

}  // namespace vlk::scripting
