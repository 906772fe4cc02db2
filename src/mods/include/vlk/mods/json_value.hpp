#pragma once
// The strict JSON reader and document model that every JSON file of a mod package goes through:
// no comments, trailing commas or duplicate keys, valid UTF-8 only, bounded depth and size.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::mods {

struct JsonMember;

// One JSON value. Only the field that belongs to `type` carries meaning.
struct JsonValue {
  enum class Type : std::uint8_t { null = 0, boolean = 1, integer = 2, number = 3, string = 4, array = 5, object = 6 };

  Type type = Type::null;
  bool boolean = false;
  std::int64_t integer = 0;
  double number = 0.0;
  std::string string;
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;

  bool is_string() const noexcept { return type == Type::string; }
  bool is_object() const noexcept { return type == Type::object; }
  bool is_array() const noexcept { return type == Type::array; }
  bool is_bool() const noexcept { return type == Type::boolean; }
  // An integer, or a finite whole number of magnitude below 9e15.
  bool is_integer() const noexcept;
  // The integer, or the number truncated toward zero; ask is_integer first.
  std::int64_t as_integer() const noexcept;
  // The value of the first member with this key, or null (also for values that are no object).
  const JsonValue* find(std::string_view key) const noexcept;
};

struct JsonMember {
  std::string key;
  JsonValue value;
};

struct JsonParseResult {
  std::optional<JsonValue> value;  // the root on success
  std::string error;               // "line {}, column {}: {}" on failure, else empty
};

inline constexpr int kJsonMaxDepth = 64;
inline constexpr std::size_t kJsonMaxValues = 500000;

// Parses a whole document. Bad input never throws.
JsonParseResult parse_json(std::string_view text);

// The compact JSON text of the value, cut to at most `budget` bytes at a character boundary
// with "..." appended when it was cut.
std::string json_excerpt(const JsonValue& value, std::size_t budget);

// The number of bytes that are not UTF-8 continuation bytes (characters, for valid UTF-8).
std::size_t utf8_length(std::string_view text) noexcept;

}  // namespace vlk::mods
