#pragma once
// The game's side of the saves and replays folders: the writer (WriteQueue) and every read of
// what it writes. Each read waits for the pending writes of its own targets only, and only when
// there are some: a slot being written is read as the write leaves it, while the writes of other
// slots and recordings go on. The reads are here, beside the writer, so that no caller has to
// remember to wait.
//
// What waits for what:
// - a slot's summary, record and thumbnail (the slot lists, the damage check before a save, the
//   name entry's old label), a load and the repair before it: the writes of that slot;
// - the autosave rotation: the writes of the three autosave folders;
// - the replay list and a replay opened: the writes of the replays folder's recordings (of that
//   recording);
// - `finish`: everything, for the end of the program and for whoever must see every save done.
// The reads only wait; the outcomes of the writes are reported by the next frame, except before a
// load (`prepare_load`, `finish_target`), which replaces the game they tell of.
#include <filesystem>
#include <optional>
#include <vector>

#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/save_store/save_store.hpp>
#include <vlk/app/save_store/write_queue.hpp>
#include <vlk/app/user_data.hpp>

namespace vlk::app {

class SaveStore {
 public:
  WriteQueue& writes() noexcept { return writes_; }
  const WriteQueue& writes() const noexcept { return writes_; }

  // The summary of the slot folder as the slot lists read it (`slot_folder_to_read`).
  SlotInfo slot_info(const std::filesystem::path& slot, SlotFacts facts = SlotFacts::all);
  // The folder the lists read for the slot, after its writes.
  std::filesystem::path folder_to_read(const std::filesystem::path& slot);
  // SLOT.JSON of the slot folder.
  std::optional<SlotMeta> slot_meta(const std::filesystem::path& slot);
  // The slot repaired (`recover_slot`) and summarised whole, for a load.
  SlotInfo prepare_load(const std::filesystem::path& slot);
  // The autosave folder the next autosave replaces.
  AutosaveTarget next_autosave(const UserDirs& dirs);
  // The recordings of the replays folder.
  std::vector<ReplayInfo> replays(const std::filesystem::path& replays_folder);
  // Whether it holds one (the title menu's entry).
  bool has_replays(const std::filesystem::path& replays_folder);
  // Waits for the writes of the one recording (or slot) before it is read.
  void finish_target(const std::filesystem::path& folder) { writes_.finish_target(folder); }
  // Waits for every write and reports it.
  void finish() { writes_.finish(); }

 private:
  WriteQueue writes_;
};

}  // namespace vlk::app
