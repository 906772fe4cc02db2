#include <vlk/cli/frame.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include <vlk/cli/command.hpp>
#include <vlk/core/crash.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log_file.hpp>
#include <vlk/core/version.hpp>

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUsage =
    "usage: velkor-cli [options] <command> [arguments]\n"
    "       velkor-cli --version | --help\n"
    "\n"
    "Guides: docs/editor.md (the map commands), docs/installer.md (identify, import, make-manifest),\n"
    "docs/modding/ (mod, language), docs/building.md (sim runs and scripts).\n"
    "\n"
    "options:\n"
    "  --log-level <spec>  log levels, e.g. \"info,sim=trace,render=warn\" (default: VELKOR_LOG, then the\n"
    "                      build default: info for release, debug for debug builds; warn for `mod`)\n"
    "  --log-file <path>   also write a rotating log file\n"
    "  --crash-dir <dir>   folder for crash reports (default: the log file's folder, else "
    "<temp>/Velkor-<uid>/crash)\n"
    "\n"
    "commands:\n";

struct GlobalOptions {
  std::string log_level;
  fs::path log_file;
  fs::path crash_dir;
};

void print(std::FILE* stream, std::string_view text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stream);
}

// Text the frame did not write itself (words of the command line, error texts of the commands
// and of the readers) as it is shown on a failure line: control bytes and invisible format
// controls escaped, so nothing can drive the terminal. Text escaped before passes unchanged.
std::string shown(std::string_view text) { return log::untrusted(text, text.size()); }

// Standard output when the work is done: flushed, then its error flag read, so results that
// never reached a full disk or a closed pipe are not reported as a success. Returns the reason
// of the failure, or an empty text.
std::string output_problem() {
  errno = 0;
  int error = std::fflush(stdout) != 0 ? errno : 0;
  if (error == 0 && std::ferror(stdout) == 0) return {};
  // A flush that failed before (in `out`) has dropped the buffer: its errno was kept there.
  if (error == 0) error = output_error();
  return error != 0 ? std::generic_category().message(error) : std::string("write error");
}

// The exit code of --version and --help: 0, or 1 when their text could not be written.
int exit_after_output() {
  const std::string problem = output_problem();
  if (problem.empty()) return 0;
  print(stderr, "velkor-cli: writing to standard output failed: " + problem + "\n");
  return 1;
}

// Whether words[index] is the option `name`, as "--name value" or "--name=value". Without "="
// the next word is the value and the index moves onto it.
bool take_option(std::string_view name, std::span<const std::string_view> words, std::size_t& index,
                 std::string& value, std::string& error) {
  const std::string_view word = words[index];
  if (word == name) {
    if (index + 1 >= words.size()) {
      error = "option " + std::string(name) + " needs a value";
      return true;
    }
    value = std::string(words[++index]);
  } else if (word.size() > name.size() && word.substr(0, name.size()) == name && word[name.size()] == '=') {
    value = std::string(word.substr(name.size() + 1));
  } else {
    return false;
  }
  if (value.empty()) error = "option " + std::string(name) + " needs a value, not an empty one";
  return true;
}

// --crash-dir, else the folder of a log file (one that is no FIFO or device: /dev/stdout names no
// folder for reports), else a private folder of this user below the shared temporary folder.
fs::path choose_crash_dir(const GlobalOptions& options, std::string& warning) {
  if (!options.crash_dir.empty()) return options.crash_dir;
  const files::Result<files::PathInfo> log = files::try_look_at(options.log_file, files::Links::follow);
  // A regular file at the end of any links, or nothing yet (a link to nothing is no file).
  const bool log_is_file = !options.log_file.empty() && log &&
                           (files::try_check_regular(*log, options.log_file) ||
                            (log->kind == files::Kind::missing && !log->link));
  if (log_is_file && options.log_file.has_parent_path()) return options.log_file.parent_path();
  if (log_is_file) return fs::path(".");
  const fs::path own = crash::private_temp_folder("Velkor", &warning);
  return own.empty() ? fs::path("crash") : own / "crash";
}

}  // namespace

void print_usage(std::FILE* stream) {
  print(stream, kUsage);
  const std::vector<Command> list = commands();
  std::vector<std::string> heads;
  std::size_t width = 0;
  for (const Command& command : list) {
    std::string head = "  " + std::string(command.name);
    if (!command.arguments.empty()) head += " " + std::string(command.arguments);
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  width += 2;
  for (std::size_t i = 0; i < list.size(); ++i) {
    std::string line = heads[i];
    line.resize(width, ' ');
    line += list[i].summary;
    line += '\n';
    print(stream, line);
  }
}

int run(std::span<const std::string_view> words) {
  GlobalOptions options;
  std::size_t index = 0;
  for (; index < words.size(); ++index) {
    const std::string_view word = words[index];
    if (word.empty() || word.front() != '-') break;
    if (word == "--version") {
      print(stdout, version_string());
      print(stdout, "\n");
      return exit_after_output();
    }
    if (word == "--help" || word == "-h") {
      print_usage(stdout);
      return exit_after_output();
    }
    std::string value;
    std::string error;
    if (take_option("--log-level", words, index, value, error)) {
      options.log_level = value;
    } else if (take_option("--log-file", words, index, value, error)) {
      options.log_file = value;
    } else if (take_option("--crash-dir", words, index, value, error)) {
      options.crash_dir = value;
    } else {
      error = "unknown option '" + shown(word) + "'";
    }
    if (!error.empty()) {
      print(stderr, "velkor-cli: " + shown(error) + "\n");
      print_usage(stderr);
      return 2;
    }
  }
  if (index >= words.size()) {
    print_usage(stderr);
    return 2;
  }

  const std::string_view word = words[index];
  const Command* command = find_command(word);
  if (command == nullptr) {
    print(stderr, "velkor-cli: unknown command '" + shown(word) + "'\n");
    print_usage(stderr);
    return 2;
  }

  std::string problem;
  if (!log::parse_level_spec(options.log_level, &problem)) {
    print(stderr, "velkor-cli: --log-level: " + shown(problem) + "\n");
    return 2;
  }
  // A bad VELKOR_LOG is reported here, once, with the words logging would use; left to logging,
  // it would also reach the console as logging's own error line.
  const char* env = std::getenv("VELKOR_LOG");
  if (env != nullptr && *env != '\0' && !log::parse_level_spec(env, &problem)) {
    print(stderr, "velkor-cli: VELKOR_LOG: " + shown(problem) + "\n");
    return 1;
  }

  log::Config config;
  config.default_levels = word == "mod" ? "warn" : "";
  config.levels = options.log_level;
  config.file = options.log_file;
  config.max_file_bytes = 5242880;
  config.max_files = 3;
  config.console = true;
  config.recent_capacity = 256;
  config.recent_level = log::Level::debug;
  config.read_env = true;
  log::FileHandling file;
  // Only ever a file the user named: a link, a FIFO that another program reads or /dev/stdout.
  file.named = true;
  file.problem = [](const std::string& text) { print(stderr, "velkor-cli: " + shown(text) + "\n"); };
  if (!log::init(config, &problem, file)) {
    print(stderr, "velkor-cli: " + shown(problem) + "\n");
    log::shutdown();
    return 1;
  }

  // Shown in the log and in crash reports: the words escaped like any other outside text.
  std::string command_line = "velkor-cli";
  for (const std::string_view w : words) {
    command_line += ' ';
    command_line += shown(w);
  }
  std::string warning;
  Context context;
  context.args = words.subspan(index + 1);
  context.log_file = options.log_file;
  context.crash_dir = choose_crash_dir(options, warning);
  if (!warning.empty()) {
    VLK_LOG_WARN("cli", "{}; crash reports go to '{}'", warning, log::path_str(context.crash_dir));
  }

  crash::Options crash_options;
  crash_options.report_dir = context.crash_dir;
  crash_options.app_info = [command_line] {
    return crash::AppInfo{{"app", "velkor-cli"}, {"command line", command_line}};
  };
  crash_options.minidump = true;
  crash::install(crash_options, nullptr);

  VLK_LOG_DEBUG("cli", "{} running: {}", version_string(), command_line);
  int result = 1;
  try {
    result = command->run(context);
  } catch (const std::exception& e) {
    // The readers escape what they quote from files; escaping the line again is the guard for
    // every other source of an exception text.
    VLK_LOG_ERROR("cli", "command '{}' failed: {}", word, shown(e.what()));
    result = 1;
  }
  const std::string write_failure = output_problem();
  if (!write_failure.empty()) {
    VLK_LOG_ERROR("cli", "command '{}': writing to standard output failed: {}", word, write_failure);
    if (result == 0) result = 1;
  }
  log::shutdown();
  return result;
}

}  // namespace vlk::cli
