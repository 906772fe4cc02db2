// The mods manager and the mod dialogs in the application: the manager opened over the title menu
// or the map screen, the installed mods loaded again when the player's selection changed, the
// Extras entries and the support bundle that the manager asks for once it has closed, and the
// dialogs of mod scripts shown one at a time with the player's answer handed back to the mod.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <vlk/app/game_app.hpp>
#include <vlk/app/gamedata/art_source.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/gamedata/session_mods.hpp>
#include <vlk/app/mod_dialog.hpp>
#include <vlk/app/mods_page.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/support_bundle.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace {

constexpr render::Size kModsWindow{600, 362};
constexpr render::Size kSupportWindow{560, 282};
// Text from mods in the log: escaped and cut.
constexpr std::size_t kModTextLimit = 1024;

}  // namespace

scripting::ModsUi* GameApp::mods_ui() const {
  if (!session_ || session_->mods() == nullptr) return nullptr;
  return session_->mods()->ui();
}

void GameApp::open_mods() {
  if (!desk_) return;
  close_flow();
  menu_return_ = screen_ == Screen::title;
  const bool running = on_map() && session_ != nullptr;
  mods_page_ = std::make_unique<ModsPage>(config_.mods, settings_.mods, language(), running);
  VLK_LOG_INFO("app", "mod manager opened: {} entries{}", mods_page_->rows().size(),
               running ? " (running game: game-changing mods locked)" : "");
  ModsHooks hooks;
  hooks.changed = [this](const ModChoices& choices) {
    settings_.mods = choices;
    settings_changed();
  };
  hooks.open_folder = [this] { return config_.open_folder ? config_.open_folder(config_.dirs.mods) : false; };
  hooks.refresh = [this](const ModalWindow& window) { refresh_window(window); };
  hooks.activate_extras = [this](int id) { pending_extras_ = id; };
  hooks.support_bundle = [this] { pending_support_ = true; };
  if (const scripting::ModsUi* ui = on_map() ? mods_ui() : nullptr; ui != nullptr) {
    mods_page_->set_extras(ui->extras_entries());
  }
  open_window(build_mods_window(*mods_page_, hooks, window_position(kModsWindow)));
}

void GameApp::close_mods() {
  mods_page_.reset();
  if (!config_.mods) return;
  if (config_.mods->choices() == settings_.mods) return;
  VLK_LOG_INFO("app", "mod selection changed: loading the installed mods again");
  // The running session keeps its own copies of its mods; only later games see the new set.
  config_.mods = std::make_shared<const GameMods>(config_.dirs.mods, config_.mods->language(), settings_.mods,
                                                  config_.mods->hash_cache());
  if (res_.art) {
    res_.art->apply_mods(config_.mods.get());
    art_dirty_ = true;
  }
}

void GameApp::run_mod_extras(int id) {
  scripting::ModsUi* ui = mods_ui();
  if (ui == nullptr) {
    VLK_LOG_WARN("mods", "Extras entry {} chosen without a ui context", id);
    return;
  }
  VLK_LOG_INFO("mods", "Extras entry {} runs", id);
  (void)ui->activate_extras(id);
  queue_mod_messages();
}

void GameApp::open_support_bundle() {
  const SupportBundleResult result = write_game_support_bundle(config_.dirs, config_.mods.get(), settings_.mods);
  support_return_ = true;
  open_window(build_support_bundle_window(result, language(), config_.open_folder, window_position(kSupportWindow)));
}

void GameApp::open_next_mod_dialog() {
  if (!desk_ || mod_dialogs_.empty()) return;
  auto state = std::make_shared<ModDialogState>();
  state->dialog = std::move(mod_dialogs_.front());
  mod_dialogs_.pop_front();
  VLK_LOG_INFO("mods", "dialog {} of mod '{}' shown", state->dialog.id, state->dialog.mod);
  ModalWindow window = build_mod_dialog_window(state, language(), window_position(mod_dialog_size(state->dialog)));
  window.on_closed = [this, state] { finish_mod_dialog(*state); };
  shown_mod_dialog_ = std::move(state);
  open_window(std::move(window));
}

void GameApp::finish_mod_dialog(ModDialogState& state) {
  // A dialog dropped with its game (or put back by a desktop rebuild) answers nothing.
  if (shown_mod_dialog_.get() != &state) return;
  const std::shared_ptr<ModDialogState> keep = std::exchange(shown_mod_dialog_, nullptr);
  const scripting::UiDialog& dialog = state.dialog;
  const bool cancelled = state.chosen.empty();
  const std::string button = cancelled ? mod_dialog_cancel_button(dialog) : state.chosen;
  std::vector<std::pair<std::string, std::int64_t>> values;
  values.reserve(dialog.fields.size());
  for (const scripting::UiDialogField& field : dialog.fields) values.emplace_back(field.id, field.value);
  scripting::ModsUi* ui = mods_ui();
  if (ui == nullptr) {
    VLK_LOG_WARN("mods", "dialog {} of mod '{}' closed without a ui context", dialog.id, dialog.mod);
    return;
  }
  VLK_LOG_INFO("mods", "dialog {} of mod '{}' closed with '{}'{}", dialog.id, dialog.mod,
               log::untrusted(button, kModTextLimit), cancelled ? " (cancelled)" : "");
  (void)ui->close_dialog(dialog.id, button, values);
  queue_mod_messages();
}

}  // namespace vlk::app
