// The exports of an edited map in the game's own format, and the refusal rules all exports share.
#include <vlk/editor/export.hpp>

#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/save/catalogue_ext.hpp>

namespace vlk::editor {
namespace {

constexpr std::size_t kNameText = 200;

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
  const Finding first = blocking.empty() ? Finding{} : blocking.front();
  result.message = fmt::format("{} of '{}' refused: the validator reports {} error(s); fix them first (first: [{}] {})",
                               what, log::untrusted(name_utf8(doc), kNameText), blocking.size(), first.rule,
                               first.message);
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

std::string name_utf8(const Document& doc) { return formats::game_text_to_utf8(doc.av().name()); }

bool reserved_map_folder(std::string_view name) {
  const std::string text = upper(name);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return text.size() == 5 && text.starts_with("MAP") && digit(text[3]) && digit(text[4]);
}

}  // namespace detail
}  // namespace vlk::editor
