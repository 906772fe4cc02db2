#pragma once
// Saving and loading in one owner: the store (the writes, and one record of each slot that says
// whether it is idle, in flight or failed), the load the player confirmed that the next frame
// carries out, the damaged slot that the player agreed to write over (written in the next frame),
// and the slots as the load and save lists show them. The game application asks it to save and
// load and does what only it can (replace the game, ask, wait with the window answering, draw)
// through `LoadHost`.
//
// A load of a slot in flight waits for that write where it is asked, with the window answering
// (LoadHost::wait_for_write), then loads what the slot holds; when the system asks the program to
// end during the wait, the wait ends at once and nothing is loaded. When the slot no longer holds what
// the player chose (the write failed and the slot holds the older save; an autosave took that
// folder), the player is told and asked first; whoever cannot answer (a game script, --load) is
// refused, with the reason. No load waits across frames: the one load carried into the next frame
// is the one the player confirmed in a question (and the quick load), served after a requested
// replay and never while a question, the name entry or the quit window is open. A later load, a
// new game, the title or a replay ends it, and a failed write of its slot meanwhile asks again.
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

#include <vlk/app/save_store/slot_folders.hpp>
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
  // Writes the running game into the player slot 1..40 chosen in the save list: after the name
  // entry outside the Classic canvas, at once in it.
  virtual void save_chosen_slot(unsigned slot) = 0;
  // What a slot list shows has changed: an open list shows it again.
  virtual void rows_changed() = 0;
  // Runs `wait`, a wait for a slot's write, with the window answering: `wait` calls the step it is
  // given about every tenth of a second, in which the player sees that the game is saving and the
  // window is presented and read (a close request is kept for after the wait; presses do nothing,
  // releases and the pointer's motion reach the input). The step returns false once the system
  // asks the program to end: the wait ends then.
  virtual void wait_for_write(const std::function<void(const std::function<bool()>& step)>& wait) = 0;
  // Whether a confirmed load may replace the game now: no question, name entry or quit window is
  // open.
  virtual bool load_allowed() const = 0;
  // Tells the player one of the program's own texts (a load that cannot ask is not carried out).
  virtual void notify(Text id) = 0;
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
    asking,      // a question is open; a yes loads in the next frame
    not_loaded,  // refused or failed; the player was told (or `failure` says why)
  };
  // Who answers a question a load needs: the player, or nobody (a game script, --load), whose
  // load is refused where the player would be asked.
  enum class Answer : std::uint8_t { player, nobody };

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

  // Once a frame, first: the reports of the writes done since the last frame, then the write over
  // a damaged slot that the player agreed to.
  void update();
  // Once a frame, after a requested replay: the load the player confirmed, unless a question, the
  // name entry or the quit window is open (it stays until they are closed).
  void serve_confirmed();
  // The running game has changed (loaded, new, a replay, the title): the old game's writes no
  // longer report to it, and its confirmed load ends.
  void new_game();

  // ---- loads ----
  // Loads the slot, once its write (if one is in flight) is done; a quick save the player asks
  // for goes through the quick load's question.
  Load load(SlotId slot, std::string_view what, std::string* failure = nullptr, Answer answer = Answer::player);
  // The quick save, after a question when the running game is unsaved or the last quick save
  // failed. Outside the Classic canvas only (the game application asks only there).
  Load quick_load();

  // ---- saves ----
  // The running game into the slot under the label (an autosave into the folder the writer
  // chooses, every folder tried for a `rescue` as SaveStore::autosave says); false when nothing
  // was handed over.
  bool save(SlotId slot, std::string_view label, bool rescue = false);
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
  // What a slot's write reported while a load of it waited changed of what the player chose: the
  // line of the question that says so, and the write's failure.
  struct Changed {
    std::optional<Text> line;
    std::string reason;
  };
  // A load the player confirmed, carried out in the next frame.
  struct Confirmed {
    SlotId slot;
    std::string what;
    Changed changed;
  };
  void settled(const SaveStore::Settled& settled);
  // The slot's row is read again (the autosaves' rows all three), and an open list shows it.
  void given_row(SlotId slot);
  // The slot's writes, waited for in place; what they changed of what the player chose. None when
  // the wait was ended before they were done (the program is asked to end).
  std::optional<Changed> wait_for(SlotId slot);
  // Loads the slot once its write is done, asking first (or refusing) when the slot no longer
  // holds what the player chose.
  Load load_now(SlotId slot, const std::string& what, std::string* failure, Answer answer, Changed changed);
  // Asks the lines with "load?" after them; a yes confirms the load for the next frame.
  Load ask_then_load(std::vector<Text> lines, SlotId slot, std::string what);
  // A later load, a new game or the title ends the confirmed load.
  void end_confirmed(std::string_view why);

  LoadHost* host_ = nullptr;
  std::optional<Confirmed> confirmed_;
  // The load that waits in place for its slot's write, while it waits: its slot, and what the
  // write's report changed of what the player chose.
  struct Waiting {
    SlotId slot;
    Changed changed;
  };
  std::optional<Waiting> waiting_;
  // A damaged slot the player agreed to write over; written in the next frame.
  std::optional<unsigned> overwrite_;
  mutable std::map<std::pair<SlotKind, std::uint32_t>, std::shared_ptr<const Row>> rows_;
  // Last: the store goes (waiting for its writes) before what they report to.
  SaveStore store_;
};

}  // namespace vlk::app
