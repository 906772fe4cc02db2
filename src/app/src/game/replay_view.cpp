// The recording of the running game, and the replay viewer: a recorded game rebuilt from its folder and played on the map screen at one
// of eight speeds, with date and tick jumps spread over frames, its own keys and a head-up display
// over the map. The game's messages and news are handled for their effects and then dropped.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include <vlk/app/mods_page.hpp>
#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/replay/replay_player.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/ui/message.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct ReplayLevel {
  int speed;
  int tenths;
};
// The viewer's speeds: a game speed for the tick period, and the elapsed time in tenths.
constexpr std::array<ReplayLevel, 8> kReplayLevels{
    {{20, 10}, {40, 10}, {60, 10}, {70, 10}, {80, 10}, {80, 20}, {80, 30}, {80, 50}}};
constexpr std::uint64_t kJumpStep = 64;
constexpr std::chrono::milliseconds kJumpSlice{40};

int clamp_level(int level) { return std::clamp(level, 0, static_cast<int>(kReplayLevels.size()) - 1); }

// At most this many mods are named for each change.
constexpr std::size_t kModsNamed = 3;

// What the player changes in the mods window so that the replay plays: the recorded mods that
// are installed in their version are switched on, the played mods the recording lacks are
// switched off, and the others are installed as they were recorded. The message is read whole in
// its box: a change names fewer mods where all do not fit (" ..." for the rest), and where a
// change does not fit at all, " ..." ends the message in its place; the log names every mod.
std::string replay_mods_message(const std::vector<ReplayModDifference>& changes, const ModsPage& page,
                                Language language) {
  using Kind = ReplayModDifference::Kind;
  std::vector<std::string> on;
  std::vector<std::string> off;
  std::vector<std::string> install;
  for (const ReplayModDifference& change : changes) {
    if (change.kind == Kind::added) {
      off.push_back(mods_window_name(page, change.played.id));
      continue;
    }
    const auto row = std::ranges::find(page.rows(), change.recorded.id, &ModRow::id);
    const bool installed = row != page.rows().end() && row->package != nullptr && row->version == change.recorded.version;
    (change.kind == Kind::missing && installed ? on : install).push_back(mods_window_name(page, change.recorded.id));
  }
  std::string message = text(Text::replay_mods, language);
  bool cut = false;
  const auto add = [&](Text part, const std::vector<std::string>& names) {
    if (names.empty() || cut) return;
    for (std::size_t shown = std::min(names.size(), kModsNamed); shown > 0; --shown) {
      std::string list;
      for (std::size_t i = 0; i < shown; ++i) list += (i == 0 ? "" : ", ") + names[i];
      if (shown < names.size()) list += " ...";
      std::string longer = message + " " + fill_text(text(part, language), {list});
      if (ui::message_text_fits(longer)) {
        message = std::move(longer);
        return;
      }
    }
    cut = true;
    if (ui::message_text_fits(message + " ...")) message += " ...";
  };
  add(Text::replay_mods_on, on);
  add(Text::replay_mods_off, off);
  add(Text::replay_mods_install, install);
  return message;
}

std::tuple<int, int, int> date_of(const sim::GameState& st) { return {st.year, st.month, st.day}; }

}  // namespace

bool GameApp::open_replay(const std::filesystem::path& folder, std::string* failure, ReplayUse use) {
  // A recording is replaced as a whole: one being written is read as it was before.
  if (classic() || !desk_) {
    const std::string_view reason = desk_ ? "Classic has no replay viewer" : "no screen yet";
    VLK_LOG_INFO("app", "replay {} not opened: {}", log::path_str(folder), reason);
    if (failure != nullptr) *failure = fmt::format("replay {} not opened: {}", log::path_str(folder), reason);
    return false;
  }
  // The running game and player stand aside until the replay's game is built, and come back if
  // it cannot be.
  std::unique_ptr<ReplayPlayer> old_player = std::move(replay_);
  std::unique_ptr<GameSession> old_session = std::move(session_);
  const auto refuse = [&](const std::exception& e) {
    VLK_LOG_ERROR("app", "replay {} cannot be opened: {}", log::path_str(folder), e.what());
    if (failure != nullptr) *failure = fmt::format("replay {} cannot be opened: {}", log::path_str(folder), e.what());
    replay_.reset();
    session_ = std::move(old_session);
    replay_ = std::move(old_player);
  };
  try {
    ReplayFile file = read_replay(folder);
    if (use == ReplayUse::check) {
      if (const std::string refusal = replay_check_refusal(file); !refusal.empty()) {
        throw ReplayError(fmt::format("the recording cannot be checked: {}", refusal));
      }
      file.ticks = *file.exact_ticks;
      const std::vector<std::string>& problems = file.checkpoint_problems;
      for (std::size_t i = 0; i < problems.size() && i < kNamedCheckpoints; ++i) {
        VLK_LOG_WARN("app", "replay {}: {}", log::path_str(folder), log::untrusted(problems[i], 200));
      }
      if (problems.size() > kNamedCheckpoints) {
        const std::size_t more = problems.size() - kNamedCheckpoints;
        VLK_LOG_WARN("app", "replay {}: and {} more {} of \"checkpoints\" left out, as {} no checkpoint",
                     log::path_str(folder), more, more == 1 ? "element" : "elements",
                     more == 1 ? "it gives" : "they give");
      }
    }
    ReplayPlayer::SessionFactory factory = [this](const ReplayFile& f) {
      return start_replay_session(f, res_.tables, config_.mods.get(), stock_bases());
    };
    replay_ = std::make_unique<ReplayPlayer>(std::move(file), std::move(factory), session_);
  } catch (const ReplayModsError& e) {
    refuse(e);
    const ModsPage page(config_.mods, settings_.mods, language(), false);
    queue_outcome(replay_mods_message(e.changes(), page, language()));
    return false;
  } catch (const std::exception& e) {
    refuse(e);
    notify_failure(Text::load_failed, e.what());
    return false;
  }
  close_flow();
  // The windows and mod dialogs refer to the old game: they go before it.
  drop_windows();
  mod_dialogs_.clear();
  shown_mod_dialog_.reset();
  old_player.reset();
  old_session.reset();
  game_gone();

  replay_->set_event_sink([this](const sim::Events& events) {
    handle_events(events);
    drop_replay_notices();
  });
  replay_goto_.reset();
  replay_paused_ = false;
  replay_level_ = 1;
  replay_hud_drawn_.clear();
  pacer_.reset();
  intro_due_ = false;
  enter_map_screen();
  // The news and messages of the game's start (the opening newspaper of a new game) are handled
  // like those of its ticks: for their effects, then dropped. Shown, they would hold the
  // playback, whose player closed them in the recorded game.
  drop_replay_notices();
  saved_ticks_ = session_->ticks();
  VLK_LOG_INFO("app", "replay {} opened: {} ticks", log::path_str(folder), replay_->total_ticks());
  return true;
}

void GameApp::drop_replay_notices() {
  // What the played-back game queued is not the player's game: it goes as a game's notices go
  // when the game ends, and the outcomes that outlast a game stay.
  notices_.game_ends();
  log_kind_.reset();
  pending_site_.reset();
}

bool GameApp::replay_seek_date(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  if (!replay_) return false;
  const bool reached = replay_->seek_date(year, month, day);
  pacer_.reset();
  map_dirty_ = true;
  saved_ticks_ = session_->ticks();
  return reached;
}

void GameApp::replay_jump(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  VLK_LOG_INFO("app", "replay: jump to {:03}-{:02}-{:02}", year, month, day);
  replay_goto_ = ReplayGoto{true, year, month, day, 0};
}

void GameApp::replay_play_to_end() {
  if (replay_) replay_goto_ = ReplayGoto{false, 0, 0, 0, replay_->total_ticks()};
}

void GameApp::step_replay_goto() {
  if (!replay_ || !replay_goto_ || !session_) return;
  const ReplayGoto g = *replay_goto_;
  const std::tuple<int, int, int> target{g.year, g.month, g.day};
  const auto reached = [&] {
    return g.by_date ? date_of(session_->state()) >= target : replay_->tick() >= g.tick;
  };
  const bool behind = g.by_date ? date_of(session_->state()) > target : g.tick < replay_->tick();
  if (behind) replay_->restart();
  const auto deadline = Clock::now() + kJumpSlice;
  while (!replay_->finished() && !reached()) {
    replay_->advance(g.by_date ? kJumpStep : std::min(kJumpStep, g.tick - replay_->tick()));
    if (Clock::now() > deadline) break;
  }
  // At the end the end check runs, also for a recording that ends where it starts.
  if (replay_->finished()) (void)replay_->advance(0);
  map_dirty_ = true;
  saved_ticks_ = session_->ticks();
  if (replay_->finished() || reached()) {
    replay_goto_.reset();
    pacer_.reset();
  }
}

void GameApp::run_replay_ticks(std::int64_t elapsed_us) {
  if (!replay_ || !session_) return;
  if (replay_goto_) {
    step_replay_goto();
    return;
  }
  if (replay_paused_ || replay_->finished()) return;
  const ReplayLevel& level = kReplayLevels[static_cast<std::size_t>(clamp_level(replay_level_))];
  const std::uint32_t due = pacer_.advance(elapsed_us, level.speed, level.tenths, kMaxTicksPerFrame);
  const auto deadline = Clock::now() + tick_time_budget_;
  for (std::uint32_t i = 0; i < due; ++i) {
    replay_->advance(1);
    audio_->on_tick(session_->state());
    if (replay_->finished() || Clock::now() > deadline) break;
  }
  saved_ticks_ = session_->ticks();
}

void GameApp::replay_speed_step(int delta) {
  replay_level_ = clamp_level(clamp_level(replay_level_) + delta);
  pacer_.reset();
  VLK_LOG_DEBUG("app", "replay speed step {}", replay_level_);
}

bool GameApp::replay_key(const ui::KeyInput& key) {
  if (!replay_ || !session_ || key.ctrl || key.alt) return false;
  const sim::GameState& st = session_->state();
  const int year = st.year;
  const int month = std::clamp<int>(st.month, 1, 12);
  const auto jump_to_month = [this](int m) {
    m = std::max(m, 0);
    replay_jump(static_cast<std::uint16_t>(m / 12), static_cast<std::uint16_t>(m % 12 + 1), 1);
  };
  if (key.key == ui::Key::character) {
    switch (key.ch) {
      case ' ': replay_paused_ = !replay_paused_; return true;
      case '+':
      case '=': replay_speed_step(1); return true;
      case '-': replay_speed_step(-1); return true;
      case '.':
        replay_goto_.reset();
        replay_paused_ = true;
        replay_->advance_one_day();
        map_dirty_ = true;
        saved_ticks_ = session_->ticks();
        return true;
      case '[': jump_to_month(year * 12 + month - 1 - (st.day < 2 ? 1 : 0)); return true;
      case ']': jump_to_month(year * 12 + month); return true;
      default: return false;
    }
  }
  switch (key.key) {
    case ui::Key::page_up:
      replay_jump(static_cast<std::uint16_t>(std::max(year - 1, 1)), static_cast<std::uint16_t>(month), 1);
      return true;
    case ui::Key::page_down:
      replay_jump(static_cast<std::uint16_t>(year + 1), static_cast<std::uint16_t>(month), 1);
      return true;
    case ui::Key::home:
      replay_goto_.reset();
      replay_->restart();
      map_dirty_ = true;
      pacer_.reset();
      return true;
    case ui::Key::end: replay_play_to_end(); return true;
    case ui::Key::escape:
      replay_goto_.reset();
      end_replay_view();
      return true;
    default: return false;
  }
}

void GameApp::end_replay_view() {
  VLK_LOG_INFO("app", "replay closed at tick {}", replay_ ? replay_->tick() : 0);
  notices_.game_ends();
  mod_dialogs_.clear();
  return_to_title_ = true;
}

std::vector<std::pair<std::string, bool>> GameApp::replay_hud_lines() const {
  std::vector<std::pair<std::string, bool>> lines;
  if (!replay_ || !session_) return lines;
  const Language lang = language();
  const sim::GameState& st = session_->state();
  const std::string month =
      st.month >= 1 && st.month <= 12 ? res_.clock_names.month[static_cast<std::size_t>(st.month - 1)] : "???";
  const std::uint64_t total = replay_->total_ticks();
  const std::uint64_t percent = total == 0 ? 100 : replay_->tick() * 100 / total;
  std::string status = fmt::format("{} Y {:03} {} {:02} {:02}:00  {}/{}  {}%", text(Text::replay_hud, lang), st.year,
                                   month, st.day, st.hour, clamp_level(replay_level_) + 1, kReplayLevels.size(),
                                   percent);
  if (replay_paused_) status += "  " + text(Text::pause, lang);
  if (replay_goto_) status += "  ...";
  lines.emplace_back(std::move(status), false);
  if (const std::optional<ReplayPlayer::LastCommand> last = replay_->last_command()) {
    // The command's text is the journal's (lower-case ASCII); the HUD's font has capitals only.
    lines.emplace_back(fmt::format("{}/{} T {}: {}", last->index, replay_->command_count(), last->tick,
                                   to_game_text(last->text)),
                       false);
  }
  if (const std::optional<ReplayDesync>& desync = replay_->desync()) {
    lines.emplace_back(text(Text::replay_desync, lang), true);
    lines.emplace_back(fmt::format("T {} {} <> {}", desync->tick, desync->expected.substr(0, 16),
                                   desync->actual.substr(0, 16)),
                       true);
  } else if (replay_->tick() >= total || replay_->finished()) {
    lines.emplace_back(text(Text::replay_end, lang), false);
  }
  lines.emplace_back(text(Text::replay_keys, lang), false);
  return lines;
}

void GameApp::draw_replay_hud(render::Rect clip) {
  if (!replay_ || !session_ || !desk_ || screen_ != Screen::map) return;
  const formats::BitmapFont* font = desk_->resources().fonts.asc08s;
  if (font == nullptr) return;
  const std::vector<std::pair<std::string, bool>> lines = replay_hud_lines();
  const render::Rect v = layout_.map_view;
  const std::size_t limit = static_cast<std::size_t>(v.w > 81 ? (v.w - 16) / 6 : 10);
  const render::Rect box{v.x + 6, v.y + 6, v.w - 12, 6 + 11 * static_cast<std::int32_t>(lines.size())};
  if (!rects_overlap(box, clip)) return;
  ui::Canvas& canvas = desk_->canvas();
  canvas.box(box.x, box.y, box.x + box.w - 1, box.y + box.h - 1, 187);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string line = to_small_text(lines[i].first);
    if (line.size() > limit) line.resize(limit);
    ui::draw_text8(canvas, *font, line, v.x + 11, v.y + 10 + 11 * static_cast<std::int32_t>(i),
                   lines[i].second ? 183 : 191, false);
  }
}

std::optional<RecordingBytes> GameApp::encode_recording() {
  if (classic() || !settings_.record_replays || !session_ || replay_ || screen_ != Screen::map ||
      session_->ticks() == 0) {
    return std::nullopt;
  }
  // A capture that fails throws: the store logs it and tells the player once.
  RecordingBytes bytes;
  bytes.game_name = session_->name();
  bytes.replay = encode_replay(capture_replay(*session_));
  bytes.mark = replay_mark();
  return bytes;
}

bool GameApp::record_replay() { return saves_.store().write_recording(); }

RecordingMark GameApp::replay_mark() const {
  if (!session_) return {};
  return RecordingMark{session_->ticks(), session_->simulation().journal().size(),
                       session_->day_night_changes().size()};
}

void GameApp::end_run(bool rescue) {
  // The saves given before are written and reported first: the game may count as saved by now,
  // and the last recording be the game as it is. Whatever this writes is written before it returns.
  finish_saves();
  if (!session_ || replay_ || screen_ != Screen::map) return;
  if (rescue && !classic() && game_unsaved()) {
    VLK_LOG_INFO("app", "the program ends with an unsaved game: it goes into the next autosave");
    if (autosave(true)) {
      finish_saves();
      if (last_save_landed().value_or(false)) return;
    }
  }
  if (saves_.store().recorded(replay_mark())) return;
  (void)record_replay();
  finish_saves();
}

}  // namespace vlk::app
