/*
 * Checks parse_json through its result, a value or an error text, and then json_excerpt and
 * utf8_length, which serve to show and measure text. Malformed texts go through error_of, which
 * expects no value and hands back the message to compare. Two builders make texts of an exact
 * depth or key count, so a limit can be tried on both sides of its edge. The tests share no state
 * and can run in any order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <vlk/mods/json_value.hpp>

namespace vlk::mods {
namespace {

// A text that parses by mistake fails the expectation here, but its error is still returned, so
// the caller's own comparison runs too and the table loop goes on.
std::string error_of(std::string_view text) {
  const auto r = parse_json(text);
  EXPECT_FALSE(r.value.has_value()) << text;
  return r.error;
}

std::string nested_arrays(int depth, std::string_view inner) {
  return std::string(static_cast<std::size_t>(depth), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(depth), ']');
}

// For example, n = 2 with the extra key k0 gives {"k0":0,"k1":1,"k0":0}. The extra key is written
// after a comma, so n must be at least 1 when one is given.
std::string object_with_keys(int n, std::string_view extra_key) {
  std::string s = "{";
  for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::string("\"k") + std::to_string(i) + "\":" + std::to_string(i);
  if (!extra_key.empty()) s += ",\"" + std::string(extra_key) + "\":0";
  return s + "}";
}

TEST(JsonParse, ErrorsCarryLineColumnAndExactText) {
  struct Case {
    std::string text;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"", "line 1, column 1: unexpected end of document"},
      {"  ", "line 1, column 3: unexpected end of document"},
      {"\xEF\xBB\xBF{}", "line 1, column 1: unexpected byte 0xef"},
      {"[1,]", "line 1, column 4: unexpected character ']'"},
      {"{\"a\":1,}", "line 1, column 8: expected a quoted property name"},
      {"{\"a\":1,\"a\":2}", "line 1, column 11: duplicate property \"a\""},
      {"{\"a\":1,\"\\u0061\":2}", "line 1, column 16: duplicate property \"a\""},
      {"01", "line 1, column 2: unexpected text after the JSON document"},
      {"-", "line 1, column 2: invalid number"},
      {"1.", "line 1, column 3: invalid number: digits expected after '.'"},
      {"1e+", "line 1, column 4: invalid number: digits expected in the exponent"},
      {"tru", "line 1, column 1: invalid literal, expected 'true'"},
      {"nullx", "line 1, column 5: unexpected text after the JSON document"},
      {"[1 2]", "line 1, column 4: expected ',' or ']'"},
      {"{\"a\" 1}", "line 1, column 6: expected ':'"},
      {"{\"a\":1 ", "line 1, column 8: expected ',' or '}'"},
      {"\"ab", "line 1, column 4: unterminated string"},
      {"\"a\\", "line 1, column 4: unterminated string"},
      {"\"a\tb\"", "line 1, column 3: control character in string (must be escaped)"},
      {"\"\\x\"", "line 1, column 3: invalid escape '\\x'"},
      {"\"\\\x01\"", "line 1, column 3: invalid escape: backslash and byte 0x01"},
      {"\"\\u12\"", "line 1, column 4: incomplete \\u escape"},
      {"\"\\u12g4\"", "line 1, column 6: invalid hex digit in \\u escape"},
      {"\"\\ud83dx\"", "line 1, column 8: invalid UTF-16 surrogate pair in \\u escape"},
      {"\"\\ud83d\\u0041\"", "line 1, column 14: invalid UTF-16 surrogate pair in \\u escape"},
      {"\"\\ude00\"", "line 1, column 8: lone UTF-16 surrogate in \\u escape"},
      {"\"\xC0\x80\"", "line 1, column 2: invalid UTF-8 byte in string"},
      {"\"\xE0\x80\x80\"", "line 1, column 2: invalid UTF-8 sequence in string"},
      {"\"\xED\xA0\x80\"", "line 1, column 2: invalid UTF-8 sequence in string"},
      {"\"\xF4\x90\x80\x80\"", "line 1, column 2: invalid UTF-8 sequence in string"},
      {"\"\xE2\x82", "line 1, column 2: truncated UTF-8 sequence in string"},
      {"[\n  1,\n  @]", "line 3, column 3: unexpected character '@'"},
      // The column counts characters: after a two-byte character the error is one column on.
      {"\"\xC3\xA9\" x", "line 1, column 5: unexpected text after the JSON document"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(JsonParse, ValuesAndNumberKinds) {
  // The raw literal keeps the backslashes, so it is the parser that decodes the escapes; the
  // surrogate pair becomes one four-byte character.
  const auto r = parse_json(R"({"s":"\u00e9\ud83d\ude00\n","i":123456789012345678,"big":1234567890123456789,
    "neg":-12345678901234567,"negbig":-123456789012345678,"f":1.0,"e":1e2,"inf":1e999,"t":true,"n":null,"a":[]})");
  ASSERT_TRUE(r.value) << r.error;
  const JsonValue& v = *r.value;
  EXPECT_EQ(v.find("s")->string, "\xC3\xA9\xF0\x9F\x98\x80\n");
  // All four long values fit 64 bits. Those of 18 characters, sign included, stay integers, while
  // those of 19 characters become type number.
  EXPECT_EQ(v.find("i")->type, JsonValue::Type::integer);
  EXPECT_EQ(v.find("i")->integer, 123456789012345678);
  EXPECT_EQ(v.find("big")->type, JsonValue::Type::number);
  EXPECT_EQ(v.find("neg")->type, JsonValue::Type::integer);
  EXPECT_EQ(v.find("negbig")->type, JsonValue::Type::number);
  EXPECT_TRUE(v.find("f")->is_integer());
  EXPECT_EQ(v.find("f")->as_integer(), 1);
  EXPECT_EQ(v.find("e")->as_integer(), 100);
  // A number too large for a double is stored as infinity instead of being refused, so is_integer
  // has to turn it down.
  EXPECT_TRUE(std::isinf(v.find("inf")->number));
  EXPECT_FALSE(v.find("inf")->is_integer());
  EXPECT_TRUE(v.find("t")->is_bool());
  EXPECT_EQ(v.find("n")->type, JsonValue::Type::null);
  EXPECT_EQ(v.find("missing"), nullptr);
  EXPECT_EQ(v.find("a")->find("x"), nullptr);
  EXPECT_EQ(v.find("i")->find("x"), nullptr);
  JsonValue n;
  n.type = JsonValue::Type::number;
  // The bound is exclusive: 9e15 is whole and a double still holds it exactly (2^53 is about
  // 9.007e15), yet it is refused, while the whole number just below it passes.
  n.number = 9e15;
  EXPECT_FALSE(n.is_integer());
  n.number = 8999999999999999.0;
  EXPECT_TRUE(n.is_integer());
}

TEST(JsonParse, DepthLimit) {
  // What counts is how many arrays enclose a value. The 1 inside 64 arrays passes, and the 1
  // inside 65 fails at its own column 66. An empty array as the 65th has just 64 around it, so it
  // passes too, but a 66th does not.
  EXPECT_TRUE(parse_json(nested_arrays(64, "1")).value);
  EXPECT_EQ(error_of(nested_arrays(65, "1")), "line 1, column 66: nesting deeper than 64 levels");
  EXPECT_TRUE(parse_json(nested_arrays(65, "")).value);
  EXPECT_FALSE(parse_json(nested_arrays(66, "")).value);
}

TEST(JsonParse, ValueCountLimit) {
  std::string text = "[0";
  // The array itself counts as a value: 499999 zeros and the array make exactly 500000, and one
  // more zero goes over.
  for (int i = 1; i < 499999; ++i) text += ",0";
  EXPECT_TRUE(parse_json(text + "]").value);
  const std::string err = error_of(text + ",0]");
  EXPECT_NE(err.find(": more than 500000 values"), std::string::npos) << err;
}

TEST(JsonParse, DuplicateKeysFoundInSmallAndLargeObjects) {
  EXPECT_TRUE(parse_json(object_with_keys(20, "")).value);
  // The 3rd key repeated as the 21st member is found through the hash set.
  EXPECT_NE(error_of(object_with_keys(20, "k2")).find("duplicate property \"k2\""), std::string::npos);
  // ...and right at the switch-over, as the 17th member.
  EXPECT_NE(error_of(object_with_keys(16, "k0")).find("duplicate property \"k0\""), std::string::npos);
  // Fifteen keys and a repeat make the duplicate the 16th member, one before the switch-over, and
  // it repeats the key directly in front of it.
  EXPECT_NE(error_of(object_with_keys(15, "k14")).find("duplicate property \"k14\""), std::string::npos);
  // A long key is cut in the message.
  const std::string key(100, 'x');
  // The opening quote and 65 letters make 66 bytes; the dots follow with no closing quote.
  const std::string err = error_of("{\"" + key + "\":1,\"" + key + "\":2}");
  EXPECT_NE(err.find("duplicate property \"" + std::string(65, 'x') + "..."), std::string::npos) << err;
}

TEST(JsonExcerpt, CompactTextCutAtCharacterBoundary) {
  JsonValue s;
  s.type = JsonValue::Type::string;
  s.string = "abc";
  EXPECT_EQ(json_excerpt(s, 66), "\"abc\"");
  s.string = std::string(100, 'a');
  // The budget counts the opening quote but not the dots: 1 + 65 bytes fill 66.
  EXPECT_EQ(json_excerpt(s, 66), "\"" + std::string(65, 'a') + "...");
  s.string = "a\xC3\xA9";  // the cut at 3 bytes would fall inside the two-byte character
  // The quote, the a and the first byte of the next character would fill the 3 bytes, so the cut
  // moves back to 2 and the excerpt stays valid UTF-8.
  EXPECT_EQ(json_excerpt(s, 3), "\"a...");
  EXPECT_EQ(json_excerpt(s, 0), "...");
  // The control byte, the quote and the backslash come out as JSON escapes, so an uncut excerpt is
  // itself valid JSON.
  s.string = "t\x01\"\\";
  EXPECT_EQ(json_excerpt(s, 80), "\"t\\u0001\\\"\\\\\"");

  const auto doc = parse_json(R"({"a":[1,2.5,100.0,1e21,-0.5,true,null],"b":{"c":"d"}})");
  ASSERT_TRUE(doc.value);
  // Numbers are written from their value, not their source text: 100.0 comes back as 100 and 1e21
  // as 1e+21.
  EXPECT_EQ(json_excerpt(*doc.value, 200), R"({"a":[1,2.5,100,1e+21,-0.5,true,null],"b":{"c":"d"}})");
  // Writing stops early after the budget, but brackets are still closed before the cut.
  EXPECT_EQ(json_excerpt(*doc.value, 8), "{\"a\":[1,...");
}

TEST(Utf8Length, CountsCharacters) {
  EXPECT_EQ(utf8_length("\xC3\xA9"), 1u);
  // Six bytes but three characters: two letters and one four-byte sequence.
  EXPECT_EQ(utf8_length("ab\xF0\x9F\x98\x80"), 3u);
  EXPECT_EQ(utf8_length(""), 0u);
}

}  // namespace
}  // namespace vlk::mods
