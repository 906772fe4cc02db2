// Saving in one owner: the slot writes and the recording's writes given to the writer thread,
// what is known of them until they are reported, and the reads of the saves and replays folders.
#include <vlk/app/save_store/store.hpp>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kAutosaveFolders = 3;

// The slot's name as this program spells it: the key of its writes, whatever the case of its
// folder on disk.
std::string slot_key(SlotId slot) {
  switch (slot.kind) {
    case SlotKind::autosave: return fmt::format("AUTO{:02}", slot.index);
    case SlotKind::quick: return "QUICK";
    case SlotKind::player: break;
  }
  return fmt::format("SAV{:02}", slot.index);
}

// Whether a name is one that a game's recording folder is given: "<name>-<14 digits>", perhaps
// with "-<n>" after it (a second game of that name and second).
bool recording_folder_name(std::string_view name) {
  const auto digits = [](std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  for (int round = 0; round < 2; ++round) {
    const std::size_t dash = name.rfind('-');
    if (dash == std::string_view::npos || dash == 0) return false;
    const std::string_view tail = name.substr(dash + 1);
    if (tail.size() == 14 && digits(tail)) return true;
    if (round == 1 || !digits(tail)) return false;
    name = name.substr(0, dash);
  }
  return false;
}

// The empty recording folders that a run killed between claiming a folder and writing the first
// recording into it left: a folder of a recording's name with nothing in it. A folder that holds
// anything, a link, and names of other forms are left alone.
void sweep_empty_recordings(const fs::path& replays) {
  for (const files::Entry& entry : files::list_folder(replays)) {
    if (entry.kind != files::Kind::folder || entry.name.starts_with('.') || !recording_folder_name(entry.name)) {
      continue;
    }
    const fs::path folder = replays / entry.name;
    // A folder that cannot be listed is not taken for an empty one.
    bool empty = true;
    try {
      files::walk(folder, files::WalkOptions{}, [&](const files::Entry&) {
        empty = false;
        return files::Visit::stop;
      });
    } catch (const files::FileError& e) {
      VLK_LOG_DEBUG("app", "replays: {} is left as it is: {}", log::path_str(folder), e.what());
      continue;
    }
    if (!empty) continue;
    if (const files::Result<void> gone = files::try_remove_tree(folder); gone) {
      VLK_LOG_INFO("app", "replays: removed the empty folder {}, left by a run stopped before its first recording",
                   log::path_str(folder));
    } else {
      VLK_LOG_WARN("app", "replays: the empty folder {} cannot be removed: {}", log::path_str(folder),
                   gone.error().what());
    }
  }
}

}  // namespace

// The running game's recording, shared by the main thread (which gives its writes) and the writer
// (which writes them one after another); the members below the mutex are touched under it.
struct SaveStore::Recorder {
  std::uint64_t serial = 0;  // the game's number: its writes' target
  std::string base;          // the folder name to claim, from the game's name and first recording
  std::mutex mutex;
  std::string claimed;  // the folder claimed below the replays folder; empty until then
  // The game's saves with a recording, counted from 1 on the main thread as they are given
  // (before the writer can see them), and those that landed without their recording so far.
  std::uint64_t saves_given = 0;
  std::vector<std::uint64_t> awaiting;
  // Recordings alone given, and the count of them the last landed recording covers.
  std::uint64_t alone_given = 0;
  std::uint64_t alone_written = 0;
};

// One slot write as the writer does it: everything it touches is its own.
struct SaveStore::SlotJob {
  UserDirs dirs;
  SlotId slot;
  SaveBytes bytes;
  std::optional<std::string> meta_json;
  std::uint64_t number = 0;            // the write's number in the queue (main thread only)
  std::shared_ptr<Recorder> recorder;  // the game's recording, which follows a landed save
  std::uint64_t order = 0;             // the save's place among the game's saves with a recording

  WriteResult write() const {
    std::string error;
    if (!ensure_user_dirs(dirs, &error)) {
      VLK_LOG_ERROR("app", "save: {}", error);
      return {false, error};
    }
    // Every slot, the Classic ones included, goes through the swap: writing in place would lose
    // the previous save to a half-written new one.
    if (!write_slot_files(slot_path(dirs, slot), bytes.write, meta_json, bytes.thumbnail, &error)) {
      return {false, error};
    }
    if (recorder) {
      const std::lock_guard lock(recorder->mutex);
      recorder->awaiting.push_back(order);
    }
    return {true, {}};
  }
};

void SaveStore::start(const UserDirs& dirs, SaveGame& game, bool sweep, bool alone) {
  dirs_ = dirs;
  game_ = &game;
  if (sweep) {
    // What writes that a crash or a kill stopped left, whatever slot or recording they wrote.
    // What cannot be swept stays for a later start; a slot that cannot be read says why when used.
    try {
      sweep_slot_leftovers(dirs_.saves);
    } catch (const files::FileError& e) {
      VLK_LOG_WARN("app", "saves: what interrupted writes left is not all swept: {}", e.what());
    }
    sweep_replay_leftovers(dirs_.replays_folder());
    try {
      if (alone) sweep_empty_recordings(dirs_.replays_folder());
    } catch (const files::FileError& e) {
      VLK_LOG_WARN("app", "replays: the empty recording folders are not all swept: {}", e.what());
    }
  }
  for (std::uint32_t n = 1; n <= kAutosaveFolders; ++n) {
    const fs::path folder = dirs_.autosave_folder(n);
    try {
      (void)recover_slot(folder);
      if (files::kind_at(folder / "AV.DAT") == files::Kind::missing) continue;
      const std::optional<SlotMeta> meta = read_slot_meta(folder);
      autosaves_[n - 1] = meta ? meta->sequence : 0;
    } catch (const files::FileError& e) {
      // Taken as used, so that an autosave that cannot be asked about is the last one written over.
      VLK_LOG_WARN("app", "autosave folder {} cannot be read: {}", log::path_str(folder), e.what());
      autosaves_[n - 1] = 0;
    }
  }
}

AutosaveTarget SaveStore::next_autosave() const {
  std::uint32_t chosen = 0;
  std::uint64_t highest = 0;
  std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
  for (std::uint32_t n = 1; n <= kAutosaveFolders; ++n) {
    const std::optional<std::uint64_t>& sequence = autosaves_[n - 1];
    if (!sequence) {
      if (chosen == 0 || autosaves_[chosen - 1]) chosen = n;
      // The first free folder wins over every used one.
      lowest = 0;
      continue;
    }
    highest = std::max(highest, *sequence);
    if (*sequence < lowest) {
      chosen = n;
      lowest = *sequence;
    }
  }
  return AutosaveTarget{chosen == 0 ? 1 : chosen, highest + 1};
}

bool SaveStore::save(SlotId slot, std::string_view label) {
  SlotMeta meta;
  meta.label = std::string(label);
  return write_slot(slot, std::move(meta));
}

bool SaveStore::autosave() {
  const AutosaveTarget target = next_autosave();
  SlotMeta meta;
  meta.sequence = target.sequence;
  return write_slot({SlotKind::autosave, target.index}, std::move(meta));
}

bool SaveStore::write_slot(SlotId slot, SlotMeta meta) {
  if (game_ == nullptr) return false;
  meta.saved_at = utc_timestamp();
  std::optional<SaveBytes> bytes = game_->encode_save(std::move(meta));
  if (!bytes) return false;
  auto job = std::make_shared<SlotJob>();
  job->dirs = dirs_;
  job->slot = slot;
  job->bytes = std::move(*bytes);
  if (job->bytes.meta) job->meta_json = slot_meta_to_json(*job->bytes.meta);
  std::optional<RecordingBytes> recording = job->bytes.meta ? encode_recording() : std::nullopt;
  if (recording) {
    job->recorder = recorder_for(*recording);
    job->order = ++recorder_->saves_given;
  }

  const std::string key = slot_key(slot);
  const std::optional<std::uint64_t> previous = slot.kind == SlotKind::autosave
                                                    ? autosaves_[slot.index - 1]
                                                    : std::nullopt;
  const std::uint64_t sequence = job->bytes.meta ? job->bytes.meta->sequence : 0;
  if (slot.kind == SlotKind::autosave) autosaves_[slot.index - 1] = sequence;

  WriteQueue::Write write;
  write.target = key;
  write.work = [job] { return job->write(); };
  write.report = [this, job, key, previous, sequence, serial = game_serial_](const WriteResult& result) {
    if (job->number == last_save_) last_save_landed_ = result.ok;
    if (const auto it = written_.find(key); it != written_.end() && it->second.first == job->number) {
      written_.erase(it);
    }
    const SlotId written = job->slot;
    if (written.kind == SlotKind::autosave) {
      const std::optional<std::uint64_t>& known = autosaves_[written.index - 1];
      if (result.ok) {
        const SlotInfo& info = job->bytes.info;
        VLK_LOG_INFO("app", "autosave {:03}-{:02}-{:02} into AUTO{:02} (sequence {})", info.year, info.month, info.day,
                     written.index, sequence);
      } else if (known == sequence) {
        // The folder keeps what it held.
        autosaves_[written.index - 1] = previous;
      }
    }
    if (!result.ok) {
      game_->save_failed(result.error);
      return;
    }
    if (serial == game_serial_) game_->saved(written.kind, job->bytes.ticks);
  };
  Written shown{job->bytes.info, job->bytes.meta};
  job->number = writes_.submit(std::move(write));
  written_[key] = {job->number, std::move(shown)};
  last_save_ = job->number;
  last_save_landed_.reset();
  // The recording goes with the save, made of the same moment, right behind it.
  if (recording) give_recording(job->order, std::move(*recording));
  return true;
}

bool SaveStore::record() {
  if (game_ == nullptr) return false;
  std::optional<RecordingBytes> recording = encode_recording();
  if (!recording) return false;
  (void)recorder_for(*recording);
  give_recording(std::nullopt, std::move(*recording));
  return true;
}

const std::shared_ptr<SaveStore::Recorder>& SaveStore::recorder_for(const RecordingBytes& recording) {
  if (!recorder_) {
    recorder_ = std::make_shared<Recorder>();
    recorder_->serial = game_serial_;
    // The game's name, then the UTC time of this first recording; the writer adds a number when
    // another game took that folder in the same second.
    recorder_->base = replay_folder_name(recording.game_name, utc_timestamp());
  }
  return recorder_;
}

void SaveStore::give_recording(std::optional<std::uint64_t> after_slot, RecordingBytes recording) {
  struct Job {
    fs::path replays;
    std::shared_ptr<Recorder> recorder;
    EncodedReplay replay;
    std::uint64_t up_to = 0;  // the game's saves given before it, by their order
    std::uint64_t alone = 0;  // the recordings alone given up to it
    bool written = false;     // set by the writer, read by the report
    bool failed = false;      // the folder or the write failed (not: no save of it landed)
  };
  auto job = std::make_shared<Job>();
  job->replays = dirs_.replays_folder();
  job->recorder = recorder_;
  job->replay = std::move(recording.replay);
  job->up_to = after_slot.value_or(recorder_->saves_given);
  {
    const std::lock_guard lock(recorder_->mutex);
    if (!after_slot) ++recorder_->alone_given;
    job->alone = recorder_->alone_given;
  }
  WriteQueue::Write write;
  // One target per game: a newer recording of the game takes over the one waiting.
  write.target = fmt::format("recording {}", recorder_->serial);
  write.work = [job]() -> WriteResult {
    Recorder& r = *job->recorder;
    const std::lock_guard lock(r.mutex);
    // A recording follows a save that landed: its own, or one whose recording it took over (an
    // earlier save of the game whose own recording never landed). A recording alone, and one that
    // took a recording alone over, is written whatever became of the saves.
    const bool due = job->alone > r.alone_written ||
                     std::any_of(r.awaiting.begin(), r.awaiting.end(), [&](std::uint64_t n) { return n <= job->up_to; });
    if (!due) {
      VLK_LOG_DEBUG("app", "the recording is not written: its save did not land");
      return {false, "its save did not land"};
    }
    try {
      if (r.claimed.empty()) r.claimed = claim_replay_folder(job->replays, r.base).filename().string();
      write_replay(job->replay, job->replays / r.claimed);
    } catch (const std::exception& e) {
      // A folder claimed stays claimed: the game's next recording goes there.
      VLK_LOG_WARN("app", "the replay of this game was not written: {}", e.what());
      job->failed = true;
      return {false, e.what()};
    }
    // Every save given before this recording now has it.
    std::erase_if(r.awaiting, [&](std::uint64_t n) { return n <= job->up_to; });
    r.alone_written = std::max(r.alone_written, job->alone);
    job->written = true;
    return {true, {}};
  };
  write.report = [this, job, mark = recording.mark](const WriteResult& result) {
    if (recorder_ != job->recorder) return;  // a game gone since
    if (job->written) {
      recorded_ = mark;
    } else if (job->failed) {
      recording_failed(result.error);
    }
  };
  (void)writes_.submit(std::move(write));
}

void SaveStore::new_game() {
  ++game_serial_;
  recorder_.reset();
  recorded_.reset();
  unrecorded_told_ = false;
}

std::optional<RecordingBytes> SaveStore::encode_recording() {
  try {
    return game_->encode_recording();
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "the replay of this game was not written: {}", e.what());
    recording_failed(e.what());
    return std::nullopt;
  }
}

void SaveStore::recording_failed(const std::string& reason) {
  if (unrecorded_told_) return;
  unrecorded_told_ = true;
  game_->recording_failed(reason);
}

void SaveStore::report() { (void)writes_.report_finished(); }

void SaveStore::finish() { writes_.finish(); }

void SaveStore::finish_slot(SlotId slot) { writes_.finish_target(slot_key(slot)); }

std::size_t SaveStore::pending() const { return writes_.pending(); }

bool SaveStore::writing(SlotId slot) const { return writes_.writing(slot_key(slot)); }

const SaveStore::Written* SaveStore::being_written(SlotId slot) const {
  const auto it = written_.find(slot_key(slot));
  return it == written_.end() ? nullptr : &it->second.second;
}

fs::path SaveStore::slot_folder(SlotId slot) const { return slot_path(dirs_, slot); }

SlotInfo SaveStore::prepare_load(const fs::path& slot) {
  // What the finished writes report (the game counting as saved) comes before the load replaces
  // the game they tell of.
  report();
  (void)recover_slot(slot);
  return read_slot_info(slot);
}

std::vector<ReplayInfo> SaveStore::replays() const { return list_replays(dirs_.replays_folder()); }

bool SaveStore::has_replays() const { return app::has_replays(dirs_.replays_folder()); }

}  // namespace vlk::app
