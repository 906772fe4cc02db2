// Playing a game script: the step queue, input steps turned into platform events, and the control
// steps (waits, speed, event codes, windows, pictures, save slots, the cash mark).
#include <exception>
#include <utility>

#include <vlk/app/display_settings.hpp>
#include <vlk/app/game_app.hpp>
#include <vlk/app/game_script.hpp>
#include <vlk/app/game_script_host.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

#include "game_script/script_fields.hpp"
#include "game_script/script_game.hpp"

namespace vlk::app {

using game_script::Fields;
using game_script::Modifier;
using save::Json;

namespace {

// Script text in log lines is escaped; this is the longest piece kept of one.
constexpr std::size_t kLogTextLimit = 4096;

// Packs the date into one number so that a change of day, month or year shows up in a single
// comparison: 7 March 1900 becomes 0x076C0307. The keys are only compared for being equal.
std::uint32_t day_key(const sim::GameState& s) {
  return (std::uint32_t{s.year} << 16) | (std::uint32_t{s.month} << 8) | std::uint32_t{s.day};
}

// The caller passes the modifier mask as it stands at this moment, since nothing here tracks which
// keys are down.
platform::KeyEvent key_event(bool down, game_script::KeyCode key, std::uint16_t mods) {
  platform::KeyEvent e;
  e.down = down;
  e.repeat = false;
  e.scancode = key.scancode;
  e.keycode = key.keycode;
  e.mods = mods;
  return e;
}

platform::MouseMotionEvent motion(game_script::WindowPoint at) {
  platform::MouseMotionEvent e;
  e.x = static_cast<float>(at.x);
  e.y = static_cast<float>(at.y);
  return e;
}

// The click count is fixed at 1, so two click steps in a row are sent as two single clicks.
platform::MouseButtonEvent button_event(bool down, platform::MouseButton button, game_script::WindowPoint at) {
  platform::MouseButtonEvent e;
  e.down = down;
  e.button = button;
  e.clicks = 1;
  e.x = static_cast<float>(at.x);
  e.y = static_cast<float>(at.y);
  return e;
}

// Names must match exactly, lower case included. No value makes mouse_step fail the step before it
// queues anything.
std::optional<platform::MouseButton> button_of(std::string_view name) {
  if (name == "left") return platform::MouseButton::left;
  if (name == "middle") return platform::MouseButton::middle;
  if (name == "right") return platform::MouseButton::right;
  return std::nullopt;
}

std::string blocked_wait_text(std::uint32_t days, std::string_view blocker) {
  return fmt::format("wait_days: {} day(s) still to go, but the game date cannot advance: {}", days, blocker);
}

// A read position as a canvas pixel: a pixel as given, a cell converted through its view.
std::string position_pixel(const GameApp& app, const game_script::Position& p, render::Point& pixel, bool* visible) {
  if (!p.cell) {
    pixel = {static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)};
    if (visible != nullptr) *visible = true;
    return {};
  }
  return game_script::cell_to_canvas(app, p.x, p.y, p.level, p.view, pixel, visible);
}

}  // namespace

GameScriptRunner::GameScriptRunner(GameScript script, GameApp& app, GameScriptHost& host)
    : script_(std::move(script)), app_(app), host_(host) {}

// Runs the script until something has to wait for a frame. The order of the checks matters: a
// pending wait comes first, then queued actions, then the next step, so a step starts only when
// all that the one before it queued has been injected and waited for. Waits are counted down in
// frame_done, so pump must alternate with it or the script stands still.
GameScriptRunner::State GameScriptRunner::pump() {
  while (state_ == State::running) {
    if (wait_frames_ != 0 || days_left_ != 0 || !log_text_.empty()) return State::running;
    if (!actions_.empty()) {
      Action action = std::move(actions_.front());
      actions_.pop_front();
      // An action without an event is a plain pause. With 0 frames the loop goes straight on to
      // the next action, which then lands in the same frame.
      if (action.event) host_.inject(*action.event);
      wait_frames_ = action.frames;
      continue;
    }
    if (next_ < script_.steps.size()) {
      const GameScriptStep& step = script_.steps[next_];
      // Advanced before the step runs, so next_ - 1 names the current step while its waits and
      // queued actions are pending. The failure paths in frame_done, wait_log_frame and interrupt
      // rely on this.
      ++next_;
      VLK_LOG_INFO("game_script", "{}:{}: {}", log::untrusted(script_.name, kLogTextLimit), step.line,
                   log::untrusted(step.json.dump(false), kLogTextLimit));
      std::string text;
      // An exception derived from std::exception becomes an ordinary step failure with its line
      // number, instead of leaving pump.
      try {
        text = run_step(step);
      } catch (const std::exception& e) {
        text = fmt::format("exception: {}", e.what());
      }
      // fail changes state_, so the loop ends at the continue and no further step is read.
      if (!text.empty()) fail(step, text);
      continue;
    }
    state_ = State::done;
    VLK_LOG_INFO("game_script", "{}: all {} steps ran", log::untrusted(script_.name, kLogTextLimit),
                 script_.steps.size());
    return state_;
  }
  return state_;
}

// Counts one finished frame against whichever wait is pending: the frame pause, the log wait or
// the day wait. The day wait ends well when enough date changes were seen, and fails when the date
// is held or the frame limit is passed.
void GameScriptRunner::frame_done() {
  if (wait_frames_ > 0) --wait_frames_;
  if (!log_text_.empty()) wait_log_frame();
  if (days_left_ == 0) return;
  const GameSession* session = app_.session();
  // Without a session there is no date left to watch, so the wait is dropped without failing and
  // the next step decides whether it needs a game.
  if (session == nullptr) {
    days_left_ = 0;
    return;
  }
  const std::uint32_t key = day_key(session->state());
  // One change of date counts as one day, however far the date moved since the last frame.
  if (key != last_date_) {
    last_date_ = key;
    --days_left_;
    if (days_left_ == 0) return;
  }
  // Nothing of the script acts while it waits, so whatever holds the date still now holds it for
  // good: the wait fails at once instead of spinning for hours.
  if (const std::string blocker = app_.date_blocker(); !blocker.empty()) {
    // The state check keeps an earlier error: interrupt may have failed the script while
    // days_left_ was still set, and fail would overwrite error_.
    if (state_ == State::running && next_ > 0) fail(script_.steps[next_ - 1], blocked_wait_text(days_left_, blocker));
    days_left_ = 0;
    return;
  }
  // Counted from the start of the step and not reset when a day passes, so kDayWaitFrames limits
  // the whole wait, however many days it asks for.
  ++days_frames_;
  if (days_frames_ <= kDayWaitFrames) return;
  if (state_ == State::running && next_ > 0) {
    fail(script_.steps[next_ - 1], fmt::format("wait_days: {} day(s) still to go after {} frames (speed {})", days_left_,
                                               kDayWaitFrames, app_.settings().speed));
  }
  days_left_ = 0;
}

// Looks for the awaited text in the lines logged since the last look. A non-empty log_text_ is
// what marks this wait as pending, so clearing it is what lets pump go on.
void GameScriptRunner::wait_log_frame() {
  // The count is taken before the lines are read. A line logged in between may be looked at twice,
  // but taking the count afterwards could skip it.
  const std::uint64_t logged = log::lines_logged();
  for (const std::string& line : log::recent_lines_after(log_seen_)) {
    if (line.find(log_text_) != std::string::npos) {
      log_text_.clear();
      return;
    }
  }
  log_seen_ = logged;
  ++log_frames_;
  if (log_frames_ <= kLogWaitFrames) return;
  if (state_ == State::running && next_ > 0) {
    fail(script_.steps[next_ - 1],
         fmt::format("wait_log: no line with \"{}\" after {} frames", log_text_, kLogWaitFrames));
  }
  // Cleared only now because the message above quotes the text.
  log_text_.clear();
}

// Ends a running script from outside, with the reason reported against the current step. A script
// that is already done or failed keeps its result, and one without steps counts as done, since
// there is no step to blame.
void GameScriptRunner::interrupt(std::string_view reason) {
  if (state_ != State::running) return;
  if (script_.steps.empty()) {
    state_ = State::done;
    return;
  }
  // With next_ still 0 no step has started, so the first one is named.
  fail(script_.steps[next_ == 0 ? 0 : next_ - 1], reason);
}

// Builds the message as name, line and text, such as "demo:12: ...", and stops the script through
// state_. It replaces any earlier error_, which is why the callers outside pump check for the
// running state first.
void GameScriptRunner::fail(const GameScriptStep& step, std::string_view text) {
  error_ = fmt::format("{}:{}: {}", script_.name, step.line, text);
  state_ = State::failed;
  // The text quotes the script's names and values.
  VLK_LOG_ERROR("game_script", "{}", log::untrusted(error_, kLogTextLimit));
}

// Carries out or queues one step and returns an empty string on success, or the text pump hands to
// fail. Input steps only fill the action queue, while queries, checks and most control steps act
// at once.
std::string GameScriptRunner::run_step(const GameScriptStep& step) {
  Fields f(step.json);
  const std::string kind = f.text("do", "", true);
  // A step for one canvas size only (pixels of windows that stand elsewhere on another canvas):
  // on any other canvas it is skipped.
  if (const Json* canvas = f.raw("canvas")) {
    // A canvas value that is no string or does not parse fails the step; only a well-formed size
    // that differs from the current one skips it.
    const std::optional<render::Size> size =
        canvas->kind() == Json::Kind::string ? parse_size(canvas->as_string(), {1, 1}) : std::nullopt;
    if (!size) return std::string(game_script::kCanvasFormatText);
    const render::Size here = host_.mapping().where.logical;
    // Returning an empty text counts as success. The kind has not been looked at yet, so the other
    // fields of a skipped step go unchecked.
    if (*size != here) {
      VLK_LOG_INFO("game_script", "the step is for a canvas of {}x{}, this one is {}x{}: skipped", size->w, size->h,
                   here.w, here.h);
      return {};
    }
  }
  // The cell kinds share mouse_step with the plain ones. The start position is checked here, and
  // the cells_only flag makes mouse_step do the same check for the "to_" fields.
  if (kind == "click_cell" || kind == "drag_cells" || kind == "move_cell") {
    if (std::string e = game_script::cells_only_error(step.json, ""); !e.empty()) return e;
    const std::string_view plain = kind == "click_cell" ? "click" : (kind == "drag_cells" ? "drag" : "move");
    return mouse_step(f, plain, true);
  }
  if (kind == "key") return key_step(f);
  if (kind == "type") return type_step(f);
  if (kind == "click" || kind == "drag" || kind == "move") return mouse_step(f, kind, false);
  if (kind == "wheel") return wheel_step(f);
  if (kind == "query") return game_script::run_query(f, app_);
  // marked_cash_ is what the latest mark step stored, so a check against it needs that step
  // earlier in the script.
  if (kind == "expect") return game_script::run_expect(f, app_, marked_cash_);
  // Keep this list in step with control_step: its last branch has no test of its own, so a kind
  // added here without a branch there would run as a mark.
  if (kind == "frames" || kind == "wait_days" || kind == "wait_log" || kind == "speed" || kind == "press" || kind == "open_window" ||
      kind == "shot" || kind == "save" || kind == "load" || kind == "mark") {
    return control_step(f, kind);
  }
  return game_script::unknown_step_text(kind);
}

// The frames are waited after the event is injected, before the next action. Actions joined by 0
// frames reach the host within one pump call.
void GameScriptRunner::push(std::optional<platform::Event> event, std::uint32_t frames) {
  actions_.push_back(Action{std::move(event), frames});
}

// Each press reports the modifiers down so far, its own included: for Shift then Ctrl the first
// event carries the Shift bit and the second carries both. No frame passes between them, so the
// main event follows in the same frame.
void GameScriptRunner::press_modifiers(const std::vector<Modifier>& mods) {
  std::uint16_t held = 0;
  for (const Modifier& m : mods) {
    held = static_cast<std::uint16_t>(held | m.bit);
    push(key_event(true, m.key, held), 0);
  }
}

// Runs backwards, undoing press_modifiers: after Shift then Ctrl, Ctrl goes up first still
// reporting Shift, then Shift goes up reporting nothing. The loop tests i before lowering it
// because an unsigned index cannot go below 0, which also makes an empty list harmless.
void GameScriptRunner::release_modifiers(const std::vector<Modifier>& mods) {
  // Each release reports the modifiers listed before it, which are still held.
  for (std::size_t i = mods.size(); i-- > 0;) {
    std::uint16_t held = 0;
    for (std::size_t k = 0; k < i; ++k) held = static_cast<std::uint16_t>(held | mods[k].bit);
    push(key_event(false, mods[i].key, held), 0);
  }
}

// All fields are read and checked before the first push, so a rejected step leaves the queue as it
// was. A tap sends press and release, "down" sends the presses alone, and "up" sends just the
// key's release with the modifier mask.
std::string GameScriptRunner::key_step(Fields& f) {
  const std::string name = f.text("name", "", true);
  const std::string action = f.text("action", "tap", false);
  // Only a tap reads "held"; the other actions take 1, which passes the range check below.
  const std::int64_t held = action == "tap" ? f.integer("held", 1, false) : 1;
  const std::vector<Modifier> mods = game_script::modifiers(f);
  if (std::string e = f.finish(); !e.empty()) return e;
  if (held < 0 || held > game_script::kMaxHeldFrames) return std::string(game_script::kHeldRangeText);
  const std::optional<game_script::KeyCode> key = game_script::key_code(name);
  if (!key) return game_script::unknown_key_text(name);
  const std::uint16_t mask = game_script::mask_of(mods);
  if (action == "up") {
    push(key_event(false, *key, mask), 1);
    return {};
  }
  if (action != "tap" && action != "down") return game_script::unknown_action_text(action);
  press_modifiers(mods);
  // For a tap this is the number of frames the key stays down: 3 puts three frames between press
  // and release, 0 puts both in one frame.
  push(key_event(true, *key, mask), action == "tap" ? static_cast<std::uint32_t>(held) : 1U);
  if (action == "tap") {
    push(key_event(false, *key, mask), 0);
    release_modifiers(mods);
    // The releases above take no frame of their own, so this pause gives the app one frame to
    // handle them before the next step is read.
    push(std::nullopt, 1);
  }
  return {};
}

std::string GameScriptRunner::type_step(Fields& f) {
  const std::string text = f.text("text", "", true);
  if (std::string e = f.finish(); !e.empty()) return e;
  // As a keyboard types it: each character's key goes down (a capital with Shift held), the
  // character arrives as text in the same frame, and the key comes up in the next one. A character
  // without a key of its own (an umlaut, say) comes as text only.
  const std::vector<Modifier> shift{*game_script::modifier("shift")};
  // If both letters have keys, "Hi" takes three frames: Shift down, H down and the text "H"; then
  // H up, Shift up, i down and the text "i"; then i up with the closing pause.
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The first byte of a UTF-8 character tells its length, and cutting by it keeps the character
    // whole in one text event. An umlaut starting with 0xC3 takes 2 bytes, a euro sign starting
    // with 0xE2 takes 3.
    const std::size_t length = lead < 0x80 ? 1 : (lead >= 0xF0 ? 4 : (lead >= 0xE0 ? 3 : 2));
    const std::string piece = text.substr(i, length);
    i += length;
    // A character of several bytes gets the null character here, so it is neither taken for a
    // capital nor looked up as a key.
    const char c = length == 1 ? piece[0] : '\0';
    const bool capital = c >= 'A' && c <= 'Z';
    const std::optional<game_script::KeyCode> key =
        c == ' ' ? game_script::key_code("space") : (c != '\0' ? game_script::key_code(piece) : std::nullopt);
    if (!key) {
      push(platform::TextInputEvent{piece}, 1);
      continue;
    }
    // Shift is added for A to Z only; any other character that has a key is sent without it.
    const std::uint16_t mask = capital ? game_script::mask_of(shift) : 0;
    if (capital) press_modifiers(shift);
    push(key_event(true, *key, mask), 0);
    push(platform::TextInputEvent{piece}, 1);
    push(key_event(false, *key, mask), 0);
    if (capital) release_modifiers(shift);
  }
  // The last key-up carries no frame, so without this pause the next step would start in the same
  // frame. It is also all that an empty text queues.
  push(std::nullopt, 1);
  return {};
}

// Serves click, drag and move. Positions are resolved to canvas pixels, then to window pixels, and
// only then are events queued, so any error leaves the queue untouched. The points are fixed when
// the step starts: a view that scrolls during a drag does not shift the remaining path.
std::string GameScriptRunner::mouse_step(Fields& f, std::string_view kind, bool cells_only) {
  const bool drag = kind == "drag";
  game_script::PositionRead start = game_script::read_position(f, "");
  if (!start.error.empty()) return start.error;
  render::Point from{};
  if (start.position) {
    if (std::string e = position_pixel(app_, *start.position, from, nullptr); !e.empty()) return e;
  }
  std::optional<game_script::Position> end;
  render::Point to{};
  if (drag) {
    game_script::PositionRead read = game_script::read_position(f, "to_");
    if (!read.error.empty()) return read.error;
    end = read.position;
    bool visible = false;
    if (end) {
      if (std::string e = position_pixel(app_, *end, to, &visible); !e.empty()) return e;
    }
  }
  if (cells_only) {
    // Runs for every cell kind, so "to_" fields are checked on a click_cell or move_cell too.
    if (std::string e = game_script::cells_only_error(f.json(), "to_"); !e.empty()) return e;
  }
  const std::string button_name = f.text("button", "left", false);
  const std::int64_t steps = f.integer("steps", 4, false);
  const std::int64_t held = kind == "click" ? f.integer("held", 1, false) : 1;
  const std::vector<Modifier> mods = game_script::modifiers(f);
  if (std::string e = f.finish(); !e.empty()) return e;
  if (held < 0 || held > game_script::kMaxHeldFrames) return std::string(game_script::kHeldRangeText);
  if (!start.position) return std::string(game_script::kPositionMissingText);
  if (drag && !end) return std::string(game_script::kDragEndMissingText);
  // Checked for clicks and moves as well, although only a drag uses the value. The lower bound
  // also keeps the division in the drag loop away from zero.
  if (steps < 1 || steps > 1000) return std::string(game_script::kStepsRangeText);
  const std::optional<platform::MouseButton> button = button_of(button_name);
  if (!button) return game_script::unknown_button_text(button_name);

  game_script::WindowPoint a;
  if (std::string e = game_script::to_window(host_.mapping(), from, a); !e.empty()) return e;
  game_script::WindowPoint b;
  if (drag) {
    if (std::string e = game_script::to_window(host_.mapping(), to, b); !e.empty()) return e;
  }

  // Where the pointer goes in window pixels, for tests that play the same steps from outside.
  if (drag) {
    VLK_LOG_DEBUG("game_script", "{} from window pixel ({}, {}) to ({}, {}) in {} steps", kind, a.x, a.y, b.x, b.y,
                  steps);
  } else {
    VLK_LOG_DEBUG("game_script", "{} at window pixel ({}, {})", kind, a.x, a.y);
  }
  press_modifiers(mods);
  // The pointer arrives one frame before any button goes down, so the app has handled the motion
  // by the time of the press.
  push(motion(a), 1);
  if (kind == "click") {
    // A quick tap on a touchpad: with "held" 0 the press and its release arrive in one frame.
    push(button_event(true, *button, a), static_cast<std::uint32_t>(held));
    push(button_event(false, *button, a), 1);
  } else if (drag) {
    push(button_event(true, *button, a), 1);
    // Queues only the points between the ends. From x 100 to 200 in 4 steps these are 125, 150 and
    // 175, and the push after the loop adds 200 itself. With 1 step the loop is empty and the
    // pointer goes straight to the end.
    for (std::int64_t i = 1; i < steps; ++i) {
      // Worked out in 64 bits, since a distance times the step number could overflow 32. Each
      // point is computed from the start, so rounding does not add up along the path.
      const game_script::WindowPoint w{static_cast<std::int32_t>(a.x + (std::int64_t{b.x} - a.x) * i / steps),
                                       static_cast<std::int32_t>(a.y + (std::int64_t{b.y} - a.y) * i / steps)};
      push(motion(w), 1);
    }
    push(motion(b), 1);
    push(button_event(false, *button, b), 1);
  }
  release_modifiers(mods);
  return {};
}

// Moves the pointer to the spot first and turns the wheel one frame later, with the modifiers held
// across both.
std::string GameScriptRunner::wheel_step(Fields& f) {
  game_script::PositionRead read = game_script::read_position(f, "");
  if (!read.error.empty()) return read.error;
  render::Point pixel{};
  if (read.position) {
    if (std::string e = position_pixel(app_, *read.position, pixel, nullptr); !e.empty()) return e;
  }
  const std::int64_t dx = f.integer("dx", 0, false);
  const std::int64_t dy = f.integer("dy", 0, false);
  const std::vector<Modifier> mods = game_script::modifiers(f);
  if (std::string e = f.finish(); !e.empty()) return e;
  // Without a position the wheel turns at the middle of the canvas, such as (400, 300) on one of
  // 800 by 600.
  if (!read.position) {
    const render::Size canvas = host_.mapping().where.logical;
    pixel = {canvas.w / 2, canvas.h / 2};
  }
  game_script::WindowPoint at;
  if (std::string e = game_script::to_window(host_.mapping(), pixel, at); !e.empty()) return e;
  press_modifiers(mods);
  push(motion(at), 1);
  platform::MouseWheelEvent wheel;
  wheel.dx = static_cast<float>(dx);
  wheel.dy = static_cast<float>(dy);
  wheel.x = static_cast<float>(at.x);
  wheel.y = static_cast<float>(at.y);
  push(wheel, 1);
  release_modifiers(mods);
  return {};
}

// Handles the steps that send no input events. Waits leave their state in members that pump tests
// before going on; the others call the app or host directly, and several add a one-frame pause so
// that the next step sees the result.
std::string GameScriptRunner::control_step(Fields& f, std::string_view kind) {
  if (kind == "frames") {
    const std::int64_t n = f.integer("n", 0, true);
    if (std::string e = f.finish(); !e.empty()) return e;
    if (n < 0 || n > game_script::kMaxWaitFrames) return game_script::frames_range_text();
    if (n > 0) push(std::nullopt, static_cast<std::uint32_t>(n));
    return {};
  }
  if (kind == "wait_days") {
    const std::int64_t n = f.integer("n", 0, true);
    if (std::string e = f.finish(); !e.empty()) return e;
    if (n < 0 || n > 100000) return std::string(game_script::kDaysRangeText);
    const GameSession* session = app_.session();
    if (session == nullptr) return std::string(game_script::kNoGameText);
    // A wait of 0 days passes even while the date is held, because it needs no change of date.
    if (n > 0) {
      if (const std::string blocker = app_.date_blocker(); !blocker.empty()) {
        return blocked_wait_text(static_cast<std::uint32_t>(n), blocker);
      }
    }
    days_frames_ = 0;
    days_left_ = static_cast<std::uint32_t>(n);
    // Today is the baseline, so the first day counts when the date first changes. A wait of 2 days
    // begun on the 5th ends when the 7th is reached day by day.
    last_date_ = day_key(session->state());
    return {};
  }
  if (kind == "wait_log") {
    std::string text = f.text("text", "", true);
    if (std::string e = f.finish(); !e.empty()) return e;
    // An empty log_text_ means that no wait is pending, so an empty text would end the step at
    // once without waiting for a line.
    if (text.empty()) return "wait_log: \"text\" must not be empty";
    // The lines logged from here on: this step's own line, which quotes the text, came before.
    log_seen_ = log::lines_logged();
    log_frames_ = 0;
    log_text_ = std::move(text);
    return {};
  }
  if (kind == "speed") {
    const std::int64_t value = f.integer("value", 0, true);
    if (std::string e = f.finish(); !e.empty()) return e;
    if (value < 0 || value > 99) return std::string(game_script::kSpeedRangeText);
    app_.set_speed(static_cast<int>(value));
    return {};
  }
  if (kind == "press") {
    const std::int64_t code = f.integer("code", 0, true);
    if (std::string e = f.finish(); !e.empty()) return e;
    if (code < 1 || code > 65535) return std::string(game_script::kCodeRangeText);
    app_.press(static_cast<std::uint16_t>(code));
    push(std::nullopt, 1);
    return {};
  }
  if (kind == "open_window") {
    const std::string name = f.text("name", "", true);
    if (std::string e = f.finish(); !e.empty()) return e;
    if (!app_.open_game_window(name)) return fmt::format("window \"{}\" cannot be opened", name);
    push(std::nullopt, 1);
    return {};
  }
  if (kind == "shot") {
    const std::string file = f.text("file", "", true);
    const bool window = f.opt_flag("window").value_or(false);
    if (std::string e = f.finish(); !e.empty()) return e;
    // A path built from char8_t text is read as UTF-8 on every platform, while plain char would
    // use the system's own narrow encoding.
    const std::u8string path(file.begin(), file.end());
    // Whatever text the host returns becomes the step's result, so a non-empty one fails the step.
    return host_.shot(std::filesystem::path(path), window);
  }
  if (kind == "save" || kind == "load") {
    const std::int64_t slot = f.integer("slot", 0, true);
    if (std::string e = f.finish(); !e.empty()) return e;
    if (slot < 1 || slot > 40) return std::string(game_script::kSlotRangeText);
    // The range check above has already limited the slot to 1 to 40, so the cast loses nothing.
    const auto number = static_cast<unsigned>(slot);
    bool ok = false;
    if (kind == "save") {
      // The writer thread writes the save; the step waits until it is written and reported, so
      // that the next steps find the slot as saved whatever the disk's speed.
      ok = app_.save_slot(number, "");
      if (ok) {
        app_.finish_slot_saves(number);
        // An accepted request is not enough: the step succeeds only if the finished write is
        // reported as landed, and a missing report counts as a failure.
        ok = app_.last_save_landed().value_or(false);
      }
    } else {
      // The load waits for the slot's writes, whatever the disk's speed, and is carried out now or
      // refused: a script cannot answer the question a player would get, so the step fails where
      // the slot no longer holds what the script saved (its write failed), naming the failure.
      std::string failure;
      if (!app_.load_slot(number, &failure, SaveLoad::Answer::nobody)) {
        return fmt::format("load of slot {} failed: {}", slot, failure);
      }
      ok = true;
    }
    if (!ok) return fmt::format("{} of slot {} failed (see the log)", kind, slot);
    push(std::nullopt, 1);
    return {};
  }
  // "mark"
  if (std::string e = f.finish(); !e.empty()) return e;
  const GameSession* session = app_.session();
  if (session == nullptr) return std::string(game_script::kNoGameText);
  // The actions of earlier steps have all been injected and waited for by now, so this is the cash
  // after them. A later mark replaces the value.
  marked_cash_ = session->state().cash;
  return {};
}

}  // namespace vlk::app
