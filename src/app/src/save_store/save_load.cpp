// Saving and loading in one owner: the load that waits in place for its slot's write, the load
// and the write the player confirmed, and the slot lists' rows, all read from the store's records.
#include <vlk/app/save_store/save_load.hpp>

#include <cerrno>
#include <exception>
#include <utility>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace fs = std::filesystem;

namespace {

// The write target a slot's record is kept under: the autosaves share one.
bool same_record(SlotId a, SlotId b) {
  if (a.kind != b.kind) return false;
  return a.kind != SlotKind::player || a.index == b.index;
}

// What a reported write changed of what the player chose to load from `slot`, as the lists showed
// it: a player slot and the quick slot show the save given while it is in flight, so a failed
// write leaves the older save in its place; an autosave row shows the folder as it was, so an
// autosave that landed in that folder replaced it.
std::optional<Text> changed_by(const SaveStore::Settled& s, SlotId slot) {
  if (!s.slot || !same_record(*s.slot, slot)) return std::nullopt;
  if (slot.kind == SlotKind::autosave) {
    if (s.ok && s.slot->index == slot.index) return Text::load_autosave_taken;
    return std::nullopt;
  }
  if (!s.ok) return Text::load_save_failed;
  return std::nullopt;
}

}  // namespace

std::string unreadable_slot(const fs::path& folder) {
  for (const fs::path& path : {folder.parent_path(), folder}) {
    try {
      files::walk(path, files::WalkOptions{}, [](const files::Entry&) { return files::Visit::stop; });
    } catch (const files::FileError& e) {
      if (e.code() == ENOENT) return {};
      // Something else in the slot folder's place (a file) is a damaged slot, which can be read.
      if (e.code() == ENOTDIR && path == folder) return {};
      return e.what();
    }
  }
  return {};
}

void SaveLoad::start(const UserDirs& dirs, SaveGame& game, LoadHost& host, bool sweep, bool alone) {
  host_ = &host;
  store_.on_settled([this](const SaveStore::Settled& s) { settled(s); });
  store_.start(dirs, game, sweep, alone);
}

void SaveLoad::update() {
  store_.report();
  if (overwrite_) {
    const unsigned slot = *std::exchange(overwrite_, std::nullopt);
    host_->save_chosen_slot(slot);
  }
}

void SaveLoad::serve_confirmed() {
  if (!confirmed_ || !host_->load_allowed()) return;
  Confirmed load = std::move(*confirmed_);
  confirmed_.reset();
  (void)load_now(load.slot, load.what, nullptr, Answer::player, std::move(load.changed));
}

void SaveLoad::end_confirmed(std::string_view why) {
  if (!confirmed_) return;
  VLK_LOG_INFO("app", "load: the confirmed load of {} ends: {}", confirmed_->what, why);
  confirmed_.reset();
}

void SaveLoad::new_game() {
  store_.new_game();
  end_confirmed("the game it was asked in has ended");
  overwrite_.reset();
}

void SaveLoad::settled(const SaveStore::Settled& s) {
  // The open list shows what the slot holds now.
  if (s.slot) {
    given_row(*s.slot);
  } else {
    rows_.clear();
    if (host_ != nullptr) host_->rows_changed();
  }
  const auto note = [&](SlotId slot, Changed& changed) {
    if (const std::optional<Text> line = changed_by(s, slot)) changed = Changed{line, s.reason};
  };
  if (waiting_) note(waiting_->slot, waiting_->changed);
  if (confirmed_) note(confirmed_->slot, confirmed_->changed);
}

std::optional<SaveLoad::Changed> SaveLoad::wait_for(SlotId slot) {
  if (!store_.writing(slot)) return Changed{};
  VLK_LOG_INFO("app", "load: the slot is being written; the load waits for its write");
  // The record is the wait's: gone on every way out of it, an exception included.
  waiting_.emplace(Waiting{slot, {}});
  struct Forget {
    std::optional<Waiting>& waiting;
    ~Forget() { waiting.reset(); }
  } forget{waiting_};
  bool done = false;
  host_->wait_for_write([&](const std::function<bool()>& step) { done = store_.finish_slot(slot, step); });
  if (!done) return std::nullopt;
  return std::move(waiting_->changed);
}

SaveLoad::Load SaveLoad::load(SlotId slot, std::string_view what, std::string* failure, Answer answer) {
  // A later load ends the confirmed one, whatever becomes of this one.
  end_confirmed(fmt::format("the load of {} was asked for", what));
  if (slot.kind == SlotKind::quick && answer == Answer::player) return quick_load();
  return load_now(slot, std::string(what), failure, answer, {});
}

SaveLoad::Load SaveLoad::load_now(SlotId slot, const std::string& what, std::string* failure, Answer answer,
                                  Changed changed) {
  std::optional<Changed> waited = wait_for(slot);
  if (!waited) {
    VLK_LOG_INFO("app", "load: the program is asked to end while the load waits; {} is not loaded", what);
    if (failure != nullptr) *failure = "the program was asked to end while the load waited for the slot's write";
    return Load::not_loaded;
  }
  if (waited->line) changed = std::move(*waited);
  if (changed.line) {
    if (answer == Answer::nobody) {
      std::string why = *changed.line == Text::load_save_failed
                            ? fmt::format("the save into {} failed ({}), so it holds the older save", what,
                                          log::untrusted(changed.reason, 512))
                            : fmt::format("an autosave took {} while the load waited", what);
      VLK_LOG_WARN("app", "load: {}; not loaded, since nobody can be asked", why);
      if (failure != nullptr) *failure = std::move(why);
      return Load::not_loaded;
    }
    // The quick load's own question says that the quick save is the older one.
    if (slot.kind == SlotKind::quick) return quick_load();
    VLK_LOG_INFO("app", "load: {} no longer holds what was chosen ({}); asking first", what,
                 *changed.line == Text::load_save_failed ? "its save failed" : "an autosave took it");
    return ask_then_load({*changed.line, Text::load_question}, slot, what);
  }
  if (!host_->load_from(store_.slot_folder(slot), what, failure)) return Load::not_loaded;
  if (slot.kind == SlotKind::quick) host_->show_quick_note(Text::quick_loaded_note);
  return Load::loaded;
}

SaveLoad::Load SaveLoad::quick_load() {
  end_confirmed("the quick load was asked for");
  const SlotId quick{SlotKind::quick, 1};
  const std::optional<Changed> changed = wait_for(quick);
  if (!changed) {
    VLK_LOG_INFO("app", "quick load: the program is asked to end while the load waits; nothing is loaded");
    return Load::not_loaded;
  }
  const fs::path folder = store_.slot_folder(quick);
  // The game counts as saved once a quick save just made is reported, before the question.
  const SlotInfo info = store_.prepare_load(folder);
  // A quick save that cannot be read is said as the load says it, not as no quick save.
  if (info.damaged || (!info.used && !unreadable_slot(folder).empty())) {
    return load_now(quick, "quick save", nullptr, Answer::player, {});
  }
  if (!info.used) {
    VLK_LOG_INFO("app", "quick load: there is no quick save ({})", folder.string());
    host_->show_quick_note(Text::no_quicksave_note);
    return Load::not_loaded;
  }
  // After a failed quick save of this game the one on disk is the older one: the player is asked,
  // and told so.
  const bool older = store_.failed(quick) || changed->line.has_value();
  const bool unsaved = host_->game_unsaved();
  if (older || unsaved) {
    std::vector<Text> lines{Text::quick_load_question};
    if (older) lines.push_back(Text::quick_load_older);
    if (unsaved) lines.push_back(Text::quick_load_unsaved);
    return ask_then_load(std::move(lines), quick, "quick save");
  }
  return load_now(quick, "quick save", nullptr, Answer::player, {});
}

SaveLoad::Load SaveLoad::ask_then_load(std::vector<Text> lines, SlotId slot, std::string what) {
  if (!host_->ask(lines, [this, slot, what](bool yes) {
        if (yes) confirmed_ = Confirmed{slot, what, {}};
      })) {
    VLK_LOG_WARN("app", "load: the question did not open; {} is not loaded", what);
    host_->notify(Text::load_failed);
    return Load::not_loaded;
  }
  return Load::asking;
}

bool SaveLoad::save(SlotId slot, std::string_view label, bool rescue) {
  const bool given = slot.kind == SlotKind::autosave ? store_.autosave(rescue) : store_.save(slot, label);
  // A slot given shows the save given for it from now on.
  if (given) given_row(slot);
  return given;
}

void SaveLoad::given_row(SlotId slot) {
  if (slot.kind == SlotKind::autosave) {
    std::erase_if(rows_, [](const auto& row) { return row.first.first == SlotKind::autosave; });
  } else {
    rows_.erase({slot.kind, slot.index});
  }
  if (host_ != nullptr) host_->rows_changed();
}

void SaveLoad::save_into(unsigned slot) {
  // A slot in flight holds this program's save once the write lands: no damage to ask about.
  const SlotId id{SlotKind::player, slot};
  if (!store_.writing(id) && read_slot_info(store_.slot_folder(id), SlotFacts::list).damaged) {
    // A damaged slot may still hold something the player wants back: it is written over only
    // after a yes.
    VLK_LOG_INFO("app", "save: slot {} is damaged; asking before writing over it", slot);
    if (!host_->ask({Text::slot_damaged_overwrite}, [this, slot](bool yes) {
          if (yes) overwrite_ = slot;
        })) {
      VLK_LOG_WARN("app", "save: the question did not open; slot {} is left as it is", slot);
    }
    return;
  }
  host_->save_chosen_slot(slot);
}

std::shared_ptr<const SaveLoad::Row> SaveLoad::row(SlotId id, bool kept) const {
  const std::pair<SlotKind, std::uint32_t> key{id.kind, id.index};
  if (kept) {
    if (const auto it = rows_.find(key); it != rows_.end()) return it->second;
  }
  auto slot = std::make_shared<Row>();
  if (const SaveStore::Written* written = store_.being_written(id)) {
    // Shown as the save given for it, read again once its write is reported.
    slot->info = written->info;
    slot->meta = written->meta;
  } else {
    // Never throws: a slot or saves folder that cannot be looked at is a damaged row with its reason.
    *slot = read_listed_slot(store_.slot_folder(id));
  }
  if (kept) rows_[key] = slot;
  return slot;
}

void SaveLoad::finish(const std::function<void()>& waiting) { store_.finish(waiting); }

void SaveLoad::finish_slot(SlotId slot) { store_.finish_slot(slot); }

}  // namespace vlk::app
