#pragma once
// Read-only ISO 9660 file system on one data track of a CD image (primary volume descriptor
// only: no Joliet, no Rock Ridge, no multi-extent files).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/disc_image.hpp>

namespace vlk::formats {

struct IsoDate {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int utc_offset_quarters = 0;  // offset from Greenwich time in 15-minute units
};

struct IsoEntry {
  std::string name;  // as stored, without the ";1" version and one trailing dot of file names
  bool is_directory = false;
  std::uint32_t lba = 0;  // first block of the extent, counted from the track's first sector
  std::uint32_t size = 0;
  IsoDate date;
};

class Iso9660 {
 public:
  // Largest directory extent that is read.
  static constexpr std::uint32_t kMaxDirectoryBytes = 67108864;
  // Deepest nesting that `walk` descends to (the root's entries are at depth 1).
  static constexpr int kMaxWalkDepth = 32;

  // The file system on the track numbered `track_number`, or on the first data track for 0.
  static Iso9660 open(DiscImage image, int track_number);

  const std::string& volume_id() const { return volume_id_; }
  std::uint32_t volume_sectors() const { return volume_sectors_; }
  const DiscImage& image() const { return image_; }

  // The entries of a directory in on-disc order, without the self and parent entries.
  std::vector<IsoEntry> list(std::string_view path) const;
  // The entry at a path ('/' and '\\' separate, names match in any case); empty when absent.
  std::optional<IsoEntry> find(std::string_view path) const;
  std::vector<std::uint8_t> read_file(const IsoEntry& entry) const;
  std::vector<std::uint8_t> read_file(std::string_view path) const;
  void read_file_range(const IsoEntry& entry, std::uint64_t offset, std::span<std::uint8_t> out) const;

  // Calls `visit` for every entry below the directory at `path`, depth first in on-disc order,
  // with the entry's path relative to `path` ("DIR/SUB/FILE.TXT") and its depth (1 for the
  // directory's own entries). Entries are visited as they are read, and only a chunk of each
  // directory on the way down is held, so memory does not grow with the directories' size. A
  // directory whose extent shares a sector with one the walk is inside or with one listed
  // before, nesting deeper than kMaxWalkDepth and more directory bytes than the track holds are
  // refused, so that a damaged image cannot make the walk run forever.
  using Visitor = std::function<void(const std::string& path, const IsoEntry& entry, int depth)>;
  void walk(std::string_view path, const Visitor& visit) const;

 private:
  Iso9660(DiscImage image, const Track& track);
  // Refuses an extent that does not lie inside the data track.
  void check_extent(std::uint32_t lba, std::uint32_t size) const;
  // out.size() bytes from byte `offset` of the extent at `lba` (already checked), whole sectors
  // in one run.
  void read_extent_part(std::uint32_t lba, std::uint64_t offset, std::span<std::uint8_t> out) const;
  std::vector<std::uint8_t> read_extent(std::uint32_t lba, std::uint32_t size) const;
  // Hands the entries of a directory to `take` in on-disc order (self and parent left out),
  // reading the directory a chunk of sectors at a time.
  void for_each_entry(const IsoEntry& dir, const std::function<void(IsoEntry&&)>& take) const;
  std::vector<IsoEntry> parse_directory(const IsoEntry& dir) const;

  DiscImage image_;
  std::uint32_t track_start_ = 0;
  std::uint32_t track_length_ = 0;
  std::uint32_t volume_sectors_ = 0;
  std::string volume_id_;
  IsoEntry root_;
};

}  // namespace vlk::formats
