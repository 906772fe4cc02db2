#pragma once
// The messages the player was shown during a game (advisor and message windows, command results,
// news), at most 500, with the map site a message was about, so that the message-log window can
// list them again and jump there. The game session keeps the log in the save's sidecar under
// "message_log". Speaker and text are kept as the callers give them: in the game's upper-case
// 8-bit character set. In the sidecar each of their bytes is the character of the same number
// (U+0000..U+00FF), so that they come back byte for byte.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/save/json.hpp>
#include <vlk/sim/commands/command.hpp>

namespace vlk::app {

// The sidecar key of the log.
inline constexpr std::string_view kMessageLogKey = "message_log";
inline constexpr std::size_t kMaxLogEntries = 500;
inline constexpr std::size_t kMaxLogText = 240;

enum class LogKind : std::uint8_t { news = 0, advisor = 1, bank = 2, stock = 3, construction = 4 };

// A set of kinds: bit log_bit(kind) for each kind in it.
using LogFilter = std::uint8_t;
constexpr LogFilter log_bit(LogKind kind) noexcept { return static_cast<LogFilter>(1u << static_cast<unsigned>(kind)); }
inline constexpr LogFilter kAllLogKinds = 0x1F;

// The save ids of the kinds, in kind order.
inline constexpr std::array<std::string_view, 5> kKindIds{"news", "advisor", "bank", "stock", "construction"};

// A map cell and the view level it is seen on.
struct LogSite {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t level = 0;
  bool operator==(const LogSite&) const = default;
};

struct LogEntry {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  LogKind kind = LogKind::advisor;
  std::string speaker;
  std::string text;
  std::optional<LogSite> site;  // only entries with a site can be jumped to
  std::uint8_t news = 0;        // news number 1..149; 0 for none
  bool operator==(const LogEntry&) const = default;
};

class MessageLog {
 public:
  // Appends the entry with its text cut to 240 bytes; past 500 entries the oldest go.
  void add(LogEntry entry);
  void clear() noexcept {
    entries_.clear();
    ++revision_;
  }
  bool empty() const noexcept { return entries_.empty(); }
  std::size_t size() const noexcept { return entries_.size(); }
  // Oldest first; an entry's index here is how the window refers to it.
  const std::deque<LogEntry>& entries() const noexcept { return entries_; }
  // Counts every change of the entries; a full log that drops its oldest entry keeps its size,
  // so readers that cache lines compare this instead.
  std::uint64_t revision() const noexcept { return revision_; }

  // The indices of the entries whose kind is in the filter, newest first.
  std::vector<std::size_t> filtered(LogFilter filter) const;

  // The sidecar value: null for an empty log (the key is then left out), else an array of entry
  // objects, oldest first.
  save::Json to_json() const;
  // Replaces the entries by those read from a sidecar value; unusable entries are dropped with a
  // warning, bad news numbers and sites left out. Returns the number of entries afterwards.
  std::size_t from_json(const save::Json& value);

 private:
  std::deque<LogEntry> entries_;
  std::uint64_t revision_ = 0;
};

// The save id of a kind; throws std::out_of_range for a value outside the five kinds.
std::string_view log_kind_id(LogKind kind);
// The kind whose save id equals `id` exactly.
std::optional<LogKind> kind_from_id(std::string_view id) noexcept;

// The map site a command acts on, from its record fields: "x" (0..127) with "ys" and
// "view_level" (y = ys + 2 x view_level) or with "y" and "level"; none for other commands.
std::optional<LogSite> command_site(const sim::cmd::Command& command);

}  // namespace vlk::app
