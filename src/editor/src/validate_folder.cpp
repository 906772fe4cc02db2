#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/save_set.hpp>

#include "validation/collector.hpp"

namespace vlk::editor {

namespace fs = std::filesystem;

std::vector<Finding> validate_folder(const fs::path& folder) {
  // One read of the folder for the whole check: no write into it runs meanwhile, and one stopped
  // in it is read as finished, so that the sizes are those of one set.
  const files::Result<files::FolderRead> read = files::FolderRead::try_open(folder);
  if (!read) {
    validation::Collector out(false);
    if (read.missing() || read.error().code() == ENOTDIR || read.error().code() == ELOOP) {
      out.addf("F-FOLDER-FILES", -1, -1, "{} is not a folder", log::path_str(folder));
    } else {
      out.add("F-FOLDER-FILES", -1, -1, read.error().what(), Severity::error);
    }
    return out.finish();
  }
  return validate_folder(*read);
}

namespace {

// The folder's entries from its one listing, so that each file's kind and size are of the same
// file; the names are matched exactly as the game writes them (a lower-case file is missing), or
// with `any_case` as the reader of sets finds them (the exact name first, regular files only).
std::vector<Finding> check_folder(const files::FolderRead& read, bool any_case) {
  validation::Collector out(false);
  const std::vector<files::Entry>& entries = read.entries();
  std::vector<files::Entry> regular = entries;
  std::erase_if(regular, [](const files::Entry& entry) { return entry.kind != files::Kind::regular; });
  const auto find = [&](std::string_view name) -> const files::Entry* {
    const auto found =
        std::find_if(entries.begin(), entries.end(), [&](const files::Entry& entry) { return entry.name == name; });
    if (found != entries.end() && (!any_case || found->kind == files::Kind::regular)) return &*found;
    return any_case ? files::find_ignoring_case(regular, name) : nullptr;
  };
  const std::span<const save::FileSpec> specs = save::file_specs();
  const bool save = find("CI.DAT") != nullptr || find("CE.DAT") != nullptr || find("CJ.DAT") != nullptr;
  const std::size_t count = save ? save::kSaveFileCount : save::kMapFileCount;
  for (std::size_t i = 0; i < count && i < specs.size(); ++i) {
    const save::FileSpec& spec = specs[i];
    const files::Entry* file = find(spec.name);
    if (file == nullptr || file->kind != files::Kind::regular) {
      out.addf("F-FOLDER-FILES", -1, -1, "{} is missing", spec.name);
      continue;
    }
    if (file->size != spec.size)
      out.addf("F-FOLDER-FILES", -1, -1, "{} has {} bytes, expected {}", spec.name, file->size, spec.size);
  }
  if (const std::optional<save::CatalogueExtensionInfo> extension = save::catalogue_extension(read)) {
    out.add("R-UNLIMITED-CATALOGUE", -1, -1,
            fmt::format("VELKOR.JSON holds the remake-only catalogue extension ({} DB rows): the original lists this "
                        "folder as an empty slot",
                        extension->rows),
            Severity::error);
  }
  return out.finish();
}

}  // namespace

std::vector<Finding> validate_folder(const files::FolderRead& read) { return check_folder(read, false); }

std::vector<Finding> detail::validate_source_folder(const files::FolderRead& read) { return check_folder(read, true); }

}  // namespace vlk::editor
