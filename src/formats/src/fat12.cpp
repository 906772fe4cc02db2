/*
 * Reads files out of a FAT12 floppy image. Opening it checks the boot sector, unpacks the
 * allocation table into one number per cluster, then walks the directory tree into a flat list of
 * files with full paths. Directory listing and file reads both follow cluster chains through that
 * table, so it must be filled before either runs. File contents are not read during opening, and
 * damage found on the way is reported as an error that names the image.
 */
#include <vlk/formats/fat12.hpp>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/formats/entry_name.hpp>

#include "detail.hpp"
#include "le_bytes.hpp"

namespace vlk::formats {

namespace {

// Numbering starts at 2, so the highest cluster is 4085 (0xFF5), below the bad-cluster mark 0xFF7
// and the end marks from 0xFF8 that chain() tests for.
constexpr std::uint32_t kMaxClusters = 4084;

using detail::le16;
using detail::le32;

bool power_of_two_in(std::uint32_t v, std::uint32_t lo, std::uint32_t hi) {
  // A power of two shares no bit with its predecessor: 512 & 511 is 0, but 768 & 767 is 512. Zero
  // would pass that test, so callers give a lower bound of at least 1.
  return v >= lo && v <= hi && (v & (v - 1)) == 0;
}

std::string trim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

// Lower-case hexadecimal digits without "0x".
std::string hex_digits(std::uint64_t v) { return detail::hex(v).substr(2); }

}  // namespace

// Directory clusters seen during one walk: a directory whose chain meets a cluster of another
// directory (or of itself, higher up) would make the walk repeat or never end.
struct Fat12::Walk {
  std::vector<std::uint16_t> ancestors;       // first clusters of the directories we are inside
  std::vector<bool> directory_cluster;        // clusters that belong to a directory already listed
};

// Each boot sector field is checked before a later step divides by it or sizes a read with it. For
// a common 1.44 MB disk, 1 reserved sector, 2 FATs of 9 and 14 root sectors make 33 metadata
// sectors, leaving 2847 of 2880 for data.
Fat12 Fat12::open(std::shared_ptr<const ByteSource> image) {
  const std::string& name = image->name();
  VLK_LOG_SCOPE("Fat12::open", "file={} size={}", vlk::log::untrusted(name, 1024), image->size());
  if (image->size() < 512) detail::fail(name, ": too small for a floppy disk image (", image->size(), " bytes)");
  const auto boot = image->read_vector(0, 512);
  const std::uint8_t* b = boot.data();
  const std::uint32_t bytes_per_sector = le16(b + 11);
  const std::uint32_t sectors_per_cluster = b[13];
  const std::uint32_t reserved = le16(b + 14);
  const std::uint32_t fat_count = b[16];
  const std::uint32_t root_entries = le16(b + 17);
  const std::uint32_t media = b[21];
  const std::uint32_t fat_sectors = le16(b + 22);
  if (!power_of_two_in(bytes_per_sector, 128, 4096)) {
    detail::fail(name, ": not a FAT floppy image: bytes per sector is ", bytes_per_sector, " (boot sector offset 11)");
  }
  if (!power_of_two_in(sectors_per_cluster, 1, 128)) {
    detail::fail(name, ": not a FAT floppy image: sectors per cluster is ", sectors_per_cluster, " (boot sector offset 13)");
  }
  if (fat_count < 1 || fat_count > 4 || reserved == 0 || fat_sectors == 0 || root_entries == 0) {
    detail::fail(name, ": not a FAT12 image: reserved=", reserved, " FATs=", fat_count, " FAT sectors=", fat_sectors,
                 " root entries=", root_entries);
  }
  if (media < 0xF0) {
    detail::fail(name, ": not a FAT floppy image: media descriptor 0x", hex_digits(media), " (expected >= 0xF0)");
  }
  std::uint64_t total = le16(b + 19);
  // The 16-bit count is zero when the sector total is stored in the 32-bit field instead.
  if (total == 0) total = le32(b + 32);
  const std::uint64_t needed = total * bytes_per_sector;
  if (total == 0 || image->size() < needed) {
    detail::fail(name, ": image is truncated or damaged: the boot sector says ", total, " sectors of ", bytes_per_sector,
                 " bytes (", needed, " bytes) but the file has ", image->size(), " bytes");
  }
  // Rounds up, since a partly used sector still belongs to the root directory: 224 entries of 32
  // bytes fill 14 sectors of 512.
  const std::uint64_t root_sectors = (std::uint64_t{root_entries} * 32 + bytes_per_sector - 1) / bytes_per_sector;
  const std::uint64_t metadata = reserved + std::uint64_t{fat_count} * fat_sectors + root_sectors;
  // Also keeps the unsigned subtraction below from wrapping.
  if (metadata >= total) {
    detail::fail(name, ": damaged boot sector: file system metadata (", metadata, " sectors) fills the whole image (",
                 total, " sectors)");
  }
  const std::uint64_t clusters = (total - metadata) / sectors_per_cluster;
  if (clusters < 1 || clusters > kMaxClusters) {
    detail::fail(name, ": not FAT12: ", clusters,
                 " data clusters (FAT12 has fewer than 4085; FAT16/32 images are not supported)");
  }

  Fat12 fs;
  fs.image_ = std::move(image);
  fs.bytes_per_sector_ = bytes_per_sector;
  fs.cluster_bytes_ = bytes_per_sector * sectors_per_cluster;
  // metadata < total and total × bytes per sector fits in the image, and the fields are 16-bit,
  // so these products stay far below 2^32.
  fs.root_start_ = static_cast<std::uint32_t>(bytes_per_sector * (reserved + std::uint64_t{fat_count} * fat_sectors));
  fs.root_bytes_ = root_entries * 32;
  fs.data_start_ = static_cast<std::uint32_t>(bytes_per_sector * metadata);
  fs.cluster_count_ = static_cast<std::uint32_t>(clusters);

  // Two 12-bit entries share three bytes, and the table starts with two entries that belong to no
  // cluster. The extra 2 bytes keep the 16-bit read of the last entry inside the buffer.
  const std::size_t fat_bytes = (fs.cluster_count_ + 2) * 3 / 2 + 2;
  if (std::uint64_t{bytes_per_sector} * fat_sectors < fat_bytes) {
    detail::fail(name, ": damaged boot sector: FAT of ", fat_sectors, " sectors is too small for ", fs.cluster_count_,
                 " clusters");
  }
  const auto fat = fs.image_->read_vector(std::uint64_t{reserved} * bytes_per_sector, fat_bytes);
  fs.fat_.resize(fs.cluster_count_ + 2);
  for (std::size_t i = 0; i < fs.fat_.size(); ++i) {
    // Bytes AB CD EF hold two entries: entry 0 reads 0xCDAB and keeps the low 12 bits, 0xDAB;
    // entry 1 reads 0xEFCD from offset 1 and keeps the high 12 bits, 0xEFC.
    const std::uint16_t word = le16(fat.data() + i * 3 / 2);
    fs.fat_[i] = (i % 2 == 0) ? (word & 0x0FFF) : (word >> 4);
  }
  if ((fs.fat_[0] & 0xFF) != media) {
    detail::fail(name, ": damaged FAT: first entry 0x", hex_digits(fs.fat_[0]), " does not match the media descriptor 0x",
                 hex_digits(media));
  }
  // These signature values say that the extended fields, including the label, are present. A
  // volume label entry in the root directory replaces this label later, in list_dir.
  if (b[38] == 0x29 || b[38] == 0x28) {
    fs.label_ = trim(std::string(reinterpret_cast<const char*>(b + 43), 11));
    if (fs.label_ == "NO NAME") fs.label_.clear();
  }
  // The root directory occupies a fixed area before the data clusters, so it is read directly and
  // not through chain().
  const auto root = fs.image_->read_vector(fs.root_start_, fs.root_bytes_);
  Walk walk;
  walk.directory_cluster.assign(fs.fat_.size(), false);
  fs.list_dir(root, "", 0, true, walk);
  VLK_LOG_DEBUG("formats", "fat12 image {}: {} files, label '{}'", vlk::log::untrusted(fs.name(), 1024), fs.files_.size(),
                vlk::log::untrusted(fs.label_, 64));
  return fs;
}

// Lists the clusters from first up to an end mark. A first value of 0xFF8 or more yields an empty
// list, while 0 or 1 is an error. Every number returned is a valid index into fat_ and at least 2,
// which read_chain and the directory marks rely on.
std::vector<std::uint16_t> Fat12::chain(std::uint16_t first, const std::string& what) const {
  std::vector<std::uint16_t> clusters;
  std::uint32_t v = first;
  while (v < 0xFF8) {
    // Tested before the range check, which would also reject 0xFF7 but with a less exact message.
    if (v == 0xFF7) detail::fail(name(), ": ", what, " uses a bad cluster");
    if (v < 2 || v >= fat_.size()) detail::fail(name(), ": damaged FAT: ", what, " has the invalid cluster ", v);
    // A chain without repeats cannot be longer than the number of clusters, so one step more
    // proves a loop.
    if (clusters.size() >= cluster_count_) detail::fail(name(), ": damaged FAT: the cluster chain of ", what, " loops");
    clusters.push_back(static_cast<std::uint16_t>(v));
    v = fat_[v];
  }
  return clusters;
}

// Returns whole clusters, so the result can run past limit by part of a cluster. Data begins with
// cluster 2: with 512-byte clusters, cluster 5 starts 1536 bytes after data_start_.
std::vector<std::uint8_t> Fat12::read_chain(const std::vector<std::uint16_t>& clusters, std::uint64_t limit) const {
  std::vector<std::uint8_t> out;
  for (const std::uint16_t c : clusters) {
    if (out.size() >= limit) break;
    const auto bytes = image_->read_vector(data_start_ + std::uint64_t{c - 2u} * cluster_bytes_, cluster_bytes_);
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// Adds files in directory order, descending into each subdirectory as it is met. Errors are thrown
// and end the whole walk.
void Fat12::list_dir(const std::vector<std::uint8_t>& data, const std::string& prefix, int depth, bool root, Walk& walk) {
  for (std::size_t pos = 0; pos + 32 <= data.size(); pos += 32) {
    const std::uint8_t* e = data.data() + pos;
    // A zero first byte marks the end of the used entries; whatever follows is not read.
    if (e[0] == 0x00) return;
    const std::uint8_t attributes = e[11];
    // Skips deleted entries and long-name pieces. The latter must go before the label test,
    // because 0x0F includes the 0x08 bit and would be taken for a volume label.
    if (e[0] == 0xE5 || attributes == 0x0F) continue;
    std::string base(reinterpret_cast<const char*>(e), 8);
    // A name that really begins with 0xE5 is stored with 0x05, since 0xE5 marks a deleted entry.
    if (e[0] == 0x05) base[0] = static_cast<char>(0xE5);
    base = trim(base);
    const std::string extension = trim(std::string(reinterpret_cast<const char*>(e + 8), 3));
    if ((attributes & 0x08) != 0) {
      if (root) label_ = trim(std::string(reinterpret_cast<const char*>(e), 11));
      continue;
    }
    // These entries lead to the directory itself and its parent, so following them would fail the
    // checks against loops.
    if (base == "." || base == "..") continue;
    const std::string entry_name = extension.empty() ? base : base + "." + extension;
    const std::string path = prefix + entry_name;
    // The paths are joined with '/' and become paths of files for the callers, so a name that
    // could split into two components or climb out of a folder is refused.
    if (!is_plain_name(entry_name)) {
      detail::fail(name(), ": entry '", printable_name(path), "' is not a plain file name (damaged image)");
    }
    const std::uint16_t first = le16(e + 26);
    const std::uint32_t size = le32(e + 28);
    if ((attributes & 0x10) != 0) {
      const std::string shown = printable_name(path);
      if (depth > kMaxDepth - 1) detail::fail(name(), ": directories nested deeper than ", kMaxDepth, " levels at '", shown, "'");
      const auto clusters = chain(first, "directory '" + shown + "'");
      if (std::uint64_t{cluster_bytes_} * clusters.size() > kMaxDirectoryBytes) {
        detail::fail(name(), ": directory '", shown, "' is implausibly large");
      }
      // Comes before the shared-cluster test, which would also catch this case but describe it
      // less precisely.
      if (std::find(walk.ancestors.begin(), walk.ancestors.end(), first) != walk.ancestors.end()) {
        detail::fail(name(), ": directory '", shown, "' points back at a directory it is inside (damaged image)");
      }
      for (const std::uint16_t c : clusters) {
        if (walk.directory_cluster[c]) {
          detail::fail(name(), ": directory '", shown, "' shares cluster ", c, " with another directory (damaged image)");
        }
        // Marks stay set after the directory is left, so a later sibling that reuses the cluster
        // is caught too.
        walk.directory_cluster[c] = true;
      }
      walk.ancestors.push_back(first);
      list_dir(read_chain(clusters, ~std::uint64_t{0}), path + "/", depth + 1, false, walk);
      walk.ancestors.pop_back();
      continue;
    }
    // An empty file normally has first cluster 0, which chain() rejects, so its chain is not
    // followed.
    if (size != 0) {
      const auto clusters = chain(first, "file '" + printable_name(path) + "'");
      const std::uint64_t held = std::uint64_t{cluster_bytes_} * clusters.size();
      if (held < size) {
        detail::fail(name(), ": file '", printable_name(path), "' is ", size, " bytes but its cluster chain holds only ",
                     held, " (damaged image)");
      }
    }
    files_.push_back(FatFile{path, size, first});
  }
}

// Fills out completely or throws. The chain is followed anew on each call, so many small reads
// cost more than one large read.
void Fat12::read_file_range(const FatFile& file, std::uint64_t offset, std::span<std::uint8_t> out) const {
  // Testing offset first keeps the subtraction from wrapping.
  if (offset > file.size || out.size() > file.size - offset) {
    detail::fail(name(), ": read of ", out.size(), " bytes at ", offset, " is outside '", printable_name(file.path), "' (",
                 file.size, " bytes)");
  }
  if (out.empty()) return;
  const auto clusters = chain(file.first_cluster, "file '" + printable_name(file.path) + "'");
  std::size_t done = 0;
  while (done < out.size()) {
    const std::uint64_t position = offset + done;
    const std::uint64_t index = position / cluster_bytes_;
    if (index >= clusters.size()) {
      detail::fail(name(), ": file '", printable_name(file.path), "' ends inside its cluster chain (damaged image)");
    }
    const std::uint64_t in_cluster = position % cluster_bytes_;
    // Clusters that follow each other in the chain and on the image are read as one run.
    std::uint64_t bytes = cluster_bytes_ - in_cluster;
    // With 512-byte clusters 5, 6, 9 and a read of 1200 bytes from offset 0, the first run covers
    // 5 and 6 (1024 bytes), and a second read takes the remaining 176 from cluster 9.
    for (std::uint64_t next = index + 1;
         bytes < out.size() - done && next < clusters.size() && clusters[next] == clusters[next - 1] + 1; ++next) {
      bytes += cluster_bytes_;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(out.size() - done, bytes));
    image_->read(data_start_ + std::uint64_t{clusters[index] - 2u} * cluster_bytes_ + in_cluster, out.subspan(done, n));
    done += n;
  }
}

}  // namespace vlk::formats
