#include <vlk/formats/iso9660.hpp>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>

#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

constexpr std::uint32_t kSector = DiscImage::kDataSectorSize;
constexpr std::uint32_t kDescriptorSector = 16;

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}


std::uint32_t be32(std::span<const std::uint8_t> r, std::size_t o) {
  return std::uint32_t{r[o]} << 24 | std::uint32_t{r[o + 1]} << 16 | std::uint32_t{r[o + 2]} << 8 | std::uint32_t{r[o + 3]};
}

std::uint32_t both32(std::span<const std::uint8_t> r, std::size_t o, const std::string& where, const char* field) {
  const std::uint32_t little = detail::le32(r.data() + o);
  const std::uint32_t big = be32(r, o + 4);
  if (little != big) {
    detail::fail(where, ": field ", field, " at offset ", detail::hex(o), ": little-endian value ", little,
                 " differs from big-endian value ", big);
  }
  return little;
}

IsoEntry parse_record(std::span<const std::uint8_t> r, const std::string& where, bool& special) {
  const std::size_t n = r[32];
  if (33 + n > r.size()) {
    detail::fail(where, ": identifier length ", n, " does not fit the record length ", r.size());
  }
  IsoEntry e;
  e.lba = both32(r, 2, where, "extent location");
  e.size = both32(r, 10, where, "data length");
  e.date.year = r[18] + 1900;
  e.date.month = r[19];
  e.date.day = r[20];
  e.date.hour = r[21];
  e.date.minute = r[22];
  e.date.second = r[23];
  e.date.utc_offset_quarters = static_cast<std::int8_t>(r[24]);
  const std::uint8_t flags = r[25];
  e.is_directory = (flags & 0x02) != 0;
  if ((flags & 0x80) != 0) detail::fail(where, ": multi-extent file (flags ", detail::hex(flags), ") is not supported");
  special = n == 1 && (r[33] == 0x00 || r[33] == 0x01);
  e.name.assign(reinterpret_cast<const char*>(r.data() + 33), n);
  if (!e.is_directory) {
    const std::size_t semicolon = e.name.rfind(';');
    if (semicolon != std::string::npos) e.name.resize(semicolon);
    if (!e.name.empty() && e.name.back() == '.') e.name.pop_back();
  }
  return e;
}

// Splits a path at '/' and '\\', dropping empty components.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/' || path[i] == '\\') {
      if (i > start) parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  }
  return parts;
}

}  // namespace

Iso9660::Iso9660(DiscImage image, const Track& track)
    : image_(std::move(image)), track_start_(track.start_lba), track_length_(track.length) {}

Iso9660 Iso9660::open(DiscImage image, int track_number) {
  const Track* track = track_number != 0 ? image.find_track(track_number) : image.first_data_track();
  if (track == nullptr || track->is_audio()) {
    if (track_number != 0) detail::fail(image.name(), ": no data track with number ", track_number);
    detail::fail(image.name(), ": no data track");
  }
  const Track chosen = *track;
  Iso9660 fs(std::move(image), chosen);
  const std::string context = fs.image_.name() + ": volume descriptor at sector " + std::to_string(kDescriptorSector);
  if (fs.track_length_ < kDescriptorSector + 1) detail::fail(context, ": track has only ", fs.track_length_, " sectors");
  const auto pvd = fs.image_.read_data_sector(fs.track_start_ + kDescriptorSector);
  const std::span<const std::uint8_t> d(pvd);
  if (d[0] != 1 || d[1] != 'C' || d[2] != 'D' || d[3] != '0' || d[4] != '0' || d[5] != '1' || d[6] != 1) {
    detail::fail(context, ": not a primary volume descriptor (type ", unsigned{d[0]}, ", identifier bytes ", unsigned{d[1]},
                 " ", unsigned{d[2]}, " ", unsigned{d[3]}, ", version ", unsigned{d[6]}, "; expected 1, 'CD001', 1)");
  }
  fs.volume_id_.assign(reinterpret_cast<const char*>(d.data() + 40), 32);
  while (!fs.volume_id_.empty() && fs.volume_id_.back() == ' ') fs.volume_id_.pop_back();
  fs.volume_sectors_ = both32(d, 80, context, "volume space size");
  const unsigned block_le = unsigned{d[128]} | unsigned{d[129]} << 8;
  const unsigned block_be = unsigned{d[130]} << 8 | unsigned{d[131]};
  if (block_le != kSector || block_be != kSector) {
    detail::fail(context, ": logical block size ", block_le, " at offset 128 (only 2048 is supported)");
  }
  if (d[156] != 34 || (d[181] & 0x02) == 0) {
    detail::fail(context, ": root directory record at offset 156 is invalid (length ", unsigned{d[156]}, ", flags ",
                 detail::hex(d[181]), ")");
  }
  bool special = false;
  fs.root_ = parse_record(d.subspan(156, 34), context + ", root record", special);
  fs.root_.name.clear();
  fs.root_.is_directory = true;
  return fs;
}

void Iso9660::check_extent(std::uint32_t lba, std::uint32_t size) const {
  const std::uint64_t sectors = (std::uint64_t{size} + kSector - 1) / kSector;
  if (lba + sectors > track_length_) {
    detail::fail(image_.name(), ": extent at sector ", lba, " with ", size, " bytes (", sectors,
                 " sectors) lies beyond the data track (", track_length_, " sectors)");
  }
}

void Iso9660::read_extent_part(std::uint32_t lba, std::uint64_t offset, std::span<std::uint8_t> out) const {
  // The extent lies inside the track (checked by the caller), and the track inside the 32-bit
  // address space, so every sector number below fits.
  const std::uint64_t first = std::uint64_t{track_start_} + lba;
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t position = offset + done;
    const auto sector_lba = static_cast<std::uint32_t>(first + position / kSector);
    const std::size_t in_sector = static_cast<std::size_t>(position % kSector);
    const std::size_t left = out.size() - done;
    if (in_sector == 0 && left >= kSector) {
      // Whole sectors: one run, straight into the caller's bytes.
      const std::size_t whole = left / kSector * kSector;
      image_.read_data_sectors(sector_lba, out.subspan(done, whole));
      done += whole;
      continue;
    }
    const auto sector = image_.read_data_sector(sector_lba);
    const std::size_t n = std::min<std::size_t>(kSector - in_sector, left);
    std::copy_n(sector.begin() + static_cast<std::ptrdiff_t>(in_sector), n, out.begin() + static_cast<std::ptrdiff_t>(done));
    done += n;
  }
}

std::vector<std::uint8_t> Iso9660::read_extent(std::uint32_t lba, std::uint32_t size) const {
  check_extent(lba, size);
  std::vector<std::uint8_t> out(size);
  read_extent_part(lba, 0, out);
  return out;
}

void Iso9660::for_each_entry(const IsoEntry& dir, const std::function<void(IsoEntry&&)>& take) const {
  if (dir.size > kMaxDirectoryBytes) {
    detail::fail(image_.name(), ": directory '", printable_name(dir.name), "' at sector ", dir.lba, " claims ", dir.size,
                 " bytes (limit ", kMaxDirectoryBytes, ")");
  }
  check_extent(dir.lba, dir.size);
  // The directory is read a chunk of sectors at a time; records never cross a sector's end, so
  // each chunk holds whole records and nothing of the directory is kept beyond it.
  constexpr std::size_t kChunk = 16 * kSector;
  std::vector<std::uint8_t> chunk(std::min<std::size_t>(dir.size, kChunk));
  std::size_t pos = 0;
  while (pos < dir.size) {
    const std::size_t base = pos;  // a sector start
    const std::size_t end = std::min<std::size_t>(dir.size, base + kChunk);
    const std::span<std::uint8_t> data = std::span<std::uint8_t>(chunk).first(end - base);
    read_extent_part(dir.lba, base, data);
    while (pos < end) {
      const std::size_t length = data[pos - base];
      if (length == 0) {
        pos = (pos / kSector + 1) * kSector;
        continue;
      }
      const std::string where =
          image_.name() + ": directory at sector " + std::to_string(dir.lba) + ", record at offset " + detail::hex(pos);
      const std::size_t sector_end = (pos / kSector + 1) * kSector;
      if (length < 34 || pos + length > dir.size || pos + length > sector_end) {
        detail::fail(where, ": record length ", length, " is invalid (minimum 34, must stay inside its sector)");
      }
      bool special = false;
      IsoEntry e = parse_record(data.subspan(pos - base, length), where, special);
      pos += length;
      if (special) continue;
      // Names become path components for the callers; one that could climb out of a folder or
      // split into two components is refused here.
      if (!is_plain_name(e.name)) {
        detail::fail(where, ": name '", printable_name(e.name), "' is not a plain file name");
      }
      take(std::move(e));
    }
  }
}

std::vector<IsoEntry> Iso9660::parse_directory(const IsoEntry& dir) const {
  std::vector<IsoEntry> entries;
  for_each_entry(dir, [&](IsoEntry&& e) { entries.push_back(std::move(e)); });
  return entries;
}

std::optional<IsoEntry> Iso9660::find(std::string_view path) const {
  IsoEntry current = root_;
  for (const std::string_view part : components(path)) {
    if (!current.is_directory) return std::nullopt;
    const std::string wanted = upper(part);
    const auto entries = parse_directory(current);
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const IsoEntry& e) { return upper(e.name) == wanted; });
    if (it == entries.end()) return std::nullopt;
    current = *it;
  }
  return current;
}

std::vector<IsoEntry> Iso9660::list(std::string_view path) const {
  const auto entry = find(path);
  if (!entry) detail::fail(image_.name(), ": path '", path, "' not found");
  if (!entry->is_directory) detail::fail(image_.name(), ": '", path, "' is a file, not a directory");
  return parse_directory(*entry);
}

std::vector<std::uint8_t> Iso9660::read_file(const IsoEntry& entry) const {
  if (entry.is_directory) detail::fail(image_.name(), ": '", printable_name(entry.name), "' is a directory, not a file");
  return read_extent(entry.lba, entry.size);
}

std::vector<std::uint8_t> Iso9660::read_file(std::string_view path) const {
  const auto entry = find(path);
  if (!entry) detail::fail(image_.name(), ": file '", path, "' not found");
  return read_file(*entry);
}

void Iso9660::read_file_range(const IsoEntry& entry, std::uint64_t offset, std::span<std::uint8_t> out) const {
  if (entry.is_directory) detail::fail(image_.name(), ": '", printable_name(entry.name), "' is a directory, not a file");
  if (offset > entry.size || out.size() > entry.size - offset) {
    detail::fail(image_.name(), ": range ", offset, "+", out.size(), " lies outside file '", printable_name(entry.name),
                 "' (", entry.size, " bytes)");
  }
  const std::uint64_t sectors = (std::uint64_t{entry.size} + kSector - 1) / kSector;
  if (sectors + entry.lba > track_length_) {
    detail::fail(image_.name(), ": file '", printable_name(entry.name), "' at sector ", entry.lba, " (", sectors,
                 " sectors) lies beyond the data track (", track_length_, " sectors)");
  }
  read_extent_part(entry.lba, offset, out);
}

void Iso9660::walk(std::string_view path, const Visitor& visit) const {
  const auto start = find(path);
  if (!start) detail::fail(image_.name(), ": path '", path, "' not found");
  if (!start->is_directory) detail::fail(image_.name(), ": '", path, "' is a file, not a directory");

  // The sectors of a directory's extent (at least one, so that an empty extent still marks its
  // place). Real directories never share a sector, and all of them together fit in the track.
  struct Extent {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
  };
  auto extent_of = [](const IsoEntry& dir) {
    const std::uint64_t sectors = std::max<std::uint64_t>(1, (std::uint64_t{dir.size} + kSector - 1) / kSector);
    return Extent{dir.lba, dir.lba + sectors};
  };
  // Directories on the way down, and every directory listed so far by first sector (disjoint).
  std::vector<Extent> ancestors{extent_of(*start)};
  std::map<std::uint64_t, std::uint64_t> listed{{ancestors[0].first, ancestors[0].end}};
  std::uint64_t budget = std::uint64_t{track_length_} * kSector;
  auto take_budget = [&](const IsoEntry& dir, const std::string& shown) {
    if (dir.size > budget) {
      detail::fail(image_.name(), ": directory '", shown, "' at sector ", dir.lba,
                   " makes the listing read more directory data than the track holds");
    }
    budget -= dir.size;
  };
  take_budget(*start, printable_name(path));

  // Refuses a directory whose extent shares a sector with one the walk is inside (it would list
  // itself again) or with one listed before (the image is damaged).
  auto check_extent_unused = [&](const IsoEntry& dir, const std::string& shown) {
    const Extent e = extent_of(dir);
    for (const Extent& a : ancestors) {
      if (e.first < a.end && a.first < e.end) {
        detail::fail(image_.name(), ": directory '", shown, "' at sector ", dir.lba,
                     e.first == a.first ? " points back at a directory it is inside" : " overlaps a directory it is inside");
      }
    }
    auto next = listed.upper_bound(e.first);
    const bool overlaps_next = next != listed.end() && next->first < e.end;
    const bool overlaps_previous = next != listed.begin() && std::prev(next)->second > e.first;
    if (overlaps_next || overlaps_previous) {
      const bool same = overlaps_previous && std::prev(next)->first == e.first;
      detail::fail(image_.name(), ": directory '", shown, "' at sector ", dir.lba,
                   same ? " was already listed elsewhere" : " overlaps a directory listed elsewhere");
    }
    listed.emplace(e.first, e.end);
    return e;
  };

  // Entries are visited as they are read: each level of the descent holds one chunk of its
  // directory, so memory does not grow with the size of the directories.
  std::function<void(const IsoEntry&, const std::string&, int)> descend = [&](const IsoEntry& dir, const std::string& prefix,
                                                                             int depth) {
    for_each_entry(dir, [&](IsoEntry&& e) {
      const std::string entry_path = prefix + e.name;
      visit(entry_path, e, depth);
      if (!e.is_directory) return;
      const std::string shown = printable_name(entry_path);
      const Extent extent = check_extent_unused(e, shown);
      if (depth >= kMaxWalkDepth) {
        detail::fail(image_.name(), ": directories nested deeper than ", kMaxWalkDepth, " levels at '", shown, "'");
      }
      take_budget(e, shown);
      ancestors.push_back(extent);
      descend(e, entry_path + "/", depth + 1);
      ancestors.pop_back();
    });
  };
  descend(*start, "", 1);
}

}  // namespace vlk::formats
