#pragma once
// CD audio to FLAC and back, over libFLAC. PCM here is always CD audio: interleaved signed
// 16-bit little-endian samples, left then right, 44100 frames per second (4 bytes a frame).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <vector>

namespace vlk::content {

// The frame limit of decode_flac that means "no limit".
inline constexpr std::uint64_t kNoFrameLimit = std::numeric_limits<std::uint64_t>::max();

// A complete FLAC stream of the PCM at `level` (0..8; higher levels encode like 8). Throws
// ContentError for PCM that is not whole stereo frames or when libFLAC fails.
std::vector<std::uint8_t> encode_flac(std::span<const std::uint8_t> pcm, unsigned level);

// The PCM of a FLAC stream, with its MD5 checked. Only CD audio is accepted, and at most
// `max_frames` sample frames. Throws ContentError.
std::vector<std::uint8_t> decode_flac(std::span<const std::uint8_t> flac, std::uint64_t max_frames = kNoFrameLimit);

// The decoder of decode_flac, handing the PCM of each decoded frame to `sink` instead of
// keeping it, for callers that only hash or stream it. Same checks and errors.
void decode_flac_stream(std::span<const std::uint8_t> flac, std::uint64_t max_frames,
                        const std::function<void(std::span<const std::uint8_t>)>& sink);

// The encoder of encode_flac fed piece by piece: the PCM of a long track goes in as it is read,
// so only the FLAC bytes are held. Pieces need not end on a frame; the whole must.
class FlacStreamEncoder {
 public:
  // `total_bytes` is the PCM size that will be fed (the stream's length estimate).
  FlacStreamEncoder(std::uint64_t total_bytes, unsigned level);
  ~FlacStreamEncoder();
  FlacStreamEncoder(const FlacStreamEncoder&) = delete;
  FlacStreamEncoder& operator=(const FlacStreamEncoder&) = delete;

  void add(std::span<const std::uint8_t> pcm);
  // Ends the stream and returns it; the encoder is spent afterwards.
  std::vector<std::uint8_t> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vlk::content
