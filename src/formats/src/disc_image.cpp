#include <vlk/formats/disc_image.hpp>

#include <algorithm>
#include <cstring>
#include <vector>

#include "detail.hpp"

namespace vlk::formats {

namespace {

constexpr std::uint32_t kSubchannelSectorSize = 2448;
constexpr std::uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Stored sectors are read in batches of this many: one read of the source per batch, scattered
// into three pieces per sector at most (within the system's limit of pieces per read).
constexpr std::uint32_t kBatchSectors = 256;

bool sector_size_fits(TrackMode mode, std::uint32_t size) {
  if (mode == TrackMode::Mode1Cooked) return size == DiscImage::kDataSectorSize;
  return size == DiscImage::kRawSectorSize || size == kSubchannelSectorSize;
}

// Checks the header of a raw data sector of track `t` stored at byte `offset` of its source:
// `head` holds the bytes before its user data (16 for mode 1, 24 for mode 2).
void check_raw_header(const Track& t, std::uint32_t lba, std::uint64_t offset, std::span<const std::uint8_t> head) {
  const std::string& src = t.source->name();
  if (std::memcmp(head.data(), kSync, sizeof kSync) != 0) {
    detail::fail(src, ": sector LBA ", lba, " (offset ", detail::hex(offset), "): sync pattern missing (first bytes ",
                 unsigned{head[0]}, " ", unsigned{head[1]}, " ... ", unsigned{head[11]}, ")");
  }
  const unsigned wanted = t.mode == TrackMode::Mode1Raw ? 1 : 2;
  if (head[15] != wanted) {
    detail::fail(src, ": sector LBA ", lba, " (offset ", detail::hex(offset + 15), "): header mode byte is ",
                 unsigned{head[15]}, " but track ", t.number, " is ", to_string(t.mode));
  }
  if (t.mode == TrackMode::Mode2Raw && (head[18] & 0x20) != 0) {
    detail::fail(src, ": sector LBA ", lba, " (offset ", detail::hex(offset + 18), "): MODE2 Form 2 sector (submode ",
                 detail::hex(head[18]), "), no 2048-byte user data");
  }
}

// Reads the user data of `count` raw sectors of track `t` from its stored sector `first` (disc
// address `lba`) on into `out`: each batch is one read that puts the user data straight into
// `out`, the headers aside for their checks, and the error-correction bytes into one scratch
// area.
void read_raw_user_data(const Track& t, std::uint32_t first, std::uint32_t lba, std::uint32_t count,
                        std::span<std::uint8_t> out) {
  const std::size_t head = t.mode == TrackMode::Mode1Raw ? 16 : 24;
  std::vector<std::uint8_t> heads(std::size_t{std::min(count, kBatchSectors)} * head);
  std::vector<std::uint8_t> rest(t.sector_size - head - DiscImage::kDataSectorSize);
  std::vector<std::span<std::uint8_t>> pieces;
  pieces.reserve(std::size_t{std::min(count, kBatchSectors)} * 3);
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t batch = std::min(count - done, kBatchSectors);
    pieces.clear();
    for (std::uint32_t i = 0; i < batch; ++i) {
      pieces.emplace_back(heads.data() + std::size_t{i} * head, head);
      pieces.push_back(out.subspan(std::size_t{done + i} * DiscImage::kDataSectorSize, DiscImage::kDataSectorSize));
      pieces.emplace_back(rest);
    }
    const std::uint64_t offset = t.file_offset + std::uint64_t{first + done} * t.sector_size;
    t.source->read_pieces(offset, pieces);
    for (std::uint32_t i = 0; i < batch; ++i) {
      check_raw_header(t, lba + done + i, offset + std::uint64_t{i} * t.sector_size,
                       std::span<const std::uint8_t>(heads).subspan(std::size_t{i} * head, head));
    }
    done += batch;
  }
}

}  // namespace

std::string_view to_string(TrackMode mode) {
  switch (mode) {
    case TrackMode::Mode1Cooked: return "MODE1/2048";
    case TrackMode::Mode1Raw: return "MODE1/2352";
    case TrackMode::Mode2Raw: return "MODE2/2352";
    case TrackMode::Audio: return "AUDIO";
  }
  return "?";
}

DiscImage::DiscImage(std::string name, std::vector<Track> tracks) : name_(std::move(name)), tracks_(std::move(tracks)) {
  if (tracks_.empty()) detail::fail(name_, ": image has no tracks");
  int previous_number = 0;
  std::uint64_t previous_end = 0;
  for (const Track& t : tracks_) {
    const std::string context = name_ + ": track " + std::to_string(t.number);
    if (t.number < 1 || t.number > 99 || t.number <= previous_number) {
      detail::fail(context, ": track number must be 1..99 and ascending (previous track ", previous_number, ")");
    }
    if (t.length == 0) detail::fail(context, ": track has length 0");
    if (t.start_lba < previous_end) {
      detail::fail(context, ": starts at LBA ", t.start_lba, " but the previous track ends at LBA ", previous_end);
    }
    // A track whose end does not fit the 32-bit address space cannot be addressed.
    if (std::uint64_t{t.start_lba} + t.length > 0xFFFFFFFFull) {
      detail::fail(context, ": ends beyond the largest LBA (start ", t.start_lba, ", length ", t.length, ")");
    }
    if (!t.source) detail::fail(context, ": no data source");
    if (!sector_size_fits(t.mode, t.sector_size)) {
      detail::fail(context, ": sector size ", t.sector_size, " does not fit mode ", to_string(t.mode));
    }
    // length < 2^32 and sector_size <= 2448, so the product fits; the sum is checked.
    const std::uint64_t span = std::uint64_t{t.length} * t.sector_size;
    const std::uint64_t size = t.source->size();
    if (t.file_offset > size || size - t.file_offset < span) {
      const std::uint64_t needed = t.file_offset > ~span ? ~std::uint64_t{0} : t.file_offset + span;
      detail::fail(context, ": needs ", needed, " bytes (offset ", detail::hex(t.file_offset), " + ", t.length,
                   " sectors of ", t.sector_size, ") but ", t.source->name(), " has only ", size, " bytes");
    }
    previous_number = t.number;
    previous_end = t.end_lba();
  }
}

const Track* DiscImage::find_track(int number) const {
  for (const Track& t : tracks_) {
    if (t.number == number) return &t;
  }
  return nullptr;
}

const Track* DiscImage::find_track_at(std::uint32_t lba) const {
  for (const Track& t : tracks_) {
    if (t.start_lba <= lba && lba < t.end_lba()) return &t;
  }
  return nullptr;
}

const Track* DiscImage::first_data_track() const {
  for (const Track& t : tracks_) {
    if (!t.is_audio()) return &t;
  }
  return nullptr;
}

void DiscImage::read_data_sector(std::uint32_t lba, std::span<std::uint8_t, kDataSectorSize> out) const {
  read_data_sectors(lba, out);
}

void DiscImage::read_data_sectors(std::uint32_t lba, std::span<std::uint8_t> out) const {
  if (out.size() % kDataSectorSize != 0) {
    detail::fail(name_, ": read of ", out.size(), " bytes is not a whole number of 2048-byte sectors");
  }
  std::uint64_t left = out.size() / kDataSectorSize;
  if (left > 0xFFFFFFFFull - lba) {
    detail::fail(name_, ": read of ", left, " sectors at LBA ", lba, " runs past the largest LBA");
  }
  // One track at a time: a run never crosses a track's end.
  while (left > 0) {
    const Track* t = find_track_at(lba);
    if (t == nullptr) detail::fail(name_, ": LBA ", lba, " is not inside any track (disc has ", total_sectors(), " sectors)");
    if (t->is_audio()) detail::fail(name_, ": LBA ", lba, " is in audio track ", t->number, ", not a data sector");
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, t->end_lba() - lba));
    const std::span<std::uint8_t> part = out.first(std::size_t{n} * kDataSectorSize);
    const std::uint32_t first = lba - t->start_lba;
    if (t->mode == TrackMode::Mode1Cooked) {
      // Stored as the user data itself: one read straight into the caller's bytes.
      t->source->read(t->file_offset + std::uint64_t{first} * kDataSectorSize, part);
    } else {
      read_raw_user_data(*t, first, lba, n, part);
    }
    out = out.subspan(part.size());
    lba += n;
    left -= n;
  }
}

std::array<std::uint8_t, DiscImage::kDataSectorSize> DiscImage::read_data_sector(std::uint32_t lba) const {
  std::array<std::uint8_t, kDataSectorSize> out{};
  read_data_sector(lba, std::span<std::uint8_t, kDataSectorSize>(out));
  return out;
}

std::vector<std::uint8_t> DiscImage::read_audio(int track_number, std::uint32_t first_sector, std::uint32_t count) const {
  const Track* t = find_track(track_number);
  if (t == nullptr) detail::fail(name_, ": no track ", track_number);
  if (!t->is_audio()) detail::fail(name_, ": track ", track_number, " is ", to_string(t->mode), ", not audio");
  if (first_sector > t->length || count > t->length - first_sector) {
    detail::fail(name_, ": audio read of ", count, " sectors at sector ", first_sector, " exceeds track ", track_number,
                 " (", t->length, " sectors)");
  }
  const std::uint64_t start = t->file_offset + std::uint64_t{first_sector} * t->sector_size;
  if (t->sector_size == kRawSectorSize) {
    return t->source->read_vector(start, static_cast<std::size_t>(std::uint64_t{count} * kRawSectorSize));
  }
  // 2448-byte sectors: the first 2352 bytes of each, in batches of one read each, with the
  // subchannel bytes read into one scratch area.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::uint64_t{count} * kRawSectorSize));
  std::vector<std::uint8_t> subchannel(t->sector_size - kRawSectorSize);
  std::vector<std::span<std::uint8_t>> pieces;
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t batch = std::min(count - done, kBatchSectors);
    pieces.clear();
    for (std::uint32_t i = 0; i < batch; ++i) {
      pieces.push_back(std::span<std::uint8_t>(out).subspan(std::size_t{done + i} * kRawSectorSize, kRawSectorSize));
      pieces.emplace_back(subchannel);
    }
    t->source->read_pieces(start + std::uint64_t{done} * t->sector_size, pieces);
    done += batch;
  }
  return out;
}

}  // namespace vlk::formats
