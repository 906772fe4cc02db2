// Putting a running game into the application: a new game on one of the playable maps, a saved
// game from a folder or slot, and the quick save, all ending in the same hand-over to the map
// screen.
#include <vlk/app/game_app.hpp>

#include <exception>
#include <string>
#include <utility>

#include <fmt/format.h>

#include <vlk/app/gamedata/game_data.hpp>
#include <vlk/app/replay/replay_player.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/windows/question.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/simulation.hpp>

namespace vlk::app {
namespace {

constexpr unsigned kClassicSlots = 10;
constexpr unsigned kModernSlots = 40;

}  // namespace

bool GameApp::new_game(std::size_t index, std::string* failure) {
  const auto fail = [&](std::string reason) {
    if (failure != nullptr) *failure = std::move(reason);
    return false;
  };
  if (index >= config_.maps.size()) {
    VLK_LOG_ERROR("app", "new game: map index {} outside 0..{}", index, config_.maps.size());
    return fail(fmt::format("map index {} is outside 0..{}", index, config_.maps.size()));
  }
  const MapEntry& map = config_.maps[index];
  const sim::city::BasePriceSource bases = stock_bases();
  std::unique_ptr<GameSession> session;
  try {
    if (!map.files) {
      session = GameSession::new_game(map.folder, map.scenario, res_.tables, new_rules_, {}, config_.mods.get(), &bases,
                                      intro_pending_);
    } else {
      session = GameSession::new_game(*map.files, map.folder.generic_string(), map.scenario, res_.tables, new_rules_,
                                      {}, config_.mods.get(), &bases, intro_pending_);
    }
  } catch (const std::exception& e) {
    // A map of the game data is named in the game's code page, a mod's map in UTF-8.
    VLK_LOG_ERROR("app", "new game on map {:02} '{}' failed: {}", map.scenario,
                  log::untrusted(map.mod.empty() ? formats::game_name_to_utf8(map.name) : map.name, 64), e.what());
    notify(Text::load_failed);
    return fail(e.what());
  }
  hand_over(std::move(session));
  intro_due_ = intro_pending_;
  intro_pending_ = false;
  enter_map_screen();
  report_mod_problems();
  queue_mod_messages();
  return true;
}

bool GameApp::load_from(const std::filesystem::path& folder, std::string_view what, std::string* failure) {
  const auto fail = [&](std::string reason) {
    if (failure != nullptr) *failure = std::move(reason);
    return false;
  };
  // Never throws: a slot that cannot be looked at reads as damaged, with its reason.
  const SlotInfo info = saves_.store().prepare_load(folder);
  // A slot this user may not read is said as such, not as a damaged save.
  if (info.damaged && !unreadable_slot(folder).empty()) {
    VLK_LOG_ERROR("app", "load: {} ({}) cannot be read: {}", what, log::path_str(folder), log::untrusted(info.problem, 512));
    notify(Text::load_failed);
    return fail(fmt::format("{} cannot be read: {}", what, log::untrusted(info.problem, 512)));
  }
  if (info.damaged) {
    VLK_LOG_WARN("app", "load: {} ({}) is damaged: {}", what, log::path_str(folder), log::untrusted(info.problem, 512));
    notify(Text::slot_damaged_load);
    return fail(fmt::format("{} is damaged: {}", what, log::untrusted(info.problem, 512)));
  }
  if (!info.used) {
    if (const std::string unreadable = unreadable_slot(folder); !unreadable.empty()) {
      VLK_LOG_ERROR("app", "load: {} ({}) cannot be read: {}", what, log::path_str(folder), unreadable);
      notify(Text::load_failed);
      return fail(fmt::format("{} cannot be read: {}", what, unreadable));
    }
    VLK_LOG_INFO("app", "load: {} ({}) is empty", what, folder.string());
    notify(Text::slot_empty);
    return fail(fmt::format("{} is empty", what));
  }
  if (classic() && !info.vanilla) {
    VLK_LOG_WARN("app", "load: {} ({}) uses remake rules, mods or extras; refused in Classic", what, folder.string());
    notify(Text::classic_save_refused);
    return fail(fmt::format("{} uses remake rules, mods or extras; Classic cannot load it", what));
  }
  const sim::city::BasePriceSource bases = stock_bases();
  std::unique_ptr<GameSession> session;
  try {
    session = GameSession::load(folder, res_.tables, sim::RuleOptions{}, {}, config_.mods.get(), &bases);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "loading {} ({}) failed: {}", what, folder.string(), e.what());
    notify(Text::load_failed);
    return fail(fmt::format("{} cannot be loaded: {}", what, e.what()));
  }
  hand_over(std::move(session));
  const bool before_first = intro_pending_ && !session_->rules().fix.report_after_load;
  session_->mark_loaded_before_first_game(before_first);
  if (session_->state().new_game_setup) {
    VLK_LOG_INFO("app", "loaded before the first new game of this run: no annual report on 1 April (DS:0x255A)");
  }
  enter_map_screen();
  report_mod_changes();
  report_mod_problems();
  queue_mod_messages();
  return true;
}

bool GameApp::load_slot(unsigned slot, std::string* failure, SaveLoad::Answer answer) {
  const unsigned highest = classic() ? kClassicSlots : kModernSlots;
  if (slot == 0 || slot > highest) {
    VLK_LOG_ERROR("app", "load: slot {} outside 1..{}", slot, highest);
    if (failure != nullptr) *failure = fmt::format("slot {} is outside 1..{}", slot, highest);
    return false;
  }
  return saves_.load({SlotKind::player, slot}, fmt::format("slot {}", slot), failure, answer) !=
         SaveLoad::Load::not_loaded;
}

bool GameApp::quick_load() {
  if (classic() || !desk_) return false;
  return saves_.quick_load() != SaveLoad::Load::not_loaded;
}


bool GameApp::ask(const std::vector<Text>& lines, std::function<void(bool)> answer) {
  QuestionRequest request;
  for (const Text line : lines) request.lines.emplace_back(text_utf8(line, language()));
  request.on_answer = std::move(answer);
  request_question(std::move(request));
  return open_game_window("question");
}

bool GameApp::load_allowed() const {
  // The question, the name entry and the quit window are modal game windows: the player has not
  // answered them yet.
  return !game_windows_.modal_open();
}

void GameApp::wait_for_write(const std::function<void(const std::function<bool()>& step)>& wait) {
  ShownWait shown(*this, Text::load_waits_for_save, [] { return std::string("the load waits for its slot's write"); });
  wait([&] { return shown.step(); });
}

void GameApp::game_gone() {
  // Its saves that are still written report to nobody but the player (a failure), and its
  // confirmed load ends; its notices go, but for those that outlast it (the queued ones and the
  // title's, which waited for the window whose input started the next game, alike).
  saves_.new_game();
  notices_.game_ends();
}

void GameApp::hand_over(std::unique_ptr<GameSession> session) {
  close_flow();
  game_gone();
  // The windows and mod dialogs refer to the old session: they go before it.
  drop_windows();
  mod_dialogs_.clear();
  session_ = std::move(session);
  replay_.reset();
  session_->simulation().set_modern_construction(!classic());
}

}  // namespace vlk::app
