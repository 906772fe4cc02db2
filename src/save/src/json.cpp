/*
 * Reads JSON text into a tree of Json values and writes such a tree back as text. JsonParser walks
 * one cursor forward through the text by recursive descent, and a failure throws a FormatError
 * that carries line and column. Numbers stay in the tree as their source text and are converted
 * when as_int asks for them. An object keeps its keys and values in two parallel vectors, so
 * member order survives reading, editing and dumping; every edit must change both vectors at the
 * same index. Reading and writing share one UTF-8 check, strict on input and lenient on output.
 */
#include <vlk/save/json.hpp>
#include <vlk/save/json_unique.hpp>

#include <cstddef>
#include <string>
#include <unordered_map>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::save {

namespace {

bool is_continuation(unsigned char c) noexcept { return c >= 0x80 && c <= 0xBF; }

// The length of the well-formed UTF-8 sequence that starts at `at` (RFC 3629: no overlong form,
// no surrogate, nothing above U+10FFFF), or 0 when the bytes there form none.
std::size_t utf8_sequence(std::string_view text, std::size_t at) noexcept {
  // The cast matters where char is signed: a byte such as 0xE2 would otherwise compare as
  // negative. The caller guarantees that `at` lies inside the text.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the second byte, narrowed for some leads
  unsigned char high = 0xBF;
  // The leads 0xC0 and 0xC1 are left out because they could encode nothing above 0x7F, which one
  // byte already holds.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // E0 80 80 would be an overlong U+0000, so the second byte starts at A0 here; ED A0 80 would
    // be the surrogate U+D800, so after ED it ends at 9F.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    // F0 90 80 80 is U+10000, the first code point that needs four bytes, and F4 8F BF BF is
    // U+10FFFF, the last one there is.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text must be caught before the bytes after the lead are
  // read.
  if (text.size() - at < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
  }
  return length;
}

// Declared ahead of the parser, which quotes a repeated key in its error message; the definition
// stands with the writer below.
void append_quoted(std::string& out, std::string_view text);

}  // namespace

// A cursor over the whole text; every value is read by value and handed to its container.
class JsonParser {
 public:
  // The parser keeps a view, so the text must outlive it. With `unique_members` a repeated key is
  // an error instead of an overwrite.
  explicit JsonParser(std::string_view text, bool unique_members = false)
      : text_(text), unique_members_(unique_members) {}

  // The whole text must be one value with nothing but whitespace around it: "1 2" fails at the 2.
  Json parse_document() {
    Json value = read_value(0);
    skip_whitespace();
    if (pos_ < text_.size()) fail("unexpected text after the JSON value");
    return value;
  }

 private:
  // Lines are counted here from the start of the text, so that parsing itself keeps no line count.
  // The column counts bytes from 1: for "{\n  x" the failure is at offset 4, the line starts at
  // offset 2, and the message says 2:3.
  [[noreturn]] void fail_at(std::size_t where, std::string_view message) const {
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < where && i < text_.size(); ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    throw formats::FormatError(fmt::format("JSON {}:{}: {}", line, where - line_start + 1, message));
  }
  [[noreturn]] void fail(std::string_view message) const { fail_at(pos_, message); }

  bool at_end() const noexcept { return pos_ >= text_.size(); }
  char peek() const noexcept { return text_[pos_]; }

  void skip_whitespace() noexcept {
    while (!at_end()) {
      const char c = peek();
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return;
      ++pos_;
    }
  }

  // Moves the cursor only on a match. What follows the word is left to the caller: "truex" yields
  // true here and then fails at the x. The cursor never passes the end of the text, so the
  // subtraction cannot wrap.
  bool literal(std::string_view word) noexcept {
    if (text_.size() - pos_ < word.size() || text_.substr(pos_, word.size()) != word) return false;
    pos_ += word.size();
    return true;
  }

  // The byte itself, for messages that name it.
  static std::string byte_text(char c) { return std::string(1, c); }

  // Reads any value at the cursor, with surrounding containers counted in `depth`: 0 for the
  // document, one more for each array or object around the value. The limit also bounds the
  // recursion, and with it the stack that nested brackets can use. Scalars count as well, so a
  // number inside one container too many fails too.
  Json read_value(int depth) {
    if (depth > Json::kMaxDepth) fail("nesting deeper than 64");
    // Each value costs a tree node of its own, far more than its text: the count bounds the memory
    // that one document may take, whatever its size on disk.
    if (++values_ > Json::kMaxValues) fail(fmt::format("more than {} values", Json::kMaxValues));
    skip_whitespace();
    if (at_end()) fail("unexpected end of text");
    const char c = peek();
    Json value;
    switch (c) {
      case '{':
        return read_object(depth);
      case '[':
        return read_array(depth);
      case '"':
        value.kind_ = Json::Kind::string;
        value.text_ = read_string();
        return value;
      case 't':
        if (literal("true")) return Json::boolean(true);
        break;
      case 'f':
        if (literal("false")) return Json::boolean(false);
        break;
      case 'n':
        // A default Json is null, so the untouched value is the result.
        if (literal("null")) return value;
        break;
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return read_number();
        break;
    }
    // A misspelt word ends here too; since literal() did not move the cursor, "tru" is reported at
    // its t.
    fail(fmt::format("unexpected character '{}'", byte_text(c)));
  }

  static bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

  // Demands at least one digit, which refuses "-", "1." and "1e".
  void read_digits(std::string_view message) {
    if (at_end() || !is_digit(peek())) fail(message);
    while (!at_end() && is_digit(peek())) ++pos_;
  }

  // Checks the grammar but converts nothing, so a number beyond any machine type, such as 1e400,
  // or one with trailing zeros, such as 0.10, is dumped just as it was read.
  Json read_number() {
    const std::size_t start = pos_;
    if (peek() == '-') ++pos_;
    // Taken after the sign, so that the check for a leading zero sees the same digits in 01 and
    // -01.
    const std::size_t first_digit = pos_;
    read_digits("digit expected");
    // A zero stands alone before the point: 007 and -01 are no JSON numbers.
    if (text_[first_digit] == '0' && pos_ - first_digit > 1) fail_at(first_digit + 1, "leading zero in number");
    if (!at_end() && peek() == '.') {
      ++pos_;
      read_digits("digit expected after '.'");
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      read_digits("digit expected in exponent");
    }
    return Json::raw_number(std::string(text_.substr(start, pos_ - start)));
  }

  static int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The four digits of a \u escape at the cursor.
  unsigned read_code_unit() {
    if (text_.size() - pos_ < 4) fail("truncated \\u escape");
    unsigned unit = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = hex_value(text_[pos_ + i]);
      if (digit < 0) fail("bad \\u escape");
      unit = unit * 16 + static_cast<unsigned>(digit);
    }
    // The cursor moves after all four digits have passed, so a bad digit is reported at the start
    // of the group.
    pos_ += 4;
    return unit;
  }

  // Expects a code point up to 0x10FFFF that is no surrogate; read_unicode_escape sees to both.
  // The lead byte carries the top bits and each later byte six more: 0x20AC gives E2 82 AC.
  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (code >> 6)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (code >> 12)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (code >> 18)));
      out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
  }

  void read_unicode_escape(std::string& out) {
    const unsigned unit = read_code_unit();
    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
    const bool partner_follows =
        text_.size() - pos_ >= 2 && text_[pos_] == '\\' && text_[pos_ + 1] == 'u';
    if (unit >= 0xDC00 && unit <= 0xDFFF) fail("unpaired surrogate in \\u escape");
    if (!high) {
      append_utf8(out, unit);
      return;
    }
    // A lone surrogate has no UTF-8 form: its three-byte encoding would make the text invalid.
    if (!partner_follows) fail("unpaired surrogate in \\u escape");
    // Steps over the backslash and the u, because read_code_unit expects the cursor on the first
    // digit.
    pos_ += 2;
    const unsigned low = read_code_unit();
    if (low < 0xDC00 || low > 0xDFFF) fail("unpaired surrogate in \\u escape");
    append_utf8(out, 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00));
  }

  // One UTF-8 sequence at the cursor, checked as RFC 3629 has it: no overlong forms, no
  // surrogates, nothing above U+10FFFF.
  void copy_utf8(std::string& out) {
    const std::size_t length = utf8_sequence(text_, pos_);
    if (length == 0) fail("invalid UTF-8 in string");
    out.append(text_.substr(pos_, length));
    pos_ += length;
  }

  std::string read_string() {
    ++pos_;  // the opening quote
    std::string out;
    for (;;) {
      if (at_end()) fail("unterminated string");
      const char c = peek();
      if (c == '"') {
        ++pos_;
        return out;
      }
      // A raw line break or tab inside a string is refused too; it has to be written as an escape.
      if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
      if (static_cast<unsigned char>(c) >= 0x80) {
        copy_utf8(out);
        continue;
      }
      if (c != '\\') {
        out.push_back(c);
        ++pos_;
        continue;
      }
      ++pos_;
      if (at_end()) fail("unterminated escape");
      const char e = peek();
      ++pos_;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u':
          read_unicode_escape(out);
          break;
        default:
          fail_at(pos_ - 1, fmt::format("bad escape '\\{}'", byte_text(e)));
      }
    }
  }

  Json read_array(int depth) {
    ++pos_;  // '['
    Json array = Json::array();
    skip_whitespace();
    // The empty array is accepted here alone. After a comma a value must follow, so "[1,]" fails
    // in read_value at the bracket.
    if (!at_end() && peek() == ']') {
      ++pos_;
      return array;
    }
    for (;;) {
      array.items_.push_back(read_value(depth + 1));
      skip_whitespace();
      if (at_end()) fail("',' or ']' expected");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == ']') {
        ++pos_;
        return array;
      }
      fail("',' or ']' expected");
    }
  }

  Json read_object(int depth) {
    ++pos_;  // '{'
    Json object = Json::object();
    skip_whitespace();
    if (!at_end() && peek() == '}') {
      ++pos_;
      return object;
    }
    // Earlier keys of this object only, so that a repeated key costs no scan.
    std::unordered_map<std::string, std::size_t> index;
    for (;;) {
      skip_whitespace();
      // Also catches a trailing comma: in {"a":1,} the closing brace stands where a key is due.
      if (at_end() || peek() != '"') fail("object key (string) expected");
      // Kept for the message about a repeated key, since the cursor is behind the value by the
      // time the repetition is noticed.
      const std::size_t key_at = pos_;
      std::string key = read_string();
      skip_whitespace();
      if (at_end() || peek() != ':') fail("':' expected");
      ++pos_;
      Json value = read_value(depth + 1);
      // The map takes a copy of the key and the position it is about to get in keys_. For a key
      // already there it stays unchanged, `it` gives the first position, and `key` still holds its
      // text for the message.
      const auto [it, added] = index.try_emplace(key, object.keys_.size());
      if (added) {
        object.keys_.push_back(std::move(key));
        object.items_.push_back(std::move(value));
      } else if (unique_members_) {
        std::string quoted;
        // Cutting at 64 bytes can split a UTF-8 sequence; append_quoted writes the leftover bytes
        // as escapes, so the message stays valid text.
        append_quoted(quoted, std::string_view(key).substr(0, 64));
        fail_at(key_at, fmt::format("member {} is repeated", quoted));
      } else {
        // The last value wins; the first position stays.
        object.items_[it->second] = std::move(value);
      }
      skip_whitespace();
      if (at_end()) fail("',' or '}' expected");
      if (peek() == ',') {
        ++pos_;
        continue;
      }
      if (peek() == '}') {
        ++pos_;
        return object;
      }
      fail("',' or '}' expected");
    }
  }

  std::string_view text_;
  bool unique_members_;
  std::size_t pos_ = 0;
  // Counts over the whole document, including values that a repeated key later replaces.
  std::size_t values_ = 0;
};

namespace {

void append_quoted(std::string& out, std::string_view text) {
  out.push_back('"');
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (static_cast<unsigned char>(c) >= 0x80) {
      // Well-formed UTF-8 goes out as it is. A byte outside such a sequence (a string built by
      // the program from foreign bytes) is written as the code point of the same number, so the
      // text stays valid JSON for every reader.
      const std::size_t length = utf8_sequence(text, i);
      if (length == 0) {
        out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
      } else {
        out.append(text.substr(i, length));
        // One less than the length, as the loop adds the last step.
        i += length - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void append_indent(std::string& out, std::size_t level) { out.append(level * 2, ' '); }

// Writes the value from the current position in the line: the caller has already put out the
// indent and any key. `level` is the indent of the line the value starts on, so items go one level
// deeper and the closing bracket returns to it.
void append_value(std::string& out, const Json& value, bool pretty, std::size_t level) {
  switch (value.kind()) {
    case Json::Kind::null:
      out += "null";
      return;
    case Json::Kind::boolean:
      out += value.as_bool(false) ? "true" : "false";
      return;
    case Json::Kind::number:
      // A number without text is written as 0, since an empty place would make the output invalid
      // JSON.
      out += value.as_string().empty() ? std::string_view("0") : std::string_view(value.as_string());
      return;
    case Json::Kind::string:
      append_quoted(out, value.as_string());
      return;
    case Json::Kind::array:
    case Json::Kind::object:
      break;
  }
  const bool object = value.is_object();
  const auto& items = value.items();
  // Empty containers stay on one line even in pretty output.
  if (items.empty()) {
    out += object ? "{}" : "[]";
    return;
  }
  out.push_back(object ? '{' : '[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out.push_back(',');
    if (pretty) {
      out.push_back('\n');
      append_indent(out, level + 1);
    }
    if (object) {
      append_quoted(out, value.keys()[i]);
      out += pretty ? ": " : ":";
    }
    append_value(out, items[i], pretty, level + 1);
  }
  if (pretty) {
    out.push_back('\n');
    append_indent(out, level);
  }
  out.push_back(object ? '}' : ']');
}

}  // namespace

Json Json::boolean(bool value) {
  Json json;
  json.kind_ = Kind::boolean;
  json.flag_ = value;
  return json;
}

// Written out in decimal, so as_int returns the same number over the full 64-bit range.
Json Json::number(std::int64_t value) { return raw_number(std::to_string(value)); }

Json Json::string(std::string text) {
  Json json;
  json.kind_ = Kind::string;
  json.text_ = std::move(text);
  return json;
}

// The text is neither checked nor changed, and dump writes it verbatim, so a caller must pass a
// valid JSON number.
Json Json::raw_number(std::string text) {
  Json json;
  json.kind_ = Kind::number;
  json.text_ = std::move(text);
  return json;
}

Json Json::array() {
  Json json;
  json.kind_ = Kind::array;
  return json;
}

Json Json::object() {
  Json json;
  json.kind_ = Kind::object;
  return json;
}

// A repeated key is accepted: the last value wins at the first position. parse_unique_members
// throws instead.
Json Json::parse(std::string_view text) { return JsonParser(text).parse_document(); }

Json parse_unique_members(std::string_view text) { return JsonParser(text, true).parse_document(); }

bool Json::as_bool(bool fallback) const noexcept { return kind_ == Kind::boolean ? flag_ : fallback; }

// Takes plain integers: a fraction, an exponent (even 1e3) or a number outside 64 bits gives the
// fallback.
std::int64_t Json::as_int(std::int64_t fallback) const noexcept {
  if (kind_ != Kind::number) return fallback;
  std::string_view digits = text_;
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return fallback;
  // Accumulated as a negative value, whose range reaches the most negative 64-bit number.
  constexpr std::int64_t kMin = INT64_MIN;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return fallback;
    const int digit = c - '0';
    // Tests for overflow before it can happen. Division rounds toward zero, so after
    // 922337203685477580 an 8 still fits and gives the minimum, while a 9 is refused.
    if (value < (kMin + digit) / 10) return fallback;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // 9223372036854775808 without a minus sign has no positive 64-bit form, and negating the minimum
  // would overflow.
  if (value == kMin) return fallback;
  return -value;
}

// Scans from the front, so the first of several equal keys is found. The pointer leads into this
// object's storage: adding or erasing members can invalidate it.
const Json* Json::find(std::string_view key) const noexcept {
  if (kind_ != Kind::object) return nullptr;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return &items_[i];
  }
  return nullptr;
}

std::string Json::dump(bool pretty) const {
  std::string out;
  append_value(out, *this, pretty, 0);
  if (pretty) out.push_back('\n');
  return out;
}

// A value that is no object is replaced by an empty one first, which drops its former content. An
// existing key keeps its position and gets the new value.
void Json::set(std::string key, Json value) {
  if (kind_ != Kind::object) *this = object();
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      items_[i] = std::move(value);
      return;
    }
  }
  keys_.push_back(std::move(key));
  items_.push_back(std::move(value));
}

// Adds without looking for the key, which saves the scan that set makes. The caller must know the
// key is new: with a duplicate, dump writes both while find, set and erase reach the first.
void Json::append(std::string key, Json value) {
  if (kind_ != Kind::object) *this = object();
  keys_.push_back(std::move(key));
  items_.push_back(std::move(value));
}

bool Json::erase(std::string_view key) {
  if (kind_ != Kind::object) return false;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) {
      keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
      // Both vectors lose the same index, or every later key would name its neighbour's value.
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

// As with set, a value of another kind loses its content and becomes an array.
void Json::push_back(Json value) {
  if (kind_ != Kind::array) *this = array();
  items_.push_back(std::move(value));
}

}  // namespace vlk::save
