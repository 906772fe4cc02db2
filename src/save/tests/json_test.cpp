/*
 * Exercises the Json class from text to value and back: parsing with its error texts and limits,
 * the compact and pretty writers, and building or changing values in code. Good texts are parsed
 * and compared through their accessors or their dump; bad ones go through parse_error, which
 * yields the whole message with its place. Two tests also hand their texts to python3 through
 * files in a temporary folder and compare its answers with the parser's and the writer's.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/save/json.hpp>
#include <vlk/save/json_unique.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

using vlk::save::Json;
using vlk::testing::error_text;

namespace {

// Gives the text of the FormatError that parsing throws, or "<no error>" when the text parses;
// AcceptanceAgreesWithPython tells acceptance from refusal by that marker.
std::string parse_error(std::string_view text) {
  return error_text<vlk::formats::FormatError>([&] { (void)Json::parse(text); });
}

// Count 2 around 1 gives [[1]]. A negative count would turn into a huge length in the cast to
// size_t.
std::string nested_arrays(int count, std::string_view inner) {
  return std::string(static_cast<std::size_t>(count), '[') + std::string(inner) +
         std::string(static_cast<std::size_t>(count), ']');
}

TEST(JsonParse, ErrorsNameLineColumnAndMessage) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  const Case cases[] = {
      {"", "JSON 1:1: unexpected end of text"},
      {"   ", "JSON 1:4: unexpected end of text"},
      {"[1,]", "JSON 1:4: unexpected character ']'"},
      {"{\"a\":1,}", "JSON 1:8: object key (string) expected"},
      {"{\"a\" 1}", "JSON 1:6: ':' expected"},
      {"{\"a\":1 \"b\"}", "JSON 1:8: ',' or '}' expected"},
      {"{\"a\":1", "JSON 1:7: ',' or '}' expected"},
      {"[1 2]", "JSON 1:4: ',' or ']' expected"},
      {"[1", "JSON 1:3: ',' or ']' expected"},
      {"1.", "JSON 1:3: digit expected after '.'"},
      {"-a", "JSON 1:2: digit expected"},
      {"1e", "JSON 1:3: digit expected in exponent"},
      {"1e+", "JSON 1:4: digit expected in exponent"},
      {"\"abc", "JSON 1:5: unterminated string"},
      {"\"a\\", "JSON 1:4: unterminated escape"},
      {"\"a\x01\"", "JSON 1:3: control character in string"},
      {"\"\\x\"", "JSON 1:3: bad escape '\\x'"},
      {"\"\\u12\"", "JSON 1:4: truncated \\u escape"},
      {"\"\\u12g4\"", "JSON 1:4: bad \\u escape"},
      {"\"\\ud800\\u0041\"", "JSON 1:14: unpaired surrogate in \\u escape"},
      {"\"\\ud800\\u00\"", "JSON 1:10: truncated \\u escape"},
      {"truex", "JSON 1:5: unexpected text after the JSON value"},
      {"tru", "JSON 1:1: unexpected character 't'"},
      {"[\n1,\n?]", "JSON 3:1: unexpected character '?'"},
      // The byte itself, escaped as every reader error text is escaped: no raw file byte reaches a terminal.
      {"\xEF\xBB\xBF{}", "JSON 1:1: unexpected character '\\xef'"},
      {"{} x", "JSON 1:4: unexpected text after the JSON value"},
      // Only what RFC 8259 allows, so that every text written again is JSON for any reader.
      {"007", "JSON 1:2: leading zero in number"},
      {"[1, -01]", "JSON 1:7: leading zero in number"},
      {"{\"a\":\n 00.5}", "JSON 2:3: leading zero in number"},
      {"\"ab\xFF\"", "JSON 1:4: invalid UTF-8 in string"},
      {"\"\xC3\"", "JSON 1:2: invalid UTF-8 in string"},
      {"\"\xC0\xAF\"", "JSON 1:2: invalid UTF-8 in string"},
      {"\"\xE0\x80\xAF\"", "JSON 1:2: invalid UTF-8 in string"},
      {"\"x\xED\xA0\x80\"", "JSON 1:3: invalid UTF-8 in string"},
      {"\"\xF4\x90\x80\x80\"", "JSON 1:2: invalid UTF-8 in string"},
      {"\"\xE2\x82\"", "JSON 1:2: invalid UTF-8 in string"},
      {"\"\\ud800x\"", "JSON 1:8: unpaired surrogate in \\u escape"},
      {"\"\\udc00\"", "JSON 1:8: unpaired surrogate in \\u escape"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.error) << c.text;
}

// The outermost value has depth 0, so of 65 nested arrays the innermost stands at depth 64 and is
// still allowed. Any value inside it, even an empty array, would be at 65.
TEST(JsonParse, NestingStopsBelowDepth64) {
  const Json deepest = Json::parse(nested_arrays(65, ""));
  const Json* inner = &deepest;
  int depth = 0;
  while (!inner->items().empty()) {
    inner = &inner->items()[0];
    ++depth;
  }
  EXPECT_EQ(depth, 64);
  // The error stands just before the refused value.
  EXPECT_EQ(parse_error(nested_arrays(65, "1")), "JSON 1:66: nesting deeper than 64");
  EXPECT_EQ(parse_error(nested_arrays(66, "")), "JSON 1:66: nesting deeper than 64");
  EXPECT_EQ(parse_error(nested_arrays(64, "[ \n 1]")), "JSON 2:2: nesting deeper than 64");
  // After a colon the place is taken before blanks are skipped: the 64 brackets, the brace, the
  // key and the colon fill columns 1 to 69, so the error names the space at 70, not the 1 at 71.
  EXPECT_EQ(parse_error(nested_arrays(64, "{\"a\": 1}")), "JSON 1:70: nesting deeper than 64");
  // A deep document is refused without exhausting the stack.
  EXPECT_EQ(parse_error(std::string(200000, '[')), "JSON 1:66: nesting deeper than 64");
}

TEST(JsonParse, NumbersKeepTheirText) {
  // A number keeps its source characters instead of being converted, so the case of the exponent,
  // trailing zeros, the sign of -0 and 30 digits that fit no 64-bit integer all survive.
  for (const char* text : {"-0", "0", "0.07", "-0e5", "1.50", "1E+2", "-12.5e-07", "123456789012345678901234567890"}) {
    const Json value = Json::parse(text);
    EXPECT_EQ(value.kind(), Json::Kind::number) << text;
    EXPECT_EQ(value.dump(false), text);
    EXPECT_EQ(value.dump(true), std::string(text) + "\n");
  }
  // Equality compares that kept text, so two spellings of the same amount differ.
  EXPECT_NE(Json::parse("1"), Json::parse("1.0"));
}

TEST(JsonParse, RepeatedKeyKeepsFirstPositionAndLastValue) {
  const Json value = Json::parse(R"({"a": 1, "b": 3, "a": 2})");
  EXPECT_EQ(value.keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(value.find("a")->as_int(0), 2);
  EXPECT_EQ(value.dump(false), R"({"a":2,"b":3})");
}

TEST(JsonParse, RepeatedKeyIsRefusedWhenMembersAreUnique) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {R"({"do":"frames","n":5,"n":7})", "JSON 1:22: member \"n\" is repeated"},
      {"{\"a\": {\"b\": 1,\n \"b\": 2}}", "JSON 2:2: member \"b\" is repeated"},
      {R"({"\u0007": 1, "\u0007": 2})", "JSON 1:15: member \"\\u0007\" is repeated"},
  };
  for (const Case& c : cases) {
    try {
      (void)vlk::save::parse_unique_members(c.text);
      ADD_FAILURE() << c.text;
    } catch (const vlk::formats::FormatError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_NO_THROW((void)Json::parse(c.text)) << "the default keeps the last value";
  }
  // Uniqueness holds within one object, so "n" may stand in both "a" and "b".
  EXPECT_EQ(vlk::save::parse_unique_members(R"({"a": {"n": 1}, "b": {"n": 2}})").dump(false),
            R"({"a":{"n":1},"b":{"n":2}})");
}

TEST(JsonParse, EscapesBecomeUtf8Bytes) {
  EXPECT_EQ(Json::parse(R"("\u00e9")").as_string(), "\xC3\xA9");
  EXPECT_EQ(Json::parse(R"("\u20AC")").as_string(), "\xE2\x82\xAC");
  // A surrogate pair joins into one code point: 0x10000 + (0x3D << 10) + 0x200 is U+1F600, four
  // bytes in UTF-8.
  EXPECT_EQ(Json::parse(R"("\ud83d\ude00")").as_string(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Json::parse(R"("\"\\\/\b\f\n\r\t")").as_string(), "\"\\/\b\f\n\r\t");
  // Raw UTF-8 of every length is taken as it stands, up to U+10FFFF.
  EXPECT_EQ(Json::parse("\"\xC2\x80\xE2\x82\xAC\xEF\xBF\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\"").as_string(),
            "\xC2\x80\xE2\x82\xAC\xEF\xBF\xBF\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
}

TEST(JsonDump, QuotesOnlyWhatItMust) {
  EXPECT_EQ(Json::string("\x01\x7F").dump(false), "\"\\u0001\x7F\"");
  EXPECT_EQ(Json::string("\b\f\t\n\r\"\\/\xC3\xA9").dump(false), R"("\u0008\u000c\t\n\r\"\\/)" "\xC3\xA9\"");
  EXPECT_EQ(Json::parse(R"("\u00e9")").dump(false), "\"\xC3\xA9\"");
}

TEST(JsonDump, BytesOutsideUtf8BecomeEscapes) {
  // A string the program built from foreign bytes still gives a text that parses.
  const Json value = Json::string("a\xFF\xC3\xA9\xED\xA0\x80\xC3");
  EXPECT_EQ(value.dump(false), "\"a\\u00ff\xC3\xA9\\u00ed\\u00a0\\u0080\\u00c3\"");
  EXPECT_EQ(Json::parse(value.dump(false)).as_string(), "a\xC3\xBF\xC3\xA9\xC3\xAD\xC2\xA0\xC2\x80\xC3\x83");
}

TEST(JsonParse, ValueCountIsBounded) {
  // A big flat array costs a node per value: refused past the bound, with the place.
  std::string items = "[";
  // The array is a value itself, so kMaxValues - 1 items reach the bound exactly.
  for (std::size_t i = 0; i < Json::kMaxValues - 1; ++i) items += i == 0 ? "0" : ",0";
  EXPECT_EQ(Json::parse(items + "]").items().size(), Json::kMaxValues - 1);
  // items has no closing bracket yet, so the added comma stands at column size + 1 and the refused
  // 0 at size + 2. In the object case below, five characters precede items and its own last 0 is
  // refused, hence size + 5.
  EXPECT_EQ(parse_error(items + ",0]"),
            vlk::fmt::format("JSON 1:{}: more than {} values", items.size() + 2, Json::kMaxValues));
  // The object and the array count too: the last item is one too many.
  EXPECT_EQ(parse_error("{\"a\":" + items + "]}"),
            vlk::fmt::format("JSON 1:{}: more than {} values", items.size() + 5, Json::kMaxValues));
}

TEST(JsonDump, PrettyAndCompactForms) {
  const Json value = Json::parse(R"({"a":[1,2]})");
  EXPECT_EQ(value.dump(true), "{\n  \"a\": [\n    1,\n    2\n  ]\n}\n");
  EXPECT_EQ(value.dump(false), R"({"a":[1,2]})");
  const Json empties = Json::parse(R"( { "x" : [ ] , "y" : { } , "z" : null , "t" : true } )");
  EXPECT_EQ(empties.dump(false), R"({"x":[],"y":{},"z":null,"t":true})");
  EXPECT_EQ(empties.dump(true), "{\n  \"x\": [],\n  \"y\": {},\n  \"z\": null,\n  \"t\": true\n}\n");
  EXPECT_EQ(Json::array().dump(true), "[]\n");
  EXPECT_EQ(Json().dump(false), "null");
}

TEST(JsonBuild, NumbersAndReaders) {
  EXPECT_EQ(Json::number(-5).dump(false), "-5");
  EXPECT_EQ(Json::number(INT64_MIN).dump(false), "-9223372036854775808");
  EXPECT_EQ(Json::raw_number("2.50").dump(false), "2.50");
  EXPECT_EQ(Json::raw_number("").dump(false), "0");
  struct Case {
    std::string_view text;
    std::int64_t value;
  };
  // The fallback is -1, so those rows were not converted. Both ends of the 64-bit range convert,
  // and one step beyond gives the fallback instead of wrapping. A fraction or exponent falls back
  // even when the amount is whole, as in 1.0 and 1e2.
  const Case cases[] = {
      {"7", 7},
      {"-0", 0},
      {"-9223372036854775808", INT64_MIN},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", -1},
      {"-9223372036854775809", -1},
      {"1.0", -1},
      {"1e2", -1},
      {"\"5\"", -1},
      {"true", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Json::parse(c.text).as_int(-1), c.value) << c.text;
  // Leading zeros of a number a caller formatted still convert.
  EXPECT_EQ(Json::raw_number("007").as_int(-1), 7);
  EXPECT_EQ(Json::raw_number("-").as_int(-1), -1);
  EXPECT_EQ(Json::raw_number("+1").as_int(-1), -1);
  // The fallbacks are the telling part: true against a false fallback shows the value was read,
  // and 0 against a true one shows that a number is not taken as a boolean.
  EXPECT_TRUE(Json::parse("true").as_bool(false));
  EXPECT_TRUE(Json::parse("0").as_bool(true));
}

TEST(JsonChange, SetEraseFindAndPushBack) {
  Json value = Json::parse("[1]");
  EXPECT_EQ(value.find("a"), nullptr);
  // set turns a value that is not an object into one, dropping the 1 the array held.
  value.set("a", Json::number(1));
  value.set("b", Json::number(2));
  value.set("a", Json::number(3));
  EXPECT_EQ(value.dump(false), R"({"a":3,"b":2})");
  EXPECT_FALSE(value.erase("c"));
  EXPECT_TRUE(value.erase("a"));
  EXPECT_EQ(value.dump(false), R"({"b":2})");
  // push_back does the reverse: the object becomes an array and member "b" is lost.
  value.push_back(Json::string("x"));
  EXPECT_EQ(value.dump(false), R"(["x"])");
  EXPECT_FALSE(value.erase("b"));
}

// JSONTestSuite-style cases: whether a text is accepted, checked against python3's json module
// reading the bytes as UTF-8. Python differs on purpose where this parser refuses nesting beyond 64
// and lone surrogate escapes (which have no UTF-8 form).
TEST(JsonParse, AcceptanceAgreesWithPython) {
  vlk::testing::require_tools({"python3"});
  struct Case {
    // Owns its characters, because nested_arrays returns a temporary that a view would outlive.
    std::string text;
    bool accepted;
    bool python_differs = false;
  };
  const std::vector<Case> cases = {
      {"[]", true},
      {"{}", true},
      {" [1] ", true},
      {"\t\r\n[1]\n", true},
      {"-0", true},
      {"[1e1, 1E-1, 1e+1, -1.5e10, 0.0]", true},
      {R"({"a":"b","a":"c"})", true},
      {R"(["\u0000"])", true},
      {R"(["\ud800"])", false, true},
      {R"(["\udfff\ud800"])", false, true},
      {R"(["\uD834\uDD1E"])", true},
      {"[\"\x7F\"]", true},
      {"\"\xC3\xA9\"", true},
      {"[null, true, false]", true},
      {"123", true},
      {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]", true},
      {R"({"":0})", true},
      {"[01]", false},
      {"007", false},
      {"[-01]", false},
      {"[-0.0e-0]", true},
      {"[\"\xFF\"]", false},
      {"[\"\xED\xA0\x80\"]", false},
      {"[\"\xC0\x80\"]", false},
      {"[\"\xF0\x9F\x98\x80\"]", true},
      {nested_arrays(70, ""), false, true},
      {"", false},
      {" ", false},
      {"[", false},
      {"]", false},
      {"[1,]", false},
      {"[,1]", false},
      {"[1 2]", false},
      {"{\"a\":1,}", false},
      {"{a:1}", false},
      {"{\"a\"}", false},
      {"{'a':1}", false},
      {"[.5]", false},
      {"[1.]", false},
      {"[+1]", false},
      {"[1e]", false},
      {"[0x10]", false},
      {"[NaN]", false},
      {"[Infinity]", false},
      {"[-Infinity]", false},
      {"[True]", false},
      {"[nul]", false},
      {"\"\t\"", false},
      {"\"\n\"", false},
      {R"(["\a"])", false},
      {R"(["\u00G0"])", false},
      {R"(["\uD800\u0041"])", false, true},
      {"\"abc", false},
      {"[1] [2]", false},
      {"\xEF\xBB\xBF[]", false},
      {"[1]\x0C", false},
      {"/* c */ []", false},
      {"[1]//", false},
      {"\xA0[]", false},
  };
  // The texts travel as hex digits, since some are not valid UTF-8 and could not stand in a JSON
  // file as they are; [] becomes 5b5d.
  std::string hex_list = "[";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string error = parse_error(c.text);
    EXPECT_EQ(error == "<no error>", c.accepted) << c.text << ": " << error;
    if (i > 0) hex_list += ",";
    hex_list += "\"";
    for (const char b : c.text) hex_list += vlk::fmt::format("{:02x}", static_cast<unsigned char>(b));
    hex_list += "\"";
  }
  hex_list += "]";
  vlk::testing::TempDir dir;
  const auto list = dir.write("cases.json", hex_list);
  // python3 accepts NaN, Infinity and -Infinity by default; reject raises ValueError for them so
  // that they count as refused. Decoding stands inside the try, so bytes outside UTF-8 print 0 too
  // and the script goes on.
  const auto script = dir.write("check.py", R"(import json, sys
def reject(name):
    raise ValueError(name)
for h in json.load(open(sys.argv[1])):
    raw = bytes.fromhex(h)
    try:
        json.loads(raw.decode('utf-8'), parse_constant=reject)
        print(1)
    except (ValueError, RecursionError, UnicodeDecodeError):
        print(0)
)");
  const std::string out = vlk::testing::sh("python3 " + vlk::testing::shell_quote(script.string()) + " " +
                                           vlk::testing::shell_quote(list.string()));
  // One digit and a line break per case put the answer of case i at out[i * 2]. The assertion ends
  // the test on a wrong size, before the loop could index past the end.
  ASSERT_EQ(out.size(), cases.size() * 2) << out;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const bool python_accepts = out[i * 2] == '1';
    // The != flips the expectation where python_differs is set: the 70 nested arrays have accepted
    // false and python_differs true, so python3 must accept them.
    EXPECT_EQ(python_accepts, cases[i].accepted != cases[i].python_differs) << cases[i].text;
  }
}

// For canonical numbers and no \b or \f the pretty form is exactly what python3 writes.
TEST(JsonDump, PrettyFormMatchesPython) {
  vlk::testing::require_tools({"python3"});
  // python3 prints numbers anew, so they must be spelled its way here: 1.50 would come back as
  // 1.5. The repeated "b" is fine because a Python dict also keeps the first position and the last
  // value.
  const std::vector<std::string> documents = {
      R"({"a":[1,2]})",
      R"({"format":"velkor-save","version":2,"nested":{"x":[[],{},[{}]],"y":null},"t":true,"f":false})",
      R"([1, -2, 3.5, 0.25, -0.5, 12345678901234567890, "x"])",
      R"({"text":"tab\there \"q\" back\\slash nl\n cr\r ctl\u0001\u001f del\u007f","é":"\u00e9\u20ac\ud83d\ude00"})",
      R"({"b":1,"a":2,"b":3})",
      R"([[[[["deep"]]]]])",
      R"("")",
      R"({"":{"":[]}})",
  };
  vlk::testing::TempDir dir;
  for (std::size_t i = 0; i < documents.size(); ++i) dir.write(vlk::fmt::format("in{}.json", i), documents[i]);
  // One interpreter for all documents: python3 starts slowly on a busy machine.
  const auto script = dir.write("pretty.py", R"(import json, sys
for i in range(int(sys.argv[2])):
    with open(f'{sys.argv[1]}/in{i}.json', encoding='utf-8') as f:
        value = json.load(f)
    with open(f'{sys.argv[1]}/out{i}.json', 'w', encoding='utf-8') as f:
        print(json.dumps(value, indent=2, ensure_ascii=False), file=f)
)");
  vlk::testing::sh("python3 " + vlk::testing::shell_quote(script.string()) + " " +
                   vlk::testing::shell_quote(dir.path().string()) + " " + std::to_string(documents.size()));
  for (std::size_t i = 0; i < documents.size(); ++i) {
    const Json value = Json::parse(documents[i]);
    EXPECT_EQ(value.dump(true), vlk::testing::read_text(dir / vlk::fmt::format("out{}.json", i))) << documents[i];
    // Both layouts must read back as an equal value, numbers included, since their text is kept.
    EXPECT_EQ(Json::parse(value.dump(true)), value);
    EXPECT_EQ(Json::parse(value.dump(false)), value);
  }
}

}  // namespace
