/*
 * Converts editor commands to and from JSON, prints them as text and decides which player commands
 * the editor accepts. A Command is a variant whose alternative 0, SimCommand, wraps a player
 * command, while the others are editor records described by for_each_field. Reading, writing and
 * printing walk that same field list, so a field added there reaches all three. from_json tries
 * the editor names first and hands any other name to the player command reader.
 */
#include <vlk/editor/commands.hpp>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include <vlk/core/format.hpp>

namespace vlk::editor {

namespace {

using save::Json;

template <typename Value>
constexpr bool kIsText = std::is_same_v<Value, std::string>;

// A JSON number written as a plain integer (optional minus sign and decimal digits) in the signed
// 64-bit range. The lowest 64-bit value is unreadable too: it marks a missing value elsewhere.
std::optional<std::int64_t> plain_integer(const Json& value) {
  if (value.kind() != Json::Kind::number) return std::nullopt;
  constexpr std::int64_t kMissing = std::numeric_limits<std::int64_t>::min();
  // The missing marker is passed as the fallback, so a number that as_int can't deliver comes back
  // as that marker and is refused.
  const std::int64_t read = value.as_int(kMissing);
  if (read == kMissing) return std::nullopt;
  return read;
}

// One editor record read from an object whose "cmd" named it.
template <typename Record>
std::optional<Command> read_record(const Json& object, std::string& error) {
  Record record{};
  bool ok = true;
  for_each_field<Record>([&](const auto& field) {
    const Json* value = object.find(field.key);
    // A field absent from the object keeps its default and is no error. After the first error the
    // remaining fields are skipped, so `error` keeps the first message.
    if (value == nullptr || !ok) return;
    using Value = std::remove_cvref_t<decltype(record.*(field.member))>;
    if constexpr (kIsText<Value>) {
      if (value->kind() != Json::Kind::string) {
        error = fmt::format("{}: field '{}' is not a string", Record::kName, field.key);
        ok = false;
        return;
      }
      record.*(field.member) = value->as_string();
    } else {
      const std::optional<std::int64_t> read = plain_integer(*value);
      // The value is read as 64 bits and then checked against the 32-bit range, so 2147483648 is
      // refused rather than wrapped to a negative number.
      if (!read || *read < std::numeric_limits<std::int32_t>::min() || *read > std::numeric_limits<std::int32_t>::max()) {
        error = fmt::format("{}: field '{}' is not a 32-bit integer", Record::kName, field.key);
        ok = false;
        return;
      }
      record.*(field.member) = static_cast<std::int32_t>(*read);
    }
  });
  // This second pass goes over the object's own keys, so a misspelt field is reported and not
  // silently left at its default.
  for (const std::string& key : object.keys()) {
    if (key == "cmd") continue;
    bool known = false;
    for_each_field<Record>([&](const auto& field) { known = known || field.key == key; });
    if (known) continue;
    if (ok) error = fmt::format("{}: unknown field '{}'", Record::kName, key);
    ok = false;
  }
  if (!ok) return std::nullopt;
  return Command{std::move(record)};
}

// Tries the editor records 1..27 in alternative order; true when one of them has the name.
template <std::size_t... I>
bool read_editor_record(std::string_view name, const Json& object, std::string& error, std::optional<Command>& out,
                        std::index_sequence<I...>) {
  // True means that the name matched, even if reading failed. `out` is then empty and `error` is
  // set, and from_json must not go on to the player commands.
  const auto try_one = [&]<typename Record>(std::type_identity<Record>) {
    if (name != Record::kName) return false;
    out = read_record<Record>(object, error);
    return true;
  };
  // I + 1 skips alternative 0, the SimCommand, and || stops at the first name that matches.
  return (try_one(std::type_identity<std::variant_alternative_t<I + 1, Command>>{}) || ...);
}

// Collects the fields as pairs of key and 64-bit number without knowing the command; from_record
// decides whether the name and the fields fit.
std::optional<Command> read_player_command(const std::string& name, const Json& object, std::string& error) {
  sim::cmd::CommandRecord record;
  record.name = name;
  const std::vector<std::string>& keys = object.keys();
  const std::vector<Json>& items = object.items();
  // Keys and items are parallel lists, so index i pairs a name with its value.
  for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i) {
    if (keys[i] == "cmd") continue;
    const std::optional<std::int64_t> read = plain_integer(items[i]);
    if (!read) {
      error = fmt::format("{}: field '{}' is not an integer", name, keys[i]);
      return std::nullopt;
    }
    record.fields.emplace_back(keys[i], *read);
  }
  std::optional<sim::cmd::Command> command = sim::cmd::from_record(record, error);
  if (!command) return std::nullopt;
  return Command{SimCommand{std::move(*command)}};
}

// Player command numbers the editor refuses besides number 0 ("bank_open"): the windows, the
// market and shares, the speed controls, super-project starts, portals and the town's own
// demolition and reservations.
constexpr std::uint64_t kRefusedPlayerCommands = 0x33C37E3F0000ULL;

}  // namespace

std::string_view name(const Command& command) noexcept {
  return std::visit(
      [](const auto& held) -> std::string_view {
        using Record = std::remove_cvref_t<decltype(held)>;
        if constexpr (std::is_same_v<Record, SimCommand>) {
          return sim::cmd::name(held.command);
        } else {
          return Record::kName;
        }
      },
      command);
}

// An editor record prints as its name followed by key=value pairs in field order, with quotes
// around text values only. Player commands use their own to_string.
std::string to_string(const Command& command) {
  return std::visit(
      [](const auto& held) -> std::string {
        using Record = std::remove_cvref_t<decltype(held)>;
        if constexpr (std::is_same_v<Record, SimCommand>) {
          return sim::cmd::to_string(held.command);
        } else {
          std::string out(Record::kName);
          for_each_field<Record>([&](const auto& field) {
            const auto& value = held.*(field.member);
            if constexpr (kIsText<std::remove_cvref_t<decltype(value)>>) {
              fmt::format_to(std::back_inserter(out), " {}=\"{}\"", field.key, value);
            } else {
              fmt::format_to(std::back_inserter(out), " {}={}", field.key, value);
            }
          });
          return out;
        }
      },
      command);
}

// Writes the name under "cmd" besides the fields; from_json needs it to pick the record type
// again.
save::Json to_json(const Command& command) {
  Json out = Json::object();
  out.set("cmd", Json::string(std::string(name(command))));
  std::visit(
      [&out](const auto& held) {
        using Record = std::remove_cvref_t<decltype(held)>;
        if constexpr (std::is_same_v<Record, SimCommand>) {
          for (const auto& [key, value] : sim::cmd::to_record(held.command).fields) out.set(key, Json::number(value));
        } else {
          for_each_field<Record>([&](const auto& field) {
            const auto& value = held.*(field.member);
            if constexpr (kIsText<std::remove_cvref_t<decltype(value)>>) {
              out.set(std::string(field.key), Json::string(value));
            } else {
              out.set(std::string(field.key), Json::number(value));
            }
          });
        }
      },
      command);
  return out;
}

std::optional<Command> from_json(const save::Json& value, std::string& error) {
  if (!value.is_object()) {
    error = "command is not an object";
    return std::nullopt;
  }
  const Json* cmd = value.find("cmd");
  if (cmd == nullptr || cmd->kind() != Json::Kind::string) {
    error = "'cmd' is missing or not a string";
    return std::nullopt;
  }
  const std::string& command_name = cmd->as_string();
  std::optional<Command> out;
  // Returns at once on a name match, so a malformed editor record gives nullopt with its own error
  // message.
  if (read_editor_record(command_name, value, error, out, std::make_index_sequence<std::variant_size_v<Command> - 1>{}))
    return out;
  return read_player_command(command_name, value, error);
}

bool allowed_in_editor(const sim::cmd::Command& command) noexcept {
  const std::size_t number = command.index();
  // Bit 0 of the mask is clear, so number 0 needs this test of its own.
  if (number == 0) return false;
  // The mask has one bit per command number and a set bit refuses: bits 16 to 21 are set and bit
  // 22 is clear, so number 16 is refused and 22 passes.
  return ((kRefusedPlayerCommands >> number) & 1U) == 0;
}

}  // namespace vlk::editor
