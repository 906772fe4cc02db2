// The ticks of a running game: the pacing of each map-screen frame, one tick with the
// application's duties after it, the game speed and the fast-forward mode.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <chrono>

#include <vlk/app/pacing.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/map_panel.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/simulation.hpp>

namespace vlk::app {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

// Shares a frame's time among a watched replay, a pending pause and the game's own ticks, in that
// order of precedence. A frame that leaves early never reaches pacer_, so the time spent behind a
// modal window is not made up afterwards as a burst of ticks.
void GameApp::run_ticks(std::int64_t elapsed_us) {
  if (!session_ || modal_open() || return_to_title_) return;
  if (replay_open()) {
    auto_pause_pending_ = false;
    run_replay_ticks(elapsed_us);
    return;
  }
  if (auto_pause_pending_) {
    auto_pause_pending_ = false;
    VLK_LOG_INFO("app", "auto-pause after a message");
    open_pause_banner();
    return;
  }
  // The multiplier is counted in tenths, so 10 is the normal pace of x1.0.
  const int tenths = fast_forward_ ? turbo_tenths(turbo_step_) : 10;
  const std::uint32_t due = pacer_.advance(elapsed_us, settings_.speed, tenths, kMaxTicksPerFrame);
  const auto start = Clock::now();
  std::optional<Clock::time_point> deadline;
  // Only fast forward outside Classic has a time limit. Everywhere else the due ticks run however
  // long they take, unless one of them stops the loop.
  if (fast_forward_ && !classic()) deadline = start + tick_time_budget_;
  const std::uint32_t ran = run_due_ticks(due, deadline);
  if (ran < due && fast_forward_ && !classic()) {
    VLK_LOG_TRACE("app", "turbo x{}.{}: {} of {} ticks fit in the frame", tenths / 10, tenths % 10, ran, due);
  }
  times_.sim_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
}

// Returns how many ticks ran, including the one that stopped the loop: with due 5 and a notice
// left waiting by the third tick, the result is 3. The clock is read after a tick, so a frame with
// ticks due runs at least one even if its deadline has already passed.
std::uint32_t GameApp::run_due_ticks(std::uint32_t due, std::optional<std::chrono::steady_clock::time_point> deadline) {
  std::uint32_t done = 0;
  while (done != due) {
    ++done;
    if (!run_one_tick()) break;
    if (deadline && Clock::now() >= *deadline) break;
  }
  return done;
}

// Returns true only when another tick may follow in the same frame. A finished game, a vanished
// session, a programmed pause or a waiting notice each hold back the ticks still due.
bool GameApp::run_one_tick() {
  const sim::GameState& before = session_->state();
  // Month, day and hour are copied before the tick, because they are compared with the state after
  // it to find out which of them has turned.
  const auto month = before.month;
  const auto day = before.day;
  const auto hour = before.hour;
  const sim::Outcome outcome = session_->tick();
  const sim::GameState& state = session_->state();
  audio_->on_tick(state);
  if (state.month != month && !classic() && autosave_due(settings_.autosave, state.month)) autosave();
  if (!game_windows_.empty() && desk_) {
    if (state.hour != hour) game_windows_.hour(window_context());
    if (state.day != day) game_windows_.day(window_context());
  }
  const sim::Events events = session_ ? session_->take_events() : sim::Events{};
  if (!events.empty()) handle_events(events);
  queue_mod_messages();
  if (outcome != sim::Outcome::running) {
    // Stays -1 when no game_lost event came with the outcome, as after a win.
    std::int32_t reason = -1;
    for (const sim::Event& e : events) {
      if (e.kind == sim::EventKind::game_lost) reason = e.b;
    }
    end_game(outcome == sim::Outcome::won, reason);
    return false;
  }
  // The calls above may have dropped the session, so it is tested before the state is fetched
  // anew; the earlier reference must not be used from here on.
  if (!session_) return false;
  const sim::GameState& now = session_->state();
  if (system_state_.pause.due(now.year, now.month, now.day)) {
    VLK_LOG_INFO("app", "programmed pause reached at {:03}-{:02}-{:02}", now.year, now.month, now.day);
    system_state_.pause.on = false;
    open_pause_banner();
    return false;
  }
  return notices_.empty();
}

void GameApp::open_pause_banner() {
  // The banner is drawn over the map as it stands after the last tick, which is painted first:
  // while a game window holds the game, the frame does not paint the map over it again.
  if (desk_ && session_ && (map_dirty_ || session_->ticks() != drawn_ticks_)) redraw_map_view();
  open_game_window("pause_banner");
}

void GameApp::set_speed(int speed) {
  settings_.speed = clamp_speed(speed);
  VLK_LOG_INFO("app", "game speed {}", settings_.speed);
}

// Puts the player's speed aside and runs at kMaxSpeed until end_fast_forward brings it back. The
// guard matters: a second start would save kMaxSpeed as the player's own speed.
void GameApp::start_fast_forward() {
  if (fast_forward_ || !session_) return;
  fast_forward_ = true;
  turbo_step_ = 0;
  fast_forward_speed_ = settings_.speed;
  window_context().issue(sim::cmd::SetFastForward{true});
  settings_.speed = kMaxSpeed;
  VLK_LOG_INFO("app", "SCHNELLGANG on (speed {} -> {})", fast_forward_speed_, settings_.speed);
  clear_satellite_hover();
  if (const WindowEntry* row = find_window("fast_forward_banner")) open_registered(*row);
  if (desk_) desk_->hide_cursor();
}

// Also works without a session or a desk: the flag, the turbo step and the speed are put back
// first, and the command and the banner are handled only where they still exist.
void GameApp::end_fast_forward() {
  if (!fast_forward_) return;
  fast_forward_ = false;
  turbo_step_ = 0;
  settings_.speed = fast_forward_speed_;
  if (session_ && session_->state().fast_forward) window_context().issue(sim::cmd::SetFastForward{false});
  VLK_LOG_INFO("app", "SCHNELLGANG off (speed {})", settings_.speed);
  if (desk_ && window_ctx_) {
    game_windows_.close(window_context(), "fast_forward_banner");
    desk_->show_cursor();
  }
  map_dirty_ = true;
}

void GameApp::raise_turbo() {
  if (!fast_forward_ || classic()) return;
  // The step climbs by one and stops at 5: 0 gives 1, 4 gives 5, and 5 gives 5 again, which the
  // next test takes as no change.
  const int next = std::min(turbo_step_, 4) + 1;
  if (next == turbo_step_) {
    VLK_LOG_DEBUG("app", "SCHNELLGANG: already at {}", turbo_label(turbo_step_));
    return;
  }
  turbo_step_ = next;
  VLK_LOG_DEBUG("app", "SCHNELLGANG: time multiplier {} ({} tenths)", turbo_label(next), turbo_tenths(next));
  if (const WindowEntry* row = find_window("fast_forward_banner")) open_registered(*row);
}

// Collects the entries of the map tables that stay clickable during fast forward, namely those of
// kind 1 or 2 that decode to panel button 156. Classic gets none of them.
ui::HitTable GameApp::fast_forward_hits() const {
  ui::HitTable out;
  if (!classic()) {
    for (const ui::HitTable& table : map_hits_) {
      for (const ui::HitEntry& e : table) {
        if (e.kind == 0) break;
        if (e.kind != 1 && e.kind != 2) continue;
        const auto action = decode_panel_event(static_cast<std::uint16_t>(e.id), dual_, triple_);
        if (action && action->kind == PanelAction::Kind::button && action->arg == 156) out.push_back(e);
      }
    }
  }
  // An empty entry closes the table, since readers stop at kind 0 as the loop above does.
  out.push_back(ui::HitEntry{});
  return out;
}

}  // namespace vlk::app
