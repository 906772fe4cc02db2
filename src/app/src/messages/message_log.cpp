// The message log: bounds, filtering, its sidecar form and the map sites of player commands.
#include <vlk/app/messages/message_log.hpp>

#include <algorithm>
#include <limits>
#include <stdexcept>

#include <vlk/core/format.hpp>
#include <vlk/app/news/news_names.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace {

constexpr std::uint8_t kMaxNews = 149;
constexpr std::int32_t kMaxSiteX = 127;
constexpr std::int32_t kMinSiteY = -64;
constexpr std::int32_t kMaxSiteY = 255;
constexpr std::int32_t kMaxSiteLevel = 15;

struct Date {
  std::uint32_t year = 0;
  std::uint32_t month = 0;
  std::uint32_t day = 0;
  std::uint32_t hour = 0;
};

// The log's texts are 8-bit bytes of the game's code page, which are not UTF-8. In the sidecar each
// byte stands for the character of the same number (U+0000..U+00FF), so that every text comes back
// byte for byte; a text of printable ASCII is written as it is.
std::string bytes_to_json_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else {
      out += static_cast<char>(0xC0 | b >> 6);
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

// The reverse: characters U+0080..U+00FF become their byte again; any other character keeps its
// UTF-8 bytes (a text written by hand).
std::string json_text_to_bytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const bool two_byte_latin = (b == 0xC2 || b == 0xC3) && i + 1 < text.size() &&
                                (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
    if (two_byte_latin) {
      out += static_cast<char>((b & 0x03) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3F));
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One unsigned decimal number of at least one digit that fits in 32 bits, at the front of `text`;
// the digits are taken off.
std::optional<std::uint32_t> take_number(std::string_view& text) noexcept {
  std::size_t n = 0;
  std::uint64_t value = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
    value = value * 10 + static_cast<std::uint64_t>(text[n] - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    ++n;
  }
  if (n == 0) return std::nullopt;
  text.remove_prefix(n);
  return static_cast<std::uint32_t>(value);
}

bool take_char(std::string_view& text, char c) noexcept {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

// "{year}-{month}-{day} {hour}": four unsigned numbers, leading zeros allowed, nothing else.
std::optional<Date> parse_date(std::string_view text) noexcept {
  const auto year = take_number(text);
  if (!year || !take_char(text, '-')) return std::nullopt;
  const auto month = take_number(text);
  if (!month || !take_char(text, '-')) return std::nullopt;
  const auto day = take_number(text);
  if (!day || !take_char(text, ' ')) return std::nullopt;
  const auto hour = take_number(text);
  if (!hour || !text.empty()) return std::nullopt;
  if (*year > 999 || *month > 12 || *day > 31 || *hour > 23) return std::nullopt;
  return Date{*year, *month, *day, *hour};
}

const std::string* string_member(const save::Json& object, std::string_view key) noexcept {
  const save::Json* value = object.find(key);
  if (value == nullptr || value->kind() != save::Json::Kind::string) return nullptr;
  return &value->as_string();
}

// A site when "at" is an array of three numbers within the map and its views.
std::optional<LogSite> read_site(const save::Json* at) noexcept {
  if (at == nullptr || !at->is_array() || at->items().size() != 3) return std::nullopt;
  const std::int64_t x = at->items()[0].as_int(-1);
  const std::int64_t y = at->items()[1].as_int(-1000);
  const std::int64_t level = at->items()[2].as_int(-1);
  if (x < 0 || x > kMaxSiteX || y < kMinSiteY || y > kMaxSiteY || level < 0 || level > kMaxSiteLevel)
    return std::nullopt;
  return LogSite{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(level)};
}

// Entries of older logs named a news item's picture in place of its headline: such a news entry
// takes the item's number and headline, German or English by the prefix. The digit run is read
// with a cap, so that no number of any length wraps into the range.
void migrate_picture_entry(LogEntry& entry) {
  if (entry.kind != LogKind::news) return;
  struct Prefix {
    std::string_view text;
    bool german;
  };
  for (const Prefix prefix : {Prefix{"ZEITUNGSBILD ", true}, Prefix{"NEWSPAPER PICTURE ", false}}) {
    if (!entry.text.starts_with(prefix.text)) continue;
    const std::string_view digits = std::string_view(entry.text).substr(prefix.text.size());
    if (digits.empty()) return;
    unsigned number = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return;
      number = std::min(number * 10 + static_cast<unsigned>(c - '0'), 1000u);
    }
    if (number < 1 || number > kMaxNews) return;
    entry.news = static_cast<std::uint8_t>(number);
    entry.text = news_title(number, prefix.german);
    return;
  }
}

// The entry of one element of the sidecar array, or none when the element is not usable.
std::optional<LogEntry> read_entry(const save::Json& item) {
  if (!item.is_object()) return std::nullopt;
  const std::string* date_text = string_member(item, "date");
  const std::string* kind_text = string_member(item, "kind");
  const std::string* speaker = string_member(item, "speaker");
  const std::string* text = string_member(item, "text");
  if (date_text == nullptr || kind_text == nullptr || speaker == nullptr || text == nullptr) return std::nullopt;
  const auto kind = kind_from_id(*kind_text);
  const auto date = parse_date(*date_text);
  if (!kind || !date) return std::nullopt;
  LogEntry entry;
  entry.year = static_cast<std::uint16_t>(date->year);
  entry.month = static_cast<std::uint8_t>(date->month);
  entry.day = static_cast<std::uint8_t>(date->day);
  entry.hour = static_cast<std::uint8_t>(date->hour);
  entry.kind = *kind;
  entry.speaker = json_text_to_bytes(*speaker);
  entry.text = json_text_to_bytes(*text);
  if (const save::Json* news = item.find("news")) {
    const std::int64_t number = news->as_int(0);
    if (number >= 1 && number <= kMaxNews) entry.news = static_cast<std::uint8_t>(number);
  }
  entry.site = read_site(item.find("at"));
  migrate_picture_entry(entry);
  return entry;
}

// The integer field of a command record; the first of that name counts.
std::optional<std::int64_t> field(const sim::cmd::CommandRecord& record, std::string_view name) {
  for (const auto& [key, value] : record.fields)
    if (key == name) return value;
  return std::nullopt;
}

}  // namespace

std::string_view log_kind_id(LogKind kind) { return kKindIds.at(static_cast<std::size_t>(kind)); }

std::optional<LogKind> kind_from_id(std::string_view id) noexcept {
  for (std::size_t i = 0; i < kKindIds.size(); ++i)
    if (kKindIds[i] == id) return static_cast<LogKind>(i);
  return std::nullopt;
}

void MessageLog::add(LogEntry entry) {
  if (entry.text.size() > kMaxLogText) entry.text.resize(kMaxLogText);
  entries_.push_back(std::move(entry));
  ++revision_;
  while (entries_.size() > kMaxLogEntries) entries_.pop_front();
}

std::vector<std::size_t> MessageLog::filtered(LogFilter filter) const {
  std::vector<std::size_t> out;
  for (std::size_t i = entries_.size(); i-- > 0;)
    if ((filter & log_bit(entries_[i].kind)) != 0) out.push_back(i);
  return out;
}

save::Json MessageLog::to_json() const {
  if (entries_.empty()) return {};
  save::Json out = save::Json::array();
  for (const LogEntry& e : entries_) {
    save::Json item = save::Json::object();
    item.set("date", save::Json::string(fmt::format("{:03}-{:02}-{:02} {:02}", e.year, e.month, e.day, e.hour)));
    item.set("kind", save::Json::string(std::string(log_kind_id(e.kind))));
    item.set("speaker", save::Json::string(bytes_to_json_text(e.speaker)));
    item.set("text", save::Json::string(bytes_to_json_text(e.text)));
    if (e.news != 0) item.set("news", save::Json::number(e.news));
    if (e.site) {
      save::Json at = save::Json::array();
      at.push_back(save::Json::number(e.site->x));
      at.push_back(save::Json::number(e.site->y));
      at.push_back(save::Json::number(e.site->level));
      item.set("at", std::move(at));
    }
    out.push_back(std::move(item));
  }
  return out;
}

std::size_t MessageLog::from_json(const save::Json& value) {
  entries_.clear();
  ++revision_;
  if (!value.is_array()) {
    VLK_LOG_WARN("app", "sidecar '{}' is not a list; ignored", kMessageLogKey);
    return 0;
  }
  for (const save::Json& item : value.items()) {
    auto entry = read_entry(item);
    if (!entry) {
      VLK_LOG_WARN("app", "sidecar '{}': an entry is not valid; dropped", kMessageLogKey);
      continue;
    }
    add(std::move(*entry));
  }
  VLK_LOG_DEBUG("app", "sidecar '{}': {} entries taken", kMessageLogKey, entries_.size());
  return entries_.size();
}

std::optional<LogSite> command_site(const sim::cmd::Command& command) {
  const sim::cmd::CommandRecord record = sim::cmd::to_record(command);
  const auto x = field(record, "x");
  if (!x || *x < 0 || *x > kMaxSiteX) return std::nullopt;
  std::int64_t y = 0;
  std::int64_t level = 0;
  if (const auto ys = field(record, "ys")) {
    level = field(record, "view_level").value_or(0);
    y = *ys + 2 * level;
  } else if (const auto plain_y = field(record, "y")) {
    y = *plain_y;
    level = field(record, "level").value_or(0);
  } else {
    return std::nullopt;
  }
  // Record fields hold 32-bit values; a sum beyond them names no cell.
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  if (y < kMin || y > kMax || level < kMin || level > kMax) return std::nullopt;
  return LogSite{static_cast<std::int32_t>(*x), static_cast<std::int32_t>(y), static_cast<std::int32_t>(level)};
}

}  // namespace vlk::app
