// The notice queue as far as the running game needs it: messages of the DOS game and the
// program's own texts resolved and queued, texts of the program file, the next notice shown on
// the map screen, and the registry windows opened by name.
#include <vlk/app/game_app.hpp>

#include <exception>
#include <utility>

#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/city/news.hpp>
#include <vlk/world/exe_tables.hpp>

namespace vlk::app {

void GameApp::queue_message(int speaker, int dialog, std::string own_text, bool force,
                            std::optional<ui::PortraitRemap> remap) {
  const bool shown = force || settings_.messages;
  if (!shown) return;
  if (res_.ui.dial == nullptr || res_.ui.pname == nullptr || res_.ui.dial->records().empty() || res_.ui.pname->records().empty()) {
    VLK_LOG_WARN("app", "message speaker {} dialog {} not shown: no DIAL/PNAME texts", speaker, dialog);
    return;
  }
  ui::PortraitRemap r{};
  if (remap) {
    r = *remap;
  } else if (session_ && session_->city() != nullptr) {
    const std::uint32_t f = sim::city::news_portrait_flags(*session_->city());
    r.f2556 = (f & 1) != 0;
    r.f2557 = (f & 2) != 0;
    r.f2558 = (f & 4) != 0;
    r.f2559 = (f & 8) != 0;
  }
  std::optional<ui::ResolvedMessage> m;
  try {
    m = ui::resolve_message(ui::MessageRequest{speaker, dialog, std::move(own_text)}, *res_.ui.dial, *res_.ui.pname,
                            true, r);
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "message speaker {} dialog {} not shown: {}", speaker, dialog, e.what());
    return;
  }
  if (!m) return;
  Notice notice;
  notice.message = std::move(*m);
  notices_.push_back(std::move(notice));
}

void GameApp::queue_own_text(Text id, bool force, int speaker) {
  queue_message(speaker + 1000, 0, text(id, language()), force, std::nullopt);
}

void GameApp::notify(Text id) {
  queue_own_text(id, true, kAdvisor);
  if (!desk_) return;
  if (screen_ == Screen::map && flow_.state() == ui::TitleFlow::State::closed) return;
  show_last_notice_now();
}

void GameApp::show_last_notice_now() {
  if (!desk_ || notices_.empty() || !notices_.back().message) return;
  flow_.show_message(*desk_, *notices_.back().message);
  notices_.pop_back();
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

void GameApp::show_next_message() {
  Notice n = std::move(notices_.front());
  notices_.pop_front();
  // Pictures of notices are shown with the picture shows; until then a notice shows its message.
  if (n.message && desk_) flow_.show_message(*desk_, *n.message);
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
