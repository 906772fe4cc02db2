/*
 * Turns JSON text into a tree of JsonValue nodes with a strict recursive-descent parser, and
 * renders a node back to compact text cut to a byte budget for messages. Each parse step returns
 * false once a failure is recorded, so the callers unwind at once and the first error is the one
 * reported. Whole numbers that surely fit 64 bits stay integers, the others become doubles. The
 * excerpt renderer also serves the parser, which quotes a duplicate key through it.
 */
#include <vlk/mods/json_value.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include <vlk/content/json_writer.hpp>

namespace vlk::mods {
namespace {

constexpr std::size_t kDuplicateExcerpt = 66;
// Up to this many members a new key is compared with each earlier one; beyond it a hash set keeps
// large objects from costing quadratic time.
constexpr std::size_t kHashFromMembers = 16;

// Bytes of the form 10xxxxxx, which in UTF-8 only follow a lead byte.
bool is_continuation(unsigned char c) noexcept { return c >= 0x80 && c <= 0xBF; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Good for one run: run() moves the error out and the position is not reset. The text is held as a
// view, so its buffer must outlive the parser.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  JsonParseResult run() {
    JsonParseResult result;
    JsonValue root;
    skip_ws();
    bool ok = parse_value(root, 0);
    if (ok) {
      skip_ws();
      if (pos_ < text_.size()) ok = fail("unexpected text after the JSON document");
    }
    if (ok) {
      result.value = std::move(root);
    } else {
      result.error = std::move(error_);
    }
    return result;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t values_ = 0;
  std::string error_;

  bool at_end() const noexcept { return pos_ >= text_.size(); }
  // Must not be called at the end of the text; callers test at_end() first or know that a byte is
  // left.
  char peek() const noexcept { return text_[pos_]; }

  void skip_ws() noexcept {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      ++pos_;
    }
  }

  bool consume(char c) noexcept {
    if (!at_end() && peek() == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  // Records the first failure with its line and column; always returns false.
  bool fail(std::string_view message) {
    if (!error_.empty()) return false;
    // The reported place is pos_, so callers leave it on the byte they object to.
    const std::size_t at = pos_ < text_.size() ? pos_ : text_.size();
    std::size_t line = 1;
    std::size_t line_start = 0;
    for (std::size_t i = 0; i < at; ++i) {
      if (text_[i] == '\n') {
        ++line;
        line_start = i + 1;
      }
    }
    // Columns count code points, not bytes, so an accented letter before the error moves it by
    // one.
    const std::size_t column = 1 + utf8_length(text_.substr(line_start, at - line_start));
    error_ = fmt::format("line {}, column {}: {}", line, column, message);
    return false;
  }

  bool parse_value(JsonValue& out, int depth) {
    // Checked before descending, since every level of nesting uses native stack; a depth equal to
    // the limit still passes.
    if (depth > kJsonMaxDepth) return fail(fmt::format("nesting deeper than {} levels", kJsonMaxDepth));
    // Counts the root, containers and scalars alike, but not property names, and so bounds the
    // size of the tree.
    if (++values_ > kJsonMaxValues) return fail(fmt::format("more than {} values", kJsonMaxValues));
    if (at_end()) return fail("unexpected end of document");
    const char c = peek();
    switch (c) {
      case '"':
        out.type = JsonValue::Type::string;
        return parse_string(out.string);
      case '[':
        return parse_array(out, depth);
      case '{':
        return parse_object(out, depth);
      case 't':
        return parse_literal("true", out, JsonValue::Type::boolean, true);
      case 'f':
        return parse_literal("false", out, JsonValue::Type::boolean, false);
      case 'n':
        return parse_literal("null", out, JsonValue::Type::null, false);
      default:
        break;
    }
    if (c == '-' || is_digit(c)) return parse_number(out);
    const auto byte = static_cast<unsigned char>(c);
    // Bytes outside printable ASCII are shown in hex, so the message carries no control byte or
    // broken UTF-8.
    if (byte >= 0x20 && byte <= 0x7E) return fail(fmt::format("unexpected character '{}'", c));
    return fail(fmt::format("unexpected byte 0x{:02x}", byte));
  }

  bool parse_literal(std::string_view word, JsonValue& out, JsonValue::Type type, bool value) {
    // substr stops at the end of the text, so a cut-off "tru" just compares unequal. In "truex"
    // the word matches, and the caller then fails on the x.
    if (text_.substr(pos_, word.size()) != word) return fail(fmt::format("invalid literal, expected '{}'", word));
    pos_ += word.size();
    out.type = type;
    out.boolean = value;
    return true;
  }

  bool parse_array(JsonValue& out, int depth) {
    out.type = JsonValue::Type::array;
    ++pos_;
    skip_ws();
    // An empty list is accepted only here. After a comma the loop demands a value, so "[1,]" fails
    // on the bracket.
    if (consume(']')) return true;
    for (;;) {
      skip_ws();
      // The element is added first and filled in place. The reference stays valid because the
      // nested call grows only the element's own containers.
      out.items.emplace_back();
      if (!parse_value(out.items.back(), depth + 1)) return false;
      skip_ws();
      if (consume(',')) continue;
      if (consume(']')) return true;
      return fail("expected ',' or ']'");
    }
  }

  bool parse_object(JsonValue& out, int depth) {
    out.type = JsonValue::Type::object;
    ++pos_;
    skip_ws();
    if (consume('}')) return true;
    std::unordered_set<std::string> keys;  // filled once the object holds 16 members
    for (;;) {
      skip_ws();
      // This also refuses a trailing comma, as the closing brace is not a quote.
      if (at_end() || peek() != '"') return fail("expected a quoted property name");
      std::string key;
      if (!parse_string(key)) return false;
      bool duplicate = false;
      if (out.members.size() < kHashFromMembers) {
        for (const auto& m : out.members) {
          if (m.key == key) {
            duplicate = true;
            break;
          }
        }
      } else {
        // True just once, at the 17th key: the first 16 are copied into the set, and from then on
        // each insert both tests and records a key.
        if (out.members.size() == kHashFromMembers) {
          for (const auto& m : out.members) keys.insert(m.key);
        }
        duplicate = !keys.insert(key).second;
      }
      // Must come before the key is moved into the member below, because the message still needs
      // its text.
      if (duplicate) return fail(fmt::format("duplicate property {}", quoted_excerpt(key)));
      skip_ws();
      if (!consume(':')) return fail("expected ':'");
      skip_ws();
      out.members.push_back(JsonMember{std::move(key), JsonValue{}});
      if (!parse_value(out.members.back().value, depth + 1)) return false;
      skip_ws();
      if (consume(',')) continue;
      if (consume('}')) return true;
      return fail("expected ',' or '}'");
    }
  }

  // Wrapping the key in a string value lets the excerpt code escape, quote and shorten it.
  std::string quoted_excerpt(const std::string& key) const {
    JsonValue v;
    v.type = JsonValue::Type::string;
    v.string = key;
    return json_excerpt(v, kDuplicateExcerpt);
  }

  bool parse_number(JsonValue& out) {
    const std::size_t start = pos_;
    consume('-');
    if (at_end() || !is_digit(peek())) return fail("invalid number");
    // A leading zero stands alone: "012" yields 0 here and the caller then fails on the 1.
    if (peek() == '0') {
      ++pos_;
    } else {
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    bool whole = true;
    if (consume('.')) {
      whole = false;
      if (at_end() || !is_digit(peek())) return fail("invalid number: digits expected after '.'");
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      whole = false;
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      if (at_end() || !is_digit(peek())) return fail("invalid number: digits expected in the exponent");
      while (!at_end() && is_digit(peek())) ++pos_;
    }
    const std::string_view digits = text_.substr(start, pos_ - start);
    // At most 18 characters, sign included, stay below the 64-bit limit of about 9.22e18, so
    // from_chars cannot overflow. "1.0", "1e3" and 19-digit numbers take the double path.
    if (whole && digits.size() <= 18) {
      std::int64_t v = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), v);
      out.type = JsonValue::Type::integer;
      out.integer = v;
      return true;
    }
    out.type = JsonValue::Type::number;
    double d = 0.0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (r.ec == std::errc::result_out_of_range) {
      // from_chars leaves the value alone on overflow and underflow; strtod gives infinity or 0.
      const std::string copy(digits);
      d = std::strtod(copy.c_str(), nullptr);
    }
    out.number = d;
    return true;
  }

  // Reads the four digits after the u and leaves pos_ on the bad digit if one fails. "00e9" gives
  // 0, 0, 14 and then 14 * 16 + 9 = 233.
  bool parse_hex4(std::uint32_t& unit) {
    if (text_.size() - pos_ < 4) return fail("incomplete \\u escape");
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = peek();
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return fail("invalid hex digit in \\u escape");
      }
      unit = unit * 16 + digit;
      ++pos_;
    }
    return true;
  }

  // Encodes one code point in one to four bytes; callers have already ruled out lone surrogates.
  // 0x20AC falls in the three-byte range and becomes E2 82 AC.
  static void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Checks a whole multi-byte sequence before copying it, so nothing of a bad one reaches out and
  // pos_ stays on its lead byte.
  bool copy_utf8(std::string& out) {
    const auto lead = static_cast<unsigned char>(peek());
    std::size_t len = 0;
    std::uint32_t cp = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
      len = 2;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      len = 3;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      len = 4;
      cp = lead & 0x07u;
    } else {
      return fail("invalid UTF-8 byte in string");
    }
    // Must precede the loop, which reads up to len - 1 bytes past the lead.
    if (text_.size() - pos_ < len) return fail("truncated UTF-8 sequence in string");
    for (std::size_t i = 1; i < len; ++i) {
      const auto b = static_cast<unsigned char>(text_[pos_ + i]);
      if (!is_continuation(b)) return fail("invalid UTF-8 sequence in string");
      cp = (cp << 6) | (b & 0x3Fu);
    }
    // Refuses overlong forms, surrogates and values above 0x10FFFF. E0 80 AF decodes to 0x2F,
    // which is below 0x800 and so not a valid three-byte form.
    const bool valid = (len == 2 && cp >= 0x80) || (len == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
                       (len == 4 && cp >= 0x10000 && cp <= 0x10FFFF);
    if (!valid) return fail("invalid UTF-8 sequence in string");
    out.append(text_.substr(pos_, len));
    pos_ += len;
    return true;
  }

  bool parse_escape(std::string& out) {
    if (at_end()) return fail("unterminated string");
    const char c = peek();
    char plain = 0;
    switch (c) {
      case '"': plain = '"'; break;
      case '\\': plain = '\\'; break;
      case '/': plain = '/'; break;
      case 'b': plain = '\b'; break;
      case 'f': plain = '\f'; break;
      case 'n': plain = '\n'; break;
      case 'r': plain = '\r'; break;
      case 't': plain = '\t'; break;
      case 'u': break;
      default: {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte <= 0x7E) return fail(fmt::format("invalid escape '\\{}'", c));
        return fail(fmt::format("invalid escape: backslash and byte 0x{:02x}", byte));
      }
    }
    // Moves on only after the escape letter is accepted, so a bad one is reported at its own
    // position.
    ++pos_;
    if (c != 'u') {
      out += plain;
      return true;
    }
    std::uint32_t unit = 0;
    if (!parse_hex4(unit)) return false;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      // A high surrogate means nothing alone; its low half must follow at once as a second escape.
      if (text_.substr(pos_, 2) != "\\u") return fail("invalid UTF-16 surrogate pair in \\u escape");
      pos_ += 2;
      std::uint32_t low = 0;
      if (!parse_hex4(low)) return false;
      if (low < 0xDC00 || low > 0xDFFF) return fail("invalid UTF-16 surrogate pair in \\u escape");
      // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600.
      append_utf8(out, 0x10000 + (unit - 0xD800) * 0x400 + (low - 0xDC00));
      return true;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) return fail("lone UTF-16 surrogate in \\u escape");
    append_utf8(out, unit);
    return true;
  }

  // Expects pos_ on the opening quote and appends to out, so callers pass an empty string. After a
  // failure out may hold the part already read.
  bool parse_string(std::string& out) {
    ++pos_;  // the opening quote
    for (;;) {
      if (at_end()) return fail("unterminated string");
      const char c = peek();
      const auto byte = static_cast<unsigned char>(c);
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (byte < 0x20) return fail("control character in string (must be escaped)");
      if (c == '\\') {
        ++pos_;
        if (!parse_escape(out)) return false;
      } else if (byte >= 0x80) {
        if (!copy_utf8(out)) return false;
      } else {
        out += c;
        ++pos_;
      }
    }
  }
};

void dump_number(double d, std::string& out) {
  // Infinity comes from literals too large for a double, such as 1e999. JSON has no spelling for
  // it, so this output suits messages, not files.
  if (std::isinf(d)) {
    out += d < 0 ? "-inf" : "inf";
    return;
  }
  char buf[64];
  // Without a format, to_chars gives the shortest text that reads back exactly, preferring the
  // plain form over the exponent form on a tie.
  const auto r = std::to_chars(buf, buf + sizeof buf, d);
  out.append(buf, r.ptr);
}

// Stops descending once the budget is reached, so a huge value costs little. Closing brackets are
// still added after a break, which pushes the length past the budget and tells json_excerpt that
// something was left out.
void dump(const JsonValue& v, std::string& out, std::size_t budget) {
  if (out.size() >= budget) return;
  switch (v.type) {
    case JsonValue::Type::null: out += "null"; break;
    case JsonValue::Type::boolean: out += v.boolean ? "true" : "false"; break;
    case JsonValue::Type::integer: out += fmt::format("{}", v.integer); break;
    case JsonValue::Type::number: dump_number(v.number, out); break;
    case JsonValue::Type::string: out += content::json_quote(v.string); break;
    case JsonValue::Type::array:
      out += '[';
      for (std::size_t i = 0; i < v.items.size(); ++i) {
        if (i > 0) out += ',';
        dump(v.items[i], out, budget);
        if (out.size() >= budget) break;
      }
      out += ']';
      break;
    case JsonValue::Type::object:
      out += '{';
      for (std::size_t i = 0; i < v.members.size(); ++i) {
        if (i > 0) out += ',';
        out += content::json_quote(v.members[i].key);
        out += ':';
        dump(v.members[i].value, out, budget);
        if (out.size() >= budget) break;
      }
      out += '}';
      break;
  }
}

}  // namespace

bool JsonValue::is_integer() const noexcept {
  if (type == Type::integer) return true;
  if (type != Type::number) return false;
  // Doubles such as 2.0 count as integers. The bound lies just under 2^53 (about 9.007e15), up to
  // which a double holds every whole number exactly.
  return std::isfinite(number) && std::floor(number) == number && std::fabs(number) < 9e15;
}

std::int64_t JsonValue::as_integer() const noexcept {
  if (type == Type::integer) return integer;
  // Converting a double outside the 64-bit range is undefined behaviour, so such values give 0;
  // others lose their fraction.
  if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) return 0;
  return static_cast<std::int64_t>(number);
}

// The pointer refers into members and is valid only while they stay unchanged. The parser refuses
// duplicate keys, so a parsed object has at most one match.
const JsonValue* JsonValue::find(std::string_view key) const noexcept {
  for (const auto& m : members) {
    if (m.key == key) return &m.value;
  }
  return nullptr;
}

JsonParseResult parse_json(std::string_view text) { return Parser(text).run(); }

std::string json_excerpt(const JsonValue& value, std::size_t budget) {
  // Nothing of a value fits a budget of 0, so it is all cut.
  if (budget == 0) return "...";
  std::string out;
  dump(value, out, budget);
  if (out.size() <= budget) return out;
  std::size_t cut = budget;
  // Steps back so that no character is split. For "aéé" in quotes and a budget of 3, out[3] is the
  // second byte of the first é, so cut moves to 2 and the excerpt is the quote, a and three dots.
  for (std::size_t steps = 0; steps < budget && is_continuation(static_cast<unsigned char>(out[cut])); ++steps) --cut;
  out.resize(cut);
  out += "...";
  return out;
}

// Each code point has exactly one byte that is not a continuation, so counting those counts
// characters when the text is valid UTF-8.
std::size_t utf8_length(std::string_view text) noexcept {
  std::size_t n = 0;
  for (const char c : text) {
    if (!is_continuation(static_cast<unsigned char>(c))) ++n;
  }
  return n;
}

}  // namespace vlk::mods
