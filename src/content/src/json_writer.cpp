// The streaming JSON writer.
#include <vlk/content/json_writer.hpp>

#include <cmath>

#include <vlk/core/format.hpp>

namespace vlk::content {

namespace {

// The length of the valid UTF-8 sequence at the start of `text` (shortest form, no surrogates,
// at most U+10FFFF), or 0.
std::size_t utf8_length(std::string_view text) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // Reads the first byte unchecked, so `text` must not be empty; json_quote() calls this only with
  // at least one byte left.
  const unsigned char b = byte(0);
  std::size_t n = 0;
  std::uint32_t code = 0;
  // Lead bytes C0 and C1 are left out because they could only spell values below 0x80 in two
  // bytes. That is why the range check at the end has no case for n == 2.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
    code = b & 0x1Fu;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    code = b & 0x0Fu;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    code = b & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0u) != 0x80u) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  if ((n == 3 && code < 0x800) || (n == 4 && (code < 0x10000 || code > 0x10FFFF)) || (code >= 0xD800 && code <= 0xDFFF)) {
    return 0;
  }
  return n;
}

}  // namespace

std::string json_quote(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b >= 0x80) {
      const std::size_t n = utf8_length(text.substr(i));
      if (n == 0) {
        out += fmt::format("\\u{:04x}", b);
        ++i;
      } else {
        out.append(text.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (b < 0x20) {
          out += fmt::format("\\u{:04x}", b);
        } else {
          out += static_cast<char>(b);
        }
    }
    ++i;
  }
  out += '"';
  return out;
}

// Indents by two spaces for each level still open.
void JsonWriter::line_break() {
  out_ += '\n';
  out_.append(2 * first_.size(), ' ');
}

// Runs before every key, value and opening bracket. A value after its key gets neither comma nor
// line break; otherwise the innermost level's flag tells whether a comma is due. At the top level
// nothing is written.
void JsonWriter::separator() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (first_.back()) {
    first_.back() = false;
  } else {
    out_ += ',';
  }
  if (pretty_) line_break();
}

// Needs an open level. The flag is read before the pop, and the line break comes after it, so the
// bracket lines up with the parent level; an empty object stays "{}".
JsonWriter& JsonWriter::close(char bracket) {
  const bool had_entries = !first_.back();
  first_.pop_back();
  if (had_entries && pretty_) line_break();
  out_ += bracket;
  return *this;
}

JsonWriter& JsonWriter::begin_object() {
  separator();
  out_ += '{';
  // Pushed only after separator(), which must see the enclosing level and not the new one.
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_object() { return close('}'); }

JsonWriter& JsonWriter::begin_array() {
  separator();
  out_ += '[';
  first_.push_back(true);
  return *this;
}

JsonWriter& JsonWriter::end_array() { return close(']'); }

JsonWriter& JsonWriter::key(std::string_view name) {
  separator();
  out_ += json_quote(name);
  out_ += pretty_ ? ": " : ":";
  after_key_ = true;
  return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
  separator();
  out_ += json_quote(text);
  return *this;
}

JsonWriter& JsonWriter::value(std::uint64_t number) {
  separator();
  out_ += fmt::format("{}", number);
  return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
  separator();
  out_ += fmt::format("{}", number);
  return *this;
}

JsonWriter& JsonWriter::value(double number) {
  separator();
  // JSON has no notation for NaN or infinity, so these become null.
  out_ += std::isfinite(number) ? fmt::format("{:.3f}", number) : std::string("null");
  return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
  separator();
  out_ += flag ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::null() {
  separator();
  out_ += "null";
  return *this;
}

JsonWriter& JsonWriter::newline() {
  // Leaves the comma and key state alone, so the next entry is still separated as usual.
  if (pretty_) line_break();
  return *this;
}

}  // namespace vlk::content
