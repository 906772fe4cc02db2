#pragma once
// Optical drives with a mounted disc, found in the system's mount table, offered as folders.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::content {

struct OpticalDrive {
  std::filesystem::path root;  // mount point of the disc
  std::string label;           // last component of root; empty for "/"
  bool has_medium = true;      // only mounted discs are found
};

// The drives of a mount-table text (iso9660 and udf mounts), in line order, with empty labels.
std::vector<OpticalDrive> parse_optical_mounts(std::string_view table);
// The drives of /proc/self/mounts with their labels; empty when there are none or the table
// cannot be read.
std::vector<OpticalDrive> optical_drives();
// The same over another mount-table file (tests).
std::vector<OpticalDrive> optical_drives(const std::filesystem::path& mount_table);

}  // namespace vlk::content
