// The library a mod script sees: what is absent, what differs between the contexts, and the
// charges and refusals of the guarded functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/testing/support.hpp>

#include "sandbox_kit.hpp"

namespace vlk::scripting {
namespace {

using testkit::eval;

TEST(SandboxLibrary, DangerousNamesAreAbsentInBothContexts) {
  for (const Context context : {Context::sim, Context::ui}) {
    const auto e = eval(
        "local names = {load, loadfile, dofile, collectgarbage, warn, io, os, debug, package, string.dump, "
        "unpack, module, setfenv, getfenv, newproxy, gcinfo, utf8.charpatt} "
        "local n = 0 for _ in pairs(names) do n = n + 1 end return n",
        context);
    EXPECT_EQ(e.text, "0") << to_string(context);
  }
}

TEST(SandboxLibrary, GlobalsAreExactlyTheKeptOnes) {
  const auto e = eval("local k = {} for name in pairs(_G) do k[#k + 1] = name end table.sort(k) return table.concat(k, ' ')");
  EXPECT_EQ(e.text,
            "_G _VERSION assert coroutine error getmetatable ipairs math next pairs pcall print rawequal rawget rawlen "
            "rawset require select setmetatable string table tonumber tostring type utf8 xpcall");
  EXPECT_EQ(eval("return _VERSION").text, "Lua 5.5");
}

TEST(SandboxLibrary, MathDependsOnTheContext) {
  const char* count = "local n = 0 for _ in pairs(math) do n = n + 1 end return n";
  EXPECT_EQ(eval(count, Context::sim).text, "14");
  EXPECT_EQ(eval(count, Context::ui).text, "29");
  EXPECT_EQ(eval("return type(math.sin)", Context::sim).text, "nil");
  EXPECT_EQ(eval("return type(math.sin)", Context::ui).text, "function");
  for (const Context context : {Context::sim, Context::ui}) {
    EXPECT_EQ(eval("return math.sqrt(16) + math.floor(2.5) + math.fmod(7, 4)", context).text, "9.0");
  }
}

TEST(SandboxLibrary, FormatRefusesNonFiniteFloatsInTheSimContext) {
  const auto nan = eval("return string.format('%d %.2f', 1, 0/0)", Context::sim);
  EXPECT_EQ(nan.result.outcome, Outcome::error);
  EXPECT_NE(nan.result.message.find("string.format: argument #3 is NaN or infinite (not allowed in the sim context)"),
            std::string::npos)
      << nan.result.message;
  EXPECT_NE(eval("return ('%5.1e'):format(1/0)").result.message.find("argument #2"), std::string::npos);
  EXPECT_NE(eval("return string.format('%d', 0/0)").result.message.find("no integer representation"),
            std::string::npos);
  EXPECT_EQ(eval("return string.format('%s %%f %g', 0/0, 1.5)").text, "nan %f 1.5");
  EXPECT_EQ(eval("return string.format('%.2f', 0/0)", Context::ui).text.find("nan") != std::string::npos, true);
  EXPECT_EQ(eval("return string.format('%5')").result.outcome, Outcome::error);
}

TEST(SandboxLibrary, FormatRefusesPlatformTextsAndObjectsShowNoAddressInTheSimContext) {
  struct Case {
    const char* chunk;
    char conversion;
  };
  for (const Case c : {Case{"return string.format('%a', 1.5)", 'a'}, Case{"return ('%10.3A'):format(0.1)", 'A'},
                       Case{"return string.format('%d %p', 1, {})", 'p'}}) {
    const auto e = eval(c.chunk, Context::sim);
    EXPECT_EQ(e.result.outcome, Outcome::error) << c.chunk;
    EXPECT_NE(e.result.message.find(std::string("string.format: conversion '%") + c.conversion +
                                    "' differs between platforms (not allowed in the sim context)"),
              std::string::npos)
        << e.result.message;
    EXPECT_TRUE(eval(c.chunk, Context::ui).result.ok()) << c.chunk;
  }
  // Objects are named by an id counted per state, never by an address.
  const auto text = eval(
      "local a, b = {}, {} local x = tostring(a):match('^table: 0x(%x+)$') local y = tostring(b):match('^table: 0x(%x+)$') "
      "return #x .. ' ' .. (tonumber(y, 16) - tonumber(x, 16)) .. ' ' .. tostring(print)");
  EXPECT_EQ(text.text, "8 1 function: builtin") << text.result.message;
}

TEST(SandboxLibrary, PackRefusesPlatformSizesInTheSimContext) {
  struct Case {
    const char* format;
    const char* refusal;  // empty: allowed
  };
  const Case cases[] = {
      {"i4", ""},
      {"!8i8", ""},
      {"l", "format option 'l' differs between platforms"},
      {"T", "format option 'T' differs between platforms"},
      {"<L", "format option 'L' differs"},
      {"!", "format option '!' without a size differs between platforms"},
      {"!xi4", "format option '!' without a size"},
  };
  for (const Case& c : cases) {
    const std::string chunk = std::string("return string.packsize('") + c.format + "')";
    const auto sim = eval(chunk, Context::sim);
    if (*c.refusal == '\0') {
      EXPECT_TRUE(sim.result.ok()) << c.format << ": " << sim.result.message;
    } else {
      EXPECT_NE(sim.result.message.find(c.refusal), std::string::npos) << c.format << ": " << sim.result.message;
      EXPECT_NE(sim.result.message.find("(not allowed in the sim context; use sized options such as i8, I4, !8)"),
                std::string::npos);
    }
    EXPECT_TRUE(eval(chunk, Context::ui).result.ok()) << c.format;
  }
  EXPECT_NE(eval("return string.pack('l', 1)").result.message.find("format option 'l'"), std::string::npos);
  EXPECT_NE(eval("return string.unpack('T', string.rep('\\0', 8))").result.message.find("format option 'T'"),
            std::string::npos);
}

TEST(SandboxLibrary, MetatablesOfStringsAndFinalizersAreOutOfReach) {
  EXPECT_EQ(eval("return getmetatable('')").text, "nil");
  EXPECT_EQ(eval("return getmetatable(setmetatable({}, {__metatable = 'locked'}))").text, "locked");
  EXPECT_NE(eval("return getmetatable()").result.message.find("bad argument #1 to 'getmetatable'"), std::string::npos);
  EXPECT_NE(eval("setmetatable({}, {__mode = 'k'})").result.message.find(
                "setmetatable: '__mode' is not allowed in mod scripts"),
            std::string::npos);
  // A __gc added after setmetatable is never registered as a finalizer.
  Sandbox sandbox(testkit::config(Context::ui));
  ASSERT_TRUE(eval(sandbox, "RAN = false local mt = {} setmetatable({}, mt) mt.__gc = function() RAN = true end return 0")
                  .result.ok());
  lua_gc(sandbox.lua(), LUA_GCCOLLECT);
  EXPECT_EQ(eval(sandbox, "return RAN").text, "false");
}

TEST(SandboxLibrary, XpcallHandlerRunsExceptDuringAnAbort) {
  EXPECT_EQ(eval("return select(2, xpcall(error, function(m) return 'handled ' .. m end, 'x', 0))").text,
            "handled x");
  EXPECT_NE(eval("return xpcall(print)").result.message.find("bad argument #2 to 'xpcall'"), std::string::npos);
  // The sandbox calls the stock xpcall without a continuation: no yield across it.
  const auto yield = eval(
      "local co = coroutine.create(function() return xpcall(coroutine.yield, function(m) return m end) end) "
      "local ok, ok2, e = coroutine.resume(co) return e");
  EXPECT_NE(yield.text.find("attempt to yield across a C-call boundary"), std::string::npos) << yield.text;
  EXPECT_EQ(eval("local co = coroutine.wrap(function() pcall(coroutine.yield, 5) end) return co()").text, "5");
}

TEST(SandboxLibrary, GuardsChargeTheirWork) {
  Sandbox sandbox(testkit::config());
  ASSERT_TRUE(eval(sandbox, "L = {} for i = 1, 1000 do L[i] = (i * 7919) % 1000 end "
                            "S = string.rep('a', 64000) return 0")
                  .result.ok());
  struct Case {
    const char* chunk;
    std::uint64_t at_least;
    std::uint64_t below;
  };
  const Case cases[] = {
      {"table.sort(L)", 80000, 80100},                           // 8 * 1000 * (9 + 1), the call
      {"local s = table.concat(L, ',', 1, 500)", 10000, 10300},  // 4 and an integer's text (16) each
      {"local a = {table.unpack(L, 1, 200)}", 200, 1000},
      {"string.byte(S, 1, -1)", 64000, 64100},  // one per position
      {"string.byte(S, -10)", 1, 1000},
      {"local t = table.create(5000, 100)", 5100, 5200},
      {"utf8.len(S)", 64000, 64100},                   // one per byte
      {"string.find(S, 'b', 1, true)", 16000, 16100},  // the scan; the plain search finds no candidate
  };
  for (const Case& c : cases) {
    const auto e = eval(sandbox, std::string(c.chunk) + " return 0");
    ASSERT_TRUE(e.result.ok()) << c.chunk << ": " << e.result.message;
    EXPECT_GE(e.result.instructions, c.at_least) << c.chunk;
    EXPECT_LT(e.result.instructions, c.below) << c.chunk;
  }
  const auto rep = eval("local s = string.rep('x', 2000000)");
  EXPECT_EQ(rep.result.outcome, Outcome::memory_exceeded);
  EXPECT_GE(rep.result.instructions, 125000U);
  EXPECT_EQ(eval("return string.rep('x', -1) .. string.rep('', 1 << 50)").text, "");
}

TEST(SandboxLibrary, ChargesThatExceedTheBudgetStopTheCallFirst) {
  Limits limits;
  limits.instruction_budget = 100000;
  EXPECT_EQ(eval("local t = table.create(200000)", Context::sim, limits).result.outcome, Outcome::budget_exceeded);
  EXPECT_EQ(eval("local t = {} t[#t + 1] = 1 table.move(t, 1, 1 << 40, 2)", Context::sim, limits).result.outcome,
            Outcome::budget_exceeded);
  EXPECT_EQ(eval("local s = string.rep('ab', 600000, ',')", Context::sim, limits).result.outcome,
            Outcome::budget_exceeded);
}

TEST(SandboxLibrary, GuardTurnsAStandardExceptionOfTheSourceIntoAnError) {
  SandboxConfig config = testkit::config();
  config.source = [](std::string_view) -> std::optional<std::string> { throw std::runtime_error(std::string(300, 'e')); };
  Sandbox sandbox(std::move(config));
  const auto e = sandbox.run("main.lua", "require('x')");
  EXPECT_EQ(e.outcome, Outcome::error);
  EXPECT_EQ(e.message, "main.lua:1: " + std::string(255, 'e'));
}

TEST(SandboxLibrary, PrintGoesToTheSinkOrTheModLog) {
  std::vector<std::string> printed;
  SandboxConfig config = testkit::config();
  config.print = [&](std::string_view text) { printed.emplace_back(text); };
  Sandbox sandbox(std::move(config));
  ASSERT_TRUE(sandbox.run("main.lua", "print(1, 'a', nil, 2.5) print()").ok());
  EXPECT_EQ(printed, (std::vector<std::string>{"1\ta\tnil\t2.5", ""}));

  const vlk::testing::LogCapture log;
  Sandbox logged(testkit::config(Context::ui, {}, "printer"));
  ASSERT_TRUE(logged.run("main.lua", "print('hi\\27[2J') print()").ok());
  EXPECT_EQ(log.count("print: hi\\x1b[2J"), 1U);
  EXPECT_EQ(log.count("print: "), 2U);
}

}  // namespace
}  // namespace vlk::scripting
