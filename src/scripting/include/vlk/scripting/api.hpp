#pragma once
// The Lua API registry: every name a mod script can reach, with its contexts, usage line and
// summary; the API version and configuration a host offers; and the generated reference
// (Markdown) and short listing.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vlk::scripting {

inline constexpr std::uint32_t kApiMajor = 1;
inline constexpr std::uint32_t kApiRevision = 0;

enum class ApiKind : std::uint8_t { function = 0, value = 1, hook = 2 };

// Context sets of a registry entry.
inline constexpr std::uint8_t kApiSim = 1;
inline constexpr std::uint8_t kApiUi = 2;
inline constexpr std::uint8_t kApiBoth = 3;

struct ApiEntry {
  std::string_view name;
  ApiKind kind;
  std::uint8_t contexts;
  std::string_view signature;
  std::string_view summary;
  std::uint32_t since;
};

struct Deprecation {
  std::string_view name;
  std::string_view replacement;
  std::uint32_t revision;
};

struct ApiConfig {
  std::uint32_t revision = kApiRevision;
  std::span<const Deprecation> deprecations;
};

// The registry's rows in their fixed order.
std::span<const ApiEntry> api_registry() noexcept;
// The row with exactly this name, or null.
const ApiEntry* find_api(std::string_view name) noexcept;
// The deprecated names of this API version (none).
std::span<const Deprecation> api_deprecations() noexcept;
// Revision 0 and no deprecations: what both hosts are given.
ApiConfig default_api() noexcept;
// The Lua API reference for mod authors, in Markdown.
std::string api_markdown();
// The short plain-text listing of the Lua API.
std::string api_text();

}  // namespace vlk::scripting
