/*
 * Turns a log call into one finished text line, keeps it in an in-memory ring and, when its level
 * is high enough, hands it to the spdlog sinks. Level specs such as "info,net=debug" are parsed
 * first, then merged into the shared `State` under its mutex, and the result is cached in each
 * `Module` as two atomics. `emit` builds the line in a per-thread buffer, pushes it to the ring,
 * and only then checks the module's sink level. The ring has a mutex of its own, so reading recent
 * lines does not wait for level changes. Helpers escape outside text and shorten function names
 * and source paths for the line prefix.
 */
#include <vlk/core/log.hpp>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <iterator>
#include <sched.h>

#include <vlk/core/files.hpp>

#include "log_state.hpp"

#ifndef VLK_SOURCE_ROOT
#define VLK_SOURCE_ROOT ""
#endif

namespace vlk::log {

// ---- modules and levels ----

Module::Module(std::string name) : name_(std::move(name)) {}
// Atomics cannot be copied, so each value is loaded and stored anew; the pair is not copied as one
// unit.
Module::Module(const Module& other)
    : name_(other.name_), level_(other.level_.load()), gate_(other.gate_.load()) {}
Module::Module(Module&& other) noexcept
    : name_(std::move(other.name_)), level_(other.level_.load()), gate_(other.gate_.load()) {}

// Both callers hold the state's mutex, so writers do not interleave. Readers take no lock: with
// relaxed stores they may see the new level beside the old gate for a moment, which affects at
// most which lines get through then.
void ModuleAccess::set(Module& module, Level level, Level gate) noexcept {
  module.level_.store(level, std::memory_order_relaxed);
  module.gate_.store(gate, std::memory_order_relaxed);
}

Level ModuleAccess::sink_level(const Module& module) noexcept { return module.level_.load(std::memory_order_relaxed); }

namespace {

struct LevelName {
  std::string_view name;
  Level level;
};

// Aliases share a level: "warning" reads as warn and "critical" as fatal. Matching ignores ASCII
// case.
constexpr LevelName kNames[] = {
    {"trace", Level::trace}, {"debug", Level::debug}, {"info", Level::info},
    {"warn", Level::warn},   {"warning", Level::warn}, {"error", Level::error},
    {"fatal", Level::fatal}, {"critical", Level::fatal}, {"off", Level::off},
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ',', '=' and '*' are not allowed in a name, because `parse_level_spec` gives them a meaning of
// their own.
bool valid_module_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

// Levels are ordered by their numeric value, and a lower value lets more lines through.
Level lower(Level a, Level b) { return static_cast<std::uint8_t>(a) < static_cast<std::uint8_t>(b) ? a : b; }

// The caller must hold `s.mutex`. Names match exactly and with case; a dotted name does not
// inherit the level of its prefix.
Level effective_level_locked(const detail::State& s, std::string_view name) {
  for (const auto& [module_name, level] : s.overrides) {
    if (module_name == name) return level;
  }
  return s.default_level;
}

}  // namespace

std::optional<Level> parse_level(std::string_view text) {
  text = trim(text);
  for (const auto& entry : kNames) {
    if (iequals(text, entry.name)) return entry.level;
  }
  return std::nullopt;
}

std::string_view to_string(Level level) noexcept {
  switch (level) {
    case Level::trace: return "TRACE";
    case Level::debug: return "DEBUG";
    case Level::info: return "INFO";
    case Level::warn: return "WARN";
    case Level::error: return "ERROR";
    case Level::fatal: return "FATAL";
    default: return "OFF";
  }
}

// Splits at commas, then each item at its first '='. "warn, net=debug, *=info" gives the default
// level info, since a later default replaces an earlier one, and one module entry, net at debug.
// Repeated module names are all kept, in order. The first bad item refuses the whole spec, and
// `error` may be null when the caller does not want the message.
std::optional<LevelSpec> parse_level_spec(std::string_view spec, std::string* error) {
  LevelSpec result;
  auto refuse = [&](std::string message) -> std::optional<LevelSpec> {
    if (error != nullptr) *error = std::move(message);
    return std::nullopt;
  };
  std::size_t start = 0;
  // After the last item `start` is size + 1, which ends the loop. A trailing comma leaves `start`
  // equal to the size, where `substr` still works and yields an empty item that is skipped.
  while (start <= spec.size()) {
    std::size_t comma = spec.find(',', start);
    if (comma == std::string_view::npos) comma = spec.size();
    const std::string_view item = trim(spec.substr(start, comma - start));
    start = comma + 1;
    if (item.empty()) continue;
    const std::size_t eq = item.find('=');
    if (eq == std::string_view::npos) {
      const auto level = parse_level(item);
      if (!level) {
        return refuse(fmt::format("unknown log level '{}' in level spec '{}' (expected trace, debug, info, warn, "
                                  "error, fatal or off)",
                                  item, spec));
      }
      result.default_level = *level;
      continue;
    }
    const std::string_view name = trim(item.substr(0, eq));
    const std::string_view level_text = trim(item.substr(eq + 1));
    const auto level = parse_level(level_text);
    if (!level) {
      return refuse(fmt::format(
          "unknown log level '{}' in level spec '{}' (expected trace, debug, info, warn, error, fatal or off)",
          level_text, spec));
    }
    if (name == "*") {
      result.default_level = *level;
    } else if (!valid_module_name(name)) {
      return refuse(fmt::format("invalid module name '{}' in level spec '{}' (letters, digits, '_', '-', '.')", name,
                                spec));
    } else {
      result.modules.emplace_back(std::string(name), *level);
    }
  }
  return result;
}

// The spec is parsed in full before the lock is taken, so a refused one changes nothing. An
// accepted one is merged: overrides it does not name stay, and of repeated names the last wins.
bool set_levels(std::string_view spec, std::string* error) {
  auto parsed = parse_level_spec(spec, error);
  if (!parsed) return false;
  auto& s = detail::state();
  std::lock_guard lock(s.mutex);
  if (parsed->default_level) s.default_level = *parsed->default_level;
  for (auto& [name, level] : parsed->modules) {
    auto it = std::find_if(s.overrides.begin(), s.overrides.end(), [&](const auto& o) { return o.first == name; });
    if (it != s.overrides.end()) {
      it->second = level;
    } else {
      s.overrides.emplace_back(std::move(name), level);
    }
  }
  // Modules cache their levels, so without this step those already created would keep the old
  // ones.
  detail::recompute_modules_locked(s);
  return true;
}

Level level(std::string_view module_name) {
  auto& s = detail::state();
  std::lock_guard lock(s.mutex);
  return effective_level_locked(s, module_name);
}

// NDEBUG is tested where this function is compiled, so the build of this library decides, not that
// of its caller.
Level build_default_level() noexcept {
#ifdef NDEBUG
  return Level::info;
#else
  return Level::debug;
#endif
}

// Finds the module or creates it with the levels now in force. The reference is used after the
// lock is released, so `s.modules` has to keep its elements in place as it grows.
Module& module(std::string_view name) {
  auto& s = detail::state();
  std::lock_guard lock(s.mutex);
  for (auto& m : s.modules) {
    if (m.name() == name) return m;
  }
  Module& created = s.modules.emplace_back(std::string(name));
  const Level level = effective_level_locked(s, name);
  // The gate is the more verbose of the two levels. With the module at warn and `recent_level` at
  // debug it is debug: such lines can still be made for the ring, while the sinks get warn and
  // above.
  ModuleAccess::set(created, level, lower(level, s.recent_level));
  return created;
}

// ---- thread ids ----

std::uint64_t thread_id() noexcept {
  // Asked of the system once per thread, then read from thread storage for each later line.
  thread_local const std::uint64_t id = internal::os_thread_id();
  return id;
}

// ---- text helpers ----

namespace {

// Length of the well-formed UTF-8 sequence at text[i] (2 to 4), or 0 when there is none.
std::size_t utf8_sequence(std::string_view text, std::size_t i, char32_t& code) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t len = 0;
  char32_t min = 0;
  // C0 and C1 could only begin overlong forms of ASCII, and bytes above F4 only codes beyond
  // U+10FFFF, so none of them counts as a lead byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, code = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, code = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, code = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() - i < len) return 0;
  // Each continuation byte adds six bits. For E2 80 AE the code goes from 0x02 to 0x80 to 0x202E.
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3F);
  }
  // Refuses overlong forms (E0 80 80 decodes to 0, below the minimum 0x800), codes past the
  // Unicode range and surrogate halves.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return len;
}

void append_escaped_byte(std::string& out, unsigned char b) {
  static constexpr char kDigits[] = "0123456789abcdef";
  out += '\\';
  out += 'x';
  out += kDigits[b >> 4];
  out += kDigits[b & 15];
}

// Characters that are invisible or reorder the text around them: zero-width spaces and joiners,
// the bidirectional marks, embeddings, overrides and isolates, and the line and paragraph
// separators. In a listed name they could make one name show as another ("abc\u202Etxt.exe"),
// so they are escaped like control characters.
bool is_format_control(char32_t code) {
  return code == 0x061C || (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
         code == 0x2060 || (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF;
}

// Line breaks and terminal escape codes cannot pass through: a newline becomes the four characters
// \x0a. Tabs, printable ASCII and other well-formed UTF-8 are copied unchanged.
void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == '\t' || (b >= 0x20 && b <= 0x7E)) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    char32_t code = 0;
    const std::size_t len = b >= 0x80 ? utf8_sequence(text, i, code) : 0;
    if (len == 0 || (code >= 0x80 && code <= 0x9F) || is_format_control(code)) {
      // C0 controls, DEL, stray bytes of broken UTF-8, C1 controls and invisible format
      // controls (escaped byte by byte).
      const std::size_t n = len == 0 ? 1 : len;
      // A broken sequence advances by one byte only, so a valid character right after a stray byte
      // is still recognised. U+202E is well formed and comes out whole as \xe2\x80\xae.
      for (std::size_t k = 0; k < n; ++k) append_escaped_byte(out, static_cast<unsigned char>(text[i + k]));
      i += n;
      continue;
    }
    out.append(text.substr(i, len));
    i += len;
  }
}

}  // namespace

// `limit` counts bytes of the input, not of the result, which can be longer since an escaped byte
// takes four characters. Cut text ends with its full size: "abé" (4 bytes) with limit 3 becomes
// "ab...(4 bytes)".
std::string untrusted(std::string_view text, std::size_t limit) {
  std::string out;
  const bool cut = text.size() > limit;
  std::size_t keep = cut ? limit : text.size();
  if (cut) {
    // Do not end inside a UTF-8 character: drop a lead byte whose sequence does not fit.
    std::size_t i = keep;
    while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80) --i;
    // Here `i` is one past the last byte that is not a continuation byte. In the "abé" example
    // that byte is C3 at index 2; it needs two bytes but only one is kept, so `keep` falls back to
    // 2.
    if (i > 0) {
      const auto lead = static_cast<unsigned char>(text[i - 1]);
      if (lead >= 0xC0) {
        const std::size_t need = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (keep - (i - 1) < need) keep = i - 1;
      }
    }
  }
  out.reserve(keep + 24);
  append_escaped(out, text.substr(0, keep));
  if (cut) fmt::format_to(std::back_inserter(out), "...({} bytes)", text.size());
  return out;
}

std::string path_str(const std::filesystem::path& path) {
  std::string out;
  append_escaped(out, files::shown_path(path).native());
  return out;
}

// ---- lines ----

namespace detail {

// The name starts after the last space outside angle brackets and ends at the first '(' outside
// them. "void a::(anonymous namespace)::run(int)" gives "a::(anonymous namespace)::run": the
// `kSkip` tokens are stepped over whole, because their own spaces and parentheses would otherwise
// end the scan early.
std::string_view short_function_name(std::string_view function) noexcept {
  static constexpr std::string_view kSkip[] = {"(anonymous namespace)", "operator()", "operator ()"};
  std::size_t depth = 0;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < function.size()) {
    bool skipped = false;
    for (const auto token : kSkip) {
      if (function.substr(i, token.size()) == token) {
        i += token.size();
        skipped = true;
        break;
      }
    }
    if (skipped) continue;
    const char c = function[i];
    if (c == '<') {
      ++depth;
    } else if (c == '>') {
      // An unmatched '>', as in `operator>`, is ignored; the unsigned depth would otherwise wrap
      // round and hide the parameter list.
      if (depth > 0) --depth;
    } else if (c == ' ' && depth == 0) {
      start = i + 1;
    } else if (c == '(' && depth == 0) {
      // With nothing between the last space and the '(', as in "void (*f())(int)", the whole text
      // is returned instead of an empty name.
      return start < i ? function.substr(start, i - start) : function;
    }
    ++i;
  }
  return start <= function.size() ? function.substr(start) : std::string_view{};
}

// With the root "/src/app", "/src/app/lib/a.cpp" becomes "lib/a.cpp"; slashes and backslashes
// compare as equal. A path that is not under the root only loses its leading "./" and "../" steps,
// so "../../lib/a.cpp" gives the same.
std::string_view relative_source_path(std::string_view path) noexcept {
  constexpr std::string_view kRoot = VLK_SOURCE_ROOT;
  auto same_char = [](char a, char b) {
    if (a == '\\') a = '/';
    if (b == '\\') b = '/';
    return a == b;
  };
  if (!kRoot.empty() && path.size() > kRoot.size() &&
      std::equal(kRoot.begin(), kRoot.end(), path.begin(), same_char)) {
    path.remove_prefix(kRoot.size());
    while (!path.empty() && (path.front() == '/' || path.front() == '\\')) path.remove_prefix(1);
    return path;
  }
  for (;;) {
    if ((path.size() > 2 || path == "./" || path == ".\\") &&
        (path.substr(0, 2) == "./" || path.substr(0, 2) == ".\\")) {
      path.remove_prefix(2);
    } else if (path.size() > 2 && (path.substr(0, 3) == "../" || path.substr(0, 3) == "..\\")) {
      path.remove_prefix(3);
    } else {
      return path;
    }
  }
}

namespace {

struct LineBuffer {
  std::string text;
};

// The short name of a call site's function. A call site's function name is a string that lives as
// long as the program, so its parsed short form is kept by address and parsed once per site: hot
// debug lines (one per vehicle stop) then pay for a table look-up instead of a scan of the name.
std::string_view cached_short_function_name(const char* function) noexcept {
  struct Entry {
    const char* key = nullptr;
    std::string_view name;
  };
  thread_local std::array<Entry, 256> cache{};
  // The low three bits are dropped because nearby addresses often differ little there. Two names
  // that fall on one entry replace each other, which costs a new parse but cannot give a wrong
  // name, as the full address is compared.
  Entry& entry = cache[(reinterpret_cast<std::uintptr_t>(function) >> 3) % cache.size()];
  if (entry.key != function) entry = {function, short_function_name(function)};
  return entry.name;
}

// The buffer keeps its capacity between lines, so a thread soon stops allocating for it. All
// `emit` calls of a thread share it, so a formatter that runs inside `emit` must not log itself.
std::string& thread_line_buffer() {
  thread_local LineBuffer buffer;
  return buffer.text;
}

}  // namespace

void emit(Module& module, Level level, const std::source_location& where, std::string_view format,
          fmt::format_args args) noexcept {
  try {
    std::string& line = thread_line_buffer();
    line.clear();
    const auto now = std::chrono::time_point_cast<std::chrono::milliseconds>(std::chrono::system_clock::now());
    const auto ms = now.time_since_epoch().count();
    // Rounds down for times before 1970 too, so that the milliseconds stay within 0 to 999: -1 ms
    // gives second -1 and 999 ms, where plain division would give second 0 and -1 ms.
    const std::time_t seconds = static_cast<std::time_t>(ms >= 0 ? ms / 1000 : (ms - 999) / 1000);
    const int millis = static_cast<int>(ms - static_cast<long long>(seconds) * 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    const char* file = where.file_name() != nullptr ? where.file_name() : "";
    const char* function = where.function_name() != nullptr ? where.function_name() : "";
    auto out = std::back_inserter(line);
    fmt::format_to(out, "{:04}-{:02}-{:02} {:02}:{:02}:{:02}.{:03}Z {:<5} [{}] t{} {} ({}:{}): ", tm.tm_year + 1900,
                   tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, millis, to_string(level),
                   module.name(), thread_id(), cached_short_function_name(function), relative_source_path(file),
                   where.line());
    // A format string that does not fit its arguments costs only the message: the prefix stays,
    // and a note with the error and the format string follows it.
    try {
      fmt::vformat_to(out, format, args);
    } catch (const std::exception& e) {
      fmt::format_to(out, "<log format error: {}; format '{}'>", e.what(), format);
    }
    State& s = state();
    // The ring comes before the level check, so that it also holds lines too detailed for the
    // sinks.
    s.ring.push(line);
    if (static_cast<std::uint8_t>(level) < static_cast<std::uint8_t>(ModuleAccess::sink_level(module))) return;
    // The cast requires `Level` to number its values as spdlog does.
    s.logger.log(spdlog::source_loc{}, static_cast<spdlog::level::level_enum>(level),
                 spdlog::string_view_t(line.data(), line.size()));
    if (level == Level::fatal) s.logger.flush();
  } catch (...) {
    // Logging never fails its caller; the line may be lost.
  }
}

// ---- the logging state ----

State::State()
    : dist(std::make_shared<spdlog::sinks::dist_sink_mt>()), logger("vlk", dist) {
  // The logger itself must let everything through, since `emit` has already applied the module's
  // level.
  logger.set_level(spdlog::level::trace);
  // Lines from warn up are flushed at once, so they are not left in a buffer if the program dies
  // soon after.
  logger.flush_on(spdlog::level::warn);
}

// Built on first use, and by one thread only, so logging already works while other static objects
// are being constructed.
State& state() {
  static State s;
  return s;
}

// The caller must hold `s.mutex`. Needed after any change to the default level, the overrides or
// `recent_level`, as modules hold copies.
void recompute_modules_locked(State& s) {
  for (auto& m : s.modules) {
    const Level level = effective_level_locked(s, m.name());
    ModuleAccess::set(m, level, lower(level, s.recent_level));
  }
}

// ---- the ring of recent lines ----

void RingBuffer::reset(std::size_t capacity) {
  // `push` takes the line number modulo the slot count, so there must be at least one slot.
  if (capacity == 0) capacity = 1;
  std::lock_guard lock(mutex_);
  slots_.assign(capacity, {});
  lengths_.assign(capacity, 0);
  // The numbering goes on, so that a count read before a new set-up still marks what came after.
  held_from_ = written_;
}

// Line number n goes to slot n modulo the slot count, over the oldest line once the ring is full.
// A line longer than `kRingLineBytes` is cut there; the sinks still get all of it.
void RingBuffer::push(std::string_view line) noexcept {
  std::lock_guard lock(mutex_);
  const std::size_t slot = written_ % slots_.size();
  const std::size_t length = std::min(line.size(), kRingLineBytes);
  std::memcpy(slots_[slot].data(), line.data(), length);
  lengths_[slot] = length;
  ++written_;
}

std::vector<std::string> RingBuffer::lines(std::uint64_t first) {
  std::lock_guard lock(mutex_);
  const std::uint64_t from = std::max({first, held_from_, written_ - std::min<std::uint64_t>(written_, slots_.size())});
  std::vector<std::string> result;
  if (from >= written_) return result;
  result.reserve(static_cast<std::size_t>(written_ - from));
  for (std::uint64_t number = from; number < written_; ++number) {
    const std::size_t slot = number % slots_.size();
    result.emplace_back(slots_[slot].data(), lengths_[slot]);
  }
  return result;
}

std::uint64_t RingBuffer::written() noexcept {
  std::lock_guard lock(mutex_);
  return written_;
}

// Makes no allocation of its own and does not wait without end: the thread that crashed may hold
// the mutex and would not release it. After 100 tries the lines are read without the lock, where
// one of them may be half written. Returns the number of lines passed to `out`.
std::size_t RingBuffer::write_crash_safe(const internal::RawOut& out) noexcept {
  bool locked = false;
  for (int attempt = 0; attempt < 100 && !locked; ++attempt) {
    locked = mutex_.try_lock();
    if (!locked) sched_yield();
  }
  std::size_t count = 0;
  const std::size_t slots = slots_.size();
  if (slots > 0) {
    const std::uint64_t n = std::min<std::uint64_t>(written_ - held_from_, slots);
    for (std::uint64_t number = written_ - n; number < written_; ++number) {
      const std::size_t slot = number % slots;
      // Bounds the length once more, because without the lock it may be read while another thread
      // changes it.
      out(std::string_view(slots_[slot].data(), std::min(lengths_[slot], kRingLineBytes)));
      out("\n");
      ++count;
    }
  }
  // Only a lock taken above may be released; the mutex may still belong to another thread.
  if (locked) mutex_.unlock();
  return count;
}

}  // namespace detail

std::vector<std::string> recent_lines() { return detail::state().ring.lines(); }

std::uint64_t lines_logged() noexcept { return detail::state().ring.written(); }

// Pass a count read earlier from `lines_logged` to get the lines logged since. Lines are numbered
// from 0, so a count of 5 is also the number of the next line. Those overwritten in the meantime
// are left out.
std::vector<std::string> recent_lines_after(std::uint64_t count) { return detail::state().ring.lines(count); }

namespace internal {

// Digits are written from the end of the buffer backwards, without allocation, and the result
// points into `buffer`, which must outlive it. The loop runs at least once, so 0 gives "0"; the
// largest value needs 20 characters.
std::string_view to_dec(std::uint64_t value, NumberBuffer& buffer) noexcept {
  std::size_t pos = buffer.size();
  do {
    buffer[--pos] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return std::string_view(buffer.data() + pos, buffer.size() - pos);
}

// Works like `to_dec`, without leading zeros: 255 gives "0xff". The prefix is written last because
// the buffer fills from its end.
std::string_view to_hex(std::uint64_t value, NumberBuffer& buffer) noexcept {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::size_t pos = buffer.size();
  do {
    buffer[--pos] = kDigits[value & 15];
    value >>= 4;
  } while (value != 0);
  buffer[--pos] = 'x';
  buffer[--pos] = '0';
  return std::string_view(buffer.data() + pos, buffer.size() - pos);
}

// The kernel's thread id, the one that system tools such as `top` and `gdb` show, rather than the
// pthread handle.
std::uint64_t os_thread_id() noexcept { return static_cast<std::uint64_t>(::gettid()); }

std::size_t write_recent_lines(const RawOut& out) noexcept { return detail::state().ring.write_crash_safe(out); }

}  // namespace internal

}  // namespace vlk::log
