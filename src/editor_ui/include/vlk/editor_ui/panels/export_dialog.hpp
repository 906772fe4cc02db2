#pragma once
// The editor's side of the four exports of an edited map (a map folder, a scenario save, a mod
// package, a copy into a DOSBox drive C): targets proposed under the user folder, the few
// settings each export takes, and the result turned into the status line, the findings that
// refused the export and markers on their cells. The exports themselves check and write.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/editor/document.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/package.hpp>
#include <vlk/editor_ui/texts.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::editor_ui {

enum class ExportKind : std::uint8_t { none = 0, map_folder = 1, scenario_save = 2, package = 3, dosbox = 4 };

struct ExportMarker {
  render::Point cell{};
  std::string text;
};

// What the exports need of the editor shell. Unset callbacks are skipped.
struct ExportHost {
  editor::Document* doc = nullptr;  // null: no document open
  Lang lang = Lang::en;
  bool expert = false;                   // the model's technical lines show in expert mode
  std::filesystem::path user_root;       // empty: the current working folder
  std::filesystem::path dosbox_drive_c;  // empty: not set yet
  std::function<void()> end_stroke;
  std::function<const mods::OriginalFiles&()> originals;
  // Stores a typed drive C folder (and remembers it when it changed).
  std::function<void(const std::filesystem::path&)> set_dosbox_drive_c;
  std::function<void(Str, std::string_view)> set_status;
  std::function<void(std::vector<ExportMarker>)> set_markers;
  std::vector<editor::Finding>* blocking = nullptr;  // the findings that refused the last export
  // Set by every export: the message of its result, each note after " / ".
  std::string message;
};

// <root>/editor/export and <root>/editor/dosbox of the host's user folder.
std::filesystem::path export_base(const ExportHost& host);
// The mod package target proposed for a map: <root>/mods/<folder name of the map's name>, the
// mods folder of the game's user folder, where the game finds the package and lists its map in
// the new-game list.
std::filesystem::path proposed_package_target(const ExportHost& host, std::string_view map_name);
// The DOSBox slot proposed for a scenario profile: the profile, 1 for 0, 10 above 10.
unsigned proposed_dosbox_slot(unsigned profile) noexcept;
// A package target: with zip on, ".zip" is appended unless the extension is exactly ".zip".
std::filesystem::path package_target(const std::filesystem::path& target, bool zip);

// Takes an export's result: its blocking findings replace the host's, a refusal with findings
// marks their cells, and the status line and the host's message show "Exported" with what was
// written (the model's line after it in expert mode) or "Export refused" with the reason, each
// note after " / ". Returns the result's ok.
bool finish_export(ExportHost& host, editor::ExportResult result);

// The exports of the open document; false without a document (and nothing else happens). An
// open stroke is ended first.
bool export_map_folder(ExportHost& host, const std::filesystem::path& target, bool overwrite);
bool export_scenario_save(ExportHost& host, const std::filesystem::path& target, bool overwrite);
bool export_mod_package(ExportHost& host, const std::filesystem::path& target, const editor::PackageSettings& settings,
                        bool overwrite);
// Writes the map into <root>/editor/dosbox/<folder name> and copies that into the slot of the
// host's drive C; refused while no drive C is set.
bool copy_map_to_dosbox(ExportHost& host, unsigned slot, bool overwrite);

class ExportDialog {
 public:
  // Asks for the dialog of a kind; it opens in the first frame with a document.
  void request(ExportKind kind) noexcept { request_ = kind; }
  ExportKind pending() const noexcept { return request_; }
  ExportKind kind() const noexcept { return kind_; }

  // The modal dialog, every frame (inside the frame, after the other dialogs). "OK" exports; a
  // refused export keeps the dialog open with the whole refusal in it, so that the target or the
  // fields can be changed and tried again.
  void draw(ExportHost& host);

  std::string path() const { return path_.data(); }
  std::string dosbox_drive() const { return dosbox_.data(); }
  std::string author() const { return author_.data(); }
  std::string license() const { return license_.data(); }
  std::string mod_id() const { return mod_id_.data(); }
  int slot() const noexcept { return slot_; }
  bool zip() const noexcept { return zip_; }
  bool overwrite() const noexcept { return overwrite_; }
  // The refusal of the last "OK" while the dialog stays open; empty after an opening.
  const std::string& refusal() const noexcept { return refusal_; }

 private:
  void open(ExportHost& host);
  bool run(ExportHost& host);

  ExportKind request_ = ExportKind::none;
  ExportKind kind_ = ExportKind::map_folder;
  std::array<char, 1024> path_{};
  std::array<char, 1024> dosbox_{};
  std::array<char, 64> author_{};
  std::array<char, 64> license_{};
  std::array<char, 64> mod_id_{};
  int slot_ = 1;
  bool zip_ = false;
  bool overwrite_ = false;
  std::string refusal_;
};

}  // namespace vlk::editor_ui
