#pragma once
// A streaming JSON text writer, compact (one line) or pretty (two spaces per level).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::content {

// The JSON string literal of a text. Control bytes are escaped; valid UTF-8 passes unchanged;
// bytes that are not part of valid UTF-8 (a DOS file name in code page 437, say) are written as
// "\u00XX", so that the result is always valid JSON.
std::string json_quote(std::string_view text);

class JsonWriter {
 public:
  explicit JsonWriter(bool pretty = false) : pretty_(pretty) {}

  JsonWriter& begin_object();
  JsonWriter& end_object();
  JsonWriter& begin_array();
  JsonWriter& end_array();
  JsonWriter& key(std::string_view name);
  JsonWriter& value(std::string_view text);
  JsonWriter& value(const char* text) { return value(std::string_view(text)); }
  JsonWriter& value(std::uint64_t number);
  JsonWriter& value(std::int64_t number);
  JsonWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
  JsonWriter& value(double number);  // "{:.3f}", null when not finite
  JsonWriter& value(bool flag);
  JsonWriter& null();
  JsonWriter& newline();

  const std::string& str() const noexcept { return out_; }

 private:
  void separator();
  void line_break();
  JsonWriter& close(char bracket);

  std::string out_;
  std::vector<bool> first_;
  bool pretty_ = false;
  bool after_key_ = false;
};

}  // namespace vlk::content
