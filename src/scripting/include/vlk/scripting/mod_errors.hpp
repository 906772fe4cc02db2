#pragma once
// Texts about failed mod script calls: the per-mod log module, the error record with its
// multi-line text, and the describers of game dates and hook arguments used in such records.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <vlk/scripting/sandbox.hpp>

namespace vlk::log {
class Module;
}
namespace vlk::sim {
struct GameState;
struct HookInfo;
struct HookEvent;
}  // namespace vlk::sim

namespace vlk::scripting {

// One failed or aborted script call. The views are borrowed for the moment of formatting.
struct ModErrorRecord {
  std::string_view mod;
  std::string_view version;
  Context context = Context::sim;
  std::string_view hook;
  Outcome outcome = Outcome::error;
  std::string_view message;
  std::string_view traceback;
  CallDetails details;
  std::int32_t errors = 0;
  std::int32_t max_errors = 0;
  std::uint64_t instructions = 0;
  std::uint64_t budget = 0;
  std::uint64_t memory = 0;
  std::uint64_t memory_cap = 0;
};

// "mods." and the id with every byte outside [A-Za-z0-9_.-] replaced by '_' ("mods._" for "").
std::string mod_log_name(std::string_view mod_id);
// The mod's own log module, the same object on every call.
log::Module& mod_log(std::string_view mod_id);
// "yyy-mm-dd hh:00 tick n" of the state's date.
std::string game_date_text(const sim::GameState& state);
// "name=value" for each named argument among the first four values, separated by blanks.
std::string hook_args_text(const sim::HookInfo& hook, std::span<const std::int64_t> args);
// The arguments of a queued hook event (a mod event shows its name and its four values).
std::string event_args_text(const sim::HookEvent& event);
// The record's text, several lines, without a trailing line feed.
std::string format_mod_error(const ModErrorRecord& record);

}  // namespace vlk::scripting
