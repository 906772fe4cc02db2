/*
 * Loads the replacement texts that mods bring in texts/<lang>.json and writes them into the game's
 * text tables. load checks each entry and sorts it into one of four maps by section, where a later
 * layer replaces an earlier one's text for the same key, except in "mod", which is kept per mod.
 * The check functions let a caller remove entries by its own rules and belong before apply, which
 * copies what is left into a table. Whatever is refused along the way goes through reject into
 * rejections_, and the remaining entries carry on.
 */
#include <vlk/mods/mod_texts.hpp>

#include <fmt/format.h>

#include <algorithm>

#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/mods/json_value.hpp>
#include <vlk/mods/package.hpp>

namespace vlk::mods {

namespace {

constexpr std::size_t kKeyLimit = 128;
constexpr std::size_t kReasonLimit = 400;
constexpr std::size_t kFileLimit = 200;
constexpr std::size_t kValueLimit = 80;
constexpr std::size_t kMaxTextIdBytes = 64;
constexpr std::size_t kCellWidth = 8;        // pixels of one character of the game font
constexpr std::size_t kMessageOverhead = 5;  // two digits, the NUL and CR LF of a message record

constexpr std::string_view kFmtKeyMessage = R"(key must be "<window>/<record>" with two numbers)";
constexpr std::string_view kMessagesKeyMessage =
    R"(key must be "<FILE>/<record>" with FILE DIALH.TXT, DIALF.TXT or PNAME.TXT)";
constexpr std::string_view kRemakeKeyMessage = R"(the key must be a text id such as "bank_closed")";

std::string upper(std::string_view text) { return content::vfs_key(text); }

// The text as written when the game's code page holds every character of it.
std::optional<std::string> to_game_text(std::string_view utf8) {
  std::string game = formats::utf8_to_game_text(utf8);
  // A character without a place in the code page changes on the way there and back, so the
  // comparison finds it.
  if (formats::game_text_to_utf8(game) != utf8) return std::nullopt;
  return game;
}

// Splits "<a>/<b>" at the last "/".
std::optional<std::pair<std::string_view, std::string_view>> split_last(std::string_view key) {
  // "12/3" gives "12" and "3". "a/b/3" gives "a/b" and "3", and the callers then refuse the first
  // part because it is neither a number nor a message file.
  const std::size_t slash = key.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  return std::pair{key.substr(0, slash), key.substr(slash + 1)};
}

// Where the text field of a parsed button, title or text record starts in its line: after the
// type character, its comma and the record's three-digit numbers with their commas.
std::optional<std::size_t> text_field_position(const formats::FmtRecord& record) {
  // With three numbers the text starts at 2 + 4 * 3 = 14. A two-character text then ends at 16,
  // where the comma must stand.
  const std::size_t pos = 2 + 4 * record.numbers.size();
  const std::size_t end = pos + record.text.size();
  // The size test has to come first: it keeps both the compare position and raw[end] inside the
  // string. If the raw line does not have the expected layout, no position is given, so nothing is
  // overwritten at a wrong place.
  if (end >= record.raw.size() || record.raw.compare(pos, record.text.size(), record.text) != 0 ||
      record.raw[end] != ',') {
    return std::nullopt;
  }
  return pos;
}

}  // namespace

std::uint32_t parse_index(std::string_view text) noexcept {
  // Six digits give at most 999999, so the sum below cannot overflow. kNoIndex works as a marker
  // only while it lies above that. Leading zeros are accepted: "007" is 7.
  if (text.empty() || text.size() > 6) return kNoIndex;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return kNoIndex;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

bool is_message_file(std::string_view name) noexcept {
  const std::string key = upper(name);
  return key == "DIALH.TXT" || key == "DIALF.TXT" || key == "PNAME.TXT";
}

// An empty key stands for the whole file. The key, reason and file name are cleaned before they
// are logged and stored, so readers of rejections_ get the same text as the log.
void ModTexts::reject(const ModText& origin, std::string key, std::string reason) {
  key = log::untrusted(key, kKeyLimit);
  reason = log::untrusted(reason, kReasonLimit);
  const std::string file = log::untrusted(origin.file, kFileLimit);
  VLK_LOG_WARN("mods", "{}: {} {}: rejected: {}", origin.layer, file, key.empty() ? "(whole file)" : key, reason);
  rejections_.push_back({origin.layer, file, std::move(key), std::move(reason)});
}

ModTexts ModTexts::load(const content::Vfs& vfs, std::string_view lang) {
  VLK_LOG_SCOPE("ModTexts::load", "lang={}", log::untrusted(lang, 16));
  ModTexts texts;
  auto found = vfs.find_all(fmt::format("texts/{}.json", lang));
  // Later files overwrite earlier ones in the maps, so after the reversal the layer that find_all
  // names first has the last word.
  std::reverse(found.begin(), found.end());
  std::vector<std::uint8_t> bytes;
  for (const auto& file : found) {
    if (file.layer == nullptr || file.layer->id() == "base") continue;
    // Serves as the pattern for each text of this file: layer and file name are copied, and the
    // text itself is added per entry.
    ModText origin;
    origin.layer = file.layer->label();
    origin.file = file.path;
    if (auto error = vfs.read(file, bytes)) {
      texts.reject(origin, {}, std::move(*error));
      continue;
    }
    if (bytes.size() > kMaxDataFileBytes) {
      texts.reject(origin, {}, fmt::format("{} bytes, more than the limit of {}", bytes.size(), kMaxDataFileBytes));
      continue;
    }
    // rejections_ spans the files read so far, so the limit per file is counted from this mark.
    const std::size_t rejections_before = texts.rejections_.size();
    const auto parsed = parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!parsed.value) {
      texts.reject(origin, {}, parsed.error);
      continue;
    }
    if (!parsed.value->is_object()) {
      texts.reject(origin, {}, "the file must hold a JSON object");
      continue;
    }
    for (const auto& section : parsed.value->members) {
      const std::string& name = section.key;
      if (name != "fmt" && name != "messages" && name != "remake" && name != "mod") {
        texts.reject(origin, name, R"(unknown member; allowed are "fmt", "messages", "remake" and "mod")");
        continue;
      }
      if (!section.value.is_object()) {
        texts.reject(origin, name, "must be an object of texts");
        continue;
      }
      for (const auto& [key, value] : section.value.members) {
        // Once the limit is reached, the remaining entries of this file are dropped unread, valid
        // ones included; those taken before stay. The break leaves one section, and the next
        // section stops here again at its first key.
        if (texts.rejections_.size() - rejections_before >= kMaxRejectionsPerFile) break;
        const std::string full_key = name + "/" + key;
        if (!value.is_string()) {
          texts.reject(origin, full_key,
                       fmt::format("value {} is not a string",
                                   log::untrusted(json_excerpt(value, kValueLimit), 4 * kValueLimit)));
          continue;
        }
        ModText text = origin;
        text.utf8 = value.string;
        // Applies to the four sections alike, so "remake" and "mod" texts are also limited to what
        // the game font can show.
        auto game = to_game_text(value.string);
        if (!game) {
          texts.reject(origin, full_key, fmt::format(R"("{}" has characters the game font does not have)", value.string));
          continue;
        }
        text.game_text = std::move(*game);
        bool replaced = false;
        if (name == "mod") {
          if (key.empty()) {
            texts.reject(origin, full_key, "empty key");
            continue;
          }
          // The layer id is part of the key, so two mods can use the same key without replacing
          // each other, and no override is reported.
          texts.mod_.insert_or_assign({file.layer->id(), key}, std::move(text));
          continue;
        }
        if (name == "remake") {
          if (key.empty() || key.size() > kMaxTextIdBytes) {
            texts.reject(origin, full_key, std::string(kRemakeKeyMessage));
            continue;
          }
          // insert_or_assign returns false as its second value when the key was already there,
          // which means an earlier text has been replaced.
          replaced = !texts.remake_.insert_or_assign(key, std::move(text)).second;
        } else if (name == "fmt") {
          const auto parts = split_last(key);
          // A key without a slash gives kNoIndex for both parts, so the one test below covers it
          // together with bad numbers.
          const std::uint32_t window = parts ? parse_index(parts->first) : kNoIndex;
          const std::uint32_t record = parts ? parse_index(parts->second) : kNoIndex;
          if (window == kNoIndex || record == kNoIndex) {
            texts.reject(origin, full_key, std::string(kFmtKeyMessage));
            continue;
          }
          // In T6.FMT a comma ends a text field and an '@' starts a window: with either the
          // table would no longer read back to the texts written.
          if (text.game_text.find_first_of(",@") != std::string::npos) {
            texts.reject(origin, full_key,
                         fmt::format(R"("{}" has a comma or an '@', which end a text field or start a window of T6.FMT)",
                                     value.string));
            continue;
          }
          replaced = !texts.fmt_.insert_or_assign({window, record}, std::move(text)).second;
        } else {
          const auto parts = split_last(key);
          const std::uint32_t record = parts ? parse_index(parts->second) : kNoIndex;
          if (!parts || !is_message_file(parts->first) || record == kNoIndex) {
            texts.reject(origin, full_key, std::string(kMessagesKeyMessage));
            continue;
          }
          // The file name is stored in upper case because apply looks it up that way;
          // "dialh.txt/5" and "DIALH.TXT/5" are one entry.
          replaced = !texts.messages_.insert_or_assign({upper(parts->first), record}, std::move(text)).second;
        }
        if (replaced) {
          VLK_LOG_INFO("mods", "{}: {} overrides an earlier mod's text", origin.layer,
                       log::untrusted(full_key, kKeyLimit));
        }
      }
    }
  }
  if (texts.size() > 0) VLK_LOG_INFO("mods", "{} mod text(s) for language '{}'", texts.size(), log::untrusted(lang, 16));
  return texts;
}

std::size_t ModTexts::apply(formats::T6Fmt& table) {
  // The edits go into a copy, and the table is replaced at the end only if at least one text was
  // applied. Entries that do not fit stay in fmt_, so another call reports them again.
  std::vector<formats::FmtWindow> windows = table.windows();
  std::size_t applied = 0;
  for (const auto& [where, text] : fmt_) {
    const auto [window, record] = where;
    const std::string name = fmt::format("fmt/{}/{}", window, record);
    if (window >= windows.size()) {
      reject(text, name, fmt::format("T6.FMT has no record {} in window {} ({} windows{})", record, window,
                                     windows.size(), ""));
      continue;
    }
    auto& records = windows[window].records;
    if (record >= records.size()) {
      reject(text, name, fmt::format("T6.FMT has no record {} in window {} ({} windows{})", record, window,
                                     windows.size(), fmt::format(", {} records", records.size())));
      continue;
    }
    formats::FmtRecord& target = records[record];
    std::size_t room = 0;
    if (target.kind == formats::FmtKind::button || target.kind == formats::FmtKind::title) {
      room = target.text.size();
      // The third number is used as the field's width in pixels. With a width of 100 and a text of
      // 9 characters, 100 / 8 = 12 characters fit. With a width of 60 it would be 7, and the old
      // length of 9 stays the limit.
      if (target.numbers.size() >= 3 && target.numbers[2] > 0) {
        room = std::max(room, static_cast<std::size_t>(target.numbers[2]) / kCellWidth);
      }
    } else if (target.kind == formats::FmtKind::text) {
      // No width is used for this kind, so the new text may not be longer than the one it
      // replaces.
      room = target.text.size();
    } else {
      reject(text, name,
             fmt::format("record type '{}' holds no text", log::untrusted(std::string_view(&target.type, 1), 8)));
      continue;
    }
    if (text.game_text.size() > room) {
      reject(text, name, fmt::format(R"("{}" has {} characters, the field holds {})", text.utf8,
                                     text.game_text.size(), room));
      continue;
    }
    // Must run before target.text is set, since both the search and the replaced length depend on
    // the old text. Without a position the raw line stays as it was and only the text field
    // changes.
    if (const auto pos = text_field_position(target)) {
      target.raw.replace(*pos, target.text.size(), text.game_text);
    }
    target.text = text.game_text;
    ++applied;
  }
  if (applied > 0) {
    table = formats::T6Fmt(std::move(windows));
    VLK_LOG_INFO("mods", "T6.FMT: {} text(s) from mods", applied);
  }
  return applied;
}

std::size_t ModTexts::apply(std::string_view file, formats::MessageTable& table) {
  const std::string name = upper(file);
  std::vector<formats::MessageRecord> records = table.records();
  // The test avoids an unsigned wrap: a record size of 3 gives room 0, not a huge number. A size
  // of 80 leaves 75 characters.
  const std::size_t room = table.record_size() >= kMessageOverhead ? table.record_size() - kMessageOverhead : 0;
  std::size_t applied = 0;
  // Keys sort by file name and then by record, so the entries of one file lie together. The search
  // starts at its lowest possible key and the loop ends at the first other name.
  for (auto it = messages_.lower_bound({name, 0}); it != messages_.end() && it->first.first == name; ++it) {
    const std::uint32_t record = it->first.second;
    const ModText& text = it->second;
    const std::string key = fmt::format("messages/{}/{}", name, record);
    if (record >= records.size()) {
      // The signed cast makes the upper bound -1 for a table without records, where an unsigned
      // subtraction would wrap.
      reject(text, key, fmt::format("{} has {} records (0..{})", name, records.size(),
                                    static_cast<std::int64_t>(records.size()) - 1));
      continue;
    }
    if (text.game_text.size() > room) {
      reject(text, key, fmt::format(R"("{}" has {} characters, a record of {} holds {})", text.utf8,
                                    text.game_text.size(), name, room));
      continue;
    }
    records[record].text = text.game_text;
    ++applied;
  }
  if (applied > 0) {
    // The record size is carried over, so the new table keeps the limit the texts were measured
    // against.
    table = formats::MessageTable(table.record_size(), std::move(records));
    VLK_LOG_INFO("mods", "{}: {} text(s) from mods", log::untrusted(name, kKeyLimit), applied);
  }
  return applied;
}

// The callback returns a reason to remove an entry, or nothing to keep it. It sees the key as
// "<FILE>/<record>", without the "messages/" that the rejection shows.
std::size_t ModTexts::check_messages(const EntryCheck& check) {
  std::size_t removed = 0;
  for (auto it = messages_.begin(); it != messages_.end();) {
    const std::string key = fmt::format("{}/{}", it->first.first, it->first.second);
    if (auto reason = check(key, it->second)) {
      // The entry is reported before it is erased, because reject reads the layer and file from
      // it. erase gives the next entry, so the iterator is advanced by hand only when the entry
      // stays.
      reject(it->second, "messages/" + key, std::move(*reason));
      it = messages_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

// Works like check_messages, but the callback gets the bare text id.
std::size_t ModTexts::check_remake(const EntryCheck& check) {
  std::size_t removed = 0;
  for (auto it = remake_.begin(); it != remake_.end();) {
    if (auto reason = check(it->first, it->second)) {
      reject(it->second, "remake/" + it->first, std::move(*reason));
      it = remake_.erase(it);
      ++removed;
    } else {
      ++it;
    }
  }
  return removed;
}

// Gives nullptr when that mod has no such text. The pointer leads into mod_, so it must not be
// used after the entry or this object is gone.
const ModText* ModTexts::mod_text(std::string_view mod, std::string_view key) const {
  const auto it = mod_.find({std::string(mod), std::string(key)});
  return it == mod_.end() ? nullptr : &it->second;
}

}  // namespace vlk::mods
