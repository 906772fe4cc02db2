/*
 * Applies a logging configuration, reports which log files exist, and flushes or detaches the
 * outputs. init resets the levels, applies the level settings in turn, builds the sinks and
 * installs them together, and reports problems only after that, so that its own messages reach the
 * new sinks. The file path and copy count it stores under the state's mutex are what log_files
 * later works from, until shutdown clears the path.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <spdlog/sinks/stdout_color_sinks.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/log_file.hpp>

#include "log_file_sink.hpp"
#include "log_state.hpp"

namespace vlk::log {

bool init(const Config& config, std::string* problems) { return init(config, problems, FileHandling{}); }

// A problem does not stop the setup: the remaining settings are still applied and the sinks that
// could be built are installed. A false result therefore means that something was rejected, not
// that logging is off. `problems` is written only in that case, with the messages joined by "; ".
bool init(const Config& config, std::string* problems, const FileHandling& file_handling) {
  auto& s = detail::state();
  s.ring.reset(config.recent_capacity);
  {
    std::lock_guard lock(s.mutex);
    s.default_level = Level::info;
    s.overrides.clear();
    s.recent_level = config.recent_level;
    detail::recompute_modules_locked(s);
  }

  std::vector<std::string> found;
  std::string message;
  if (!config.default_levels.empty() && !set_levels(config.default_levels, &message)) found.push_back(message);
  if (config.read_env) {
    const char* env = std::getenv("VELKOR_LOG");
    if (env != nullptr && *env != '\0' && !set_levels(env, &message)) found.push_back("VELKOR_LOG: " + message);
  }
  if (!config.levels.empty() && !set_levels(config.levels, &message)) found.push_back(message);

  std::vector<spdlog::sink_ptr> sinks;
  if (config.console) {
    auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic);
    console->set_pattern("%^%v%$");
    sinks.push_back(std::move(console));
  }
  std::filesystem::path opened;
  std::string file_problem;
  if (!config.file.empty()) {
    try {
      if (config.file.has_parent_path()) files::make_folders(config.file.parent_path());
      // A limit of 0 becomes 1. The line "abc" then counts as 4 bytes and still goes into an empty
      // regular file, and the next line triggers a rotation.
      auto sink = std::make_shared<detail::FileSink>(config.file, std::max<std::size_t>(config.max_file_bytes, 1),
                                                     config.max_files, file_handling.problem, file_handling.named);
      // Read before the sink is moved away. For a named link this is the file at its end, beside
      // which the rotated copies lie.
      opened = sink->base();
      sinks.push_back(std::move(sink));
    } catch (const std::exception& e) {
      // Covers a folder that cannot be made as well as a file that cannot be opened. An optional
      // file stays out of `found`, so it does not make init return false.
      file_problem = fmt::format("cannot open log file '{}': {}", path_str(config.file), e.what());
      if (!file_handling.optional) found.push_back(file_problem);
    }
  }
  s.dist->set_sinks(std::move(sinks));
  {
    std::lock_guard lock(s.mutex);
    s.file = opened;
    s.max_files = config.max_files;
  }

  if (!file_problem.empty() && file_handling.optional) {
    // Said once, where the program says it; the console would show a logged line a second time.
    const std::string text = file_problem + "; going on without a log file";
    if (file_handling.problem) {
      file_handling.problem(text);
    } else {
      std::fputs((text + "\n").c_str(), stderr);
      std::fflush(stderr);
    }
    VLK_LOG_DEBUG("core", "logging init: {}", text);
  }
  if (!found.empty()) {
    std::string joined;
    for (const auto& problem : found) {
      if (!joined.empty()) joined += "; ";
      joined += problem;
    }
    VLK_LOG_ERROR("core", "logging init: {}", joined);
    if (problems != nullptr) *problems = joined;
    return false;
  }
  VLK_LOG_DEBUG("core", "logging ready: levels '{}', file '{}', console {}, ring {} lines from {}", config.levels,
                path_str(opened), config.console, config.recent_capacity, to_string(config.recent_level));
  return true;
}

// Lists the current file first, then the copies from newest to oldest. The path and count are
// copied under the lock, so the disk is looked at without holding it.
std::vector<std::filesystem::path> log_files() {
  auto& s = detail::state();
  std::filesystem::path file;
  std::size_t max_files = 0;
  {
    std::lock_guard lock(s.mutex);
    file = s.file;
    max_files = s.max_files;
  }
  std::vector<std::filesystem::path> result;
  if (file.empty()) return result;
  result.push_back(file);
  for (std::size_t n = 1; n <= max_files; ++n) {
    // Must build the same names as the sink's rotation: "velkor.log" gives "velkor.1.log",
    // "velkor.2.log" and so on. A gap does not end the search, because rotation can step over a
    // number.
    auto copy = file.parent_path() / (file.stem().native() + "." + std::to_string(n) + file.extension().native());
    // A copy that cannot be looked at is left out, as one that is not there.
    const files::Result<files::PathInfo> there = files::try_look_at(copy, files::Links::follow);
    if (there && there->kind != files::Kind::missing) result.push_back(std::move(copy));
  }
  return result;
}

void flush() noexcept {
  try {
    detail::state().logger.flush();
  } catch (...) {
  }
}

// Flushes while the sinks are still attached, then drops them. With the path cleared, log_files
// returns an empty list; the levels and the ring are left as they are.
void shutdown() noexcept {
  flush();
  try {
    auto& s = detail::state();
    s.dist->set_sinks({});
    std::lock_guard lock(s.mutex);
    s.file.clear();
  } catch (...) {
  }
}

}  // namespace vlk::log
