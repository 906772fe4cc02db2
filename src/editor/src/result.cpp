/*
 * Gives refusal codes their text names and builds the Result that reports a refusal with its
 * message.
 */
#include <vlk/editor/result.hpp>

#include <array>
#include <utility>

namespace vlk::editor {

std::string_view refusal_name(Refusal refusal) noexcept {
  // The enumerator's value is the index, so the order must match Refusal; values from 8 up give
  // "?".
  static constexpr std::array<std::string_view, 8> kNames = {
      "none", "invalid_argument", "not_in_editor", "catalogue_full", "table_full", "sim_refused", "occupied",
      "terrain_conflict"};
  const auto index = static_cast<std::size_t>(refusal);
  return index < kNames.size() ? kNames[index] : "?";
}

Result refuse(Refusal refusal, std::string message) {
  Result out;
  out.refusal = refusal;
  out.message = std::move(message);
  return out;
}

}  // namespace vlk::editor
