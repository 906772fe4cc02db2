// The instruction budget over the library calls a loop can make: every call whose work the count
// hook does not see is charged a count, so that a loop of it either finishes within the budget
// or is ended by the budget after few enough calls, and the same in every run.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include <lauxlib.h>
#include <lua.h>

#include "sandbox_kit.hpp"

namespace vlk::scripting {
namespace {

constexpr std::uint64_t kBudget = 1000000;
// A row that finishes runs this many loops; a charged row's loop would run a loop per instruction
// of the budget, so that only the budget ends it.
constexpr int kFinishingLoops = 20000;
constexpr int kChargedLoops = 1000000;
// The instructions every loop counts at least besides its call: the call, storing LOOPS and the
// loop's step.
constexpr std::uint64_t kLoopInstructions = 3;
constexpr std::uint64_t kHookInterval = 1000;

struct BudgetRow {
  const char* name;
  const char* setup;  // runs once before the loop
  const char* body;   // runs once in every loop
  // What one loop is charged at least; 0 for a loop that finishes within the budget.
  std::uint64_t least_per_loop;
};

// One row per library call (or costly instruction) a loop can repeat.
const BudgetRow kRows[] = {
    {"coroutine resume and yield", "local co = coroutine.create(function() while true do coroutine.yield() end end)",
     "coroutine.resume(co)", 1000},
    {"coroutine wrap call", "local f = coroutine.wrap(function() while true do coroutine.yield() end end)", "f()",
     1000},
    {"coroutine yield under 20 pcalls",
     "local function deep(n) if n == 0 then coroutine.yield() else pcall(deep, n - 1) end end "
     "local co = coroutine.create(function() while true do deep(20) end end)",
     "coroutine.resume(co)", 1000 + 19 * 500},
    {"error under 20 pcalls in a coroutine",
     "local function deep(n) if n == 0 then error('x') else pcall(deep, n - 1) end end "
     "local co = coroutine.create(function() while true do pcall(deep, 20) coroutine.yield() end end)",
     "coroutine.resume(co)", 1000 + 1000 + 19 * 500},
    {"coroutine resume of a dead one", "local co = coroutine.create(function() end) coroutine.resume(co)",
     "coroutine.resume(co)", 500},
    {"coroutine.create", "local g = function() end", "coroutine.create(g)", 400},
    {"coroutine.wrap", "local g = function() end", "coroutine.wrap(g)", 400},
    {"coroutine.close", "local g = function() end", "coroutine.close(coroutine.create(g))", 400},
    {"coroutine.status", "local co = coroutine.create(function() end)", "coroutine.status(co)", 0},
    {"pcall", "local g = function() end", "pcall(g)", 0},
    {"pcall of error", "", "pcall(error, 'x')", 1000},
    {"pcall of a runtime error", "", "pcall(missing)", 1000},
    {"xpcall of error", "local h = function(m) return m end", "xpcall(error, h, 'x')", 1000},
    {"tostring of a float", "local x = 0.1", "tostring(x)", 30},
    {"tostring of a table", "local t = {}", "tostring(t)", 30},
    {"tonumber of a string", "", "tonumber('12345.5')", 8},
    {"string.format", "local x = 1 / 3", "string.format('%.3f', x)", 50},
    {"string.format of a long precision", "local x = 1 / 3", "string.format('%.99f', x)", 50 + 49},
    {"string.rep", "", "string.rep('x', 10)", 16},
    {"table.concat", "local t = {'a', 'b', 'c'}", "table.concat(t)", 16 + 3},
    {"table.insert and remove", "local t = {1, 2, 3}", "table.insert(t, 1) table.remove(t)", 6},
    {"table.sort", "local t = {5, 3, 1, 4, 2}", "table.sort(t)", 15},
    {"table.unpack", "local t = {1, 2, 3}", "table.unpack(t)", 3},
    {"utf8.char", "", "utf8.char(228, 8364)", 16},
    {"utf8.len", "", "utf8.len('abc')", 8},
    {"getmetatable", "local t = setmetatable({}, {})", "getmetatable(t)", 6},
    {"string.sub", "local s = 'abcdef'", "string.sub(s, 2, 4)", 0},
    {"string.find", "local find, s = string.find, 'abcdef'", "find(s, 'cd', 1, true)", 0},
    {"select", "", "select('#', 1, 2, 3)", 0},
};

struct RowRun {
  CallResult result;
  lua_Integer loops = 0;  // the loops that finished
};

RowRun run_row(const BudgetRow& row) {
  Limits limits;
  limits.instruction_budget = kBudget;
  Sandbox sandbox(testkit::config(Context::sim, limits));
  const int loops = row.least_per_loop == 0 ? kFinishingLoops : kChargedLoops;
  const std::string script = std::string("LOOPS = 0 ") + row.setup + " for i = 1, " + std::to_string(loops) + " do " +
                             row.body + " LOOPS = i end";
  RowRun run;
  run.result = sandbox.run("main.lua", script);
  lua_State* L = sandbox.lua();
  lua_getglobal(L, "LOOPS");
  run.loops = lua_tointeger(L, -1);
  lua_pop(L, 1);
  return run;
}

TEST(BudgetCharges, EveryLibraryLoopFinishesOrIsEndedByItsCharge) {
  for (const BudgetRow& row : kRows) {
    const RowRun first = run_row(row);
    const RowRun second = run_row(row);
    if (row.least_per_loop == 0) {
      EXPECT_EQ(first.result.outcome, Outcome::ok) << row.name << ": " << first.result.message;
      EXPECT_EQ(first.loops, kFinishingLoops) << row.name;
      EXPECT_LE(first.result.charged, kBudget) << row.name;
    } else {
      EXPECT_EQ(first.result.outcome, Outcome::budget_exceeded) << row.name << ": " << first.result.message;
      EXPECT_GT(first.loops, 0) << row.name;
      // The charge exists: the loops done are paid for at the row's least charge each besides
      // their own instructions. An error's charge is compared at the next count hook, up to an
      // interval of the hook later.
      EXPECT_LE(static_cast<std::uint64_t>(first.loops),
                (kBudget + kHookInterval + row.least_per_loop) / (row.least_per_loop + kLoopInstructions))
          << row.name;
    }
    EXPECT_EQ(second.result.outcome, first.result.outcome) << row.name;
    EXPECT_EQ(second.loops, first.loops) << row.name;
    EXPECT_EQ(second.result.instructions, first.result.instructions) << row.name;
    EXPECT_EQ(second.result.charged, first.result.charged) << row.name;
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

}  // namespace
}  // namespace vlk::scripting
