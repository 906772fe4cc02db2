// The newest queued message opened at once, or right after the game window whose input asked
// for it has drawn itself.
#include <vlk/app/game_app.hpp>

#include <utility>
#include <vector>

namespace vlk::app {

void GameApp::show_last_notice_now() {
  if (!desk_ || notices_.empty() || !notices_.back().message) return;
  if (holding_messages_) {
    held_messages_.push_back(std::move(*notices_.back().message));
  } else {
    flow_.show_message(*desk_, *notices_.back().message);
  }
  notices_.pop_back();
}

void GameApp::update_game_windows() {
  struct Hold {
    bool& holding;
    explicit Hold(bool& h) : holding(h) { holding = true; }
    ~Hold() { holding = false; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };
  {
    const Hold hold(holding_messages_);
    game_windows_.update(window_context());
  }
  // Each one opens over the last, as it would have at once.
  for (const ui::ResolvedMessage& m : std::exchange(held_messages_, {})) {
    if (desk_) flow_.show_message(*desk_, m);
  }
}

}  // namespace vlk::app
