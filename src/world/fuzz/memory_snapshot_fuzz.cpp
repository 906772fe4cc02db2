// libFuzzer target: memory snapshot folders and the map layers taken out of them. The input is
// written as a folder: byte 0 holds switches (bit 0 the layer check, bit 1 a map with AT.DAT,
// bit 2 a manifest written around a number instead of taken as it is); bytes 1 and 2 the
// manifest's length, bytes 3..6 the sizes of the two memory images in 16-byte paragraphs (up to
// 1 MiB each); the manifest follows, and the images are filled by repeating the rest. Every
// failure must be a FormatError.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/world/memory_snapshot.hpp>

namespace {

namespace fs = std::filesystem;
using namespace vlk::world;

const fs::path& folder() {
  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "vlk-snapshot-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

void write(const fs::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> repeated(std::span<const std::uint8_t> pattern, std::size_t size) {
  std::vector<std::uint8_t> out(size, 0);
  if (!pattern.empty()) {
    for (std::size_t i = 0; i < size; ++i) out[i] = pattern[i % pattern.size()];
  }
  return out;
}

MapFiles zero_map(bool with_vehicles) {
  MapFiles files;
  for (const auto& spec : kFiles) (files.*spec.field).assign(spec.size, 0);
  if (with_vehicles) files.at.assign(kVehicleFile.size, 0);
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 7) return 0;
  const std::uint8_t flags = data[0];
  const std::size_t manifest_size = std::min<std::size_t>(data[1] | data[2] << 8, size - 7);
  const std::size_t low_size = std::size_t{static_cast<std::uint16_t>(data[3] | data[4] << 8)} * 16;
  const std::size_t high_size = std::size_t{static_cast<std::uint16_t>(data[5] | data[6] << 8)} * 16;
  const std::span<const std::uint8_t> manifest(data + 7, manifest_size);
  const std::span<const std::uint8_t> rest(data + 7 + manifest_size, size - 7 - manifest_size);

  const fs::path& dir = folder();
  if ((flags & 4) != 0) {
    const std::string text = "{\"dgroup_base\": " + std::string(manifest.begin(), manifest.end()) + "}";
    write(dir / "manifest.json", std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  } else {
    write(dir / "manifest.json", manifest);
  }
  write(dir / "mem_00000.bin", repeated(rest, low_size));
  write(dir / "mem_A0000.bin", repeated(rest, high_size));
  try {
    const MemorySnapshot snap = MemorySnapshot::load(dir);
    if (snap.load_segment() == 0 || snap.load_segment() * 16 + 0x64440 != snap.dgroup_base()) __builtin_trap();
    std::vector<SnapshotLayerReport> report;
    try {
      const MapFiles taken = snapshot_map_files(zero_map((flags & 2) != 0), snap, (flags & 1) != 0, &report);
      if (report.size() != 7 || taken.at.size() != kVehicleFile.size) __builtin_trap();
      for (const auto& spec : kFiles) {
        if ((taken.*spec.field).size() != spec.size) __builtin_trap();
      }
    } catch (const vlk::formats::FormatError&) {
      if (report.size() > 7) __builtin_trap();
    }
    (void)snap.ds_word(0);
  } catch (const vlk::formats::FormatError&) {
  }
  return 0;
}
