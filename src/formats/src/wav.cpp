/*
 * Converts between PcmSound values and RIFF/WAVE bytes. Encoding writes a fixed 44-byte header
 * followed by 16-bit little-endian samples, and write_wav passes that buffer to write_file.
 * Reading walks the chunk list, remembers the fmt and data payloads as views into the input, and
 * decodes the samples only after both are found and the format is accepted. Input that does not
 * qualify ends in detail::fail with a message that names the source.
 */
#include <vlk/formats/wav.hpp>

#include <cstring>

#include <vlk/formats/write_file.hpp>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

constexpr std::uint64_t kMaxDataBytes = 4294967259u;  // 2^32 - 37: data bytes + 36 must fit 32 bits

// Does no bounds check: the caller must make sure that at + 4 bytes exist. read_wav does so with
// its 12-byte test and the loop condition.
bool has_id(std::span<const std::uint8_t> bytes, std::size_t at, const char* id) {
  return std::memcmp(bytes.data() + at, id, 4) == 0;
}

void put_id(std::vector<std::uint8_t>& out, std::size_t at, const char* id) { std::memcpy(out.data() + at, id, 4); }

}  // namespace

std::vector<std::uint8_t> encode_wav(const PcmSound& sound) {
  if (sound.channels == 0 || sound.sample_rate == 0) {
    detail::fail("WAV: sound has ", sound.sample_rate, " Hz and ", sound.channels, " channels");
  }
  // Computed in 64 bits and tested before the cast to 32 bits, so that a huge sound cannot wrap to
  // a small size.
  const std::uint64_t data_bytes = 2 * std::uint64_t{sound.samples.size()};
  if (data_bytes > kMaxDataBytes) detail::fail("WAV: ", data_bytes, " data bytes do not fit a RIFF file");

  std::vector<std::uint8_t> out(44 + data_bytes);
  const auto data32 = static_cast<std::uint32_t>(data_bytes);
  put_id(out, 0, "RIFF");
  // The RIFF size leaves out its own 8-byte chunk header, so it is 44 - 8 = 36 plus the data. Four
  // samples give 8 data bytes, a field of 44 and a file of 52 bytes.
  detail::put_le32(&out[4], data32 + 36);
  put_id(out, 8, "WAVE");
  put_id(out, 12, "fmt ");
  detail::put_le32(&out[16], 16);
  detail::put_le16(&out[20], 1);
  detail::put_le16(&out[22], sound.channels);
  detail::put_le32(&out[24], sound.sample_rate);
  // Bytes per second, then bytes per frame: 44100 Hz stereo gives 176400 and 4.
  detail::put_le32(&out[28], static_cast<std::uint32_t>(std::uint64_t{sound.sample_rate} * sound.channels * 2));
  detail::put_le16(&out[32], static_cast<std::uint16_t>(sound.channels * 2));
  detail::put_le16(&out[34], 16);
  put_id(out, 36, "data");
  detail::put_le32(&out[40], data32);
  std::uint8_t* p = out.data() + 44;
  for (const std::int16_t s : sound.samples) {
    detail::put_le16(p, static_cast<std::uint16_t>(s));
    p += 2;
  }
  return out;
}

void write_wav(const std::filesystem::path& path, const PcmSound& sound) { write_file(path, encode_wav(sound)); }

PcmSound read_wav(std::span<const std::uint8_t> bytes, const std::string& what) {
  if (bytes.size() < 12 || !has_id(bytes, 0, "RIFF") || !has_id(bytes, 8, "WAVE")) {
    detail::fail(what, ": not a RIFF/WAVE file (", bytes.size(), " bytes)");
  }
  if (bytes.size() < 20) detail::fail(what, ": no fmt chunk");

  std::span<const std::uint8_t> fmt;
  std::span<const std::uint8_t> data;
  bool have_fmt = false;
  bool have_data = false;
  std::size_t pos = 12;
  // pos never passes the end, because the loop breaks unless another byte follows the padded
  // chunk; the unsigned subtraction therefore cannot wrap.
  while (bytes.size() - pos >= 8) {
    const std::uint32_t size = detail::le32(&bytes[pos + 4]);
    const std::size_t left = bytes.size() - pos - 8;
    if (size > left) detail::fail(what, ": chunk at offset ", pos, " claims ", size, " bytes, only ", left, " left");
    const auto payload = bytes.subspan(pos + 8, size);
    if (has_id(bytes, pos, "fmt ")) {
      // The fields read after the loop reach up to byte 15 of the payload, so a shorter chunk must
      // be refused here. If an id occurs twice, the later chunk replaces the earlier one.
      if (size < 16) detail::fail(what, ": fmt chunk has ", size, " bytes, expected at least 16");
      fmt = payload;
      have_fmt = true;
    } else if (has_id(bytes, pos, "data")) {
      data = payload;
      have_data = true;
    }
    // Chunks are padded to an even length; a pad byte missing at the very end ends the walk.
    const std::size_t padded = std::size_t{size} + (size & 1);
    if (padded >= left) break;
    pos += 8 + padded;
  }
  if (!have_fmt) detail::fail(what, ": no fmt chunk");
  if (!have_data) detail::fail(what, ": no data chunk");

  std::uint16_t tag = detail::le16(&fmt[0]);
  const std::uint16_t channels = detail::le16(&fmt[2]);
  const std::uint32_t rate = detail::le32(&fmt[4]);
  const std::uint16_t bits = detail::le16(&fmt[14]);
  // 0xFFFE marks the extensible format, whose real tag is in the first two bytes of the sub-format
  // at offset 24. A chunk too short for it keeps 0xFFFE and is refused below.
  if (tag == 0xFFFE && fmt.size() >= 26) tag = detail::le16(&fmt[24]);
  if (tag != 1 || (bits != 8 && bits != 16) || (channels != 1 && channels != 2) || rate == 0) {
    detail::fail(what, ": format ", tag, ", ", bits, " bit, ", channels, " channel(s), ", rate,
                 " Hz; expected PCM (format 1), 8 or 16 bit, 1 or 2 channels");
  }

  PcmSound sound;
  sound.sample_rate = rate;
  sound.channels = channels;
  const std::size_t bytes_per_sample = bits / 8;
  // The division drops an incomplete last frame: 7 bytes of 16-bit stereo give 1 frame, so 2
  // samples.
  const std::size_t frames = data.size() / (bytes_per_sample * channels);
  sound.samples.resize(frames * channels);
  for (std::size_t i = 0; i < sound.samples.size(); ++i) {
    // 8-bit samples are unsigned around 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes
    // 32512.
    sound.samples[i] = bits == 16 ? static_cast<std::int16_t>(detail::le16(&data[2 * i]))
                                  : static_cast<std::int16_t>((data[i] - 128) * 256);
  }
  return sound;
}

}  // namespace vlk::formats
