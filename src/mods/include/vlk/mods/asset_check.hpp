#pragma once
// Checks of the replacement fonts, sounds and music of one mod package, made the way the game
// will use them, without mounting the package; and the reader of the font-metrics files that may
// accompany a replacement font sheet.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <vlk/content/replacement_paths.hpp>
#include <vlk/mods/package.hpp>

namespace vlk::mods {

inline constexpr std::size_t kMaxFontMetricsBytes = 65536;

struct AssetFinding {
  bool warning = false;  // false: an error
  std::string file;      // the package path
  std::string message;
};

// The findings about the package's files below fonts/, sounds/ and music/, in file order. Never
// throws for bad content.
std::vector<AssetFinding> check_mod_assets(const Package& package, const PackageLimits& limits);

// Reads fonts/<FONT>.json: an object with an optional "cell_height" (8 or 16) and an optional
// non-empty "glyphs" text in the game's code page. Throws content::ContentError whose text
// starts with `name`.
content::FontMetrics parse_font_metrics(std::span<const std::uint8_t> bytes, const std::string& name);

}  // namespace vlk::mods
