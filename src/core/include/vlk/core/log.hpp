#pragma once
// Logging: modules with levels, the level spec, log lines, the ring of recent lines, log scopes
// and the set-up of the sinks (console and rotating file).
//
// Call sites log through the VLK_LOG_* macros, which look the module up once per call site and
// test its gate before any argument of the message is evaluated:
//
//   VLK_LOG_INFO("sim", "loaded {} vehicles", count);
//   VLK_LOG_SCOPE("GameSession::save", "folder={} ticks={}", folder, ticks);

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/core/format.hpp>

namespace vlk::log {

enum class Level : std::uint8_t { trace = 0, debug = 1, info = 2, warn = 3, error = 4, fatal = 5, off = 6 };

struct ModuleAccess;

// One log module. Lives at a fixed address until the program ends.
class Module {
 public:
  explicit Module(std::string name);
  Module(const Module& other);
  Module(Module&& other) noexcept;
  Module& operator=(const Module&) = delete;
  Module& operator=(Module&&) = delete;

  std::string_view name() const noexcept { return name_; }
  bool enabled(Level level) const noexcept {
    return static_cast<std::uint8_t>(level) >= static_cast<std::uint8_t>(gate_.load(std::memory_order_relaxed));
  }

 private:
  friend struct ModuleAccess;
  std::string name_;
  std::atomic<Level> level_{Level::info};
  std::atomic<Level> gate_{Level::trace};
};

struct ModuleAccess {
  static void set(Module& module, Level level, Level gate) noexcept;
  static Level sink_level(const Module& module) noexcept;
};

struct LevelSpec {
  std::optional<Level> default_level;
  std::vector<std::pair<std::string, Level>> modules;
};

Module& module(std::string_view name);
std::optional<Level> parse_level(std::string_view text);
std::string_view to_string(Level level) noexcept;
std::optional<LevelSpec> parse_level_spec(std::string_view spec, std::string* error);
bool set_levels(std::string_view spec, std::string* error);
Level level(std::string_view module_name);
Level build_default_level() noexcept;

// The calling thread's operating-system id (gettid), cached per thread.
std::uint64_t thread_id() noexcept;

// Text from files, mods and scripts made safe for a log line or a terminal: control bytes (C0,
// DEL and C1, also when C1 is encoded in UTF-8), the invisible and bidirectional format controls
// (U+200B..U+200F, U+202A..U+202E, U+2066..U+2069 and their kin) and bytes that are not valid
// UTF-8 are written as \xNN; text beyond `limit` bytes is cut at a character boundary and marked
// with its full length. Escaped text passes a second time unchanged, so a message may be
// escaped again where it is shown.
std::string untrusted(std::string_view text, std::size_t limit);
// A path as log text, with control bytes escaped as in `untrusted` (no length limit); a path
// inside a folder still being staged is named after its target (files::shown_path).
std::string path_str(const std::filesystem::path& path);

// A copy of the ring of recent lines, oldest first.
std::vector<std::string> recent_lines();
// The number of lines that reached the ring since the program started (the ring holds only the
// last ones), and those of them after the first `count` that the ring still holds, oldest first:
// what was logged since the count was read, unless more lines than the ring holds came since.
std::uint64_t lines_logged() noexcept;
std::vector<std::string> recent_lines_after(std::uint64_t count);

// ---- scopes ----

struct ScopeInfo {
  std::string name;
  std::string function;
  std::string file;
  std::uint32_t line = 0;
  std::string values;
};

std::vector<ScopeInfo> current_scopes();

namespace detail {

template <typename FormatString>
std::string_view format_text(const FormatString& format) noexcept {
  const fmt::string_view text = format;
  return std::string_view(text.data(), text.size());
}

void emit(Module& module, Level level, const std::source_location& where, std::string_view format,
          fmt::format_args args) noexcept;

template <typename... Args>
void write(Module& module, Level level, const std::source_location& where, fmt::format_string<Args...> format,
           Args&&... args) noexcept {
  emit(module, level, where, format_text(format), fmt::make_format_args(args...));
}

std::string_view short_function_name(std::string_view function) noexcept;
std::string_view relative_source_path(std::string_view path) noexcept;

struct ScopeEntry {
  const char* name;
  const char* function;
  const char* file;
  std::uint32_t line;
  char values[192];
};

ScopeEntry* push_scope(const char* name, const std::source_location& where) noexcept;
void set_scope_values(ScopeEntry& entry, std::string_view format, fmt::format_args args) noexcept;
void pop_scope() noexcept;

}  // namespace detail

// The guard behind VLK_LOG_SCOPE.
class Scope {
 public:
  Scope(const std::source_location& where, const char* name) noexcept : entry_(detail::push_scope(name, where)) {}
  template <typename... Args>
  Scope(const std::source_location& where, const char* name, fmt::format_string<Args...> format,
        Args&&... args) noexcept
      : entry_(detail::push_scope(name, where)) {
    if (entry_ != nullptr) detail::set_scope_values(*entry_, detail::format_text(format), fmt::make_format_args(args...));
  }
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
  ~Scope() { detail::pop_scope(); }

 private:
  detail::ScopeEntry* entry_;
};

// ---- set-up ----

struct Config {
  std::string default_levels;
  std::string levels;
  std::filesystem::path file;
  std::size_t max_file_bytes = 5242880;
  std::size_t max_files = 3;
  bool console = false;
  std::size_t recent_capacity = 256;
  Level recent_level = Level::debug;
  bool read_env = true;
};

bool init(const Config& config, std::string* problems);
std::vector<std::filesystem::path> log_files();
void flush() noexcept;
void shutdown() noexcept;

}  // namespace vlk::log

#define VLK_LOG_CONCAT_INNER_(a, b) a##b
#define VLK_LOG_CONCAT_(a, b) VLK_LOG_CONCAT_INNER_(a, b)

// Logs one line in module `module_name` at `lvl`; the arguments are evaluated only when the
// module's gate lets the level through.
#define VLK_LOG(module_name, lvl, ...)                                                             \
  do {                                                                                             \
    static ::vlk::log::Module* const vlk_log_module_ = &::vlk::log::module(module_name);           \
    if (vlk_log_module_->enabled(lvl))                                                             \
      ::vlk::log::detail::write(*vlk_log_module_, lvl, ::std::source_location::current(), __VA_ARGS__); \
  } while (false)

#define VLK_LOG_TRACE(module_name, ...) VLK_LOG(module_name, ::vlk::log::Level::trace, __VA_ARGS__)
#define VLK_LOG_DEBUG(module_name, ...) VLK_LOG(module_name, ::vlk::log::Level::debug, __VA_ARGS__)
#define VLK_LOG_INFO(module_name, ...) VLK_LOG(module_name, ::vlk::log::Level::info, __VA_ARGS__)
#define VLK_LOG_WARN(module_name, ...) VLK_LOG(module_name, ::vlk::log::Level::warn, __VA_ARGS__)
#define VLK_LOG_ERROR(module_name, ...) VLK_LOG(module_name, ::vlk::log::Level::error, __VA_ARGS__)
#define VLK_LOG_FATAL(module_name, ...) VLK_LOG(module_name, ::vlk::log::Level::fatal, __VA_ARGS__)

// Opens a named log scope for the rest of the block, optionally with "key={}" values.
#define VLK_LOG_SCOPE(...) \
  ::vlk::log::Scope VLK_LOG_CONCAT_(vlk_log_scope_, __LINE__)(::std::source_location::current(), __VA_ARGS__)
