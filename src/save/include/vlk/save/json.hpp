#pragma once
// The program's own JSON value: one tree that holds any JSON text, with a strict parser and a
// compact and a pretty writer. Object members keep the order in which they were read or added,
// and numbers keep the exact text they were written with, so a document read and written again
// comes out with the same member order and the same number texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::save {

class Json {
 public:
  enum class Kind : std::uint8_t { null = 0, boolean = 1, number = 2, string = 3, array = 4, object = 5 };

  // The deepest nesting that parse accepts: the top value is at depth 0.
  static constexpr int kMaxDepth = 64;
  // The most values (containers, members' values, items and scalars together) that one parsed
  // document may hold. The largest document the save files write (a sidecar with a full
  // catalogue and piece layer) holds under 200000.
  static constexpr std::size_t kMaxValues = 500000;

  Json() = default;

  static Json boolean(bool value);
  // The value's plain decimal text, with a minus sign for negative values.
  static Json number(std::int64_t value);
  static Json string(std::string text);
  // A number whose text is taken as given, unchecked (for numbers the caller formatted).
  static Json raw_number(std::string text);
  static Json array();
  static Json object();
  // The value of a whole JSON text (RFC 8259: numbers without leading zeros, strings of
  // well-formed UTF-8, paired surrogate escapes), at most kMaxDepth deep and kMaxValues values.
  // Throws vlk::formats::FormatError "JSON {line}:{column}: {message}".
  static Json parse(std::string_view text);

  Kind kind() const noexcept { return kind_; }
  bool is_object() const noexcept { return kind_ == Kind::object; }
  bool is_array() const noexcept { return kind_ == Kind::array; }

  bool as_bool(bool fallback) const noexcept;
  // The value of a number written as an optional minus sign and decimal digits that fits in 64
  // signed bits; the fallback for anything else.
  std::int64_t as_int(std::int64_t fallback) const noexcept;
  // A string's content or a number's text; empty for the other kinds.
  const std::string& as_string() const noexcept { return text_; }
  // The value of the first member named `key`; null when there is none or this is no object.
  const Json* find(std::string_view key) const noexcept;
  const std::vector<std::string>& keys() const noexcept { return keys_; }
  const std::vector<Json>& items() const noexcept { return items_; }

  // Compact (no whitespace) or pretty (two spaces per level, a line feed at the end). The text is
  // always valid JSON: a string byte outside well-formed UTF-8 is written as \u00XX.
  std::string dump(bool pretty) const;

  // Replaces the first member named `key` in place or appends it; a value that is not an object
  // becomes an empty object first.
  void set(std::string key, Json value);
  // Appends a member without looking for one of the same name (constant time where `set` looks
  // through all members): for callers whose keys are known to differ, such as a map's keys. A
  // value that is not an object becomes an empty object first.
  void append(std::string key, Json value);
  // Removes the first member named `key`; false when there is none or this is no object.
  bool erase(std::string_view key);
  // Appends an item; a value that is not an array becomes an empty array first.
  void push_back(Json value);

  bool operator==(const Json& other) const = default;

 private:
  friend class JsonParser;

  Kind kind_ = Kind::null;
  bool flag_ = false;
  std::string text_;
  std::vector<std::string> keys_;
  std::vector<Json> items_;
};

}  // namespace vlk::save
