/*
 * Converts music sources to their short names and back through one table, with an unknown name
 * giving no value.
 */
#include <vlk/app/audio/music_source.hpp>

#include <array>

namespace vlk::app::audio {
namespace {

// The order must match the enumerators of MusicSource, since both functions use the index as the
// value.
constexpr std::array<std::string_view, 4> kNames{"auto", "cd", "adlib", "mod"};

}  // namespace

std::string_view music_source_name(MusicSource source) noexcept {
  const auto index = static_cast<std::size_t>(source);
  return index < kNames.size() ? kNames[index] : kNames[0];
}

std::optional<MusicSource> parse_music_source(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<MusicSource>(i);
  }
  return std::nullopt;
}

}  // namespace vlk::app::audio
