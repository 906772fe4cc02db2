#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include <vlk/core/log.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/save_set.hpp>

#include "validation/collector.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;

// An entry of any kind (a link to nothing included); a status that cannot be read is absent.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  return !ec && fs::exists(status);
}

}  // namespace

std::vector<Finding> validate_folder(const fs::path& folder) {
  validation::Collector out(false);
  std::error_code ec;
  if (!fs::is_directory(folder, ec) || ec) {
    out.addf("F-FOLDER-FILES", -1, -1, "{} is not a folder", log::path_str(folder));
    return out.finish();
  }
  const std::span<const save::FileSpec> specs = save::file_specs();
  const bool save = entry_exists(folder / "CI.DAT") || entry_exists(folder / "CE.DAT") || entry_exists(folder / "CJ.DAT");
  const std::size_t count = save ? save::kSaveFileCount : save::kMapFileCount;
  for (std::size_t i = 0; i < count && i < specs.size(); ++i) {
    const save::FileSpec& spec = specs[i];
    const fs::path path = folder / std::string(spec.name);
    std::error_code file_ec;
    if (!fs::is_regular_file(path, file_ec) || file_ec) {
      out.addf("F-FOLDER-FILES", -1, -1, "{} is missing", spec.name);
      continue;
    }
    const std::uintmax_t size = fs::file_size(path, file_ec);
    if (file_ec) continue;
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
