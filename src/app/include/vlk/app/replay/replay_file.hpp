#pragma once
// Recorded games. A replay folder holds REPLAY.JSON (one compact JSON object: how the game
// started, every executed player command with its tick, the game's length, the state-hash
// checkpoints and the final hash) and START, the save set the game started from. Playing the
// journal back on the same start gives the same game, which the hashes prove.
//
// A folder is replaced as a whole: written into a hidden sibling ".<folder>.new-<pid>-<n>", which
// then takes the folder's place (the previous one ends up under the sibling's name, or
// ".<folder>.old-<pid>-<n>" where the file system cannot exchange two names) and the previous one
// is removed. A later write of the same game's recording, whose START is the one in the folder,
// replaces REPLAY.JSON alone (ReplayStart::in_place). Writing a folder may run on another thread
// than the rest (`write_replay` of an `EncodedReplay`); the game never writes one replay twice at
// once and lists or reads its replays only while none of its writes runs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/app/session/game_session.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/scripting/sandbox.hpp>
#include <vlk/sim/commands/command.hpp>

namespace vlk::app {

inline constexpr std::string_view kReplayFormat = "velkor-replay";
inline constexpr std::int64_t kReplayVersion = 1;
inline constexpr std::string_view kReplayFileName = "REPLAY.JSON";
inline constexpr std::string_view kReplayStartFolder = "START";
// The largest REPLAY.JSON that is read: the journal of a long game fits many times over.
inline constexpr std::uint64_t kReplaySizeLimit = 67108864;

// How many checkpoints a check names one by one in the log, of those it leaves out or passes by;
// the others are counted in one line, so that the log stays short for any number of them.
inline constexpr std::size_t kNamedCheckpoints = 3;

// A replay that cannot be written, read or started; the text says why.
class ReplayError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A game-affecting mod that took part in the recorded game.
struct ReplayMod {
  std::string id;
  std::string version;
  // "sha256:" and the hash over the mod's package, so that a mod changed without a new version is
  // told apart; empty when the package was not hashed, or in a recording made before it was kept.
  std::string package;
  bool operator==(const ReplayMod&) const = default;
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
  // The switches of day and night during the game, applied at their ticks when it plays.
  std::vector<DayNightChange> day_night_changes;
  // The mods of the recorded game ("mods"); none for a recording made before they were kept,
  // which plays with whatever is installed.
  std::optional<std::vector<ReplayMod>> mods;
  // The charging of the mod scripts' instruction budget the game ran under ("budget_charging",
  // scripting::kBudgetCharging); a recording without the member was made under the first. One of
  // another charging plays like any other, and a desync names both.
  std::int64_t budget_charging = scripting::kBudgetCharging;
  // What a check of the recording needs beyond the lenient fields above, which the list and the
  // viewer read (an absent or unusable "ticks" reads as 0 there, a bad checkpoint is left out):
  // "ticks" as written when it is a whole number from 0 to 2^64 - 1, none otherwise, and then
  // what it is instead; and each element of "checkpoints" that was left out, with why (a
  // checkpoint's tick is read as written over the same range, or the checkpoint is left out).
  std::optional<std::uint64_t> exact_ticks;
  std::string ticks_problem;
  std::vector<std::string> checkpoint_problems;
};

// The mods of the session (id, version and package hash of each game-affecting mod taking part).
std::vector<ReplayMod> session_replay_mods(const GameSession& session);
// One mod that differs between the recording and the played game.
struct ReplayModDifference {
  enum class Kind : std::uint8_t { missing, other_version, other_content, added };
  Kind kind = Kind::missing;
  ReplayMod recorded;  // empty for `added`
  ReplayMod played;    // empty for `missing`
  bool operator==(const ReplayModDifference&) const = default;
};

// What differs between the recorded mods and those of the played game, in the recording's order
// and then the added mods in the played order; empty when they are the same or the recording has
// no list. A recorded mod without a package hash is compared by its version only.
std::vector<ReplayModDifference> replay_mod_changes(const ReplayFile& file, const std::vector<ReplayMod>& played);
// The same as one text per mod ("'id' 1.0.0 missing", "'id' 1.0.0 instead of 1.1.0", "'id' 1.0.0
// with other content (package sha256:... instead of sha256:...)", "'id' 2.0.0 added").
std::vector<std::string> replay_mod_differences(const ReplayFile& file, const std::vector<ReplayMod>& played);
// What the text of a desync adds when the recording was made under another charging of the mod
// scripts' instruction budget than this release's (a script may have run out of its budget at
// another point and made another game): "; recorded under the charging 2 of the mod scripts'
// instruction budget, this release charges by 4". Empty when the chargings are the same.
std::string replay_charging_note(const ReplayFile& file);

// A replay refused because the played game would run other mods than the recorded one.
class ReplayModsError : public ReplayError {
 public:
  ReplayModsError(const std::string& what, std::vector<ReplayModDifference> changes)
      : ReplayError(what), changes_(std::move(changes)) {}
  const std::vector<ReplayModDifference>& changes() const noexcept { return changes_; }

 private:
  std::vector<ReplayModDifference> changes_;
};

// Why the recording cannot be checked from its start to its end, empty when it can: its
// "ticks" is no whole number from 0 to 2^64 - 1 (the length read as 0 is none to check against),
// or journal commands lie past its end, where no playback reaches them.
std::string replay_check_refusal(const ReplayFile& file);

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
// is complete. What stopped writes of this replay left beside it is cleaned up first: the staging
// folders of writers that are gone (a previous recording moved aside goes back into an empty
// place) and an earlier release's "<folder>.tmp"; nothing else in the folder of replays is touched.
void write_replay(const ReplayFile& file, const std::filesystem::path& folder);
// A recording as `write_replay` writes it, made in memory and owning its bytes, so that it can be
// written later and on another thread: the text of REPLAY.JSON and the files of START.
struct EncodedReplay {
  std::string json;
  save::EncodedSet start;
  std::uint64_t ticks = 0;
  std::size_t commands = 0;
};
EncodedReplay encode_replay(const ReplayFile& file);
// What a write of a recording does with its START, which never changes within a game.
enum class ReplayStart : std::uint8_t {
  // The whole folder, START and REPLAY.JSON, staged beside it and swapped in: the first write into
  // a claimed folder, and any write whose START may differ from the one in the folder.
  write,
  // The folder holds a START of these very bytes, which the caller wrote there itself (the same
  // folder, the same replay_start_digest): REPLAY.JSON alone is replaced, through a temporary file
  // beside it that is synced and renamed over it, and the folder synced. START is never read to
  // compare; a folder that holds no START folder (removed since) is written whole.
  in_place,
};
// `write_replay` of what `encode_replay` made; touches nothing but its arguments and the file
// system, so it may run on a writer thread (one write of a replay at a time). Throws ReplayError;
// the folder then holds the previous recording whole.
void write_replay(const EncodedReplay& replay, const std::filesystem::path& folder,
                  ReplayStart start = ReplayStart::write);
// The SHA-256 of the START files as write_replay writes them (each file's name, size and bytes in
// order): two recordings with the same digest write the same START, so a caller that remembers the
// digest of the START it wrote into a folder knows when a later write may be ReplayStart::in_place.
Sha256Digest replay_start_digest(const EncodedReplay& replay);
// The name of the folder of a game's recordings: the game's name (in game text) byte by byte,
// ASCII letters (in their case) and digits kept and every other byte "_", the game's letters Ä,
// Ö, Ü and ß spelt as every folder name made from a name spells them (formats::ascii_spelling:
// AE, OE, UE and SS) ("game" when the name is empty, so that the folder name never begins with
// "-", which would read as an option), then "-" and the digits of `utc_stamp` (utc_timestamp's
// 14: year, month, day, hour, minute, second).
std::string replay_folder_name(std::string_view game_name, std::string_view utc_stamp);
// Makes a new empty folder for a game's recordings in `replays` (made when missing): `name`, or
// "<name>-2", "<name>-3" and so on when that is taken, so that two games never record into one
// folder. Throws ReplayError.
std::filesystem::path claim_replay_folder(const std::filesystem::path& replays, std::string_view name);
// Reads a replay folder; `start.origin` becomes the folder's path. Throws ReplayError.
ReplayFile read_replay(const std::filesystem::path& folder);
// The readable replays of the folders directly in `folder`, by descending folder name; an
// unreadable one is left out with a warning.
std::vector<ReplayInfo> list_replays(const std::filesystem::path& folder);
// Whether a folder directly in `folder` holds a REPLAY.JSON; nothing is read.
bool has_replays(const std::filesystem::path& folder);
// What stopped writes of any replay left in the folder of replays: a previous recording moved
// aside from a place that is empty now goes back, the other staging leftovers of writers that are
// gone are removed, each logged. The folder "<R>.tmp" that an earlier release wrote a recording
// into before it removed R and renamed the folder to R: without R beside it, it is the whole
// recording and becomes R when it reads as a replay; beside the replay R it is removed. Run once at start; folders of other names are never touched.
void sweep_replay_leftovers(const std::filesystem::path& replays);

}  // namespace vlk::app
