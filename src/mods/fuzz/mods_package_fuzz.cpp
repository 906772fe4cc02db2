// libFuzzer target: zips read from memory as whole mod packages: directory checks, every entry
// hashed, the copy check against a small index, the manifest parsed and the package hash taken.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <vlk/mods/package.hpp>

namespace {

const vlk::mods::OriginalFiles& originals() {
  static const vlk::mods::OriginalFiles index = [] {
    vlk::mods::OriginalFiles o;
    // SHA-256 of "hello", as a known file of five bytes.
    o.add(5, "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824", {"x-cd", "README"});
    return o;
  }();
  return index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vlk::mods::PackageOptions options;
  // Small limits keep each run fast; the checks are the same at any size.
  options.limits.max_file_size = 1 << 20;
  options.limits.max_total_size = 4 << 20;
  options.originals = &originals();
  const auto package =
      vlk::mods::read_zip_package(std::span<const std::uint8_t>(data, size), "fuzz.zip", options);
  if (package.ok() != (package.errors.empty() && package.manifest.has_value())) std::abort();
  if (!package.manifest && package.errors.empty()) std::abort();
  if (!package.hash.empty()) {
    if (package.hash.size() != 64 || package.hash != vlk::mods::package_hash(package.files)) std::abort();
    for (std::size_t i = 1; i < package.files.size(); ++i) {
      if (!(package.files[i - 1].path < package.files[i].path)) std::abort();
    }
  }
  (void)package.label();
  for (const auto& e : package.errors) (void)e.to_string();
  return 0;
}
