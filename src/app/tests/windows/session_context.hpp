#pragma once
// A window context over a real game session and a real desktop with the economy windows' window
// table (`ui::fixtures::game_fmt`): commands run at once on the session's simulation (journaled),
// and what a window asks of the screen, the sound and the application is recorded. Clicks go the
// player's way: queued at a hit box's canvas point and polled by the window manager.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/month_chart.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/app/windows/window_manager.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/ui/desktop.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/ui/numbers.hpp>

#include "../session/session_kit.hpp"
#include "test_context.hpp"

namespace vlk::app::test {

// The screen kit's desktop with the economy windows' table.
struct GameScreen {
  GameScreen() {
    kit.fmt = ui::fixtures::game_fmt();
    for (std::size_t i = 0; i < fb.pixels().size(); ++i) fb.pixels()[i] = static_cast<std::uint8_t>(i * 7 % 251);
  }
  std::vector<std::uint8_t> pixels() const { return {fb.pixels().begin(), fb.pixels().end()}; }

  ui::fixtures::DesktopKit kit;
  render::Framebuffer8 fb{{640, 480}, 0};
  ui::Desktop desktop{fb, kit.resources(), ui::fixtures::cursor_image()};
};

// Whether the canvas shows `value` as `draw_number` prints it in the large font with its last
// cell at x, rows y .. y + 13.
inline bool shows_number(const GameScreen& s, std::int64_t value, std::int32_t x, std::int32_t y, std::int32_t width,
                         ui::NumberFormat format) {
  render::Framebuffer8 scratch{{640, 480}, 0};
  ui::Canvas canvas(scratch);
  ui::draw_number(canvas, s.kit.fonts.asc16l, value, x, y, width, format, 14);
  const auto cells = std::max<std::int32_t>(width, static_cast<std::int32_t>(ui::number_cells(value, width, format).size()));
  for (std::int32_t py = y; py < y + 14; ++py) {
    for (std::int32_t px = x - 8 * (cells - 1); px < x + 8; ++px) {
      if (scratch.at({px, py}) != s.fb.at({px, py})) return false;
    }
  }
  return true;
}

// Whether every bar of the chart calls shows its colour at its corners; a bar that a later call
// covers (the zero line under a negative bar) is not checked.
inline bool chart_shows(const GameScreen& s, const std::vector<chart::Call>& calls) {
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const chart::Call& c = calls[i];
    if (c.kind != chart::Call::Kind::rect) continue;
    const bool covered = std::any_of(calls.begin() + static_cast<std::ptrdiff_t>(i) + 1, calls.end(),
                                     [&](const chart::Call& later) { return later.x1 == c.x1 && later.y2 == c.y2; });
    if (covered) continue;
    if (s.fb.at({c.x1, c.y1}) != c.colour || s.fb.at({c.x2, c.y2}) != c.colour) return false;
  }
  return true;
}

class SessionContext : public WindowContext {
 public:
  SessionContext(ui::Desktop& desktop, GameSession* session) : desktop_(&desktop), session_(session) {}

  ui::Desktop& desktop() override { return *desktop_; }
  GameSession* session() override { return session_; }
  Language language() override { return lang; }
  Language window_language(std::int64_t) override { return lang; }
  render::Point bottom_bar_origin() override { return origin; }
  render::Point dialog_origin() override { return origin; }
  int satellite_stage() override { return stage; }
  sim::cmd::Result issue(const sim::cmd::Command& command) override {
    issued.push_back(command);
    if (session_ == nullptr) return refusal_result();
    return session_->simulation().execute_now(command, false);
  }
  sim::cmd::Result check(const sim::cmd::Command& command) override {
    if (session_ == nullptr) return refusal_result();
    return session_->simulation().check(command, false);
  }
  void message(int speaker, int dialog) override { messages.emplace_back(speaker, dialog); }
  void own_message(std::string text) override { own_messages.push_back(std::move(text)); }
  std::string exe_text(std::uint32_t ds) override {
    exe_texts.push_back(ds);
    return {};
  }
  bool open_window(std::string_view name) override {
    opened.emplace_back(name);
    return false;
  }
  void open_legacy(LegacyWindow) override {}
  void redraw_map() override { ++redraws; }
  void view_bounds_changed() override { ++bounds_changes; }
  void play_sound(std::string_view clip) override { sounds.emplace_back(clip); }
  void set_palette(std::optional<PaletteChoice> choice) override { palettes.push_back(std::move(choice)); }
  const sim::city::City* city_model() override { return session_ != nullptr ? session_->city() : nullptr; }
  bool boerse_refresh() override { return refresh; }
  void centre_map(int x, int y, int level) override { centred.push_back({x, y, level}); }
  const VehicleTexts& vehicle_texts() override { return texts; }
  SystemServices* system() override { return services; }

  Language lang = Language::en;
  int stage = 3;
  render::Point origin{0, 0};
  bool refresh = false;
  VehicleTexts texts;  // none loaded unless a test reads them
  SystemServices* services = nullptr;
  std::vector<sim::cmd::Command> issued;
  std::vector<std::pair<int, int>> messages;
  std::vector<std::string> own_messages;
  std::vector<std::uint32_t> exe_texts;
  std::vector<std::string> opened;
  std::vector<std::string> sounds;
  std::vector<std::optional<PaletteChoice>> palettes;
  std::vector<std::array<int, 3>> centred;
  int redraws = 0;
  int bounds_changes = 0;

 private:
  ui::Desktop* desktop_;
  GameSession* session_;
};

// A fixture game session, its screen, the recording context and a window manager, with the
// player's clicks.
struct EconomyRig {
  static constexpr render::Point kRest{636, 2};

  explicit EconomyRig(std::unique_ptr<GameSession> s = session_kit::new_game()) : session(std::move(s)) {
    screen.desktop.input().mouse_move(kRest);
  }

  sim::GameState& state() { return session->state(); }
  // Opens the window of the bottom bar's code through the registry and the window manager.
  bool open_code(std::uint16_t code) {
    const WindowEntry* row = find_window(Trigger::bottom_bar, code);
    if (row == nullptr) throw std::logic_error("no bottom-bar window for the code");
    return wm.open(ctx, *row);
  }
  bool open_name(std::string_view name) {
    const WindowEntry* row = find_window(name);
    if (row == nullptr) throw std::logic_error("no such window");
    return wm.open(ctx, *row);
  }
  GameWindow* top() const { return wm.empty() ? nullptr : wm.window_at(wm.size() - 1); }
  // The canvas point at the centre of the top window's box that reports `code`.
  std::optional<render::Point> point_of(std::uint16_t code) const {
    const GameWindow* w = top();
    if (w == nullptr) return std::nullopt;
    for (const ui::HitTable& t : w->hit_tables()) {
      for (const ui::HitEntry& e : t) {
        if (e.kind == 0) break;
        if ((e.kind == 1 || e.kind == 2) && e.id == code) {
          const render::Point o = e.kind == 2 ? w->hit_offset() : render::Point{0, 0};
          return render::Point{o.x + (e.x1 + e.x2) / 2, o.y + (e.y1 + e.y2) / 2};
        }
      }
    }
    return std::nullopt;
  }
  // A left click at the centre of the top window's box of `code`, then one poll.
  void click(std::uint16_t code) {
    const std::optional<render::Point> p = point_of(code);
    if (!p) throw std::logic_error("the top window has no box of code " + std::to_string(code));
    click_at(*p);
  }
  // A click, then the pointer back to its resting place (off every box) and one more poll, so
  // that no hover highlight stays on the screen.
  void click_at(render::Point p) {
    screen.desktop.input().mouse_move(p);
    screen.desktop.input().mouse_button(ui::Button::left, true);
    screen.desktop.input().mouse_button(ui::Button::left, false);
    wm.update(ctx);
    rest();
  }
  // A click on a box of the non-modal windows: polled against their tables as the map screen
  // does, and the code offered to the window manager.
  void offer_click(std::uint16_t code) {
    const std::optional<render::Point> p = point_of(code);
    if (!p) throw std::logic_error("the top window has no box of code " + std::to_string(code));
    ui::InputRouter& input = screen.desktop.input();
    input.mouse_move(*p);
    input.mouse_button(ui::Button::left, true);
    input.mouse_button(ui::Button::left, false);
    WindowManager::TableList tables;
    wm.collect_tables(tables);
    ui::PollArgs args;
    args.tables = tables;
    args.report_on_press = true;
    const ui::PollResult polled = screen.desktop.poll(args);
    if (polled.code != 0) wm.offer(ctx, polled.code);
    rest();
  }
  void rest() {
    screen.desktop.input().mouse_move(kRest);
    if (wm.modal_open()) {
      wm.update(ctx);
      return;
    }
    WindowManager::TableList tables;
    wm.collect_tables(tables);
    ui::PollArgs args;
    args.tables = tables;
    screen.desktop.poll(args);
  }
  void key(ui::Key k, std::uint8_t ch = 0) {
    ui::KeyInput in{k};
    in.ch = ch;
    screen.desktop.input().key(in);
    wm.update(ctx);
  }

  std::unique_ptr<GameSession> session;
  GameScreen screen;
  SessionContext ctx{screen.desktop, session.get()};
  WindowManager wm;
};

}  // namespace vlk::app::test
