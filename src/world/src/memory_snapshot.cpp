// Memory snapshots of the running DOS game and the map layers taken out of them.
#include <vlk/world/memory_snapshot.hpp>


#include <array>
#include <limits>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::world {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
// The data segment group lies this many paragraphs above the program's load segment.
constexpr std::uint64_t kDgroupParagraphs = 0x6444;
// The smallest DGROUP base: the one of load segment 1.
constexpr std::uint64_t kMinDgroup = (kDgroupParagraphs + 1) * 16;
// The segment at which the program image is numbered in `ghidra` addresses.
constexpr std::uint64_t kImageSegment = 0x1000;
constexpr std::string_view kDgroupKey = "\"dgroup_base\":";
constexpr std::size_t kShownValue = 12;
constexpr std::size_t kLogLimit = 400;
// The size of a full AT.DAT: the vehicle records are always taken from the snapshot.
constexpr std::size_t kVehicleBytes = 3328;
constexpr std::uint64_t kCheckSegment = 0x5C31;

[[noreturn]] void fail(std::string message) { throw formats::FormatError(message); }

// The whole of a regular file of at most `limit` bytes. It is opened without waiting, so a pipe
// or device put in the folder is refused rather than waited on or read without end.
std::vector<std::uint8_t> read_whole(const fs::path& path, std::uint64_t limit) {
  files::ReadableFile file;
  try {
    file = files::open_for_reading(path);
  } catch (const files::FileError& e) {
    fail(fmt::format("{}: cannot open file for reading: {}", path.native(), e.reason()));
  }
  if (file.size > limit) {
    fail(fmt::format("{}: {} bytes, more than the {} a snapshot file may have", path.native(), file.size, limit));
  }
  try {
    return files::read_all(file, limit, path);
  } catch (const files::FileError& e) {
    fail(fmt::format("{}: {}", path.native(), e.reason()));
  }
}

// The decimal DGROUP base after the quoted key and its colon (blanks skipped). The manifest is not
// parsed as JSON: the key must be spelled exactly so, directly followed by the colon.
std::uint64_t parse_dgroup(const std::vector<std::uint8_t>& manifest, const fs::path& path) {
  const std::string_view text(reinterpret_cast<const char*>(manifest.data()), manifest.size());
  const std::size_t at = text.find(kDgroupKey);
  if (at == std::string_view::npos) fail(fmt::format("{}: no \"dgroup_base\"", path.native()));
  std::size_t pos = at + kDgroupKey.size();
  while (pos < text.size() && text[pos] == ' ') ++pos;
  const std::size_t start = pos;
  std::uint64_t value = 0;
  bool overflow = false;
  for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
    const auto digit = static_cast<std::uint64_t>(text[pos] - '0');
    if (value > (kMax - digit) / 10) overflow = true;
    value = value * 10 + digit;
  }
  if (pos == start || overflow || value == 0 || value % 16 != 0) {
    fail(fmt::format("{}: bad dgroup_base '{}'", path.native(), text.substr(start, kShownValue)));
  }
  return value;
}

}  // namespace

MemorySnapshot MemorySnapshot::load(const std::filesystem::path& dir) {
  VLK_LOG_SCOPE("MemorySnapshot::load", "dir={}", log::path_str(dir));
  std::vector<std::uint8_t> low = read_whole(dir / "mem_00000.bin", kMaxSnapshotImageBytes);
  std::vector<std::uint8_t> high = read_whole(dir / "mem_A0000.bin", kMaxSnapshotImageBytes);
  const fs::path manifest_path = dir / "manifest.json";
  const std::uint64_t dgroup = parse_dgroup(read_whole(manifest_path, kMaxSnapshotManifestBytes), manifest_path);
  return MemorySnapshot(std::move(low), std::move(high), dgroup, dir.native());
}

MemorySnapshot::MemorySnapshot(std::vector<std::uint8_t> low, std::vector<std::uint8_t> high, std::uint64_t dgroup_base,
                               std::string name)
    : low_(std::move(low)), high_(std::move(high)), dgroup_(dgroup_base), name_(std::move(name)) {
  if (dgroup_ % 16 != 0 || dgroup_ < kMinDgroup) {
    fail(fmt::format("{}: DGROUP base {:#x} is not a plausible paragraph", name_, dgroup_));
  }
  load_segment_ = dgroup_ / 16 - kDgroupParagraphs;
  VLK_LOG_INFO("world", "snapshot {}: DGROUP at {:#x}, load segment {:#x}", log::untrusted(name_, kLogLimit), dgroup_,
               load_segment_);
}

std::vector<std::uint8_t> MemorySnapshot::bytes(std::uint64_t linear, std::uint64_t count) const {
  const bool upper = linear >= kUpperMemoryBase;
  const std::vector<std::uint8_t>& image = upper ? high_ : low_;
  const std::uint64_t position = upper ? linear - kUpperMemoryBase : linear;
  // Written so that nothing can wrap: position + count could.
  if (count > image.size() || position > image.size() - count) {
    fail(fmt::format("{}: address {:#x} + {} lies outside the snapshot", name_, linear, count));
  }
  const auto first = image.begin() + static_cast<std::ptrdiff_t>(position);
  return {first, first + static_cast<std::ptrdiff_t>(count)};
}

std::vector<std::uint8_t> MemorySnapshot::ds_bytes(std::uint64_t offset, std::uint64_t count) const {
  if (offset > kMax - dgroup_) fail(fmt::format("{}: DS:{:#x} lies outside the snapshot", name_, offset));
  return bytes(dgroup_ + offset, count);
}

std::uint16_t MemorySnapshot::ds_word(std::uint64_t offset) const {
  const std::vector<std::uint8_t> b = ds_bytes(offset, 2);
  return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint64_t MemorySnapshot::ghidra(std::uint64_t segment, std::uint64_t offset) const {
  return (load_segment_ + segment - kImageSegment) * 16 + offset;
}

std::uint64_t MemorySnapshot::far_pointer(std::uint64_t segment, std::uint64_t offset) const {
  const std::vector<std::uint8_t> b = bytes(ghidra(segment, offset), 4);
  const auto pointer_offset = static_cast<std::uint64_t>(b[0] | b[1] << 8);
  const auto pointer_segment = static_cast<std::uint64_t>(b[2] | b[3] << 8);
  return pointer_segment * 16 + pointer_offset;
}

MapFiles snapshot_map_files(const MapFiles& files, const MemorySnapshot& snap, bool check,
                            std::vector<SnapshotLayerReport>* report) {
  VLK_LOG_SCOPE("snapshot_map_files", "snapshot={} check={}", log::untrusted(snap.name(), kLogLimit), check);
  MapFiles out = files;
  if (out.at.empty()) out.at.assign(kVehicleBytes, 0);

  struct Layer {
    std::string_view name;
    std::vector<std::uint8_t> MapFiles::*field;
    std::uint64_t address;
    bool checked;  // reached through the EMS page frame, which may hold other pages
  };
  // The fixed layers lie at these offsets from the load address; a base so high that they
  // would wrap lies outside every snapshot.
  const auto fixed = [&](std::uint64_t offset) {
    const std::uint64_t base = snap.load_segment() * 16;
    if (offset > kMax - base) {
      fail(fmt::format("{}: address {:#x} + {:#x} lies outside the snapshot", snap.name(), base, offset));
    }
    return base + offset;
  };
  const std::array<Layer, 7> layers{{
      {"MB", &MapFiles::mb, snap.far_pointer(kCheckSegment, 0xD71C), true},
      {"MR", &MapFiles::mr, snap.far_pointer(kCheckSegment, 0x9718), true},
      {"MH", &MapFiles::mh, snap.far_pointer(kCheckSegment, 0xD720), true},
      {"MA", &MapFiles::ma, fixed(0x55A2C), false},
      {"DB", &MapFiles::db, fixed(0x4E056), false},
      {"DR", &MapFiles::dr, fixed(0x50C56), false},
      {"AT", &MapFiles::at, fixed(0x54D28), false},
  }};
  for (const Layer& layer : layers) {
    std::vector<std::uint8_t>& field = out.*layer.field;
    const std::uint64_t size = field.size();
    std::vector<std::uint8_t> taken;
    if (size > 0) taken = snap.bytes(layer.address, size);
    std::uint64_t differing = 0;
    for (std::size_t i = 0; i < taken.size(); ++i) {
      if (taken[i] != field[i]) ++differing;
    }
    VLK_LOG_INFO("world", "snapshot {}: {} at {:#x}, {} of {} bytes differ from the file",
                 log::untrusted(snap.name(), kLogLimit), layer.name, layer.address, differing, size);
    if (report != nullptr) report->push_back({layer.name, differing, size});
    if (check && layer.checked && 2 * differing > size) {
      fail(fmt::format(
          "{}: {} at {:#x} differs from the map file in {} of {} bytes: the EMS page frame held other pages when the "
          "snapshot was taken (take it at the tick gate: tools/dosbox/tickgate.py stop, then snapshot.py save), or "
          "the snapshot belongs to another map",
          snap.name(), layer.name, layer.address, differing, size));
    }
    field = std::move(taken);
  }
  return out;
}

}  // namespace vlk::world
