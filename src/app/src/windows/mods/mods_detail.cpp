// The mods manager's detail text about the current mod: name, author, state, file, description,
// what the mod changes, rule keys it shares with other switched-on mods, dependencies, conflicts
// and the package's validation problems.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/app/mods_page.hpp>
#include <vlk/app/rules/wrap_text.hpp>
#include <vlk/mods/json_value.hpp>

#include "windows/mods/mods_text.hpp"

namespace vlk::app {
namespace {

using mods_text::join;
using mods_text::Tr;
using mods_text::tr;

constexpr std::size_t kShownKeys = 8;
constexpr std::size_t kShownErrors = 12;

// rule_keys returns keys and failures in one list and marks a failure with a leading '!'. Callers
// must sort the two apart with this test.
bool is_problem(const std::string& entry) { return !entry.empty() && entry.front() == '!'; }

// Covers rows without a package and packages without a manifest, so callers can pass a row's
// pointer unchecked.
bool has_rules(const mods::Package* package) {
  return package != nullptr && package->manifest && !package->manifest->contents.rules.empty();
}

Tr state_text(ModState state) {
  switch (state) {
    case ModState::on: return {"Status: an", "Status: on"};
    case ModState::off: return {"Status: aus", "Status: off"};
    case ModState::error: return {"Status: Fehler", "Status: error"};
    case ModState::incompatible: return {"Status: nicht kompatibel", "Status: incompatible"};
    case ModState::missing_dependency: return {"Status: Abhängigkeit fehlt", "Status: missing dependency"};
  }
  // Reached only for a value outside the listed states.
  return {"", ""};
}

}  // namespace

const std::vector<std::string>& ModsPage::rule_keys(const mods::Package& package) {
  // Cached by package hash, so the files are read and parsed once per hash. Failures are kept in
  // the same entry and are not tried again while it stays cached.
  const auto cached = rule_key_cache_.find(package.hash);
  if (cached != rule_key_cache_.end()) return cached->second;
  std::vector<std::string> keys;
  if (package.manifest) {
    for (const std::string& path : package.manifest->contents.rules) {
      std::vector<std::uint8_t> bytes;
      // A file that cannot be used adds one marked entry, and the loop goes on, so the keys of the
      // other files are still found.
      if (const auto error = mods::read_package_file(package, path, bytes, mods::PackageLimits{})) {
        keys.push_back("!" + path + ": " + *error);
        continue;
      }
      // The view refers to bytes without copying them, so bytes must stay unchanged while the text
      // is parsed.
      const mods::JsonParseResult parsed =
          mods::parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      if (!parsed.value) {
        keys.push_back("!" + path + ": " + parsed.error);
        continue;
      }
      const mods::JsonValue* set = parsed.value->find("set");
      // Only the members directly inside "set" count as rule keys; nested values are not searched.
      if (set == nullptr || !set->is_object()) {
        keys.push_back("!" + path + ": no \"set\" object");
        continue;
      }
      for (const mods::JsonMember& m : set->members) keys.push_back(m.key);
    }
  }
  // A package without a manifest also gets an entry, an empty list.
  return rule_key_cache_.emplace(package.hash, std::move(keys)).first->second;
}

// Collects the text as unwrapped lines first and wraps them all at the end, so the sections need
// not know the width. It is not const because rule_keys may fill the cache.
std::vector<std::string> ModsPage::detail_lines(std::size_t columns) {
  const Language l = language_;
  std::vector<std::string> lines;
  const ModRow* current_row = current();
  if (current_row == nullptr) {
    lines.push_back(tr(l, {"Keine Mods installiert. Mods kommen in den Mods-Ordner (Knopf unten).",
                           "No mods installed. Put mods into the mods folder (button below)."}));
    if (!mods_readable()) {
      lines.push_back(tr(l, {"Der Mods-Ordner konnte nicht gelesen werden, siehe Logdatei.",
                             "The mods folder could not be read, see the log file."}));
    }
  } else {
    const ModRow row = *current_row;
    // Null for an id that is listed but not installed and for a package without a manifest. Name,
    // state, file and validation are still shown then; the parts between are left out.
    const mods::ModManifest* manifest =
        row.package != nullptr && row.package->manifest ? &*row.package->manifest : nullptr;
    lines.push_back(row.version.empty() ? row.name : row.name + " " + row.version);
    if (manifest != nullptr) {
      lines.push_back(tr(l, {"Autor: ", "Author: "}) +
                      (manifest->authors.empty() ? "?" : join(manifest->authors, ", ")));
      lines.push_back(tr(l, {"Lizenz: ", "Licence: "}) + manifest->license);
    }
    std::string state = tr(l, state_text(row.state));
    if (!row.reason.empty()) state += " - " + row.reason;
    lines.push_back(state);
    const std::size_t extras_count = extras().size();
    if (extras_count >= 1) {
      lines.push_back("Extras: " + std::to_string(extras_count) +
                      tr(l, {" Einträge (Knopf EXTRAS)", " entries (button EXTRAS)"}));
    }
    if (!row.file.empty()) {
      std::string file = tr(l, {"Datei: ", "File: "}) + row.file;
      // One id installed more than once: the used copy says so and names the others.
      const std::vector<std::string> others =
          row.package != nullptr && row.package == used_copy(row.id) ? unused_copies(row.id) : std::vector<std::string>{};
      if (!others.empty()) {
        file += tr(l, {" (benutzt; nicht benutzt: ", " (in use; not used: "}) + join(others, ", ") + ")";
      }
      lines.push_back(std::move(file));
    }

    if (manifest != nullptr) {
      const std::string_view description = manifest->description.get(l == Language::de ? "de" : "en");
      if (!description.empty()) {
        lines.emplace_back();
        lines.emplace_back(description);
      }
      lines.emplace_back();
      // Gathered apart from lines because the heading must come before the changes, while the
      // problems follow only after dependencies and conflicts.
      std::vector<std::string> changes;
      std::vector<std::string> problems;
      const mods::Contents& contents = manifest->contents;
      if (!contents.rules.empty()) {
        std::vector<std::string> keys;
        for (const std::string& entry : rule_keys(*row.package)) {
          if (is_problem(entry)) {
            // Drops the marker; the problem gets its own "! " when it is printed below.
            problems.push_back(entry.substr(1));
          } else {
            keys.push_back(entry);
          }
        }
        // Shows the first 8 keys and counts the rest: 11 keys end with "(+3)".
        std::vector<std::string> shown(keys.begin(),
                                       keys.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), kShownKeys)));
        std::string line = tr(l, {"- Regeln: ", "- Rules: "}) + join(shown, ", ");
        if (keys.size() > kShownKeys) line += " (+" + std::to_string(keys.size() - kShownKeys) + ")";
        changes.push_back(line);
      }
      if (!contents.assets.empty()) {
        // The slash keeps a folder with a longer name out of the count: with "art", the file
        // "art2/a.png" does not match.
        const std::string prefix = contents.assets + "/";
        const auto n = std::count_if(row.package->files.begin(), row.package->files.end(),
                                     [&](const mods::PackageFile& f) { return f.path.starts_with(prefix); });
        changes.push_back(tr(l, {"- Bilder und Klänge: ", "- Assets: "}) + contents.assets + " (" + std::to_string(n) +
                          " " + tr(l, {"Dateien", "files"}) + ")");
      }
      if (!contents.maps.empty()) changes.push_back(tr(l, {"- Karten: ", "- Maps: "}) + join(contents.maps, ", "));
      if (contents.scripts) {
        std::vector<std::string> parts;
        if (!contents.scripts->sim.empty()) {
          parts.push_back(tr(l, {"Simulation (", "simulation ("}) + contents.scripts->sim + ")");
        }
        if (!contents.scripts->ui.empty()) parts.push_back("UI (" + contents.scripts->ui + ")");
        changes.push_back(tr(l, {"- Skripte: ", "- Scripts: "}) + join(parts, ", "));
      }
      if (!contents.texts.empty()) changes.push_back(tr(l, {"- Texte: ", "- Texts: "}) + contents.texts);
      lines.push_back(tr(l, {"Ändert:", "Changes:"}));
      if (changes.empty()) {
        lines.push_back(tr(l, {"- nichts (nur Angaben)", "- nothing (metadata only)"}));
      } else {
        lines.insert(lines.end(), changes.begin(), changes.end());
      }

      // Only a switched-on mod is compared with others, since the keys of a switched-off one have
      // no effect now.
      if (row.enabled && has_rules(row.package)) {
        // Copies: asking other packages' keys may grow the cache.
        const std::vector<std::string> own = rule_keys(*row.package);
        const std::vector<ModRow> others = rows_;
        for (const std::string& key : own) {
          if (is_problem(key)) continue;
          for (const ModRow& other : others) {
            // The id test skips this mod's own row and any other copy of it. The state test leaves
            // out mods that are listed but cannot load.
            if (other.id == row.id || other.state != ModState::on || !has_rules(other.package)) continue;
            const std::vector<std::string>& theirs = rule_keys(*other.package);
            if (std::find(theirs.begin(), theirs.end(), key) != theirs.end()) {
              // One line per key and other mod, so a key that two others also set gives two lines.
              problems.push_back(tr(l, {"Regel ", "Rule "}) + key + tr(l, {" setzt auch ", " is also set by "}) +
                                 other.id);
            }
          }
        }
      }
      if (!manifest->dependencies.empty()) {
        std::vector<std::string> needs;
        for (const mods::Dependency& d : manifest->dependencies) {
          needs.push_back(d.id + " " + d.range.text() + (d.optional ? " (optional)" : ""));
        }
        lines.push_back(tr(l, {"Braucht: ", "Needs: "}) + join(needs, ", "));
      }
      if (!manifest->conflicts.empty()) {
        std::vector<std::string> conflicts;
        for (const mods::Conflict& c : manifest->conflicts) conflicts.push_back(c.id + " " + c.range.text());
        lines.push_back(tr(l, {"Konflikt mit: ", "Conflicts with: "}) + join(conflicts, ", "));
      }
      for (const std::string& p : problems) lines.push_back("! " + p);
      lines.emplace_back();
      lines.push_back(
          row.game_affecting
              ? tr(l, {"Ändert das Spiel selbst: Änderungen gelten erst im nächsten neuen Spiel.",
                       "Changes the game itself: changes apply to the next new game only."})
              : tr(l, {"Nur Aussehen und Klang: Änderungen gelten sofort.", "Cosmetic only: changes apply at once."}));
    }
    // Stands outside the manifest part, so a package whose manifest is absent still shows why it
    // failed.
    if (row.package != nullptr && !row.package->errors.empty()) {
      const auto& errors = row.package->errors;
      lines.emplace_back();
      lines.push_back(tr(l, {"Prüfung:", "Validation:"}));
      // Lists at most 12 errors; with 15 the last line is "(+3)".
      for (std::size_t i = 0; i < errors.size() && i < kShownErrors; ++i) lines.push_back("- " + errors[i].to_string());
      if (errors.size() > kShownErrors) lines.push_back("(+" + std::to_string(errors.size() - kShownErrors) + ")");
    }
  }
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    // game_text runs before the wrap, so the columns are counted on the text that is shown. The
    // pieces belong to a temporary list and can be moved out.
    for (std::string& piece : wrap_text(mods_text::game_text(line), columns)) out.push_back(std::move(piece));
  }
  return out;
}

}  // namespace vlk::app
