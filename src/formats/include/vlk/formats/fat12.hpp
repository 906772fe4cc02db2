#pragma once
// Read-only FAT12 file system of a floppy disk image (.ima, .img, .vfd).
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/byte_source.hpp>

namespace vlk::formats {

struct FatFile {
  std::string path;  // "DIR/SUB/NAME.EXT" from the root, names in 8.3 form as stored
  std::uint32_t size = 0;
  std::uint16_t first_cluster = 0;
};

class Fat12 {
 public:
  static constexpr int kMaxDepth = 16;                      // nesting below the root
  static constexpr std::uint64_t kMaxDirectoryBytes = 1048576;

  // Checks the boot sector, decodes the first FAT and walks the whole directory tree; throws
  // FormatError for anything damaged anywhere in it.
  static Fat12 open(std::shared_ptr<const ByteSource> image);

  const std::string& name() const { return image_->name(); }
  const std::string& volume_label() const { return label_; }
  const std::vector<FatFile>& files() const { return files_; }

  // Fills `out` with the file's bytes from `offset`, following its cluster chain.
  void read_file_range(const FatFile& file, std::uint64_t offset, std::span<std::uint8_t> out) const;

 private:
  struct Walk;

  Fat12() = default;
  std::vector<std::uint16_t> chain(std::uint16_t first, const std::string& what) const;
  std::vector<std::uint8_t> read_chain(const std::vector<std::uint16_t>& clusters, std::uint64_t limit) const;
  void list_dir(const std::vector<std::uint8_t>& data, const std::string& prefix, int depth, bool root, Walk& walk);

  std::shared_ptr<const ByteSource> image_;
  std::vector<std::uint16_t> fat_;
  std::uint32_t bytes_per_sector_ = 0;
  std::uint32_t cluster_bytes_ = 0;
  std::uint32_t root_start_ = 0;
  std::uint32_t root_bytes_ = 0;
  std::uint32_t data_start_ = 0;
  std::uint32_t cluster_count_ = 0;
  std::string label_;
  std::vector<FatFile> files_;
};

}  // namespace vlk::formats
