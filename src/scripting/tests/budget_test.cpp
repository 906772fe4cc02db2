// The instruction budget over the functions a script gets: every call is charged for what it does
// (the call and its arguments, the bytes it scans or writes, the table slots it passes over, the
// lines it logs), so that a loop of it on a small or on the largest argument is ended by the budget
// after few enough calls, and the same in every run; and the exact charge of each charged call.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include <lauxlib.h>
#include <lua.h>

#include "api_bind.hpp"
#include "sandbox_kit.hpp"

namespace vlk::scripting {
namespace {

using detail::ModState;

constexpr std::uint64_t kBudget = Limits{}.instruction_budget;
// The instructions every loop counts at least besides its call: the call, storing LOOPS and the
// loop's step.
constexpr std::uint64_t kLoopInstructions = 3;
constexpr std::uint64_t kHookInterval = 1000;
constexpr std::uint64_t kMiB = 1048576;

// A mod whose main script has run `setup` (its globals are the arguments of the rows), with a
// sandbox of the default limits.
std::unique_ptr<ModState> bound_mod(const std::string& setup) {
  auto m = std::make_unique<ModState>();
  m->info.id = "m";
  m->info.version = "1.0.0";
  m->info.source = [setup](std::string_view path) -> std::optional<std::string> {
    if (path == "main.lua") return setup;
    return std::nullopt;
  };
  m->info.text = [](std::string_view key) -> std::optional<std::string> {
    if (key == "k") return std::string("%1");
    return std::nullopt;
  };
  if (!detail::bind_mod(*m, {}, {}).ok()) return nullptr;
  const CallResult main = detail::run_main(*m, "main.lua");
  if (!main.ok()) {
    ADD_FAILURE() << setup << ": " << main.message;
    return nullptr;
  }
  return m;
}

struct BudgetRow {
  const char* name;
  const char* setup;  // the main script: makes the row's arguments as globals
  const char* body;   // runs in every loop
  // What one loop is charged at least, from the charges of its calls.
  std::uint64_t least_per_loop;
};

// The large arguments: strings of the largest size a sandbox allows, tables of 2^18 slots and
// argument lists of 100,000 values (made within the main script's budget).
#define DIGITS "D = string.rep('7', 1048576) "
#define TEXT "S = string.rep('a', 1048576) "
#define WIDE "W = string.rep('\\u{e4}', 524288) "
#define EMPTIED "E = {} for i = 1, 262144 do E[i] = i end for i = 1, 262144 do E[i] = nil end "
#define ARGS "A = {} for i = 1, 100000 do A[i] = i end "

// One row per function (or instruction with work of its own) on a small argument, and on the
// largest one where its work grows with the argument.
const BudgetRow kRows[] = {
    {"type", "", "type(i)", 9},  // a call and its argument
    {"select", "", "select('#', 1, 2, 3)", 12},
    {"math.floor", "", "math.floor(1.5)", 9},
    {"next", "T = {a = 1}", "next(T)", 10},
    {"pairs loop", "T = {a = 1, b = 2}", "for k in pairs(T) do end", 9 + 3 * 10},
    {"ipairs loop", "T = {1, 2}", "for k in ipairs(T) do end", 9 + 3 * 10},
    {"pcall", "G = function() end", "pcall(G)", 9 + 64},
    {"pcall of error", "", "pcall(error, 'x')", 10 + 64 + 9 + 1000},
    {"tostring of a float", "", "tostring(0.1)", 9 + 30 + 128},
    {"tonumber of a string", "", "tonumber('12345.5')", 9 + 8 + 7},
    {"a string made a number in arithmetic", "N = '10'", "local x = N + 1", 10 + 2},
    {"a float made a string in a concatenation", "X = 0.5", "local s = X .. ''", 128},
    {"print", "", "print('x')", 1000 + 16 + 2},
    {"string.format of the widest float", "", "string.format('%99.99f', 1e308)", 10 + 10 + 1 + 40 + 99 + 307 * 16},
    {"string.format %q", "", "string.format('%q', 'a\\0b')", 10 + 10 + 40 + 3 + 24},
    {"string.pack of a 16-byte integer", "", "string.pack('i16', 1)", 10 + 6 + 16},
    {"utf8.char", "", "utf8.char(228, 8364)", 10 + 2 * 64},
    {"table.concat", "T = {'a', 'b', 'c'}", "table.concat(T)", 9 + 3 * 4 + 16},
    {"coroutine resume and yield", "C = coroutine.create(function() while true do coroutine.yield() end end)",
     "coroutine.resume(C)", 9 + 500 + 8 + 500},
    {"coroutine yield under 20 pcalls",
     "local function deep(n) if n == 0 then coroutine.yield() else pcall(deep, n - 1) end end "
     "C = coroutine.create(function() while true do deep(20) end end)",
     "coroutine.resume(C)", 9 + 500 + 8 + 500 + 19 * 500 + 20 * 74},
    {"vlk.log.info", "", "vlk.log.info('x')", 21 + 1000 + 16 + 2},
    {"vlk.text", "", "vlk.text('k', 'v')", 22 + 100},
    // the largest arguments
    {"tonumber of 1 MiB of digits", DIGITS, "tonumber(D)", 9 + 8 + kMiB},
    {"tonumber in base 36 of 1 MiB", DIGITS, "tonumber(D, 36)", 10 + 8 + kMiB},
    {"1 MiB of digits made a number in arithmetic", DIGITS, "local x = D + 0", 10 + kMiB},
    {"1 MiB of digits as the limit of a for loop", DIGITS, "for k = 1, D do break end", kMiB},
    {"math.floor of 1 MiB of digits", DIGITS, "math.floor(D)", 9 + kMiB},
    {"next over 2^18 emptied slots", EMPTIED, "next(E)", 9 + 262144},
    {"pairs over 2^18 emptied slots", EMPTIED, "for k in pairs(E) do end", 9 + 10 + 262144},
    {"print of 1 MiB", TEXT, "print(S)", 1000 + 16 + 2 * 4096},
    {"utf8.len of 1 MiB", TEXT, "utf8.len(S)", 9 + kMiB},
    {"utf8.codes over 2^19 characters", WIDE, "for p, c in utf8.codes(W) do end", 524288 * 10},
    {"utf8.offset over 2^19 characters", WIDE, "utf8.offset(W, 524288)", 10 + kMiB - 2},
    {"string.format %q of 2^18 control bytes", "Z = string.rep('\\0', 262144)", "string.format('%q', Z)", 262144 * 25},
    {"string.format %.20s of 1 MiB", TEXT, "string.format('%.20s', S)", 10 + kMiB},
    {"string.byte of 2^17 bytes", TEXT, "string.byte(S, 1, 131072)", 11 + 131072},
    {"string.unpack of a 'z' over 1 MiB", "Z = string.rep('a', 1048575) .. '\\0'", "string.unpack('z', Z)",
     10 + 2 * kMiB},
    {"string.find plain over 1 MiB", TEXT, "string.find(S, 'b', 1, true)", 12 + kMiB / 4},
    {"string.match of a lazy pattern over 1000 bytes", "L = string.rep('a', 1000)", "string.match(L, '(.-)b')",
     4 * 1000 * 1001 / 2},  // every start, and at each every end, is a step
    {"table.concat of 2^18 elements", "T = {} for i = 1, 262144 do T[i] = 'w' end", "table.concat(T)",
     9 + 4 * 262144 + 16},
    {"table.sort of 2^16 elements", "T = {} for i = 1, 65536 do T[i] = (i * 7919) % 65521 end", "table.sort(T)",
     9 + 8 * 65536 * 17},
    {"select over 100,000 arguments", ARGS, "select('#', table.unpack(A))", 9 + 100000 + 8 + 100001},
    {"vlk.log.info of 1 MiB", TEXT, "vlk.log.info(S)", 21 + kMiB / 4 + 1000 + 16 + 2 * 4096},
    {"vlk.rules.get of a 1 MiB key", TEXT, "pcall(vlk.rules.get, S)", 10 + 64 + 21 + kMiB / 4 + 1000},
};

struct RowRun {
  CallResult result;
  lua_Integer loops = 0;  // the loops that finished
};

RowRun run_row(const BudgetRow& row) {
  RowRun run;
  const auto m = bound_mod(row.setup);
  if (m == nullptr) return run;
  const std::string loop = std::string("LOOPS = 0 for i = 1, 100000000 do ") + row.body + " LOOPS = i end";
  run.result = m->box->run("loop.lua", loop);
  lua_State* L = m->box->lua();
  lua_getglobal(L, "LOOPS");
  run.loops = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return run;
}

TEST(BudgetCharges, EveryLoopOfACallIsEndedByItsCharges) {
  for (const BudgetRow& row : kRows) {
    SCOPED_TRACE(row.name);
    const RowRun first = run_row(row);
    const RowRun second = run_row(row);
    EXPECT_EQ(first.result.outcome, Outcome::budget_exceeded) << first.result.message;
    EXPECT_GT(first.loops, 0);
    // The loops done are paid for at the row's least charge each besides their own instructions.
    // A charge of the virtual machine's own work is compared with the budget at once; one for long
    // strings compared at the next count hook, up to an interval of the hook later.
    EXPECT_LE(static_cast<std::uint64_t>(first.loops),
              (kBudget + kHookInterval + row.least_per_loop) / (row.least_per_loop + kLoopInstructions));
    EXPECT_EQ(second.result.outcome, first.result.outcome);
    EXPECT_EQ(second.loops, first.loops);
    EXPECT_EQ(second.result.instructions, first.result.instructions);
    EXPECT_EQ(second.result.charged, first.result.charged);
  }
}

// The charge of each charged call, switch, unwound level and conversion: a change of a charge
// fails here, and comes with a new kBudgetCharging, since a recorded game whose scripts ran near
// their budget may run otherwise under it. Each chunk runs fewer instructions than the count hook's
// interval, so that what a call is charged besides its allocations is its charges alone.
struct PinnedCharge {
  const char* chunk;
  std::uint64_t charge;  // the call's charge without its allocations
};

const PinnedCharge kPinned[] = {
    {"type(1)", 9},  // a call and its argument
    {"select('#', 1, 2)", 11},
    {"math.max(1, 2, 3)", 11},
    {"rawget(T, 1)", 10},
    {"next(T)", 10},  // and each slot it looks at
    {"next({})", 11},
    {"for k in pairs(T) do end", 9 + 11 + 11 + 12},  // pairs, next to each entry, next to the end
    {"for k in ipairs(T) do end", 9 + 3 * 10},       // ipairs, each step
    {"pcall(type, 1)", 10 + 64 + 9},                 // a protected call
    {"pcall(error, 'x')", 10 + 64 + 9 + 1000},       // and an error
    {"getmetatable(T)", 9 + 6},
    {"tostring(T)", 9 + 30},
    {"tostring(5)", 9 + 30 + 16},     // an integer's text
    {"tostring(0.5)", 9 + 30 + 128},  // a float's text
    {"local s = 0.5 .. ''", 128},
    {"tonumber('123')", 9 + 8 + 3},  // and each byte of the string
    {"local x = '12' + 1", 10 + 2},  // the string's arithmetic and its bytes
    {"for i = 1, '3' do end", 1},    // a for loop's string
    {"math.floor('1.5')", 9 + 3},
    {"string.format('%5.2f', 1.5)", 10 + 10 + 1 + 40 + 3},
    {"string.format('%q', 'a\\0')", 10 + 10 + 40 + 2 + 24},
    {"string.format('%.1f', 1e100)", 10 + 10 + 1 + 40 + 99 * 16},  // the exponent's 99 digits
    {"string.rep('ab', 3)", 10 + 16},
    {"string.byte('abc', 1, 3)", 11 + 3},
    {"string.find('abc', 'b')", 10 + 1 + 2 * 4},     // the scan, each candidate's step
    {"string.match('abc', '%a+')", 10 + 1 + 4 * 4},  // each step: the start, two expanded, the end
    {"string.pack('i16', 1)", 10 + 6 + 16},          // the format's bytes, the bytes written
    {"string.unpack('i2', 'ab')", 10 + 4 + 2 + 2},   // the values and the bytes read
    {"table.concat({'a', 'b'})", 9 + 2 * 4 + 16},
    {"table.insert(T, 3)", 10 + 2 * 2},  // each element it may shift
    {"table.move(T, 1, 2, 3)", 12 + 2 * 2},
    {"table.unpack(T)", 9 + 2},
    {"table.sort({3, 1, 2})", 9 + 8 * 3 * 2},
    {"table.create(5, 2)", 10 + 7},
    {"utf8.char(228, 8364)", 10 + 2 * 64},
    {"utf8.len('abc')", 9 + 3},
    {"utf8.offset('abc', 3)", 10 + 2},
    {"for p, c in utf8.codes('ab') do end", 9 + 3 * 10},
    {"print('x')", 1000 + 16 + 2},  // a log line, each argument, each byte
    {"coroutine.resume(coroutine.create(function() coroutine.yield() end))", 9 + 9 + 500 + 8 + 500},
    {"coroutine.wrap(function() coroutine.yield() end)()", 9 + 8 + 500 + 8 + 500},
    {"coroutine.wrap(function() pcall(pcall, coroutine.yield) end)()",
     9 + 8 + 500 + 74 + 73 + 8 + 500 + 500},    // a yield through two calls: one level past the first
    {"vlk.log.info('x')", 21 + 1000 + 16 + 2},  // a vlk call and its argument, a log line
    {"vlk.text('k', 'v')", 22 + 100},           // and a text resolved
    {"pcall(vlk.rules.get, 'abcdefgh')", 10 + 64 + 21 + 2 + 1000},  // and each 4 bytes of a string
};

TEST(BudgetCharges, EachChargeIsPinned) {
  EXPECT_EQ(kBudgetCharging, 4) << "the pinned charges are those of the charging 4; a changed charge moves "
                                   "kBudgetCharging, and these pins with it";
  const auto m = bound_mod("T = {1, 2}");
  ASSERT_NE(m, nullptr);
  for (const PinnedCharge& pin : kPinned) {
    SCOPED_TRACE(pin.chunk);
    m->box->run("reset.lua", "T = {1, 2}");
    const auto e = testkit::eval(*m->box, pin.chunk);
    ASSERT_TRUE(e.result.ok()) << e.result.message;
    EXPECT_EQ(e.result.counted, 0U);
    EXPECT_EQ(e.result.charged - e.result.allocated / 2, pin.charge);
  }
}

// The charged coroutine functions behave as the stock ones: values pass both ways, a wrapped
// coroutine's error names the line of its caller, and a yield inside pcall still works.
TEST(BudgetCharges, ChargedCoroutinesKeepTheirResults) {
  using testkit::eval;
  EXPECT_EQ(eval("local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end) "
                 "local _, x = coroutine.resume(co, 1) local _, y = coroutine.resume(co, 10) "
                 "return x .. ' ' .. y .. ' ' .. coroutine.status(co)")
                .text,
            "2 20 dead");
  EXPECT_EQ(eval("local f = coroutine.wrap(function(a) while true do a = coroutine.yield(a * 3) end end) "
                 "return f(2) + f(5)")
                .text,
            "21");
  const auto failed = eval("local f = coroutine.wrap(function() error('boom') end)\nreturn f()");
  EXPECT_EQ(failed.result.outcome, Outcome::error);
  EXPECT_EQ(failed.result.message, "eval:2: eval:1: boom");
  EXPECT_EQ(eval("local f = coroutine.wrap(function() return pcall(coroutine.yield, 4) end) return f()").text, "4");
  const auto dead = eval("local f = coroutine.wrap(function() end) f() return f()");
  EXPECT_EQ(dead.result.message, "eval:1: cannot resume dead coroutine");
}

// The guarded library functions behave as the stock ones: next, pairs and ipairs iterate as
// before (pairs gives the global next and honours __pairs), the arithmetic of strings converts
// them, and an argument error names the function as the script called it.
TEST(BudgetCharges, GuardedFunctionsKeepTheirResults) {
  using testkit::eval;
  EXPECT_EQ(eval("local t = {10, 20, x = 30} local n = 0 for k, v in pairs(t) do n = n + v end "
                 "local m = 0 for i, v in ipairs(t) do m = m + i * v end return n .. ' ' .. m .. ' ' .. "
                 "tostring(select(1, pairs(t)) == next) .. ' ' .. tostring(next({}))")
                .text,
            "60 50 true nil");
  EXPECT_EQ(eval("local t = setmetatable({}, {__pairs = function() return function(_, k) if not k then return 1, 'a' "
                 "end end, nil, nil end}) local s = '' for k, v in pairs(t) do s = s .. k .. v end return s")
                .text,
            "1a");
  EXPECT_EQ(eval("return ('10' + 1) .. ' ' .. ('3' * '4') .. ' ' .. -'2' .. ' ' .. ('7' // 2)").text, "11 12 -2 3");
  EXPECT_EQ(eval("return '10' + {}").result.message, "eval:1: attempt to add a 'string' with a 'table'");
  EXPECT_NE(eval("return string.rep()").result.message.find("bad argument #1 to 'rep'"), std::string::npos);
  EXPECT_NE(eval("return math.floor('x')").result.message.find("bad argument #1 to 'floor'"), std::string::npos);
  EXPECT_NE(eval("return string.unpack('z', 'ab')").result.message.find("bad argument #2 to 'unpack'"),
            std::string::npos);
  EXPECT_EQ(eval("return utf8.offset('a\\u{e4}b', 3) .. ' ' .. select(2, utf8.offset('a\\u{e4}b', 2))").text, "4 3");
  EXPECT_EQ(eval("return string.unpack('i2z', string.pack('i2z', 7, 'ab'))").text, "7");
  EXPECT_EQ(eval("return math.random(1, 1)", Context::ui).text, "1");
}

}  // namespace
}  // namespace vlk::scripting
