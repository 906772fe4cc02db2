// CD audio to FLAC and back over libFLAC, with the streams kept in memory.
#include <vlk/content/flac.hpp>

#include <FLAC/stream_decoder.h>
#include <FLAC/stream_encoder.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <string>

#include <vlk/content/edition.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::content {

namespace {

constexpr unsigned kChannels = 2;
constexpr unsigned kBits = 16;
constexpr unsigned kRate = 44100;
// Two channels of 16 bits: 2 x 2 bytes. One second of audio is 44,100 x 4 = 176,400 bytes.
constexpr std::uint64_t kFrameBytes = 4;
// Frames handed to libFLAC per call, widened into one fixed buffer.
constexpr std::size_t kBlockFrames = 4096;

const char* encoder_state(const FLAC__StreamEncoder* encoder) {
  return FLAC__StreamEncoderStateString[FLAC__stream_encoder_get_state(encoder)];
}

// ---- encoder client: the stream grows in a byte vector ----

FLAC__StreamEncoderWriteStatus write_output(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                            uint32_t, uint32_t, void* client);
FLAC__StreamEncoderSeekStatus seek_output(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client);
FLAC__StreamEncoderTellStatus tell_output(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client);

// The target of the encoder callbacks. `pos` is where the next write lands and `size` the furthest
// end reached; they differ once libFLAC has seeked back to rewrite its header.
struct Output {
  FlacOutput* sink = nullptr;  // null: the stream is kept in `bytes`
  std::vector<std::uint8_t> bytes;
  std::uint64_t pos = 0;
  std::uint64_t size = 0;
  std::exception_ptr error;  // an exception of the sink, kept out of libFLAC's C frames

  // Called after a failed libFLAC call and before the general ContentError is thrown, so that the
  // sink's own exception reaches the caller instead of a vague encoder state.
  void rethrow() const {
    if (error) std::rethrow_exception(error);
  }
};

// Writes at `pos` rather than appending, because libFLAC goes back at the end to fill in the
// stream header.
FLAC__StreamEncoderWriteStatus write_output(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                            uint32_t, uint32_t, void* client) {
  Output& out = *static_cast<Output*>(client);
  try {
    if (out.sink != nullptr) {
      out.sink->write_at(out.pos, std::span<const std::uint8_t>(buffer, bytes));
    } else {
      const auto pos = static_cast<std::size_t>(out.pos);
      // Grows the vector only for a write that passes its end: 16 bytes at position 26 of a
      // 1,000-byte vector overwrite in place and leave the length alone.
      if (out.bytes.size() < pos + bytes) out.bytes.resize(pos + bytes);
      // An empty vector may have a null data pointer, which memcpy must not be given even for zero
      // bytes.
      if (bytes > 0) std::memcpy(out.bytes.data() + pos, buffer, bytes);
    }
  } catch (...) {
    out.error = std::current_exception();
    return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
  }
  // Reached only after a successful write, so a failed one moves neither `pos` nor `size`.
  out.pos += bytes;
  out.size = std::max(out.size, out.pos);
  return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seek_output(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) {
  Output& out = *static_cast<Output*>(client);
  // Seeking to exactly `size` is allowed and continues at the end; anything beyond would leave a
  // gap of bytes that were not written.
  if (offset > out.size) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
  out.pos = offset;
  return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell_output(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) {
  *offset = static_cast<const Output*>(client)->pos;
  return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

// ---- decoder client ----

struct DecodeState {
  const FlacReader* read = nullptr;  // null: the stream is `input`
  std::span<const std::uint8_t> input;
  // Read position in `input`; not used when a reader supplies the stream.
  std::size_t pos = 0;
  // The most sample frames write_frame lets through before it aborts the stream.
  std::uint64_t max_frames = 0;
  std::uint64_t frames = 0;
  std::uint64_t total_frames = 0;  // the stream's length as its header gives it; 0: unknown
  const PcmSink* sink = nullptr;
  std::vector<std::uint8_t>* reserve = nullptr;  // a buffer to size for the whole stream
  // Kept between blocks so that its memory is reused; the span given to the sink points into it
  // and holds good only during that call.
  std::vector<std::int16_t> chunk;
  std::string error;
  std::exception_ptr sink_error;  // an exception of the sink or reader, kept out of libFLAC's C frames
};

FLAC__StreamDecoderReadStatus read_input(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client);
FLAC__StreamDecoderWriteStatus write_frame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* client);
void read_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client);
void decode_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client);

// Fills libFLAC's buffer from the reader or from `input`. On entry `*bytes` is the room in the
// buffer, on return the number of bytes supplied.
FLAC__StreamDecoderReadStatus read_input(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
  DecodeState& s = *static_cast<DecodeState*>(client);
  if (s.read != nullptr) {
    try {
      *bytes = (*s.read)(std::span<std::uint8_t>(buffer, *bytes));
    } catch (...) {
      // ABORT stops libFLAC, and decode rethrows the stored exception once control is back in C++
      // code.
      s.sink_error = std::current_exception();
      *bytes = 0;
      return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
    }
    // A reader signals the end of its stream by returning 0; a short read merely leads to another
    // call.
    return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
  }
  const std::size_t left = s.input.size() - s.pos;
  if (left == 0) {
    *bytes = 0;
    return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
  }
  const std::size_t n = std::min(*bytes, left);
  std::memcpy(buffer, s.input.data() + s.pos, n);
  s.pos += n;
  *bytes = n;
  return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

// Takes one decoded block: checks its format and the length limit, counts it, interleaves the
// channels and passes the bytes to the sink.
FLAC__StreamDecoderWriteStatus write_frame(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const buffer[], void* client) {
  DecodeState& s = *static_cast<DecodeState*>(client);
  const FLAC__FrameHeader& h = frame->header;
  // Checked for each block, since every FLAC frame states its own format. The code below depends
  // on it: buffer[1] exists only with a second channel, and the casts keep the value only at 16
  // bits.
  if (h.channels != kChannels || h.bits_per_sample != kBits || h.sample_rate != kRate) {
    s.error = fmt::format("stream is {} channels, {} bits, {} Hz; expected CD audio (2, 16, 44100)", h.channels,
                          h.bits_per_sample, h.sample_rate);
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  // Written as a subtraction so that the sum cannot overflow, with the first test keeping the
  // subtraction from wrapping. With a limit of 10,000, 8,192 frames done and a block of 4,096, the
  // room left is 5,904 and the block is refused before the sink sees any of it.
  if (h.blocksize > s.max_frames || s.frames > s.max_frames - h.blocksize) {
    s.error = fmt::format("stream is longer than the limit of {} sample frames", s.max_frames);
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  // decode compares this count with the header's total to tell a truncated stream from a whole
  // one.
  s.frames += h.blocksize;
  // Both channels interleaved as 16-bit samples in one pass; the bytes are little-endian.
  const std::size_t n = h.blocksize;
  s.chunk.resize(n * kChannels);
  std::int16_t* const out = s.chunk.data();
  const FLAC__int32* const left = buffer[0];
  const FLAC__int32* const right = buffer[1];
  for (std::size_t i = 0; i < n; ++i) {
    out[2 * i] = static_cast<std::int16_t>(left[i]);
    out[2 * i + 1] = static_cast<std::int16_t>(right[i]);
  }
  // The sink is promised little-endian bytes, so a big-endian machine swaps each sample in place:
  // 0x1234 becomes 0x3412, stored as 34 12 in reverse of its value order. `out` stays valid
  // because the vector is not resized.
  if constexpr (std::endian::native == std::endian::big) {
    for (std::int16_t& v : s.chunk) {
      const auto u = static_cast<std::uint16_t>(v);
      v = static_cast<std::int16_t>(static_cast<std::uint16_t>(u << 8 | u >> 8));
    }
  }
  try {
    (*s.sink)(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out), n * kFrameBytes));
  } catch (...) {
    s.sink_error = std::current_exception();
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  }
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void read_metadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client) {
  DecodeState& s = *static_cast<DecodeState*>(client);
  // The length stands in STREAMINFO; other metadata blocks are of no use here.
  if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
  s.total_frames = metadata->data.stream_info.total_samples;
  if (s.reserve != nullptr && s.total_frames > 0) {
    // Sized for the whole stream, but never beyond what the limit allows, nor far beyond what a
    // stream of this size can hold of music (a forged header costs nothing).
    const std::uint64_t frames = std::min({s.total_frames, s.max_frames, std::uint64_t{s.input.size()} * 64 / kFrameBytes});
    // A stream of 1,000 bytes reserves at most 1,000 x 64 / 4 = 16,000 frames, or 64,000 bytes.
    // This is no cap on the output: the vector still grows if more audio is decoded.
    s.reserve->reserve(static_cast<std::size_t>(frames * kFrameBytes));
  }
}

void decode_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client) {
  DecodeState& s = *static_cast<DecodeState*>(client);
  // Keeps the first message, as libFLAC can carry on after an error and report more that follow
  // from it. A message here makes decode fail even if the end of the stream is reached.
  if (s.error.empty()) s.error = std::string("decoder error: ") + FLAC__StreamDecoderErrorStatusString[status];
}

}  // namespace

// ---- streaming encoder ----

struct FlacStreamEncoder::State {
  FLAC__StreamEncoder* encoder = nullptr;
  // libFLAC is given the address of this member, so State has to stay in one place while the
  // encoder lives; the unique_ptr sees to that.
  Output output;
  // libFLAC takes 32-bit samples, so the 16-bit input is widened here: 4,096 frames x 2 channels
  // at a time.
  std::array<FLAC__int32, kBlockFrames * kChannels> block{};
  std::array<std::uint8_t, kFrameBytes> carry{};  // bytes of a frame split between two pieces
  std::size_t carried = 0;
  // Frames libFLAC has accepted. It gives the position in error messages and, with `carried`, the
  // total in finish.
  std::uint64_t frames_fed = 0;
  bool finished = false;

  // The body runs before the members are destroyed, so `output` outlives the encoder that points
  // to it. The pointer is null if creating the encoder failed.
  ~State() {
    if (encoder != nullptr) FLAC__stream_encoder_delete(encoder);
  }

  // Feeds whole frames; `bytes` holds a multiple of 4.
  void feed(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
      // 20,000 bytes are 5,000 frames and go out as one block of 4,096 and one of 904. With fewer
      // than 4 bytes this would be 0 and the loop would not end, hence the rule above.
      const std::size_t frames = std::min<std::size_t>(kBlockFrames, bytes.size() / kFrameBytes);
      for (std::size_t i = 0; i < frames * kChannels; ++i) {
        const auto lo = static_cast<unsigned>(bytes[2 * i]);
        const auto hi = static_cast<unsigned>(bytes[2 * i + 1]);
        // The cast to int16_t restores the sign before the value is widened: bytes FE FF give
        // 65,534, which becomes -2.
        block[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
      }
      if (!FLAC__stream_encoder_process_interleaved(encoder, block.data(), static_cast<uint32_t>(frames))) {
        output.rethrow();
        throw ContentError(fmt::format("FLAC encode failed at frame {}: {}", frames_fed, encoder_state(encoder)));
      }
      frames_fed += frames;
      bytes = bytes.subspan(frames * kFrameBytes);
    }
  }
};

// `total_bytes` must be a whole number of frames; it serves as libFLAC's length estimate and sizes
// the first reservation. A non-null `output` is kept by pointer and must stay alive until the
// encoding is over. Without one the stream collects in memory and finish returns it.
FlacStreamEncoder::FlacStreamEncoder(std::uint64_t total_bytes, unsigned level, FlacOutput* output)
    : state_(std::make_unique<State>()) {
  if (total_bytes % kFrameBytes != 0) {
    throw ContentError(
        fmt::format("FLAC encode: PCM size {} is not a multiple of 4 (16-bit stereo frames)", total_bytes));
  }
  State& s = *state_;
  s.encoder = FLAC__stream_encoder_new();
  if (s.encoder == nullptr) throw ContentError("FLAC encode: cannot create encoder (out of memory)");
  // libFLAC accepts settings only before init. The chain stops at the first refusal, which is
  // reported together with a failed init below. Levels above 8, libFLAC's highest, are lowered to
  // 8.
  const bool set = FLAC__stream_encoder_set_channels(s.encoder, kChannels) &&
                   FLAC__stream_encoder_set_bits_per_sample(s.encoder, kBits) &&
                   FLAC__stream_encoder_set_sample_rate(s.encoder, kRate) &&
                   FLAC__stream_encoder_set_compression_level(s.encoder, std::min(level, 8u)) &&
                   FLAC__stream_encoder_set_total_samples_estimate(s.encoder, total_bytes / kFrameBytes);
  s.output.sink = output;
  // Half the PCM size is a starting guess that saves reallocations; the vector grows when the
  // music compresses less well.
  if (output == nullptr) s.output.bytes.reserve(static_cast<std::size_t>(total_bytes / 2));
  // Init already writes the start of the stream through write_output, so the sink has to be set
  // before it and may throw during it.
  if (!set || FLAC__stream_encoder_init_stream(s.encoder, &write_output, &seek_output, &tell_output, nullptr,
                                               &s.output) != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
    s.output.rethrow();
    throw ContentError(fmt::format("FLAC encode: init failed: {}", encoder_state(s.encoder)));
  }
}

// Defined here because the unique_ptr can only delete State where its type is complete.
FlacStreamEncoder::~FlacStreamEncoder() = default;

// Takes PCM in pieces of any length and feeds whole frames, carrying up to 3 bytes over. Pieces of
// 6 and 5 bytes: the first feeds 4 and carries 2; the second completes that frame with 2 bytes and
// carries its last 3.
void FlacStreamEncoder::add(std::span<const std::uint8_t> pcm) {
  State& s = *state_;
  if (s.finished) throw ContentError("FLAC encode: the stream is already finished");
  if (s.carried > 0) {
    const std::size_t take = std::min(kFrameBytes - s.carried, pcm.size());
    std::copy_n(pcm.begin(), take, s.carry.begin() + static_cast<std::ptrdiff_t>(s.carried));
    s.carried += take;
    pcm = pcm.subspan(take);
    // The piece was too short to complete the frame, so its bytes wait in `carry` for the next
    // call.
    if (s.carried < kFrameBytes) return;
    // Cleared before the rest of the piece is handled, as the tail below is stored from the start
    // of `carry`.
    s.carried = 0;
    s.feed(s.carry);
  }
  const std::size_t whole = pcm.size() - pcm.size() % kFrameBytes;
  s.feed(pcm.first(whole));
  s.carried = pcm.size() - whole;
  std::copy(pcm.begin() + static_cast<std::ptrdiff_t>(whole), pcm.end(), s.carry.begin());
}

// Closes the stream and gives up the collected bytes; the result is empty when a sink received
// them. It can be called once.
std::vector<std::uint8_t> FlacStreamEncoder::finish() {
  State& s = *state_;
  if (s.finished) throw ContentError("FLAC encode: the stream is already finished");
  // Set before anything can fail, so that after a failed finish both add and finish refuse further
  // use.
  s.finished = true;
  if (s.carried != 0) {
    throw ContentError(fmt::format("FLAC encode: PCM size {} is not a multiple of 4 (16-bit stereo frames)",
                                   s.frames_fed * kFrameBytes + s.carried));
  }
  // This encodes the samples libFLAC still holds and rewrites the header, so the sink can throw
  // here too.
  if (!FLAC__stream_encoder_finish(s.encoder)) {
    s.output.rethrow();
    throw ContentError(fmt::format("FLAC encode: finish failed: {}", encoder_state(s.encoder)));
  }
  return std::move(s.output.bytes);
}

// Counts the bytes written so far to memory or sink; it keeps its value after finish has moved the
// vector out.
std::uint64_t FlacStreamEncoder::size() const noexcept { return state_->output.size; }

std::vector<std::uint8_t> encode_flac(std::span<const std::uint8_t> pcm, unsigned level) {
  VLK_LOG_SCOPE("EncodeFlac", "pcm_bytes={} level={}", pcm.size(), level);
  FlacStreamEncoder encoder(pcm.size(), level);
  encoder.add(pcm);
  std::vector<std::uint8_t> flac = encoder.finish();
  VLK_LOG_DEBUG("content", "FLAC: {} PCM bytes -> {} bytes", pcm.size(), flac.size());
  return flac;
}

// ---- decoder ----

namespace {

// Runs libFLAC over the whole stream and returns only if it was read to its end, without an error,
// with a length that agrees with the header and with a matching MD5. The sink has by then received
// the audio in blocks, so on an exception it may already hold part of it.
void decode(DecodeState& s) {
  VLK_LOG_SCOPE("DecodeFlac", "flac_bytes={} max_frames={}", s.read != nullptr ? 0 : s.input.size(), s.max_frames);
  // Deletes the decoder on the throwing paths as well.
  struct Decoder {
    FLAC__StreamDecoder* ptr = FLAC__stream_decoder_new();
    ~Decoder() {
      if (ptr != nullptr) FLAC__stream_decoder_delete(ptr);
    }
  } decoder;
  if (decoder.ptr == nullptr) throw ContentError("FLAC decode: cannot create decoder (out of memory)");
  // Has to be set before init, which is when libFLAC prepares the checksum.
  FLAC__stream_decoder_set_md5_checking(decoder.ptr, true);
  // The four null callbacks are those for seeking, position, length and end of file: the stream is
  // read strictly forwards.
  if (FLAC__stream_decoder_init_stream(decoder.ptr, &read_input, nullptr, nullptr, nullptr, nullptr, &write_frame,
                                       &read_metadata, &decode_error, &s) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    throw ContentError("FLAC decode: init failed");
  }
  const bool processed = FLAC__stream_decoder_process_until_end_of_stream(decoder.ptr);
  const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder.ptr);
  // libFLAC's finish compares the MD5 of whatever was decoded, so it fails for any stream that
  // was not decoded to its end: it speaks for the MD5 only once everything else went well.
  const bool md5_matches = FLAC__stream_decoder_finish(decoder.ptr);
  // Goes before all other reports: an exception of the sink or reader is the cause, and the
  // aborted decoder state only its result.
  if (s.sink_error) std::rethrow_exception(s.sink_error);
  const bool ended = processed && state == FLAC__STREAM_DECODER_END_OF_STREAM;
  std::string problem = s.error;
  const auto add = [&](std::string_view part) { problem += (problem.empty() ? "" : "; ") + std::string(part); };
  // A total of 0 means the header does not know the length, so there is nothing to compare.
  if (ended && s.total_frames != 0 && s.frames < s.total_frames) {
    add(fmt::format("the stream ends after {} of its {} sample frames (truncated)", s.frames, s.total_frames));
  } else if (ended && s.total_frames != 0 && s.frames > s.total_frames) {
    add(fmt::format("the stream holds {} sample frames, its header gives {}", s.frames, s.total_frames));
  }
  // The checksum is consulted last, when neither an error nor a wrong length explains the failure.
  if (problem.empty() && ended) {
    if (md5_matches) return;
    problem = "MD5 mismatch: the decoded audio differs from the stream's checksum";
  } else {
    add(std::string("state ") + FLAC__StreamDecoderStateString[state]);
  }
  throw ContentError("FLAC decode failed: " + problem);
}

}  // namespace

// The state holds pointers to the arguments, which is enough because decode finishes before this
// returns.
void decode_flac_stream(std::span<const std::uint8_t> flac, std::uint64_t max_frames, const PcmSink& sink) {
  DecodeState s;
  s.input = flac;
  s.max_frames = max_frames;
  s.sink = &sink;
  decode(s);
}

void decode_flac_stream(const FlacReader& read, std::uint64_t max_frames, const PcmSink& sink) {
  DecodeState s;
  s.read = &read;
  s.max_frames = max_frames;
  s.sink = &sink;
  decode(s);
}

std::vector<std::uint8_t> decode_flac(std::span<const std::uint8_t> flac, std::uint64_t max_frames) {
  std::vector<std::uint8_t> pcm;
  // Appends each block, since the chunk's memory is overwritten by the next one.
  const PcmSink append = [&](std::span<const std::uint8_t> chunk) { pcm.insert(pcm.end(), chunk.begin(), chunk.end()); };
  DecodeState s;
  s.input = flac;
  s.max_frames = max_frames;
  s.sink = &append;
  s.reserve = &pcm;
  decode(s);
  return pcm;
}

}  // namespace vlk::content
