/*
 * Builds small FLIC, MUX and Creative Voice files in memory, so tests need no sample files on
 * disk. Each function appends fields to a byte vector through two little-endian writers and
 * returns it by value; no state is shared. The FLIC and MUX parts nest: chunk data goes into
 * records or blocks, and those go into a file. Sizes and offsets known only at the end are patched
 * in afterwards.
 */
#include <vlk/formats/media_fixtures.hpp>

#include <algorithm>
#include <string_view>

namespace vlk::formats::fixtures {

namespace {

// Low byte first: 0xF1FA becomes FA F1. Bits above the low 16 are dropped, so a larger count or
// size wraps.
void u16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  u16(out, v & 0xFFFF);
  u16(out, v >> 16);
}

// A frame record holding one chunk.
std::vector<std::uint8_t> record(std::uint16_t type, const std::vector<std::uint8_t>& data) {
  std::vector<std::uint8_t> r;
  // Both sizes include their own headers: 16 bytes for the record, 6 for the chunk. Nothing is
  // padded here, as both frame builders return an even length (37000 and 7404 bytes).
  u32(r, static_cast<std::uint32_t>(16 + 6 + data.size()));
  u16(r, 0xF1FA);
  u16(r, 1);
  r.insert(r.end(), 8, 0);
  u32(r, static_cast<std::uint32_t>(6 + data.size()));
  u16(r, type);
  r.insert(r.end(), data.begin(), data.end());
  return r;
}

// Rows of alternating fills and literal runs.
std::vector<std::uint8_t> byte_run_frame(unsigned seed) {
  std::vector<std::uint8_t> d;
  for (unsigned y = 0; y < 200; ++y) {
    d.push_back(16);  // packets of the row: eight fills and eight literals
    for (unsigned x = 0; x < 320; x += 40) {
      // In byte-run data a positive count is a fill and a negative one a literal run, so each pass
      // covers 20 + 20 pixels and eight passes cover 320.
      d.push_back(20);
      d.push_back(static_cast<std::uint8_t>(seed + y));
      d.push_back(static_cast<std::uint8_t>(-20));
      for (unsigned i = 0; i < 20; ++i) d.push_back(static_cast<std::uint8_t>(x + i * seed + y));
    }
  }
  return d;
}

// Every second row changes in four short spans.
std::vector<std::uint8_t> delta_frame(unsigned seed) {
  std::vector<std::uint8_t> d;
  // The delta starts at row 0 and covers 200 rows. Unchanged rows still need their zero packet
  // count, because rows are stored in sequence.
  u16(d, 0);
  u16(d, 200);
  for (unsigned y = 0; y < 200; ++y) {
    if (y % 2 != 0) {
      d.push_back(0);
      continue;
    }
    d.push_back(4);
    for (unsigned p = 0; p < 4; ++p) {
      // Skip 30 pixels, then copy 16. A positive count means literals here, the reverse of
      // byte-run data. Four packets reach 4 * 46 = 184 pixels, inside the row.
      d.push_back(30);
      d.push_back(16);
      for (unsigned i = 0; i < 16; ++i) d.push_back(static_cast<std::uint8_t>(seed * 3 + i + y));
    }
  }
  return d;
}

}  // namespace

std::vector<std::uint8_t> flic_animation(unsigned frames) {
  std::vector<std::uint8_t> file(128, 0);
  for (unsigned f = 0; f < frames; ++f) {
    // Record 0 has to be a key frame, since a delta needs a picture to change.
    const auto r = f % 10 == 0 ? record(15, byte_run_frame(f)) : record(12, delta_frame(f));
    file.insert(file.end(), r.begin(), r.end());
  }
  std::vector<std::uint8_t> header;
  u32(header, static_cast<std::uint32_t>(file.size()));
  u16(header, 0xAF11);
  u16(header, frames);
  u16(header, 320);
  u16(header, 200);
  u16(header, 8);
  // The header is written last because it holds the total size. Its 14 bytes overlay the start of
  // the 128 reserved ones; the rest stay zero.
  std::copy(header.begin(), header.end(), file.begin());
  return file;
}

std::vector<std::uint8_t> flic_record(const std::vector<FlicChunkBytes>& chunks, std::uint16_t type) {
  std::vector<std::uint8_t> body;
  for (const auto& c : chunks) {
    // The size field counts the pad byte too: 5 data bytes are stored as 6 and give a chunk size
    // of 12.
    const std::size_t padded = c.data.size() + (c.data.size() & 1);
    u32(body, static_cast<std::uint32_t>(padded + 6));
    u16(body, c.type);
    body.insert(body.end(), c.data.begin(), c.data.end());
    body.insert(body.end(), padded - c.data.size(), 0);
  }
  std::vector<std::uint8_t> r;
  u32(r, static_cast<std::uint32_t>(16 + body.size()));
  u16(r, type);
  u16(r, static_cast<unsigned>(chunks.size()));
  r.insert(r.end(), 8, 0);
  r.insert(r.end(), body.begin(), body.end());
  return r;
}

std::vector<std::uint8_t> flic_file(const std::vector<std::vector<std::uint8_t>>& records, unsigned width,
                                    unsigned height, bool flc, int frame_count, long speed) {
  std::vector<std::uint8_t> b;
  // Placeholder for the file size, patched once all records are in.
  u32(b, 0);
  u16(b, flc ? 0xAF12 : 0xAF11);
  u16(b, frame_count < 0 ? static_cast<unsigned>(records.size()) : static_cast<unsigned>(frame_count));
  u16(b, width);
  u16(b, height);
  u16(b, 8);
  u16(b, 3);
  // FLC counts milliseconds and FLI 1/70 s, so both defaults last about 70 ms a frame.
  u32(b, speed < 0 ? (flc ? 70u : 5u) : static_cast<std::uint32_t>(speed));
  b.resize(128, 0);
  if (flc) {
    b[80] = 128;  // offset of the first record
  }
  for (const auto& r : records) b.insert(b.end(), r.begin(), r.end());
  const auto size = static_cast<std::uint32_t>(b.size());
  for (unsigned i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(size >> (8 * i));
  return b;
}

std::vector<std::uint8_t> flic_colours(const std::vector<std::uint8_t>& rgb, unsigned first) {
  std::vector<std::uint8_t> d;
  u16(d, 1);
  d.push_back(static_cast<std::uint8_t>(first));
  // The count is one byte, and 0 stands for 256: a full palette of 768 bytes writes 0.
  d.push_back(static_cast<std::uint8_t>((rgb.size() / 3) & 0xFF));
  d.insert(d.end(), rgb.begin(), rgb.end());
  return d;
}

std::vector<std::uint8_t> flic_fill(unsigned width, unsigned height, std::uint8_t value) {
  std::vector<std::uint8_t> d;
  // Rounds up to match the number of passes of the inner loop: width 320 gives 3 packets, of 127,
  // 127 and 66 pixels.
  const unsigned packets = (width + 126) / 127;
  for (unsigned y = 0; y < height; ++y) {
    d.push_back(static_cast<std::uint8_t>(packets));
    for (unsigned x = 0; x < width; x += 127) {
      d.push_back(static_cast<std::uint8_t>(std::min(127u, width - x)));
      d.push_back(value);
    }
  }
  return d;
}

std::vector<std::uint8_t> mux_file(const std::vector<std::vector<MuxChunkBytes>>& blocks, unsigned width,
                                   unsigned height, unsigned timer, unsigned audio_rate, int entries) {
  const unsigned n = entries < 0 ? static_cast<unsigned>(blocks.size()) : static_cast<unsigned>(entries);
  std::vector<std::uint8_t> b;
  u32(b, 0xAA07);
  // The fixed header is 32 bytes, so this is the offset just past the table, where the first block
  // starts.
  u16(b, 32 + 4 * n);
  u16(b, n);
  u32(b, 0x12345678);
  u16(b, timer);
  u16(b, audio_rate);
  u32(b, 0);
  u16(b, 4096);
  u32(b, 65536);
  u16(b, 0);
  u16(b, width);
  u16(b, height);
  const std::size_t table = b.size();
  // Entries beyond the last block keep 0xFFFFFFFF; the others are overwritten with absolute file
  // offsets below.
  b.insert(b.end(), 4 * static_cast<std::size_t>(n), 0xFF);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto offset = static_cast<std::uint32_t>(b.size());
    for (std::size_t k = 0; k < 4; ++k) b[table + 4 * i + k] = static_cast<std::uint8_t>(offset >> (8 * k));
    for (const MuxChunkBytes& c : blocks[i]) {
      b.push_back(c.type);
      b.push_back(c.param);
      u32(b, static_cast<std::uint32_t>(c.payload.size()));
      b.insert(b.end(), c.payload.begin(), c.payload.end());
    }
  }
  return b;
}

std::vector<std::uint8_t> mux_frame_record(std::uint8_t flags, std::uint32_t start, std::uint32_t control_size,
                                           std::uint32_t pixel_size, const std::vector<std::uint8_t>& streams) {
  std::vector<std::uint8_t> b{flags};
  // The sizes are written as given, not measured from `streams`, so a caller can make them
  // disagree.
  u32(b, start);
  u32(b, control_size);
  u32(b, pixel_size);
  b.insert(b.end(), streams.begin(), streams.end());
  return b;
}

std::vector<std::uint8_t> mux_raw_frame(const std::vector<std::uint8_t>& pixels) {
  // Every bit 0 of the control stream is a one-pixel code.
  const std::size_t control = 4 * ((pixels.size() + 31) / 32);
  // One control bit per pixel, rounded up to whole 32-bit words: 32 pixels take 4 bytes, 33 take
  // 8.
  std::vector<std::uint8_t> streams(control, 0);
  streams.insert(streams.end(), pixels.begin(), pixels.end());
  return mux_frame_record(0, 0, static_cast<std::uint32_t>(control), static_cast<std::uint32_t>(pixels.size()),
                          streams);
}

std::vector<std::uint8_t> voc_file(const std::vector<std::uint8_t>& samples, std::uint8_t time_constant) {
  const std::string_view signature = "Creative Voice File\x1A";
  std::vector<std::uint8_t> b(signature.begin(), signature.end());
  // Offset of the first block: 20 signature bytes and three 16-bit fields.
  u16(b, 26);
  u16(b, 0x010A);
  // Header check value, derived from the version: ~0x010A + 0x1234 gives 0x1129 in 16 bits.
  u16(b, (~0x010Au + 0x1234u) & 0xFFFFu);
  // The 24-bit block size also counts the two bytes before the samples, the time constant and the
  // codec: 3 samples give 5.
  const auto size = static_cast<std::uint32_t>(samples.size() + 2);
  b.push_back(1);
  b.push_back(static_cast<std::uint8_t>(size & 0xFF));
  b.push_back(static_cast<std::uint8_t>((size >> 8) & 0xFF));
  b.push_back(static_cast<std::uint8_t>(size >> 16));
  b.push_back(time_constant);
  b.push_back(0);
  b.insert(b.end(), samples.begin(), samples.end());
  // A block of type 0 ends the file and has no size field.
  b.push_back(0);
  return b;
}

}  // namespace vlk::formats::fixtures
