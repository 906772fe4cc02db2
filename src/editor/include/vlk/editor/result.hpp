#pragma once
// The outcome of every edit command and executor: carried out, or refused for one of a fixed set
// of reasons with a message for the player. Commands never throw for a refusal; it travels here.
#include <cstdint>
#include <string>
#include <string_view>

#include <vlk/sim/commands/execute.hpp>

namespace vlk::editor {

enum class Refusal : std::uint8_t {
  none = 0,
  invalid_argument = 1,
  not_in_editor = 2,
  catalogue_full = 3,
  table_full = 4,
  sim_refused = 5,
  occupied = 6,
  terrain_conflict = 7,
};

// The enumerator's name; "?" for any other value.
std::string_view refusal_name(Refusal refusal) noexcept;

struct Result {
  Refusal refusal = Refusal::none;
  // The player command's own result (a default one for editor records).
  sim::cmd::Result sim{};
  // The refusal text; empty when the command was carried out.
  std::string message;

  bool ok() const noexcept { return refusal == Refusal::none; }
  bool operator==(const Result&) const = default;
};

// A refusal with its message and a default player-command result.
Result refuse(Refusal refusal, std::string message);

}  // namespace vlk::editor
