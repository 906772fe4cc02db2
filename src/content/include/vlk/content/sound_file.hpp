#pragma once
// The sound and music files that mods bring (WAV, Ogg Vorbis, FLAC): decoded to 16-bit PCM,
// checked against what the game's sound output can play, evened out in loudness and converted to
// the CD format of the music player.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vlk/formats/voc.hpp>

namespace vlk::content {

enum class SoundFileKind : std::uint8_t { wav = 0, ogg = 1, flac = 2 };

inline constexpr std::uint32_t kMaxSoundSeconds = 600;
inline constexpr std::uint32_t kMinSoundRate = 4000;
inline constexpr std::uint32_t kMaxSoundRate = 48000;
// The most frames the WAV path takes: 601 seconds at 48000 Hz.
inline constexpr std::uint64_t kMaxFrames = 28848000;

// Loudness on a scale where 1.0 is full scale (32768).
struct Loudness {
  double rms = 0;
  double peak = 0;
};

// The kind from the extension in any case (.wav, .ogg, .flac), or nothing.
std::optional<SoundFileKind> sound_file_kind(std::string_view path);
// "WAV", "Ogg Vorbis", "FLAC", or "?".
std::string_view to_string(SoundFileKind kind);

// Decodes a sound file; every error text begins with `label`. Throws ContentError, or the WAV
// reader's formats::FormatError.
formats::PcmSound decode_sound_file(std::span<const std::uint8_t> bytes, SoundFileKind kind, std::string_view label);

// Nothing when the sound can be played, else the first problem.
std::optional<std::string> check_sound(const formats::PcmSound& sound);

Loudness measure_loudness(const formats::PcmSound& sound);
// Scales the sound towards the target RMS (never above a peak of about -1 dB, never more than 4
// times); returns the gain applied, 1 when the sound was left as it was.
double normalise_loudness(formats::PcmSound& sound, double target_rms);

// CD audio PCM (interleaved little-endian signed 16-bit, as decode_flac gives it) as a sound of
// 44100 Hz in stereo; a trailing odd byte is dropped.
formats::PcmSound cd_audio_sound(std::span<const std::uint8_t> pcm);

// The sound at 44100 Hz in stereo (linear interpolation for other rates).
formats::PcmSound to_cd_format(const formats::PcmSound& sound);

}  // namespace vlk::content
