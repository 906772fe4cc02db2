// The mods manager's model: the rows of the usable packages, of the ids the player listed and of
// the packages that cannot be used, and the player's changes to the mod choices.
#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <variant>

#include <vlk/app/mods_page.hpp>
#include <vlk/core/log.hpp>
#include <vlk/mods/mod_setup.hpp>

#include "windows/mods/mods_text.hpp"

namespace vlk::app {
namespace {

using mods_text::Tr;
using mods_text::tr;

constexpr std::size_t kLogLimit = 256;

// Log text that comes from packages or the choices goes through here, which also limits its
// length.
std::string safe(std::string_view text) { return log::untrusted(text, kLogLimit); }

// The localized text, or `fallback` when it is empty.
std::string localized(const mods::LocalizedText& text, Language language, std::string_view fallback) {
  const std::string_view got = text.get(language_code(language));
  return std::string(got.empty() ? fallback : got);
}

// Ties a reason for leaving a mod out to the state of its row and the text shown for it.
struct ReasonText {
  mods::ExclusionReason reason;
  ModState state;
  Tr text;
};

// make_row searches this table. A reason without an entry would leave the row with its default
// state and no explanation, so a new reason needs a line here. The disabled entry has no text
// because make_row shows none for it.
constexpr ReasonText kReasons[] = {
    {mods::ExclusionReason::disabled, ModState::off, {"", ""}},
    {mods::ExclusionReason::not_installed, ModState::error, {"nicht installiert", "not installed"}},
    {mods::ExclusionReason::incompatible_game, ModState::incompatible, {"andere Spielversion", "other game version"}},
    {mods::ExclusionReason::incompatible_api, ModState::incompatible, {"andere Mod-API", "other mod API"}},
    {mods::ExclusionReason::wrong_edition, ModState::incompatible, {"andere Edition", "other edition"}},
    {mods::ExclusionReason::missing_dependency,
     ModState::missing_dependency,
     {"Abhängigkeit fehlt", "missing dependency"}},
    {mods::ExclusionReason::dependency_disabled,
     ModState::missing_dependency,
     {"Abhängigkeit ausgeschaltet", "dependency disabled"}},
    {mods::ExclusionReason::dependency_version,
     ModState::missing_dependency,
     {"Abhängigkeit in falscher Version", "dependency has the wrong version"}},
    {mods::ExclusionReason::dependency_excluded,
     ModState::missing_dependency,
     {"Abhängigkeit nicht ladbar", "dependency cannot load"}},
    {mods::ExclusionReason::conflict, ModState::error, {"Konflikt", "conflict"}},
    {mods::ExclusionReason::cycle, ModState::error, {"Ladereihenfolge im Kreis", "load order cycle"}},
};

constexpr Tr kLocked{"Laufendes Spiel: dieser Mod ändert das Spiel selbst und gilt erst im nächsten neuen Spiel.",
                     "Running game: this mod changes the game itself and applies to the next new game only."};
constexpr Tr kHasErrors{"Dieses Paket hat Fehler und kann nicht eingeschaltet werden.",
                        "This package has errors and cannot be enabled."};
constexpr Tr kNoOrder{"Nur eingeschaltete Mods haben eine Reihenfolge.", "Only enabled mods have an order."};
constexpr Tr kOrderLocked{"Laufendes Spiel: die Reihenfolge spielverändernder Mods gilt erst im nächsten neuen Spiel.",
                          "Running game: the order of game-changing mods applies to the next new game only."};
constexpr Tr kSettingsLocked{"Laufendes Spiel: Einstellungen dieses Mods gelten erst im nächsten neuen Spiel.",
                             "Running game: this mod's settings apply to the next new game only."};

bool same_kind(const ModSettingValue& value, const mods::Setting& setting) {
  // Relies on the setting types having the same order as the alternatives of the variant. If only
  // one of them is reordered, stored values are rejected or std::get later throws.
  return value.index() == static_cast<std::size_t>(setting.type);
}

ModSettingValue declared_default(const mods::Setting& setting) {
  switch (setting.type) {
    case mods::Setting::Type::boolean: return setting.default_bool;
    case mods::Setting::Type::integer: return setting.default_int;
    case mods::Setting::Type::choice: return setting.default_choice;
  }
  // Reached only for a type outside the listed ones.
  return setting.default_bool;
}

// a + b without passing the 64-bit limits.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  // Overflow needs two numbers of the same sign, so b > 0 means the upper limit was passed.
  if (__builtin_add_overflow(a, b, &out)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

}  // namespace

ModsPage::ModsPage(std::shared_ptr<const GameMods> mods, ModChoices choices, Language language, bool running)
    : mods_(std::move(mods)), choices_(std::move(choices)), initial_(choices_), language_(language), running_(running) {
  // available_ stays as it is if the mods cannot be read; rebuild then makes rows only from the
  // player's own list.
  if (mods_readable()) available_ = mods_->loaded()->catalog().available();
  rebuild();
  if (!rows_.empty()) selected_ = 0;
}

void ModsPage::select(int row) {
  // A row outside the list selects the nearest one, and -1 stands for no selection.
  selected_ = rows_.empty() ? -1 : std::clamp(row, 0, static_cast<int>(rows_.size()) - 1);
}

// The pointer leads into rows_ and is invalid after the next rebuild, which is why toggle and move
// work on a copy of the row.
const ModRow* ModsPage::current() const {
  if (selected_ < 0 || selected_ >= static_cast<int>(rows_.size())) return nullptr;
  return &rows_[static_cast<std::size_t>(selected_)];
}

std::vector<std::string> ModsPage::enabled_list() const {
  // Without a stored list, all available packages count as switched on, in catalog order. The
  // first toggle or move turns this into a stored list.
  if (choices_.enabled) return *choices_.enabled;
  std::vector<std::string> out;
  for (const mods::Package* p : available_) out.push_back(p->manifest->id);
  return out;
}

// Reads the state from resolution_, so rebuild must resolve before it makes rows.
ModRow ModsPage::make_row(const std::string& id, bool enabled) const {
  ModRow row;
  row.id = id;
  row.enabled = enabled;
  const auto found = std::find_if(available_.begin(), available_.end(),
                                  [&](const mods::Package* p) { return p->manifest && p->manifest->id == id; });
  if (found != available_.end()) {
    const mods::Package& p = **found;
    row.package = &p;
    row.name = localized(p.manifest->name, language_, id);
    row.version = p.manifest->version.to_string();
    row.file = package_file_name(p.location);
    row.game_affecting = is_game_affecting(*p.manifest);
  } else {
    // An id the player listed without a usable package keeps its row, with the id as name and no
    // package.
    row.name = id;
  }
  const mods::ExcludedMod* excluded = resolution_.find_excluded(id);
  // A mod that the resolver did not leave out is on.
  if (excluded == nullptr) {
    row.state = ModState::on;
    return row;
  }
  for (const ReasonText& r : kReasons) {
    if (r.reason != excluded->reason) continue;
    row.state = r.state;
    // Gives for example "conflict: " followed by the resolver's detail. A mod that is merely
    // switched off needs no reason.
    if (r.reason != mods::ExclusionReason::disabled) row.reason = tr(language_, r.text) + ": " + excluded->detail;
  }
  return row;
}

// Runs after each change to the list, because one mod's switch can change the state of others
// through dependencies and conflicts. The rows come in three groups: the listed ids in their
// order, the other available packages, then the unusable ones.
void ModsPage::rebuild() {
  // Copied before the rows are cleared, so the selection can follow the mod to its new place.
  const std::string remembered = current() != nullptr ? current()->id : std::string();
  mods::ResolveRequest request;
  request.game_version = mods::running_game_version();
  request.api = {1, 0};
  // Passed on as an optional, so that no stored list stays distinct from an empty one, in which
  // all mods are off.
  request.enabled = choices_.enabled;
  resolution_ = mods::resolve(available_, request);

  rows_.clear();
  const std::vector<std::string> listed = enabled_list();
  for (const std::string& id : listed) rows_.push_back(make_row(id, true));
  for (const mods::Package* p : available_) {
    if (std::find(listed.begin(), listed.end(), p->manifest->id) == listed.end()) {
      rows_.push_back(make_row(p->manifest->id, false));
    }
  }
  if (mods_readable()) {
    for (const mods::CatalogEntry& entry : mods_->loaded()->catalog().entries) {
      // Usable packages already have their rows from the loops above.
      if (entry.status == mods::PackageStatus::ok) continue;
      ModRow row;
      row.state = ModState::error;
      // Points into the catalog, which must outlive the rows; mods_ holds on to it.
      row.package = &entry.package;
      row.file = package_file_name(entry.package.location);
      row.reason = entry.status == mods::PackageStatus::shadowed ? unused_copy_reason(entry) : entry.reason;
      // If no reason is given, the first validation error stands in.
      if (row.reason.empty() && !entry.package.errors.empty()) row.reason = entry.package.errors.front().to_string();
      if (entry.package.manifest) {
        row.id = entry.package.manifest->id;
        row.name = localized(entry.package.manifest->name, language_, row.id);
        row.version = entry.package.manifest->version.to_string();
        row.game_affecting = is_game_affecting(*entry.package.manifest);
      } else {
        // Without a manifest there is no id, so the file name serves as one and lets the selection
        // find the row again.
        row.id = row.file;
        row.name = row.file;
      }
      rows_.push_back(std::move(row));
    }
  }

  if (rows_.empty()) {
    selected_ = -1;
    return;
  }
  // If the remembered mod is gone, the selection keeps its position or moves up to the last row.
  selected_ = std::min(selected_, static_cast<int>(rows_.size()) - 1);
  if (!remembered.empty()) {
    for (std::size_t i = 0; i < rows_.size(); ++i) {
      // Takes the first row with this id. Usable packages come before the unusable entries, so the
      // copy in use is found before an unused one.
      if (rows_[i].id == remembered) {
        selected_ = static_cast<int>(i);
        break;
      }
    }
  }
}

const mods::Package* ModsPage::used_copy(std::string_view id) const {
  const auto found = std::find_if(available_.begin(), available_.end(),
                                  [&](const mods::Package* p) { return p->manifest->id == id; });
  return found != available_.end() ? *found : nullptr;
}

std::vector<std::string> ModsPage::unused_copies(std::string_view id) const {
  std::vector<std::string> files;
  if (!mods_readable()) return files;
  for (const mods::CatalogEntry& entry : mods_->loaded()->catalog().entries) {
    // A shadowed entry is read as having a manifest, since it is its id that clashes with another
    // copy.
    if (entry.status == mods::PackageStatus::shadowed && entry.package.manifest->id == id) {
      files.push_back(package_file_name(entry.package.location));
    }
  }
  return files;
}

std::string ModsPage::unused_copy_reason(const mods::CatalogEntry& entry) const {
  const mods::Package* used = used_copy(entry.package.manifest->id);
  if (used == nullptr) return entry.reason;
  // Two rules decide between copies: a folder beats a zip, and otherwise the first file name wins.
  // The text names the one that applied.
  const bool folder_wins = used->kind == mods::PackageKind::folder && entry.package.kind == mods::PackageKind::zip;
  return tr(language_, {"nicht benutzt: benutzt wird die Kopie ", "not used: the copy in use is "}) +
         package_file_name(used->location) +
         tr(language_, folder_wins ? Tr{" (ein Ordner geht vor eine Zip-Datei)", " (a folder goes before a zip)"}
                                   : Tr{" (die erste nach Dateinamen)", " (the first by file name)"});
}

// Each refusal returns false before choices_ is touched and leaves a message; only a real change
// reaches rebuild.
bool ModsPage::toggle() {
  const ModRow* row = current();
  if (row == nullptr) return false;
  // rebuild replaces the rows, so the later lines need their own copy.
  const ModRow r = *row;
  if (locked(r)) {
    message_ = tr(language_, kLocked);
    VLK_LOG_INFO("mods", "manager: '{}' is fixed for the running game (D3 (c))", safe(r.id));
    return false;
  }
  std::vector<std::string> list = enabled_list();
  if (r.enabled) {
    std::erase(list, r.id);
  } else {
    // Only switching on needs a usable package. Switching off also works for an id that is no
    // longer installed.
    const auto usable = std::find_if(available_.begin(), available_.end(),
                                     [&](const mods::Package* p) { return p->manifest->id == r.id; });
    if (usable == available_.end()) {
      message_ = tr(language_, kHasErrors);
      VLK_LOG_INFO("mods", "manager: '{}' cannot be enabled: {}", safe(r.id), safe(r.reason));
      return false;
    }
    // A newly enabled mod goes to the end of the order.
    list.push_back(r.id);
    // Set only when a mod with maps is switched on; switching it off again does not clear it.
    if (r.package != nullptr && r.package->manifest && !r.package->manifest->contents.maps.empty()) {
      maps_need_restart_ = true;
    }
  }
  choices_.enabled = std::move(list);
  if (r.game_affecting) game_changed_ = true;
  message_.clear();
  VLK_LOG_INFO("mods", "manager: '{}' {}", safe(r.id), r.enabled ? "disabled" : "enabled");
  rebuild();
  return true;
}

bool ModsPage::move(int delta) {
  const ModRow* row = current();
  if (row == nullptr) return false;
  const ModRow r = *row;
  std::vector<std::string> list = enabled_list();
  const auto at = std::find(list.begin(), list.end(), r.id);
  // Finding the id in the list is not enough, because an unused copy shares its id with the row
  // that is really enabled.
  if (list.empty() || at == list.end() || !r.enabled) {
    message_ = tr(language_, kNoOrder);
    return false;
  }
  const std::int64_t from = at - list.begin();
  const std::int64_t to = from + delta;
  // At either end nothing moves, and an older message is cleared because this is no error.
  if (to < 0 || to >= static_cast<std::int64_t>(list.size())) {
    message_.clear();
    return false;
  }
  if (running_) {
    const std::string& other = list[static_cast<std::size_t>(to)];
    const auto neighbour = std::find_if(rows_.begin(), rows_.end(), [&](const ModRow& x) { return x.id == other; });
    // A swap changes the place of both mods, so a cosmetic one may not pass a game-changing
    // neighbour during a game either.
    if (r.game_affecting || (neighbour != rows_.end() && neighbour->game_affecting)) {
      message_ = tr(language_, kOrderLocked);
      return false;
    }
  }
  // Exchanges two places, which is a move by one only for a delta of 1 or -1.
  std::swap(list[static_cast<std::size_t>(from)], list[static_cast<std::size_t>(to)]);
  choices_.enabled = std::move(list);
  if (r.game_affecting) game_changed_ = true;
  message_.clear();
  // The log counts positions from 1.
  VLK_LOG_INFO("mods", "manager: '{}' moved {} to position {}", safe(r.id), delta < 0 ? "up" : "down", to + 1);
  rebuild();
  return true;
}

// setting_rows and step_setting test this first and then use the row, its package and its manifest
// unchecked.
bool ModsPage::has_settings() const {
  const ModRow* row = current();
  return row != nullptr && row->package != nullptr && row->package->manifest &&
         !row->package->manifest->settings.empty();
}

ModSettingValue ModsPage::effective_setting(const std::string& mod, const mods::Setting& setting) const {
  ModSettingValue value = declared_default(setting);
  const auto m = choices_.defaults.find(mod);
  if (m != choices_.defaults.end()) {
    const auto s = m->second.find(setting.id);
    // A stored value of another type is ignored. If a newer package turns a switch into a number,
    // the declared default applies until the player changes it.
    if (s != m->second.end() && same_kind(s->second, setting)) value = s->second;
  }
  return value;
}

std::string ModsPage::settings_value_text(const ModSettingValue& value) const {
  if (const bool* b = std::get_if<bool>(&value))
    return *b ? tr(language_, {"AN", "ON"}) : tr(language_, {"AUS", "OFF"});
  if (const std::int64_t* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  return std::get<std::string>(value);
}

// Keeps the manifest's order, so a row's position is the index that step_setting expects.
std::vector<ModSettingRow> ModsPage::setting_rows() const {
  std::vector<ModSettingRow> out;
  if (!has_settings()) return out;
  const ModRow& row = *current();
  for (const mods::Setting& s : row.package->manifest->settings) {
    out.push_back({s.id, localized(s.name, language_, s.id), settings_value_text(effective_setting(row.id, s))});
  }
  return out;
}

bool ModsPage::step_setting(std::size_t index, int delta) {
  if (!has_settings()) return false;
  // A reference is enough here, because changing a setting does not rebuild the rows.
  const ModRow& row = *current();
  if (locked(row)) {
    message_ = tr(language_, kSettingsLocked);
    return false;
  }
  const auto& settings = row.package->manifest->settings;
  if (index >= settings.size()) return false;
  const mods::Setting& setting = settings[index];
  ModSettingValue v = effective_setting(row.id, setting);
  switch (setting.type) {
    // Flips for any delta, as a switch has only two values.
    case mods::Setting::Type::boolean: v = !std::get<bool>(v); break;
    case mods::Setting::Type::integer: {
      std::int64_t n = saturating_add(std::get<std::int64_t>(v), delta);
      // With both limits the value wraps to the other end: in 0 to 10, 10 + 1 gives 0 and 0 - 1
      // gives 10. A larger step does not carry over, so 9 + 5 also gives 0. With only one limit
      // the value stops there.
      if (setting.min && setting.max) {
        if (n > *setting.max) {
          n = *setting.min;
        } else if (n < *setting.min) {
          n = *setting.max;
        }
        n = std::min(n, *setting.max);
      } else if (setting.min) {
        n = std::max(n, *setting.min);
      } else if (setting.max) {
        n = std::min(n, *setting.max);
      }
      v = n;
      break;
    }
    case mods::Setting::Type::choice: {
      const auto& choices = setting.choices;
      // Also keeps the remainder below from dividing by zero.
      if (choices.empty()) return false;
      const auto found = std::find(choices.begin(), choices.end(), std::get<std::string>(v));
      // A stored choice that is no longer offered counts as the first, so a step of 1 leads to the
      // second.
      const std::int64_t at = found == choices.end() ? 0 : found - choices.begin();
      const auto n = static_cast<std::int64_t>(choices.size());
      // In C++ the remainder of a negative number is negative, so n is added and the remainder
      // taken again. With 3 choices, one step back from 0 gives -1, then 2, the last.
      v = choices[static_cast<std::size_t>(((at + delta) % n + n) % n)];
      break;
    }
  }
  // Only values that differ from the declared default are stored. Going back to it removes the
  // entry, and the mod's map too once that is empty, so no empty leftovers stay in the choices.
  if (v == declared_default(setting)) {
    const auto m = choices_.defaults.find(row.id);
    if (m != choices_.defaults.end()) {
      m->second.erase(setting.id);
      if (m->second.empty()) choices_.defaults.erase(m);
    }
  } else {
    choices_.defaults[row.id][setting.id] = v;
  }
  if (row.game_affecting) game_changed_ = true;
  message_.clear();
  VLK_LOG_INFO("mods", "manager: '{}' setting '{}' = {}", safe(row.id), safe(setting.id), safe(settings_value_text(v)));
  return true;
}

std::vector<scripting::ExtrasEntry> ModsPage::extras() const {
  std::vector<scripting::ExtrasEntry> out;
  const ModRow* row = current();
  if (row == nullptr) return out;
  // Copies the entries of the selected mod in their given order; without a selection the list is
  // empty.
  for (const scripting::ExtrasEntry& e : extras_) {
    if (e.mod == row->id) out.push_back(e);
  }
  return out;
}

}  // namespace vlk::app
