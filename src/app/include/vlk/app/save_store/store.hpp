#pragma once
// The save store (SaveStore), saving in one owner: the saves into the slots, the game's recording,
// the writer that writes them (WriteQueue) and what is known of them until they are reported. The
// game hands over bytes and is told of outcomes through a small interface (SaveGame); everything
// else is here. What a slot folder holds and how it is replaced is slot_folders.hpp.
//
// The writer owns the disk. The frame that saves touches no file: the game encodes its save set,
// SLOT.JSON's record, the thumbnail and the recording's journal in memory, and the store hands
// them to the writer, each write with everything it needs. The writer finds the slot folder
// (whatever the case of its letters), repairs what an interrupted write of it left, chooses an
// autosave's folder and sequence from what the three folders hold when it writes, claims the
// recording's folder and writes and syncs the files; at the start, its first write repairs what
// stopped writes left in the saves and replays folders and beside the settings file. What it keeps from one write to the next
// (which autosave folders failed, the recording's folder and its START) only the writes touch,
// one after another, and what it learns comes back in the write's report on the main thread.
// No lock is held across a file call but the queue's own, which no file call runs under, so no
// frame waits for the disk but one that loads a slot in flight, which waits for that slot's write
// (with the window answering, see SaveLoad). Only the writer changes slot and recording folders; a load reads.
//
// A save's recording is a write of its own, given right after the save's slot write. A newer
// write of a target takes the place of the one waiting (WriteQueue), so recordings given while the
// writer is busy merge into the newest, written where the first of them waited: behind the slot
// write it followed and before the slot writes given after it, so a recording is never put off by
// saves given again and again. A recording is written once its own slot, or any slot whose
// recording it took over, has landed, so a landed save never loses its recording. A held F5 gives
// a quick save and a recording with each repeat of the key; at most one of each waits behind the
// write running, so the writer writes the quick save and the recording in turn, three writes at
// most in the queue at any time. The first write of a recording puts START and REPLAY.JSON into
// its folder; later ones replace REPLAY.JSON alone while START is as written.
//
// Reports run on the main thread in the order the writes are done, in `report` (once a frame).
// Only a write that ran reports: one taken over is answered by the write that took its place, so
// presses merged into one write share its one outcome (one notice, one log line). A report for a
// game that has gone meanwhile (a load, the title screen) tells only a failure, and tells it as
// for the running game: whatever game a write belonged to, its failure is told once. An autosave folder
// whose writes keep failing is told once, and passed over while another can be had.
//
// What the main thread knows of a slot is one record (`SlotRecord`), changed only when a write of
// it is given and when that write is reported: idle, in flight (with the save given, which the
// slot lists show until the write is reported) or failed (the folder holds the
// save before). The three autosave folders share one record, since the writer chooses the folder
// when it writes. The records belong to the running game: a new game finds no failure of an
// earlier game's write in them. Until the start's repair is reported, every slot counts as being written. Who
// waits on a slot (a load) is told when its record settles (`on_settled`). `finish` waits for
// everything (the program's end, and its destructor), `finish_slot` for the writes of one slot (a
// game script's save step, the end of a run with --save-slot). The writer thread lives only while
// something is to be written.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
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
  // A save of the running game (or of one gone since) failed; `reason` says why, and `folder`
  // names the slot folder where the player did not choose it (an autosave's), else is empty.
  virtual void save_failed(const std::string& reason, std::string_view folder) = 0;
  // A game (the running one, or one gone since) is not being recorded: its recording could not be
  // made, its folder could not be had or its write failed; `reason` says why. Told once a game.
  virtual void recording_failed(const std::string& reason) = 0;
  // The running game is recorded again: a recording landed after the player was told that it is
  // not being recorded.
  virtual void recording_resumed() = 0;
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

  // Ties the store to the user folder and the game, once, before any save; touches no file. With
  // `sweep`, the writer's first write repairs what stopped writes left in the saves and replays
  // folders and beside the settings file, and when `alone` (this program holds the user folder's lock, so no other one can be
  // writing there) removes the empty recording folders of a killed run too; every slot counts as
  // being written until it is done.
  void start(const UserDirs& dirs, SaveGame& game, bool sweep, bool alone);

  // ---- saves: each makes the bytes in the frame and touches no file ----
  // Into a player slot under the label, or the quick slot; false when nothing was handed over.
  bool save(SlotId slot, std::string_view label);
  // Into one of the three autosave folders, which the writer chooses when it writes
  // (`choose_autosave`). A `rescue` (the program's end, which has no later autosave to pass a
  // failing folder over) that the chosen folder cannot take tries the others in the choice's
  // order, and is told as failed only when none takes it.
  bool autosave(bool rescue = false);
  // The running game's recording alone (the game ends, goes to the title, the program quits).
  bool write_recording();
  // The running game has changed (loaded, new, a replay, the title): what comes of the old
  // game's writes is no longer its own, and its recording name and last recording are forgotten.
  void new_game();
  // Runs the reports of the writes done since the last call; once a frame.
  void report();

  // ---- waits ----
  // Every write given, with its report: the end of the program. `waiting` as for
  // WriteQueue::finish.
  void finish(const std::function<void()>& waiting = {});
  // The writes of one slot, with their reports; `waiting` as for WriteQueue::finish_target.
  // Returns whether they are done (false: `waiting` ended the wait).
  bool finish_slot(SlotId slot, const std::function<bool()>& waiting = {});

  // ---- what is known, without a file touched ----
  // Writes given whose reports have not run (a dropped write counts with the one that took it
  // over).
  std::size_t pending() const;
  // Whether the last save given landed; none while it is pending, or before any.
  std::optional<bool> last_save_landed() const { return last_save_landed_; }
  // What the newest save given for a slot shows until it is reported.
  struct Written {
    SlotInfo info;
    std::optional<SlotMeta> meta;
  };
  // A slot as the main thread knows it.
  struct SlotRecord {
    enum class State : std::uint8_t { idle, in_flight, failed };
    State state = State::idle;
    // In flight: the newest save given (none for an autosave, whose folder is not chosen yet).
    std::optional<Written> given;
  };
  const SlotRecord& slot_record(SlotId slot) const;
  // Whether the slot is in flight, or the start's repair is not reported yet.
  bool writing(SlotId slot) const;
  // Whether the slot's newest reported write failed: its folder holds the save before.
  bool failed(SlotId slot) const { return slot_record(slot).state == SlotRecord::State::failed; }
  // The save given for the slot while it is in flight; null otherwise.
  const Written* being_written(SlotId slot) const;
  // Told inside `report` of each write of a slot that ran, once its record has changed, and of the
  // start's repair (`slot` none). `slot` is the folder the write used: for an autosave the one the
  // writer chose (index 0 when none could take it); `ok` whether the write landed.
  struct Settled {
    std::optional<SlotId> slot;
    bool ok = true;
    std::string reason;  // why it failed; empty when it landed
  };
  void on_settled(std::function<void(const Settled&)> settled) { settled_ = std::move(settled); }
  // Whether the running game's last landed recording holds the game as `mark` says.
  bool recorded(const RecordingMark& mark) const { return recorded_ == mark; }

  // ---- reads of slots and recordings (writes replace whole folders, so nothing waits) ----
  // The slot folder, found whatever its case; touches the saves folder.
  std::filesystem::path slot_folder(SlotId slot) const;
  // The slot summarised whole, for a load, after the finished writes have reported; none of its
  // writes may be pending (`writing`). Repairs nothing: the writer does.
  SlotInfo prepare_load(const std::filesystem::path& slot);
  std::vector<ReplayInfo> replays() const;
  bool has_replays() const;

  // ---- the settings file (settings_write.cpp) ----
  // Hands the settings file's text, made in the frame, to the writer, which writes it into `file`
  // as write_settings_text does (whole and synced beside the old file, which a failure keeps) in
  // its turn among the saves. A newer text of the file takes the place of the one still waiting,
  // so the newest text given is the one written. `report` runs on the main thread (in `report` or
  // a wait) once for each write that ran, with its result: a text whose place a newer one took
  // is not reported, the newer one's report answers for both, and a failure after a failure with
  // no landed write between them is logged, not reported. `finish` waits for these writes.
  void write_settings(std::string text, std::filesystem::path file, std::function<void(const WriteResult&)> report);

 private:
  friend struct SaveStoreAccess;  // tests reach the writer
  struct Disk;
  struct RecordingDisk;
  struct SlotJob;
  // The running game's recording on the main thread's side: its writes' counts, and what the
  // writer keeps of it, which the frame only hands on.
  struct Recording {
    std::shared_ptr<RecordingDisk> disk;
    // The game's saves with a recording, counted from 1 as they are given, and the recordings
    // alone given.
    std::uint64_t saves_given = 0;
    std::uint64_t alone_given = 0;
  };

  // Makes the save's bytes in the frame and gives their write (and the recording's after it) to the
  // writer; false when nothing was handed over.
  bool give_slot_write(SlotId slot, SlotMeta meta, bool every_folder = false);
  // The running game's recording, made at its first recording.
  Recording& recording_for(const RecordingBytes& recording);
  // Gives the write of the recording right behind the slot write of that number, or alone.
  void give_recording(std::optional<std::uint64_t> after_slot, RecordingBytes recording);
  // The running game's recording, or none (a failure is logged and told once).
  std::optional<RecordingBytes> encode_recording();
  // Tells the player that the game whose flag `told` is is not being recorded, once.
  void recording_failed(bool& told, const std::string& reason);

  // A test's way into the writes, given to each write with it: called inside every slot and
  // recording write, once its folder is found and before its files are written, with what it
  // writes ("slot", "autosave" or "recording") and the folder; what it throws fails the write.
  using Inside = std::function<void(std::string_view what, const std::filesystem::path& folder)>;
  Inside inside_;

  UserDirs dirs_;
  SaveGame* game_ = nullptr;
  // What the writer keeps from one write to the next; the frame only hands it on.
  std::shared_ptr<Disk> disk_;
  // The number of the start's repair; 0 without one.
  std::uint64_t sweep_ = 0;
  // Counts the games; a report of a game gone leaves the running one alone.
  std::uint64_t game_serial_ = 0;
  std::optional<Recording> recording_;
  std::optional<RecordingMark> recorded_;
  // Whether the player was told that the game is not being recorded: one flag a game, which the
  // reports of that game's recordings share, so that a game gone is told of once as well.
  std::shared_ptr<bool> unrecorded_told_ = std::make_shared<bool>(false);
  // The player was told that the settings file could not be written, and no write of it has
  // landed since.
  bool settings_failure_told_ = false;
  // Each slot's record by its write's target, with the number of its newest write given.
  std::map<std::string, std::pair<std::uint64_t, SlotRecord>, std::less<>> records_;
  std::function<void(const Settled&)> settled_;
  std::uint64_t last_save_ = 0;
  std::optional<bool> last_save_landed_;
  // Last: the writer goes (waiting for its writes) before what they report to.
  WriteQueue writes_;
};

}  // namespace vlk::app
