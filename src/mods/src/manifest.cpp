/*
 * Reads a mod's manifest from text or disk and checks it against a fixed schema, giving either a
 * complete ModManifest or a list of errors. Loading from disk ends in the text entry point, which
 * caps the size, drops a byte order mark, parses the JSON and hands the root to a single-use
 * Validator. The Validator carries on after a mistake, so one run gathers problems from many
 * fields, with a JSON pointer and, where there is one, an excerpt of the value. Checks that
 * compare fields with each other run last, on the entries that passed their own checks.
 */
#include <vlk/core/files.hpp>
#include <vlk/mods/manifest.hpp>


#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include <fmt/format.h>

#include <vlk/content/json_writer.hpp>
#include <vlk/core/log.hpp>
#include <vlk/mods/json_value.hpp>

namespace vlk::mods {
namespace {

constexpr std::size_t kExcerptBytes = 80;
constexpr std::size_t kMaxSettings = 64;
constexpr std::size_t kMaxPathBytes = 200;

constexpr std::array<std::string_view, 5> kReservedIds = {"velkor", "vanilla", "core", "game", "mods"};
// Serves as the list of known names and as the order in which run() checks them. A name added here
// also needs a branch in run(), or it would be accepted and ignored.
constexpr std::array<std::string_view, 20> kRootKeys = {
    "manifest", "id", "name", "description", "version", "authors", "license", "homepage", "game", "api",
    "editions", "dependencies", "conflicts", "load_after", "load_before", "contents", "settings",
    "recommends_options", "remake_only", "tags"};
// Each name must also stand in kRootKeys, or a manifest that has it would be told it is unknown.
constexpr std::array<std::string_view, 7> kRequiredRootKeys = {"manifest", "id", "name", "version",
                                                               "authors", "license", "game"};
constexpr std::array<std::string_view, 8> kSettingKeys = {"id", "type", "default", "min", "max", "choices", "name",
                                                          "description"};
constexpr std::array<std::string_view, 4> kRequiredSettingKeys = {"id", "type", "default", "name"};
constexpr std::array<std::string_view, 8> kTags = {"rules", "graphics", "sound", "texts",
                                                   "maps", "scripts", "fixes", "cheats"};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& table, std::string_view s) noexcept {
  return std::find(table.begin(), table.end(), s) != table.end();
}

bool is_lower(char c) noexcept { return c >= 'a' && c <= 'z'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// The allowed characters are all ASCII, so the byte length is also the character count. The test
// for empty guards s[0] even if min_len is 0.
bool is_identifier(std::string_view s, std::size_t min_len, std::size_t max_len) noexcept {
  if (s.size() < min_len || s.size() > max_len || s.empty() || !is_lower(s[0])) return false;
  return std::all_of(s.begin(), s.end(), [](char c) { return is_lower(c) || is_digit(c) || c == '_'; });
}

// Accepts relative paths with forward slashes. As the first character must be a letter, digit or
// underscore, absolute paths and names starting with a dot or dash are refused.
bool is_package_path(std::string_view s) noexcept {
  if (s.empty() || s.size() > kMaxPathBytes) return false;
  const auto word = [](char c) { return is_lower(c) || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_'; };
  if (!word(s[0])) return false;
  if (!std::all_of(s.begin(), s.end(), [&](char c) { return word(c) || c == '.' || c == '/' || c == '-'; }))
    return false;
  // Compares whole segments between slashes, so "maps/../x" is refused while "a..b" passes.
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = s.find('/', start);
    if (s.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start) == "..")
      return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

// Checks only the shape: a lower-case scheme, something other than a slash after it, and no white
// space anywhere.
bool is_http_url(std::string_view s) noexcept {
  std::string_view rest;
  if (s.starts_with("https://")) {
    rest = s.substr(8);
  } else if (s.starts_with("http://")) {
    rest = s.substr(7);
  } else {
    return false;
  }
  if (rest.empty() || rest[0] == '/') return false;
  // 9 to 13 are the ASCII controls from tab to carriage return.
  return std::none_of(s.begin(), s.end(), [](char c) { return c == ' ' || (c >= 9 && c <= 13); });
}

std::optional<std::uint32_t> parse_decimal(std::string_view s) noexcept {
  // Nine digits give at most 999999999, which fits 32 bits, so the sum below cannot overflow.
  // Leading zeros are accepted: "007" gives 7.
  if (s.empty() || s.size() > 9) return std::nullopt;
  std::uint32_t v = 0;
  for (const char c : s) {
    if (!is_digit(c)) return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return v;
}

// Dashes may only stand singly between words: "gold-2" passes, "-a", "a-" and "a--b" do not.
bool is_edition_id(std::string_view s) noexcept {
  if (s == "any") return true;
  if (s.empty() || s.front() == '-' || s.back() == '-') return false;
  char prev = 0;
  for (const char c : s) {
    if (c == '-') {
      if (prev == '-') return false;
    } else if (!is_lower(c) && !is_digit(c)) {
      return false;
    }
    prev = c;
  }
  return true;
}

// Splits at the first dot only, so the rest may contain more: "tweak.ui.scale" gives the head
// "tweak" and the tail "ui.scale".
bool is_option_name(std::string_view s) noexcept {
  const std::size_t dot = s.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view head = s.substr(0, dot);
  const std::string_view tail = s.substr(dot + 1);
  if (head != "tweak" && head != "fix") return false;
  if (tail.empty()) return false;
  return std::all_of(tail.begin(), tail.end(), [](char c) { return is_lower(c) || is_digit(c) || c == '_' || c == '.'; });
}

bool is_language_code(std::string_view s) noexcept { return s.size() == 2 && is_lower(s[0]) && is_lower(s[1]); }

// Appends one step to a JSON Pointer. A slash inside a key is written ~1 and a tilde ~0, or the
// key would read as two steps: "a/b" under "/contents" gives "/contents/a~1b".
std::string child(std::string_view pointer, std::string_view key) {
  std::string out(pointer);
  out += '/';
  for (const char c : key) {
    if (c == '~') {
      out += "~0";
    } else if (c == '/') {
      out += "~1";
    } else {
      out += c;
    }
  }
  return out;
}

std::string child(std::string_view pointer, std::size_t index) { return fmt::format("{}/{}", pointer, index); }

// Property names are plain strings in the tree; wrapped like this they can go through the checks
// and excerpts made for values.
JsonValue string_value(std::string_view s) {
  JsonValue v;
  v.type = JsonValue::Type::string;
  v.string = std::string(s);
  return v;
}

// Built from kMaxPathBytes so that the text and the test in is_package_path keep the same limit.
const std::string kPathMessage = fmt::format(
    "is not a package path (relative, at most {} characters of A-Z a-z 0-9 _ . / -, no \"..\")", kMaxPathBytes);
constexpr std::string_view kRangeMessage =
    "is not a version range (use \"*\", \"1.2.3\", \"^1.2.3\", \"~1.2.3\" or comparators like \">=1.2.0 <2.0.0\")";
constexpr std::string_view kMissing = "required property is missing";
constexpr std::string_view kNotBool = "is not true or false";

// Holds the manifest being filled and the errors found so far. Fields may be filled from a faulty
// document; that does no harm because run() gives the manifest out only if there are no errors. It
// serves one run, as both members are moved from.
class Validator {
 public:
  ManifestResult run(const JsonValue& root) {
    // Without an object there are no fields to look up, so this is the one error that ends the run
    // early.
    if (!root.is_object()) {
      add("", root, "is not an object (a mod.json holds one JSON object)");
      return std::move(result_);
    }
    for (const auto& m : root.members) {
      // The "x-" prefix is honoured only at the root; the nested objects with fixed properties
      // report such keys as unknown.
      if (m.key.starts_with("x-") || in(kRootKeys, m.key)) continue;
      add(child("", m.key), m.value,
          "is an unknown property (custom keys must start with \"x-\"; check the spelling)");
    }
    // Absent names are reported here, so the loop below can simply skip them.
    for (const auto key : kRequiredRootKeys) {
      if (!root.find(key)) add_missing(child("", key), kMissing);
    }
    // Stays false for a missing or faulty id, which leaves m_.id without a checked value to
    // compare others with.
    bool id_ok = false;
    bool scripts_given = false;
    // Walks the table rather than the document, so errors come in the same order however the file
    // arranges its properties.
    for (const auto key : kRootKeys) {
      const JsonValue* v = root.find(key);
      if (!v) continue;
      const std::string p = child("", key);
      if (key == "manifest") {
        check_format(p, *v);
      } else if (key == "id") {
        id_ok = check_mod_id(p, *v, m_.id);
      } else if (key == "name") {
        check_localized(p, *v, 48, m_.name);
      } else if (key == "description") {
        check_localized(p, *v, 2000, m_.description);
      } else if (key == "version") {
        check_version(p, *v);
      } else if (key == "authors") {
        check_authors(p, *v);
      } else if (key == "license") {
        check_string(p, *v, 1, 64, "a license identifier of 1 to 64 characters", m_.license);
      } else if (key == "homepage") {
        // A minimum of 0 switches the length check off, leaving the URL test to judge the text. An
        // invalid URL is stored, but its error keeps the manifest back.
        if (check_string(p, *v, 0, 0, "a string", m_.homepage) && !is_http_url(m_.homepage))
          add(p, *v, "is not an http(s) URL");
      } else if (key == "game") {
        check_range(p, *v, m_.game);
      } else if (key == "api") {
        check_api(p, *v);
      } else if (key == "editions") {
        check_editions(p, *v);
      } else if (key == "dependencies") {
        check_dependencies(p, *v);
      } else if (key == "conflicts") {
        check_conflicts(p, *v);
      } else if (key == "load_after") {
        check_id_list(p, *v, m_.load_after);
      } else if (key == "load_before") {
        check_id_list(p, *v, m_.load_before);
      } else if (key == "contents") {
        // Kept until the loop is over, because the need for "api" depends on what the contents
        // hold.
        scripts_given = check_contents(p, *v);
      } else if (key == "settings") {
        check_settings(p, *v);
      } else if (key == "recommends_options") {
        check_options(p, *v);
      } else if (key == "remake_only") {
        if (v->is_bool()) {
          m_.remake_only = v->boolean;
        } else {
          add(p, *v, kNotBool);
        }
      } else if (key == "tags") {
        check_tags(p, *v);
      }
    }
    if (scripts_given && !root.find("api"))
      add_missing("/api", "required property is missing (needed because contents.scripts is set)");
    // These checks look for the mod's own id in its lists, so they need one that passed.
    if (id_ok) check_semantics(root);
    // A manifest is present exactly when no error was recorded, so callers never get a
    // half-checked one.
    if (result_.errors.empty()) result_.manifest = std::move(m_);
    // result_ is a member, so without the explicit move the return would copy it.
    return std::move(result_);
  }

 private:
  ModManifest m_;
  ManifestResult result_;

  // The message continues a sentence that starts with the value, as in "5 is not a mod id (a
  // string)". The excerpt keeps a large value from flooding the report.
  void add(std::string pointer, const JsonValue& value, std::string_view message) {
    result_.errors.push_back({std::move(pointer), json_excerpt(value, kExcerptBytes), std::string(message)});
  }
  void add_missing(std::string pointer, std::string_view message) {
    // The value stays empty as there is nothing to quote, and to_string() then leaves it out.
    result_.errors.push_back({std::move(pointer), {}, std::string(message)});
  }

  // The text in what completes "is not ..." and so names the expected form. Limits count
  // characters, not bytes, and a min_len of 0 turns off both of them. On failure out is left as it
  // was.
  bool check_string(const std::string& p, const JsonValue& v, std::size_t min_len, std::size_t max_len,
                    std::string_view what, std::string& out) {
    if (!v.is_string()) {
      add(p, v, fmt::format("is not {}", what));
      return false;
    }
    if (min_len > 0) {
      const std::size_t n = utf8_length(v.string);
      if (n < min_len || n > max_len) {
        add(p, v, fmt::format("is not {} (has {} characters)", what, n));
        return false;
      }
    }
    out = v.string;
    return true;
  }

  // Tells apart a wrong type, a malformed id and a reserved name, and writes out only on success.
  // is_valid_mod_id applies the same rules without messages, so the two must change together.
  bool check_mod_id(const std::string& p, const JsonValue& v, std::string& out) {
    if (!v.is_string()) {
      add(p, v, "is not a mod id (a string)");
      return false;
    }
    if (!is_identifier(v.string, 2, 48)) {
      add(p, v, "is not a valid mod id (2 to 48 characters: a-z, 0-9 and _, starting with a letter)");
      return false;
    }
    if (in(kReservedIds, v.string)) {
      add(p, v, "is a reserved name and cannot be a mod id");
      return false;
    }
    out = v.string;
    return true;
  }

  // Runs the value check on a property name, for objects whose keys are mod ids. The copy it
  // produces is dropped, as the caller already has the key.
  bool check_id_key(const std::string& p, std::string_view key) {
    std::string ignored;
    return check_mod_id(p, string_value(key), ignored);
  }

  // A wrong type and an unreadable range get the same message, since it lists the accepted forms;
  // out changes only on success.
  bool check_range(const std::string& p, const JsonValue& v, VersionRange& out) {
    if (v.is_string()) {
      if (auto r = VersionRange::parse(v.string)) {
        out = std::move(*r);
        return true;
      }
    }
    add(p, v, kRangeMessage);
    return false;
  }

  bool check_path(const std::string& p, const JsonValue& v, std::string& out) {
    if (v.is_string() && is_package_path(v.string)) {
      out = v.string;
      return true;
    }
    add(p, v, kPathMessage);
    return false;
  }

  // A bad entry is reported under its own index and left out, and the rest of the list is still
  // checked.
  void check_path_list(const std::string& p, const JsonValue& v, std::vector<std::string>& out) {
    if (!v.is_array()) {
      add(p, v, "is not a list of package paths");
      return;
    }
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      std::string path;
      if (check_path(child(p, i), v.items[i], path)) out.push_back(std::move(path));
    }
  }

  // Takes either one text or an object with a text per language. The limit is applied to each text
  // separately.
  void check_localized(const std::string& p, const JsonValue& v, std::size_t max_len, LocalizedText& out) {
    const std::string what = fmt::format("a text of 1 to {} characters", max_len);
    if (v.is_string()) {
      std::string text;
      // A plain text is stored under an empty language code, which LocalizedText::get tries after
      // the wanted language and English.
      if (check_string(p, v, 1, max_len, what, text)) out.texts.emplace_back(std::string(), std::move(text));
      return;
    }
    if (!v.is_object()) {
      add(p, v, "is not a text or an object of texts per language");
      return;
    }
    if (v.members.empty()) {
      add(p, v, "has no language (give at least one text, e.g. {\"en\": \"...\"})");
      return;
    }
    for (const auto& m : v.members) {
      const std::string mp = child(p, m.key);
      bool ok = true;
      if (!is_language_code(m.key)) {
        add(mp, string_value(m.key), "is not a language code (two lower-case letters such as \"de\" or \"en\")");
        ok = false;
      }
      std::string text;
      // The text is checked even when its language code is bad, so both mistakes show in one run;
      // ok then keeps the entry out.
      if (check_string(mp, m.value, 1, max_len, what, text) && ok) out.texts.emplace_back(m.key, std::move(text));
    }
  }

  // Order is kept and repeats are reported. A repeat is looked for among the accepted ids, so a
  // malformed id listed twice gets its format error twice instead.
  void check_id_list(const std::string& p, const JsonValue& v, std::vector<std::string>& out) {
    if (!v.is_array()) {
      add(p, v, "is not a list of mod ids");
      return;
    }
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      const std::string ep = child(p, i);
      std::string id;
      if (!check_mod_id(ep, v.items[i], id)) continue;
      if (std::find(out.begin(), out.end(), id) != out.end()) {
        add(ep, v.items[i], "is listed twice");
      } else {
        out.push_back(std::move(id));
      }
    }
  }

  void check_format(const std::string& p, const JsonValue& v) {
    const bool numeric = v.type == JsonValue::Type::integer || v.type == JsonValue::Type::number;
    // The parser turns "1.0" and "1e0" into doubles, so both number types are compared as a double
    // and these spellings count as 1. For other types n is computed but numeric keeps it from
    // being used.
    const double n = v.type == JsonValue::Type::integer ? static_cast<double>(v.integer) : v.number;
    if (numeric && n == 1.0) {
      m_.manifest = 1;
    } else if (numeric && n > 1.0) {
      add(p, v, "is a newer manifest format; this Velkor reads format 1 (needs a newer Velkor)");
    } else {
      add(p, v, "must be the number 1 (manifest format version)");
    }
  }

  // On failure m_.version keeps its initial value, which nobody sees because the error withholds
  // the manifest.
  void check_version(const std::string& p, const JsonValue& v) {
    if (!v.is_string()) {
      add(p, v, "is not a version string");
      return;
    }
    auto parsed = parse_semver(v.string);
    if (!parsed) {
      add(p, v, "is not a semantic version (MAJOR.MINOR.PATCH with an optional -prerelease, e.g. 1.2.0)");
      return;
    }
    m_.version = std::move(*parsed);
  }

  void check_authors(const std::string& p, const JsonValue& v) {
    if (!v.is_array()) {
      add(p, v, "is not a list of author names");
      return;
    }
    // No return is needed: with no entries the loop below does nothing.
    if (v.items.empty()) add(p, v, "has no author (at least one is required)");
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      std::string name;
      if (check_string(child(p, i), v.items[i], 1, 64, "an author name of 1 to 64 characters", name))
        m_.authors.push_back(std::move(name));
    }
  }

  void check_api(const std::string& p, const JsonValue& v) {
    if (v.is_string()) {
      const std::size_t dot = v.string.find('.');
      // Splits at the first dot. "1.0" gives 1 and 0, while "1.0.2" leaves "0.2" for the second
      // part, which parse_decimal refuses because of its dot.
      if (dot != std::string::npos) {
        const auto major = parse_decimal(std::string_view(v.string).substr(0, dot));
        const auto revision = parse_decimal(std::string_view(v.string).substr(dot + 1));
        if (major && revision) {
          m_.api = ApiVersion{*major, *revision};
          return;
        }
      }
    }
    add(p, v, "is not an API version (\"MAJOR.REVISION\", e.g. \"1.0\")");
  }

  void check_editions(const std::string& p, const JsonValue& v) {
    if (!v.is_array()) {
      add(p, v, "is not a list of edition ids");
      return;
    }
    // The given list replaces whatever the field held at the start instead of adding to it. It
    // happens only after the type check, and an empty list leaves the field empty.
    m_.editions.clear();
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      const JsonValue& e = v.items[i];
      if (e.is_string() && is_edition_id(e.string)) {
        m_.editions.push_back(e.string);
      } else {
        add(child(p, i), e, "is not an edition id (\"any\" or lower-case words joined by \"-\")");
      }
    }
  }

  // Each member maps a mod id to either a range text or an object with "version" and perhaps
  // "optional". An entry is stored only if its key and all of its parts pass.
  void check_dependencies(const std::string& p, const JsonValue& v) {
    if (!v.is_object()) {
      add(p, v, "is not an object of mod ids and version ranges");
      return;
    }
    for (const auto& m : v.members) {
      const std::string mp = child(p, m.key);
      Dependency dep;
      dep.id = m.key;
      bool ok = check_id_key(mp, m.key);
      if (m.value.is_string()) {
        // The check stands left of the && so that it runs, and reports, even when the key was
        // already refused.
        ok = check_range(mp, m.value, dep.range) && ok;
      } else if (m.value.is_object()) {
        for (const auto& inner : m.value.members) {
          if (inner.key != "version" && inner.key != "optional") {
            add(child(mp, inner.key), inner.value, "is an unknown property (only \"version\" and \"optional\")");
            ok = false;
          }
        }
        // The long form must name a range; "optional" may be absent, and the flag then keeps the
        // default of Dependency.
        if (const JsonValue* ver = m.value.find("version")) {
          ok = check_range(child(mp, "version"), *ver, dep.range) && ok;
        } else {
          add_missing(child(mp, "version"), kMissing);
          ok = false;
        }
        if (const JsonValue* opt = m.value.find("optional")) {
          if (opt->is_bool()) {
            dep.optional = opt->boolean;
          } else {
            add(child(mp, "optional"), *opt, kNotBool);
            ok = false;
          }
        }
      } else {
        add(mp, m.value, "is not a version range or an object {\"version\": ..., \"optional\": ...}");
        ok = false;
      }
      if (ok) m_.dependencies.push_back(std::move(dep));
    }
  }

  // Unlike dependencies, an entry here takes only a range text, not an object.
  void check_conflicts(const std::string& p, const JsonValue& v) {
    if (!v.is_object()) {
      add(p, v, "is not an object of mod ids and version ranges");
      return;
    }
    for (const auto& m : v.members) {
      const std::string mp = child(p, m.key);
      Conflict c;
      c.id = m.key;
      // Both results are computed before they are combined, so a bad id and a bad range in one
      // entry are both reported.
      const bool key_ok = check_id_key(mp, m.key);
      const bool range_ok = check_range(mp, m.value, c.range);
      if (key_ok && range_ok) m_.conflicts.push_back(std::move(c));
    }
  }

  // Returns whether contents.scripts was given as an object.
  bool check_contents(const std::string& p, const JsonValue& v) {
    if (!v.is_object()) {
      add(p, v, "is not an object");
      return false;
    }
    bool scripts = false;
    for (const auto& m : v.members) {
      const std::string mp = child(p, m.key);
      if (m.key == "rules") {
        check_path_list(mp, m.value, m_.contents.rules);
      } else if (m.key == "texts") {
        // The result can be ignored: a bad path has recorded its error, which is enough to
        // withhold the manifest.
        check_path(mp, m.value, m_.contents.texts);
      } else if (m.key == "assets") {
        check_path(mp, m.value, m_.contents.assets);
      } else if (m.key == "maps") {
        check_path_list(mp, m.value, m_.contents.maps);
      } else if (m.key == "scripts") {
        scripts = check_scripts(mp, m.value) || scripts;
      } else {
        add(mp, m.value, "is an unknown property (rules, texts, assets, maps, scripts)");
      }
    }
    return scripts;
  }

  // True means that an object was given, not that its paths are good; run() uses it to demand
  // "api".
  bool check_scripts(const std::string& p, const JsonValue& v) {
    if (!v.is_object()) {
      add(p, v, "is not an object with \"sim\" and/or \"ui\"");
      return false;
    }
    // Created before any member is read, so an empty object also counts as having scripts.
    ScriptPaths& s = m_.contents.scripts.emplace();
    for (const auto& m : v.members) {
      const std::string mp = child(p, m.key);
      if (m.key == "sim") {
        check_path(mp, m.value, s.sim);
      } else if (m.key == "ui") {
        check_path(mp, m.value, s.ui);
      } else {
        add(mp, m.value, "is an unknown property (only \"sim\" and \"ui\")");
      }
    }
    return true;
  }

  void check_options(const std::string& p, const JsonValue& v) {
    if (!v.is_array()) {
      add(p, v, "is not a list of option names");
      return;
    }
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      const JsonValue& e = v.items[i];
      if (e.is_string() && is_option_name(e.string)) {
        m_.recommends_options.push_back(e.string);
      } else {
        add(child(p, i), e, "is not an option name (\"tweak.<name>\" or \"fix.<name>\")");
      }
    }
  }

  void check_tags(const std::string& p, const JsonValue& v) {
    if (!v.is_array()) {
      add(p, v, "is not a list of tags");
      return;
    }
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      const JsonValue& e = v.items[i];
      if (e.is_string() && in(kTags, e.string)) {
        m_.tags.push_back(e.string);
      } else {
        add(child(p, i), e, "is not a known tag (rules, graphics, sound, texts, maps, scripts, fixes, cheats)");
      }
    }
  }

  void check_settings(const std::string& p, const JsonValue& v) {
    if (!v.is_array()) {
      add(p, v, "is not a list of settings");
      return;
    }
    // Too many entries make one error for the list; the entries are still checked one by one.
    if (v.items.size() > kMaxSettings) add(p, v, fmt::format("has {} entries (at most {})", v.items.size(), kMaxSettings));
    for (std::size_t i = 0; i < v.items.size(); ++i) check_setting(child(p, i), v.items[i]);
  }

  // Checks one settings entry in three stages: the shape of each property, then their fit with the
  // type and default, then the id against earlier settings. The entry is stored only if all of
  // them pass.
  void check_setting(const std::string& e, const JsonValue& v) {
    // Comparing with this count later shows whether this entry caused errors, regardless of those
    // found before it.
    const std::size_t before = result_.errors.size();
    if (!v.is_object()) {
      add(e, v, "is not a setting object");
      return;
    }
    for (const auto& m : v.members) {
      if (!in(kSettingKeys, m.key)) add(child(e, m.key), m.value, "is an unknown property of a setting");
    }
    for (const auto key : kRequiredSettingKeys) {
      if (!v.find(key)) add_missing(child(e, key), kMissing);
    }
    Setting s;
    if (const JsonValue* id = v.find("id")) {
      if (id->is_string() && is_identifier(id->string, 1, 32)) {
        s.id = id->string;
      } else {
        add(child(e, "id"), *id, "is not a setting id (1 to 32 characters: a-z, 0-9 and _, starting with a letter)");
      }
    }
    // Set apart because s.type has some value even if the document's type is missing or unknown.
    bool type_known = false;
    if (const JsonValue* type = v.find("type")) {
      if (type->is_string() && type->string == "bool") {
        s.type = Setting::Type::boolean;
        type_known = true;
      } else if (type->is_string() && type->string == "int") {
        s.type = Setting::Type::integer;
        type_known = true;
      } else if (type->is_string() && type->string == "choice") {
        s.type = Setting::Type::choice;
        type_known = true;
      } else {
        add(child(e, "type"), *type, "is not a setting type (bool, int or choice)");
      }
    }
    const JsonValue* def = v.find("default");
    bool default_usable = false;
    if (def) {
      // Only rules out kinds that no setting type takes, such as lists or 1.5. Whether the default
      // fits the type is decided in check_setting_semantics.
      default_usable = def->is_bool() || def->is_string() || def->is_integer();
      if (!default_usable) add(child(e, "default"), *def, "is not a boolean, an integer or a string");
    }
    std::optional<std::int64_t> min;
    std::optional<std::int64_t> max;
    const JsonValue* min_v = v.find("min");
    const JsonValue* max_v = v.find("max");
    if (min_v) {
      if (min_v->is_integer()) {
        // is_integer() was tested first, so as_integer() gives the exact value here, also for a
        // bound written as 10.0.
        min = min_v->as_integer();
      } else {
        add(child(e, "min"), *min_v, "is not an integer");
      }
    }
    if (max_v) {
      if (max_v->is_integer()) {
        max = max_v->as_integer();
      } else {
        add(child(e, "max"), *max_v, "is not an integer");
      }
    }
    const JsonValue* choices = v.find("choices");
    // Runs before the semantic checks, which search s.choices for the default and for repeats.
    if (choices) check_choices(child(e, "choices"), *choices, s.choices);
    if (const JsonValue* name = v.find("name")) check_localized(child(e, "name"), *name, 2000, s.name);
    if (const JsonValue* desc = v.find("description")) check_localized(child(e, "description"), *desc, 2000, s.description);
    // Without a known type and a usable default the comparisons would only add follow-on errors to
    // the ones already recorded.
    if (type_known && default_usable) {
      s.min = min;
      s.max = max;
      check_setting_semantics(e, v, *def, s);
    }
    // Beyond this point the id is present and well formed, since a missing or bad one would have
    // added an error; the lookup of "id" below therefore finds it.
    if (result_.errors.size() != before) return;
    // Only stored settings are compared, so an entry that was refused does not reserve its id.
    const bool taken = std::any_of(m_.settings.begin(), m_.settings.end(), [&](const Setting& o) { return o.id == s.id; });
    if (taken) {
      add(child(e, "id"), *v.find("id"), "is used by another setting of this mod");
      return;
    }
    if (s.type != Setting::Type::integer) {
      s.min.reset();
      s.max.reset();
    }
    m_.settings.push_back(std::move(s));
  }

  void check_choices(const std::string& p, const JsonValue& v, std::vector<std::string>& out) {
    if (!v.is_array()) {
      add(p, v, "is not a list of choices");
      return;
    }
    // Counts the entries as written, including those that are not strings and get their own error
    // below.
    if (v.items.size() < 2) add(p, v, "has fewer than 2 choices");
    for (std::size_t i = 0; i < v.items.size(); ++i) {
      if (v.items[i].is_string()) {
        out.push_back(v.items[i].string);
      } else {
        add(child(p, i), v.items[i], "is not a string");
      }
    }
  }

  // Reacts to the property being there, whatever its value, so a valid number is also refused on a
  // "bool" or "choice" setting.
  void only_int_bounds(const std::string& e, const JsonValue& v) {
    for (const char* key : {"min", "max"}) {
      if (const JsonValue* b = v.find(key)) add(child(e, key), *b, "is only allowed for settings of type \"int\"");
    }
  }
  void only_choice_choices(const std::string& e, const JsonValue& v) {
    if (const JsonValue* c = v.find("choices")) add(child(e, "choices"), *c, "is only allowed for settings of type \"choice\"");
  }

  // Expects a known type, a default that is a boolean, integer or string, and the bounds and
  // choices already copied into s. It stores the default in the field for its type.
  void check_setting_semantics(const std::string& e, const JsonValue& v, const JsonValue& def, Setting& s) {
    const std::string d = child(e, "default");
    switch (s.type) {
      case Setting::Type::boolean:
        if (def.is_bool()) {
          s.default_bool = def.boolean;
        } else {
          add(d, def, "is not true or false (the setting type is \"bool\")");
        }
        only_int_bounds(e, v);
        only_choice_choices(e, v);
        break;
      case Setting::Type::integer:
        if (def.is_integer()) {
          s.default_int = def.as_integer();
          // A bound that was not given is not tested. With min 0 and max 10 a default of 12 fails,
          // while with only min 0 it passes.
          if ((s.min && s.default_int < *s.min) || (s.max && s.default_int > *s.max))
            add(d, def, "is outside the min/max range of the setting");
        } else {
          add(d, def, "is not an integer (the setting type is \"int\")");
        }
        // s.min was read from "min", so the lookup finds it. Equal bounds are allowed and leave a
        // single value.
        if (s.min && s.max && *s.min > *s.max) add(child(e, "min"), *v.find("min"), "is larger than \"max\"");
        only_choice_choices(e, v);
        break;
      case Setting::Type::choice: {
        const JsonValue* choices = v.find("choices");
        if (!choices) {
          add_missing(child(e, "choices"), "required property is missing (the setting type is \"choice\")");
        } else {
          if (!def.is_string()) {
            add(d, def, "is not a string (the setting type is \"choice\")");
          } else {
            s.default_choice = def.string;
            // The comparison is exact, so a default that differs from a choice only in letter case
            // is refused.
            if (std::find(s.choices.begin(), s.choices.end(), def.string) == s.choices.end())
              add(d, def, "is not one of the choices");
          }
          // Looks for each choice among those after it, so for a, b, a the first one matches the
          // third. The break limits this to one error per list.
          for (std::size_t i = 0; i < s.choices.size(); ++i) {
            if (std::find(s.choices.begin() + static_cast<std::ptrdiff_t>(i) + 1, s.choices.end(), s.choices[i]) !=
                s.choices.end()) {
              add(child(e, "choices"), *choices, "lists a choice twice");
              break;
            }
          }
        }
        only_int_bounds(e, v);
        break;
      }
    }
  }

  // Works on the stored entries, which passed their own checks, so a malformed entry is not
  // reported again here.
  void check_semantics(const JsonValue& root) {
    const std::string& self = m_.id;
    for (const auto& d : m_.dependencies) {
      if (d.id == self) add(child("/dependencies", d.id), string_value(d.id), "refers to the mod itself");
    }
    for (const auto& c : m_.conflicts) {
      if (c.id == self) add(child("/conflicts", c.id), string_value(c.id), "refers to the mod itself");
    }
    // A stored id is reported at the first element of the document's list that holds it.
    const auto self_in_list = [&](const char* key, const std::vector<std::string>& stored) {
      if (std::find(stored.begin(), stored.end(), self) == stored.end()) return;
      // Cannot be null at this point: stored ids come from this very property, and the line above
      // returned if there were none.
      const JsonValue* list = root.find(key);
      for (std::size_t i = 0; i < list->items.size(); ++i) {
        const JsonValue& e = list->items[i];
        if (e.is_string() && e.string == self) {
          add(child(child("", key), i), e, "refers to the mod itself");
          return;
        }
      }
    };
    self_in_list("load_after", m_.load_after);
    self_in_list("load_before", m_.load_before);
    for (const auto& c : m_.conflicts) {
      // Only ids are compared, not ranges, so requiring and excluding the same mod is an error
      // even for different versions. An optional dependency may also be listed as a conflict.
      const bool required = std::any_of(m_.dependencies.begin(), m_.dependencies.end(),
                                         [&](const Dependency& d) { return d.id == c.id && !d.optional; });
      if (required) add(child("/conflicts", c.id), string_value(c.id), "is also a required dependency");
    }
  }
};

}  // namespace

// Tries the wanted language, then English, then the text given without a language, and last the
// first text there is. With only "de" and "fr" stored in that order, asking for "es" returns the
// German one. The view points into texts, so it lasts only as long as they do.
std::string_view LocalizedText::get(std::string_view language) const noexcept {
  for (const std::string_view code : {language, std::string_view("en"), std::string_view()}) {
    for (const auto& [c, text] : texts) {
      if (c == code) return text;
    }
  }
  if (!texts.empty()) return texts.front().second;
  return {};
}

std::string ManifestError::to_string() const {
  // The pointer holds member names as the file wrote them: they are shown escaped as the value
  // excerpt is (a JSON string's text without its quotes), so no control byte of a key reaches a
  // log line or a terminal.
  std::string shown_pointer;
  if (!pointer.empty()) {
    shown_pointer = content::json_quote(pointer);
    // json_quote adds one quote at each end, so the length is at least 2 and the subtraction
    // cannot wrap.
    shown_pointer = shown_pointer.substr(1, shown_pointer.size() - 2);
  }
  // An empty pointer means the whole document in JSON Pointer, which would print as nothing.
  const std::string_view place = pointer.empty() ? std::string_view("(document)") : std::string_view(shown_pointer);
  if (value.empty()) return fmt::format("{}: {}", place, message);
  return fmt::format("{}: {} {}", place, value, message);
}

bool is_valid_mod_id(std::string_view id) noexcept { return is_identifier(id, 2, 48) && !in(kReservedIds, id); }

// Errors about the text as a whole carry an empty pointer; from the Validator on they name their
// place. Size and syntax errors end the call, as there is no tree to check.
ManifestResult parse_manifest(std::string_view text) {
  VLK_LOG_SCOPE("parse_manifest", "bytes={}", text.size());
  ManifestResult result;
  // Tested before parsing, so an oversized text costs no parse time or memory. The byte count
  // stands in for the value excerpt.
  if (text.size() > kMaxManifestBytes) {
    result.errors.push_back({{}, fmt::format("{} bytes", text.size()),
                             fmt::format("is larger than the limit of {} bytes", kMaxManifestBytes)});
    return result;
  }
  // Some editors begin UTF-8 files with these three bytes. The parser would refuse them as an
  // unexpected byte, and dropping them first also keeps its column numbers right.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto parsed = parse_json(text);
  if (!parsed.value) {
    result.errors.push_back({{}, {}, "invalid JSON, " + parsed.error});
    return result;
  }
  return Validator().run(*parsed.value);
}

// Accepts a package folder or the path of a manifest file, and reads both under the same size
// limit. Reading problems come back as errors in the result, like mistakes in the content.
ManifestResult load_manifest_file(const std::filesystem::path& given) {
  std::filesystem::path path = given;
  const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
  // If the look fails, for instance because nothing is there, the path is treated as a file and
  // the read below reports the reason.
  const bool package = there && there->kind == files::Kind::folder;
  if (package) path /= "mod.json";
  VLK_LOG_SCOPE("load_manifest_file", "file={}", log::path_str(path));
  ManifestResult result;
  // Only a regular file, opened without waiting (a named pipe in the manifest's place cannot
  // stall the reader), of at most the manifest's limit; in a package folder through a read of the
  // folder, as the package reader reads it (a stopped write's manifest is the finished one).
  files::Result<std::string> file = std::string();
  if (package) {
    // Opens the folder as given, since path already has the file name appended.
    if (const files::Result<files::FolderRead> read = files::FolderRead::try_open(given); !read) {
      file = read.error();
    } else if (const files::Result<std::vector<std::uint8_t>> bytes = read->try_read("mod.json", kMaxManifestBytes);
               !bytes) {
      file = bytes.error();
    } else {
      file = std::string(bytes->begin(), bytes->end());
    }
  } else {
    file = files::try_read_file(path, kMaxManifestBytes);
  }
  if (file) {
    result = parse_manifest(*file);
  } else if (file.missing()) {
    // A missing file gets a fixed sentence, other failures add the reason the system gave.
    result.errors.push_back({{}, {}, "cannot open the manifest file"});
  } else {
    result.errors.push_back({{}, {}, fmt::format("cannot open the manifest file: {}", file.error().reason())});
  }
  // The errors are logged as well as returned, so a caller that shows them need not log them
  // again.
  for (const auto& e : result.errors) VLK_LOG_WARN("mods", "{}: {}", log::path_str(path), e.to_string());
  if (result.ok())
    VLK_LOG_DEBUG("mods", "{}: manifest of '{}' {} is valid", log::path_str(path), result.manifest->id,
                  result.manifest->version.to_string());
  return result;
}

}  // namespace vlk::mods
