// The game session's accessors that the window context's defaults call. No session object can
// exist in these tests, so they are never reached; the test program defines them so that it links.
#include <vlk/app/windows/window_context.hpp>

namespace vlk::app {

const sim::transport::Network* session_network(const GameSession&) noexcept { return nullptr; }
const sim::GameState* session_game_state(const GameSession&) noexcept { return nullptr; }
void session_message_text(GameSession&, std::string_view) {}

}  // namespace vlk::app
