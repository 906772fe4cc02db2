// The editor shell's documents: open (map folders and mod packages), save and save as with the
// DOS game's maps protected, new maps, undo and redo, the scenario tool's edits, and leaving.
#include <vlk/editor_ui/shell/shell.hpp>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>

#include <vlk/content/edition.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/package.hpp>
#include <vlk/editor/scenario.hpp>
#include <vlk/editor_ui/plain.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/save/save_set.hpp>
#include <vlk/save/sidecar.hpp>

namespace vlk::editor_ui {

namespace {

// A sidecar that cannot be read makes its folder count as an original map, and says so.
void warn_unreadable(const std::filesystem::path& folder, const std::string& unreadable) {
  if (unreadable.empty()) return;
  VLK_LOG_WARN("editor.io", "{}: VELKOR.JSON unreadable ({}); treated as an original map", log::path_str(folder),
               log::untrusted(unreadable, 200));
}

// The folder holds a map (an AV.DAT in any letter case) that the editor did not write.
bool holds_original_map(const std::filesystem::path& folder) {
  std::string unreadable;
  const bool held = editor::holds_foreign_map(folder, &unreadable);
  warn_unreadable(folder, unreadable);
  return held;
}

}  // namespace

bool is_original_folder(const std::filesystem::path& folder) {
  // Read as the export guard reads it: whatever cannot be read counts as a map the editor did not
  // write.
  std::string unreadable;
  const bool written = editor::detail::editor_written(folder, &unreadable);
  warn_unreadable(folder, unreadable);
  return !written;
}

const mods::OriginalFiles& EditorShell::originals() {
  if (originals_ == nullptr) {
    originals_ = std::make_unique<mods::OriginalFiles>(mods::OriginalFiles::from(content::EditionDb::builtin()));
    VLK_LOG_DEBUG("editor.export", "original-file guard: {} known files", originals_->size());
  }
  return *originals_;
}

void EditorShell::replace_document(std::unique_ptr<editor::Document> doc, std::filesystem::path folder,
                                   bool read_only) {
  end_stroke();
  if (pending_save_) {
    VLK_LOG_WARN("editor.io", "the waiting save into {} is dropped: another map is open now",
                 log::path_str(pending_save_->target));
    pending_save_.reset();
  }
  doc_ = std::move(doc);
  folder_ = std::move(folder);
  read_only_ = read_only;
  // A map without a folder gets an id of its own: two new maps of one name never share an
  // autosave.
  autosave_owner_ = folder_.empty() ? editor::AutosaveOwner::new_blank() : editor::AutosaveOwner::of_folder(folder_);
  map_.reset();
  drawn_hash_.clear();
  picture_dirty_ = true;
  selection_.reset();
  markers_.clear();
  blocking_.clear();
  findings_.clear();
  findings_hash_.clear();
  marker_cells_.clear();
}

bool EditorShell::open(const std::filesystem::path& folder) {
  VLK_LOG_SCOPE("EditorShell::open", "folder={}", log::path_str(folder));
  if (pending_open_) {
    VLK_LOG_INFO("editor.io", "open {}: the open of {} is still waiting; nothing more is started",
                 log::path_str(folder), log::path_str(pending_open_->folder));
    return false;
  }
  const auto time = now();
  return try_open(folder, time, time + kSaveWait);
}

bool EditorShell::try_open(const std::filesystem::path& folder, std::chrono::steady_clock::time_point now,
                           std::chrono::steady_clock::time_point deadline) {
  // The folder's lock is asked for without waiting (on the real clock, whatever clock the wait
  // goes by), and held shared while the map is read: no
  // writer puts a new set there meanwhile, and the reading never waits on the window's frame.
  files::ReadOptions read_options;
  read_options.deadline = std::chrono::steady_clock::now();
  files::Result<files::FolderRead> read = files::FolderRead::try_open(folder, read_options);
  const bool busy = !read && read.error().code() == EWOULDBLOCK;
  if (busy && now < deadline) {
    if (!pending_open_) {
      VLK_LOG_WARN("editor.io", "another program is writing into {}; the open waits for it, at most {} s",
                   log::path_str(folder), kSaveWait.count() / 1000);
      status_ = fmt::format("{} {}", t(Str::status_folder_busy), folder.string());
    }
    pending_open_ = PendingOpen{folder, deadline, now + kSaveRetry};
    return false;
  }
  pending_open_.reset();
  // Missing or no folder: a package file, or the reading's own refusal below. Anything else (the
  // wait is over, a stopped write that cannot be read) is the read's refusal, told once.
  if (!read && !read.missing() && read.error().code() != ENOTDIR && read.error().code() != ELOOP) {
    VLK_LOG_ERROR("editor.io", "cannot open {}", log::untrusted(read.error().what(), 500));
    set_status(Str::status_open_failed, read.error().what());
    return false;
  }
  return open_now(folder, read ? &*read : nullptr);
}

void EditorShell::open_tick(std::chrono::steady_clock::time_point now) {
  if (!pending_open_ || now < pending_open_->next_try) return;
  const PendingOpen waiting = *pending_open_;
  try_open(waiting.folder, now, waiting.deadline);
}

void EditorShell::end_waits() {
  if (pending_open_) {
    const std::string line = fmt::format("{}: {}", pending_open_->folder.string(), files::held_reason(false, true));
    VLK_LOG_ERROR("editor.io", "cannot open {}", log::untrusted(line, 500));
    set_status(Str::status_open_failed, line);
    pending_open_.reset();
  }
  if (pending_save_) {
    const std::string line = fmt::format("{}: {}", pending_save_->folder.string(), files::held_reason(true, true));
    VLK_LOG_ERROR("editor.io", "save failed: {}", log::untrusted(line, 500));
    set_status(Str::status_save_failed, line);
    ++failed_saves_;
    pending_save_.reset();
  }
}

bool EditorShell::open_now(const std::filesystem::path& folder, const files::FolderRead* read) {
  bool package = false;
  bool no_map = false;
  save::IoReport report;
  try {
    package = editor::looks_like_package(folder);
    if (package) {
      const std::vector<editor::PackageMap> maps = editor::package_maps(folder, originals());
      no_map = maps.empty();
      if (no_map)
        throw editor::EditorError(fmt::format("{} has no map (maps/<folder>/map.json)", log::path_str(folder)));
      auto doc = editor::import_package_map(folder, maps.front().folder, res_.tables, originals());
      replace_document(std::move(doc), {}, true);
      VLK_LOG_INFO("editor.io", "opened '{}' from the package {} (maps/{}; {} map(s) in it)", doc_->display_name(),
                   log::path_str(folder), maps.front().folder, maps.size());
      set_status(Str::status_opened, fmt::format("{} (maps/{})", doc_->display_name(), maps.front().folder));
      return true;
    }
    auto doc = read != nullptr ? editor::Document::open(*read, res_.tables, report)
                               : editor::Document::open(folder, res_.tables, report);
    // An autosave opened is the map its record names: that map's folder (none for a new map),
    // against whose last save its changes stand.
    if (const std::optional<editor::AutosaveRecord> record = editor::read_autosave_record(folder)) {
      const std::filesystem::path& map_folder = record->owner.folder;
      const bool original = !map_folder.empty() && holds_original_map(map_folder);
      doc->set_saved_hash(record->saved_sha256);
      replace_document(std::move(doc), map_folder, original);
      autosave_owner_ = record->owner;
      VLK_LOG_INFO("editor.io", "opened '{}' from its autosave {}: the map of {}{}", doc_->display_name(),
                   log::path_str(folder),
                   map_folder.empty() ? std::string("no folder (a new map)") : log::path_str(map_folder),
                   original ? " (original map: read-only)" : "");
      set_status(Str::status_opened, doc_->display_name());
      return true;
    }
    const bool original = is_original_folder(folder);
    replace_document(std::move(doc), folder, original);
    VLK_LOG_INFO("editor.io", "opened '{}' from {}{}", doc_->display_name(), log::path_str(folder),
                 original ? " (original map: read-only)" : "");
    if (const std::optional<std::filesystem::path> autosave = offered_autosave()) {
      VLK_LOG_INFO("editor.io", "'{}' has an autosave in {}; the Open dialog offers it", doc_->display_name(),
                   log::path_str(*autosave));
      // The folder's name here; the Open dialog, which offers it, shows the whole path.
      set_status(Str::status_opened, fmt::format("{} - {}: {}", doc_->display_name(), t(Str::open_autosave),
                                                 autosave->filename().string()));
      return true;
    }
    set_status(Str::status_opened, doc_->display_name());
    return true;
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("editor.io", "cannot open {}: {}", log::path_str(folder), e.what());
    // The status line says it in the editor's language; the reader's own text is for experts.
    FileProblem problem = open_problem(folder, report, e.what());
    if (no_map) {
      problem.kind = FileFailure::no_package_map;
    } else if (package && problem.kind != FileFailure::not_found) {
      // A package that is there failed for its own reasons (a damaged archive, say).
      problem.kind = FileFailure::other;
      problem.file.clear();
    }
    set_status(Str::status_open_failed, file_problem_text(problem, lang_, expert_));
    return false;
  }
}

bool EditorShell::save() {
  if (doc_ == nullptr) {
    ++unnamed_saves_;
    return false;
  }
  if (!read_only_ && !folder_.empty()) return save_as(folder_);
  VLK_LOG_INFO("editor.io", "save: {} - Save as needed", read_only_ ? "original map is read-only" : "new map");
  ++unnamed_saves_;
  save_dialog_ = true;
  return false;
}

bool EditorShell::save_as(const std::filesystem::path& target) {
  VLK_LOG_SCOPE("EditorShell::save_as", "folder={}", log::path_str(target));
  if (doc_ == nullptr) return false;
  if (pending_save_) {
    VLK_LOG_INFO("editor.io", "save as {}: the save into {} is still waiting; nothing more is started",
                 log::path_str(target), log::path_str(pending_save_->target));
    return false;
  }
  if (!folder_.empty() && read_only_) {
    const files::Result<bool> same = files::try_same_entry(target, folder_, files::Links::follow);
    if (same && *same) {
      VLK_LOG_WARN("editor.io", "save as {} refused: that is the original map the document came from",
                   log::path_str(target));
      set_status(Str::status_read_only_target, {});
      ++failed_saves_;
      return false;
    }
  }
  const auto time = now();
  return try_save(target, time, time + kSaveWait);
}

bool EditorShell::try_save(const std::filesystem::path& target, std::chrono::steady_clock::time_point now,
                           std::chrono::steady_clock::time_point deadline) {
  // A folder named through a link is replaced where it lies, and the link stays: the map's files
  // are written as a whole folder, which a link in the target's place would refuse.
  std::filesystem::path folder = target;
  const files::Result<files::PathInfo> there = files::try_look_at(target, files::Links::follow);
  if (there && there->link && there->kind == files::Kind::folder) {
    const files::Result<std::filesystem::path> resolved = files::try_resolved_path(target);
    if (resolved) folder = *resolved;
  }
  // The write looks for a map the editor did not write under the folder's lock, so that one put
  // there meanwhile is never written over; the window never waits for another program.
  save::WriteOptions options;
  options.guard = editor::detail::target_guard(true, false);
  options.wait = std::chrono::milliseconds(0);
  const save::IoReport report = doc_->save(folder, options);
  const bool busy = report.refused == save::IoReport::Refusal::busy;
  if (busy && now < deadline) {
    if (!pending_save_) {
      VLK_LOG_WARN("editor.io", "another program is writing into {}; the save waits for it, at most {} s",
                   log::path_str(folder), kSaveWait.count() / 1000);
      status_ = fmt::format("{} {}", t(Str::status_folder_busy), folder.string());
    }
    pending_save_ = PendingSave{target, folder, deadline, now + kSaveRetry};
    return false;
  }
  pending_save_.reset();
  if (report.ok()) {
    folder_ = target;
    read_only_ = false;
    // A new map's autosave follows it into its folder.
    const editor::AutosaveOwner saved = editor::AutosaveOwner::of_folder(target);
    if (autosaver_ != nullptr) autosaver_->hand_over(*doc_, autosave_owner_, saved);
    autosave_owner_ = saved;
    VLK_LOG_INFO("editor.io", "saved '{}' to {} (hash {})", doc_->display_name(), log::path_str(target),
                 doc_->state_hash());
    set_status(Str::status_saved, target.string());
    return true;
  }
  ++failed_saves_;
  if (busy) {
    // The refusal's reason never names the folder: the line names it once.
    const std::string line = fmt::format("{}: {}", folder.string(), report.issues.front().message);
    VLK_LOG_ERROR("editor.io", "save failed: {}", log::untrusted(line, 500));
    set_status(Str::status_save_failed, line);
    return false;
  }
  if (report.refused == save::IoReport::Refusal::guard) {
    VLK_LOG_WARN("editor.io", "save as {} refused: the folder holds a map the editor did not write",
                 log::path_str(target));
    set_status(Str::status_target_exists, {});
    return false;
  }
  // The document's writer has logged the failure with what is on disk.
  set_status(Str::status_save_failed, file_problem_text(save_problem(folder, report), lang_, expert_));
  return false;
}

void EditorShell::save_tick(std::chrono::steady_clock::time_point now) {
  if (!pending_save_ || now < pending_save_->next_try) return;
  const PendingSave waiting = *pending_save_;
  try_save(waiting.target, now, waiting.deadline);
}

std::filesystem::path EditorShell::default_save_folder() const {
  const std::filesystem::path root =
      config_.user_root.empty() ? std::filesystem::current_path() : config_.user_root;
  return editor::editor_dirs(root).maps / editor::folder_name(doc_ != nullptr ? doc_->display_name() : "");
}

void EditorShell::new_blank(std::uint32_t profile) {
  VLK_LOG_SCOPE("EditorShell::new_blank", "profile={}", profile);
  replace_document(editor::Document::create_blank(res_.tables, profile, "NEW MAP"), {}, false);
  set_status(Str::status_opened, doc_->display_name());
}

bool EditorShell::new_cleared_copy() {
  VLK_LOG_SCOPE("EditorShell::new_cleared_copy", "source={}", doc_ != nullptr ? doc_->display_name() : "-");
  if (doc_ == nullptr) return false;
  replace_document(editor::Document::create_cleared_copy(*doc_), {}, false);
  set_status(Str::status_opened, doc_->display_name());
  return true;
}

bool EditorShell::undo() {
  if (doc_ == nullptr || stroke_open_) return false;
  const bool done = doc_->undo();
  if (done) VLK_LOG_DEBUG("editor.ui", "undo -> step {}", doc_->history().cursor());
  return done;
}

bool EditorShell::redo() {
  if (doc_ == nullptr || stroke_open_) return false;
  const bool done = doc_->redo();
  if (done) VLK_LOG_DEBUG("editor.ui", "redo -> step {}", doc_->history().cursor());
  return done;
}

bool EditorShell::apply_scenario(const ScenarioEdit& edit) {
  if (doc_ == nullptr || (edit.commands.empty() && !edit.options)) return false;
  if (edit.options) {
    if (const std::optional<std::string> problem = scenario_options_refusal(*edit.options, lang_, expert_)) {
      set_status(Str::status_refused, *problem);
      return false;
    }
  }
  end_stroke();
  if (!edit.commands.empty()) {
    begin_stroke("scenario");
    for (const editor::Command& command : edit.commands) {
      const editor::Result r = doc_->execute(command);
      if (r.refusal != editor::Refusal::none) {
        doc_->rollback();
        stroke_open_ = false;
        stroke_cells_.clear();
        set_status(Str::status_refused, refusal(r));
        return false;
      }
    }
    end_stroke();
  }
  if (edit.options) doc_->set_map_info(editor::scenario_options_to_json(doc_->map_info(), *edit.options));
  status_ = fmt::format("{}: {} {}", t(Str::status_scenario_applied), edit.commands.size(), t(Str::scenario_changes));
  if (edit.options) status_ += fmt::format(", {}", t(Str::scenario_remake_options));
  return true;
}

void EditorShell::request_exit() {
  if (doc_ != nullptr && doc_->dirty()) {
    exit_stage_ = ExitStage::save;
    return;
  }
  exit_stage_ = ExitStage::target;
  if (!config_.can_return_to_title) exit_to(false);
}

void EditorShell::exit_save(bool save_first) {
  if (exit_stage_ != ExitStage::save) return;
  if (save_first) {
    const bool saved = save();
    if (!saved || (doc_ != nullptr && doc_->dirty())) {
      exit_stage_ = ExitStage::none;
      return;
    }
  }
  exit_stage_ = ExitStage::target;
  if (!config_.can_return_to_title) exit_to(false);
}

void EditorShell::exit_to(bool title_screen) {
  exit_stage_ = ExitStage::none;
  to_title_ = title_screen && config_.can_return_to_title;
  quit_ = true;
  VLK_LOG_INFO("editor.ui", "leaving the editor: {}", to_title_ ? "main menu" : "program");
}

}  // namespace vlk::editor_ui
