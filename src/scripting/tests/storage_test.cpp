// The storage text: canonical order, byte strings, exact 64-bit integers, and every refusal of
// the writer and the reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <vlk/scripting/storage.hpp>
#include <vlk/testing/support.hpp>

#include "sandbox_kit.hpp"

namespace vlk::scripting {
namespace {

// Checks the storage text by running small Lua chunks and hand-written texts in a sandbox and
// comparing the exact text or error message that comes out. Tables go through `write`; texts go
// through `round_trip`, which loads one and writes it back, so reading is judged by what the
// writer then produces. The wrappers around these two expect success or an error and pass on just
// the text or the message. Each `write` or `round_trip` call makes its own sandbox, so no Lua
// state carries over between them.
struct Written {
  CallResult result;
  std::string text;
};

// Runs `chunk`, which returns the table to store, and writes its storage text.
Written write(std::string_view chunk) {
  Sandbox sandbox(testkit::config());
  Written w;
  // The text leaves through the captured `w`. If the chunk or `storage_text` raises an error, the
  // assignment is not reached and `text` stays empty.
  w.result = sandbox.protect("write", [&](lua_State* L) {
    // A failed load leaves its message on top of the stack, and `lua_error` raises that value, so
    // a syntax error in a chunk also ends up in `result`. Mode "t" accepts source text only.
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=storage", "t") != LUA_OK) lua_error(L);
    lua_call(L, 0, 1);
    w.text = storage_text(L, -1);
  });
  return w;
}

// Reads `text` and writes the resulting table again (the round trip), or gives the error.
Written round_trip(std::string_view text) {
  Sandbox sandbox(testkit::config());
  Written w;
  w.result = sandbox.protect("read", [&](lua_State* L) {
    push_storage(L, text);
    w.text = storage_text(L, -1);
  });
  return w;
}

std::string written(std::string_view chunk) {
  const Written w = write(chunk);
  EXPECT_TRUE(w.result.ok()) << chunk << ": " << w.result.message;
  return w.text;
}

std::string write_error(std::string_view chunk) {
  const Written w = write(chunk);
  EXPECT_EQ(w.result.outcome, Outcome::error) << chunk;
  return w.result.message;
}

std::string read_error(std::string_view text) {
  const Written w = round_trip(text);
  EXPECT_EQ(w.result.outcome, Outcome::error) << text;
  return w.result.message;
}

TEST(StorageText, IsCanonical) {
  EXPECT_EQ(written("return {count = 3, [1] = true}"), R"({"i:1":true,"s:count":3})");
  EXPECT_EQ(written("return {}"), "{}");
  // Integer 1 and string '1' are different Lua keys but would be the same JSON key; the prefixes
  // keep them apart.
  EXPECT_EQ(written("return {[1] = 'int', ['1'] = 'str'}"), R"({"i:1":"int","s:1":"str"})");
  // Integer keys come first, by value (-3, 0, 5), then string keys by byte: 'B' (0x42) before 'a'
  // (0x61), and "a" before "a\0" before "ab". The doubled backslash leaves the escape to Lua; a
  // real zero byte would end the C++ literal early.
  EXPECT_EQ(written("return {[5] = 1, [-3] = 2, [0] = 3, b = 4, B = 5, ab = 6, a = 7, ['a\\0'] = 8}"),
            R"({"i:-3":2,"i:0":3,"i:5":1,"s:B":5,"s:a":7,"s:a\u0000":8,"s:ab":6,"s:b":4})");
  // Lua turns a float key with an integral value into an integer key, so [2.0] is stored as i:2.
  // Float values get no such conversion and are refused.
  EXPECT_EQ(written("return {[2.0] = false, nested = {deep = {x = 'y'}}}"),
            R"({"i:2":false,"s:nested":{"s:deep":{"s:x":"y"}}})");
  // Bytes must compare as unsigned: as a signed char 0xff is -1 and would sort before 0x7f.
  EXPECT_EQ(written("return {['\\xff'] = 1, ['\\x7f'] = 2}"), R"({"s:\u007f":2,"s:\u00ff":1})");
  const auto back = round_trip(R"({"i:1":"int","s:1":"str"})");
  EXPECT_EQ(back.text, R"({"i:1":"int","s:1":"str"})");
  EXPECT_EQ(round_trip(R"({"s:b":1,"s:a":2})").text, R"({"s:a":2,"s:b":1})");
  // Both keys parse to integer 1, so the table has a single entry, and it holds the value given
  // under "i:1".
  EXPECT_EQ(round_trip(R"({"i:01":1,"i:1":2})").text, R"({"i:1":2})");
}

TEST(StorageText, BytesRoundTrip) {
  const std::string text = written("return {v = '\\0\\34\\92\\127\\233'}");
  EXPECT_EQ(text, R"({"s:v":"\u0000\"\\\u007f\u00e9"})");
  EXPECT_EQ(round_trip(text).text, text);
  Sandbox sandbox(testkit::config());
  const auto bytes = sandbox.protect("read", [](lua_State* L) {
    push_storage(L, R"({"s:v":"\u0000\"\\\u007f\u00e9"})");
    lua_getfield(L, -1, "v");
    std::size_t size = 0;
    // The length is needed because the first byte is zero.
    const char* data = lua_tolstring(L, -1, &size);
    EXPECT_EQ(std::string(data, size), std::string("\x00\x22\x5C\x7F\xE9", 5));
  });
  EXPECT_TRUE(bytes.ok()) << bytes.message;
}

TEST(StorageText, IntegersRoundTripOverTheWholeRange) {
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so any detour through floating point
  // would change the digits. The list also has both ends of the signed 64-bit range.
  const char* const values[] = {"9007199254740993", "1000000000000000000", "9223372036854775807",
                                "-9223372036854775808", "-100000000000000000", "0"};
  for (const char* value : values) {
    const std::string as_value = std::string(R"({"s:v":)") + value + "}";
    EXPECT_EQ(round_trip(as_value).text, as_value) << value;
    const std::string as_key = std::string(R"({"i:)") + value + R"(":true})";
    EXPECT_EQ(round_trip(as_key).text, as_key) << value;
  }
  EXPECT_EQ(written("return {v = math.mininteger, [math.maxinteger] = (1 << 53) + 1}"),
            R"({"i:9223372036854775807":9007199254740993,"s:v":-9223372036854775808})");
  // One step past either end must be an error, neither wrapped nor turned into a float. An integer
  // key out of range gets the bad key message instead.
  EXPECT_EQ(read_error(R"({"s:v":9223372036854775808})"),
            "storage text: integer 9223372036854775808 is outside the signed 64-bit range");
  EXPECT_EQ(read_error(R"({"s:v":-9223372036854775809})"),
            "storage text: integer -9223372036854775809 is outside the signed 64-bit range");
  EXPECT_EQ(read_error(R"({"i:9223372036854775808":1})"), "storage text: bad integer key 'i:9223372036854775808'");
}

TEST(StorageText, WriterRefusals) {
  EXPECT_EQ(write_error("return 5"), "storage: vlk.storage must be a table, found a number");
  EXPECT_EQ(write_error("return {a = {b = 3.0}}"), "storage.a.b: floats cannot be stored (use integers, e.g. per mille)");
  EXPECT_EQ(write_error("return {[1.5] = 1}"), "storage: keys must be integers or strings, found a number");
  EXPECT_EQ(write_error("return {[true] = 1}"), "storage: keys must be integers or strings, found a boolean");
  EXPECT_EQ(write_error("return {list = {[3] = print}}"), "storage.list[3]: a function cannot be stored");
  EXPECT_EQ(write_error("return setmetatable({}, {})"), "storage: tables with a metatable cannot be stored");
  // The depth limit is what stops a table that contains itself. The outer table is level 1, so the
  // path ends at the sixteenth `.self`, which would be level 17.
  EXPECT_EQ(write_error("local t = {} t.self = t return t"),
            "storage.self.self.self.self.self.self.self.self.self.self.self.self.self.self.self.self: tables nest deeper "
            "than 16 levels (or contain themselves)");
  EXPECT_EQ(write_error("return {s = string.rep('x', 65537)}"), "storage.s: string of 65537 bytes is longer than 65536");
  EXPECT_EQ(write_error("return {[string.rep('k', 65537)] = 1}"), "storage: key of 65537 bytes is longer than 65536");
  // Each string is within the limit for a single string, but 20 x 60000 = 1200000 bytes exceed the
  // total.
  EXPECT_EQ(write_error("local t = {} for i = 1, 20 do t[i] = string.rep('x', 60000) end return t"),
            "storage: storage is larger than 1048576 bytes");
  // Here the keys make up the size: the 90000 entries with five-digit keys take 15 bytes each, as
  // in "i:10000":true with its comma, which is 1350000 bytes already.
  EXPECT_EQ(write_error("local t = {} for i = 1, 150000 do t[i] = true end return t"),
            "storage: storage is larger than 1048576 bytes");
  // The longest string allowed; the 10 extra bytes are {"s:s":" before it and "} after it.
  EXPECT_EQ(written("return {s = string.rep('x', 65536)}").size(), 65536U + 10U);
  EXPECT_EQ(written("local t = {} t.a = t.b return {x = {1}, y = {1}}"), R"({"s:x":{"i:1":1},"s:y":{"i:1":1}})");
}

TEST(StorageText, NestingLimitHoldsOnBothSides) {
  // The outer table counts as level 1, so the loop starts at 2 and adds `levels` - 1 tables.
  const auto chain = [](int levels) {
    std::string chunk = "local t = {} local top = t for i = 2, " + std::to_string(levels) +
                        " do t.n = {} t = t.n end return top";
    return chunk;
  };
  const std::string sixteen = written(chain(16));
  EXPECT_EQ(round_trip(sixteen).text, sixteen);
  EXPECT_NE(write_error(chain(17)).find("tables nest deeper than 16 levels"), std::string::npos);
  std::string seventeen;
  // Sixteen objects around the innermost {} make 17 levels. The text is built by hand because the
  // writer refuses such a table.
  for (int i = 0; i < 16; ++i) seventeen += R"({"s:n":)";
  seventeen += "{}";
  for (int i = 0; i < 16; ++i) seventeen += "}";
  EXPECT_EQ(read_error(seventeen), "storage text: tables nest too deep");
}

TEST(StorageText, ReaderRefusals) {
  EXPECT_EQ(read_error("[1]"), "storage text: the top level must be an object");
  EXPECT_EQ(read_error(R"({"s:a":[1]})"), "storage text: only booleans, integers, strings and objects are allowed");
  EXPECT_EQ(read_error(R"({"s:a":null})"), "storage text: only booleans, integers, strings and objects are allowed");
  EXPECT_EQ(read_error(R"({"s:a":0.5})"), "storage text: only booleans, integers, strings and objects are allowed");
  // 1e3 has an integral value, but its notation makes it a JSON float.
  EXPECT_EQ(read_error(R"({"s:a":1e3})"), "storage text: only booleans, integers, strings and objects are allowed");
  EXPECT_EQ(read_error(R"({"a":1})"), "storage text: key 'a' has no i: / s: prefix");
  // No digits, a lone sign, a plus sign, trailing letters, overflow and a leading space are
  // refused, while the leading zero of "i:01" is accepted.
  for (const char* key : {"i:", "i:-", "i:+1", "i:12a", "i:12345678901234567890", "i: 1"}) {
    EXPECT_EQ(read_error(std::string(R"({")") + key + R"(":1})"), std::string("storage text: bad integer key '") + key + "'");
  }
  EXPECT_EQ(round_trip(R"({"i:-9223372036854775808":1})").text, R"({"i:-9223372036854775808":1})");
  EXPECT_EQ(read_error(R"({"s:a":"\u0100"})"), "storage text: character U+0100 is not a byte");
  EXPECT_EQ(read_error(R"({"s:a":"\u20ac"})"), "storage text: character outside U+0000..U+00FF");
  // `rfind` from position 0 tests for a prefix, leaving the rest of the parser's message open.
  EXPECT_EQ(read_error("{\"s:a\":1,}").rfind("storage text: line 1", 0), 0U);
  // Blanks alone are not valid JSON either, so this message shows that the size is tested before
  // parsing.
  EXPECT_EQ(read_error(std::string(1049601, ' ')), "storage text: too large");
  // 70000 bytes exceed the writer's limit of 65536 per string, yet the reader takes them. Only the
  // read is run, since writing the table back would fail.
  const std::string long_value = R"({"s:v":")" + std::string(70000, 'x') + R"("})";
  Sandbox sandbox(testkit::config());
  EXPECT_TRUE(sandbox.protect("read", [&](lua_State* L) { push_storage(L, long_value); }).ok());
}

// Random tables, written and read by python's json module: plain ASCII, keys in the documented
// order, and the same text again after a round trip.
TEST(StorageText, RandomTablesAreJsonInCanonicalOrder) {
  if (!vlk::testing::have_tool("python3")) GTEST_SKIP() << "python3 is not installed";
  Sandbox sandbox(testkit::config());
  // The shift by 33 is logical in Lua, so `rnd` works on a non-negative number even after `seed`
  // wraps. From depth 4 on, `value` makes no more tables, so the nesting stays at 4 levels at
  // most.
  const char* generator = R"(
    local seed = ...
    local function rnd(n) seed = (seed * 6364136223846793005 + 1442695040888963407) return (seed >> 33) % n end
    local function str() local t = {} for i = 1, rnd(6) do t[i] = string.char(rnd(256)) end return table.concat(t) end
    local function value(depth)
      local k = rnd(depth < 4 and 5 or 4)
      if k == 0 then return rnd(2) == 1 elseif k == 1 then return rnd(1 << 62) - (1 << 61) elseif k == 2 then return str()
      elseif k == 3 then return math.mininteger + rnd(3) end
      local t = {} for i = 1, rnd(8) do if rnd(2) == 0 then t[rnd(2000) - 1000] = value(depth + 1) else t[str()] = value(depth + 1) end end
      return t
    end
    local t = {} for i = 1, 12 do t[str()] = value(1) t[rnd(100000) - 50000] = value(1) end
    return t)";
  vlk::testing::TempDir dir;
  std::string lines;
  std::vector<std::string> texts;
  // Fixed seeds make a failing table reproducible.
  for (int seed = 1; seed <= 40; ++seed) {
    std::string text;
    const auto r = sandbox.protect("random", [&](lua_State* L) {
      if (luaL_loadbufferx(L, generator, std::string_view(generator).size(), "=gen", "t") != LUA_OK) lua_error(L);
      lua_pushinteger(L, seed);
      lua_call(L, 1, 1);
      text = storage_text(L, -1);
    });
    ASSERT_TRUE(r.ok()) << r.message;
    // Bytes from 0x80 up fail whether char is signed or not. This also rules out line breaks,
    // which the file of one text per line relies on.
    for (const char c : text) ASSERT_TRUE(c >= 0x20 && c <= 0x7E) << text;
    EXPECT_EQ(round_trip(text).text, text);
    texts.push_back(text);
    lines += text + "\n";
  }
  const auto file = dir.write("texts.jsonl", lines);
  // The sort key puts integers before strings; latin-1 turns each character back into its one
  // byte, so strings compare by byte. A failed assert gives a nonzero exit code.
  const char* check = R"(
import json, sys
def order(k):
    return (0, int(k[2:]), b'') if k.startswith('i:') else (1, 0, k[2:].encode('latin-1'))
def walk(o):
    keys = list(o.keys())
    assert keys == sorted(keys, key=order), keys
    for v in o.values():
        if isinstance(v, dict): walk(v)
        else: assert isinstance(v, (bool, int, str)) and not isinstance(v, float), v
n = 0
for line in open(sys.argv[1], encoding='ascii'):
    walk(json.loads(line)); n += 1
print(n)
)";
  const auto out = vlk::testing::run("python3 -c " + vlk::testing::shell_quote(check) + " " + file.string());
  EXPECT_EQ(out.exit_code, 0);
  // One line per seed: the count proves that the script walked all 40 texts.
  EXPECT_EQ(out.out, "40\n");
}

}  // namespace
}  // namespace vlk::scripting
