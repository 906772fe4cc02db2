// support-bundle: gathers what a user sends with a request for help into one new folder: the
// tool's log files, the crash reports of its crash folder, the files named on the command line
// and a manifest that also lists the installed mods with their status. The crash module's
// writer, which the game uses too, does the copying; this command collects its inputs.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/cli/mods_folder.hpp>
#include <vlk/core/crash.hpp>
#include <vlk/core/log.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/package.hpp>

#include "../edition_db.hpp"

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage = "usage: support-bundle <out-dir> [file...] [--mods-dir <dir>]";

int run(const Context& context) {
  static constexpr std::string_view kValueOptions[] = {"--mods-dir", "--editions"};
  std::string error;
  const std::optional<ParsedArgs> args = parse_args(context.args, kValueOptions, {}, error);
  if (!args || args->positional.empty()) {
    VLK_LOG_ERROR("cli", "support-bundle: {} ({})", args ? std::string("missing output folder") : log::untrusted(error, 300),
                  kUsage);
    return 2;
  }
  const fs::path out_dir = args->positional.front();
  std::vector<fs::path> extra;
  for (std::size_t i = 1; i < args->positional.size(); ++i) extra.emplace_back(args->positional[i]);
  const std::optional<std::string> mods_dir_value = args->value("--mods-dir");
  const fs::path mods_dir = mods_dir_value ? fs::path(*mods_dir_value) : default_mods_dir();

  const mods::OriginalFiles originals = mods::OriginalFiles::from(load_edition_db(*args));
  const crash::AppInfo mods_info = mods::installed_mods_info(mods_dir, &originals, std::nullopt);

  const fs::path bundle = crash::write_support_bundle(out_dir, extra, nullptr, mods_info);
  if (bundle.empty()) return 1;
  out(log::path_str(bundle) + "\n");
  return 0;
}

const Registration kRegistration{
    Command{"support-bundle", "<out-dir> [file...] [--mods-dir <dir>]",
            "copy logs, crash reports and files into a folder; the manifest lists the installed mods", &run}};

}  // namespace
}  // namespace vlk::cli
