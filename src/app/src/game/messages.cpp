// The newest queued message opened at once.
#include <vlk/app/game_app.hpp>

#include <utility>


namespace vlk::app {

void GameApp::show_last_notice_now() {
  if (!desk_ || notices_.empty() || !notices_.back().message) return;
  flow_.show_message(*desk_, *notices_.back().message);
  notices_.pop_back();
}

}  // namespace vlk::app
