// libFuzzer target: zips opened from memory under the package limits, then every accepted entry
// read whole; a read may never deliver more than the entry declares.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <vlk/mods/zip_reader.hpp>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<vlk::mods::PackageError> errors;
  // Small limits keep each run fast; the checks are the same at any size.
  vlk::mods::PackageLimits limits;
  limits.max_file_size = 1 << 20;
  limits.max_total_size = 4 << 20;
  const auto archive = vlk::mods::ZipArchive::open_memory(std::span<const std::uint8_t>(data, size), limits, errors);
  std::vector<std::uint8_t> out;
  for (const auto& entry : archive.entries()) {
    const auto error = archive.read_all(entry, out);
    if (out.size() > entry.size) std::abort();
    if (!error && out.size() != entry.size) std::abort();
  }
  return 0;
}
