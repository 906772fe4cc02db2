/*
 * Exposes a mod package as a file layer: the constructor lists its file paths, reads go to the
 * package under the default limits, and mounting adds one layer per usable mod, in load order.
 */
#include <vlk/mods/package_layer.hpp>

#include <memory>
#include <utility>

#include <vlk/core/log.hpp>

namespace vlk::mods {

PackageLimits default_mod_limits() noexcept {
  PackageLimits limits;
  limits.max_entries = 10000;
  limits.max_total_size = 536870912;
  limits.max_file_size = 134217728;
  limits.max_ratio = 100;
  limits.ratio_min_size = 65536;
  return limits;
}

// The id and label come from package_, since the parameter is already moved from; package_ must
// therefore stay declared before id_ and label_.
PackageLayer::PackageLayer(Package package)
    : package_(std::move(package)),
      id_(package_.manifest ? package_.manifest->id : std::string("?")),
      label_(package_.label()) {
  files_.reserve(package_.files.size());
  for (const auto& file : package_.files) files_.push_back(file.path);
}

std::optional<std::string> PackageLayer::read(std::string_view path, std::vector<std::uint8_t>& out) const {
  return read_package_file(package_, path, out, default_mod_limits());
}

void mount_mods(content::Vfs& vfs, const Resolution& resolution, std::uint8_t classes) {
  for (const auto& mod : resolution.load_order) {
    if (mod.package == nullptr || !mod.package->ok()) {
      VLK_LOG_WARN("mods", "mod '{}' has no usable package; not mounted", log::untrusted(mod.id, 128));
      continue;
    }
    // Each layer holds its own Package object.
    vfs.mount(std::make_shared<const PackageLayer>(*mod.package), classes);
  }
}

}  // namespace vlk::mods
