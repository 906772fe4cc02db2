#pragma once
// The command journal in JSON: a list of issued player commands, as replays, recordings and the
// command-line tool keep them. Written as {"format": "velkor-commands", "version": 1,
// "commands": [...]}, each command an object with "tick", "free" (only when true), "cmd" and the
// command's fields (set_rule's "option" as the option's id when the catalogue knows it). A bare
// array of command objects is read as well.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/save/json.hpp>
#include <vlk/sim/commands/command.hpp>

namespace vlk::save {

inline constexpr std::string_view kCommandListFormat = "velkor-commands";
inline constexpr std::int64_t kCommandListVersion = 1;

// Whether a list may hold free commands (that cost nothing): only recordings of the editor and
// of the tools may; a game's journal never holds one.
enum class FreeCommands : std::uint8_t { refuse = 0, allow = 1 };

Json commands_to_json(std::span<const sim::cmd::Issued> commands);
// The bare array of command entries that commands_to_json wraps (a replay's journal) as compact
// text, the same as its dump(false), written entry by entry: a long journal never stands as a
// whole JSON tree in memory.
std::string command_entries_text(std::span<const sim::cmd::Issued> commands);
// Throws vlk::formats::FormatError with one message ("command list: ..." or "command {}: ...")
// on the first entry it cannot use; nothing is returned then. A set_rule of a retired option is
// skipped with a warning.
std::vector<sim::cmd::Issued> commands_from_json(const Json& value, FreeCommands free = FreeCommands::refuse);
// Json::parse of the text (its errors pass through), then commands_from_json.
std::vector<sim::cmd::Issued> parse_commands(std::string_view text, FreeCommands free = FreeCommands::refuse);

}  // namespace vlk::save
