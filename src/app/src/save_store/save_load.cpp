// Saving and loading in one owner: the loads that wait for a slot's write, the loads and writes
// the player confirmed, and the slot lists' rows, all read from the store's slot records.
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

}  // namespace

std::string unreadable_slot(const fs::path& folder) {
  for (const fs::path& path : {folder.parent_path(), folder}) {
    try {
      files::walk(path, files::WalkOptions{}, [](const files::Entry&) { return files::Visit::stop; });
    } catch (const files::FileError& e) {
      if (e.code() == ENOENT) return {};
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

void SaveLoad::update(const std::function<bool()>& notice_open) {
  store_.report();
  if (overwrite_) {
    const unsigned slot = *std::exchange(overwrite_, std::nullopt);
    host_->write_slot(slot);
  }
  if (load_ && load_->due && !notice_open()) {
    Asked due = std::move(*load_);
    load_.reset();
    carry_out(std::move(due));
  }
}

void SaveLoad::new_game() {
  store_.new_game();
  if (load_) {
    VLK_LOG_INFO("app", "load: the load of {} that {} ends with the game it was asked in", load_->what,
                 load_->due ? "was due" : "waited for its write");
    load_.reset();
  }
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
  if (!load_ || load_->due) return;
  if (s.slot && !same_record(*s.slot, load_->slot)) return;
  // An autosave that landed in the folder the load waits for replaced what its row showed.
  if (s.slot && s.ok && s.slot->kind == SlotKind::autosave && s.slot->index == load_->slot.index) load_->taken = true;
  if (!store_.writing(load_->slot)) load_->due = true;
}

SaveLoad::Load SaveLoad::load(SlotId slot, std::string_view what, std::string* failure, bool asked) {
  // A later load ends the one before it, whatever becomes of this one.
  if (load_) {
    VLK_LOG_INFO("app", "load: the load of {} gives way to the load of {}", load_->what, what);
    load_.reset();
  }
  if (store_.writing(slot)) {
    // The game goes on until the slot's write is reported; a later frame loads it then.
    VLK_LOG_INFO("app", "load: {} is being written; it is loaded once the write is done", what);
    load_ = Asked{slot, std::string(what), asked, false, false};
    return Load::waiting;
  }
  if (slot.kind == SlotKind::quick && !asked) return quick_load();
  if (!host_->load_from(store_.slot_folder(slot), what, failure)) return Load::not_loaded;
  if (slot.kind == SlotKind::quick) host_->show_quick_note(Text::quick_loaded_note);
  return Load::loaded;
}

SaveLoad::Load SaveLoad::quick_load() {
  const SlotId quick{SlotKind::quick, 1};
  if (store_.writing(quick)) return load(quick, "quick save");
  const fs::path folder = store_.slot_folder(quick);
  // The game counts as saved once a quick save just made is reported, before the question.
  const SlotInfo info = store_.prepare_load(folder);
  // A quick save that cannot be read is said as the load says it, not as no quick save.
  if (info.damaged || (!info.used && !unreadable_slot(folder).empty())) return load(quick, "quick save", nullptr, true);
  if (!info.used) {
    VLK_LOG_INFO("app", "quick load: there is no quick save ({})", folder.string());
    host_->show_quick_note(Text::no_quicksave_note);
    return Load::not_loaded;
  }
  // After a failed quick save the one on disk is the older one: the player is asked, and told so.
  const bool older = store_.failed(quick);
  const bool unsaved = host_->game_unsaved();
  if (older || unsaved) {
    std::vector<Text> lines{Text::quick_load_question};
    if (older) lines.push_back(Text::quick_load_older);
    if (unsaved) lines.push_back(Text::quick_load_unsaved);
    if (!host_->ask(lines, [this, quick](bool yes) {
          if (yes) load_ = Asked{quick, "quick save", true, true, false};
        })) {
      return Load::not_loaded;
    }
    return Load::asking;
  }
  return load(quick, "quick save", nullptr, true);
}

void SaveLoad::carry_out(Asked load_asked) {
  const SlotId slot = load_asked.slot;
  // A quick load not answered yet asks now, saying when the quick save it offers is the older one.
  if (slot.kind == SlotKind::quick && !load_asked.asked) {
    (void)quick_load();
    return;
  }
  // The slot no longer holds what the player chose: asked first, saying what changed.
  if (!load_asked.asked && slot.kind == SlotKind::player && store_.failed(slot)) {
    VLK_LOG_INFO("app", "load: the save into {} failed, so it holds the older save; asking first", load_asked.what);
    (void)ask_then_load({Text::load_save_failed, Text::load_question}, slot, std::move(load_asked.what));
    return;
  }
  if (!load_asked.asked && load_asked.taken) {
    VLK_LOG_INFO("app", "load: an autosave took {} while the load waited; asking first", load_asked.what);
    (void)ask_then_load({Text::load_autosave_taken, Text::load_question}, slot, std::move(load_asked.what));
    return;
  }
  (void)load(slot, load_asked.what, nullptr, true);
}

SaveLoad::Load SaveLoad::ask_then_load(std::vector<Text> lines, SlotId slot, std::string what) {
  if (!host_->ask(lines, [this, slot, what](bool yes) {
        if (yes) load_ = Asked{slot, what, true, true, false};
      })) {
    VLK_LOG_WARN("app", "load: the question did not open; {} is not loaded", what);
    return Load::not_loaded;
  }
  return Load::asking;
}

bool SaveLoad::save(SlotId slot, std::string_view label) {
  const bool given = slot.kind == SlotKind::autosave ? store_.autosave() : store_.save(slot, label);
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
  host_->write_slot(slot);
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
