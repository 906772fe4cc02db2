#include <vlk/scripting/mod_errors.hpp>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/sim/game_state.hpp>
#include <vlk/sim/hooks.hpp>

namespace vlk::scripting {

std::string mod_log_name(std::string_view mod_id) {
  std::string name = "mods.";
  if (mod_id.empty()) return name + "_";
  for (const char c : mod_id) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.';
    name.push_back(keep ? c : '_');
  }
  return name;
}

log::Module& mod_log(std::string_view mod_id) { return log::module(mod_log_name(mod_id)); }

std::string game_date_text(const sim::GameState& state) {
  return fmt::format("{:03}-{:02}-{:02} {:02}:00 tick {}", state.year, state.month, state.day, state.hour,
                     state.sub_tick);
}

std::string hook_args_text(const sim::HookInfo& hook, std::span<const std::int64_t> args) {
  std::string text;
  for (std::size_t i = 0; i < args.size() && i < 4; ++i) {
    if (hook.args[i].empty()) continue;
    if (!text.empty()) text += ' ';
    text += fmt::format("{}={}", hook.args[i], args[i]);
  }
  return text;
}

std::string event_args_text(const sim::HookEvent& event) {
  if (event.id == sim::HookId::mod_event) {
    return fmt::format("name={} data=[{}, {}, {}, {}]", log::untrusted(event.name, 128), event.args[0], event.args[1],
                       event.args[2], event.args[3]);
  }
  return hook_args_text(sim::hook_info(event.id), event.args);
}

std::string format_mod_error(const ModErrorRecord& record) {
  std::string text = fmt::format("mod '{}' {} ({}) hook '{}'", record.mod, record.version.empty() ? "?" : record.version,
                                 to_string(record.context), record.hook);
  if (record.details.date.empty()) {
    text += " (no game date)";
  } else {
    text += fmt::format(" at {}", record.details.date);
  }
  if (record.outcome == Outcome::error) {
    text += fmt::format(": error {} of {}: {}", record.errors, record.max_errors, record.message);
  } else {
    text += fmt::format(": {} (suspended at once): {}", to_string(record.outcome), record.message);
  }
  text += fmt::format("\n  arguments: {}", record.details.args.empty() ? "(none)" : record.details.args);
  text += fmt::format("\n  counters: {} of {} instructions, {} of {} bytes", record.instructions, record.budget,
                      record.memory, record.memory_cap);
  if (record.traceback.empty()) {
    text += "\n  (no Lua traceback)";
  } else {
    std::string_view rest = record.traceback;
    while (!rest.empty()) {
      const std::size_t end = rest.find('\n');
      text += "\n  ";
      text += rest.substr(0, end);
      if (end == std::string_view::npos) break;
      rest.remove_prefix(end + 1);
    }
  }
  return text;
}

}  // namespace vlk::scripting
