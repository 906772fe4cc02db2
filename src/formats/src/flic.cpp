/*
 * Turns the bytes of a FLIC animation into a Flic holding the header fields and an index of its
 * records and chunks, without decoding any picture. The ByteSource overload reads the source whole
 * and hands it to the byte overload, which keeps the bytes in flic.data. The header is checked
 * first, then the records are walked in file order, and index_chunks lists the chunks of each
 * frame as offsets into flic.data. Sizes are checked during the walk, so each listed chunk lies
 * inside the data.
 */
#include <vlk/formats/flic.hpp>

#include <vlk/core/log.hpp>
#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

constexpr std::size_t kRecordHeader = 16;
constexpr std::size_t kChunkHeader = 6;

// Needs a record already known to hold its 16 header bytes and to end inside flic.data. Bytes left
// over after the last counted chunk are ignored.
void index_chunks(const Flic& flic, FlicFrame& frame, std::size_t record, std::size_t record_end) {
  const std::uint16_t count = detail::le16(&flic.data[frame.offset + 6]);
  std::size_t at = frame.offset + kRecordHeader;
  for (std::uint16_t i = 0; i < count; ++i) {
    // The order is tested first so that the unsigned subtraction cannot wrap.
    if (record_end < at || record_end - at < kChunkHeader) {
      detail::fail(flic.name, ": frame ", record, " at ", detail::hex(frame.offset), " declares ", count,
                   " chunks but chunk ", i, " header at ", detail::hex(at), " runs past the frame end ",
                   detail::hex(record_end));
    }
    const std::uint32_t size = detail::le32(&flic.data[at]);
    const std::uint16_t type = detail::le16(&flic.data[at + 4]);
    const std::size_t left = record_end - at;
    // The stored size includes the 6 header bytes: a smaller value would wrap the subtraction
    // below, and zero would never advance.
    if (size < kChunkHeader || size > left) {
      detail::fail(flic.name, ": frame ", record, ", chunk ", i, " (type ", type, ") at ", detail::hex(at), ": size ",
                   size, " is outside 6..", left);
    }
    // A chunk at 144 with size 10 is stored as offset 150 and size 4, and the next one starts at
    // 154.
    frame.chunks.push_back({type, at + kChunkHeader, size - kChunkHeader});
    at += size;
  }
}

}  // namespace

Flic read_flic(std::vector<std::uint8_t> bytes, std::string name) {
  // Has to run before the moves below, which take the contents of name and bytes.
  VLK_LOG_SCOPE("read_flic", "file={} size={}", printable_name(name), bytes.size());
  Flic flic;
  flic.name = std::move(name);
  flic.data = std::move(bytes);
  const auto& d = flic.data;
  const std::size_t size = d.size();
  if (size < Flic::kHeaderSize) {
    detail::fail(flic.name, ": ", size, " bytes is too short for a FLIC header (", Flic::kHeaderSize, ")");
  }
  const std::uint32_t stated = detail::le32(&d[0]);
  flic.magic = detail::le16(&d[4]);
  flic.frame_count = detail::le16(&d[6]);
  flic.width = detail::le16(&d[8]);
  flic.height = detail::le16(&d[10]);
  flic.depth = detail::le16(&d[12]);
  flic.speed = detail::le32(&d[16]);
  if (flic.magic != Flic::kMagicFli && flic.magic != Flic::kMagicFlc) {
    detail::fail(flic.name, ": magic ", detail::hex(flic.magic),
                 " at offset 4 is neither FLI (0xaf11) nor FLC (0xaf12)");
  }
  flic.is_flc = flic.magic == Flic::kMagicFlc;
  if (flic.width < 1 || flic.width > Flic::kMaxSide || flic.height < 1 || flic.height > Flic::kMaxSide) {
    detail::fail(flic.name, ": frame size ", flic.width, "x", flic.height, " is outside 1..", Flic::kMaxSide);
  }
  if (flic.depth != 0 && flic.depth != 8) {
    detail::fail(flic.name, ": depth ", flic.depth, " bits per pixel; only 8 is supported");
  }

  // A stated size shorter than the file cuts off what follows it. One smaller than the header is
  // ignored, and the file is read to its real end.
  std::size_t end = size;
  if (stated >= Flic::kHeaderSize && stated < size) {
    end = stated;
  } else if (stated > size) {
    VLK_LOG_WARN("formats", "{}: header says {} bytes, the file has {}; reading what is there", printable_name(flic.name), stated,
                 size);
  }

  flic.first_frame = static_cast<std::uint32_t>(Flic::kHeaderSize);
  // FLC gives the offset of its first record in the header; FLI records start right behind the
  // header.
  if (flic.is_flc) {
    flic.first_frame = detail::le32(&d[80]);
    if (flic.first_frame < Flic::kHeaderSize || flic.first_frame > end) {
      detail::fail(flic.name, ": first frame offset ", flic.first_frame, " (header 0x50) is outside ",
                   Flic::kHeaderSize, "..", end);
    }
  }

  std::size_t at = flic.first_frame;
  // Up to 15 trailing bytes are ignored, as they cannot hold a record header. The subtraction
  // cannot wrap, because first_frame and each record_size are held within end.
  while (end - at > kRecordHeader - 1) {
    const std::size_t record = flic.frames.size();
    const std::uint32_t record_size = detail::le32(&d[at]);
    const std::uint16_t type = detail::le16(&d[at + 4]);
    if (record_size < kRecordHeader || record_size > end - at) {
      detail::fail(flic.name, ": frame record ", record, " at ", detail::hex(at), ": size ", record_size,
                   " is outside 16..", end - at);
    }
    FlicFrame frame;
    frame.offset = at;
    frame.magic = type;
    // A prefix record is listed too, without chunks, so an index into frames counts records and
    // not pictures.
    if (type == Flic::kFrameMagic) {
      index_chunks(flic, frame, record, at + record_size);
    } else if (type != Flic::kPrefixMagic) {
      detail::fail(flic.name, ": frame record ", record, " at ", detail::hex(at), ": magic ", detail::hex(type),
                   " is not a frame (0xf1fa)");
    }
    flic.frames.push_back(std::move(frame));
    at += record_size;
  }

  // Only a shortage is reported; more records than the header counts are kept silently.
  if (flic.frames.size() < flic.frame_count) {
    VLK_LOG_WARN("formats", "{}: header counts {} frames, the file holds {} records", printable_name(flic.name), flic.frame_count,
                 flic.frames.size());
  }
  VLK_LOG_DEBUG("formats", "{}: {} {}x{}, {} frames, {} records, speed {}", printable_name(flic.name), flic.is_flc ? "FLC" : "FLI",
                flic.width, flic.height, flic.frame_count, flic.frames.size(), flic.speed);
  return flic;
}

Flic read_flic(const ByteSource& source) {
  return read_flic(source.read_vector(0, static_cast<std::size_t>(source.size())), source.name());
}

}  // namespace vlk::formats
