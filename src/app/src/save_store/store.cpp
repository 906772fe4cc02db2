// The save store: the slot writes and the recording's writes given to the writer thread, what is
// known of them until they are reported, and the reads of the saves and replays folders.
#include <vlk/app/save_store/store.hpp>

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kAutosaveFolders = 3;

// The slot's name as this program spells it, whatever the case of its folder on disk.
std::string slot_key(SlotId slot) {
  switch (slot.kind) {
    // The writer chooses the folder of an autosave: its writes share one target, and index 0
    // names that target for all three folders.
    case SlotKind::autosave: return fmt::format("AUTO{:02}", slot.index);
    case SlotKind::quick: return "QUICK";
    case SlotKind::player: break;
  }
  return fmt::format("SAV{:02}", slot.index);
}

// The target of a slot's writes. The writer chooses the folder of an autosave when it writes, so
// the autosaves share one target, which counts as a write of each of the three folders.
std::string write_target(SlotId slot) { return slot.kind == SlotKind::autosave ? "AUTO" : slot_key(slot); }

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

// What the writer knows of the disk beyond a single write, kept from one write to the next. Only
// the writes touch it, and they run one after another (on the writer thread, or on the main thread
// when no thread can start, never two at once), so nothing of it is shared with the frame.
struct SaveStore::Disk {
  // The autosave folders whose last write failed: passed over while another one can be had, and
  // a failure is told only when the folder's writes begin to fail.
  std::array<bool, kAutosaveFolders> autosave_failed{};
  // The folders an autosave passed over, named once each a game (the game counted by the store);
  // and whether the player was told that no folder could take one.
  std::array<bool, kAutosaveFolders> passed_over_named{};
  std::uint64_t named_game = 0;
  bool none_told = false;
};

// The running game's recording as the writer knows it. Made on the main thread with the folder
// name to claim, then touched by the writes alone (see Disk).
struct SaveStore::RecordingDisk {
  std::string base;     // the folder name to claim, from the game's name and first recording
  std::string claimed;  // the folder claimed below the replays folder; empty until then
  // The digest of START as the last write put it there; none until a write has, or after one
  // failed.
  std::optional<Sha256Digest> start;
  // The game's saves with a recording that landed without their recording so far, by their order.
  std::vector<std::uint64_t> awaiting;
  // The count of recordings alone that the last landed recording covers.
  std::uint64_t alone_written = 0;
};

// One slot write as the writer does it: everything it touches is its own, or the writer's (Disk,
// RecordingDisk). An autosave's folder and sequence are chosen by the write, from the disk.
struct SaveStore::SlotJob {
  UserDirs dirs;
  SlotId slot;  // an autosave's index is set by the write
  SaveBytes bytes;
  std::uint64_t number = 0;                 // the write's number in the queue (main thread only)
  std::shared_ptr<Disk> disk;
  std::shared_ptr<RecordingDisk> recording;  // the game's recording, which follows a landed save
  std::uint64_t order = 0;                   // the save's place among the game's saves with a recording
  std::uint64_t game = 0;                    // the game it was given in
  Inside inside;
  // Set by the write for its report: that it ran (a write taken over never runs, and its report
  // says nothing), and whether the player is told of its failure.
  bool ran = false;
  bool tell = true;
  // An autosave that tries every folder before it fails (the end's rescue).
  bool every_folder = false;

  WriteResult write() {
    ran = true;
    std::string error;
    if (!ensure_user_dirs(dirs, &error)) {
      VLK_LOG_ERROR("app", "save: {}", error);
      return {false, error};
    }
    if (slot.kind != SlotKind::autosave) return write_folder();
    if (!choose_autosave_folder(disk->autosave_failed, error)) return {false, error};
    WriteResult result = write_folder();
    bool& failed = disk->autosave_failed[slot.index - 1];
    // A folder that keeps failing is told once, when it begins to.
    tell = !result.ok && !failed;
    failed = !result.ok;
    if (result.ok || !every_folder) return result;
    // The end's rescue has no later autosave to pass the folder over: the other folders are
    // tried now, in the order of the choice, and only when none takes it is the first failure
    // told, once.
    const SlotId first = slot;
    std::array<bool, kAutosaveFolders> tried{};
    tried[slot.index - 1] = true;
    std::uint32_t previous = slot.index;
    std::string ignored;
    while (choose_autosave_folder(tried, ignored) && !tried[slot.index - 1]) {
      VLK_LOG_WARN("app", "autosave: AUTO{:02} cannot take the program's last autosave; AUTO{:02} is tried",
                   previous, slot.index);
      previous = slot.index;
      tried[slot.index - 1] = true;
      const WriteResult next = write_folder();
      disk->autosave_failed[slot.index - 1] = !next.ok;
      if (next.ok) {
        tell = false;
        return next;
      }
    }
    slot = first;
    tell = true;
    return result;
  }

  // The slot's folder written (an autosave's chosen).
  WriteResult write_folder() {
    std::string error;
    std::optional<std::string> meta_json;
    if (bytes.meta) meta_json = slot_meta_to_json(*bytes.meta);
    const fs::path folder = slot_path(dirs, slot);
    bool ok = false;
    try {
      if (inside) inside(slot.kind == SlotKind::autosave ? "autosave" : "slot", folder);
      // Every slot, the Classic ones included, goes through the swap: writing in place would lose
      // the previous save to a half-written new one.
      ok = write_slot_files(folder, bytes.write, meta_json, bytes.thumbnail, &error);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!ok) return {false, error};
    if (recording) recording->awaiting.push_back(order);
    return {true, {}};
  }

  // The autosave folder and sequence, from what the folders hold now, passing over the folders of
  // `avoid` while another can be had.
  bool choose_autosave_folder(const std::array<bool, kAutosaveFolders>& avoid, std::string& error) {
    const AutosaveChoice choice = choose_autosave(dirs, avoid);
    if (disk->named_game != game) {
      disk->named_game = game;
      disk->passed_over_named = {};
    }
    std::vector<std::string> reasons;
    for (const AutosaveChoice::PassedOver& passed : choice.passed_over) {
      reasons.push_back(passed.why);
      if (disk->passed_over_named[passed.index - 1]) continue;
      disk->passed_over_named[passed.index - 1] = true;
      VLK_LOG_WARN("app", "autosave: {}; the autosaves pass it over", log::untrusted(passed.why, 512));
    }
    if (!choice.target) {
      error = fmt::format("no autosave folder can take the autosave ({})", fmt::join(reasons, "; "));
      tell = !disk->none_told;
      disk->none_told = true;
      VLK_LOG_ERROR("app", "autosave: {}", log::untrusted(error, 1024));
      return false;
    }
    disk->none_told = false;
    slot.index = choice.target->index;
    if (bytes.meta) bytes.meta->sequence = choice.target->sequence;
    return true;
  }
};

void SaveStore::start(const UserDirs& dirs, SaveGame& game, bool sweep, bool alone) {
  dirs_ = dirs;
  game_ = &game;
  disk_ = std::make_shared<Disk>();
  if (!sweep) return;
  // What writes that a crash or a kill stopped left, whatever slot, recording or settings file
  // they wrote, is repaired by the writer, as the first of its writes; a load waits for it as for a slot's write.
  // What cannot be swept stays for a later start; a slot that cannot be read says why when used.
  const UserDirs swept = dirs_;
  sweep_ = writes_.submit(
      [swept, alone]() -> WriteResult {
        try {
          sweep_slot_leftovers(swept.saves);
        } catch (const files::FileError& e) {
          VLK_LOG_WARN("app", "saves: what interrupted writes left is not all swept: {}", e.what());
        }
        sweep_replay_leftovers(swept.replays_folder());
        // A settings write stopped by a kill leaves its temporary file beside the settings file
        // until the next settings write; a running writer's (another program's) stays.
        if (const files::Result<std::size_t> settings = files::try_sweep_temporaries(swept.config_file().parent_path());
            !settings) {
          VLK_LOG_WARN("app", "settings: what an interrupted write left is not all swept: {}",
                       settings.error().what());
        }
        try {
          if (alone) sweep_empty_recordings(swept.replays_folder());
        } catch (const files::FileError& e) {
          VLK_LOG_WARN("app", "replays: the empty recording folders are not all swept: {}", e.what());
        }
        return {true, {}};
      },
      // Every slot leaves "being written" with the repair.
      [this](const WriteResult&) {
        if (settled_) settled_(Settled{std::nullopt, true, {}});
      });
}

bool SaveStore::save(SlotId slot, std::string_view label) {
  SlotMeta meta;
  meta.label = std::string(label);
  return give_slot_write(slot, std::move(meta));
}

bool SaveStore::autosave(bool rescue) {
  // The writer chooses the folder and the sequence when it writes, from what is on disk then.
  return give_slot_write({SlotKind::autosave, 0}, SlotMeta{}, rescue);
}

bool SaveStore::give_slot_write(SlotId slot, SlotMeta meta, bool every_folder) {
  if (game_ == nullptr) return false;
  meta.saved_at = utc_timestamp();
  std::optional<SaveBytes> bytes = game_->encode_save(std::move(meta));
  if (!bytes) return false;
  auto job = std::make_shared<SlotJob>();
  job->dirs = dirs_;
  job->slot = slot;
  job->bytes = std::move(*bytes);
  job->disk = disk_;
  job->inside = inside_;
  job->every_folder = every_folder;
  std::optional<RecordingBytes> recording = job->bytes.meta ? encode_recording() : std::nullopt;
  if (recording) {
    job->recording = recording_for(*recording).disk;
    job->order = ++recording_->saves_given;
  }

  const std::string key = write_target(slot);
  job->game = game_serial_;
  WriteQueue::Write write;
  write.target = key;
  write.work = [job] { return job->write(); };
  write.report = [this, job, key](const WriteResult& result) {
    if (job->number == last_save_) last_save_landed_ = result.ok;
    // A write taken over never ran: the one that took its place reports for both.
    if (!job->ran) return;
    auto& [newest, record] = records_[key];
    if (newest == job->number) {
      // A failure is the slot's record only for the game that gave the write: the game running
      // now did not make the save that failed.
      const bool failed = !result.ok && job->game == game_serial_;
      record.state = failed ? SlotRecord::State::failed : SlotRecord::State::idle;
      record.given.reset();
    }
    const SlotId written = job->slot;
    const bool chosen = written.kind != SlotKind::autosave || written.index != 0;
    if (!result.ok) {
      const std::string folder = written.kind == SlotKind::autosave && chosen ? slot_key(written) : "";
      if (job->tell) {
        game_->save_failed(result.error, folder);
      } else {
        VLK_LOG_WARN("app", "save into {} failed again, not told: {}", folder, log::untrusted(result.error, 1024));
      }
    } else {
      if (written.kind == SlotKind::autosave) {
        const SlotInfo& info = job->bytes.info;
        VLK_LOG_INFO("app", "autosave {:03}-{:02}-{:02} into AUTO{:02} (sequence {})", info.year, info.month, info.day,
                     written.index, job->bytes.meta ? job->bytes.meta->sequence : 0);
      }
      if (job->game == game_serial_) game_->saved(written.kind, job->bytes.ticks);
    }
    if (settled_) settled_(Settled{written, result.ok, result.ok ? std::string{} : result.error});
  };
  // What the lists show of the slot is copied before the writer has the job. What an autosave
  // will be is known once the writer has chosen its folder.
  std::optional<Written> given;
  if (slot.kind != SlotKind::autosave) given = Written{job->bytes.info, job->bytes.meta};
  job->number = writes_.submit(std::move(write));
  auto& [newest, record] = records_[key];
  newest = job->number;
  record.state = SlotRecord::State::in_flight;
  record.given = std::move(given);
  last_save_ = job->number;
  last_save_landed_.reset();
  // The recording goes with the save, made of the same moment, right behind it.
  if (recording) give_recording(job->order, std::move(*recording));
  return true;
}

bool SaveStore::write_recording() {
  if (game_ == nullptr) return false;
  std::optional<RecordingBytes> recording = encode_recording();
  if (!recording) return false;
  (void)recording_for(*recording);
  give_recording(std::nullopt, std::move(*recording));
  return true;
}

SaveStore::Recording& SaveStore::recording_for(const RecordingBytes& recording) {
  if (!recording_) {
    recording_ = Recording{std::make_shared<RecordingDisk>(), 0, 0};
    // The game's name, then the UTC time of this first recording; the writer adds a number when
    // another game took that folder in the same second.
    recording_->disk->base = replay_folder_name(recording.game_name, utc_timestamp());
  }
  return *recording_;
}

void SaveStore::give_recording(std::optional<std::uint64_t> after_slot, RecordingBytes recording) {
  struct Job {
    fs::path replays;
    std::shared_ptr<RecordingDisk> disk;
    EncodedReplay replay;
    std::uint64_t up_to = 0;  // the game's saves given before it, by their order
    std::uint64_t alone = 0;  // the recordings alone given up to it
    bool written = false;     // set by the writer, read by the report
    bool failed = false;      // the folder or the write failed (not: no save of it landed)
    Inside inside;
  };
  Recording& game = *recording_;
  if (!after_slot) ++game.alone_given;
  auto job = std::make_shared<Job>();
  job->replays = dirs_.replays_folder();
  job->disk = game.disk;
  job->replay = std::move(recording.replay);
  job->up_to = after_slot.value_or(game.saves_given);
  job->alone = game.alone_given;
  job->inside = inside_;
  WriteQueue::Write write;
  // One target per game: a newer recording of the game takes the place of the one waiting.
  write.target = fmt::format("recording {}", game_serial_);
  write.work = [job]() -> WriteResult {
    RecordingDisk& r = *job->disk;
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
      // START is the game's start and the same in every recording of it: once in place, only
      // REPLAY.JSON is replaced.
      const Sha256Digest start = replay_start_digest(job->replay);
      const bool start_in_place = r.start == start;
      r.start.reset();
      const fs::path folder = job->replays / r.claimed;
      if (job->inside) job->inside("recording", folder);
      write_replay(job->replay, folder, start_in_place ? ReplayStart::in_place : ReplayStart::write);
      r.start = start;
    } catch (const std::exception& e) {
      // A folder claimed stays claimed: the game's next recording goes there, whole.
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
  write.report = [this, job, told = unrecorded_told_, mark = recording.mark](const WriteResult& result) {
    // A failure is told whatever game the recording was of (the player's last game, ended to the
    // title, among them); what landed counts only for the game still running.
    if (job->failed) {
      recording_failed(*told, result.error);
      return;
    }
    if (!job->written || !recording_ || recording_->disk != job->disk) return;
    recorded_ = mark;
    // The player who was told that the game is not recorded learns that it is again, and is told
    // again should a later write fail.
    if (*told) {
      *told = false;
      game_->recording_resumed();
    }
  };
  (void)writes_.submit(std::move(write));
}

void SaveStore::new_game() {
  ++game_serial_;
  // The records belong to the running game: what an earlier game's write left failed is not this
  // game's failure (the slot holds its older save all the same).
  for (auto& [target, entry] : records_) {
    SlotRecord& record = entry.second;
    if (record.state == SlotRecord::State::failed) record.state = SlotRecord::State::idle;
  }
  recording_.reset();
  recorded_.reset();
  unrecorded_told_ = std::make_shared<bool>(false);
}

std::optional<RecordingBytes> SaveStore::encode_recording() {
  try {
    return game_->encode_recording();
  } catch (const std::exception& e) {
    VLK_LOG_WARN("app", "the replay of this game was not written: {}", e.what());
    recording_failed(*unrecorded_told_, e.what());
    return std::nullopt;
  }
}

void SaveStore::recording_failed(bool& told, const std::string& reason) {
  if (told) return;
  told = true;
  game_->recording_failed(reason);
}

void SaveStore::report() { (void)writes_.report_finished(); }

void SaveStore::finish(const std::function<void()>& waiting) { writes_.finish(waiting); }

bool SaveStore::finish_slot(SlotId slot, const std::function<bool()>& waiting) {
  if (sweep_ > writes_.reported() && !writes_.finish_target({}, waiting)) return false;
  return writes_.finish_target(write_target(slot), waiting);
}

std::size_t SaveStore::pending() const { return writes_.pending(); }

const SaveStore::SlotRecord& SaveStore::slot_record(SlotId slot) const {
  static const SlotRecord idle;
  const auto it = records_.find(write_target(slot));
  return it == records_.end() ? idle : it->second.second;
}

bool SaveStore::writing(SlotId slot) const {
  // The start's repair of the saves folder counts as a write of every slot.
  return sweep_ > writes_.reported() || slot_record(slot).state == SlotRecord::State::in_flight;
}

const SaveStore::Written* SaveStore::being_written(SlotId slot) const {
  const SlotRecord& r = slot_record(slot);
  return r.state == SlotRecord::State::in_flight && r.given ? &*r.given : nullptr;
}

fs::path SaveStore::slot_folder(SlotId slot) const { return slot_path(dirs_, slot); }

SlotInfo SaveStore::prepare_load(const fs::path& slot) {
  // What the finished writes report (the game counting as saved) comes before the load replaces
  // the game they tell of. Only the writer changes slot folders: a load reads.
  report();
  return read_slot_info(slot);
}

std::vector<ReplayInfo> SaveStore::replays() const { return list_replays(dirs_.replays_folder()); }

bool SaveStore::has_replays() const { return app::has_replays(dirs_.replays_folder()); }

}  // namespace vlk::app
