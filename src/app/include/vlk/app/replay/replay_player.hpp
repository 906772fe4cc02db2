#pragma once
// Plays a recorded game back: a fresh game session made exactly as the recorded one started, with
// every recorded command queued for its tick and live input locked, run tick by tick while the
// state-hash checkpoints and the final hash are compared with the recording. The first mismatch
// is a desync: logged once, it stops the playback at that tick so the state can be inspected.
// Moving backwards starts over from the beginning. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/sim/city/city.hpp>
#include <vlk/sim/game_state.hpp>

namespace vlk::app {

class GameMods;

// The first mismatch between playback and recording.
struct ReplayDesync {
  std::uint64_t tick = 0;
  std::string expected;  // what the recording has
  std::string actual;    // what the playback has
  bool at_end = false;   // found by the end check
  bool operator==(const ReplayDesync&) const = default;
};

class ReplayPlayer {
 public:
  struct LastCommand {
    std::uint64_t tick = 0;
    std::string text;
    std::size_t index = 0;  // commands executed so far, this one included
  };
  // Makes the session of the recording's start; may give none.
  using SessionFactory = std::function<std::unique_ptr<GameSession>(const ReplayFile&)>;
  // Receives the events of one tick.
  using EventSink = std::function<void(const sim::Events&)>;

  // Starts the playback in `slot`, which must outlive the player. Throws what `restart` throws.
  ReplayPlayer(ReplayFile file, SessionFactory factory, std::unique_ptr<GameSession>& slot);
  ReplayPlayer(const ReplayPlayer&) = delete;
  ReplayPlayer& operator=(const ReplayPlayer&) = delete;

  void set_event_sink(EventSink sink) { sink_ = std::move(sink); }
  GameSession& session() { return *slot_; }
  const ReplayFile& file() const noexcept { return file_; }
  std::uint64_t tick() const noexcept;
  std::uint64_t total_ticks() const noexcept { return file_.ticks; }
  // At the recording's end, the game over, or desynced.
  bool finished() const noexcept;
  const std::optional<ReplayDesync>& desync() const noexcept { return desync_; }
  // The played game has ended (before the recording's end, that is also a desync).
  bool game_over() const noexcept { return game_over_; }
  // The state hashes compared with the recording since the start: the checkpoints met at their
  // ticks and the final hash, each also when it differed.
  std::size_t hashes_compared() const noexcept { return compared_; }
  std::optional<LastCommand> last_command() const;
  std::size_t command_count() const noexcept { return file_.commands.size(); }

  // Runs up to n ticks; returns the ticks run. Runs the end check once the end is reached.
  std::uint64_t advance(std::uint64_t n);
  // Runs until the game date changes (or the playback stops).
  void advance_one_day();
  // Moves to the tick (at most the recording's end); backwards starts over.
  void seek_tick(std::uint64_t target);
  // Moves to the first tick at or after the date; false when the playback stops before it.
  bool seek_date(std::uint16_t year, std::uint16_t month, std::uint16_t day);
  // Starts over from the beginning with a fresh session. Throws ReplayError when the factory
  // gives no session or a command cannot be scheduled; the factory's own errors pass.
  void restart() { start(); }

 private:
  // Why a recorded checkpoint is passed without a comparison.
  enum class Skip : std::uint8_t { no_checkpoint, past_end };

  void start();
  void check_end();
  // Notes that the recorded checkpoint at `index` is passed without a comparison: the first
  // kNamedCheckpoints of a pass are named in the log with why, the others counted.
  void skipped(std::size_t index, Skip why);
  // The line of the counted ones, once, when the pass stops (at its end or at a desync).
  void log_unnamed_skips() const;

  ReplayFile file_;
  SessionFactory factory_;
  std::unique_ptr<GameSession>& slot_;
  EventSink sink_;
  std::optional<ReplayDesync> desync_;
  // The recorded checkpoints' places in the list, by tick (a list out of order is compared in
  // tick order; of one tick, in the list's order), and the first of them not yet met.
  std::vector<std::size_t> checkpoint_order_;
  std::size_t next_checkpoint_ = 0;
  std::size_t next_day_night_ = 0;  // the first recorded switch of day and night not yet applied
  std::size_t compared_ = 0;
  // The checkpoints passed without a comparison in this pass, and of those not named, the ones
  // past the end.
  std::size_t skips_ = 0;
  std::size_t unnamed_past_end_ = 0;
  bool end_checked_ = false;
  bool game_over_ = false;
};

// The session of the recording's start: loaded from its save or started new on its map with the
// recorded rules, scenario and flags, the modern construction of the recording and its new-game
// set-up mark. The session's own errors pass.
std::unique_ptr<GameSession> start_replay_session(const ReplayFile& file, const world::GameTables* tables,
                                                  const GameMods* mods, sim::city::BasePriceSource bases);

}  // namespace vlk::app
