#pragma once
// The mods manager: its model (`ModsPage`: the rows of every installed package and listed id,
// the player's switching, ordering and per-mod settings with the rules of a running game, the
// detail text of a mod) and its program-drawn window (`build_mods_window`), which reports every
// accepted change through `ModsHooks`.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/app/windows/modal_window.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/resolver.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/scripting/mods_ui.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

enum class ModState : std::uint8_t { on = 0, off = 1, error = 2, incompatible = 3, missing_dependency = 4 };

struct ModRow {
  std::string id;
  std::string name;     // UTF-8
  std::string version;  // empty when unknown
  ModState state = ModState::off;
  std::string reason;                      // why the mod is not on, UTF-8; may be empty
  std::string file;                        // the package's folder or zip file name; empty without a package
  const mods::Package* package = nullptr;  // owned by the catalogue of the GameMods
  bool game_affecting = false;
  bool enabled = false;  // in the player's list of switched-on mods
};

struct ModSettingRow {
  std::string id;
  std::string name;
  std::string value;  // as shown
};

class ModsPage {
 public:
  ModsPage(std::shared_ptr<const GameMods> mods, ModChoices choices, Language language, bool running);

  const std::vector<ModRow>& rows() const { return rows_; }
  const ModChoices& choices() const { return choices_; }
  // The choices as they were when the page was made.
  const ModChoices& initial() const { return initial_; }
  Language language() const { return language_; }
  bool running() const { return running_; }
  int selected() const { return selected_; }
  const std::string& message() const { return message_; }
  bool game_changed() const { return game_changed_; }
  bool maps_need_restart() const { return maps_need_restart_; }
  // Whether the mods folder was read (the GameMods and its loaded mods exist).
  bool mods_readable() const { return mods_ != nullptr && mods_->loaded() != nullptr; }

  // Makes the row current, clamped to the rows; -1 without rows.
  void select(int row);
  void select_step(int step) { select(selected_ + step); }
  const ModRow* current() const;
  // A game runs and the row changes the game itself.
  bool locked(const ModRow& row) const { return running_ && row.game_affecting; }

  // Switches the current mod on or off; false (with the reason in `message`) when nothing changed.
  bool toggle();
  // Moves the current mod in the order; false when nothing changed.
  bool move(int delta);

  // The detail text of the current row in the game's character set, wrapped to `columns`.
  std::vector<std::string> detail_lines(std::size_t columns);

  bool has_settings() const;
  std::vector<ModSettingRow> setting_rows() const;
  // Steps the current mod's setting `index` by `delta`; false when nothing changed.
  bool step_setting(std::size_t index, int delta);

  void set_extras(std::vector<scripting::ExtrasEntry> extras) { extras_ = std::move(extras); }
  // The Extras entries of the current mod, in their order.
  std::vector<scripting::ExtrasEntry> extras() const;
  bool has_extras() const { return !extras().empty(); }

 private:
  void rebuild();
  std::vector<std::string> enabled_list() const;
  ModRow make_row(const std::string& id, bool enabled) const;
  // The package of `id` that the game uses, if any.
  const mods::Package* used_copy(std::string_view id) const;
  // The file names of the other packages of `id`, which the game does not use.
  std::vector<std::string> unused_copies(std::string_view id) const;
  // Why a shadowed package is not used, naming the copy in use.
  std::string unused_copy_reason(const mods::CatalogEntry& entry) const;
  // The rule keys a package's rule patches set; entries that begin with "!" are problems.
  const std::vector<std::string>& rule_keys(const mods::Package& package);
  std::string settings_value_text(const ModSettingValue& value) const;
  ModSettingValue effective_setting(const std::string& mod, const mods::Setting& setting) const;

  std::shared_ptr<const GameMods> mods_;
  ModChoices choices_;
  ModChoices initial_;
  Language language_;
  bool running_;
  std::vector<const mods::Package*> available_;
  mods::Resolution resolution_;
  std::vector<ModRow> rows_;
  int selected_ = -1;
  std::string message_;
  std::vector<scripting::ExtrasEntry> extras_;
  bool game_changed_ = false;
  bool maps_need_restart_ = false;
  std::map<std::string, std::vector<std::string>> rule_key_cache_;
};

// What the mods manager's window tells the game application; every member may be empty.
struct ModsHooks {
  std::function<void(const ModChoices&)> changed;   // after every accepted change
  std::function<bool()> open_folder;                // false: the folder could not be opened
  std::function<void(const ModalWindow&)> refresh;  // a new description after handled input
  std::function<void(int)> activate_extras;         // the Extras entry chosen (the window closes)
  std::function<void()> support_bundle;             // a bundle is wanted (the window closes)
};

// The manager's window of 600 x 362 pixels at `at` over `page`, which must outlive the window.
ModalWindow build_mods_window(ModsPage& page, const ModsHooks& hooks, render::Point at);
// The mod's name as the window's list shows it, in the game's character set; a mod the page has
// no row for is shown by its id.
std::string mods_window_name(const ModsPage& page, std::string_view id);

}  // namespace vlk::app
