/*
 * Decodes a Creative Voice file into 16-bit samples in two passes. The first walks the file and
 * loads the blocks into a list, checking each length against the file size. The second plays that
 * list in order, carrying the current format from block to block and jumping back at repeat ends.
 * Because repeats can multiply small input, samples, text and replayed blocks each have a limit.
 * The first block that yields sound fixes the rate and channels for the whole result.
 */
#include <vlk/formats/voc.hpp>

#include <array>
#include <cstring>

#include <vlk/core/log.hpp>
#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

// Covers the 20 signature bytes and the three 16-bit fields up to offset 0x1a.
constexpr std::size_t kMinHeader = 26;
// The largest decoded sound in samples (64 MiB of samples: more than six minutes of 44.1 kHz
// stereo, far longer than any sound the game plays); also what stops a runaway repeat, so that a
// file of a few bytes cannot make hundreds of megabytes of silence.
constexpr std::uint64_t kMaxSamples = 33554432;
// Repeat blocks around blocks that add no samples (markers, text, empty sound blocks) would
// otherwise loop for up to 65535^depth steps; no real file replays anywhere near this many blocks.
constexpr std::uint64_t kMaxRepeatedBlocks = 1u << 20;
// Text blocks inside repeats are appended on every pass; this bounds what they can add up to.
constexpr std::size_t kMaxTextBytes = 1u << 24;

constexpr char kSignature[] = "Creative Voice File\x1a";

// The sample format while decoding: codec 0 is 8-bit unsigned, anything else 16-bit signed.
struct Format {
  std::uint32_t rate = 0;
  std::uint16_t channels = 1;
  int codec = 0;
  int bits = 8;
};

struct Block {
  VocBlock head;
  std::vector<std::uint8_t> payload;
};

struct RepeatEntry {
  std::size_t resume = 0;  // index of the block after the repeat start
  // Further passes still to play after the current one; 0xFFFF means endless.
  std::uint16_t remaining = 0;
};

[[noreturn]] void too_many_samples(const std::string& name) {
  detail::fail(name, ": decoded sound exceeds ", kMaxSamples, " samples (runaway repeat block?)");
}

void check_room(const Voc& voc, std::uint64_t more, const std::string& name) {
  // Written as a subtraction so that a huge request cannot overflow. It relies on the sample count
  // never exceeding the limit, which the check at the end of each step upholds.
  if (more > kMaxSamples - voc.sound.samples.size()) too_many_samples(name);
}

void append_pcm(Voc& voc, std::span<const std::uint8_t> bytes, const Format& format, const std::string& name,
                std::uint64_t offset) {
  PcmSound& sound = voc.sound;
  // A rate of 0 means that no block has set the format yet. Later blocks must match it, as the
  // samples share one list.
  if (sound.sample_rate == 0) {
    sound.sample_rate = format.rate;
    sound.channels = format.channels;
  } else if (format.rate != sound.sample_rate || format.channels != sound.channels) {
    detail::fail(name, ": block at offset ", detail::hex(offset), " changes the format to ", format.rate, " Hz/",
                 format.channels, " ch (file started with ", sound.sample_rate, " Hz/", sound.channels, " ch)");
  }
  if (format.codec == 0) {
    check_room(voc, bytes.size(), name);
    // Centres the unsigned byte on zero and widens it: 128 becomes 0, 0 becomes -32768 and 255
    // becomes 32512.
    for (const std::uint8_t b : bytes) sound.samples.push_back(static_cast<std::int16_t>((b - 128) * 256));
  } else {
    check_room(voc, bytes.size() / 2, name);
    // An odd byte at the end of the data is dropped.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
      sound.samples.push_back(static_cast<std::int16_t>(detail::le16(&bytes[i])));
  }
}

// The divisor is at least 1 because the constant is a single byte. A constant of 131 gives 1000000
// / 125 = 8000 Hz.
std::uint32_t time_constant_rate(std::uint8_t time_constant) { return 1000000u / (256u - time_constant); }

// Checked before a block is decoded, so the cases can index their fixed fields directly. Types
// without such fields need nothing.
std::size_t minimum_payload(std::uint8_t type) {
  switch (type) {
    case 1: return 2;
    case 3: return 3;
    case 6: return 2;
    case 8: return 4;
    case 9: return 12;
    default: return 0;
  }
}

// Records each block head in voc.blocks and returns the heads with their payloads. A file that
// ends without a terminator block is accepted.
std::vector<Block> read_blocks(const ByteSource& source, Voc& voc, std::uint64_t start) {
  std::vector<Block> blocks;
  const std::uint64_t size = source.size();
  std::uint64_t pos = start;
  while (pos < size) {
    std::array<std::uint8_t, 4> head{};
    // One byte is read first, because the terminator is a lone zero byte with no length and may be
    // the last byte of the file.
    source.read(pos, std::span(head).first(1));
    if (head[0] == 0) {
      voc.blocks.push_back({0, pos, 0});
      break;
    }
    if (size - pos < 4)
      detail::fail(source.name(), ": block header at offset ", detail::hex(pos), " is cut off by the end of the file");
    source.read(pos, head);
    const std::uint32_t length = detail::le24(&head[1]);
    // Cannot go below zero, as at least four bytes are known to remain here.
    const std::uint64_t remain = size - pos - 4;
    if (length > remain) {
      detail::fail(source.name(), ": block type ", int(head[0]), " at offset ", detail::hex(pos), " needs ", length,
                   " payload bytes but only ", remain, " remain");
    }
    Block block{{head[0], pos, length}, source.read_vector(pos + 4, length)};
    voc.blocks.push_back(block.head);
    blocks.push_back(std::move(block));
    pos += 4 + std::uint64_t{length};
  }
  return blocks;
}

}  // namespace

Voc read_voc(const ByteSource& source) {
  const std::string& name = source.name();
  VLK_LOG_SCOPE("read_voc", "file={} size={}", printable_name(name), source.size());
  if (source.size() < kMinHeader) {
    detail::fail(name, ": ", source.size(), " bytes is too short for a Creative Voice header (", kMinHeader, ")");
  }
  const auto header = source.read_vector(0, kMinHeader);
  // The 20 bytes are the 19 characters of the text and the 0x1a after it.
  if (std::memcmp(header.data(), kSignature, 20) != 0) {
    detail::fail(name, ": missing 'Creative Voice File' signature at offset 0");
  }
  Voc voc;
  const std::uint16_t header_size = detail::le16(&header[0x14]);
  voc.version = detail::le16(&header[0x16]);
  // The blocks start at this offset, so it must lie behind the fixed fields and within the file.
  if (header_size < kMinHeader || header_size > source.size()) {
    detail::fail(name, ": header size ", header_size, " at offset 0x14 is not valid for a ", source.size(),
                 "-byte file");
  }

  const std::vector<Block> blocks = read_blocks(source, voc, header_size);

  Format format;
  Format extended;
  bool have_extended = false;
  std::vector<RepeatEntry> repeats;
  std::uint64_t steps = 0;
  for (std::size_t index = 0; index < blocks.size();) {
    // Allows each block one normal pass plus the limit for replays, so a long file without repeats
    // never reaches it.
    if (++steps > blocks.size() + kMaxRepeatedBlocks) {
      detail::fail(name, ": repeat blocks replay more than ", kMaxRepeatedBlocks, " blocks (runaway repeat block?)");
    }
    const Block& block = blocks[index];
    const std::uint8_t type = block.head.type;
    const std::uint64_t offset = block.head.offset;
    const auto& p = block.payload;
    std::size_t next = index + 1;
    if (p.size() < minimum_payload(type)) {
      detail::fail(name, ": block type ", int(type), " at offset ", detail::hex(offset), " has ", p.size(),
                   " payload bytes, needs at least ", minimum_payload(type));
    }
    switch (type) {
      case 1: {
        // A preceding block of type 8 overrides the rate and channels of this one sound block. The
        // flag is cleared afterwards, and the codec still comes from the block itself.
        if (have_extended) {
          format.rate = extended.rate;
          format.channels = extended.channels;
        } else {
          format.rate = time_constant_rate(p[0]);
          format.channels = 1;
        }
        format.codec = p[1];
        format.bits = 8;
        if (format.codec != 0) {
          detail::fail(name, ": unsupported codec ", format.codec, " in block type 1 at offset ", detail::hex(offset));
        }
        append_pcm(voc, std::span(p).subspan(2), format, name, offset);
        have_extended = false;
        break;
      }
      case 2:
        // Continuation data has no header and uses the format of the last sound block, or a rate
        // set by leading silence.
        if (format.rate == 0) {
          detail::fail(name, ": continuation block at offset ", detail::hex(offset),
                       " without a preceding sound block");
        }
        append_pcm(voc, p, format, name, offset);
        break;
      case 3: {
        const std::uint32_t block_rate = time_constant_rate(p[2]);
        const std::uint32_t used_rate = format.rate != 0 ? format.rate : block_rate;
        // The stored length is one less than the count and is measured at the block's own rate, so
        // it is rescaled to the rate in use. A field of 7999 at 8000 Hz is one second, which at
        // 11025 Hz becomes 8000 * 11025 / 8000 = 11025 frames.
        const std::uint64_t frames = (std::uint64_t{detail::le16(&p[0])} + 1) * used_rate / block_rate;
        // Silence ahead of any sound sets the rate of the result, which later sound blocks must
        // then match.
        if (voc.sound.sample_rate == 0) {
          format.rate = used_rate;
          voc.sound.sample_rate = used_rate;
        }
        // Checked before anything is allocated: a silence block at a high rate asks for billions of frames.
        const std::uint64_t channels = voc.sound.channels;
        // Dividing the limit bounds frames before the multiplication by the channel count below.
        if (frames > kMaxSamples / channels) too_many_samples(name);
        check_room(voc, frames * channels, name);
        voc.sound.samples.resize(voc.sound.samples.size() + frames * channels, 0);
        break;
      }
      case 5:
        if (p.size() > kMaxTextBytes - voc.text.size()) {
          detail::fail(name, ": text blocks exceed ", kMaxTextBytes, " bytes (runaway repeat block?)");
        }
        voc.text.append(p.begin(), p.end());
        break;
      // Repeats nest as a stack. The count is of extra passes: with 2, the blocks are played three
      // times in total.
      case 6: repeats.push_back({index + 1, detail::le16(&p[0])}); break;
      case 7:
        // A repeat end without a start is ignored.
        if (repeats.empty()) break;
        if (repeats.back().remaining == 0xFFFF) {
          VLK_LOG_WARN("formats", "{}: infinite repeat block at offset {} is played once", printable_name(name), detail::hex(offset));
          repeats.pop_back();
        } else if (repeats.back().remaining == 0) {
          repeats.pop_back();
        } else {
          --repeats.back().remaining;
          // Jumps back to the block after the repeat start, not to the start itself, which would
          // push a new entry.
          next = repeats.back().resume;
        }
        break;
      case 8: {
        have_extended = true;
        const std::uint32_t time_constant = detail::le16(&p[0]);
        extended.channels = static_cast<std::uint16_t>(p[3] + 1);
        // The constant includes the channel count, so the rate is divided by it. A constant of
        // 49536 in stereo gives 256000000 / (16000 * 2) = 8000 Hz. The divisor cannot be zero,
        // since the constant is at most 65535.
        extended.rate = 256000000u / ((65536u - time_constant) * extended.channels);
        extended.bits = 8;
        extended.codec = p[2];
        // The mode byte is 0 (mono) or 1 (stereo); a sound has one or two channels, as in block 9.
        if (extended.channels > 2) {
          detail::fail(name, ": block type 8 at offset ", detail::hex(offset), " has ", extended.rate, " Hz, ",
                       extended.channels, " channels, ", extended.bits, " bits, codec ", extended.codec);
        }
        break;
      }
      // Carries a complete format of its own, with the rate stated directly in Hz, and the samples
      // start after 12 bytes.
      case 9: {
        format.rate = detail::le32(&p[0]);
        format.bits = p[4];
        format.channels = p[5];
        format.codec = detail::le16(&p[6]);
        // Codec 0 goes with 8 bits and codec 4 with 16; the bit count in the block has to agree.
        int required_bits = 0;
        if (format.codec == 0) {
          required_bits = 8;
        } else if (format.codec == 4) {
          required_bits = 16;
        } else {
          detail::fail(name, ": unsupported codec ", format.codec, " in block type 9 at offset ", detail::hex(offset));
        }
        // A sound has one or two channels; anything else cannot be played or written out.
        if (format.channels == 0 || format.channels > 2 || format.rate == 0 || format.bits != required_bits) {
          detail::fail(name, ": block type 9 at offset ", detail::hex(offset), " has ", format.rate, " Hz, ",
                       format.channels, " channels, ", format.bits, " bits, codec ", format.codec);
        }
        append_pcm(voc, std::span(p).subspan(12), format, name, offset);
        break;
      }
      default: break;  // markers and unknown types carry nothing to decode
    }
    if (voc.sound.samples.size() > kMaxSamples) too_many_samples(name);
    index = next;
  }
  // Silence counts as sound here because it sets the rate; a file of markers and text alone fails.
  if (voc.sound.sample_rate == 0) detail::fail(name, ": no sound data blocks");
  return voc;
}

}  // namespace vlk::formats
