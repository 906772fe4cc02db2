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

using PcmSink = std::function<void(std::span<const std::uint8_t>)>;
// Fills the buffer it is given from a FLAC stream and returns how many bytes it put there; 0 at
// the end of the stream. May throw; the exception reaches the decoder's caller.
using FlacReader = std::function<std::size_t(std::span<std::uint8_t>)>;

// The decoder of decode_flac, handing the PCM of each decoded frame to `sink` instead of
// keeping it, for callers that only hash or stream it. Same checks and errors: a stream that ends
// before the length its header gives, damage, a stream that is not CD audio and a wrong MD5 are
// each reported as what they are.
void decode_flac_stream(std::span<const std::uint8_t> flac, std::uint64_t max_frames, const PcmSink& sink);
// The same over a stream that is read piece by piece (a file), so that it is never held whole.
void decode_flac_stream(const FlacReader& read, std::uint64_t max_frames, const PcmSink& sink);

// Where a FlacStreamEncoder puts its stream, when not in memory: the bytes come in order
// (`offset` is where the last piece ended), except that the stream's header is written again in
// place once the stream is finished. May throw; the exception reaches the encoder's caller.
class FlacOutput {
 public:
  virtual ~FlacOutput() = default;
  virtual void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
};

// The encoder of encode_flac fed piece by piece: the PCM of a long track goes in as it is read,
// so only the FLAC bytes are held, or none with a FlacOutput. Pieces need not end on a frame;
// the whole must.
class FlacStreamEncoder {
 public:
  // `total_bytes` is the PCM size that will be fed (the stream's length estimate). Without an
  // output the stream is kept in memory for finish; an output must outlive the encoder.
  FlacStreamEncoder(std::uint64_t total_bytes, unsigned level, FlacOutput* output = nullptr);
  ~FlacStreamEncoder();
  FlacStreamEncoder(const FlacStreamEncoder&) = delete;
  FlacStreamEncoder& operator=(const FlacStreamEncoder&) = delete;

  void add(std::span<const std::uint8_t> pcm);
  // Ends the stream and returns it (empty with an output, which then holds it); the encoder is
  // spent afterwards.
  std::vector<std::uint8_t> finish();
  // The stream's length so far (its whole length after finish).
  std::uint64_t size() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace vlk::content
