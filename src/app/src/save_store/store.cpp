// The reads of the saves and replays folders, each after the pending writes of what it reads.
#include <vlk/app/save_store/store.hpp>

namespace vlk::app {

namespace fs = std::filesystem;

namespace {

constexpr unsigned kAutosaveFolders = 3;

}  // namespace

SlotInfo SaveStore::slot_info(const fs::path& slot, SlotFacts facts) {
  writes_.wait_target(slot);
  return read_slot_info(slot_folder_to_read(slot), facts);
}

fs::path SaveStore::folder_to_read(const fs::path& slot) {
  writes_.wait_target(slot);
  return slot_folder_to_read(slot);
}

std::optional<SlotMeta> SaveStore::slot_meta(const fs::path& slot) {
  writes_.wait_target(slot);
  return read_slot_meta(slot);
}

SlotInfo SaveStore::prepare_load(const fs::path& slot) {
  // A load replaces the game: what the writes of the slot report (the game counting as saved)
  // comes first.
  writes_.finish_target(slot);
  (void)recover_slot(slot);
  return read_slot_info(slot);
}

AutosaveTarget SaveStore::next_autosave(const UserDirs& dirs) {
  for (unsigned n = 1; n <= kAutosaveFolders; ++n) writes_.wait_target(dirs.autosave_folder(n));
  return app::next_autosave(dirs);
}

std::vector<ReplayInfo> SaveStore::replays(const fs::path& replays_folder) {
  writes_.wait_below(replays_folder);
  return list_replays(replays_folder);
}

bool SaveStore::has_replays(const fs::path& replays_folder) {
  writes_.wait_below(replays_folder);
  return app::has_replays(replays_folder);
}

}  // namespace vlk::app
