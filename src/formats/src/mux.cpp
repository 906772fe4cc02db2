#include <vlk/formats/mux.hpp>

#include <vlk/core/log.hpp>
#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

constexpr std::uint32_t kSignature = 0xAA07;
constexpr std::size_t kChunkHead = 6;

MuxHeader read_header(const std::vector<std::uint8_t>& d, const std::string& name) {
  const std::size_t size = d.size();
  if (size < MuxFile::kHeaderBytes) {
    detail::fail(name, ": ", size, " bytes is too short for a MUX header (", MuxFile::kHeaderBytes, ")");
  }
  const std::uint32_t signature = detail::le32(&d[0]);
  if (signature != kSignature) {
    detail::fail(name, ": signature ", detail::hex(signature), " at offset 0 is not a MUX video (expected ",
                 detail::hex(kSignature), ")");
  }
  MuxHeader h;
  h.header_size = detail::le16(&d[4]);
  h.block_entries = detail::le16(&d[6]);
  h.user_id = detail::le32(&d[8]);
  h.timer = detail::le16(&d[12]);
  h.audio_rate = detail::le16(&d[14]);
  h.audio_max_chunk = detail::le16(&d[20]);
  h.stream_buffer = detail::le32(&d[22]);
  h.width = detail::le16(&d[28]);
  h.height = detail::le16(&d[30]);
  if (h.width < 1 || h.width > MuxFile::kMaxSide || h.height < 1 || h.height > MuxFile::kMaxSide) {
    detail::fail(name, ": frame size ", h.width, "x", h.height, " at offset 0x1c is not valid (1..", MuxFile::kMaxSide,
                 ")");
  }
  if (h.timer == 0) detail::fail(name, ": timer 0 at offset 0xc gives no frame rate");
  if (h.block_entries == 0 || h.header_size < MuxFile::kHeaderBytes + 4u * h.block_entries || h.header_size > size) {
    detail::fail(name, ": header size ", h.header_size, " (offset 0x4) does not hold ", h.block_entries,
                 " block entries in a ", size, "-byte file");
  }
  return h;
}

// Indexes the chunks of every block, up to the end chunk.
void index_chunks(MuxFile& file, const std::vector<std::size_t>& blocks) {
  const auto& d = file.bytes;
  const std::size_t size = d.size();
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::size_t end = b + 1 < blocks.size() ? blocks[b + 1] : size;
    std::size_t at = blocks[b];
    while (at < end) {
      const std::size_t left = end - at;
      if (left < kChunkHead) {
        detail::fail(file.name, ": block ", b, " has ", left, " bytes left at offset ", detail::hex(at),
                     ", too few for a chunk header");
      }
      const std::uint8_t type = d[at];
      const std::uint32_t payload = detail::le32(&d[at + 2]);
      if (payload > left - kChunkHead) {
        detail::fail(file.name, ": chunk type ", detail::hex(type), " at offset ", detail::hex(at), " needs ", payload,
                     " bytes but block ", b, " has ", left - kChunkHead, " left");
      }
      if (type == 0x01 || type == 0x04) return;  // end of the video: nothing after it is read
      if (MuxFile::is_frame(type)) {
        if (payload < MuxFile::kFrameRecord) {
          detail::fail(file.name, ": frame chunk at offset ", detail::hex(at), " has ", payload,
                       " bytes, a frame record needs ", MuxFile::kFrameRecord);
        }
        ++file.frame_count;
      } else if (MuxFile::is_palette(type)) {
        if (payload != MuxFile::kPaletteBytes) {
          detail::fail(file.name, ": palette chunk at offset ", detail::hex(at), " has ", payload, " bytes, expected ",
                       MuxFile::kPaletteBytes);
        }
      } else if (type < 0x05 || type > 0x07) {
        VLK_LOG_DEBUG("formats", "{}: chunk type {:#x} at offset {:#x} ignored", printable_name(file.name), type, at);
      }
      file.chunks.push_back(
          {type, d[at + 1], static_cast<std::uint32_t>(at + kChunkHead), payload, static_cast<std::uint32_t>(b)});
      at += kChunkHead + payload;
    }
  }
}

void check_file_size(std::uint64_t size, const std::string& name) {
  if (size > MuxFile::kMaxFileBytes) {
    detail::fail(name, ": ", size, " bytes is larger than any MUX video (limit ", MuxFile::kMaxFileBytes, ")");
  }
}

}  // namespace

MuxFile read_mux(const ByteSource& source) {
  check_file_size(source.size(), source.name());
  return read_mux(source.read_vector(0, static_cast<std::size_t>(source.size())), source.name());
}

MuxFile read_mux(std::vector<std::uint8_t> bytes, std::string name) {
  VLK_LOG_SCOPE("read_mux", "file={} size={}", printable_name(name), bytes.size());
  // Chunk offsets are 32-bit; the limit also holds for bytes handed over directly.
  check_file_size(bytes.size(), name);
  MuxFile file;
  file.name = std::move(name);
  file.bytes = std::move(bytes);
  const auto& d = file.bytes;
  const std::size_t size = d.size();
  file.header = read_header(d, file.name);

  std::vector<std::size_t> blocks;
  for (std::size_t i = 0; i < file.header.block_entries; ++i) {
    const std::uint32_t entry = detail::le32(&d[MuxFile::kHeaderBytes + 4 * i]);
    if (entry == 0xFFFFFFFF) break;
    const std::size_t offset = entry & 0x3FFFFFFF;
    if (offset < file.header.header_size || offset > size || (!blocks.empty() && offset < blocks.back())) {
      detail::fail(file.name, ": block ", i, " offset ", detail::hex(offset), " (table entry ", detail::hex(entry),
                   ") is outside ", detail::hex(file.header.header_size), "..", detail::hex(size),
                   " or before the previous block");
    }
    blocks.push_back(offset);
  }

  index_chunks(file, blocks);
  VLK_LOG_DEBUG("formats", "{}: MUX {}x{}, {} frames, {} chunks, audio {} Hz", printable_name(file.name), file.header.width,
                file.header.height, file.frame_count, file.chunks.size(), file.header.audio_rate);
  return file;
}

PcmSound mux_audio(const MuxFile& file) {
  PcmSound sound;
  sound.sample_rate = file.header.audio_rate;
  sound.channels = 1;
  if (sound.sample_rate == 0) return sound;
  for (const MuxChunk& chunk : file.chunks) {
    if (!MuxFile::is_sound(chunk.type)) continue;
    for (const std::uint8_t b : file.payload(chunk))
      sound.samples.push_back(static_cast<std::int16_t>((b - 128) * 256));
  }
  return sound;
}

}  // namespace vlk::formats
