// The exports of an edited map in the game's own format, and the refusal rules all exports share.
#include <vlk/editor/export.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor/scenario.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/catalogue_ext.hpp>
#include <vlk/save/folder_write.hpp>
#include <vlk/save/new_game.hpp>
#include <vlk/save/sidecar_sections.hpp>
#include <vlk/sim/world.hpp>

#include "validation/collector.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using save::Json;

constexpr std::size_t kNameText = 200;
constexpr std::size_t kReportText = 1000;
constexpr std::string_view kMapWhat = "MAPnn export";
constexpr std::string_view kSaveWhat = "scenario-as-save export";
constexpr std::string_view kMoreBuses = "more_buses";

// The last component of the folder path, also when the path ends in a separator.
std::string folder_name_of(const fs::path& folder) {
  const fs::path name = folder.filename();
  return name.empty() ? folder.parent_path().filename().string() : name.string();
}

// Writes the set's files into the target among its other entries (save::write_into_folder), the
// guard looking at the target under the write's lock: a result with the folder and the set's
// hash, or the refusal of a failed write, which says what is on disk.
// `check`, when given, looks at what was written: called under the write's lock with a read of
// the folder the write went into (wherever its path now leads).
ExportResult write_target(const save::SaveSet& set, const fs::path& folder, save::WriteKind kind, std::string_view what,
                          const ExportOptions& export_options,
                          std::function<void(const files::Result<files::FolderRead>&)> check = {}) {
  save::IoReport report;
  save::WriteOptions options;
  options.guard = detail::target_guard(export_options.overwrite, false);
  options.wait = export_options.wait;
  options.check = std::move(check);
  if (!save::write_into_folder(set, folder, kind, report, {}, options)) {
    // The guard's refusal names the folder; another program's writing is told with it.
    if (report.refused == save::IoReport::Refusal::busy && !report.issues.empty())
      return detail::refused(
          fmt::format("{} refused: {}: {}", what, log::path_str(folder), report.issues.front().message));
    if (report.refused != save::IoReport::Refusal::none && !report.issues.empty())
      return detail::refused(fmt::format("{} refused: {}", what, report.issues.front().message));
    return detail::refused(fmt::format("writing {} failed: {}", log::path_str(folder),
                                       log::untrusted(detail::failure_text(folder, report), kReportText)));
  }
  ExportResult result;
  result.ok = true;
  result.written = folder;
  result.files_hash = Document::files_hash(set);
  return result;
}

// The advice on the folder's slot: the game finds maps only in MAP01..MAP10 and starts the one
// in slot n with scenario profile n.
std::optional<std::string> slot_note(const fs::path& folder, unsigned profile) {
  const std::string name = folder_name_of(folder);
  const unsigned slot = save::scenario_from_folder_name(name);
  if (slot < 1 || slot > save::kScenarioCount || !detail::reserved_map_folder(name)) {
    return fmt::format(
        "the original finds maps only as MAP01..MAP10; copy the folder into such a slot (the slot number is the "
        "scenario profile, now {})",
        profile);
  }
  if (slot != profile) {
    return fmt::format("the original starts {} with scenario profile {} (the slot number), the map's profile is {}",
                       log::untrusted(name, kNameText), slot, profile);
  }
  return std::nullopt;
}

// The sidecar of a save whose extra buses run: the rules with tweak.more_buses, and the mark.
void store_more_buses(save::Sidecar& sidecar, const sim::RuleOptions& rules) {
  sim::RuleOptions with_buses = rules;
  with_buses.tweak.more_buses = true;
  sidecar.options = save::options_to_json(with_buses);
  sidecar.vanilla = false;
  sidecar.remake_only = true;
  // Other marks (a free building placement) stay.
  Json extras = Json::array();
  if (const Json* old = sidecar.unknown.find("remake_extras"); old != nullptr && old->is_array()) {
    for (const Json& item : old->items())
      if (!(item.kind() == Json::Kind::string && item.as_string() == kMoreBuses)) extras.push_back(item);
  }
  extras.push_back(Json::string(std::string(kMoreBuses)));
  sidecar.unknown.set("remake_extras", std::move(extras));
  VLK_LOG_INFO("editor.export", "scenario save: buses 21..30 in use, tweak.more_buses stored in the save");
}

}  // namespace

namespace detail {

ExportResult refused(std::string message) {
  VLK_LOG_WARN("editor.export", "{}", message);
  ExportResult result;
  result.message = std::move(message);
  return result;
}

std::vector<Finding> blocking_findings(const Document& doc, ValidateOptions options) {
  std::vector<Finding> findings = validate(doc, options);
  std::erase_if(findings, [](const Finding& f) { return f.severity != Severity::error; });
  return findings;
}

ExportResult refused_by_validator(const Document& doc, std::vector<Finding> blocking, std::string_view what) {
  ExportResult result;
  // The count takes in the findings beyond each rule's list cap, and the finding quoted is the
  // first one listed, never the summary of those not listed.
  const Finding* listed = first_finding(blocking, Severity::error);
  const Finding first = listed != nullptr ? *listed : blocking.empty() ? Finding{} : blocking.front();
  result.message = fmt::format("{} of '{}' refused: the validator reports {} error(s); fix them first (first: [{}] {})",
                               what, log::untrusted(name_utf8(doc), kNameText),
                               count_severity(blocking, Severity::error), first.rule, first.message);
  result.blocking = std::move(blocking);
  VLK_LOG_WARN("editor.export", "{}", result.message);
  return result;
}

std::optional<ExportResult> refuse_unlimited(const save::SaveSet& set, std::string_view what) {
  const std::optional<save::CatalogueExtensionInfo> extension = save::catalogue_extension(set);
  if (!extension) return std::nullopt;
  VLK_LOG_WARN("editor.export", "{} refused: catalogue extension with {} DB rows", what, extension->rows);
  return refused(fmt::format(
      "{} refused: the map uses the unlimited cell catalogue ({} DB rows; the original holds 512 incl. the void row), "
      "so it is remake-only and the original would list it as an empty slot. Remove stacks until at most 511 are in "
      "use, or keep it as a remake map (Save)",
      what, extension->rows));
}

std::string failure_text(const fs::path& folder, const save::IoReport& report) {
  // An issue of the folder itself is told without its name: the caller names the folder.
  if (report.issues.size() == 1 && report.issues.front().file == files::shown_path(folder).string())
    return report.issues.front().message;
  return report.summary();
}

std::string name_utf8(const Document& doc) { return formats::game_name_to_utf8(doc.av().name()); }

bool reserved_map_folder(std::string_view name) {
  const std::string text = upper(name);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return text.size() == 5 && text.starts_with("MAP") && digit(text[3]) && digit(text[4]);
}

}  // namespace detail

ExportResult export_map(Document& doc, const fs::path& folder, const ExportOptions& options) {
  const std::string folder_text = log::path_str(folder);
  VLK_LOG_SCOPE("editor::export_map", "map={} folder={} hash={}",
                log::untrusted(formats::game_name_to_utf8(doc.name()), kNameText), folder_text, doc.state_hash());
  std::vector<Finding> blocking = detail::blocking_findings(doc, options.validate);
  if (!blocking.empty()) return detail::refused_by_validator(doc, std::move(blocking), kMapWhat);
  if (const std::optional<std::string> refusal = detail::check_target_place(folder, options.overwrite))
    return detail::refused(fmt::format("{} refused: {}", kMapWhat, *refusal));

  save::SaveSet set = doc.written_set();
  if (std::optional<ExportResult> refusal = detail::refuse_unlimited(set, kMapWhat)) return std::move(*refusal);
  if (set.is_save()) {
    set.set_save(false);
    set.set_marker(std::string(save::kMapMarker), {});
  }
  // The folder written, with what else it holds, must pass the folder rules: checked through the
  // folder the write went into, under its lock, so that what is checked is what was written even
  // when the path now names another folder.
  std::vector<Finding> on_disk;
  const auto check = [&](const files::Result<files::FolderRead>& read) {
    if (read) {
      on_disk = validate_folder(*read);
      return;
    }
    validation::Collector out(false);
    out.add("F-FOLDER-FILES", -1, -1, read.error().what(), Severity::error);
    on_disk = out.finish();
  };
  ExportResult result = write_target(set, folder, save::WriteKind::map_folder, kMapWhat, options, check);
  if (!result.ok) return result;
  if (count_severity(on_disk, Severity::error) > 0) {
    result.ok = false;
    result.message =
        fmt::format("{} was written but does not pass the folder rules: {}", folder_text, on_disk.front().message);
    result.blocking = std::move(on_disk);
    VLK_LOG_ERROR("editor.export", "{}", result.message);
    return result;
  }

  const unsigned profile = doc.av().scenario();
  if (std::optional<std::string> note = slot_note(folder, profile)) result.notes.push_back(std::move(*note));
  const std::vector<Finding> findings = validate(doc, options.validate);
  if (std::any_of(findings.begin(), findings.end(), [](const Finding& f) { return f.rule == "R-EXTRA-BUSES"; }))
    result.notes.emplace_back("buses 21..30 (slots 52..61) are not part of the original map format and were dropped");

  result.message =
      fmt::format("'{}' written as map folder {} (hash {})",
                  log::untrusted(formats::game_name_to_utf8(doc.name()), kNameText), folder_text, result.files_hash);
  VLK_LOG_INFO("editor.export", "{}", result.message);
  for (const std::string& note : result.notes) VLK_LOG_WARN("editor.export", "{}", note);
  return result;
}

ExportResult export_scenario_save(Document& doc, const fs::path& folder, const ExportOptions& options,
                                  const sim::RuleOptions& rules) {
  const std::string folder_text = log::path_str(folder);
  VLK_LOG_SCOPE("editor::export_scenario_save", "map={} folder={} hash={}",
                log::untrusted(formats::game_name_to_utf8(doc.name()), kNameText), folder_text, doc.state_hash());
  std::vector<Finding> blocking = detail::blocking_findings(doc, options.validate);
  if (!blocking.empty()) return detail::refused_by_validator(doc, std::move(blocking), kSaveWhat);

  std::vector<std::string> problems;
  const ScenarioOptions scenario = scenario_options_from_json(doc.map_info(), &problems);
  if (const std::optional<std::string> problem = check_scenario_options(scenario))
    return detail::refused(fmt::format("{} refused: remake-only options: {}", kSaveWhat, *problem));
  const unsigned profile = doc.av().scenario();
  if (profile < 1 || profile > save::kScenarioCount)
    return detail::refused(fmt::format("{} refused: scenario profile {} outside 1..10", kSaveWhat, profile));
  if (const std::optional<std::string> refusal = detail::check_target_place(folder, options.overwrite))
    return detail::refused(fmt::format("{} refused: {}", kSaveWhat, *refusal));

  save::SaveSet set = doc.written_set();
  if (std::optional<ExportResult> refusal = detail::refuse_unlimited(set, kSaveWhat)) return std::move(*refusal);
  const save::StartOverrides start{scenario.start_cash, scenario.start_date};
  std::optional<save::NewGameResult> game;
  try {
    game = save::start_new_game(set, profile, sim::null_world(), save::LoadHooks{}, rules, start);
  } catch (const std::exception& e) {
    // A format error of the set or the start; whatever else the start throws is refused alike,
    // since an export never throws.
    return detail::refused(fmt::format("{} refused: {}", kSaveWhat, log::untrusted(e.what(), kReportText)));
  }
  if (doc.network().extra_buses_used()) store_more_buses(set.sidecar(), rules);

  ExportResult result = write_target(set, folder, save::WriteKind::save_folder, kSaveWhat, options);
  if (!result.ok) return result;
  result.notes = std::move(problems);
  if (!scenario.start_cash && !scenario.start_date) {
    result.notes.emplace_back(
        "the map has no remake-only start cash or date: the save starts with the original's values");
  }
  const sim::GameState& state = game->av.state;
  result.message = fmt::format("'{}' written as scenario save {}: profile {}, cash {}, date {}-{:02}-{:02}",
                               log::untrusted(formats::game_name_to_utf8(doc.name()), kNameText), folder_text, profile,
                               static_cast<std::int64_t>(state.cash), state.year, state.month, state.day);
  VLK_LOG_INFO("editor.export", "{}", result.message);
  return result;
}

}  // namespace vlk::editor
