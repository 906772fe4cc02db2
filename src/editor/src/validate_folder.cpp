#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/save_set.hpp>

#include "validation/collector.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;

// An entry of any kind (a link to nothing included); one that cannot be looked at is absent.
bool entry_exists(const fs::path& path) {
  const files::Result<files::PathInfo> info = files::try_look_at(path);
  return info && info->kind != files::Kind::missing;
}

}  // namespace

std::vector<Finding> validate_folder(const fs::path& folder) {
  validation::Collector out(false);
  const files::Result<files::PathInfo> there = files::try_look_at(folder, files::Links::follow);
  if (!there || there->kind != files::Kind::folder) {
    out.addf("F-FOLDER-FILES", -1, -1, "{} is not a folder", log::path_str(folder));
    return out.finish();
  }
  const std::span<const save::FileSpec> specs = save::file_specs();
  const bool save = entry_exists(folder / "CI.DAT") || entry_exists(folder / "CE.DAT") || entry_exists(folder / "CJ.DAT");
  const std::size_t count = save ? save::kSaveFileCount : save::kMapFileCount;
  for (std::size_t i = 0; i < count && i < specs.size(); ++i) {
    const save::FileSpec& spec = specs[i];
    const fs::path path = folder / std::string(spec.name);
    // Its kind and size from one look, so that both are of the same file.
    const files::Result<files::PathInfo> file = files::try_look_at(path, files::Links::follow);
    if (!file || file->kind != files::Kind::regular) {
      out.addf("F-FOLDER-FILES", -1, -1, "{} is missing", spec.name);
      continue;
    }
    const std::uint64_t size = file->size;
    if (size != spec.size) out.addf("F-FOLDER-FILES", -1, -1, "{} has {} bytes, expected {}", spec.name, size, spec.size);
  }
  if (const std::optional<save::CatalogueExtensionInfo> extension = save::catalogue_extension(folder)) {
    out.add("R-UNLIMITED-CATALOGUE", -1, -1,
            fmt::format("VELKOR.JSON holds the remake-only catalogue extension ({} DB rows): the original lists this "
                        "folder as an empty slot",
                        extension->rows),
            Severity::error);
  }
  return out.finish();
}

}  // namespace vlk::editor
