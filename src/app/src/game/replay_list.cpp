// The replay list window: the recorded games of the replays folder, newest folder name first; a
// picked row is opened by the replay viewer in the next frame.
#include <vlk/app/game_app.hpp>

#include <fmt/format.h>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {
namespace {

constexpr std::size_t kMaxRows = 8;
constexpr std::int32_t kSaveId = 2020;
constexpr std::int32_t kWidth = 464;
constexpr std::int32_t kRowHeight = 26;
constexpr std::int32_t kFirstRow = 1000;
constexpr std::int32_t kClose = 1100;

}  // namespace

std::string GameApp::replay_row_label(const ReplayInfo& info, std::string_view month) {
  return fmt::format("{}  Y {:03} {} {:02}", to_game_text(info.map_name), info.end_year, month, info.end_day);
}

ModalWindow GameApp::replay_list_window() {
  const Language lang = language();
  const auto rows = static_cast<std::int32_t>(replay_list_.size());
  const std::int32_t r = kRowHeight * std::max(rows, 1);
  const render::Size size{kWidth, r + 78};
  ModalWindow w = placed_window("replays", kSaveId, size, text(Text::replay_view, lang));
  for (std::int32_t i = 0; i < rows; ++i) {
    const ReplayInfo& info = replay_list_[static_cast<std::size_t>(i)];
    const bool known = info.end_month >= 1 && info.end_month <= 12;
    const std::string_view month = known ? std::string_view(res_.clock_names.month[info.end_month - 1u]) : "???";
    w.buttons.push_back(
        scrolling_button(kFirstRow + i, {16, 36 + kRowHeight * i, 432, 22}, replay_row_label(info, month)));
  }
  w.buttons.push_back(scrolling_button(kClose, {180, r + 44, 104, 22}, text(Text::close, lang)));
  if (rows == 0) {
    w.paint = [none = text(Text::replay_none, lang)](ui::Canvas& canvas, const ui::FmtFonts& fonts,
                                                      render::Point origin) {
      draw_label(canvas, fonts, {origin.x + 16, origin.y + 40}, none);
    };
  }
  // Every click closes the window; a row hands its folder to the viewer, whose screen replaces the
  // title menu.
  w.on_click = [this](std::int32_t id) {
    if (id >= kFirstRow && static_cast<std::size_t>(id - kFirstRow) < replay_list_.size()) {
      pending_replay_ = replay_list_[static_cast<std::size_t>(id - kFirstRow)].folder;
      menu_return_ = false;
    }
    return WindowAction::close;
  };
  return w;
}

bool GameApp::open_replay_list() {
  if (!desk_ || classic()) return false;
  // The recording of the game just left is listed as written.
  replay_list_ = saves_.store().replays();
  if (replay_list_.size() > kMaxRows) replay_list_.resize(kMaxRows);
  VLK_LOG_DEBUG("app", "replay list: {} recorded games", replay_list_.size());
  open_window(replay_list_window());
  return true;
}

}  // namespace vlk::app
