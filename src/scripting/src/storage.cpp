/*
 * Turns a Lua table into JSON text and rebuilds the table from such text. Writing recurses through
 * nested tables, sorts the keys so that equal content gives equal text, and tags each key with i:
 * or s: so that the integer 1 and the string "1" stay apart. Strings are escaped byte by byte into
 * ASCII and folded back to bytes on reading. Reading walks the parsed JSON tree alongside a list
 * of the number texts taken from the same document, so both must advance in document order.
 * Unsupported values and exceeded limits throw std::runtime_error.
 */
#include <vlk/scripting/storage.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include <lauxlib.h>
#include <lua.h>

#include <vlk/core/format.hpp>
#include <vlk/mods/json_value.hpp>

namespace vlk::scripting {

namespace {

[[noreturn]] void fail(std::string message) { throw std::runtime_error(std::move(message)); }

// ---- writer ----

struct Key {
  // Says which of the two fields below holds the key; the other keeps its default.
  bool integer = false;
  lua_Integer number = 0;
  std::string text;
};

// Integers come before strings and are ordered by value, so 2 precedes 10, which text order would
// reverse. The order lua_next visits keys in is unspecified, so without this sort the same content
// could give different texts.
bool key_before(const Key& a, const Key& b) noexcept {
  if (a.integer != b.integer) return a.integer;
  if (a.integer) return a.number < b.number;
  // Byte order: std::string compares its chars as unsigned through char_traits.
  return a.text < b.text;
}

void append_json_string(std::string& out, std::string_view bytes) {
  out += '"';
  for (const char c : bytes) {
    // Where char is signed, bytes from 0x80 up would be negative and fail the range tests and the
    // hex formatting below.
    const auto b = static_cast<unsigned char>(c);
    if (b == 0x22) {
      out += "\\\"";
    } else if (b == 0x5C) {
      out += "\\\\";
    } else if (b >= 0x20 && b <= 0x7E) {
      out += c;
    } else {
      out += fmt::format("\\u{:04x}", b);
    }
  }
  out += '"';
}

// Call this only on a value known to be a string: lua_tolstring converts a number in place, which
// would confuse lua_next if it were a key. The view keeps embedded zero bytes and is valid only
// while Lua still holds the string.
std::string_view lua_bytes(lua_State* L, int index) {
  std::size_t size = 0;
  const char* data = lua_tolstring(L, index, &size);
  return {data, size};
}

void write_table(lua_State* L, int index, int level, const std::string& path, std::string& out) {
  // The recursive call passes -1, which would name another slot after the first push.
  index = lua_absindex(L, index);
  // Also what ends the recursion for a table that contains itself.
  if (level > kStorageMaxDepth) {
    fail(fmt::format("{}: tables nest deeper than {} levels (or contain themselves)", path, kStorageMaxDepth));
  }
  luaL_checkstack(L, 4, "storage");
  if (lua_getmetatable(L, index) != 0) {
    lua_pop(L, 1);
    fail(fmt::format("{}: tables with a metatable cannot be stored", path));
  }
  // The shortest possible member is an empty string key with a one-digit value, "s:":0 and a
  // comma, which is 7 bytes. A table with more keys than this cannot fit, so the walk stops early
  // instead of copying them all.
  constexpr std::size_t kMaxKeys = kStorageMaxBytes / 7;
  std::vector<Key> keys;
  lua_pushnil(L);
  while (lua_next(L, index) != 0) {
    // Drops the value and keeps the key, which lua_next needs to continue. Values are fetched
    // again by key after sorting.
    lua_pop(L, 1);
    if (keys.size() > kMaxKeys) {
      lua_pop(L, 1);
      fail(fmt::format("{}: storage is larger than {} bytes", path, kStorageMaxBytes));
    }
    if (lua_type(L, -1) == LUA_TSTRING) {
      const std::string_view text = lua_bytes(L, -1);
      if (text.size() > kStorageMaxString) {
        lua_pop(L, 1);
        fail(fmt::format("{}: key of {} bytes is longer than {}", path, text.size(), kStorageMaxString));
      }
      keys.push_back(Key{false, 0, std::string(text)});
    } else if (lua_isinteger(L, -1) != 0) {
      keys.push_back(Key{true, lua_tointeger(L, -1), {}});
    } else {
      // Lua stores a float key with a whole value, such as 2.0, as the integer 2, so the keys
      // refused here are ones like 1.5 or true.
      const std::string type = luaL_typename(L, -1);
      lua_pop(L, 1);
      fail(fmt::format("{}: keys must be integers or strings, found a {}", path, type));
    }
  }
  std::sort(keys.begin(), keys.end(), key_before);

  out += '{';
  bool first = true;
  for (const Key& key : keys) {
    if (!first) out += ',';
    first = false;
    // Names the value in error messages, growing with each level, as in storage.lines[3].
    std::string value_path;
    if (key.integer) {
      append_json_string(out, fmt::format("i:{}", key.number));
      value_path = fmt::format("{}[{}]", path, key.number);
      lua_pushinteger(L, key.number);
    } else {
      append_json_string(out, "s:" + key.text);
      value_path = fmt::format("{}.{}", path, key.text);
      lua_pushlstring(L, key.text.data(), key.text.size());
    }
    out += ':';
    lua_rawget(L, index);
    switch (lua_type(L, -1)) {
      case LUA_TBOOLEAN:
        out += lua_toboolean(L, -1) != 0 ? "true" : "false";
        break;
      case LUA_TNUMBER:
        // Tests the number's subtype, not its value, so 2.0 is refused as well.
        if (lua_isinteger(L, -1) == 0) {
          lua_pop(L, 1);
          fail(fmt::format("{}: floats cannot be stored (use integers, e.g. per mille)", value_path));
        }
        out += fmt::format("{}", lua_tointeger(L, -1));
        break;
      case LUA_TSTRING: {
        const std::string_view text = lua_bytes(L, -1);
        if (text.size() > kStorageMaxString) {
          lua_pop(L, 1);
          fail(fmt::format("{}: string of {} bytes is longer than {}", value_path, text.size(), kStorageMaxString));
        }
        append_json_string(out, text);
        break;
      }
      case LUA_TTABLE:
        write_table(L, -1, level + 1, value_path, out);
        break;
      default: {
        const std::string type = luaL_typename(L, -1);
        lua_pop(L, 1);
        fail(fmt::format("{}: a {} cannot be stored", value_path, type));
      }
    }
    lua_pop(L, 1);
    // `out` is shared by all levels, so this limits the whole text written so far, not just this
    // table.
    if (out.size() > kStorageMaxBytes) fail(fmt::format("{}: storage is larger than {} bytes", path, kStorageMaxBytes));
  }
  out += '}';
}

// ---- reader ----

// The text of every number in the document, in document order. The JSON reader keeps integers
// of up to 18 characters only; the storage reads the whole signed 64-bit range from the text.
std::vector<std::string_view> number_tokens(std::string_view text) {
  // Skips over strings, so digits in keys or values are not taken: {"i:5":-7,"s:a":"8"} yields
  // only -7. The tokens are views into `text`, which must outlive them.
  std::vector<std::string_view> tokens;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Steps over the escaped character, so that an escaped quote does not end the string.
        if (text[i] == '\\') ++i;
      }
      ++i;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      // Takes the whole run of number characters without checking its form; push_storage calls
      // this only after the JSON reader has accepted the text.
      const std::size_t start = i;
      while (i < text.size() && std::string_view("+-0123456789.eE").find(text[i]) != std::string_view::npos) ++i;
      tokens.push_back(text.substr(start, i - start));
    } else {
      ++i;
    }
  }
  return tokens;
}

std::string to_bytes(std::string_view utf8) {
  std::string bytes;
  bytes.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      bytes += static_cast<char>(b);
    } else if ((b & 0xE0u) == 0xC0u && i + 1 < utf8.size()) {
      const unsigned code = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      // Two-byte sequences reach up to U+07FF, so those from U+0100 on must be refused here or the
      // cast would cut them.
      if (code > 0xFF) fail(fmt::format("storage text: character U+{:04X} is not a byte", code));
      bytes += static_cast<char>(code);
      ++i;
    } else {
      fail("storage text: character outside U+0000..U+00FF");
    }
  }
  return bytes;
}

// Accepts an optional minus and digits only, so 1.5, 1e3 and +1 give nullopt, and so does a value
// beyond 64 bits. The sign is passed to from_chars with the digits, which lets the smallest 64-bit
// integer through.
std::optional<lua_Integer> parse_integer(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::size_t digits_from = text.front() == '-' ? 1 : 0;
  if (digits_from == text.size()) return std::nullopt;
  for (std::size_t i = digits_from; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

class Reader {
 public:
  // `numbers` must come from the same text as the object passed to push_object, and that text must
  // outlive the reader.
  Reader(lua_State* L, std::vector<std::string_view> numbers) : L_(L), numbers_(std::move(numbers)) {}

  void push_object(const mods::JsonValue& object, int level) {
    if (level > kStorageMaxDepth) fail("storage text: tables nest too deep");
    luaL_checkstack(L_, 4, "storage");
    // Only a size hint, capped so that the cast to int cannot overflow; a larger table still grows
    // as needed.
    const auto room = static_cast<int>(std::min<std::size_t>(object.members.size(), 1 << 20));
    lua_createtable(L_, 0, room);
    for (const mods::JsonMember& member : object.members) {
      const std::string key = to_bytes(member.key);
      if (key.size() < 2 || (key.compare(0, 2, "i:") != 0 && key.compare(0, 2, "s:") != 0)) {
        fail(fmt::format("storage text: key '{}' has no i: / s: prefix", key));
      }
      luaL_checkstack(L_, 4, "storage");
      // The prefix test above leaves only 'i' or 's' here. A bare "s:" is the empty string key,
      // while a bare "i:" fails in parse_integer.
      if (key[0] == 'i') {
        const auto number = parse_integer(std::string_view(key).substr(2));
        if (!number) fail(fmt::format("storage text: bad integer key '{}'", key));
        lua_pushinteger(L_, *number);
      } else {
        lua_pushlstring(L_, key.data() + 2, key.size() - 2);
      }
      push_value(member.value, level);
      // The table lies below the key and the value, and is again on top once both are consumed.
      lua_rawset(L_, -3);
    }
  }

 private:
  void push_value(const mods::JsonValue& value, int level) {
    using Type = mods::JsonValue::Type;
    switch (value.type) {
      case Type::boolean:
        lua_pushboolean(L_, value.boolean ? 1 : 0);
        return;
      case Type::integer:
      case Type::number: {
        // Each number in the tree takes exactly one token, even when its parsed value would do;
        // skipping one would give every later number the wrong text.
        const std::string_view token = next_number();
        const auto number = parse_integer(token);
        if (number) {
          lua_pushinteger(L_, *number);
          return;
        }
        // Tells the two failures apart: 9223372036854775808 has no point or exponent, so it is an
        // integer out of range, while 1.5 falls through to the general error.
        if (token.find_first_of(".eE") == std::string_view::npos) {
          fail(fmt::format("storage text: integer {} is outside the signed 64-bit range", token));
        }
        break;
      }
      case Type::string: {
        const std::string bytes = to_bytes(value.string);
        lua_pushlstring(L_, bytes.data(), bytes.size());
        return;
      }
      case Type::object:
        push_object(value, level + 1);
        return;
      default:
        break;
    }
    fail("storage text: only booleans, integers, strings and objects are allowed");
  }

  std::string_view next_number() {
    if (next_ >= numbers_.size()) fail("storage text: only booleans, integers, strings and objects are allowed");
    return numbers_[next_++];
  }

  lua_State* L_;
  std::vector<std::string_view> numbers_;
  std::size_t next_ = 0;
};

}  // namespace

// Leaves the stack unchanged on success. An empty table gives "{}".
std::string storage_text(lua_State* L, int index) {
  if (lua_type(L, index) != LUA_TTABLE) {
    fail(fmt::format("storage: vlk.storage must be a table, found a {}", luaL_typename(L, index)));
  }
  std::string out;
  write_table(L, index, 1, "storage", out);
  return out;
}

// Pushes exactly one table on success. The size is tested before parsing, so an oversized text
// costs no parsing work.
void push_storage(lua_State* L, std::string_view text) {
  if (text.size() > kStorageMaxText) fail("storage text: too large");
  const mods::JsonParseResult parsed = mods::parse_json(text);
  if (!parsed.value) fail("storage text: " + parsed.error);
  if (!parsed.value->is_object()) fail("storage text: the top level must be an object");
  Reader reader(L, number_tokens(text));
  reader.push_object(*parsed.value, 1);
}

}  // namespace vlk::scripting
