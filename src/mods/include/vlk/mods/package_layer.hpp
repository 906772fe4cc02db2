#pragma once
// A scanned mod package as a layer of the virtual file system, and the mounting of a whole load
// order so that every later mod lies above the earlier ones.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/content/vfs.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/resolver.hpp>

namespace vlk::mods {

// The limits every read of a mod file works under (also those of the mods-folder scan).
PackageLimits default_mod_limits() noexcept;

// One package as a layer. Each read opens the package anew and proves the file unchanged since
// the scan; nothing is cached.
class PackageLayer : public content::Layer {
 public:
  explicit PackageLayer(Package package);

  const std::string& id() const override { return id_; }
  const std::string& label() const override { return label_; }
  const std::vector<std::string>& files() const override { return files_; }
  std::optional<std::string> read(std::string_view path, std::vector<std::uint8_t>& out) const override;

  const Package& package() const noexcept { return package_; }

 private:
  Package package_;
  std::string id_;     // the manifest's mod id, "?" without a manifest
  std::string label_;  // Package::label
  std::vector<std::string> files_;
};

// Mounts a layer for each loaded mod, in load order, serving the content classes of `classes`; a
// mod without a usable package is skipped with a warning.
void mount_mods(content::Vfs& vfs, const Resolution& resolution, std::uint8_t classes);

}  // namespace vlk::mods
