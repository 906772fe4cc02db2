/*
 * Exports the open map as a folder, a scenario save, a mod package or a copy in a DOSBox slot, and
 * draws the modal window that asks for the target. A request is turned into filled fields by open,
 * draw shows them, and run passes them to the matching export function on OK. These functions end
 * an open brush stroke, call the editor's exporter and hand the result to finish_export.
 * ExportHost carries the document, the callbacks and the message between them; the window reads
 * that message back to explain a refusal.
 */
#include <vlk/editor_ui/panels/export_dialog.hpp>

#include <algorithm>
#include <cstddef>
#include <string>
#include <system_error>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>

#include <vlk/core/log.hpp>
#include <vlk/editor/autosave.hpp>
#include <vlk/editor/scenario.hpp>
#include <vlk/editor_ui/plain.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::editor_ui {
namespace {

namespace fs = std::filesystem;

// Falls back from the host's folder to the working directory, and to "." if that cannot be read.
// The error_code overload reports such a failure instead of throwing.
fs::path user_root(const ExportHost& host) {
  if (!host.user_root.empty()) return host.user_root;
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return ec ? fs::path(".") : cwd;
}

// The first N-1 bytes of the text and a terminating zero.
template <std::size_t N>
void fill(std::array<char, N>& buffer, std::string_view text) {
  // Leaving one byte free keeps the terminator inside the array: with N of 8, a text of 10 bytes
  // is cut to 7 and the zero goes to index 7.
  const std::size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, buffer.data());
  buffer[n] = '\0';
}

// A missing key and a value that is not a string both give an empty text, so the field simply
// starts blank.
std::string info_text(const editor::Document& doc, std::string_view key) {
  const save::Json* value = doc.map_info().find(key);
  return value != nullptr && value->kind() == save::Json::Kind::string ? value->as_string() : std::string();
}

Str title_of(ExportKind kind) {
  switch (kind) {
    case ExportKind::none:
    case ExportKind::map_folder: return Str::export_map;
    case ExportKind::scenario_save: return Str::export_save;
    case ExportKind::package: return Str::export_package;
    default: return Str::export_dosbox;
  }
}

editor::ExportOptions options(bool overwrite) {
  editor::ExportOptions o;
  // The live check in refresh_findings passes the same setting, so the panel and the export agree
  // on this rule.
  o.validate.track_kinds = false;
  o.overwrite = overwrite;
  // The window never waits for another program writing into the target: the export is refused
  // at once, saying so, and the window keeps answering.
  o.wait = std::chrono::milliseconds(0);
  return o;
}

// The callback is optional. It has to run before the exporter reads the document, so that an open
// stroke is finished first.
void end_stroke(ExportHost& host) {
  if (host.end_stroke) host.end_stroke();
}

}  // namespace

fs::path export_base(const ExportHost& host) { return user_root(host) / "editor" / "export"; }

std::filesystem::path proposed_package_target(const ExportHost& host, std::string_view map_name) {
  return user_root(host) / "mods" / editor::folder_name(std::string(map_name));
}

// Slots run from 1 to 10, so profile 0 proposes slot 1 and profile 14 proposes slot 10.
unsigned proposed_dosbox_slot(unsigned profile) noexcept { return std::clamp(profile, 1u, 10u); }

fs::path package_target(const fs::path& target, bool zip) {
  if (!zip || target.extension() == ".zip") return target;
  fs::path out = target;
  // The suffix is appended, not exchanged for an existing extension: "map.v2" becomes "map.v2.zip"
  // and keeps its full name.
  out += ".zip";
  return out;
}

// The common end of each export: it publishes the blocking findings, markers, message and status,
// then returns whether the export succeeded.
bool finish_export(ExportHost& host, editor::ExportResult result) {
  // Copied even when empty, so a successful export clears the findings of an earlier refusal. The
  // markers below are replaced only when something blocks.
  if (host.blocking != nullptr) *host.blocking = result.blocking;
  if (!result.blocking.empty() && host.set_markers) {
    std::vector<ExportMarker> markers;
    for (const editor::Finding& f : result.blocking) {
      // A finding without a cell cannot be marked on the map; it still reaches the host through
      // the blocking list.
      if (f.has_cell()) markers.push_back({{f.x, f.y}, fmt::format("[{}] {}", f.rule, f.message)});
    }
    host.set_markers(std::move(markers));
  }
  // A written export is named by what it wrote, in any language; the model's line with its hash is
  // the expert's detail. A refusal is the model's reason.
  std::string detail = result.ok && !result.written.empty()
                           ? with_detail(log::path_str(result.written), result.message, host.expert)
                           : result.message;
  for (const std::string& note : result.notes)
    detail += " / " + with_detail(export_note_text(note, host.lang), note, host.expert);
  host.message = detail;
  if (host.set_status) host.set_status(result.ok ? Str::status_exported : Str::status_export_refused, detail);
  return result.ok;
}

bool export_map_folder(ExportHost& host, const fs::path& target, bool overwrite) {
  // Without a document nothing is reported: the result is false and host.message stays as it was.
  if (host.doc == nullptr) return false;
  end_stroke(host);
  return finish_export(host, editor::export_map(*host.doc, target, options(overwrite)));
}

bool export_scenario_save(ExportHost& host, const fs::path& target, bool overwrite) {
  if (host.doc == nullptr) return false;
  end_stroke(host);
  return finish_export(host, editor::export_scenario_save(*host.doc, target, options(overwrite), sim::RuleOptions{}));
}

bool export_mod_package(ExportHost& host, const fs::path& target, const editor::PackageSettings& settings,
                        bool overwrite) {
  if (host.doc == nullptr) return false;
  end_stroke(host);
  // Stands in when the host offers no originals. It is static, so the reference below stays valid
  // and no set is built for each export.
  static const mods::OriginalFiles kNoOriginals;
  const mods::OriginalFiles& originals = host.originals ? host.originals() : kNoOriginals;
  return finish_export(host, editor::export_package(*host.doc, target, settings, originals, options(overwrite)));
}

// Works in two steps: the map is exported to a staging folder, and that folder is then copied into
// the slot. The copy starts only if the first step succeeded.
bool copy_map_to_dosbox(ExportHost& host, unsigned slot, bool overwrite) {
  if (host.doc == nullptr) return false;
  if (host.dosbox_drive_c.empty()) {
    // The refusal goes through finish_export like any other, so the message and status are set in
    // the same way.
    editor::ExportResult refused;
    refused.message = "set the DOSBox drive C folder first";
    return finish_export(host, std::move(refused));
  }
  const fs::path staging =
      user_root(host) / "editor" / "dosbox" / editor::folder_name(formats::game_name_to_utf8(host.doc->name()));
  // The staging folder is the editor's own: always overwritten.
  if (!export_map_folder(host, staging, true)) return false;
  // The user's overwrite choice counts for the slot only. On success finish_export runs a second
  // time, so the message names the copy and not the staging folder.
  return finish_export(
      host, editor::copy_to_dosbox(staging, host.dosbox_drive_c, slot, overwrite, std::chrono::milliseconds(0)));
}

// Needs a document; draw checks for one before calling. The fields are filled from the map and the
// host, and the proposals can be edited afterwards.
void ExportDialog::open(ExportHost& host) {
  const editor::Document& doc = *host.doc;
  const unsigned profile = doc.av().scenario();
  const fs::path base = export_base(host);
  switch (request_) {
    // The number is padded to two digits, so profile 3 proposes MAP03.
    case ExportKind::map_folder: fill(path_, (base / fmt::format("MAP{:02}", profile)).string()); break;
    case ExportKind::scenario_save: fill(path_, (base / "SAV01").string()); break;
    case ExportKind::package:
      fill(path_, proposed_package_target(host, formats::game_name_to_utf8(doc.name())).string());
      fill(author_, info_text(doc, "author"));
      fill(license_, info_text(doc, "license"));
      break;
    default:
      fill(dosbox_, host.dosbox_drive_c.string());
      slot_ = static_cast<int>(proposed_dosbox_slot(profile));
      break;
  }
  // Permission to overwrite is given anew for each opening and does not carry over from the last
  // export.
  overwrite_ = false;
  refusal_.clear();
  // The same ### identity ends the title in draw. ImGui matches popups by it, so the visible title
  // may change with the kind and language.
  ImGui::OpenPopup("###export");
  // kind_ stays for as long as the window is shown, while the request is cleared so that the
  // window opens once.
  kind_ = request_;
  request_ = ExportKind::none;
}

bool ExportDialog::run(ExportHost& host) {
  const fs::path target(path_.data());
  switch (kind_) {
    case ExportKind::scenario_save: return export_scenario_save(host, target, overwrite_);
    case ExportKind::package: {
      editor::PackageSettings settings;
      settings.mod_id = mod_id_.data();
      settings.version = "1.0.0";
      settings.author = author_.data();
      settings.license = license_.data();
      settings.zip = zip_;
      return export_mod_package(host, package_target(target, zip_), settings, overwrite_);
    }
    case ExportKind::none:
    case ExportKind::map_folder: return export_map_folder(host, target, overwrite_);
    default: {
      const fs::path drive(dosbox_.data());
      // The folder is handed to the host before the copy starts, so it is kept even if the copy is
      // refused. host.dosbox_drive_c is set as well because copy_map_to_dosbox reads it in this
      // same call.
      if (host.set_dosbox_drive_c) host.set_dosbox_drive_c(drive);
      host.dosbox_drive_c = drive;
      return copy_map_to_dosbox(host, static_cast<unsigned>(slot_), overwrite_);
    }
  }
}

void ExportDialog::draw(ExportHost& host) {
  // Without a document the request stays pending and opens the window once there is one.
  if (request_ != ExportKind::none && host.doc != nullptr) open(host);
  const std::string title = std::string(tr(title_of(kind_), host.lang)) + "###export";
  // ImGui allows EndPopup only after a successful begin, so this path leaves directly.
  if (!ImGui::BeginPopupModal(title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
  const bool dosbox = kind_ == ExportKind::dosbox;
  if (dosbox) {
    ImGui::SetNextItemWidth(480.0f);
    ImGui::InputText(tr(Str::export_drive_c, host.lang), dosbox_.data(), dosbox_.size());
    ImGui::SliderInt(tr(Str::export_slot, host.lang), &slot_, 1, 10, "MAP%02d");
    const fs::path slot_folder = editor::dosbox_slot_folder(fs::path(dosbox_.data()), static_cast<unsigned>(slot_));
    ImGui::Text("-> %s", slot_folder.string().c_str());
  } else {
    ImGui::SetNextItemWidth(480.0f);
    ImGui::InputText(tr(Str::export_target, host.lang), path_.data(), path_.size());
  }
  if (kind_ == ExportKind::package) {
    ImGui::InputText(tr(Str::export_author, host.lang), author_.data(), author_.size());
    ImGui::InputText(tr(Str::export_license, host.lang), license_.data(), license_.size());
    ImGui::InputText(tr(Str::export_mod_id, host.lang), mod_id_.data(), mod_id_.size());
    ImGui::Checkbox(tr(Str::export_zip, host.lang), &zip_);
  }
  if ((kind_ == ExportKind::map_folder || dosbox) && host.doc != nullptr) {
    const editor::ScenarioOptions scenario = editor::scenario_options_from_json(host.doc->map_info());
    if (scenario.start_cash || scenario.start_date) ImGui::TextDisabled("%s", tr(Str::export_save_hint, host.lang));
  }
  ImGui::Checkbox(tr(Str::export_overwrite, host.lang), &overwrite_);
  if (!refusal_.empty()) {
    // Wrapped at the width of the fields above, so that a long refusal is read whole.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(ImGui::GetContentRegionAvail().x, 480.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.45f, 0.35f, 1.0f));
    ImGui::TextUnformatted(refusal_.c_str());
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
  }
  if (ImGui::Button(tr(Str::ok, host.lang))) {
    // Cleared first, so that a run which fails without setting a message does not show the text of
    // an earlier one.
    host.message.clear();
    if (run(host)) {
      refusal_.clear();
      ImGui::CloseCurrentPopup();
    } else {
      // The window stays open after a refusal, with its fields unchanged, so the user can correct
      // the target and try again.
      refusal_ = fmt::format("{}: {}", tr(Str::status_export_refused, host.lang), host.message);
    }
  }
  ImGui::SameLine();
  if (ImGui::Button(tr(Str::cancel, host.lang))) ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
}

}  // namespace vlk::editor_ui
