// The windows the Modern presentation adds to the game: the help, the message log, the insight
// windows, the key-rebinding window and the INFORMATION menu that leads to some of them. This file
// decides when each may open, what it is given and which other window gives way; the windows draw
// and take input themselves. None opens in the Classic canvas or over a video, the identification
// form or a picture show.
#include <vlk/app/game_app.hpp>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/currency.hpp>

namespace vlk::app {

bool GameApp::open_info_menu() {
  const bool blocked = video_ || form_ || picture_show_->is_open();
  if (!desk_ || classic() || !on_map() || !session_ || blocked || modal_open()) {
    VLK_LOG_DEBUG("app", "INFORMATION menu not opened (classic {}, map screen {}, game {}, modal {})", classic(),
                  on_map(), session_ != nullptr, modal_open());
    return false;
  }
  if (full_redraw_) draw_full_map_screen();
  armed_tool_ = 0;
  const WindowEntry* row = find_window("info");
  if (row == nullptr) return false;
  return open_registered(*row);
}

bool GameApp::open_insight(InsightKind kind) {
  const bool blocked = video_ || form_ || picture_show_->is_open();
  if (!desk_ || classic() || !on_map() || !session_ || blocked) {
    VLK_LOG_DEBUG("app", "insight window {} not opened (classic {}, map screen {}, game {})", static_cast<int>(kind),
                  classic(), on_map(), session_ != nullptr);
    return false;
  }
  // A second kind replaces the first; the help gives way.
  if (insight_.is_open()) insight_.close(*desk_);
  if (help_.is_open()) help_.close(*desk_);
  if (full_redraw_) draw_full_map_screen();
  armed_tool_ = 0;
  const sim::Currency currency = sim::currency_rules(session_->rules().params.currency).id;
  if (!insight_.open(*desk_, language(), kind, session_->state(), session_->network(), session_->insights(),
                     currency)) {
    return false;
  }
  side_stamp_ = desk_->take_stamp();
  return true;
}

bool GameApp::open_info_tool(int tool) {
  if (!desk_) return false;
  close_flow();
  switch (tool) {
    case 0:
      return open_message_log();
    case 1:
      return open_insight(InsightKind::vehicles);
    case 2:
      return open_insight(InsightKind::stations);
    case 3:
      return open_insight(InsightKind::history);
    default:
      VLK_LOG_WARN("app", "INFORMATION: unknown tool {}", tool);
      return false;
  }
}

bool GameApp::help_window_allowed(std::string_view name) const {
  const bool video = video_ || form_;
  if (desk_ && !classic() && !video && !picture_show_->is_open()) return true;
  VLK_LOG_DEBUG("app", "{} not opened (classic {}, video {}, picture show {})", name, classic(), video,
                picture_show_->is_open());
  return false;
}

// The help may open on the title screen as well.
bool GameApp::open_help() {
  if (!help_window_allowed("help")) return false;
  if (help_.is_open()) return true;
  if (on_map() && full_redraw_) draw_full_map_screen();
  armed_tool_ = 0;
  if (!help_.open(*desk_, language())) return false;
  side_stamp_ = desk_->take_stamp();
  return true;
}

bool GameApp::open_message_log() {
  const bool video = video_ || form_;
  if (!desk_ || !session_ || !on_map() || classic() || video || picture_show_->is_open()) {
    VLK_LOG_DEBUG("app", "message log not opened (game {}, classic {}, video {}, picture show {})",
                  session_ != nullptr, classic(), video, picture_show_->is_open());
    return false;
  }
  if (log_window_.is_open()) return true;
  if (help_.is_open()) help_.close(*desk_);
  if (full_redraw_) draw_full_map_screen();
  armed_tool_ = 0;
  if (!log_window_.open(*desk_, language(), session_->message_log(),
                        [this](const LogSite& site) { jump_to_site(site); })) {
    return false;
  }
  side_stamp_ = desk_->take_stamp();
  return true;
}

void GameApp::jump_to_site(const LogSite& site) {
  if (!window_ctx_ || !on_map()) return;
  window_ctx_->centre_map(site.x, site.y, site.level);
}

// Also on the title screen.
bool GameApp::open_keybindings() {
  if (!help_window_allowed("keybindings")) return false;
  if (keybind_.is_open()) return true;
  if (help_.is_open()) help_.close(*desk_);
  if (on_map() && full_redraw_) draw_full_map_screen();
  armed_tool_ = 0;
  if (!keybind_.open(*desk_, language(), settings_, [this] { settings_changed(); })) return false;
  side_stamp_ = desk_->take_stamp();
  return true;
}

}  // namespace vlk::app
