// libFuzzer target: an ISO 9660 volume. The input is laid from sector 16 on, after an empty
// system area, so that small inputs reach the volume descriptor.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <vlk/formats/iso9660.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vlk::formats;
  std::vector<std::uint8_t> bytes(16 * 2048, 0);
  bytes.insert(bytes.end(), data, data + size);
  bytes.resize((bytes.size() + 2047) / 2048 * 2048, 0);
  try {
    const Iso9660 iso = Iso9660::open(read_iso(std::make_shared<MemorySource>("fuzz.iso", std::move(bytes))), 0);
    std::vector<std::uint8_t> chunk(4096);
    iso.walk("/", [&](const std::string& path, const IsoEntry& entry, int) {
      (void)iso.find(path);
      if (entry.is_directory) return;
      const std::size_t n = entry.size < chunk.size() ? entry.size : chunk.size();
      iso.read_file_range(entry, 0, std::span<std::uint8_t>(chunk).first(n));
    });
  } catch (const FormatError&) {
  }
  return 0;
}
