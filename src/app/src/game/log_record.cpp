// Recording resolved messages in the running game's message log: when the log is kept, the kind
// of an entry when the caller does not give it, the map site a construction tool noted, and the
// automatic pause that a logged message asks for.
#include <string>

#include <vlk/app/game_app.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>

namespace vlk::app {
namespace {

// The most bytes of a message's text in its log line (the message log keeps fewer).
constexpr std::size_t kLoggedText = 1024;

}  // namespace

bool GameApp::log_active() const { return session_ != nullptr && !classic(); }

void GameApp::record_log(const ui::ResolvedMessage& message, std::optional<LogKind> kind) {
  // Assigned, not raised: a message with either setting off clears a pending request.
  auto_pause_pending_ = settings_.extras.auto_pause_messages && settings_.messages;

  std::string joined;
  for (std::size_t i = 0; i < message.lines.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += message.lines[i];
  }

  LogKind k = LogKind::advisor;
  const std::string_view top = game_windows_.top_name();
  if (kind) {
    k = *kind;
  } else if (log_kind_) {
    k = *log_kind_;
  } else if (top == "bank") {
    k = LogKind::bank;
  } else if (top == "stock_market") {
    k = LogKind::stock;
  } else if (top.starts_with("tool_")) {
    k = LogKind::construction;
  } else if (message.portrait == static_cast<std::uint32_t>(kBanker)) {
    k = LogKind::bank;
  }

  const sim::GameState& state = session_->state();
  LogEntry entry;
  entry.year = state.year;
  entry.month = static_cast<std::uint8_t>(state.month);
  entry.day = static_cast<std::uint8_t>(state.day);
  entry.hour = static_cast<std::uint8_t>(state.hour);
  entry.kind = k;
  entry.speaker = message.title;
  entry.text = std::move(joined);
  if (k == LogKind::construction) entry.site = pending_site_;
  pending_site_.reset();
  // The text is game text and may come from a mod: turned into UTF-8 like every other text of the
  // log file (a byte without a character as U+FFFD), and escaped like all outside text.
  VLK_LOG_DEBUG("app", "message log: {:03}-{:02}-{:02} {} '{}'{}", entry.year, entry.month, entry.day, log_kind_id(k),
                log::untrusted(formats::game_name_to_utf8(entry.text), kLoggedText), entry.site ? " with a place" : "");
  session_->message_log().add(std::move(entry));
}

}  // namespace vlk::app
