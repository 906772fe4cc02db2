#pragma once
// Where the music comes from: the player's choice, stored in the settings by its name.
#include <cstdint>
#include <optional>
#include <string_view>

namespace vlk::app::audio {

enum class MusicSource : std::uint8_t { automatic = 0, cd = 1, adlib = 2, mod = 3 };

// "auto", "cd", "adlib" or "mod"; a value outside the list gives "auto".
std::string_view music_source_name(MusicSource source) noexcept;
// Exactly one of those four names (case-sensitive); anything else is none.
std::optional<MusicSource> parse_music_source(std::string_view name) noexcept;

}  // namespace vlk::app::audio
