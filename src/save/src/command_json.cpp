/*
 * Converts lists of issued commands to JSON and back. Each entry holds a tick, a command name and
 * the command's fields side by side; both directions go through the simulation's CommandRecord, so
 * no command needs code of its own here. Fields are integers, except that a rule option is written
 * as its id and turned back into its key. Reading checks the list's shape, the tick order and the
 * free flag itself, leaves the fields to from_record, and throws FormatError at the first bad
 * entry.
 */
#include <vlk/save/command_json.hpp>

#include <optional>
#include <string>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/sim/rule_options.hpp>

namespace vlk::save {

namespace {

// Longest piece of file text quoted in a message.
constexpr std::size_t kQuoteLimit = 100;
// A rule option that no longer exists; journals of older releases may still change it.
constexpr std::string_view kRetiredOption = "tweak.higher_cash_cap";

// The one field that holds a rule option's key, written as the option's id.
bool is_rule_option(std::string_view command, std::string_view key) noexcept {
  return command == sim::cmd::SetRule::kName && key == "option";
}

// Text from the file inside a message.
std::string file_text(std::string_view text) { return log::untrusted(text, kQuoteLimit); }

[[noreturn]] void fail(std::string message) { throw formats::FormatError(std::move(message)); }

// The value of a number written as a whole decimal number within 64 bits; none otherwise.
std::optional<std::int64_t> integer_of(const Json& value) noexcept {
  if (value.kind() != Json::Kind::number) return std::nullopt;
  // as_int returns its argument when the value does not convert, so two different fallbacks reveal
  // a failure that a single one could not tell from a real 0. 7 gives 7 twice; 1.5 gives 0 and 1
  // and so none.
  const std::int64_t a = value.as_int(0);
  const std::int64_t b = value.as_int(1);
  if (a != b) return std::nullopt;
  return a;
}

// One entry whose tick and name were checked: its free flag and fields through the record form.
sim::cmd::Issued read_entry(const Json& item, std::size_t i, std::uint64_t tick, FreeCommands free) {
  // Relies on commands_from_json having checked that "cmd" is there and is a string; find is
  // dereferenced without a test.
  const std::string& name = item.find("cmd")->as_string();
  sim::cmd::Issued issued;
  issued.tick = tick;
  sim::cmd::CommandRecord record;
  record.name = name;
  for (std::size_t m = 0; m < item.keys().size(); ++m) {
    const std::string& key = item.keys()[m];
    const Json& value = item.items()[m];
    // These two are already in `issued` and `record`. As fields they would reach from_record as
    // unknown or non-integer values.
    if (key == "tick" || key == "cmd") continue;
    if (key == "free") {
      if (value.kind() != Json::Kind::boolean) fail(fmt::format("command {}: 'free' is not a boolean", i));
      issued.free = value.as_bool(false);
      // A false flag is accepted everywhere; just a true one needs the caller's permission.
      if (issued.free && free != FreeCommands::allow) {
        fail(fmt::format("command {}: free commands are only allowed in editor or tool recordings", i));
      }
      continue;
    }
    // Records carry integers, so true becomes 1 and false 0. Writing the command again gives the
    // number, which the next branch reads equally well.
    if (value.kind() == Json::Kind::boolean) {
      record.fields.emplace_back(key, value.as_bool(false) ? 1 : 0);
    } else if (const std::optional<std::int64_t> number = integer_of(value)) {
      record.fields.emplace_back(key, *number);
    } else if (value.kind() == Json::Kind::string && is_rule_option(name, key)) {
      // An id must be known before option_key is asked for its key. An option given as a number
      // was taken by the branch above, without this lookup.
      if (sim::find_option(value.as_string()) == nullptr) {
        fail(fmt::format("command {} ({}): unknown rule option '{}'", i, file_text(name), file_text(value.as_string())));
      }
      record.fields.emplace_back(key, sim::option_key(value.as_string()));
    } else {
      fail(fmt::format("command {} ({}): field '{}' is not an integer", i, file_text(name), file_text(key)));
    }
  }
  std::string error;
  // Decides whether the name and the collected fields make a command; its reason is passed on with
  // the entry's index.
  std::optional<sim::cmd::Command> command = sim::cmd::from_record(record, error);
  if (!command) fail(fmt::format("command {}: {}", i, error));
  issued.command = std::move(*command);
  return issued;
}

// One entry of the list that commands_to_json writes.
Json command_entry_json(const sim::cmd::Issued& issued) {
  Json entry = Json::object();
  entry.set("tick", Json::raw_number(std::to_string(issued.tick)));
  // Left out when false, so ordinary recordings carry no flag at all.
  if (issued.free) entry.set("free", Json::boolean(true));
  const sim::cmd::CommandRecord record = sim::cmd::to_record(issued.command);
  entry.set("cmd", Json::string(record.name));
  for (const auto& [key, value] : record.fields) {
    // A key without a known option is written as the plain number, which read_entry accepts, so
    // the entry is not lost.
    const sim::OptionInfo* option =
        is_rule_option(record.name, key) ? sim::find_option_key(static_cast<std::int32_t>(value)) : nullptr;
    entry.set(key, option != nullptr ? Json::string(std::string(option->id)) : Json::number(value));
  }
  return entry;
}

}  // namespace

// Just the bare array in compact form, without the format and version around it.
// commands_from_json reads this form too.
std::string command_entries_text(std::span<const sim::cmd::Issued> commands) {
  std::string text = "[";
  for (const sim::cmd::Issued& issued : commands) {
    // More than the opening bracket means that an entry came before, so the comma goes between
    // entries and an empty list gives "[]".
    if (text.size() > 1) text += ',';
    text += command_entry_json(issued).dump(false);
  }
  text += ']';
  return text;
}

Json commands_to_json(std::span<const sim::cmd::Issued> commands) {
  Json out = Json::object();
  out.set("format", Json::string(std::string(kCommandListFormat)));
  out.set("version", Json::number(kCommandListVersion));
  Json list = Json::array();
  for (const sim::cmd::Issued& issued : commands) list.push_back(command_entry_json(issued));
  out.set("commands", std::move(list));
  return out;
}

// Takes a bare array or an object with a "commands" array. A missing "format" passes, but another
// name than the expected one is refused.
std::vector<sim::cmd::Issued> commands_from_json(const Json& value, FreeCommands free) {
  const Json* list = &value;
  if (value.is_object()) {
    if (const Json* format = value.find("format"); format != nullptr && format->as_string() != kCommandListFormat) {
      fail(fmt::format("command list: format '{}' is not velkor-commands", file_text(format->as_string())));
    }
    list = value.find("commands");
    if (list == nullptr) fail("command list: no 'commands' array");
  }
  if (!list->is_array()) fail("command list: 'commands' is not an array");
  std::vector<sim::cmd::Issued> out;
  std::uint64_t previous = 0;
  for (std::size_t i = 0; i < list->items().size(); ++i) {
    const Json& item = list->items()[i];
    if (!item.is_object()) fail(fmt::format("command {}: not an object", i));
    const Json* tick_member = item.find("tick");
    const std::optional<std::int64_t> tick = tick_member != nullptr ? integer_of(*tick_member) : std::nullopt;
    if (!tick || *tick < 0) fail(fmt::format("command {}: 'tick' is missing or not a number >= 0", i));
    const Json* cmd = item.find("cmd");
    if (cmd == nullptr || cmd->kind() != Json::Kind::string) {
      fail(fmt::format("command {}: 'cmd' is missing or not a string", i));
    }
    const auto at = static_cast<std::uint64_t>(*tick);
    // Equal ticks are allowed and keep their order in the list. Ticks 5, 5, 9 pass, while 5, 9, 8
    // fails at index 2.
    if (at < previous) fail(fmt::format("command {}: tick {} is before the previous command's tick {}", i, at, previous));
    previous = at;
    // Must come before read_entry, which would refuse the whole list for an option id it cannot
    // find. The entry's tick has already been checked and still counts for the order; its other
    // fields are not looked at.
    if (const Json* option = item.find("option"); option != nullptr && cmd->as_string() == sim::cmd::SetRule::kName &&
                                                  option->kind() == Json::Kind::string &&
                                                  option->as_string() == kRetiredOption) {
      VLK_LOG_WARN("save", "command {}: set_rule of the retired option '{}' is ignored", i, kRetiredOption);
      continue;
    }
    out.push_back(read_entry(item, i, at, free));
  }
  VLK_LOG_DEBUG("save", "command list: {} commands", out.size());
  return out;
}

// Text that is not valid JSON fails in Json::parse, before any command is looked at.
std::vector<sim::cmd::Issued> parse_commands(std::string_view text, FreeCommands free) {
  return commands_from_json(Json::parse(text), free);
}

}  // namespace vlk::save
