// The catalogue of the mods folder: every folder and .zip file in it read as a package, each
// usable, rejected with its first problem, or shadowed by another package of the same mod id.
#include <algorithm>
#include <map>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/mods/package.hpp>

namespace vlk::mods {
namespace fs = std::filesystem;
namespace {

bool has_zip_extension(const fs::path& path) {
  std::string ext = path.extension().native();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == ".zip";
}

std::string file_name(const fs::path& path) { return path.filename().native(); }

// The first problem, and how many more there are when `count_more` is set.
std::string rejection_reason(const Package& package, bool count_more) {
  if (package.errors.empty()) return "no mod.json at the package root";
  std::string reason = package.errors.front().to_string();
  if (count_more && package.errors.size() > 1)
    reason += fmt::format(" (and {} more errors)", package.errors.size() - 1);
  return reason;
}

void resolve_duplicates(Catalog& catalog) {
  std::map<std::string, std::vector<CatalogEntry*>> by_id;
  for (CatalogEntry& entry : catalog.entries) {
    if (entry.status == PackageStatus::ok) by_id[entry.package.manifest->id].push_back(&entry);
  }
  for (const auto& [id, group] : by_id) {
    if (group.size() < 2) continue;
    const auto folder = std::find_if(group.begin(), group.end(),
                                     [](const CatalogEntry* e) { return e->package.kind == PackageKind::folder; });
    const CatalogEntry* used = folder != group.end() ? *folder : group.front();
    for (CatalogEntry* entry : group) {
      if (entry == used) continue;
      const bool folder_wins = used->package.kind == PackageKind::folder && entry->package.kind == PackageKind::zip;
      entry->status = PackageStatus::shadowed;
      entry->reason = fmt::format("mod '{}' is also installed as {}, which is used instead ({})", id,
                                  log::path_str(used->package.location),
                                  folder_wins ? "a folder wins over a zip" : "first by file name");
      VLK_LOG_WARN("mods", "mod package {} not used: {}", entry->package.label(), entry->reason);
    }
  }
}

}  // namespace

std::string_view to_string(PackageStatus status) noexcept {
  switch (status) {
    case PackageStatus::ok:
      return "ok";
    case PackageStatus::rejected:
      return "rejected";
    case PackageStatus::shadowed:
      return "shadowed";
  }
  return "?";
}

std::vector<const Package*> Catalog::available() const {
  std::vector<const Package*> out;
  for (const CatalogEntry& entry : entries) {
    if (entry.status == PackageStatus::ok) out.push_back(&entry.package);
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const Package* a, const Package* b) { return a->manifest->id < b->manifest->id; });
  return out;
}

Catalog scan_mods_dir(const fs::path& dir, const PackageOptions& options) {
  VLK_LOG_SCOPE("scan_mods_dir", "dir={}", log::path_str(dir));
  Catalog catalog;
  catalog.dir = dir;
  const files::Result<files::PathInfo> there = files::try_look_at(dir, files::Links::follow);
  if (!there || there->kind != files::Kind::folder) {
    VLK_LOG_INFO("mods", "mods folder {} does not exist; no mods installed", log::path_str(dir));
    return catalog;
  }
  std::vector<fs::path> candidates;
  try {
    // Links at the top of the mods folder are followed: a link to a folder is a folder package.
    files::walk(dir, files::WalkOptions{.links = files::Links::follow}, [&](const files::Entry& entry) {
      const fs::path path = dir / entry.name;
      if (entry.name.starts_with('.')) return files::Visit::next;
      if (entry.kind == files::Kind::folder) {
        candidates.push_back(path);
      } else if (has_zip_extension(path)) {
        // A package by its name, whatever it is: one that is no regular file (a FIFO, a device, a
        // link to nothing) is listed as rejected with its reason, never skipped without a word.
        candidates.push_back(path);
      } else {
        VLK_LOG_DEBUG("mods", "{}: ignored (not a folder or .zip)", log::path_str(path));
      }
      return files::Visit::next;
    });
  } catch (const files::FileError& e) {
    VLK_LOG_WARN("mods", "cannot list the mods folder {}: {}", log::path_str(dir), e.reason());
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const fs::path& a, const fs::path& b) { return file_name(a) < file_name(b); });
  // Packages that other programs write into cost one wait in all, however many there are.
  PackageWait own_wait;
  PackageOptions each = options;
  if (each.wait == nullptr) each.wait = &own_wait;
  for (const fs::path& path : candidates) {
    CatalogEntry entry;
    entry.package = read_package(path, each);
    if (entry.package.ok()) {
      VLK_LOG_DEBUG("mods", "mod package {}: {} files, hash {}", entry.package.label(), entry.package.files.size(),
                    entry.package.hash);
    } else {
      entry.status = PackageStatus::rejected;
      entry.reason = rejection_reason(entry.package, true);
      for (const PackageError& error : entry.package.errors)
        VLK_LOG_WARN("mods", "mod package {} rejected: {}", entry.package.label(), error.to_string());
    }
    catalog.entries.push_back(std::move(entry));
  }
  resolve_duplicates(catalog);
  return catalog;
}

void update_catalog(Catalog& catalog, const std::vector<fs::path>& removed, Package added) {
  std::erase_if(catalog.entries, [&](const CatalogEntry& entry) {
    return entry.package.location == added.location ||
           std::find(removed.begin(), removed.end(), entry.package.location) != removed.end();
  });
  for (CatalogEntry& entry : catalog.entries) {
    if (entry.status != PackageStatus::shadowed) continue;
    entry.status = PackageStatus::ok;
    entry.reason.clear();
  }
  const std::string name = file_name(added.location);
  const auto at = std::upper_bound(catalog.entries.begin(), catalog.entries.end(), name,
                                   [](const std::string& n, const CatalogEntry& e) { return n < file_name(e.package.location); });
  CatalogEntry entry;
  if (!added.ok()) {
    entry.status = PackageStatus::rejected;
    entry.reason = rejection_reason(added, false);
  }
  entry.package = std::move(added);
  catalog.entries.insert(at, std::move(entry));
  resolve_duplicates(catalog);
}

}  // namespace vlk::mods
