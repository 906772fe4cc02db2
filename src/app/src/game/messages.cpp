// The newest queued message opened at once, and the registry windows opened by name.
#include <vlk/app/game_app.hpp>

#include <utility>

#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

void GameApp::show_last_notice_now() {
  if (!desk_ || notices_.empty() || !notices_.back().message) return;
  flow_.show_message(*desk_, *notices_.back().message);
  notices_.pop_back();
}

bool GameApp::open_registered(const WindowEntry& row) { return game_windows_.open(window_context(), row); }

bool GameApp::open_game_window(std::string_view name) {
  const WindowEntry* row = find_window(name);
  if (row == nullptr) {
    VLK_LOG_DEBUG("app", "window '{}' is not registered; nothing opened", name);
    return false;
  }
  return open_registered(*row);
}

}  // namespace vlk::app
