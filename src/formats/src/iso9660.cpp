#include <vlk/formats/iso9660.hpp>

#include <algorithm>
#include <cctype>
#include <set>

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

std::vector<std::uint8_t> Iso9660::read_extent(std::uint32_t lba, std::uint32_t size) const {
  const std::uint64_t sectors = (std::uint64_t{size} + kSector - 1) / kSector;
  if (lba + sectors > track_length_) {
    detail::fail(image_.name(), ": extent at sector ", lba, " with ", size, " bytes (", sectors,
                 " sectors) lies beyond the data track (", track_length_, " sectors)");
  }
  std::vector<std::uint8_t> out;
  out.reserve(size);
  for (std::uint64_t i = 0; i < sectors; ++i) {
    const std::uint64_t disc_lba = std::uint64_t{track_start_} + lba + i;
    if (disc_lba > 0xFFFFFFFFull) detail::fail(image_.name(), ": extent sector ", disc_lba, " out of range");
    const auto sector = image_.read_data_sector(static_cast<std::uint32_t>(disc_lba));
    const std::size_t take = std::min<std::size_t>(kSector, size - out.size());
    out.insert(out.end(), sector.begin(), sector.begin() + static_cast<std::ptrdiff_t>(take));
  }
  return out;
}

std::vector<IsoEntry> Iso9660::parse_directory(const IsoEntry& dir) const {
  if (dir.size > kMaxDirectoryBytes) {
    detail::fail(image_.name(), ": directory '", printable_name(dir.name), "' at sector ", dir.lba, " claims ", dir.size,
                 " bytes (limit ", kMaxDirectoryBytes, ")");
  }
  const auto data = read_extent(dir.lba, dir.size);
  std::vector<IsoEntry> entries;
  std::size_t pos = 0;
  while (pos < data.size()) {
    const std::size_t length = data[pos];
    if (length == 0) {
      pos = (pos / kSector + 1) * kSector;
      continue;
    }
    const std::string where =
        image_.name() + ": directory at sector " + std::to_string(dir.lba) + ", record at offset " + detail::hex(pos);
    const std::size_t sector_end = (pos / kSector + 1) * kSector;
    if (length < 34 || pos + length > data.size() || pos + length > sector_end) {
      detail::fail(where, ": record length ", length, " is invalid (minimum 34, must stay inside its sector)");
    }
    bool special = false;
    IsoEntry e = parse_record(std::span<const std::uint8_t>(data).subspan(pos, length), where, special);
    if (!special) {
      // Names become path components for the callers; one that could climb out of a folder or
      // split into two components is refused here.
      if (!is_plain_name(e.name)) {
        detail::fail(where, ": name '", printable_name(e.name), "' is not a plain file name");
      }
      entries.push_back(std::move(e));
    }
    pos += length;
  }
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
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t position = offset + done;
    // Inside the track (checked above), so the sum stays below 2^32.
    const auto lba = static_cast<std::uint32_t>(track_start_ + entry.lba + position / kSector);
    const auto sector = image_.read_data_sector(lba);
    const std::size_t in_sector = position % kSector;
    const std::size_t n = std::min<std::size_t>(kSector - in_sector, out.size() - done);
    std::copy_n(sector.begin() + static_cast<std::ptrdiff_t>(in_sector), n, out.begin() + static_cast<std::ptrdiff_t>(done));
    done += n;
  }
}

void Iso9660::walk(std::string_view path, const Visitor& visit) const {
  const auto start = find(path);
  if (!start) detail::fail(image_.name(), ": path '", path, "' not found");
  if (!start->is_directory) detail::fail(image_.name(), ": '", path, "' is a file, not a directory");

  // Directories on the way down (their extents) and every directory listed so far. Real
  // directories never share an extent, and all of them together fit in the track.
  std::vector<std::uint32_t> ancestors{start->lba};
  std::set<std::uint32_t> listed{start->lba};
  std::uint64_t budget = std::uint64_t{track_length_} * kSector;
  auto take_budget = [&](const IsoEntry& dir, const std::string& shown) {
    if (dir.size > budget) {
      detail::fail(image_.name(), ": directory '", shown, "' at sector ", dir.lba,
                   " makes the listing read more directory data than the track holds");
    }
    budget -= dir.size;
  };
  take_budget(*start, printable_name(path));

  std::function<void(const IsoEntry&, const std::string&, int)> descend = [&](const IsoEntry& dir, const std::string& prefix,
                                                                             int depth) {
    for (const IsoEntry& e : parse_directory(dir)) {
      const std::string entry_path = prefix + e.name;
      visit(entry_path, e, depth);
      if (!e.is_directory) continue;
      const std::string shown = printable_name(entry_path);
      if (std::find(ancestors.begin(), ancestors.end(), e.lba) != ancestors.end()) {
        detail::fail(image_.name(), ": directory '", shown, "' at sector ", e.lba,
                     " points back at a directory it is inside");
      }
      if (!listed.insert(e.lba).second) {
        detail::fail(image_.name(), ": directory '", shown, "' at sector ", e.lba, " was already listed elsewhere");
      }
      if (depth >= kMaxWalkDepth) {
        detail::fail(image_.name(), ": directories nested deeper than ", kMaxWalkDepth, " levels at '", shown, "'");
      }
      take_budget(e, shown);
      ancestors.push_back(e.lba);
      descend(e, entry_path + "/", depth + 1);
      ancestors.pop_back();
    }
  };
  descend(*start, "", 1);
}

}  // namespace vlk::formats
