/*
 * Parses an ADLM song into its tracks and instruments and lists or times a track's events.
 * parse_adlib_music keeps a copy of the whole file, because track offsets and ends are positions
 * in it that events() reads from later. It also walks each track to its end event, so a song with
 * an unterminated track is refused at load time. An offset of 0 stands for an absent track
 * throughout.
 */
#include <vlk/formats/adlib_music.hpp>

#include <algorithm>
#include <cstring>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

constexpr std::size_t kInstrumentBytes = 13;

}  // namespace

AdlibSong parse_adlib_music(std::span<const std::uint8_t> bytes, const std::string& name) {
  if (bytes.size() < AdlibSong::kHeaderSize) {
    detail::fail(name, ": ", bytes.size(), " bytes are too short for an ADLM header (", AdlibSong::kHeaderSize,
                 " needed)");
  }
  if (std::memcmp(bytes.data(), "ADLM", 4) != 0) {
    detail::fail(name, ": missing 'ADLM' signature (found ", detail::hex(detail::le16(&bytes[0])), " ",
                 detail::hex(detail::le16(&bytes[2])), ")");
  }
  AdlibSong song;
  song.name = name;
  song.data.assign(bytes.begin(), bytes.end());
  song.bd_flags = bytes[60];
  song.melodic_only = bytes[61] != 0;

  std::uint32_t first_track = 0;
  for (int t = 0; t < AdlibSong::kTracks; ++t) {
    const std::uint32_t offset = detail::le32(&bytes[8 + 4 * static_cast<std::size_t>(t)]);
    if (offset == 0) continue;
    if (offset < AdlibSong::kHeaderSize || offset >= bytes.size()) {
      detail::fail(name, ": track ", t, " starts at ", detail::hex(offset), ", outside the file (",
                   detail::hex(AdlibSong::kHeaderSize), "..", detail::hex(bytes.size()), ")");
    }
    song.track_offset[static_cast<std::size_t>(t)] = offset;
    // The lowest track offset is kept, whatever the order of the tracks, since it bounds the
    // instrument table below.
    if (first_track == 0 || offset < first_track) first_track = offset;
  }
  if (first_track == 0) detail::fail(name, ": the file has no track");

  const std::uint16_t table = detail::le16(&bytes[0x34]);
  if (table < AdlibSong::kHeaderSize || table > first_track) {
    detail::fail(name, ": instrument table at ", detail::hex(table), " is not between the header and the first track (",
                 detail::hex(first_track), ")");
  }
  // No instrument count is read: the records fill the space up to the first track. A gap of 48
  // bytes gives 3 records, with 9 bytes ignored; a gap of 0 gives none.
  const std::size_t count = (first_track - table) / kInstrumentBytes;
  song.instruments.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(song.instruments[i].bytes.data(), &bytes[table + i * kInstrumentBytes], kInstrumentBytes);
  }

  // Steps by event length: 1 byte for the end event, 3 for a wait, 2 for the others. A track at
  // 0x100 with the bytes 02 45 81 10 00 00 has its end event at 0x105, so its exclusive end is
  // 0x106.
  for (int t = 0; t < AdlibSong::kTracks; ++t) {
    const std::uint32_t start = song.track_offset[static_cast<std::size_t>(t)];
    if (start == 0) continue;
    std::size_t pos = start;
    while (pos < bytes.size() && (bytes[pos] & 0x7F) != 0) pos += (bytes[pos] & 0x7F) == 1 ? 3u : 2u;
    if (pos >= bytes.size()) {
      detail::fail(name, ": track ", t, " at ", detail::hex(start), " has no end event before the end of the file");
    }
    song.track_end[static_cast<std::size_t>(t)] = static_cast<std::uint32_t>(pos + 1);
  }
  return song;
}

bool AdlibSong::has_track(int track) const {
  return track >= 0 && track < kTracks && track_offset[static_cast<std::size_t>(track)] != 0;
}

// Unlike the sequencer, which reads the raw bytes itself, this returns a list, with the end event
// as its last entry.
std::vector<AdlibEvent> AdlibSong::events(int track) const {
  if (!has_track(track)) detail::fail(name, ": track ", track, " does not exist");
  const auto t = static_cast<std::size_t>(track);
  const std::size_t end = track_end[t];
  std::vector<AdlibEvent> list;
  for (std::size_t pos = track_offset[t]; pos < end;) {
    AdlibEvent event;
    event.op = data[pos] & 0x7F;
    event.yield = (data[pos] & 0x80) != 0;
    if (event.op == 0) {
      list.push_back(event);
      break;
    }
    if (pos + 1 >= end) detail::fail(name, ": track ", track, " ends inside an event at ", detail::hex(pos));
    event.param = data[pos + 1];
    if (event.op == 1) {
      if (pos + 2 >= end) detail::fail(name, ": track ", track, " ends inside a wait event at ", detail::hex(pos));
      // The wait is 16 bits wide and overlaps param, which holds its low byte.
      event.wait = detail::le16(&data[pos + 1]);
      pos += 3;
    } else {
      pos += 2;
    }
    list.push_back(event);
  }
  return list;
}

std::uint64_t AdlibSong::track_ticks(int track) const {
  std::uint64_t ticks = 0;
  for (const auto& e : events(track)) ticks += e.wait;
  return ticks;
}

// Tracks play side by side, so the longest one counts and not the sum: 960 and 1200 ticks give
// 1200. Repeats of a looping song are not included.
std::uint64_t AdlibSong::duration_ticks() const {
  std::uint64_t longest = 0;
  for (int t = 0; t < kTracks; ++t) {
    if (has_track(t)) longest = std::max(longest, track_ticks(t));
  }
  return longest;
}

}  // namespace vlk::formats
