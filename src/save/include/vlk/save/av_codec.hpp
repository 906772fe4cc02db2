#pragma once
// AV.DAT, the DOS game's 7168-byte file of global game values: decoding into a GameState,
// encoding back over the file's own bytes, and the byte ranges that hold no game value.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <vlk/sim/game_state.hpp>

namespace vlk::save {

inline constexpr std::size_t kAvSize = 7168;
// Byte offset of the check word.
inline constexpr std::size_t kAvCheckOffset = 70;

// A run of bytes in a file.
struct ByteRange {
  std::size_t offset = 0;
  std::size_t size = 0;
  bool operator==(const ByteRange&) const = default;
};

// The decoded values of an AV.DAT beside the file's own bytes, so that whatever the state does
// not model survives a load and a save unchanged.
struct AvImage {
  vlk::sim::GameState state;
  // The file as read, or as the last set_word left it; encoding never changes it.
  std::array<std::uint8_t, kAvSize> raw{};

  // The little-endian word of `raw` at a byte offset (0..7166). Throws vlk::formats::FormatError
  // for any other offset.
  std::uint16_t word(std::size_t offset) const;
  // Writes a little-endian word into `raw` (not into `state`); same offsets and error as word.
  void set_word(std::size_t offset, std::uint16_t value);
  // The 16 name bytes at offset 32 without trailing blanks and zero bytes, in the game's code page.
  std::string name() const;
  // The scenario number of the game: the word at offset 0.
  std::uint16_t scenario() const { return word(0); }
};

enum class AvWriteMode : std::uint8_t {
  // Start from `raw` and write only the values that differ from what it holds.
  preserve = 0,
  // As preserve, then zero the unused ranges and the words at 72, 74 and 80, and store the
  // check word at 70.
  canonical = 1,
};

// Throws vlk::formats::FormatError when `bytes` is not exactly 7168 bytes long.
AvImage decode_av(std::span<const std::uint8_t> bytes);
// The 7168 bytes of the image's state written over its raw bytes. The image is not changed.
// Ship and plane records beyond the first five and two are not part of the file; a state with
// fewer is written as if default records filled the gap.
std::vector<std::uint8_t> encode_av(const AvImage& image, AvWriteMode mode);
// The check word that canonical encoding would store for the image; 0 when encoding fails.
std::uint16_t av_check_value(const AvImage& image) noexcept;

// The 20 ranges that no value uses (388 bytes), cleared by canonical encoding, in file order.
std::span<const ByteRange> av_unused_ranges() noexcept;
// The three words that the DOS game loses when it loads a save (offsets 4, 28 and 30).
std::span<const ByteRange> av_lost_on_load_ranges() noexcept;

// The rule that computes the check word from a finished file. A rule must read none of the bytes
// that canonical encoding clears (the unused ranges and the words at 70, 72, 74 and 80), so that
// it gives the same value before and after the clearing.
using AvCheckRule = std::uint16_t (*)(std::span<const std::uint8_t, kAvSize> file) noexcept;

// The installed rule until another is installed. The DOS game's own rule is not known to this
// program, and the DOS game does not check the word when it loads a file, so the placeholder
// stores 0; a program that knows the rule installs it with install_av_check_rule.
std::uint16_t av_placeholder_check(std::span<const std::uint8_t, kAvSize> file) noexcept;
// Installs the rule that encoding and av_check_value use from now on (null: the placeholder)
// and returns the rule installed before. Process-wide; install it before games are encoded.
AvCheckRule install_av_check_rule(AvCheckRule rule) noexcept;

}  // namespace vlk::save
