#pragma once
// The installer-archive source: installer disks (floppy images or folders) shown as the
// installed file set, unpacked on read.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vlk/content/source.hpp>

namespace vlk::content::detail {

// One file on one installer disk.
struct DiskFile {
  std::string path;  // normalised
  std::uint64_t size = 0;
  std::function<void(const ChunkSink&)> read;
};

using Disk = std::vector<DiskFile>;

// True when some file is UNPAK.EXE and some file's name ends in ".PAK".
bool is_pak_installer(const std::vector<Disk>& disks);
std::unique_ptr<Source> make_pak_install_source(std::string name, std::string type, const std::vector<Disk>& disks);

}  // namespace vlk::content::detail
