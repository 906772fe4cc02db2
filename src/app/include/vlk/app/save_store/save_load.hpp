#pragma once
// Saving and loading in one owner: the store (the writes, and one record of each slot that says
// whether it is idle, in flight or failed), the load the player asked for that waits for its
// slot's write or for the next frame, the question before a damaged slot is written over, and the
// slots as the load and save lists show them. The game application asks it to save and load and
// does what only it can (replace the game, ask, draw) through `LoadHost`.
//
// A load of a slot in flight waits, and belongs to the game it was asked in: a later load, a new
// game, the title or a replay ends it. It is carried out when the slot's record settles, in the
// frame after: as the player chose it when the write landed, else after a question that says what
// changed (the write failed and the slot holds the older save; an autosave took that folder). At
// most one load waits or is due: asking for another replaces it.
//
// The rows of an open list are read once for its opening, and a slot's row again once a write of
// it is reported; a slot in flight shows the save given for it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <vlk/app/save_store/save_store.hpp>
#include <vlk/app/save_store/store.hpp>
#include <vlk/app/user_data.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

// The game application's side of loading.
class LoadHost {
 public:
  virtual ~LoadHost() = default;
  // Replaces the running game by the save in the folder; false when it cannot (the player is told,
  // the log and `failure` say why). `what` names the source ("slot 3").
  virtual bool load_from(const std::filesystem::path& folder, std::string_view what, std::string* failure) = 0;
  // Asks the player the lines as one question; `answer` runs with the answer. False when no
  // question could open.
  virtual bool ask(const std::vector<Text>& lines, std::function<void(bool)> answer) = 0;
  // Shows one of the quick save's short notes on the map screen.
  virtual void show_quick_note(Text note) = 0;
  // A game runs on the map screen with ticks since it was last saved or loaded.
  virtual bool game_unsaved() const = 0;
  // Writes the running game into player slot 1..40: after the name entry outside the Classic
  // canvas, at once in it.
  virtual void write_slot(unsigned slot) = 0;
  // What a slot list shows has changed: an open list shows it again.
  virtual void rows_changed() = 0;

};

// Why a slot without a game may still be no empty slot: the saves folder where it lies, or its own
// folder, cannot be read (no permission, no folder, no free descriptor); empty when there is simply
// nothing there.
std::string unreadable_slot(const std::filesystem::path& folder);

class SaveLoad {
 public:
  // What became of a load asked for.
  enum class Load : std::uint8_t {
    loaded,      // the game now runs from the slot
    waiting,     // carried out once the slot's write is reported
    asking,      // a question is open; a yes loads in the next frame
    not_loaded,  // refused or failed; the player was told
  };

  // A slot as the lists show it (read_listed_slot), or the save given for it while it is in
  // flight.
  using Row = ListedSlotFolder;

  SaveLoad() = default;
  SaveLoad(const SaveLoad&) = delete;
  SaveLoad& operator=(const SaveLoad&) = delete;

  // Ties saving to the user folder, the game and its host, once, before anything is saved;
  // `sweep` and `alone` as for SaveStore::start.
  void start(const UserDirs& dirs, SaveGame& game, LoadHost& host, bool sweep, bool alone);
  SaveStore& store() { return store_; }
  const SaveStore& store() const { return store_; }

  // Once a frame: the reports of the writes done since the last frame, then the write over a
  // damaged slot that is due, and the load that is due unless a notice or message is shown or
  // queued (`notice_open`, asked after the reports, which may queue one): the player sees a
  // failure's notice before the question about the older save.
  void update(const std::function<bool()>& notice_open);
  // The running game has changed (loaded, new, a replay, the title): the old game's writes no
  // longer report to it, and its load that waits or is due ends.
  void new_game();

  // ---- loads ----
  // Loads the slot, or once its write is reported. `asked`: the player has answered the quick
  // load's question already.
  Load load(SlotId slot, std::string_view what, std::string* failure = nullptr, bool asked = false);
  // The quick save, after a question when the running game is unsaved or the last quick save
  // failed. Outside the Classic canvas only (the game application asks only there).
  Load quick_load();
  // A load waits for its slot's write (the pointer shows it).
  bool load_waiting() const { return load_ && !load_->due; }

  // ---- saves ----
  // The running game into the slot under the label (an autosave into the folder the writer
  // chooses); false when nothing was handed over.
  bool save(SlotId slot, std::string_view label);
  // The save list's choice of a player slot: a damaged slot is written over only after a yes.
  void save_into(unsigned slot);

  // ---- rows ----
  // The slot as the lists show it. `kept`: a list is open, whose rows are read once for its
  // opening (`read_rows_afresh`) and again for a slot once a write of it is reported.
  std::shared_ptr<const Row> row(SlotId slot, bool kept) const;
  // The open list's rows are read afresh (a list opens, its drive box is clicked).
  void read_rows_afresh() { rows_.clear(); }

  // ---- waits, for the program's end and scripts ----
  // Every write given, with its report; `waiting` as for WriteQueue::finish.
  void finish(const std::function<void()>& waiting = {});
  // The writes of one slot, with their reports.
  void finish_slot(SlotId slot);

 private:
  friend struct SaveLoadAccess;  // tests confirm a load as a question's yes does
  // A load the player asked for that is not carried out yet.
  struct Asked {
    SlotId slot;
    std::string what;
    bool asked = false;
    // Due in the next frame (its slot settled, or the player said yes); else it waits.
    bool due = false;
    // An autosave went into the folder while the load waited: it no longer holds what the row showed.
    bool taken = false;
  };
  void settled(const SaveStore::Settled& settled);
  // The slot's row is read again (the autosaves' rows all three), and an open list shows it.
  void given_row(SlotId slot);
  void carry_out(Asked load);
  // Asks the lines with "load?" after them; a yes makes the load due, as the player confirmed it.
  Load ask_then_load(std::vector<Text> lines, SlotId slot, std::string what);

  LoadHost* host_ = nullptr;
  std::optional<Asked> load_;
  // A damaged slot the player agreed to write over; written in the next frame.
  std::optional<unsigned> overwrite_;
  mutable std::map<std::pair<SlotKind, std::uint32_t>, std::shared_ptr<const Row>> rows_;
  // Last: the store goes (waiting for its writes) before what they report to.
  SaveStore store_;
};

}  // namespace vlk::app
