#include <cstdlib>
#include <system_error>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <vlk/core/log.hpp>

#include "log_state.hpp"

namespace vlk::log {

bool init(const Config& config, std::string* problems) {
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
  if (!config.file.empty()) {
    try {
      if (config.file.has_parent_path()) std::filesystem::create_directories(config.file.parent_path());
      auto file = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(config.file.string(), config.max_file_bytes,
                                                                         config.max_files, false);
      file->set_pattern("%v");
      sinks.push_back(std::move(file));
      opened = config.file;
    } catch (const std::exception& e) {
      found.push_back(fmt::format("cannot open log file '{}': {}", path_str(config.file), e.what()));
    }
  }
  s.dist->set_sinks(std::move(sinks));
  {
    std::lock_guard lock(s.mutex);
    s.file = opened;
    s.max_files = config.max_files;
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
    auto copy = file.parent_path() / (file.stem().native() + "." + std::to_string(n) + file.extension().native());
    std::error_code ec;
    if (std::filesystem::exists(copy, ec) && !ec) result.push_back(std::move(copy));
  }
  return result;
}

void flush() noexcept {
  try {
    detail::state().logger.flush();
  } catch (...) {
  }
}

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
