// The notice queue: messages resolved from the DOS game's DIAL and PNAME tables or from the
// program's own texts, logged and queued for the map screen; texts of the DOS program file; the
// next notice taken from the front and shown.
#include <vlk/app/game_app.hpp>

#include <exception>
#include <utility>

#include <fmt/format.h>

#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/city/news.hpp>
#include <vlk/world/exe_tables.hpp>

namespace vlk::app {

namespace {

bool table_missing(const formats::MessageTable* table) { return table == nullptr || table->records().empty(); }

// The reason in a failure notice is cut to this many bytes.
constexpr std::size_t kReasonLength = 40;

}  // namespace

std::string failure_reason(std::string_view failure) {
  // The part after the last ": " outside brackets: a reason of its own may hold a bracketed list
  // with colons in it ("... (AUTO01: Permission denied)"), which stays whole.
  std::size_t start = 0;
  int depth = 0;
  for (std::size_t i = 0; i < failure.size(); ++i) {
    const char c = failure[i];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) --depth;
    if (depth == 0 && c == ':' && i + 1 < failure.size() && failure[i + 1] == ' ') start = i + 2;
  }
  return std::string(failure.substr(start));
}

std::string shown_reason(std::string_view reason) {
  std::string value = to_message_value(reason, kReasonLength);
  // A bracket the cut opened and did not close goes with what follows it.
  int depth = 0;
  std::size_t open = std::string::npos;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '(' && depth++ == 0) open = i;
    if (value[i] == ')' && depth > 0 && --depth == 0) open = std::string::npos;
  }
  if (open == std::string::npos) return value;
  value.resize(open);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value + "...";
}

void GameApp::queue_message(int speaker, int dialog, std::string own_text, bool force,
                            std::optional<ui::PortraitRemap> remap, bool lasting) {
  const bool shown = force || settings_.messages;
  // Resolved when it is shown or logged: a message switched off still goes into a Modern log.
  std::optional<ui::ResolvedMessage> m = resolve(speaker, dialog, own_text, shown || log_active(), remap);
  if (!m) return;
  if (log_active()) record_log(*m, std::nullopt);
  if (!shown) return;
  Notice notice;
  notice.message = std::move(m);
  notice.lasting = lasting;
  notices_.push(std::move(notice));
}

void GameApp::queue_plain_message(std::string own_text, bool lasting) {
  std::optional<ui::ResolvedMessage> m = resolve(kAdvisor + 1000, 0, own_text, true, std::nullopt);
  if (!m) return;
  Notice notice;
  notice.message = std::move(m);
  notice.lasting = lasting;
  notices_.push(std::move(notice));
}

void GameApp::queue_own_text(Text id, bool force, int speaker) {
  queue_message(speaker + 1000, 0, text(id, language()), force, std::nullopt);
}

void GameApp::notify(Text id) { queue_outcome(text(id, language())); }

void GameApp::queue_outcome(std::string message) {
  // An outcome of the program's own outlasts the game it was queued in: the player closes it.
  queue_message(kAdvisor + 1000, 0, std::move(message), true, std::nullopt, true);
}

void GameApp::notify_failure(Text id, std::string_view failure, std::string_view where) {
  // The failure texts end in the reason ("...: No space left on device"); that part is what the
  // player can act on, after the place it failed in when the player did not choose it.
  std::string reason = failure_reason(failure);
  if (!where.empty()) reason = reason.empty() ? std::string(where) : fmt::format("{}: {}", where, reason);
  std::string message = text(id, language());
  if (!reason.empty()) message += " (" + shown_reason(reason) + ")";
  queue_outcome(std::move(message));
}

void GameApp::recording_failed(const std::string& reason) {
  VLK_LOG_INFO("app", "shown: this game is not being recorded");
  notify_failure(Text::replay_not_recorded, reason);
}

void GameApp::recording_resumed() {
  VLK_LOG_INFO("app", "shown: this game is being recorded again");
  show_quick_note(Text::replay_recorded_again);
}

std::optional<ui::ResolvedMessage> GameApp::resolve(int speaker, int dialog, const std::string& own_text, bool force,
                                                    std::optional<ui::PortraitRemap> remap) const {
  if (table_missing(res_.ui.dial) || table_missing(res_.ui.pname)) {
    VLK_LOG_WARN("app", "message speaker {} dialog {} not shown: no DIAL/PNAME texts", speaker, dialog);
    return std::nullopt;
  }
  const ui::PortraitRemap r = remap ? *remap : portrait_remap();
  try {
    return ui::resolve_message(ui::MessageRequest{speaker, dialog, own_text}, *res_.ui.dial, *res_.ui.pname,
                               force || settings_.messages, r);
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "message speaker {} dialog {} not shown: {}", speaker, dialog, e.what());
    return std::nullopt;
  }
}

ui::PortraitRemap GameApp::portrait_remap() const {
  ui::PortraitRemap r{};
  if (!session_ || session_->city() == nullptr) return r;
  const std::uint32_t f = sim::city::news_portrait_flags(*session_->city());
  r.f2556 = (f & 1u) != 0;
  r.f2557 = (f & 2u) != 0;
  r.f2558 = (f & 4u) != 0;
  r.f2559 = (f & 8u) != 0;
  return r;
}

std::string GameApp::exe_text(std::uint32_t ds) const {
  if (res_.tables == nullptr) {
    VLK_LOG_DEBUG("app", "no executable tables: the EXE text at DS:{:#06x} is not shown", ds);
    return {};
  }
  std::optional<std::string> found = world::dgroup_text(res_.tables->text_windows, ds);
  if (!found) {
    VLK_LOG_WARN("app", "the executable tables hold no text at DS:{:#06x}; its message is not shown", ds);
    return {};
  }
  return std::move(*found);
}

bool GameApp::show_queued_notice() {
  if (notices_.empty() || !desk_) return false;
  // One at a time: the next waits until the player has closed the one shown.
  if (flow_.shown_message() != nullptr) return false;
  // Over the System menu, its lists and the title only messages show; a picture waits for the map.
  if (!flow_idle() || screen_ == Screen::title) {
    if (!notices_.front().picture.empty() || !notices_.front().message) return false;
  }
  show_next_message();
  return true;
}

void GameApp::show_next_message() {
  if (notices_.empty()) return;
  Notice n = notices_.take();
  if (desk_) update_screen_area();
  if (n.picture.empty()) {
    if (n.message && desk_) show_box(*n.message, n.lasting);
    return;
  }
  if (!n.wait && !n.message) return;
  const formats::IndexedImage* picture =
      res_.ui.pictures != nullptr ? res_.ui.pictures->picture(n.picture) : nullptr;
  if (picture == nullptr) {
    if (!news_picture_gap_logged_) {
      news_picture_gap_logged_ = true;
      VLK_LOG_INFO("app",
                   "news {:#04x}: picture {} is not in the data folder (import a CD edition for the news pictures); "
                   "news show their message only",
                   n.news, n.picture);
    } else {
      VLK_LOG_DEBUG("app", "news {:#04x}: picture {} missing; message only", n.news, n.picture);
    }
    if (n.message && desk_) show_box(*n.message, n.lasting);
    return;
  }
  show_picture_notice(std::move(n), *picture);
}

void GameApp::show_box(const ui::ResolvedMessage& message, bool lasting) {
  flow_.show_message(*desk_, message);
  notices_.showing(message, lasting);
}

}  // namespace vlk::app
