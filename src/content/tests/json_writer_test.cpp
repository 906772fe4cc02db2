/*
 * Pins the exact text JsonWriter and json_quote produce, so a change in spacing, number format or
 * escape spelling fails here. One call chain feeds both a compact and a pretty writer, and the two
 * expected strings therefore describe the same document. The last test has jq parse the output
 * instead of comparing it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include <vlk/content/json_writer.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

using namespace vlk::content;

namespace {

void sample(JsonWriter& w) {
  w.begin_object().key("a").value(std::uint64_t{1}).key("b").begin_array().value("x").value(true).null().end_array();
  w.key("c").begin_object().end_object().key("d").begin_array().end_array().end_object();
}

}  // namespace

TEST(JsonWriter, CompactAndPrettyLayouts) {
  JsonWriter compact(false);
  sample(compact);
  EXPECT_EQ(compact.str(), R"({"a":1,"b":["x",true,null],"c":{},"d":[]})");
  JsonWriter pretty(true);
  sample(pretty);
  EXPECT_EQ(pretty.str(), "{\n  \"a\": 1,\n  \"b\": [\n    \"x\",\n    true,\n    null\n  ],\n  \"c\": {},\n  \"d\": []\n}");
  JsonWriter top;
  // Top-level values get no separator between them, unlike array elements.
  top.value(1).value("s");
  EXPECT_EQ(top.str(), "1\"s\"");
}

TEST(JsonWriter, Numbers) {
  JsonWriter w;
  // Doubles print with three decimals and no exponent; JSON has no infinity or NaN, so both become
  // null.
  w.begin_array().value(0.5).value(-2.0).value(1e20).value(std::numeric_limits<double>::infinity());
  w.value(std::numeric_limits<double>::quiet_NaN()).value(std::numeric_limits<std::int64_t>::min());
  w.value(std::numeric_limits<std::uint64_t>::max()).end_array();
  EXPECT_EQ(w.str(), "[0.500,-2.000,100000000000000000000.000,null,null,-9223372036854775808,18446744073709551615]");
}

TEST(JsonQuote, EscapesControlsAndKeepsOnlyValidUtf8) {
  EXPECT_EQ(json_quote(""), "\"\"");
  EXPECT_EQ(json_quote(std::string("a\t\r\x1f\x01\x1b\x08\x0c\"\\/\n", 12)),
            R"("a\t\r\u001f\u0001\u001b\u0008\u000c\"\\/\n")");
  EXPECT_EQ(json_quote("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"), "\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\"");
  // A code page 437 name, a lone continuation byte, an overlong form, a surrogate, a cut sequence.
  EXPECT_EQ(json_quote("\x8e" "BER"), R"("\u008eBER")");
  EXPECT_EQ(json_quote("\x80"), R"("\u0080")");
  // Each byte outside valid UTF-8 is escaped by its own value, so 0xC0 0xAF gives two escapes, not
  // one character.
  EXPECT_EQ(json_quote("\xc0\xaf"), R"("\u00c0\u00af")");
  EXPECT_EQ(json_quote("\xed\xa0\x80"), R"("\u00ed\u00a0\u0080")");
  EXPECT_EQ(json_quote("\xe2\x82"), R"("\u00e2\u0082")");
}

TEST(JsonQuote, OutputPassesJq) {
  vlk::testing::require_tools({"jq"});
  std::string all;
  // In ascending order no lead byte is followed by a continuation byte, so every byte from 0x80 up
  // takes the escape path.
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  vlk::testing::TempDir dir;
  JsonWriter w(true);
  w.begin_object().key(all).value(all).end_object();
  dir.write("x.json", w.str());
  EXPECT_EQ(vlk::testing::run("jq -e . " + vlk::testing::shell_quote((dir / "x.json").string()) + " >/dev/null").exit_code, 0);
}
