// The editor shell's dialogs (unsaved changes, leaving, open, save as) and the History window.
#include <vlk/editor_ui/shell/shell.hpp>

#include <algorithm>
#include <cstring>
#include <system_error>

#include <fmt/format.h>
#include <imgui.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor_ui/fit.hpp>

namespace vlk::editor_ui {

// Groups maps by edition in order of first appearance: editions B, A, B come out as B, B, A. The
// result points into `maps`, so it is valid only while that vector lives and is not resized.
std::vector<const KnownMap*> grouped_maps(const std::vector<KnownMap>& maps) {
  std::vector<std::string> editions;
  for (const KnownMap& map : maps)
    if (std::find(editions.begin(), editions.end(), map.edition) == editions.end()) editions.push_back(map.edition);
  std::vector<const KnownMap*> out;
  out.reserve(maps.size());
  for (const KnownMap& map : maps) out.push_back(&map);
  // Each edition was collected above, so the search always finds it and its index serves as the
  // sort key.
  const auto rank = [&](const KnownMap* m) {
    return std::find(editions.begin(), editions.end(), m->edition) - editions.begin();
  };
  // The sort must be stable to keep the given order within an edition.
  std::stable_sort(out.begin(), out.end(), [&](const KnownMap* a, const KnownMap* b) { return rank(a) < rank(b); });
  return out;
}

// Must be called while the Open popup is being drawn, since CloseCurrentPopup acts on the popup in
// progress. The path is kept in the buffer, so the folder field shows it next time.
void EditorShell::open_chosen(const std::filesystem::path& folder) {
  to_buffer(path_buf_, folder.string());
  ImGui::CloseCurrentPopup();
  open(folder);
}

// Called every frame. State set elsewhere opens a popup, and the modal drawn under the same "###"
// ID then handles the answer. The unsaved-changes and leaving dialogs are opened again as long as
// their state is set, so they go away only when that state is cleared.
void EditorShell::ui_dialogs() {
  // Open or New waiting behind unsaved changes.
  if (pending_ && !ImGui::IsPopupOpen("###discard")) ImGui::OpenPopup("###discard");
  if (begin_modal(t(Str::discard_changes), "###discard")) {
    dialog_message(t(Str::discard_message));
    const bool save_clicked = ImGui::Button(t(Str::file_save));
    ImGui::SameLine();
    const bool discard_clicked = ImGui::Button(t(Str::discard_button));
    ImGui::SameLine();
    const bool cancel_clicked = ImGui::Button(t(Str::cancel));
    // An empty pending_ means that there is nothing left to decide, so the popup closes as if
    // cancelled.
    if (!pending_ || cancel_clicked) {
      pending_.reset();
      ImGui::CloseCurrentPopup();
    } else if (save_clicked) {
      // The action is copied before the reset, which empties the optional it comes from.
      const Action action = *pending_;
      pending_.reset();
      ImGui::CloseCurrentPopup();
      // A new or read-only map leads to the Save-as dialog instead: the action is dropped.
      if (save() && doc_ != nullptr && !doc_->dirty()) run_action(action);
    } else if (discard_clicked) {
      const Action action = *pending_;
      pending_.reset();
      ImGui::CloseCurrentPopup();
      // Going through request again would find the document still dirty and ask the same question
      // once more.
      run_action(action);
    }
    ImGui::EndPopup();
  }

  // Leaving the editor.
  if (exit_stage_ != ExitStage::none && !ImGui::IsPopupOpen("###exit")) ImGui::OpenPopup("###exit");
  if (begin_modal(t(Str::exit_title), "###exit")) {
    if (exit_stage_ == ExitStage::save) {
      dialog_message(t(Str::exit_save_question));
      if (ImGui::Button(t(Str::file_save))) exit_save(true);
      ImGui::SameLine();
      if (ImGui::Button(t(Str::exit_dont_save))) exit_save(false);
      ImGui::SameLine();
    } else if (exit_stage_ == ExitStage::target) {
      if (ImGui::Button(t(Str::exit_main_menu))) exit_to(true);
      ImGui::SameLine();
      if (ImGui::Button(t(Str::file_quit))) exit_to(false);
      ImGui::SameLine();
    }
    // The stage is read again after the buttons above, which may just have changed it. The Cancel
    // button stands first in the condition so that it is drawn at every stage.
    if (ImGui::Button(t(Str::cancel)) || exit_stage_ == ExitStage::none) {
      cancel_exit();
      ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
  }

  // Open.
  if (open_dialog_) {
    // The flag is lowered at once and the rows are collected a single time per opening, so the
    // maps folder is not listed every frame. Folders added while the dialog is up appear at the
    // next opening.
    open_dialog_ = false;
    open_rows_ = list_open_rows();
    ImGui::OpenPopup("###open");
  }
  if (begin_modal(t(Str::open_title), "###open")) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextItemWidth(std::min(0.6f * vp->WorkSize.x, 480.0f));
    ImGui::InputText(t(Str::open_folder), path_buf_.data(), path_buf_.size());
    std::optional<std::filesystem::path> chosen;
    if (!res_.maps.empty() || !config_.user_root.empty()) {
      ImGui::TextDisabled("%s", t(Str::open_known));
      const ImGuiStyle& style = ImGui::GetStyle();
      const float r = ImGui::GetFrameHeightWithSpacing();
      const float room = 0.95f * vp->WorkSize.y - (2.0f * style.WindowPadding.y + ImGui::GetFrameHeight() + 4.0f * r +
                                                   2.0f * style.FramePadding.y + 2.0f * style.ItemSpacing.y);
      // The list takes the free height but at least one row and at most 14. With r = 25, a room of
      // 500 gives 350, 200 gives 200, and 10 gives 25.
      const float height = std::min(14.0f * r, std::max(r, room));
      if (ImGui::BeginChild("###knownlist", ImVec2(0.0f, height), ImGuiChildFlags_Borders)) {
        for (const OpenRow& row : open_rows_) {
          if (ImGui::Selectable(row.label.c_str())) chosen = row.folder;
          if (!row.tooltip.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", row.tooltip.c_str());
        }
      }
      // EndChild is due even when BeginChild returns false, unlike EndPopup below.
      ImGui::EndChild();
    }
    // OK with an empty folder field does nothing and leaves the dialog open.
    if (ImGui::Button(t(Str::ok)) && path_buf_[0] != '\0') chosen = std::filesystem::path(path_buf_.data());
    ImGui::SameLine();
    if (ImGui::Button(t(Str::cancel))) ImGui::CloseCurrentPopup();
    if (chosen) open_chosen(*chosen);
    ImGui::EndPopup();
  }

  // Save as.
  if (save_dialog_) {
    save_dialog_ = false;
    to_buffer(name_buf_, doc_ != nullptr ? doc_->display_name() : std::string());
    ImGui::OpenPopup("###saveas");
  }
  if (begin_modal(t(Str::save_as_title), "###saveas")) {
    // The field has the keyboard from the dialog's first frame on, and Enter in it saves as OK
    // does: Enter right away saves under the name proposed.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    const bool entered = ImGui::InputText(t(Str::save_as_name), name_buf_.data(), name_buf_.size(),
                                          ImGuiInputTextFlags_EnterReturnsTrue);
    const std::filesystem::path root =
        config_.user_root.empty() ? std::filesystem::current_path() : config_.user_root;
    // Recomputed each frame from the typed name, so the path shown is exactly the one handed to
    // save_as.
    const std::filesystem::path target = editor::editor_dirs(root).maps / editor::folder_name(name_buf_.data());
    ImGui::Text("%s: %s", t(Str::save_as_target), target.string().c_str());
    if (ImGui::Button(t(Str::ok)) || entered) {
      ImGui::CloseCurrentPopup();
      save_as(target);
    }
    ImGui::SameLine();
    if (ImGui::Button(t(Str::cancel))) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
  }

  ExportHost host = export_host();
  export_.draw(host);
}

// Rows come in a fixed order: the autosave if one is offered, the known maps grouped by edition,
// then the folders below the user root.
std::vector<EditorShell::OpenRow> EditorShell::list_open_rows() const {
  std::vector<OpenRow> rows;
  if (const std::optional<std::filesystem::path> autosave = offered_autosave()) {
    rows.push_back({fmt::format("{}: {}###autosave", t(Str::open_autosave), folder_map_label(*autosave, lang_)),
                    autosave->string(), *autosave});
  }
  // One counter runs through both lists, so IDs stay unique even when labels are equal: two known
  // maps and one own give ###known0, ###known1 and ###mine2.
  int row = 0;
  for (const KnownMap* map : grouped_maps(res_.maps)) {
    rows.push_back({fmt::format("{}###known{}", map_label(*map, lang_), row++), map->folder.string(), map->folder});
  }
  if (!config_.user_root.empty()) {
    const std::filesystem::path maps = editor::editor_dirs(config_.user_root).maps;
    // The editor's own maps, a linked one (a map kept elsewhere) among them, each shown by its full
    // path; a folder that cannot be listed shows no maps of its own.
    const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(maps, files::Links::follow);
    for (const files::Entry& entry : listed ? *listed : std::vector<files::Entry>{}) {
      if (entry.kind != files::Kind::folder) continue;
      const std::filesystem::path path = maps / entry.name;
      // The tooltip is left empty because the label already shows the path; ui_dialogs skips empty
      // tooltips.
      rows.push_back({fmt::format("{}###mine{}", path.string(), row++), {}, path});
    }
  }
  return rows;
}

void EditorShell::ui_history() {
  const std::string label = title(t(Str::panel_history), "###history");
  const bool visible = ImGui::Begin(label.c_str());
  if (visible && doc_ != nullptr) {
    const editor::History& history = doc_->history();
    if (history.dropped() > 0) ImGui::TextDisabled("%zu %s", history.dropped(), t(Str::history_dropped));
    // A click is only noted here and carried out after the loop, because undo and redo change the
    // history being walked.
    std::optional<std::size_t> target;
    if (ImGui::Selectable(t(Str::history_start), history.cursor() == 0)) target = 0;
    const ImVec4 disabled = ImGui::GetStyle().Colors[ImGuiCol_TextDisabled];
    for (std::size_t i = 0; i < history.steps().size(); ++i) {
      const editor::Step& step = history.steps()[i];
      const std::string row =
          fmt::format("{}. {} ({})##h{}", i + 1, step_label(step.label, lang_), step.commands.size(), i);
      // The cursor counts the applied steps. With cursor 2 of 5, indices 0 and 1 are applied,
      // index 1 is highlighted and 2 to 4 are grey.
      const bool undone = i >= history.cursor();
      if (undone) ImGui::PushStyleColor(ImGuiCol_Text, disabled);
      if (fit_selectable(row.c_str(), history.cursor() == i + 1)) target = i + 1;
      if (undone) ImGui::PopStyleColor();
      if (!step.commands.empty() && ImGui::IsItemHovered()) ImGui::SetTooltip("%s", step.commands.front().c_str());
    }
    if (target) {
      // Moves step by step: from cursor 5 to target 2 takes three undos. The break on failure
      // matters, since a step that does not move the cursor would otherwise loop forever.
      while (doc_->history().cursor() > *target)
        if (!undo()) break;
      while (doc_->history().cursor() < *target)
        if (!redo()) break;
    }
  }
  // ImGui wants End for every Begin, even when the window is collapsed.
  ImGui::End();
}

}  // namespace vlk::editor_ui
