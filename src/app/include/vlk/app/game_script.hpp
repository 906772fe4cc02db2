#pragma once
// Game scripts: text files of JSON lines, each line one step ({"do": "key", ...}) that a headless
// run of the game plays through the real input path. This header holds the parsed form and the
// runner that plays it; what a step's fields mean is decided when the step runs.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/platform/window.hpp>
#include <vlk/save/json.hpp>

namespace vlk::app {

struct GameScriptStep {
  // The step's line in the file, counting from 1; blank and comment lines count.
  std::uint64_t line = 0;
  // The whole object of the line, "do" member included.
  save::Json json;
};

struct GameScript {
  // The file-name part of the script's path; every message about a step starts with it.
  std::string name;
  std::vector<GameScriptStep> steps;
};

// Reads a whole script file. Blank lines and lines whose first non-blank character is "#" are
// skipped; every other line must be one JSON object with a "do" string (a comment after the
// object is not allowed). Lines may end in LF or CR LF. On the first bad line the result is empty
// and `error` holds "{name}:{line}: {message}"; on success `error` is left alone. The "do" value
// and the other members are not looked at here.
std::optional<GameScript> parse_game_script(std::string_view text, const std::string& name, std::string& error);

class GameApp;
class GameScriptHost;

namespace game_script {
class Fields;
struct Modifier;
}  // namespace game_script

// Plays a parsed script against the running game. The frame loop calls `pump` after the frame's
// platform events and before the game advances, and `frame_done` after the frame was presented.
// Input steps become queued platform events that the host injects one frame after another; the
// control steps, checks and queries act between frames. The first failing step ends the script
// with "{script}:{line}: {text}".
class GameScriptRunner {
 public:
  enum class State : std::uint8_t { running = 0, done = 1, failed = 2 };

  // Frames without a change of the game date after which a day wait fails.
  static constexpr std::uint64_t kDayWaitFrames = 2000000;
  // Frames without the line after which a log wait fails (10 minutes of frames paced at 60 a second).
  static constexpr std::uint64_t kLogWaitFrames = 36000;

  GameScriptRunner(GameScript script, GameApp& app, GameScriptHost& host);
  GameScriptRunner(const GameScriptRunner&) = delete;
  GameScriptRunner& operator=(const GameScriptRunner&) = delete;

  // Injects due input and runs steps until something waits or the script ends.
  State pump();
  void frame_done();
  // The frame loop ended while the script still ran: fails the step that ran last (the first
  // step when none ran yet) with `reason`. Nothing happens once the script has ended.
  void interrupt(std::string_view reason);
  // Whether every step has run and no input or wait of theirs is left.
  bool all_steps_over() const noexcept {
    return next_ >= script_.steps.size() && actions_.empty() && wait_frames_ == 0 && days_left_ == 0 &&
           log_text_.empty();
  }
  State state() const noexcept { return state_; }
  const std::string& error() const noexcept { return error_; }

 private:
  struct Action {
    std::optional<platform::Event> event;  // none: the action only waits
    std::uint32_t frames = 0;              // frames to wait after it
  };

  std::string run_step(const GameScriptStep& step);
  void fail(const GameScriptStep& step, std::string_view text);
  // One frame of a log wait: ends it at a line with its text, fails it after kLogWaitFrames.
  void wait_log_frame();

  void push(std::optional<platform::Event> event, std::uint32_t frames);
  void press_modifiers(const std::vector<game_script::Modifier>& mods);
  void release_modifiers(const std::vector<game_script::Modifier>& mods);

  std::string key_step(game_script::Fields& f);
  std::string type_step(game_script::Fields& f);
  std::string mouse_step(game_script::Fields& f, std::string_view kind, bool cells_only);
  std::string wheel_step(game_script::Fields& f);
  std::string control_step(game_script::Fields& f, std::string_view kind);

  GameScript script_;
  GameApp& app_;
  GameScriptHost& host_;
  std::uint64_t next_ = 0;
  std::deque<Action> actions_;
  std::uint32_t wait_frames_ = 0;
  std::uint32_t days_left_ = 0;
  std::uint64_t days_frames_ = 0;
  std::uint32_t last_date_ = 0;
  // A log wait: the text a line must contain (empty: none), the count of lines logged before the
  // wait began and the frames it has waited.
  std::string log_text_;
  std::uint64_t log_seen_ = 0;
  std::uint64_t log_frames_ = 0;
  std::optional<std::int64_t> marked_cash_;
  State state_ = State::running;
  std::string error_;
};

}  // namespace vlk::app
