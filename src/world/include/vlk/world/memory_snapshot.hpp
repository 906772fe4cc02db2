#pragma once
// Memory snapshots of the DOS game running in an emulator, taken by outside tools: a folder with
// conventional memory (mem_00000.bin, from linear address 0), upper memory with the EMS page
// frame (mem_A0000.bin, from 0xA0000) and a manifest.json naming the linear address of the
// game's data segment group. `MemorySnapshot` answers reads in the real-mode address space;
// `snapshot_map_files` takes the map layers the running game holds out of it. Used by the
// command-line tool only.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/world/map_data.hpp>

namespace vlk::world {

// The largest memory image and manifest a snapshot folder may hold.
inline constexpr std::uint64_t kMaxSnapshotImageBytes = 64ull << 20;
inline constexpr std::uint64_t kMaxSnapshotManifestBytes = 1ull << 20;
// Linear address of the first byte of mem_A0000.bin.
inline constexpr std::uint64_t kUpperMemoryBase = 0xA0000;

class MemorySnapshot {
 public:
  // Reads the three files of the folder (regular files only, within the limits above). Throws
  // vlk::formats::FormatError for every failure.
  static MemorySnapshot load(const std::filesystem::path& dir);

  // `dgroup_base` must be a multiple of 16 whose load segment (dgroup_base / 16 - 0x6444) is at
  // least 1; `name` begins every message.
  MemorySnapshot(std::vector<std::uint8_t> low, std::vector<std::uint8_t> high, std::uint64_t dgroup_base,
                 std::string name);

  // `count` bytes from the linear address; the read must lie wholly in the image its start
  // selects (below 0xA0000 conventional memory, else upper memory).
  std::vector<std::uint8_t> bytes(std::uint64_t linear, std::uint64_t count) const;
  // The bytes and the little-endian word at DS:offset.
  std::vector<std::uint8_t> ds_bytes(std::uint64_t offset, std::uint64_t count) const;
  std::uint16_t ds_word(std::uint64_t offset) const;
  // The linear address of segment:offset numbered with the program image at segment 0x1000.
  // Reads nothing; an address that wraps fails when it is read.
  std::uint64_t ghidra(std::uint64_t segment, std::uint64_t offset) const;
  // The linear address of the far pointer (offset word, then segment word) stored at the ghidra
  // address of segment:offset.
  std::uint64_t far_pointer(std::uint64_t segment, std::uint64_t offset) const;

  std::uint64_t dgroup_base() const { return dgroup_; }
  std::uint64_t load_segment() const { return load_segment_; }
  const std::string& name() const { return name_; }

 private:
  std::vector<std::uint8_t> low_;
  std::vector<std::uint8_t> high_;
  std::uint64_t dgroup_ = 0;
  std::uint64_t load_segment_ = 0;
  std::string name_;
};

struct SnapshotLayerReport {
  std::string_view layer;       // "MB", "MR", "MH", "MA", "DB", "DR" or "AT"
  std::uint64_t differing = 0;  // byte positions where the snapshot and the map file differ
  std::uint64_t size = 0;       // bytes taken from the snapshot: the map file's size
};

// A copy of `files` whose layers MB, MR, MH, MA, DB, DR and AT are the snapshot's (a missing
// AT.DAT is taken whole from it). With `check`, a layer reached through the EMS page frame (MB,
// MR, MH) that differs from the file in more than half its bytes fails the call: the frame then
// held other pages, or the snapshot belongs to another map. `report`, when given, receives one
// entry per layer taken, the failing one included.
MapFiles snapshot_map_files(const MapFiles& files, const MemorySnapshot& snap, bool check,
                            std::vector<SnapshotLayerReport>* report);

}  // namespace vlk::world
