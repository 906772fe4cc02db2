#pragma once
// Recorded games. A replay folder holds REPLAY.JSON (one compact JSON object: how the game
// started, every executed player command with its tick, the game's length, the state-hash
// checkpoints and the final hash) and START, the save set the game started from. Playing the
// journal back on the same start gives the same game, which the hashes prove.
//
// A folder is replaced as a whole: written into the sibling "<folder>.tmp", which then takes the
// folder's place (the previous one ends up under the sibling's name, or "<folder>.old" where the
// file system cannot exchange two names) and the previous one is removed. Main thread only.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/session/game_session.hpp>
#include <vlk/sim/commands/command.hpp>

namespace vlk::app {

inline constexpr std::string_view kReplayFormat = "velkor-replay";
inline constexpr std::int64_t kReplayVersion = 1;
inline constexpr std::string_view kReplayFileName = "REPLAY.JSON";
inline constexpr std::string_view kReplayStartFolder = "START";
// The largest REPLAY.JSON that is read: the journal of a long game fits many times over.
inline constexpr std::uint64_t kReplaySizeLimit = 67108864;

// A replay that cannot be written, read or started; the text says why.
class ReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ReplayFile {
  std::string release;
  std::string map_name;  // UTF-8
  ReplayOrigin start;
  bool modern = true;
  std::vector<sim::cmd::Issued> commands;
  std::uint64_t ticks = 0;
  std::uint16_t end_year = 0;
  std::uint16_t end_month = 0;
  std::uint16_t end_day = 0;
  std::vector<ReplayCheckpoint> checkpoints;
  std::string final_hash;
};

// One row of a replay list.
struct ReplayInfo {
  std::filesystem::path folder;
  std::string map_name;
  std::uint16_t end_year = 0;
  std::uint16_t end_month = 0;
  std::uint16_t end_day = 0;
  std::uint64_t ticks = 0;
};

// The recording of the running game so far; the session is not changed.
ReplayFile capture_replay(GameSession& session);
// The REPLAY.JSON text of the record (compact, no line feed at the end).
std::string replay_to_json(const ReplayFile& file);
// Writes the replay folder; throws ReplayError. The previous contents stay until the new folder
// is complete.
void write_replay(const ReplayFile& file, const std::filesystem::path& folder);
// Reads a replay folder; `start.origin` becomes the folder's path. Throws ReplayError.
ReplayFile read_replay(const std::filesystem::path& folder);
// The readable replays of the folders directly in `folder`, by descending folder name; an
// unreadable one is left out with a warning.
std::vector<ReplayInfo> list_replays(const std::filesystem::path& folder);
// Whether a folder directly in `folder` holds a REPLAY.JSON; nothing is read.
bool has_replays(const std::filesystem::path& folder);

}  // namespace vlk::app
