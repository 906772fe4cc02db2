// The patch points of the program's Lua build: integer-only powers, fixed texts of non-finite
// floats, no weak tables, metered pattern matching, and no change to what finite scripts compute.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <vlk/testing/support.hpp>

#include "sandbox_kit.hpp"

namespace vlk::scripting {
namespace {

using testkit::eval;

constexpr std::string_view kPowError =
    "exponent must be an integer in the mod sandbox (got 0.5); use math.sqrt for roots";

TEST(LuaPower, IntegralExponentsMultiplyAndOthersFail) {
  struct Case {
    const char* chunk;
    const char* value;
  };
  const Case cases[] = {
      {"return 2 ^ 2", "4.0"},           {"local e = 2 return 2 ^ e", "4.0"},
      {"local e = -2 return 2 ^ e", "0.25"}, {"return (0/0) ^ 0", "1.0"},
      {"local b, e = 10, 400 return b ^ e", "inf"}, {"return 3 ^ 5", "243.0"},
      {"local b = 1.1 return b ^ 3 == 1.1 * 1.1 * 1.1", "true"}, {"return math.sqrt(2)", "1.4142135623730951"},
  };
  for (const Case& c : cases) {
    const auto e = eval(c.chunk);
    EXPECT_TRUE(e.result.ok()) << c.chunk << ": " << e.result.message;
    EXPECT_EQ(e.text, c.value) << c.chunk;
  }
  // Folded while the chunk is loaded, and at run time with a register or a constant operand.
  for (const char* chunk : {"return 2 ^ 0.5", "local e = 0.5 return 2 ^ e", "local b = 2 return b ^ 0.5"}) {
    const auto e = eval(chunk);
    EXPECT_EQ(e.result.outcome, Outcome::error) << chunk;
    EXPECT_NE(e.result.message.find(kPowError), std::string::npos) << chunk << ": " << e.result.message;
  }
  const auto runtime = eval("local e = 0.5\nreturn 2 ^ e");
  EXPECT_EQ(runtime.result.message.rfind("eval:2: exponent must be", 0), 0U) << runtime.result.message;
  for (const char* chunk : {"local e = 2 ^ 63 return 1 ^ e", "local e = 1/0 return 2 ^ e", "local e = 0/0 return 2 ^ e"}) {
    EXPECT_EQ(eval(chunk).result.outcome, Outcome::error) << chunk;
  }
  EXPECT_EQ(eval("local e = 2 ^ 62 return 1 ^ e").text, "1.0");
}

// A power of two constants is folded while the script loads: a refused exponent fails the load
// as a syntax error does, with the file's name and the line of the exponent in front, in the main
// script and in a module that it requires.
TEST(LuaPower, FoldedRefusalNamesTheFileAndLine) {
  testkit::Files files;
  files.files["scripts/util.lua"] = "local M = {}\n\nM.root = 2 ^ 0.5\nreturn M\n";
  Limits limits;
  limits.max_errors = 100;
  SandboxConfig config = testkit::config(Context::sim, limits);
  config.source = files.source();
  Sandbox sandbox(config);
  struct Case {
    const char* source;
    const char* place;
  };
  const Case cases[] = {
      {"local a = 1\nlocal b = 2 ^ 0.5\n", "scripts/main.lua:2: "},
      {"local b = (2 ^\n\n  0.5)\n", "scripts/main.lua:3: "},
      {"local function never() return 10 ^ 0.5 end\n", "scripts/main.lua:1: "},
      {"local u = require('util')\n", "scripts/util.lua:3: "},
  };
  for (const Case& c : cases) {
    const CallResult result = sandbox.run("scripts/main.lua", c.source);
    EXPECT_EQ(result.outcome, Outcome::error) << c.source;
    EXPECT_EQ(result.message, std::string(c.place) + std::string(kPowError)) << c.source;
  }
  // A syntax error names the file and line alike.
  EXPECT_EQ(sandbox.run("scripts/main.lua", "local a = 1\nlocal = 2\n").message,
            "scripts/main.lua:2: <name> expected near '='");
  EXPECT_TRUE(sandbox.run("scripts/main.lua", "local b = 2 ^ 3 .. ''\nassert(b == '8.0')\n").ok());
}

TEST(LuaNonFinite, PrintsTheSameTextEverywhere) {
  const auto e = eval("return table.concat({tostring(0/0), tostring(-(0/0)), tostring(1/0), tostring(-1/0), "
                      "string.format('%s', 1/0), 1/0 .. ''}, ' ')");
  ASSERT_TRUE(e.result.ok()) << e.result.message;
  EXPECT_EQ(e.text, "nan nan inf -inf inf inf");
  EXPECT_EQ(eval("return 1e300 * 1e10 > 0").text, "true");
  EXPECT_EQ(eval("return tostring(-0.0) .. ' ' .. tostring(1e100) .. ' ' .. tostring(0.1)").text, "-0.0 1e+100 0.1");
}

TEST(LuaWeakTables, ModeHasNoEffect) {
  Sandbox sandbox(testkit::config(Context::ui));
  const auto setup = eval(sandbox,
                          "local mt = {} T = setmetatable({}, mt) mt.__mode = 'kv' "
                          "for i = 1, 100 do T[{}] = {} end T.x = {} return 0");
  ASSERT_TRUE(setup.result.ok()) << setup.result.message;
  lua_gc(sandbox.lua(), LUA_GCCOLLECT);
  lua_gc(sandbox.lua(), LUA_GCCOLLECT);
  const auto count = eval(sandbox, "local n = 0 for _ in pairs(T) do n = n + 1 end return n");
  EXPECT_EQ(count.text, "101");
}

TEST(LuaStringHash, PairsOrderIsTheSameInEveryState) {
  const char* chunk =
      "local t = {} for i = 1, 200 do t['key' .. i] = i end "
      "local out = {} for k in pairs(t) do out[#out + 1] = k end return table.concat(out, ',')";
  const auto first = eval(chunk);
  const auto second = eval(chunk, Context::ui);
  ASSERT_TRUE(first.result.ok()) << first.result.message;
  EXPECT_EQ(first.text, second.text);
}

TEST(LuaMatchSteps, BalancedMatchChargesItsLength) {
  Sandbox sandbox(testkit::config());
  ASSERT_TRUE(eval(sandbox, "S = '(' .. string.rep('x', 99998) .. ')' return #S").result.ok());
  const auto find = eval(sandbox, "return (string.find(S, '%b()'))");
  ASSERT_TRUE(find.result.ok()) << find.result.message;
  EXPECT_EQ(find.text, "1");
  // (100000 + 4) / 4 for the guarded scan, 4 for each of the 99999 steps of the balance and of a
  // few match steps, the call.
  EXPECT_GE(find.result.instructions, 425000U);
  EXPECT_LT(find.result.instructions, 425100U);
}

TEST(LuaCompareBytes, LongStringComparisonsAreCharged) {
  Sandbox sandbox(testkit::config());
  ASSERT_TRUE(eval(sandbox, "A = string.rep('x', 1000000) B = string.rep('x', 999999) .. 'y' return 0").result.ok());
  for (const char* chunk : {"return A == B", "return A < B", "return A >= B"}) {
    const auto e = eval(sandbox, chunk);
    ASSERT_TRUE(e.result.ok()) << chunk << ": " << e.result.message;
    EXPECT_GE(e.result.instructions, 62499U) << chunk;  // 999999 / 16 or 1000000 / 16
    EXPECT_LT(e.result.instructions, 62600U) << chunk;
  }
  EXPECT_LT(eval(sandbox, "return A == A").result.instructions, 100U);
  EXPECT_LT(eval(sandbox, "return ('x'):rep(1023) == ('x'):rep(1023)").result.instructions, 200U);
}

TEST(LuaCompareBytes, SameLongStringIsNotComparedByteByByte) {
  // A string compared with itself is equal at once. Were its bytes compared (uncharged, as the
  // same object), each loop would run a minute inside its budget; the 20 s hang guard of the
  // child process catches that.
  for (const char* loop : {"for i = 1, 1500000 do if s == s then n = n + 1 end end",
                           "for i = 1, 1500000 do if s ~= s then n = n + 1 end end",
                           "for i = 1, 1500000 do if rawequal(s, s) then n = n + 1 end end",
                           "for i = 1, 1500000 do n = n + t[s] end"}) {
    SCOPED_TRACE(loop);
    const auto child = vlk::testing::run_in_child(
        [loop] {
          Sandbox sandbox(testkit::config());
          if (!eval(sandbox, "s = string.rep('x', 1048000) t = {[s] = 1} n = 0 return 0").result.ok()) {
            throw std::runtime_error("set-up failed");
          }
          const auto e = eval(sandbox, std::string(loop) + " return n");
          std::fprintf(stderr, "outcome %d instructions %llu\n", static_cast<int>(e.result.outcome),
                       static_cast<unsigned long long>(e.result.instructions));
        },
        20);
    ASSERT_TRUE(child.exited) << (child.timed_out ? "timed out" : "crashed") << ": " << child.err;
    ASSERT_EQ(child.exit_code, 0) << child.err;
    unsigned outcome = 99;
    unsigned long long instructions = 0;
    ASSERT_EQ(std::sscanf(child.err.c_str(), "outcome %u instructions %llu", &outcome, &instructions), 2) << child.err;
    EXPECT_TRUE(outcome == static_cast<unsigned>(Outcome::ok) || outcome == static_cast<unsigned>(Outcome::budget_exceeded))
        << child.err;
    EXPECT_GE(instructions, 4500000U);  // three or more instructions a round, no comparison charges
    EXPECT_LE(instructions, Limits{}.instruction_budget + 1000);
  }
}

TEST(LuaMatchSteps, BackReferenceToAPositionCaptureChargesNothingExtra) {
  Sandbox sandbox(testkit::config());
  const auto e = eval(sandbox, "return string.find(string.rep('x', 1000), '()%1')");
  ASSERT_TRUE(e.result.ok()) << e.result.message;
  EXPECT_EQ(e.text, "nil");
  EXPECT_LT(e.result.instructions, 20000U);
}

TEST(LuaMatchSteps, BacktrackingPatternEndsOnTheBudget) {
  // Exponential backtracking inside one library call: every step is charged, so the call stops
  // as soon as the steps pass the budget, not when the search is done.
  const auto e = eval("return string.find(string.rep('a', 60), string.rep('a?', 60) .. string.rep('a', 60) .. 'b')");
  EXPECT_EQ(e.result.outcome, Outcome::budget_exceeded);
  const std::uint64_t budget = Limits{}.instruction_budget;
  EXPECT_GT(e.result.charged, budget);
  EXPECT_LE(e.result.charged, budget + 1000);
}

TEST(LuaMatchSteps, PlainFindChargesEveryCandidate) {
  Sandbox sandbox(testkit::config());
  ASSERT_TRUE(eval(sandbox, "S = string.rep('a', 200000) P = string.rep('a', 100000) .. 'b' return 0").result.ok());
  // 100001 candidates, each charged 100001 bytes: far beyond the budget of one call.
  const auto e = eval(sandbox, "return string.find(S, P, 1, true)");
  EXPECT_EQ(e.result.outcome, Outcome::budget_exceeded);
  Sandbox other(testkit::config());
  const auto found = eval(other, "return string.find('hello world', 'o w', 1, true)");
  EXPECT_EQ(found.text, "5");
}

// Scripts whose results must equal those of the unpatched interpreter of the same release.
const char* const kCorpus[] = {
    "print(string.format('%5.2f|%g|%q|%x|%5s|%-5d|%e', 3.14159, 1e20, 'a\\nb\"', 255, 'ab', 42, 12345.678))",
    "print(string.format('%.17g %.3f %g %g', 0.1, 2/3, 1e-5, 123456789012))",
    "print(('hello world from lua'):gsub('(%w+)', '<%1>'))",
    "print(('key = value, other = 2'):match('(%w+)%s*=%s*(%w+)'))",
    "for k, v in string.gmatch('a=1, b=2, c=3', '(%w+)=(%w+)') do print(k, v) end",
    "print(string.find('THE (quick) fox', '%((%a+)%)'), ('x'):rep(3, ','), ('abc'):reverse(), ('MiXeD'):lower())",
    "print(string.find('abc [tag] def', '[tag]', 1, true), string.find('aaa', 'a-', 2), ('%d'):format(-7))",
    "print(string.gsub('abc', '', '-'), string.gsub('hello', 'l+', function(s) return #s end))",
    "print(string.pack('<i4i8', 7, -1):byte(1, -1))",
    "print(string.unpack('<i2 I4 z', string.pack('<i2 I4 z', -3, 70000, 'zz')))",
    "print(1/3, 100 // 7, 7 % -3, -7 // 2, 2^10, 10 / 2, 3 | 5, 1 << 62, math.maxinteger + 0.0)",
    "print(tostring(1e15), tostring(1e16), 2^53, 0.1 + 0.2, -0.0, 123.0, 1e308 * 10 > 1)",
    "local t = {5, 2, 8, 1, 9, 3} table.sort(t) print(table.concat(t, ' ')) table.sort(t, function(a, b) return a > b end) "
    "print(table.concat(t, ' '))",
    "print(utf8.char(72, 228, 8364, 128512), utf8.len('h\\u{e4}\\u{20ac}'), utf8.codepoint('\\u{20ac}'))",
    "print(math.floor(-3.5), math.ceil(-3.5), math.fmod(7, 3), math.abs(-2), math.tointeger(3.0), math.huge, -math.huge)",
    "print(tonumber('0x1p4'), tonumber('  12  '), tonumber('1e2'), tonumber('1,5'), tonumber('z', 36), 'a' < 'B')",
    "print(select('#', table.unpack({1, 2, nil, 4}, 1, 4)), #'\\0\\1', ('%s|%s'):format(nil, true))",
};

std::string sandbox_prints(std::string_view script) {
  std::string out;
  SandboxConfig config = testkit::config(Context::ui);
  config.print = [&out](std::string_view text) {
    out += text;
    out += '\n';
  };
  Sandbox sandbox(std::move(config));
  const auto result = sandbox.run("corpus", script);
  EXPECT_TRUE(result.ok()) << script << ": " << result.message;
  return out;
}

TEST(LuaPatchPoints, FiniteScriptsMatchTheUnpatchedInterpreter) {
  for (const char* script : kCorpus) {
    const auto reference = vlk::testing::run(std::string(VLK_LUA_REFERENCE) + " -e " + vlk::testing::shell_quote(script));
    ASSERT_EQ(reference.exit_code, 0) << script;
    EXPECT_EQ(sandbox_prints(script), reference.out) << script;
  }
}

// The virtual machine counts for the budget where stock Lua's count hook would fire: every
// instruction of the call's thread, except the one that starts a vararg function. The unpatched
// interpreter counts the same bodies with a count hook of 1 (less the instructions of an empty
// chunk, which are the hook's own set-up and the chunk's return).
TEST(LuaCounting, CountsEveryInstructionAsAStockCountHookDoes) {
  const char* const bodies[] = {
      "local x = 0 for i = 1, 4321 do x = x + i end",
      "local function v(...) return select('#', ...) end local n = 0 for i = 1, 750 do n = n + v(i, i) end",
      "local t = setmetatable({}, {__index = function(_, k) return k * 2 end}) local s = 0 "
      "for i = 1, 900 do s = s + t[i] end",
      "local s = 0 for i = 1, 600 do local ok, e = pcall(function() if i % 3 == 0 then error('x') end return i end) "
      "if ok then s = s + e end end",
      "local s = 0 for i = 1, 1500 do s = s + #(('ab'):sub(1, i % 3)) end",
      "local function f(n) if n == 0 then return 0 end return f(n - 1) end for i = 1, 40 do f(50) end",
  };
  const auto reference_count = [](const std::string& body) {
    const std::string script = "local body = load(" + std::string("[==[") + body +
                               "]==]) local hits = 0 debug.sethook(function() hits = hits + 1 end, '', 1) body() "
                               "debug.sethook() print(hits)";
    const auto run = vlk::testing::run(std::string(VLK_LUA_REFERENCE) + " -e " + vlk::testing::shell_quote(script));
    EXPECT_EQ(run.exit_code, 0) << body;
    return std::stoull(run.out);
  };
  const unsigned long long empty = reference_count("");
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    const unsigned long long instructions = reference_count(body) - empty + 1;
    ASSERT_GT(instructions, 1000U);
    Sandbox sandbox(testkit::config());
    const auto result = sandbox.run("count.lua", body);
    ASSERT_TRUE(result.ok()) << result.message;
    EXPECT_EQ(result.counted, instructions / 1000 * 1000) << instructions << " instructions";
  }
}

}  // namespace
}  // namespace vlk::scripting
