// The map screen's entry for a game that was just started or loaded, and the picked map view.
#include <vlk/app/game_app.hpp>

#include <algorithm>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/tools/building_tools.hpp>
#include <vlk/app/windows/level_peek.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/currency.hpp>

namespace vlk::app {

// Carries over each view's step from the previous screen and takes the rest of the view state from
// the session. Windows, dialogs and notes left from the previous game are dropped before the new
// session's events are handled, so what those events set up is not wiped again.
void GameApp::enter_map_screen() {
  screen_ = Screen::map;
  flow_.has_game = true;
  lower_project_ = false;
  update_menu_items();
  const GameSession::MapWindows m = session_->map_windows();
  for (std::size_t i = 0; i < 2; ++i) {
    const std::int32_t step = views_[i].step;
    views_[i] = m.views[i];
    views_[i].step = step;
  }
  // The third view has no counterpart in the session's map windows, so it is rebuilt from defaults
  // and only its step survives.
  const std::int32_t step2 = views_[2].step;
  views_[2] = MapWindowView{};
  views_[2].level = 15;
  views_[2].step = step2;
  dual_ = m.dual;
  triple_ = false;
  split_ = m.split;
  tools::set_building_choices(session_->tool_choices());
  sats_ = {};
  overviews_current_at_.reset();
  kept_overview_.reset();
  // A new game hears its view level afresh.
  synced_view_level_ = -1;
  fast_forward_ = false;
  camera_ = session_->start_camera();
  zoom_level_ = ui::MapZoom{views_[0].zoom, 1};
  scroller_.set_magnify(1);
  pacer_.reset();
  full_redraw_ = true;
  return_to_title_ = false;
  saved_ticks_ = session_->ticks();
  drawn_hour_ = 0xFFFF;
  if (picture_show_->is_open() && desk_) close_picture_show();
  mod_dialogs_.clear();
  shown_mod_dialog_.reset();
  game_windows_.drop();
  level_peek_.reset();
  quick_note_.reset();
  view_cut_ = 0;
  palette_override_.reset();
  if (intro_due_) {
    // Cleared before the call, so a later entry does not queue the intro a second time.
    intro_due_ = false;
    queue_intro();
  }
  handle_events(session_->take_events());
  const sim::GameState& st = session_->state();
  audio_->set_speed(settings_.speed);
  audio_->set_edition_rules(sim::currency_rules(session_->rules().params.currency));
  audio_->game_started(st, system_state_.music_mode != 0);
  // Cash is held in units of ten DM: a stored 500 is logged as 5000 DM.
  VLK_LOG_INFO("app", "map screen: '{}' {:03}-{:02}-{:02} {:02}:00, cash {} DM, view at cell ({}, {})",
               formats::game_name_to_utf8(session_->name()), st.year, st.month, st.day, st.hour, st.cash * 10,
               camera_.cell_x, camera_.cell_y);
  session_->notify_mod_ui(scripting::UiEvent::screen_opened, "map");
}

// Without the dual view the answer is 0, and in the classic one it is 1 whatever pick_ holds.
// Otherwise pick_ is limited to the views that are open: 2 gives 2 with the triple view and 1
// without it.
int GameApp::pick_window() const {
  if (!dual_) return 0;
  if (classic()) return 1;
  if (pick_ < 0) return 0;
  return std::min(pick_, triple_ ? 2 : 1);
}

// Follows the same order of cases as pick_window, so the two must change together. The single view
// takes map_viewport() instead of window 0.
std::optional<render::MapViewport> GameApp::pick_viewport() const {
  if (!dual_) return map_viewport();
  if (classic()) return window_viewport(1);
  if (pick_ <= 0) return window_viewport(0);
  return window_viewport(std::min(pick_, triple_ ? 2 : 1));
}

}  // namespace vlk::app
