#pragma once
// Saving, in one owner: the saves into the slots, the game's recording, the writer that writes
// them (WriteQueue) and what is known of them until they are reported. The game hands over bytes
// and is told of outcomes through a small interface (SaveGame); everything else is here.
//
// The frame that saves touches no file: the game encodes its save set, SLOT.JSON's record, the
// thumbnail and the recording's journal in memory, and the store hands them to the writer. The
// writer finds the slot folder (whatever the case of its letters), repairs what an interrupted
// write of it left, claims the recording's folder and writes and syncs the files. The autosave
// folder is chosen from the sequences the store read once at the start and those it has given
// since, so no frame reads them.
//
// A save's recording is a write of its own, given right after the save's slot write. The queue
// drops a waiting write when a newer one of its target is given, so recordings given while the
// writer is busy merge into the newest; a recording is written once its own slot, or any slot
// whose recording it took over, has landed, so a landed save never loses its recording. A held F5
// gives a quick save and a recording with each repeat of the key; as a waiting one is dropped for
// the newer, at most one of each waits behind the write running (one thread writes one at a time),
// so the writer writes the quick save (and the recording) again each time it has finished the
// last, and not once a repeat: three writes at most are in the queue at any time.
//
// Reports run on the main thread in the order the writes were given, in `report` (once a frame);
// a write dropped for a newer one reports with the newer one's result, just before it. A report
// for a game that has gone meanwhile (a load, the title screen) tells only a failure.
//
// What waits: nothing a frame does. Rows of the slot lists show what the store knows of a slot
// being written (`being_written`); a load of such a slot is carried out by the game once
// `writing` says the write is done. `finish` waits for everything (the program's end, and its
// destructor), `finish_slot` for the writes of one slot (a game script's save step, the end of a
// run with --save-slot). The writer thread lives only while something is to be written.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/save_store/save_store.hpp>
#include <vlk/app/save_store/write_queue.hpp>
#include <vlk/app/user_data.hpp>

namespace vlk::app {

// What the game makes in the frame for a save.
struct SaveBytes {
  // Writes the save set with its sidecar into a folder; owns the encoded game.
  SlotWriter write;
  // SLOT.JSON's record and THUMB.PNG; none in the Classic canvas, which writes neither.
  std::optional<SlotMeta> meta;
  std::vector<std::uint8_t> thumbnail;
  // What the slot lists show of the slot until the write is reported.
  SlotInfo info;
  // The game's ticks at saving: it counts as saved as of them once the save lands.
  std::uint64_t ticks = 0;
};

// What a recording holds: the ticks, the commands and the switches of day and night.
struct RecordingMark {
  std::uint64_t ticks = 0;
  std::size_t commands = 0;
  std::size_t day_night_changes = 0;
  bool operator==(const RecordingMark&) const = default;
};

// The running game's recording, made in the frame.
struct RecordingBytes {
  std::string game_name;  // in game text; names the game's recording folder
  EncodedReplay replay;
  RecordingMark mark;
};

// The game's side of saving.
class SaveGame {
 public:
  virtual ~SaveGame() = default;
  // The running game's bytes for a save with this record (label, time and sequence are set; the
  // game adds its own facts); none without a game to save.
  virtual std::optional<SaveBytes> encode_save(SlotMeta meta) = 0;
  // The running game's recording; none when nothing is recorded (the Classic canvas, recording
  // off, a replay playing, no tick yet). Throws when it cannot be made.
  virtual std::optional<RecordingBytes> encode_recording() = 0;
  // A save of the running game (or of one gone since) failed; `reason` says why.
  virtual void save_failed(const std::string& reason) = 0;
  // The running game is not being recorded: its recording could not be made, its folder could not
  // be had or its write failed; `reason` says why. Told once a game.
  virtual void recording_failed(const std::string& reason) = 0;
  // A save of the running game landed: it counts as saved as of `ticks`; a quick save shows its
  // note.
  virtual void saved(SlotKind kind, std::uint64_t ticks) = 0;
};

class SaveStore {
 public:
  SaveStore() = default;
  // Waits for every write given (their reports are not run).
  ~SaveStore() = default;
  SaveStore(const SaveStore&) = delete;
  SaveStore& operator=(const SaveStore&) = delete;

  // Ties the store to the user folder and the game, once, before any save. With `sweep`, what
  // stopped writes left in the saves and replays folders is repaired, and when `alone` (this
  // program holds the user folder's lock, so no other one can be writing there) the empty
  // recording folders of a killed run go too. Then the autosave folders' sequences are read, the
  // only time they are.
  void start(const UserDirs& dirs, SaveGame& game, bool sweep, bool alone);

  // ---- saves: each makes the bytes in the frame and touches no file ----
  // Into a player slot under the label, or the quick slot; false when nothing was handed over.
  bool save(SlotId slot, std::string_view label);
  // Into the next of the three autosave folders: the first free one, else the oldest; the
  // sequence goes on from the highest known.
  bool autosave();
  // The running game's recording alone (the game ends, goes to the title, the program quits).
  bool record();
  // The running game has changed (loaded, new, a replay, the title): what comes of the old
  // game's writes is no longer its own, and its recording name and last recording are forgotten.
  void new_game();
  // Runs the reports of the writes done since the last call; once a frame.
  void report();

  // ---- waits ----
  // Every write given, with its report: the end of the program.
  void finish();
  // The writes of one slot, with their reports.
  void finish_slot(SlotId slot);

  // ---- what is known, without a file touched ----
  // Writes given whose reports have not run (a dropped write counts with the one that took it
  // over).
  std::size_t pending() const;
  // Whether the last save given landed; none while it is pending, or before any.
  std::optional<bool> last_save_landed() const { return last_save_landed_; }
  // Whether a write of the slot is given and not finished.
  bool writing(SlotId slot) const;
  // What the newest save given for the slot shows until it is reported.
  struct Written {
    SlotInfo info;
    std::optional<SlotMeta> meta;
  };
  const Written* being_written(SlotId slot) const;
  // Whether the running game's last landed recording holds the game as `mark` says.
  bool recorded(const RecordingMark& mark) const { return recorded_ == mark; }
  // The autosave folder and sequence the next autosave takes.
  AutosaveTarget next_autosave() const;

  // ---- reads of slots and recordings (writes replace whole folders, so nothing waits) ----
  // The slot folder, found whatever its case; touches the saves folder.
  std::filesystem::path slot_folder(SlotId slot) const;
  // The slot repaired (`recover_slot`) and summarised whole, for a load; none of its writes may
  // be pending (`writing`).
  SlotInfo prepare_load(const std::filesystem::path& slot);
  std::vector<ReplayInfo> replays() const;
  bool has_replays() const;

 private:
  friend struct SaveStoreAccess;  // tests reach the writer
  struct Recorder;
  struct SlotJob;

  bool write_slot(SlotId slot, SlotMeta meta);
  // The running game's recording, made at its first recording.
  const std::shared_ptr<Recorder>& recorder_for(const RecordingBytes& recording);
  // Gives the write of the recording right behind the slot write of that number, or alone.
  void give_recording(std::optional<std::uint64_t> after_slot, RecordingBytes recording);

  UserDirs dirs_;
  SaveGame* game_ = nullptr;
  // Counts the games; a report of a game gone leaves the running one alone.
  std::uint64_t game_serial_ = 0;
  // The running game's recording: its folder's name and the slot saves awaiting it, shared with
  // the writer; made at its first recording.
  std::shared_ptr<Recorder> recorder_;
  std::optional<RecordingMark> recorded_;
  // The running game was told that it is not being recorded.
  bool unrecorded_told_ = false;
  // The running game's recording, or none (a failure is logged and told once).
  std::optional<RecordingBytes> encode_recording();
  void recording_failed(const std::string& reason);
  // The autosave folders' sequences: none for a free folder.
  std::array<std::optional<std::uint64_t>, 3> autosaves_{};
  // The newest save given of each slot not reported yet, by slot key, with its write's number.
  std::map<std::string, std::pair<std::uint64_t, Written>> written_;
  std::uint64_t last_save_ = 0;
  std::optional<bool> last_save_landed_;
  // Last: the writer goes (waiting for its writes) before what they report to.
  WriteQueue writes_;
};

}  // namespace vlk::app
