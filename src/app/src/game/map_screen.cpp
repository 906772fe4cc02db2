// The map screen's frame and the road of every input code on it: which layer owns the frame,
// at most eight polls a phase, a tool button that opens on release, the offer of each code to
// the open windows and tools, the application's own dispatch of what nobody took, scripted
// presses, keyboard shortcuts, and the work after the input (scrolling, ticks, clock, redraw).
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <utility>

#include <vlk/app/insights/insight_window.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/building_tool.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/texts/keymap.hpp>

namespace vlk::app {

namespace {
// Caps each input loop of a frame, so that a run of waiting codes cannot hold back the ticks and
// drawing that follow the loops.
constexpr int kPollsPerPhase = 8;
constexpr std::uint16_t kFirstToolCode = 256;
constexpr std::uint16_t kLastToolCode = 283;
constexpr int kNewsSpeaker = 35;
constexpr std::int64_t kQuickNoteFrameUs = 100'000;

// Both ends belong to the range: 256 and 283 are tool codes, 255 and 284 are not.
bool is_tool_code(std::uint16_t code) { return code >= kFirstToolCode && code <= kLastToolCode; }
}  // namespace

// A covered menu counts as idle although it is still in its menu state: it must not compete for
// input with the window over it. Once no layer owns the input, update_map_screen uncovers it.
bool GameApp::flow_idle() const {
  const auto state = flow_.state();
  return state == ui::TitleFlow::State::closed || (state == ui::TitleFlow::State::menu && flow_.covered());
}

// Each open layer brings the stamp of its topmost window, and the highest stamp wins. With side at
// 5, host at 5 and game at 7, side is taken first, host fails to beat it on the equal stamp, and
// game then replaces it.
GameApp::InputLayer GameApp::input_layer() const {
  InputLayer top = InputLayer::none;
  std::uint64_t highest = 0;
  // On equal stamps the kind asked first wins.
  const auto consider = [&](bool open, InputLayer layer, std::uint64_t stamp) {
    // The test for none lets the first open layer in even with a stamp of 0; comparing stamps
    // alone would turn it away, as 0 <= 0.
    if (!open || (top != InputLayer::none && stamp <= highest)) return;
    top = layer;
    highest = stamp;
  };
  consider(side_window_open(), InputLayer::side, side_stamp_);
  consider(!flow_idle(), InputLayer::flow, flow_.top_stamp());
  consider(windows_.is_open(), InputLayer::host, windows_.stamp());
  consider(game_windows_.modal_open(), InputLayer::game, game_windows_.modal_stamp());
  return top;
}

ui::ClockTime GameApp::clock_time() const {
  if (!session_) return ui::ClockTime{0, 1, 1, 1, 0};
  const sim::GameState& s = session_->state();
  return ui::ClockTime{s.weekday % 7, s.day, s.month, s.year, s.hour};
}

// The list holds pointers into map_hits_ and whatever the windows hand over, so it is good only
// until either changes. Build it anew after handling a code and do not keep it.
WindowContext::TableList GameApp::map_table_list() const {
  WindowContext::TableList tables;
  game_windows_.collect_tables(tables);
  for (const ui::HitTable& t : map_hits_) tables.push_back(&t);
  return tables;
}

// The order matters: the left panel notes a code even when it is then refused, a refusal in
// learning mode comes before any window sees the code, and dispatch gets only what the windows
// left.
void GameApp::handle_code(std::uint16_t code) {
  note_left_panel_event(code);
  if (learning_refuses(code)) return;
  if (game_windows_.offer(window_context(), code)) return;
  dispatch(code);
}

// At most one layer is served per frame. A frame that returns for a notice, the title flow, a host
// window or a game window does not reach after_input, so the scroller, the ticks and the clock are
// not run from here meanwhile.
void GameApp::update_map_screen(std::int64_t elapsed_us, bool mouse_inside) {
  if (full_redraw_) draw_full_map_screen();
  update_pick_view();
  update_overlay_legend();
  if (quick_note_) {
    // A frame counts at most a tenth of a second, so that a long frame (the quick save itself on a
    // slow disk, a stalled window) does not use the note's time up before the player has seen it.
    quick_note_left_us_ -= std::clamp<std::int64_t>(elapsed_us, 0, kQuickNoteFrameUs);
    if (quick_note_left_us_ <= 0) hide_quick_note();
  }
  reopen_settings_page();
  reopen_kept_windows();
  // release_tool_click is not called while a modal window is open, so it would miss the release. A
  // tool left armed could then open after the window closes, merely because the pointer rests on
  // its cell.
  if (modal_open()) armed_tool_ = 0;
  if (picture_show_->is_open() && update_picture_show(elapsed_us)) return;
  // The queued notices come first, one at a time, over whatever is open.
  if (show_queued_notice()) return;
  // The window on top alone takes the input; none under it reacts.
  const InputLayer top = input_layer();
  if (top == InputLayer::flow) {
    flow_.update(*desk_);
    return;
  }
  if (top == InputLayer::host) {
    windows_.update(*desk_);
    return;
  }
  if (top == InputLayer::game) {
    for (int i = 0; i < kPollsPerPhase; ++i) {
      // Asked again before every round, because an update may queue a notice, close the window or
      // bring another layer to the top; the remaining rounds must not go to a window that no
      // longer owns the input.
      if (!notices_.empty() || input_layer() != InputLayer::game) break;
      game_windows_.update(window_context());
    }
    const bool modal_remains = game_windows_.modal_open();
    // The pending action waits until the last modal game window has gone, and then takes the rest
    // of the frame.
    if (!modal_remains && pending_ != Pending::none) {
      window_closed();
      return;
    }
    // This path returns before after_input, so a map left dirty by the window is painted here.
    if (!modal_remains && map_dirty_ && !modal_open()) redraw_map_view();
    // The request is cleared whether or not it is carried out: one made while a modal window
    // remains is dropped, not kept for later. -1 means no request.
    const int tool = std::exchange(pending_info_tool_, -1);
    if (tool >= 0 && !modal_remains) open_info_tool(tool);
    return;
  }
  const bool back_to_title = return_to_title_;
  if (!back_to_title) {
    if (!mod_dialogs_.empty()) {
      open_next_mod_dialog();
      return;
    }
    if (flow_.covered() && flow_.state() == ui::TitleFlow::State::menu) {
      flow_.uncover();
      return;
    }
  }
  if (return_to_title_) {
    return_to_title_ = false;
    // The game's last saves and its recording are written on; what they report is no longer the
    // game's.
    game_gone();
    // The windows and mod dialogs refer to the session: they go first.
    drop_windows();
    mod_dialogs_.clear();
    session_.reset();
    enter_title_screen();
    // The exchange empties pending_video_ before playing, so the videos start once, and over the
    // title screen already entered.
    if (pending_video_) play_videos(*std::exchange(pending_video_, std::nullopt));
    return;
  }

  // Fast-forward input: any code raises the multiplier, Escape ends the mode.
  if (fast_forward_) {
    // The session can end the mode by itself. The table below is then empty and the loop does not
    // run.
    if (!session_ || !session_->state().fast_forward) end_fast_forward();
    const ui::HitTable table = fast_forward_ ? fast_forward_hits() : ui::HitTable{};
    const ui::HitTable* tables[] = {&table};
    for (int i = 0; i < kPollsPerPhase && fast_forward_; ++i) {
      if (modal_open()) return after_input(elapsed_us, mouse_inside);
      ui::PollArgs args;
      args.report_on_press = true;
      args.fast_forward = true;
      args.any_left_click = !classic();
      if (table.size() > 1) args.tables = tables;
      const ui::PollResult r = desk_->poll(args);
      if (r.code == ui::kCodeEsc) {
        end_fast_forward();
      } else if (r.code != 0) {
        raise_turbo();
      }
    }
  }
  // This is deliberately not an else: when the mode ends above, the map is polled in the same
  // frame. If Escape arrives on the eighth poll there, up to eight more follow here.
  if (!fast_forward_) {
    // split_drag_ is asked as well as dual_, so that a drag still running when the dual view goes
    // off gets its call and is ended. The call stands before the polls because a drag starts only
    // on a press still pending.
    if (!modal_open() && (dual_ || split_drag_)) split_drag(map_table_list());
    for (int i = 0; i < kPollsPerPhase && !fast_forward_ && !modal_open(); ++i) {
      // A right click handled here uses up one of the eight rounds without a poll.
      if (right_click_on_picture_button()) {
        cycle_picture_mode();
        continue;
      }
      const WindowContext::TableList tables = map_table_list();
      ui::PollArgs args;
      args.report_on_press = true;
      args.tables = tables;
      const ui::PollResult r = desk_->poll(args);
      if (r.map_scroll && scroller_.scroll_code(camera_, *r.map_scroll, bounds())) map_dirty_ = true;
      const std::uint16_t code = release_tool_click(r);
      if (code != 0) handle_code(code);
    }
  }
  after_input(elapsed_us, mouse_inside);
}

void GameApp::after_input(std::int64_t elapsed_us, bool mouse_inside) {
  if (modal_open()) {
    bar_drag_ = -1;
    return;
  }
  update_bar_drag();
  update_satellite_hover();
  // The scroller gets whole milliseconds: 16,667 microseconds become 16. The ticks below get the
  // full microseconds.
  if (scroller_.update(camera_, static_cast<std::int32_t>(elapsed_us / 1000), desk_->input().position(), mouse_inside,
                       canvas_.size(), bounds())) {
    map_dirty_ = true;
  }
  run_ticks(elapsed_us);
  if (!session_ || flow_.state() != ui::TitleFlow::State::closed || windows_.is_open()) return;
  const ui::ClockTime time = frame_state().time;
  const formats::BitmapFont* font = res_.ui.fonts.asc16s;
  // The clock is drawn only when the hour differs from the one last drawn. Cursor and hover
  // highlight are taken off the canvas first and put back afterwards, and the hour is remembered
  // only if a font was there to draw it.
  if (time.hour != drawn_hour_ && font != nullptr) {
    ui::CursorPause pause(*desk_);
    const bool hover = desk_->hover().suspend(desk_->canvas());
    ui::draw_status_clock(desk_->canvas(), *font, res_.clock_names, time, settings_.hour12, true, 0, layout_.clock_dx);
    desk_->hover().resume(desk_->canvas(), hover);
    drawn_hour_ = static_cast<std::uint16_t>(time.hour);
  }
  // A game window that opened during the ticks (the timer pause's banner, say) lies over the
  // map now: painting the map again would hide it while it waits for the player.
  if (game_windows_.modal_open()) return;
  if (any_overlay_active() && refresh_overlays()) {
    map_dirty_ = true;
    // With a replay open the painting waits for the check of its text lines below, so that one
    // redraw serves both changes.
    if (!replay_open()) {
      redraw_map_view();
      return;
    }
  }
  if (replay_open()) {
    std::string hud;
    for (const auto& line : replay_hud_lines()) hud += line.first + "\n";
    if (hud != replay_hud_drawn_) {
      replay_hud_drawn_ = std::move(hud);
      map_dirty_ = true;
    }
  }
  if (map_dirty_ || session_->ticks() != drawn_ticks_) redraw_map_view();
}

// Turns a press on a tool cell into a code on release. Code 260 with the button held is armed and
// gives 0; when a later poll finds the button up, 260 is returned if the pointer is on cell 260,
// otherwise that poll's own code.
std::uint16_t GameApp::release_tool_click(const ui::PollResult& poll) {
  std::uint16_t armed = 0;
  std::uint16_t fallback = 0;
  const bool left_down = desk_->input().left_down();
  if (is_tool_code(poll.code)) {
    armed_tool_ = poll.code;
    // If the button is already up at the poll that reports the press, the release is judged at
    // once by the hover test below.
    if (left_down) return 0;
    armed = poll.code;
  } else {
    if (armed_tool_ == 0) return poll.code;
    armed = armed_tool_;
    fallback = poll.code;
    // While the button is held, other codes pass through and the tool stays armed.
    if (left_down) return poll.code;
  }
  armed_tool_ = 0;
  if (poll.hover && poll.hover->id == armed) {
    VLK_LOG_TRACE("app", "tool cell {:#x} released", armed);
    return armed;
  }
  VLK_LOG_DEBUG("app", "tool cell {:#x}: released off the cell, nothing opened", armed);
  return fallback;
}

void GameApp::dispatch(std::uint16_t code) {
  if (panel_event(code)) return;
  if (code == 136) {
    flow_.open_menu(*desk_);
    return;
  }
  // From the map's own polls 160 is a click on the map. press() takes 160 to 162 as list windows
  // instead, so a scripted 160 does not arrive here.
  if (code == 160) {
    const render::Point at = input().position();
    VLK_LOG_TRACE("app", "map click at {},{}", at.x, at.y);
    if (const WindowEntry* row = find_window(Trigger::map_click, 160)) open_registered(*row);
    return;
  }
  if (code == ui::kCodeEsc) {
    if (settings_.extras.right_click_closes_menu) close_last_submenu();
    return;
  }
  // This must stand before the search of the registry, which could otherwise open a left panel
  // window for these codes.
  if (settings_.quick_menu && code >= 128 && code <= 131) {
    VLK_LOG_TRACE("app", "left panel event {:#x} ignored (Symbolleiste on)", code);
    return;
  }
  if (code >= 137 && code <= 140) audio_->play_clip("TURNPAGE.VOC");
  // The triggers are searched in this order and the first row found wins, should a code be listed
  // under several.
  for (const Trigger trigger : {Trigger::bottom_bar, Trigger::left_panel, Trigger::tool}) {
    if (const WindowEntry* row = find_window(trigger, code)) {
      open_registered(*row);
      return;
    }
  }
  VLK_LOG_TRACE("app", "map screen event {:#x} ignored", code);
}

// True means the code is known here, not that its window opened; press() then does not pass it on
// to the map.
bool GameApp::press_extra(std::uint16_t code) {
  switch (code) {
    case 498:
      if (open_rules(RuleMode::fixes)) pin_rules_window();
      return true;
    case 499:
      open_help();
      return true;
    case 500:
      open_keybindings();
      return true;
    case 501:
      open_message_log();
      return true;
    case 503:
      open_insight(InsightKind::vehicles);
      return true;
    case 504:
      open_insight(InsightKind::stations);
      return true;
    case 505:
      open_insight(InsightKind::history);
      return true;
    case 506:
      open_replay_list();
      return true;
    default:
      return false;
  }
}

void GameApp::press(std::uint16_t code) {
  if (!desk_) return;
  VLK_LOG_INFO("app", "press {:#x}", code);
  // 167 is left out: on the title screen it does nothing, and on the map it goes to handle_code if
  // no modal window is open.
  const bool menu_item = code >= 163 && code <= 176 && code != 167;
  if (screen_ == Screen::title) {
    if (code >= 160 && code <= 162) {
      flow_.open_list(*desk_, code);
    } else if (menu_item) {
      on_menu_item(code);
    } else {
      press_extra(code);
    }
    return;
  }
  // A full draw still due is done first; left to the next frame, it would come after whatever this
  // press opens.
  if (full_redraw_) draw_full_map_screen();
  if (code >= 160 && code <= 162) {
    if (!flow_.menu_open() && !modal_open()) flow_.open_menu(*desk_);
    flow_.open_list(*desk_, code);
  } else if (menu_item) {
    on_menu_item(code);
  } else if (!press_extra(code) && !modal_open()) {
    // Scripted codes skip release_tool_click, so a tool opens at once, but learning mode can still
    // refuse them.
    handle_code(code);
  }
}

bool GameApp::typing() const {
  return !video_ && !form_ && game_windows_.top_name() == "text_input";
}

void GameApp::typed_text(std::string_view text) {
  if (!typing() || text.empty()) return;
  VLK_LOG_DEBUG("app", "typed text '{}'", log::untrusted(text, 64));
  (void)game_windows_.text(window_context(), text);
}

// The shortcuts are tried in order and the first that acts consumes the key. Where an opening call
// returns false the key goes on, at last to the input router.
void GameApp::key(const ui::KeyInput& key) {
  const bool video = video_ || form_;
  const bool typing = game_windows_.top_name() == "text_input";
  const bool plain_char = key.key == ui::Key::character;
  if (replay_open() && screen_ == Screen::map && !modal_open() && !video && replay_key(key)) return;
  if (!classic() && !replay_open() && !video && !modal_open()) {
    if (key_matches(KeyAction::quick_save, key)) {
      quick_save();
      return;
    }
    if (key_matches(KeyAction::quick_load, key)) {
      quick_load();
      return;
    }
  }
  if (!help_.is_open() && !keybind_.is_open() && !log_window_.is_open() && !classic()) {
    // A shortcut bound to a printable character must not fire while text is being typed, or that
    // character could not be entered; other keys still work there.
    if (key_matches(KeyAction::help, key) && !(plain_char && typing) && open_help()) return;
    if (!help_.is_open() && !keybind_.is_open() && !log_window_.is_open() && !insight_.is_open() &&
        key_matches(KeyAction::message_log, key) && !(plain_char && typing) && open_message_log()) {
      return;
    }
  }
  if (overlay_allowed() && !modal_open() && !typing && key_matches(KeyAction::map_overlay, key)) {
    cycle_overlay(overlay_view());
    return;
  }
  const bool side_windows = help_.is_open() || keybind_.is_open() || log_window_.is_open() || insight_.is_open();
  if (screen_ == Screen::map && !classic() && !typing && !video && !side_windows &&
      key_matches(KeyAction::info_menu, key)) {
    // The same key closes the info window. This is asked before modal_open(), which would
    // otherwise block the closing if the window itself counts as modal.
    if (game_windows_.top_name() == "info") {
      game_windows_.close_one(window_context(), "info");
      return;
    }
    if (!modal_open() && open_info_menu()) return;
  }
  if (screen_ == Screen::map && !modal_open() && !typing && !classic() && !video) {
    for (const InsightKind kind : {InsightKind::vehicles, InsightKind::stations, InsightKind::history}) {
      if (key_matches(insight_key_action(kind), key) && open_insight(kind)) return;
    }
  }
  input().key(key);
}

bool GameApp::learning_refuses(std::uint16_t code) {
  if (!session_ || code == 0) return false;
  const int line = sim::learning_refusal(session_->rules().params.currency, session_->scenario(), code);
  if (line == 0) return false;
  VLK_LOG_DEBUG("app", "learning mode: event {:#x} refused with line {:#x}", code, line);
  queue_message(kNewsSpeaker, line, {}, false, std::nullopt);
  return true;
}

// Only queues a warning; the choice of the tool stands.
void GameApp::tool_chosen(int tool) {
  if (!session_ || session_->city() == nullptr) return;
  if (sim::city::low_cash_warning_due(*session_->city(), session_->state(), tool)) {
    queue_message(kAdvisor, 53, {}, false, std::nullopt);
  }
}

}  // namespace vlk::app
