#pragma once
// PAK installer archives: a table of entries, each stored or imploded (ZIP method 6).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/error.hpp>

namespace vlk::formats {

struct PakEntry {
  std::string name;              // as stored, 1 to 13 bytes
  std::uint32_t offset = 0;      // of the entry's 36-byte header
  std::uint32_t data_offset = 0; // offset + 36
  std::uint32_t packed_size = 0;
  std::uint32_t size = 0;        // unpacked
  std::uint16_t method = 0;      // 0 stored, 1 imploded
  bool large_window = false;     // imploded with the 8 KiB dictionary (else 4 KiB)
  bool literal_tree = false;     // imploded with three code trees (else two)
};

class Pak {
 public:
  static constexpr std::uint32_t kMaxEntrySize = 67108864;

  // Parses the archive held in `bytes`; `name` starts every error message.
  static Pak parse(std::vector<std::uint8_t> bytes, std::string name);

  const std::string& name() const { return name_; }
  const std::vector<PakEntry>& entries() const { return entries_; }

  // The entry's unpacked bytes (exactly `size` of them); the entry must come from `entries()`.
  std::vector<std::uint8_t> extract(const PakEntry& entry) const;

 private:
  std::string name_;
  std::vector<std::uint8_t> bytes_;
  std::vector<PakEntry> entries_;
};

// Decompresses an imploded stream (the code trees, then the coded data) into `size` bytes.
std::vector<std::uint8_t> explode(std::span<const std::uint8_t> in, std::uint32_t size, bool large_window,
                                  bool literal_tree, const std::string& what);

}  // namespace vlk::formats
