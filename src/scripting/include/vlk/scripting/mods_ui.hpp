#pragma once
// The user-interface side of the mods of one running game. Each mod gets a sandbox of its own in
// the ui context, with the common and read API over a snapshot of the game and the ui-only API:
// messages, entries on the mod's Extras page, small dialogs and player commands. The host keeps
// only data (messages, entries, dialogs) and answers through the calls below; whatever draws
// them, a window or a headless game script, answers entries and dialogs by id.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/scripting/api.hpp>
#include <vlk/scripting/mod_info.hpp>
#include <vlk/scripting/sandbox.hpp>
#include <vlk/scripting/ui_message.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::scripting {

namespace detail {
struct UiApi;
}

enum class UiEvent : std::uint8_t { screen_opened = 0, window_opened = 1, message_shown = 2 };

// Receives the player commands of ui scripts; may be empty (commands are checked and dropped).
using CommandSink = std::function<void(std::string_view mod, const sim::cmd::Command& command)>;

struct ExtrasEntry {
  int id = 0;
  std::string mod;
  std::string label;
  bool operator==(const ExtrasEntry&) const = default;
};

struct UiDialogField {
  std::string id;
  std::string label;
  std::int64_t value = 0;
  std::int64_t min = 0;
  std::int64_t max = 999999999;
  bool operator==(const UiDialogField&) const = default;
};

struct UiDialogButton {
  std::string id;
  std::string label;
  bool operator==(const UiDialogButton&) const = default;
};

struct UiDialog {
  static constexpr std::size_t kMaxFields = 8;
  static constexpr std::size_t kMaxButtons = 4;
  int id = 0;
  std::string mod;
  std::string title;
  std::string text;
  std::vector<UiDialogField> fields;
  std::vector<UiDialogButton> buttons;
  bool operator==(const UiDialog&) const = default;
};

class ModsUi {
 public:
  struct Mod;

  ModsUi(CommandSink sink, Limits limits, ApiConfig api);
  ~ModsUi();
  ModsUi(const ModsUi&) = delete;
  ModsUi& operator=(const ModsUi&) = delete;
  ModsUi(ModsUi&&) = delete;
  ModsUi& operator=(ModsUi&&) = delete;

  // Loads the mod's ui main script `main` into a new sandbox; a failed mod is not kept.
  CallResult add_mod(ModInfo info, std::string_view main);
  // Copies the game state the ui scripts read until the next refresh.
  void refresh(const sim::GameState& state, const WorldView& world);
  // Calls the event's ui hook in every mod that registered it, in load order.
  void notify(UiEvent event, std::string_view name, std::int64_t id);

  std::vector<UiMessage> take_messages();
  const std::vector<ExtrasEntry>& extras_entries() const noexcept { return extras_; }
  // Runs the entry's function; false (with a warning) for an unknown entry.
  bool activate_extras(int id);
  std::vector<UiDialog> take_dialogs();
  std::vector<ModSuspension> take_suspensions();
  // Closes the dialog with `button` and the field values (clamped to their bounds) and runs its
  // on_close handler; false (with a warning) for an unknown dialog or button, which stays open.
  bool close_dialog(int id, std::string_view button, std::span<const std::pair<std::string, std::int64_t>> values);

  std::size_t mod_count() const noexcept { return mods_.size(); }
  const Sandbox* sandbox(std::string_view mod_id) const;
  std::vector<std::string> bound_api(std::string_view mod_id) const;

 private:
  friend struct detail::UiApi;

  struct OpenDialog {
    Mod* mod = nullptr;
    int on_close = -2;  // registry reference of the handler; Lua's "no reference" without one
    int chain = 0;
    std::vector<UiDialogField> fields;
    std::vector<UiDialogButton> buttons;
  };

  Mod* find(std::string_view mod_id) const;
  std::string date() const;
  // Forgets the entries and dialogs of a mod that is not kept.
  void drop_items_of(const Mod* mod);

  CommandSink sink_;
  Limits limits_;
  ApiConfig api_;
  sim::GameState snapshot_;
  bool have_snapshot_ = false;
  WorldView world_;
  std::vector<std::unique_ptr<Mod>> mods_;
  std::vector<UiMessage> messages_;
  std::vector<ExtrasEntry> extras_;
  std::map<int, std::pair<Mod*, int>> extras_refs_;
  std::vector<UiDialog> new_dialogs_;
  std::map<int, std::unique_ptr<OpenDialog>> open_dialogs_;
  int next_id_ = 1;
  std::size_t call_commands_ = 0;
  int closing_chain_ = -1;
};

}  // namespace vlk::scripting
