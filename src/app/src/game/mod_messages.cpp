// What the mods of a running game ask the player: their messages and notices become advisor
// messages of the notice queue, their dialogs wait in the queue of mod dialogs; and two reports:
// the load problems of the installed mods (once for each loaded set) and the mods of a loaded
// save that are missing or changed.
#include <memory>
#include <string>
#include <utility>

#include <vlk/app/game_app.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>

namespace vlk::app {

namespace {

// Text from mods in the log: escaped and cut.
constexpr std::size_t kModTextLimit = 1024;
// The mods of a loaded save named in its report; the rest is left at " ...".
constexpr std::size_t kChangesShown = 3;

}  // namespace

void GameApp::queue_mod_notice(const ModNotice& notice) {
  std::string shown = mod_notice_text(notice, language());
  VLK_LOG_INFO("mods", "mod notice shown: {}", log::untrusted(formats::game_name_to_utf8(shown), kModTextLimit));
  queue_message(kAdvisor + 1000, 0, std::move(shown), true, std::nullopt);
}

void GameApp::queue_mod_messages() {
  for (scripting::UiMessage& m : session_->take_mod_messages()) {
    VLK_LOG_INFO("mods", "message of mod '{}' ({}): {}", m.mod, log::untrusted(m.key, kModTextLimit),
                 log::untrusted(m.text, kModTextLimit));
    queue_message(kAdvisor + 1000, 0, to_game_text(m.text), true, std::nullopt);
  }
  for (scripting::UiDialog& d : session_->take_mod_dialogs()) {
    VLK_LOG_INFO("mods", "dialog {} of mod '{}' queued: '{}', {} field(s), {} button(s)", d.id, d.mod,
                 log::untrusted(d.title, kModTextLimit), d.fields.size(), d.buttons.size());
    mod_dialogs_.push_back(std::move(d));
  }
  for (const ModNotice& n : session_->take_mod_notices()) queue_mod_notice(n);
}

void GameApp::report_mod_problems() {
  const std::shared_ptr<const GameMods>& mods = config_.mods;
  if (!mods) return;
  // A set still alive at the same address is the same set.
  if (reported_mods_.lock() == mods) return;
  reported_mods_ = mods;
  for (const ModNotice& n : mods->load_problems()) queue_mod_notice(n);
}

void GameApp::report_mod_changes() {
  const save::ModComparison changes = session_->mod_changes();
  if (changes.differences.empty()) return;
  std::string shown = text(Text::mods_changed, language());
  for (std::size_t i = 0; i < changes.differences.size() && i < kChangesShown; ++i) {
    shown += i == 0 ? " " : ", ";
    shown += to_game_text(changes.differences[i].id);
  }
  if (changes.differences.size() > kChangesShown) shown += " ...";
  VLK_LOG_INFO("app", "loaded game: {} mod difference(s) shown", changes.differences.size());
  queue_message(kAdvisor + 1000, 0, std::move(shown), true, std::nullopt);
}

}  // namespace vlk::app
