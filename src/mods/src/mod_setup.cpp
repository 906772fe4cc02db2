/*
 * Scans the mods folder into a catalog, resolves which packages load and in which order, and
 * offers the result for mounting or as a list of text lines. LoadedMods does the scan and the
 * resolving in its constructor, so mount only passes the stored resolution on. The listing
 * function runs its own scan without a hash cache and mounts nothing.
 */
#include <vlk/core/files.hpp>
#include <vlk/mods/mod_setup.hpp>

#include <fmt/format.h>

#include <system_error>

#include <vlk/content/edition.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>
#include <vlk/mods/package_layer.hpp>

namespace vlk::mods {

namespace {

constexpr std::size_t kListingTextLimit = 200;

OriginalFiles builtin_originals() { return OriginalFiles::from(content::EditionDb::builtin()); }

// `hashes` may be null, which means a scan without kept hashes. The default wait is taken from a
// fresh PackageWait, so the value is defined in that type alone.
Catalog scan(const std::filesystem::path& dir, const OriginalFiles* originals, PackageHashCache* hashes = nullptr,
             std::chrono::milliseconds wait = PackageWait{}.length) {
  PackageOptions options;
  options.limits = default_mod_limits();
  options.originals = originals;
  options.hashes = hashes;
  // The options hold a pointer to this local, so it has to live until scan_mods_dir has returned.
  PackageWait shared;
  shared.length = wait;
  options.wait = &shared;
  return scan_mods_dir(dir, options);
}

// The scan with the hashes kept in `cache_file` (none when it is empty), which is rewritten when
// they changed.
Catalog scan_with_cache(const std::filesystem::path& dir, const OriginalFiles* originals,
                        const std::filesystem::path& cache_file, std::chrono::milliseconds wait) {
  if (cache_file.empty()) return scan(dir, originals, nullptr, wait);
  PackageHashCache hashes = PackageHashCache::load(cache_file);
  Catalog catalog = scan(dir, originals, &hashes, wait);
  VLK_LOG_DEBUG("mods", "{} package file(s) taken with their kept hash", hashes.hits());
  // Must come after the scan, which is what can change the cache. A failed save is only logged:
  // the catalog is complete without it, and the next start merely finds no updated cache file.
  if (hashes.changed()) {
    if (const std::optional<std::string> error = hashes.save(cache_file)) {
      VLK_LOG_WARN("mods", "the mod package hashes cannot be kept: {}", log::untrusted(*error, 400));
    }
  }
  return catalog;
}

// An absent `enabled` list is passed on as absent, which is not the same as an empty list.
ResolveRequest request_for(std::string edition, std::optional<std::vector<std::string>> enabled) {
  ResolveRequest request;
  request.game_version = running_game_version();
  request.edition = std::move(edition);
  request.enabled = std::move(enabled);
  return request;
}

// "sha256:" and the first 16 characters of the package hash; "-" for none.
std::string short_hash(const std::string& hash) {
  if (hash.empty()) return "-";
  return "sha256:" + hash.substr(0, 16);
}

// Only the last path component is shown, so a listing line does not reveal the folders above the
// package.
std::string file_name(const std::filesystem::path& path) {
  return printable_path(log::path_str(path.filename()));
}

}  // namespace

// The scan takes the address of originals_, so that member must be constructed before catalog_.
// C++ goes by the order of declaration in the class, not by the order written here; keep the two
// declared in that order.
LoadedMods::LoadedMods(const std::filesystem::path& mods_dir, const ModLoadOptions& options)
    : originals_(builtin_originals()),
      catalog_(scan_with_cache(mods_dir, &originals_, options.hash_cache, options.wait)) {
  VLK_LOG_SCOPE("LoadedMods", "dir={}", log::path_str(mods_dir));
  const auto available = catalog_.available();
  resolution_ = resolve(available, request_for(options.edition, options.enabled));
  VLK_LOG_INFO("mods", "{} mod(s) in {}, {} loaded", catalog_.entries.size(), log::path_str(mods_dir),
               resolution_.load_order.size());
}

void LoadedMods::mount(content::Vfs& vfs, std::uint8_t classes) const { mount_mods(vfs, resolution_, classes); }

Semver running_game_version() {
  const Version v = version();
  Semver out;
  out.major = static_cast<std::uint32_t>(v.major);
  out.minor = static_cast<std::uint32_t>(v.minor);
  out.patch = static_cast<std::uint32_t>(v.patch);
  return out;
}

std::vector<std::pair<std::string, std::string>> installed_mods_info(
    const std::filesystem::path& mods_dir, const OriginalFiles* originals,
    const std::optional<std::vector<std::string>>& enabled) {
  std::vector<std::pair<std::string, std::string>> info;
  info.emplace_back("mods.folder", log::path_str(mods_dir));
  // Links are followed, so a link to a folder counts as a folder. A failed lookup and a path that
  // is no folder end in the same "(none: no mods folder)" line.
  const files::Result<files::PathInfo> there = files::try_look_at(mods_dir, files::Links::follow);
  if (!there || there->kind != files::Kind::folder) {
    info.emplace_back("mods.installed", "(none: no mods folder)");
    return info;
  }
  const Catalog catalog = scan(mods_dir, originals);
  const auto available = catalog.available();
  // The edition is left empty here, while LoadedMods passes the one from its options.
  const Resolution resolution = resolve(available, request_for({}, enabled));

  // One counter runs through the three loops below, so the keys go on without a gap: with two
  // loaded mods and one excluded, the excluded one is mods.installed[3].
  std::size_t line = 0;
  const auto add = [&](std::string value) {
    info.emplace_back(fmt::format("mods.installed[{}]", ++line), std::move(value));
  };
  std::size_t position = 0;
  for (const auto& mod : resolution.load_order) {
    const Package& p = *mod.package;
    add(fmt::format("{} {} {} ({}; on, load order {})", mod.id, p.manifest->version.to_string(), short_hash(p.hash),
                    file_name(p.location), ++position));
  }
  // These records are listed without a hash, so a "-" stands in its column.
  for (const auto& record : resolution.excluded) {
    add(fmt::format("{} {} - ({}; excluded: {})", log::untrusted(record.id, kListingTextLimit),
                    record.version.empty() ? std::string("-") : record.version,
                    record.file.empty() ? std::string("-") : file_name(record.file),
                    log::untrusted(record.to_string(), kListingTextLimit)));
  }
  for (const auto& entry : catalog.entries) {
    if (entry.status == PackageStatus::ok) continue;
    const Package& p = entry.package;
    // A rejected package shows its first error if it has one. Otherwise the reason of the catalog
    // entry is used, which also covers a rejected package with an empty error list, where front()
    // would be undefined.
    const std::string reason = entry.status == PackageStatus::rejected && !p.errors.empty()
                                   ? p.errors.front().to_string()
                                   : entry.reason;
    // A package may have no manifest, for which "?" and "-" stand in. A status that is neither ok
    // nor rejected is listed as "shadowed".
    add(fmt::format("{} {} {} ({}; {}: {})", p.manifest ? p.manifest->id : std::string("?"),
                    p.manifest ? p.manifest->version.to_string() : std::string("-"), short_hash(p.hash),
                    file_name(p.location), entry.status == PackageStatus::rejected ? "error" : "shadowed",
                    log::untrusted(reason, kListingTextLimit)));
  }
  // The counter is still 0 when no loop added a line, so the listing has an entry for an empty
  // folder too.
  if (line == 0) info.emplace_back("mods.installed", "(none)");
  return info;
}

}  // namespace vlk::mods
