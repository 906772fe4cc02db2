// Language packs: parsing and checking, the bounded file read, loading, applying, listing and
// the template.
#include <vlk/texts/language_pack.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/ui/message.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;

// Codes, names and keys from a pack reach the log cut to this length.
constexpr std::size_t kLogLimit = 200;

// Maps one code point to its replacement in capitals, which may be longer than one letter.
struct Fold {
  std::uint32_t from;
  std::string_view to;
};

// Accented letters that are reduced to their base letter, both cases giving the capital. Ä, Ö, Ü
// and ß are not listed because `to_pack_text` deals with them before it searches here. The array
// size is part of the type and must follow the number of rows.
constexpr std::array<Fold, 62> kFolds{{
    {0xC0, "A"}, {0xC1, "A"}, {0xC2, "A"}, {0xC3, "A"}, {0xC5, "A"}, {0xE0, "A"}, {0xE1, "A"}, {0xE2, "A"},
    {0xE3, "A"}, {0xE5, "A"}, {0x105, "A"},
    {0xC6, "AE"}, {0xE6, "AE"},
    {0xC7, "C"}, {0xE7, "C"}, {0x107, "C"},
    {0xC8, "E"}, {0xC9, "E"}, {0xCA, "E"}, {0xCB, "E"}, {0xE8, "E"}, {0xE9, "E"}, {0xEA, "E"}, {0xEB, "E"},
    {0x119, "E"},
    {0xCC, "I"}, {0xCD, "I"}, {0xCE, "I"}, {0xCF, "I"}, {0xEC, "I"}, {0xED, "I"}, {0xEE, "I"}, {0xEF, "I"},
    {0x142, "L"}, {0x141, "L"},
    {0xD1, "N"}, {0xF1, "N"}, {0x144, "N"},
    {0xD2, "O"}, {0xD3, "O"}, {0xD4, "O"}, {0xD5, "O"}, {0xD8, "O"}, {0xF2, "O"}, {0xF3, "O"}, {0xF4, "O"},
    {0xF5, "O"}, {0xF8, "O"},
    {0x152, "OE"}, {0x153, "OE"},
    {0x15B, "S"},
    {0xD9, "U"}, {0xDA, "U"}, {0xDB, "U"}, {0xF9, "U"}, {0xFA, "U"}, {0xFB, "U"},
    {0xDD, "Y"}, {0xFD, "Y"}, {0xFF, "Y"},
    {0x17A, "Z"}, {0x17C, "Z"},
}};

constexpr std::uint32_t kReplacement = 0xFFFD;

bool valid_code(std::string_view code) { return is_language_pack_code(code); }

// A fixed ASCII set, unlike `std::isspace`, which depends on the locale and is undefined for
// negative `char` values such as UTF-8 bytes can be. The carriage return in it makes files with
// Windows line ends work.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// "\n" a line break, "\\" one backslash; a backslash before anything else stays.
std::string unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The pair is consumed together, so a doubled backslash followed by `n` gives one backslash
    // and the letter `n`, not a line break. A single backslash at the very end is kept.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The inverse of `unescape`. It keeps each text of the template on one line, which the line-based
// parser needs.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// One code point from `pos`, which it moves past the bytes consumed. A broken sequence gives
// U+FFFD; overlong forms are accepted.
std::uint32_t next_code_point(std::string_view text, std::size_t& pos) {
  // Needs `pos` below the size of the text; the caller's loop condition sees to that.
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t extra = 0;
  if (lead >= 0xF0) {
    extra = 3;
  } else if (lead >= 0xE0) {
    extra = 2;
  } else if (lead >= 0xC0) {
    extra = 1;
  }
  // This checks the length of the whole sequence at once, so the loop below can index up to `pos +
  // extra` without a test of its own.
  if (extra == 0 || pos + extra >= text.size()) {  // a stray continuation byte, or cut off by the end
    ++pos;
    return kReplacement;
  }
  // The mask keeps the payload bits of the lead byte: five for a two-byte form, four for three
  // bytes, three for four. For the bytes C3 A9 this gives 3, and the loop makes 3 * 64 + 41 = 233,
  // which is é.
  std::uint32_t cp = lead & (0x3Fu >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto byte = static_cast<unsigned char>(text[pos + k]);
    if ((byte & 0xC0) != 0x80) {
      pos += k + 1;
      return kReplacement;
    }
    cp = (cp << 6) | (byte & 0x3Fu);
  }
  pos += extra + 1;
  return cp;
}

}  // namespace

std::size_t LanguagePack::errors() const {
  return static_cast<std::size_t>(std::count_if(issues.begin(), issues.end(), [](const PackIssue& i) { return i.error; }));
}

// Produces one byte per glyph from UTF-8, all letters as capitals. `missing` may be null;
// otherwise it is increased and not reset, so the caller starts it at 0. The result must not be
// converted a second time: the bytes used for the umlauts are lower-case ASCII codes and would
// become ordinary capitals.
std::string to_pack_text(std::string_view utf8, std::size_t* missing) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const std::uint32_t cp = next_code_point(utf8, pos);
    if (cp < 0x80) {
      out += (cp >= 'a' && cp <= 'z') ? static_cast<char>(cp - 'a' + 'A') : static_cast<char>(cp);
      continue;
    }
    switch (cp) {
      case 0xC4:
      // Since a to z have become capitals above, the three codes used for the umlauts cannot come
      // from a plain letter in the pack.
      case 0xE4: out += '\x66'; continue;
      case 0xD6:
      case 0xF6: out += '\x67'; continue;
      case 0xDC:
      case 0xFC: out += '\x68'; continue;
      case 0xDF: out += "SS"; continue;
      case 0x2018:
      case 0x2019: out += '\''; continue;
      case 0x201C:
      case 0x201D: out += '"'; continue;
      default: break;
    }
    const auto fold = std::find_if(kFolds.begin(), kFolds.end(), [cp](const Fold& f) { return f.from == cp; });
    if (fold != kFolds.end()) {
      out += fold->to;
      continue;
    }
    // Anything without a replacement, broken UTF-8 included, becomes one question mark and is
    // counted.
    out += '?';
    if (missing != nullptr) ++*missing;
  }
  return out;
}

std::string language_pack_template() {
  std::string out =
      "# Velkor language pack: a translation of the remake's own texts (docs/modding/translations.md).\n"
      "# Save as <code>.txt in the \"languages\" folder of the user data folder, then choose it in\n"
      "# Optionen > LANGUAGE PACK. UTF-8. Lines: key = text. \"\\n\" is a line break. Keep the placeholders %1 .. "
      "%9.\n"
      "# Delete the keys you do not translate: they stay as built in. The text of the game itself (menus, "
      "messages)\n"
      "# is not part of this file; it comes from the game's own files in German or English.\n"
      "pack.language = xx\n"
      "pack.name = Name of the language\n"
      "\n";
  // Walks the text ids by value, which relies on them running from 0 to `kTextCount - 1` without
  // gaps.
  for (std::size_t i = 0; i < kTextCount; ++i) {
    const auto id = static_cast<Text>(i);
    out += fmt::format("{} = {}\n", text_id_name(id), escape(builtin_text(id, Language::en)));
  }
  return out;
}

// Never fails as a whole once the size is accepted: each bad line becomes an issue and the others
// still count. An unusable language code is also just an issue, and the texts read so far stay in
// the result.
LanguagePack parse_language_pack(std::string_view contents, std::string_view fallback_code) {
  LanguagePack pack;
  // `read_language_pack_file` reads one byte more than the limit, so a file that is too large
  // arrives here cut off but still over it and is refused. One of exactly `kMaxFileBytes` passes.
  if (contents.size() > kMaxFileBytes) {
    pack.issues.push_back({0, {}, fmt::format("the file is larger than {} KiB", kMaxFileBytes / 1024), true});
    return pack;
  }
  // Some editors put a byte order mark in front of UTF-8; left in place it would become part of
  // the first key or hide a leading `#`.
  if (contents.starts_with("\xEF\xBB\xBF")) contents.remove_prefix(3);

  std::optional<std::string> code;
  std::optional<std::string> raw_name;
  std::map<Text, std::int32_t> seen;  // id -> line of its last occurrence
  auto add = [&pack](std::int32_t line, std::string_view key, std::string message, bool error) {
    pack.issues.push_back({line, std::string(key), std::move(message), error});
  };

  std::int32_t line_number = 0;
  std::size_t start = 0;
  while (start < contents.size()) {
    // Without a further line break `find` gives `npos`, and `min` turns that into the end of the
    // contents. For a last line without a break, `start` ends up one past the size and the loop
    // stops.
    const std::size_t end = std::min(contents.find('\n', start), contents.size());
    const std::string_view line = trim(contents.substr(start, end - start));
    start = end + 1;
    ++line_number;
    // A `#` counts only at the start of a line; after a text it belongs to the text.
    if (line.empty() || line.front() == '#') continue;
    // Splits at the first equals sign, so the text itself may contain more of them.
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      add(line_number, {}, "no \"key = text\" (a line needs an equals sign)", true);
      continue;
    }
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    if (key == "pack.language") {
      code = std::string(value);
      continue;
    }
    if (key == "pack.name") {
      raw_name = std::string(value);
      continue;
    }
    // Counts each line with a text key, including unknown, repeated, empty and refused ones. It is
    // the total in the log line of `apply_language_pack`.
    ++pack.entries;
    const std::optional<Text> id = parse_text_id(key);
    if (!id) {
      add(line_number, key, "no such text id (ignored)", false);
      continue;
    }
    if (const auto it = seen.find(*id); it != seen.end()) {
      add(line_number, key, fmt::format("repeated (line {}); the later one counts", it->second), false);
    }
    seen[*id] = line_number;
    // The earlier text goes before the new one is checked. If the later line is empty or refused,
    // the id therefore falls back to the built-in text and not to the first translation.
    pack.texts.erase(*id);
    if (value.empty()) continue;

    std::size_t missing = 0;
    // The value was trimmed before `unescape`, so blanks at its ends are lost while a written `\n`
    // there survives.
    std::string converted = to_pack_text(unescape(value), &missing);
    // Placeholders from either built-in language are allowed. With %1 in the German text and %1
    // and %2 in the English one, both may be used and %3 is refused. Leaving one out is not
    // reported.
    const std::string allowed = text_placeholders(to_game_text(builtin_text(*id, Language::de))) +
                                text_placeholders(to_game_text(builtin_text(*id, Language::en)));
    bool refused = false;
    for (const char digit : text_placeholders(converted)) {
      if (allowed.find(digit) == std::string::npos) {
        add(line_number, key, fmt::format("placeholder %{} is not filled in for this text", digit), true);
        refused = true;
        break;
      }
    }
    if (refused) continue;
    const bool message = is_message_text(*id);
    // Measured on the converted text, since the conversion can lengthen it: ß takes two
    // characters.
    if (message && !ui::message_text_fits(converted)) {
      add(line_number, key,
          fmt::format("does not fit the message box (at most {} lines of {} characters)", ui::kMessageFitLines, 32),
          true);
      continue;
    }
    if (missing > 0) {
      add(line_number, key, fmt::format("{} character(s) have no glyph in the game's font and show as '?'", missing),
          false);
    }
    if (!message) {
      const std::size_t longest =
          std::max(builtin_text(*id, Language::de).size(), builtin_text(*id, Language::en).size());
      const std::size_t length = converted.size();
      // Multiplying both sides avoids a division and its rounding. The 2 added gives short texts
      // some room: against a built-in text of 4 the ratio applies to 6. This is only a warning,
      // and the text is still used.
      if (length * kFitDenominator > (longest + 2) * kFitNumerator) {
        add(line_number, key,
            fmt::format("{} characters against {} in the longest built-in text: it may not fit its place", length,
                        longest),
            false);
      }
    }
    pack.texts[*id] = std::move(converted);
  }

  pack.code = code ? *code : std::string(fallback_code);
  if (!valid_code(pack.code)) {
    add(0, "pack.language", "the language code must be 1..16 letters, digits or '-'", true);
  }
  pack.name = to_pack_text(raw_name ? *raw_name : pack.code);
  // Cut after the conversion, where each byte is a character of its own; cutting the UTF-8 text
  // could split a sequence.
  if (pack.name.size() > kPackNameBytes) pack.name.resize(kPackNameBytes);
  return pack;
}

std::optional<std::string> read_language_pack_file(const fs::path& path) {
  // Only a regular file (after links), opened without waiting, so that a FIFO cannot block the
  // open and a device cannot feed endless bytes; one byte more than the limit tells a pack that is
  // too large.
  try {
    return files::read_start(path, kMaxFileBytes + 1);
  } catch (const files::FileError& e) {
    // Logged at debug level only, because `list_language_packs` passes over such files;
    // `load_language_pack` adds its own warning.
    VLK_LOG_DEBUG("texts", "language pack {} not read: {}", log::path_str(path), e.reason());
    return std::nullopt;
  }
}

// Neither a dot nor a slash is accepted, so `code` with `.txt` added is always a plain file name
// directly in the pack folder. `load_language_pack` must therefore check the code before it builds
// the path.
bool is_language_pack_code(std::string_view code) noexcept {
  if (code.empty() || code.size() > 16) return false;
  return std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Nothing is returned only for a bad code or an unreadable file. A pack with errors is returned
// with the entries that passed.
std::optional<LanguagePack> load_language_pack(const fs::path& folder, std::string_view code) {
  if (!valid_code(code)) {
    VLK_LOG_WARN("app", "language pack '{}': not a valid code", log::untrusted(code, kLogLimit));
    return std::nullopt;
  }
  const fs::path file = folder / (std::string(code) + ".txt");
  const std::optional<std::string> contents = read_language_pack_file(file);
  if (!contents) {
    VLK_LOG_WARN("app", "language pack '{}': {} cannot be read", code, log::path_str(file));
    return std::nullopt;
  }
  LanguagePack pack = parse_language_pack(*contents, code);
  for (const PackIssue& issue : pack.issues) {
    if (issue.error) {
      // The key comes from the file and so goes through `log::untrusted`; the message is put
      // together by the parser from fixed wording, numbers and a placeholder digit.
      VLK_LOG_WARN("app", "language pack {}: line {} {}: {}", code, issue.line,
                   log::untrusted(issue.key, kLogLimit), issue.message);
    } else {
      VLK_LOG_DEBUG("app", "language pack {}: line {} {}: {}", code, issue.line,
                    log::untrusted(issue.key, kLogLimit), issue.message);
    }
  }
  return pack;
}

// Makes exactly one pack current. An empty code and a failed load both clear the texts of the
// previous pack, so the built-in ones apply again, and both return an empty name.
std::string apply_language_pack(const fs::path& folder, std::string_view code) {
  if (code.empty()) {
    set_language_pack_texts({});
    return {};
  }
  std::optional<LanguagePack> pack = load_language_pack(folder, code);
  if (!pack) {
    set_language_pack_texts({});
    return {};
  }
  VLK_LOG_INFO("app", "language pack '{}' ({}): {} of {} entries used", code, log::untrusted(pack->name, kLogLimit),
               pack->texts.size(), pack->entries);
  set_language_pack_texts(pack->texts);
  return pack->name;
}

std::vector<LanguagePackInfo> list_language_packs(const fs::path& folder) {
  std::vector<LanguagePackInfo> packs;
  for (const files::Entry& entry : files::list_folder(folder, files::Links::follow)) {
    const fs::path path = folder / entry.name;
    if (path.extension() != ".txt") continue;
    const std::string code = path.stem().string();
    // The code is the file name without `.txt`, not the `pack.language` inside, because loading
    // looks the file up by name. A name such as `fr.old.txt` leaves `fr.old`, which the dot rules
    // out.
    if (!valid_code(code) || code == "template") continue;
    // Only regular files are read; read_language_pack_file checks that itself.
    const std::optional<std::string> contents = read_language_pack_file(path);
    if (!contents) continue;
    const LanguagePack pack = parse_language_pack(*contents, code);
    // A pack with some errors is still listed while at least one text is usable; one without texts
    // is left out only if it has errors.
    if (pack.errors() > 0 && pack.texts.empty()) continue;
    packs.push_back({code, pack.name});
  }
  // Makes the order independent of how the folder is read. The comparison goes by byte, so
  // capitals come before lower-case codes.
  std::sort(packs.begin(), packs.end(),
            [](const LanguagePackInfo& a, const LanguagePackInfo& b) { return a.code < b.code; });
  return packs;
}

}  // namespace vlk::app
