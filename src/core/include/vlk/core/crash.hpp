#pragma once
// Crash handling: fatal signals and uncaught C++ exceptions become one crash report file each
// (header, log scopes of every thread, raw and symbolised stack trace, recent log lines, app
// info), after which the process dies of its original cause. Also writes support bundles: a
// folder with copies of the log files, the crash reports and extra files, with the user's home
// folder hidden in every copied text.
//
//   vlk::crash::Options options;
//   options.report_dir = user_dirs.crash;
//   options.app_info = [] { return vlk::crash::AppInfo{{"app", "velkor"}}; };
//   vlk::crash::install(options, nullptr);
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vlk::crash {

// Ordered (key, value) texts that crash reports and support bundles show under "App info".
using AppInfo = std::vector<std::pair<std::string, std::string>>;
// Called while a report or a support bundle is written; may be empty.
using AppInfoProvider = std::function<AppInfo()>;

struct Options {
  std::filesystem::path report_dir;  // made absolute by install
  AppInfoProvider app_info;
  bool minidump = true;  // kept with the options; the Linux build writes no dump file
};

// Checks and stores the options; the first call also installs the signal handlers, the terminate
// handler and the calling thread's alternate signal stack. The report folder is never a link; a
// missing one is made for the user alone (0700, as make_private_folder), one that is there keeps
// its mode. Reports are created in the folder that this call opened, never by its path. A folder
// that is refused makes the call return false with the reason through `error` (when not null): a
// folder installed before stays in use, and while there is none, a report goes to standard error
// after a line with that reason. So does a report that cannot be made in the folder opened (it has
// been removed since, say), after a line that says why.
bool install(const Options& options, std::string* error);

// The installed absolute report folder, or an empty path before the first successful install.
std::filesystem::path report_dir();

// A copy of the installed app-info provider (empty when there is none).
AppInfoProvider installed_app_info();

// Writes a report now from the calling thread and lets the program go on. Returns the report's
// path, or an empty path when none was written.
std::filesystem::path write_report(std::string_view reason);

// Gives the calling thread its own alternate signal stack (1 MiB with a guard page, released
// when the thread ends), so that a stack overflow on it still leaves a report. Every thread the
// program starts calls this first. Returns true when the thread has an alternate stack.
bool use_alternate_signal_stack() noexcept;

// A private folder for the program below the system's temporary folder: "<temp>/<name>-<uid>",
// created with mode 0700. Refused (empty path, reason through `error`) when it is a symbolic
// link, not a folder, or owned by another user. The game and the tool keep their fallback crash
// folder below it, since the temporary folder is shared by every user of the machine.
std::filesystem::path private_temp_folder(std::string_view name, std::string* error);

// ---- support bundles ----

// Writes a new folder "velkor-support-<UTC stamp>" below `out_dir` (with "-1", "-2" ... when a
// bundle of the same second exists) holding logs/, crash/, extra/ and manifest.txt, private to
// the user (folders 0700, files 0600). Files that cannot be copied are listed as missing in the
// manifest; symbolic links in the crash folder are listed as skipped and never followed. Returns the folder, or an empty path
// (reason through `error`) when the folder or its manifest could not be written.
std::filesystem::path write_support_bundle(const std::filesystem::path& out_dir,
                                           std::span<const std::filesystem::path> extra_files, std::string* error,
                                           const AppInfo& extra_info = {});

// The user's home folder (from HOME) as log text without trailing slashes; empty when HOME is
// unset, empty or the root folder.
std::string home_folder();

// The text with every occurrence of the home folder (in forward-slash, backslash and doubled
// backslash form) replaced by "~", unless the occurrence continues into a longer name.
std::string hide_home_folder(std::string_view text, std::string_view home);

}  // namespace vlk::crash
