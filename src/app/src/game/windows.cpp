// The one door for opening windows: program-drawn modal windows through the window host, whose
// close continues in `window_closed` (the mods manager's follow-ups, a scheduled rules window, the
// way back to the title menu), and registered game windows on the window manager.
#include <vlk/app/game_app.hpp>

#include <array>
#include <utility>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/level_peek.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace {
// The left panel's submenus, of which the Modern canvas keeps one open at a time.
constexpr std::array<std::string_view, 3> kLeftSubmenus{"submenu_trains", "submenu_build", "submenu_project"};
}  // namespace

// Wraps the window's own on_closed so that window_closed runs right after it; what the callback
// schedules is therefore picked up by the same close. desk_ must be set on entry.
void GameApp::open_window(ModalWindow window) {
  auto own = std::move(window.on_closed);
  window.on_closed = [this, own = std::move(own)] {
    if (own) own();
    window_closed();
  };
  windows_.open(*desk_, std::move(window));
}

// Starts at most one follow-up per close. std::exchange clears a request before acting on it, so a
// window opened by the follow-up does not replay it when it closes. menu_return_ stays set through
// the early returns and waits for a later close.
void GameApp::window_closed() {
  if (mods_page_) close_mods();
  if (const int extras = std::exchange(pending_extras_, 0); extras != 0) {
    run_mod_extras(extras);
    return;
  }
  if (std::exchange(pending_support_, false) && desk_) {
    open_support_bundle();
    return;
  }
  if (std::exchange(support_return_, false)) {
    if (desk_) {
      open_mods();
      return;
    }
    // Without a desk the scheduled rules window is dropped, and the close ends here.
    if (std::exchange(pending_, Pending::none) != Pending::none) return;
  } else if (std::exchange(pending_, Pending::none) != Pending::none) {
    if (desk_) open_rules(pending_mode_);
    return;
  }
  if (menu_return_ && desk_) {
    menu_return_ = false;
    flow_.open_menu(*desk_);
  }
}

bool GameApp::open_registered(const WindowEntry& row) {
  if (!desk_) return false;
  if (row.trigger == Trigger::left_panel && !classic()) {
    // The window about to open is left out, so that asking for it does not first close it.
    for (const std::string_view name : kLeftSubmenus) {
      if (name != row.name) game_windows_.close_one(window_context(), name);
    }
  }
  hide_level_peek();
  return game_windows_.open(window_context(), row);
}

bool GameApp::open_game_window(std::string_view name) {
  if (!desk_) return false;
  if (on_map() && full_redraw_) draw_full_map_screen();
  const WindowEntry* row = find_window(name);
  if (row == nullptr) {
    VLK_LOG_ERROR("app", "window '{}' is not registered", log::untrusted(name, 64));
    return false;
  }
  const bool opened = open_registered(*row);
  // Mods hear of the window after it has really opened.
  if (opened && session_) {
    session_->notify_mod_ui(scripting::UiEvent::window_opened, name);
    queue_mod_messages();
  }
  return opened;
}

void GameApp::open_legacy_window(LegacyWindow window) {
  switch (window) {
    case LegacyWindow::bank:
      open_bank();
      break;
    case LegacyWindow::report:
      open_report();
      break;
    case LegacyWindow::info:
      close_flow();
      menu_return_ = false;
      open_info();
      break;
    // These two do not open a window here: they leave a request that window_closed turns into
    // open_rules when the current modal window closes.
    case LegacyWindow::rules_fixes:
    case LegacyWindow::rules_tweaks:
      pending_ = Pending::rules_from_info;
      pending_mode_ = window == LegacyWindow::rules_tweaks ? RuleMode::tweaks : RuleMode::fixes;
      break;
  }
}

// Leaves on_closed alone, since it holds the wrapper from open_window that leads to window_closed.
void GameApp::refresh_window(const ModalWindow& window) {
  if (!windows_.is_open()) return;
  ModalWindow& open = windows_.mutable_window();
  open.caption = window.caption;
  open.buttons = window.buttons;
  open.layout = window.layout;
}

void GameApp::hide_level_peek() {
  if (!level_peek_) return;
  // Closing needs the desk; without one the peek is just discarded.
  if (desk_) {
    const ui::CursorPause pause(*desk_);
    level_peek_->close(window_context());
  }
  level_peek_.reset();
}

}  // namespace vlk::app
