#include <vlk/formats/disc_image.hpp>

#include <algorithm>
#include <cstring>
#include <memory>

#include "detail.hpp"

namespace vlk::formats {

namespace {

constexpr std::uint32_t kSubchannelSectorSize = 2448;
constexpr std::uint8_t kSync[12] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};

// Stored sectors are read in runs of this many through one buffer (about 1 MiB of raw sectors).
constexpr std::uint32_t kRunSectors = 512;

bool sector_size_fits(TrackMode mode, std::uint32_t size) {
  if (mode == TrackMode::Mode1Cooked) return size == DiscImage::kDataSectorSize;
  return size == DiscImage::kRawSectorSize || size == kSubchannelSectorSize;
}

// Reads the stored sectors `first` .. `first + count - 1` of a track in runs, each run one read
// into one buffer, and hands each sector's stored bytes to `use(index, bytes)` in order.
template <typename Use>
void for_each_stored_sector(const Track& t, std::uint32_t first, std::uint32_t count, Use&& use) {
  const std::uint32_t run = std::min(count, kRunSectors);
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(std::size_t{run} * t.sector_size);
  for (std::uint32_t done = 0; done < count;) {
    const std::uint32_t n = std::min(count - done, run);
    const std::span<std::uint8_t> bytes(buffer.get(), std::size_t{n} * t.sector_size);
    t.source->read(t.file_offset + std::uint64_t{first + done} * t.sector_size, bytes);
    for (std::uint32_t i = 0; i < n; ++i) use(done + i, bytes.subspan(std::size_t{i} * t.sector_size, t.sector_size));
    done += n;
  }
}

// Where the 2048 bytes of user data start in a raw data sector of track `t` stored at byte
// `offset` of its source; throws when the header does not hold such data.
std::size_t user_data_start(const Track& t, std::uint32_t lba, std::uint64_t offset, std::span<const std::uint8_t> head) {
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
  if (t.mode == TrackMode::Mode1Raw) return 16;
  if ((head[18] & 0x20) != 0) {
    detail::fail(src, ": sector LBA ", lba, " (offset ", detail::hex(offset + 18), "): MODE2 Form 2 sector (submode ",
                 detail::hex(head[18]), "), no 2048-byte user data");
  }
  return 24;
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
      for_each_stored_sector(*t, first, n, [&](std::uint32_t i, std::span<const std::uint8_t> raw) {
        const std::uint64_t offset = t->file_offset + std::uint64_t{first + i} * t->sector_size;
        const std::size_t start = user_data_start(*t, lba + i, offset, raw);
        std::memcpy(part.data() + std::size_t{i} * kDataSectorSize, raw.data() + start, kDataSectorSize);
      });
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
  // 2448-byte sectors: the first 2352 bytes of each, read in runs.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(std::uint64_t{count} * kRawSectorSize));
  for_each_stored_sector(*t, first_sector, count, [&](std::uint32_t i, std::span<const std::uint8_t> stored) {
    std::memcpy(out.data() + std::size_t{i} * kRawSectorSize, stored.data(), kRawSectorSize);
  });
  return out;
}

}  // namespace vlk::formats
