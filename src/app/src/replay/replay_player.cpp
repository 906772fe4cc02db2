// Playback of a recorded game with its checkpoint and end checks, stepping by days and seeking.
#include <vlk/app/replay/replay_player.hpp>

#include <algorithm>
#include <tuple>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vlk/core/log.hpp>
#include <vlk/sim/simulation.hpp>

namespace vlk::app {
namespace {

using Date = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;

Date date_of(const GameSession& session) {
  const sim::GameState& s = session.state();
  return {s.year, s.month, s.day};
}

// "1 tick", "2 ticks".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  return fmt::format("{} {}", n, n == 1 ? one : many);
}

}  // namespace

std::unique_ptr<GameSession> start_replay_session(const ReplayFile& file, const world::GameTables* tables,
                                                  const GameMods* mods, sim::city::BasePriceSource bases) {
  const ReplayOrigin& start = file.start;
  bases.day_night = start.day_night;
  std::unique_ptr<GameSession> session;
  if (start.from_save) {
    session = GameSession::load(start.files, start.origin, tables, start.rules, {}, mods, &bases);
  } else {
    session = GameSession::new_game(start.files, start.origin, start.scenario, tables, start.rules, {}, mods, &bases,
                                    start.first_of_run);
  }
  session->simulation().set_modern_construction(file.modern);
  if (start.new_game_setup) session->mark_loaded_before_first_game(*start.new_game_setup);
  // Other mods make another game: such a recording is refused rather than played into a desync.
  const std::vector<ReplayMod> played = session_replay_mods(*session);
  const std::vector<std::string> differences = replay_mod_differences(file, played);
  if (!differences.empty()) {
    throw ReplayModsError(fmt::format("{}: the mods differ from those of the recording: {}", start.origin,
                                      fmt::join(differences, ", ")),
                          replay_mod_changes(file, played));
  }
  return session;
}

ReplayPlayer::ReplayPlayer(ReplayFile file, SessionFactory factory, std::unique_ptr<GameSession>& slot)
    : file_(std::move(file)), factory_(std::move(factory)), slot_(slot) {
  checkpoint_order_.resize(file_.checkpoints.size());
  for (std::size_t i = 0; i < checkpoint_order_.size(); ++i) checkpoint_order_[i] = i;
  std::ranges::stable_sort(checkpoint_order_, {}, [&](std::size_t i) { return file_.checkpoints[i].tick; });
  start();
}

std::uint64_t ReplayPlayer::tick() const noexcept { return slot_ ? slot_->ticks() : 0; }

bool ReplayPlayer::finished() const noexcept { return tick() >= file_.ticks || game_over_ || desync_.has_value(); }

std::optional<ReplayPlayer::LastCommand> ReplayPlayer::last_command() const {
  if (!slot_) return std::nullopt;
  const std::vector<sim::cmd::Issued>& journal = slot_->simulation().journal();
  if (journal.empty()) return std::nullopt;
  return LastCommand{journal.back().tick, sim::cmd::to_string(journal.back().command), journal.size()};
}

void ReplayPlayer::start() {
  desync_.reset();
  next_checkpoint_ = 0;
  next_day_night_ = 0;
  compared_ = 0;
  skips_ = 0;
  unnamed_past_end_ = 0;
  end_checked_ = false;
  game_over_ = false;
  // The played game goes before the next one is made: two whole games never live at once.
  slot_.reset();
  if (factory_) slot_ = factory_(file_);
  if (!slot_) throw ReplayError(fmt::format("{}: the game cannot be started", file_.start.origin));
  sim::Simulation& sim = slot_->simulation();
  for (const sim::cmd::Issued& issued : file_.commands) {
    if (!sim.schedule(issued)) {
      throw ReplayError(fmt::format("{}: command at tick {} cannot be scheduled", file_.start.origin, issued.tick));
    }
  }
  // Live commands would make another game than the recorded one.
  sim.set_input_locked(true);
  VLK_LOG_INFO("app", "replay of '{}' started: {}, {}, {}", log::untrusted(file_.map_name, 64),
               counted(file_.ticks, "tick", "ticks"), counted(file_.commands.size(), "command", "commands"),
               counted(file_.checkpoints.size(), "checkpoint", "checkpoints"));
}

std::uint64_t ReplayPlayer::advance(std::uint64_t n) {
  std::uint64_t done = 0;
  // A restart that failed leaves no game to play.
  if (!slot_) return done;
  GameSession& session = *slot_;
  while (done < n) {
    if (session.ticks() >= file_.ticks || game_over_ || desync_) break;
    // Day and night switched where the recording switched them, before the tick that followed.
    while (next_day_night_ < file_.day_night_changes.size() &&
           file_.day_night_changes[next_day_night_].tick <= session.ticks()) {
      session.set_day_night(file_.day_night_changes[next_day_night_].on);
      ++next_day_night_;
    }
    const sim::Outcome outcome = session.tick();
    sim::Events events = session.take_events();
    if (!events.empty() && sink_) sink_(events);
    const std::uint64_t now = session.ticks();
    ++done;

    // Checkpoints are only taken on whole weeks of the session; other ticks cost nothing here.
    // Every recorded checkpoint of this tick is compared, in tick order whatever its place in
    // the recording's list; one of an earlier tick lies where the game took none.
    const std::vector<ReplayCheckpoint>& played = session.replay_checkpoints();
    if (!played.empty() && played.back().tick == now) {
      for (; next_checkpoint_ < checkpoint_order_.size(); ++next_checkpoint_) {
        const std::size_t index = checkpoint_order_[next_checkpoint_];
        const ReplayCheckpoint& recorded = file_.checkpoints[index];
        if (recorded.tick > now) break;
        if (recorded.tick < now) {
          skipped(index, Skip::no_checkpoint);
          continue;
        }
        ++compared_;
        if (recorded.hash != played.back().hash) {
          desync_ = ReplayDesync{now, recorded.hash, played.back().hash, false};
          const sim::GameState& s = session.state();
          VLK_LOG_ERROR("app",
                        "replay desync at tick {} ({:03}-{:02}-{:02}): checkpoint hash {} but the recording has {}{}",
                        now, s.year, s.month, s.day, played.back().hash, log::untrusted(recorded.hash, 64),
                        replay_charging_note(file_));
          log_unnamed_skips();
          return done;
        }
      }
    }

    if (outcome != sim::Outcome::running) {
      game_over_ = true;
      if (now < file_.ticks) {
        desync_ = ReplayDesync{now, "running", "game end", false};
        VLK_LOG_ERROR("app", "replay desync at tick {}: the game ended, the recording goes on to tick {}{}", now,
                      file_.ticks, replay_charging_note(file_));
        log_unnamed_skips();
      }
    }
    if (now >= file_.ticks) break;
  }
  check_end();
  return done;
}

void ReplayPlayer::check_end() {
  if (end_checked_ || desync_ || tick() < file_.ticks) return;
  end_checked_ = true;
  // The checkpoints that the playback never met: past the recording's end, or on a tick where
  // the played game took none (all of them where it takes no checkpoints).
  for (; next_checkpoint_ < checkpoint_order_.size(); ++next_checkpoint_) {
    const std::size_t index = checkpoint_order_[next_checkpoint_];
    skipped(index, file_.checkpoints[index].tick > file_.ticks ? Skip::past_end : Skip::no_checkpoint);
  }
  log_unnamed_skips();
  // Commands the recording ran after its last tick.
  slot_->simulation().run_due_commands();
  if (file_.final_hash.empty()) return;
  ++compared_;
  const std::string hash = slot_->state_hash();
  if (hash == file_.final_hash) return;
  desync_ = ReplayDesync{tick(), file_.final_hash, hash, true};
  VLK_LOG_ERROR("app", "replay desync at the end (tick {}): state hash {} but the recording has {}{}", tick(), hash,
                log::untrusted(file_.final_hash, 128), replay_charging_note(file_));
}

void ReplayPlayer::skipped(std::size_t index, Skip why) {
  // A recording may list any number of checkpoints that the game never meets: a few are named, so
  // that the log stays readable, and the rest are counted.
  if (++skips_ > kNamedCheckpoints) {
    if (why == Skip::past_end) ++unnamed_past_end_;
    return;
  }
  VLK_LOG_WARN("app", "replay checkpoint {} of {} (tick {}) not compared: {}", index + 1, file_.checkpoints.size(),
               file_.checkpoints[index].tick,
               why == Skip::past_end ? fmt::format("it lies past the recording's end at tick {}", file_.ticks)
                                     : std::string("the game took no checkpoint at that tick"));
}

void ReplayPlayer::log_unnamed_skips() const {
  if (skips_ <= kNamedCheckpoints) return;
  const std::size_t unnamed = skips_ - kNamedCheckpoints;
  const std::size_t no_checkpoint = unnamed - unnamed_past_end_;
  std::vector<std::string> why;
  if (no_checkpoint > 0) {
    why.push_back(fmt::format("{} where the game took no checkpoint at {} tick", no_checkpoint,
                              no_checkpoint == 1 ? "its" : "their"));
  }
  if (unnamed_past_end_ > 0) {
    why.push_back(fmt::format("{} past the recording's end at tick {}", unnamed_past_end_, file_.ticks));
  }
  VLK_LOG_WARN("app", "replay: and {} of {} not compared: {}", counted(unnamed, "more checkpoint", "more checkpoints"),
               file_.checkpoints.size(), fmt::join(why, ", "));
}

void ReplayPlayer::advance_one_day() {
  if (!slot_ || tick() >= file_.ticks) return;
  const Date day = date_of(*slot_);
  while (!game_over_ && !desync_) {
    if (date_of(*slot_) != day) break;
    (void)advance(1);
    if (tick() >= file_.ticks) break;
  }
}

void ReplayPlayer::seek_tick(std::uint64_t target) {
  const std::uint64_t t = std::min(target, file_.ticks);
  if (t < tick()) start();
  (void)advance(t - tick());
}

bool ReplayPlayer::seek_date(std::uint16_t year, std::uint16_t month, std::uint16_t day) {
  const Date target{year, month, day};
  if (!slot_) return false;
  if (date_of(*slot_) > target) start();
  while (true) {
    if (date_of(*slot_) >= target) return true;
    if (finished()) return false;
    (void)advance(1);
  }
}

}  // namespace vlk::app
