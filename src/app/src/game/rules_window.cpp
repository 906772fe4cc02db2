// The rules window in the application: which rules the rule page edits (a copy of the running
// game's, where each change becomes a rule change of the simulation and may be locked, or those
// of the next new game, which the settings keep), the program-drawn window around the rule
// window, and where every change is stored.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <limits>
#include <memory>
#include <optional>

#include <vlk/app/rules/rule_window.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/commands/command.hpp>
#include <vlk/sim/simulation.hpp>

namespace vlk::app {

namespace {

constexpr std::int32_t kRulesSaveId = 2007;
constexpr render::Rect kTitleArea{0, 0, 640, 480};
constexpr std::int32_t kRulesTop = 16;
constexpr std::int32_t kRulesBottomGap = 32;

WindowAction window_action(RuleWindow::Action action) {
  switch (action) {
    case RuleWindow::Action::keep:
      return WindowAction::keep;
    case RuleWindow::Action::redraw:
      return WindowAction::redraw;
    case RuleWindow::Action::close:
      return WindowAction::close;
  }
  // Reached only if the value is none of the three enumerators; the window then stays as it is.
  return WindowAction::keep;
}

}  // namespace

// Centres the window in the area, then limits only its height on the screen. A 400x300 window in
// the 640x480 title area of a 480-high canvas lands at (120, 90), as the lower limit is 480 - 300
// - 32 = 148.
render::Point rules_window_position(render::Rect area, render::Size size, std::int32_t canvas_height) {
  const std::int32_t x = area.x + (area.w - size.w) / 2;
  std::int32_t y = area.y + (area.h - size.h) / 2;
  y = std::min(y, canvas_height - size.h - kRulesBottomGap);
  // The top limit comes last so that it wins when both cannot hold: for a height of 440 the line
  // above gives 8, and this one puts the window at 16, into the bottom gap.
  y = std::max(y, kRulesTop);
  return {x, y};
}

// Without a desktop the page and its window are still built, but the result is false; true means
// that the rules window is the one now open.
bool GameApp::open_rules(RuleMode mode) {
  const bool running = on_map() && session_ != nullptr;
  sim::RuleOptions* options = &new_rules_;
  FixesProfile* profile = &new_fixes_profile_;
  if (running) {
    // The page edits this copy, never the session's rules; rules_remember() later finds the edits
    // by comparing the two.
    rules_view_ = session_->rules();
    options = &rules_view_;
    profile = nullptr;
  }
  // The window goes before the page it points at.
  rules_window_.reset();
  rules_page_ = std::make_unique<RulePage>(*options, language(), running, mode, profile,
                                           classic() ? nullptr : &settings_.extras);
  if (running) {
    rules_page_->set_lock_check([this](const sim::OptionInfo& info) -> std::optional<Text> {
      if (!session_) return std::nullopt;
      const sim::RuleOptions& current = session_->rules();
      if (!current.modern_construction) return Text::rule_lock_classic;
      // The lock is asked about a change, so the probe value has to differ from the present one: a
      // switch is flipped, a number goes to its minimum, or to its maximum if it is at the minimum
      // already. With a range of 0 to 10, 7 probes 0 and 0 probes 10. The command is only passed
      // to rule_lock() here.
      std::int32_t value = 0;
      if (info.is_switch()) {
        value = sim::option_flag(current, info) ? 0 : 1;
      } else {
        value = sim::option_number(current, info) == info.min ? info.max : info.min;
      }
      return rule_lock_text(session_->simulation().rule_lock(sim::cmd::make_set_rule(info.id, value)));
    });
  }
  rules_window_ = std::make_unique<RuleWindow>(*rules_page_);
  VLK_LOG_INFO("app", "{} page, {}", mode == RuleMode::tweaks ? "gameplay tweaks" : "bug fixes",
               running ? "running game (locked rules dimmed)" : "new game");
  if (!desk_) return false;
  open_window(rules_window());
  return windows_.is_open() && windows_.window().name == "rules";
}

// Needs rules_window_ and rules_page_ to exist. The callbacks reach them through this object at
// each call.
ModalWindow GameApp::rules_window() {
  const render::Size size = rules_window_->fit(canvas_.size());
  const render::Rect area = on_map() ? layout_.dialog_area : kTitleArea;
  const render::Point at = rules_window_position(area, size, canvas_.height());
  ModalWindow w;
  w.name = "rules";
  w.save_id = kRulesSaveId;
  w.rect = {at.x, at.y, size.w, size.h};
  w.caption = text(rules_page_->mode() == RuleMode::tweaks ? Text::gameplay_tweaks : Text::bug_fixes, language());
  w.draw_all = [this](render::Point origin) {
    const formats::Palette* colours = nullptr;
    if (!classic() && res_.palettes) {
      const PaletteChoice choice = palette();
      colours = res_.palettes(choice.file, choice.bank);
    }
    rules_window_->set_palette(colours);
    return rules_window_->draw(*desk_, desk_->window_defaults, origin);
  };
  w.on_click = [this](std::int32_t id) {
    // Copied before the click, since the page was given a pointer to these settings and may change
    // them in place.
    const Extras before = settings_.extras;
    const WindowAction action = window_action(rules_window_->click(id));
    rules_remember();
    // For a new game rules_remember() has already reported the settings as changed; for a running
    // game it handles only the rules, so a changed extra is reported here.
    if (rules_page_->read_only() && session_ && settings_.extras != before) settings_changed();
    return action;
  };
  w.on_hover = [this](std::int32_t id) { return window_action(rules_window_->hover(id)); };
  w.on_wheel = [this](int notches, render::Point) { return window_action(rules_window_->wheel(notches)); };
  w.on_key = [this](std::uint16_t code) { return window_action(rules_window_->key(code)); };
  w.on_poll = [this, at](ui::Desktop& desktop) { return window_action(rules_window_->track(desktop.input(), at)); };
  w.on_enter = [this] {
    if (!rules_page_->editing()) return false;
    rules_page_->finish_edit();
    rules_remember();
    return true;
  };
  // Unlike Enter, this does not call rules_remember(), as a cancelled edit leaves nothing to
  // store.
  w.on_escape = [this] {
    if (!rules_page_->editing()) return false;
    rules_page_->cancel_edit();
    VLK_LOG_INFO("app", "rule value edit cancelled");
    return true;
  };
  return w;
}

void GameApp::rules_remember() {
  if (!rules_page_) return;
  if (!rules_page_->read_only()) {
    settings_.rules = new_rules_;
    settings_.fixes_profile = new_fixes_profile_;
    settings_changed();
    return;
  }
  if (!session_) return;
  const sim::RuleOptions before = session_->rules();
  bool changed = false;
  for (const sim::OptionInfo& info : sim::option_catalogue()) {
    // Switches are read as 0 or 1 so that they compare like numbers: on in the view and off in the
    // game gives 1 against 0, and change_rule() is asked for 1.
    const std::int32_t wanted =
        info.is_switch() ? (sim::option_flag(rules_view_, info) ? 1 : 0) : sim::option_number(rules_view_, info);
    const std::int32_t held =
        info.is_switch() ? (sim::option_flag(before, info) ? 1 : 0) : sim::option_number(before, info);
    if (wanted == held) continue;
    if (session_->change_rule(info, wanted).reason == sim::cmd::Reason::none) changed = true;
  }
  // A refused change springs back in the window.
  rules_view_.fix = session_->rules().fix;
  rules_view_.tweak = session_->rules().tweak;
  // A rule can change without a tick passing, so an equal tick count would hide it; the largest
  // value matches no count a game reaches.
  if (changed) saved_ticks_ = std::numeric_limits<std::uint64_t>::max();
}

void GameApp::pin_rules_window() {
  // rules_window_ can outlast its time on screen, so the name tells whether the open window is
  // really this one.
  if (!rules_window_ || !desk_ || !windows_.is_open() || windows_.window().name != "rules") return;
  rules_window_->pin(1);
  windows_.redraw(*desk_);
}

// Wraps the existing page and rule window in a new modal window, so size, position and caption
// follow the present canvas and layout while the page is kept.
void GameApp::reopen_rules_window() {
  if (!rules_window_ || !desk_) return;
  open_window(rules_window());
}

}  // namespace vlk::app
