// The ui-only Lua API: message boxes, entries on the mod's Extras page, small dialogs and player
// commands. Each function checks its limits before it changes anything in the host.
#include "ui_api.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <stdexcept>
#include <string>

#include <lauxlib.h>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/scripting/convert.hpp>

#include "sandbox_impl.hpp"

namespace vlk::scripting::detail {

namespace {

// Builds the vlk.ui and vlk.commands tables of a mod and carries out the calls scripts make on
// them. Each bound closure carries its host and mod as light userdata, which the handlers read
// back inside bound_call. A handler reads its Lua arguments, charges the instruction budget for
// texts and fields, and only then queues a message, an entry or a dialog in the host, or hands a
// command to the host's sink. Lua callbacks stay in the registry, with their references stored
// beside the mod they belong to. Limits on messages are shared by the host's mods, while those on
// entries and dialogs count per mod.
constexpr std::size_t kMaxWaiting = 32;
// The refusal in message spells this number out, so the two change together.
constexpr int kMaxValues = 9;
constexpr std::size_t kValueBytes = 4096;
constexpr std::size_t kMaxEntries = 16;
constexpr std::size_t kMaxOpenDialogs = 4;
constexpr int kMaxChain = 16;
constexpr std::size_t kKeyBytes = 4096;
constexpr std::size_t kIdBytes = 32;
constexpr std::int64_t kFieldLimit = 999999999;
constexpr std::size_t kMaxCommands = 64;
// A command's field: read, checked and copied; and sorting the fields by name compares each about
// log2(n) times.
constexpr std::uint64_t kCommandFieldCost = 32;
constexpr std::uint64_t kSortStepCost = 8;
constexpr std::string_view kDialog = "vlk.ui.dialog";

// A message value as text: integers in decimal, strings cut with control bytes as '?'.
std::string value_text(lua_State* L, int index) {
  // Switching on the exact type keeps a string such as "12" a string, where lua_isnumber would
  // accept it as a number. A nil among the values reaches the default case and is refused.
  switch (lua_type(L, index)) {
    case LUA_TNUMBER:
      return fmt::format("{}", checked_integer(L, index, std::numeric_limits<std::int64_t>::min(),
                                               std::numeric_limits<std::int64_t>::max(), "vlk.ui.message"));
    case LUA_TSTRING: {
      std::size_t size = 0;
      const char* data = lua_tolstring(L, index, &size);
      // A long string is shortened here, not refused as in string_field: of 5000 bytes the first
      // 4096 stay.
      std::string text(data, std::min(size, kValueBytes));
      for (char& c : text) {
        // Where char is signed, bytes from 0x80 up would compare as negative, and every UTF-8
        // letter outside ASCII would become '?' without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
      }
      return text;
    }
    case LUA_TBOOLEAN: return lua_toboolean(L, index) != 0 ? "true" : "false";
    default:
      throw std::invalid_argument(fmt::format("{}: values must be integers, strings or booleans, got {}",
                                              "vlk.ui.message", luaL_typename(L, index)));
  }
}

// A string field of a dialog description, read raw.
std::string string_field(lua_State* L, int table, std::string_view key, std::string_view label, bool required,
                         std::size_t limit) {
  // The table index must be absolute, since this push shifts relative ones. The raw read runs no
  // __index metamethod, so no script code runs while a description is being read.
  lua_pushlstring(L, key.data(), key.size());
  lua_rawget(L, table);
  const int type = lua_type(L, -1);
  // A missing optional field gives the same empty string as a present but empty one; dialog treats
  // both as having no text.
  if (type == LUA_TNIL && !required) {
    lua_pop(L, 1);
    return {};
  }
  // Tested before lua_tolstring, which would otherwise turn a number into a string and let it
  // pass.
  if (type != LUA_TSTRING) throw std::invalid_argument(fmt::format("{}: '{}' must be a string", label, key));
  std::size_t size = 0;
  const char* data = lua_tolstring(L, -1, &size);
  if (size > limit) throw std::invalid_argument(fmt::format("{}: '{}' has {} bytes, at most {}", label, key, size, limit));
  // The copy is made before the pop, because Lua's pointer is only sure to stay valid while the
  // string is on the stack.
  std::string text(data, size);
  lua_pop(L, 1);
  return text;
}

// An integer field of a dialog description within the field limits, read raw.
std::int64_t int_field(lua_State* L, int table, std::string_view key, std::int64_t fallback, std::string_view label) {
  lua_pushlstring(L, key.data(), key.size());
  lua_rawget(L, table);
  // The fallback is returned without a range check, so callers must pass one that is already
  // within the field limits.
  if (lua_type(L, -1) == LUA_TNIL) {
    lua_pop(L, 1);
    return fallback;
  }
  const std::int64_t value = checked_integer(L, -1, -kFieldLimit, kFieldLimit, fmt::format("{}: {}", label, key));
  lua_pop(L, 1);
  return value;
}

// Pushes the element `i` of the list field `key` (raw) and checks that it is a table.
int list_element(lua_State* L, int list, lua_Integer i, std::string_view key) {
  // A hole in the list reads as nil and is refused. The returned index is absolute, and the
  // element stays on the stack until the caller cuts the stack back to the list.
  lua_rawgeti(L, list, i);
  if (lua_type(L, -1) != LUA_TTABLE) {
    throw std::invalid_argument(fmt::format("{}: {}[{}] must be a table", kDialog, key, i));
  }
  return lua_gettop(L);
}

// Pushes the list field `key` when it is a table and returns its raw length; else pushes
// nothing and returns -1.
lua_Integer push_list_field(lua_State* L, int table, const char* key) {
  lua_pushstring(L, key);
  lua_rawget(L, table);
  // A value of another type counts as absent: fields = 5 acts like no fields at all. An empty
  // table returns 0 and stays pushed, so callers test for >= 0 and must then pop it.
  if (lua_type(L, -1) != LUA_TTABLE) {
    lua_pop(L, 1);
    return -1;
  }
  return static_cast<lua_Integer>(lua_rawlen(L, -1));
}

}  // namespace

// The index must be absolute because the pushes below move the top. The closures hold plain
// pointers and own nothing, so host and mod must outlive every call made through this Lua state.
void UiApi::bind(ModsUi& host, ModsUi::Mod& mod, lua_State* L, int vlk) {
  static constexpr std::array<std::pair<const char*, lua_CFunction>, 3> kUi{
      {{"message", &UiApi::message}, {"extras_entry", &UiApi::extras_entry}, {"dialog", &UiApi::dialog}}};
  lua_pushliteral(L, "ui");
  lua_newtable(L);
  for (const auto& [name, function] : kUi) {
    lua_pushstring(L, name);
    lua_pushlightuserdata(L, &host);
    lua_pushlightuserdata(L, &mod);
    // The push order fixes the upvalue numbers: 1 is the host and 2 is the mod, as each handler
    // reads them.
    lua_pushcclosure(L, function, 2);
    lua_rawset(L, -3);
  }
  lua_rawset(L, vlk);

  lua_pushliteral(L, "commands");
  lua_newtable(L);
  // One C function serves all commands and learns its name from upvalue 3, so a name added to
  // mod_command_names gets its Lua function without a change here.
  for (const std::string_view name : sim::cmd::mod_command_names()) {
    lua_pushlstring(L, name.data(), name.size());
    lua_pushlightuserdata(L, &host);
    lua_pushlightuserdata(L, &mod);
    lua_pushlstring(L, name.data(), name.size());
    lua_pushcclosure(L, &UiApi::command, 3);
    lua_rawset(L, -3);
  }
  lua_rawset(L, vlk);
}

int UiApi::message(lua_State* L) {
  return bound_call(L, [&] {
    ModsUi& host = upvalue<ModsUi>(L, 1);
    ModsUi::Mod& mod = upvalue<ModsUi::Mod>(L, 2);
    // The queue belongs to the host, so messages of other mods count towards this limit too.
    if (host.messages_.size() >= kMaxWaiting) {
      throw std::runtime_error(
          fmt::format("vlk.ui.message: {} messages already wait for the player", host.messages_.size()));
    }
    const std::string key(name_arg(L, 1));
    // The key is argument 1 and the rest are values: ten arguments give nine values and pass,
    // eleven are refused.
    const int values = std::max(lua_gettop(L) - 1, 0);
    if (values > kMaxValues) throw std::invalid_argument(fmt::format("vlk.ui.message: at most 9 values, got {}", values));
    std::vector<std::string> texts;
    for (int i = 2; i <= values + 1; ++i) texts.push_back(value_text(L, i));
    charge(L, kTextCost);
    std::string text = resolve_text(mod, key, texts);
    // Queued last, so a call refused at an earlier step leaves no message behind.
    host.messages_.push_back(UiMessage{mod.info.id, key, std::move(text)});
    return 0;
  });
}

int UiApi::extras_entry(lua_State* L) {
  return bound_call(L, [&] {
    ModsUi& host = upvalue<ModsUi>(L, 1);
    ModsUi::Mod& mod = upvalue<ModsUi::Mod>(L, 2);
    if (lua_type(L, 2) != LUA_TFUNCTION) {
      throw std::invalid_argument("vlk.ui.extras_entry: the second argument must be a function");
    }
    // The map holds the entries of all mods, so only those with this mod's pointer are counted.
    const auto entries = static_cast<std::size_t>(std::count_if(
        host.extras_refs_.begin(), host.extras_refs_.end(), [&](const auto& item) { return item.second.first == &mod; }));
    if (entries >= kMaxEntries) {
      throw std::invalid_argument(fmt::format("vlk.ui.extras_entry: at most {} entries per mod", kMaxEntries));
    }
    const std::string key(name_arg(L, 1));
    charge(L, kTextCost);
    std::string label = resolve_text(mod, key, {});
    // luaL_ref pops what it stores, hence the copy. The registry reference keeps the function from
    // being collected after the script drops it.
    lua_pushvalue(L, 2);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    // Dialogs draw from the same counter, so an entry and a dialog never share an id.
    const int id = host.next_id_++;
    host.extras_.push_back(ExtrasEntry{id, mod.info.id, std::move(label)});
    host.extras_refs_.emplace(id, std::make_pair(&mod, ref));
    lua_pushinteger(L, id);
    return 1;
  });
}

int UiApi::dialog(lua_State* L) {
  return bound_call(L, [&] {
    ModsUi& host = upvalue<ModsUi>(L, 1);
    ModsUi::Mod& mod = upvalue<ModsUi::Mod>(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    const auto open = static_cast<std::size_t>(std::count_if(
        host.open_dialogs_.begin(), host.open_dialogs_.end(), [&](const auto& item) { return item.second->mod == &mod; }));
    if (open >= kMaxOpenDialogs) {
      throw std::runtime_error(fmt::format("{}: {} dialogs of this mod are already open", kDialog, open));
    }
    // With closing_chain_ at 15 this dialog is number 16 and still opens; at 16 it would be number
    // 17 and is refused. This stops an on_close that keeps opening the next dialog.
    const int chain = host.closing_chain_ + 1;
    if (chain > kMaxChain) {
      throw std::runtime_error(fmt::format(
          "{}: {} dialogs in a row from on_close; the player can disable this mod in the mod manager", kDialog, chain));
    }

    // The dialog is built in this local, so a bad field or button further down throws before the
    // host has changed.
    UiDialog shown;
    shown.mod = mod.info.id;
    charge(L, kTextCost);
    shown.title = resolve_text(mod, string_field(L, 1, "title", kDialog, true, kKeyBytes), {});
    const std::string text_key = string_field(L, 1, "text", kDialog, false, kKeyBytes);
    if (!text_key.empty()) {
      charge(L, kTextCost);
      shown.text = resolve_text(mod, text_key, {});
    }

    const lua_Integer field_count = push_list_field(L, 1, "fields");
    if (field_count >= 0) {
      const int list = lua_gettop(L);
      if (field_count > static_cast<lua_Integer>(UiDialog::kMaxFields)) {
        throw std::invalid_argument(fmt::format("{}: at most {} fields", kDialog, UiDialog::kMaxFields));
      }
      for (lua_Integer i = 1; i <= field_count; ++i) {
        const int element = list_element(L, list, i, "fields");
        UiDialogField field;
        field.id = string_field(L, element, "id", kDialog, true, kIdBytes);
        charge(L, kTextCost);
        field.label = resolve_text(mod, string_field(L, element, "label", kDialog, true, kKeyBytes), {});
        field.min = int_field(L, element, "min", 0, kDialog);
        field.max = int_field(L, element, "max", kFieldLimit, kDialog);
        // Must come before the clamp, which is undefined when min exceeds max. A field giving only
        // max = -5 fails here, since min defaults to 0.
        if (field.max < field.min) {
          throw std::invalid_argument(fmt::format("{}: field '{}' has min > max", kDialog, field.id));
        }
        // A value outside the field's own range is moved into it: with min 0 and max 10, 50
        // becomes 10. Without a value the field starts at min.
        field.value = std::clamp(int_field(L, element, "value", field.min, kDialog), field.min, field.max);
        shown.fields.push_back(std::move(field));
        lua_settop(L, list);
      }
      lua_pop(L, 1);
    }

    const lua_Integer button_count = push_list_field(L, 1, "buttons");
    if (button_count >= 0) {
      const int list = lua_gettop(L);
      if (button_count > static_cast<lua_Integer>(UiDialog::kMaxButtons)) {
        throw std::invalid_argument(fmt::format("{}: at most {} buttons", kDialog, UiDialog::kMaxButtons));
      }
      for (lua_Integer i = 1; i <= button_count; ++i) {
        const int element = list_element(L, list, i, "buttons");
        UiDialogButton button;
        button.id = string_field(L, element, "id", kDialog, true, kIdBytes);
        charge(L, kTextCost);
        button.label = resolve_text(mod, string_field(L, element, "label", kDialog, true, kKeyBytes), {});
        shown.buttons.push_back(std::move(button));
        lua_settop(L, list);
      }
      lua_pop(L, 1);
    }
    // Covers a missing list as well as an empty one. This label is used as it stands and is not
    // looked up as a text key.
    if (shown.buttons.empty()) shown.buttons.push_back(UiDialogButton{"ok", "OK"});

    lua_pushliteral(L, "on_close");
    lua_rawget(L, 1);
    const int handler_type = lua_type(L, -1);
    if (handler_type != LUA_TFUNCTION && handler_type != LUA_TNIL) {
      throw std::invalid_argument(fmt::format("{}: on_close must be a function", kDialog));
    }

    auto record = std::make_unique<ModsUi::OpenDialog>();
    record->mod = &mod;
    record->chain = chain;
    // Copied, not moved, because shown still needs its lists when it goes to new_dialogs_.
    record->fields = shown.fields;
    record->buttons = shown.buttons;
    shown.id = host.next_id_;
    // Room is made before anything is recorded, so the push_back below need not allocate and
    // cannot fail that way after the dialog is already in open_dialogs_.
    host.new_dialogs_.reserve(host.new_dialogs_.size() + 1);
    if (handler_type == LUA_TFUNCTION) {
      record->on_close = luaL_ref(L, LUA_REGISTRYINDEX);
    } else {
      lua_pop(L, 1);
    }
    // The id was only read above; it is used up here, once the handler is stored, so an earlier
    // failure spends none.
    ++host.next_id_;
    host.open_dialogs_.emplace(shown.id, std::move(record));
    host.new_dialogs_.push_back(std::move(shown));
    lua_pushinteger(L, host.next_id_ - 1);
    return 1;
  });
}

int UiApi::command(lua_State* L) {
  return bound_call(L, [&] {
    ModsUi& host = upvalue<ModsUi>(L, 1);
    ModsUi::Mod& mod = upvalue<ModsUi::Mod>(L, 2);
    const std::string name = lua_tostring(L, lua_upvalueindex(3));
    if (host.call_commands_ >= kMaxCommands) {
      throw std::runtime_error(fmt::format("vlk.commands.{}: at most {} player commands per call", name, kMaxCommands));
    }
    // Counted before the argument is checked, so refused commands use up the allowance as well.
    ++host.call_commands_;
    sim::cmd::CommandRecord record;
    record.name = name;
    const int type = lua_type(L, 1);
    if (type == LUA_TTABLE) {
      // Drops extra arguments, so the key and value of lua_next sit right above the table.
      lua_settop(L, 1);
      lua_pushnil(L);
      while (lua_next(L, 1) != 0) {
        // Besides refusing such keys, this protects the loop: lua_tolstring would change a number
        // key in place and confuse the next lua_next.
        if (lua_type(L, -2) != LUA_TSTRING) {
          throw std::invalid_argument(fmt::format("vlk.commands.{}: field names must be strings", name));
        }
        charge(L, kCommandFieldCost);
        std::size_t size = 0;
        const char* key = lua_tolstring(L, -2, &size);
        std::string field(key, size);
        constexpr std::int64_t kLeast = std::numeric_limits<std::int32_t>::min();
        constexpr std::int64_t kMost = std::numeric_limits<std::int32_t>::max();
        // Anything but an integer becomes one more than the largest allowed value, which sends it
        // to checked_integer below for the decision.
        std::int64_t value = lua_isinteger(L, -1) != 0 ? lua_tointeger(L, -1) : kMost + 1;
        // The label of a refusal is made only for a value that is refused.
        if (value < kLeast || value > kMost) {
          value = checked_integer(L, -1, kLeast, kMost, fmt::format("vlk.commands.{}: {}", name, field));
        }
        record.fields.emplace_back(std::move(field), value);
        // Only the value is popped; lua_next needs the key to find the next field.
        lua_pop(L, 1);
      }
      const auto fields = static_cast<std::uint64_t>(record.fields.size());
      // Five fields have a bit width of 3 and cost 5 * 3 * 8 = 120. A single field needs no
      // sorting and costs nothing here.
      if (fields > 1) charge(L, fields * static_cast<std::uint64_t>(std::bit_width(fields)) * kSortStepCost);
    } else if (type != LUA_TNIL && type != LUA_TNONE) {
      throw std::invalid_argument(fmt::format("vlk.commands.{}: the argument must be a table", name));
    }
    // lua_next promises no order, so sorting gives equal tables equal records. Keys of a table are
    // unique, so no ties arise.
    std::sort(record.fields.begin(), record.fields.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string error;
    const std::optional<sim::cmd::Command> command = sim::cmd::from_record(record, error);
    if (!command) throw std::invalid_argument(fmt::format("vlk.commands.{}: {}", name, error));
    VLK_LOG_DEBUG("mods", "mod '{}' issues command {}", log::untrusted(mod.info.id, 128), sim::cmd::to_string(*command));
    // Without a sink the command is still checked and logged, but goes nowhere.
    if (host.sink_) host.sink_(mod.info.id, *command);
    return 0;
  });
}

}  // namespace vlk::scripting::detail
