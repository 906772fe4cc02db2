#pragma once
// Generated media files shared by the formats tests, the media benchmark and the tests of the
// modules that play or pack them.
#include <cstdint>
#include <vector>

namespace vlk::formats::fixtures {

// A 320x200 FLI file of `frames` records, as drawn animations compress: a byte-run key frame
// (rows of alternating fills and literal runs) every tenth record and byte-oriented deltas
// (every second row changed in four short spans) in between. No palette chunk.
std::vector<std::uint8_t> flic_animation(unsigned frames = 60);

// One chunk of a FLIC record: its type and data.
struct FlicChunkBytes {
  std::uint16_t type = 0;
  std::vector<std::uint8_t> data;
};
// Record bytes: size, type, chunk count, 8 reserved bytes, then the chunks (each padded to even).
std::vector<std::uint8_t> flic_record(const std::vector<FlicChunkBytes>& chunks, std::uint16_t type = 0xF1FA);
// A FLIC file of the given records; FLC files put their first record at 128 like FLI files. A
// negative frame count writes the number of records; a negative speed writes 70 (FLC) or 5 (FLI).
std::vector<std::uint8_t> flic_file(const std::vector<std::vector<std::uint8_t>>& records, unsigned width,
                                    unsigned height, bool flc = true, int frame_count = -1, long speed = -1);
// Colour chunk data (types 4 and 11): one packet of rgb triples from entry `first`.
std::vector<std::uint8_t> flic_colours(const std::vector<std::uint8_t>& rgb, unsigned first);
// Byte-run chunk data (type 15) that fills a w x h frame with `value`, in fill runs of at most 127.
std::vector<std::uint8_t> flic_fill(unsigned width, unsigned height, std::uint8_t value);

// One chunk of a MUX video: its type, payload and parameter byte.
struct MuxChunkBytes {
  std::uint8_t type = 0;
  std::vector<std::uint8_t> payload;
  std::uint8_t param = 0;
};
// A MUX file: header, a block table of `entries` entries (negative: one per block), then the
// blocks one after another. The frame time is `timer` x 12 periods of the 1193180 Hz clock.
std::vector<std::uint8_t> mux_file(const std::vector<std::vector<MuxChunkBytes>>& blocks, unsigned width = 8,
                                   unsigned height = 4, unsigned timer = 6, unsigned audio_rate = 11025,
                                   int entries = -1);
// A frame record: flags, start offset, control size, pixel size, then the streams.
std::vector<std::uint8_t> mux_frame_record(std::uint8_t flags, std::uint32_t start, std::uint32_t control_size,
                                           std::uint32_t pixel_size, const std::vector<std::uint8_t>& streams);
// A frame record that sets every pixel of the frame from `pixels` (raw streams, one-pixel codes).
std::vector<std::uint8_t> mux_raw_frame(const std::vector<std::uint8_t>& pixels);

// A Creative Voice file of one block of 8-bit unsigned samples at 1000000 / (256 - time constant)
// Hz; the default time constant 156 gives 10000 Hz.
std::vector<std::uint8_t> voc_file(const std::vector<std::uint8_t>& samples, std::uint8_t time_constant = 156);

}  // namespace vlk::formats::fixtures
