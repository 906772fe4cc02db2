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
#include <vlk/save/folder_write.hpp>
#include <vlk/save/save_set.hpp>

#include "validation/collector.hpp"

namespace vlk::editor {

namespace fs = std::filesystem;

std::vector<Finding> validate_folder(const fs::path& folder) {
  validation::Collector out(false);
  const files::Result<files::PathInfo> there = files::try_look_at(folder, files::Links::follow);
  if (!there || there->kind != files::Kind::folder) {
    out.addf("F-FOLDER-FILES", -1, -1, "{} is not a folder", log::path_str(folder));
    return out.finish();
  }
  // A write into the folder that was stopped is finished first; one that cannot be finished
  // leaves a mix of two sets, which is no map folder.
  if (const std::optional<std::string> stopped = save::settle_folder(folder)) {
    out.add("F-FOLDER-FILES", -1, -1, *stopped, Severity::error);
    return out.finish();
  }
  // The folder's entries from one look, so that each file's kind and size are of the same file;
  // each file found as the reader of sets finds it (in any letter case, the exact name first).
  std::vector<files::Entry> entries;
  try {
    entries = files::list_folder(folder, files::Links::follow);
  } catch (const files::FileError& e) {
    out.addf("F-FOLDER-FILES", -1, -1, "{}", e.what());
    return out.finish();
  }
  const auto find = [&](std::string_view name) { return files::find_ignoring_case(entries, name); };
  const std::span<const save::FileSpec> specs = save::file_specs();
  const bool save = find("CI.DAT") != nullptr || find("CE.DAT") != nullptr || find("CJ.DAT") != nullptr;
  std::erase_if(entries, [](const files::Entry& entry) { return entry.kind != files::Kind::regular; });
  const std::size_t count = save ? save::kSaveFileCount : save::kMapFileCount;
  for (std::size_t i = 0; i < count && i < specs.size(); ++i) {
    const save::FileSpec& spec = specs[i];
    const files::Entry* file = find(spec.name);
    if (file == nullptr) {
      out.addf("F-FOLDER-FILES", -1, -1, "{} is missing", spec.name);
      continue;
    }
    if (file->size != spec.size)
      out.addf("F-FOLDER-FILES", -1, -1, "{} has {} bytes, expected {}", spec.name, file->size, spec.size);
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
