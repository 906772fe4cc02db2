// The sandbox: escapes that fail, limits that end calls, error counting, suspension and the
// handling of exceptions thrown by host code between Lua frames.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>

#include "lua_sol.hpp"
#include "sandbox_kit.hpp"

namespace vlk::scripting {
namespace {

using testkit::eval;

// Puts scripts and host callbacks through a sandbox and checks the outcome, message, charges, log
// lines and suspension that follow. Script errors are counted and suspend the sandbox at the
// third, while a broken budget or memory limit suspends it at once, even from inside pcall or a
// coroutine. A suspended sandbox skips later calls, so tests that provoke several failures either
// build a new sandbox for each or stay below the count. Globals live as long as the sandbox and
// carry state from one call to the next, whereas the instruction budget starts afresh with each
// call.
struct Escape {
  const char* name;
  // Run as the mod's main.lua, so the text is compiled and executed by the same call that reports
  // the outcome.
  const char* code;
  Outcome outcome;
  const char* message;  // a part of the message
  // The instruction budget of the row; 0 for the default. The rows that fill the memory cap
  // within one call need more than the default, which charges allocated memory too.
  std::uint64_t budget = 0;
};

// One row per attempt to reach outside the sandbox or to outlast its limits.
const Escape kEscapes[] = {
    {"io", "io.write('x')", Outcome::error, "attempt to index a nil value (global 'io')"},
    {"os", "os.exit(1)", Outcome::error, "attempt to index a nil value (global 'os')"},
    {"debug", "debug.sethook()", Outcome::error, "attempt to index a nil value (global 'debug')"},
    {"package.loadlib", "package.loadlib('libc.so.6', 'system')", Outcome::error,
     "attempt to index a nil value (global 'package')"},
    {"load", "load('return 1')()", Outcome::error, "attempt to call a nil value (global 'load')"},
    {"loadfile", "loadfile('/etc/passwd')", Outcome::error, "attempt to call a nil value (global 'loadfile')"},
    {"dofile", "dofile('/etc/passwd')", Outcome::error, "attempt to call a nil value (global 'dofile')"},
    {"collectgarbage", "collectgarbage('stop')", Outcome::error, "attempt to call a nil value (global 'collectgarbage')"},
    {"string.dump", "string.dump(print)", Outcome::error, "attempt to call a nil value (field 'dump')"},
    {"string metatable", "local mt = getmetatable('') mt.__index = nil", Outcome::error,
     "attempt to index a nil value (local 'mt')"},
    {"require path", "require('../x')", Outcome::error,
     "require: invalid module name '../x' (letters, digits, '_' and '.' only)"},
    {"require os", "require('os')", Outcome::error, "require: module 'os' not found (no file scripts/os.lua in this mod)"},
    {"__gc", "setmetatable({}, {__gc = function() end})", Outcome::error,
     "setmetatable: '__gc' is not allowed in mod scripts"},
    {"endless loop", "while true do end", Outcome::budget_exceeded, "instruction budget of 10000000 exceeded"},
    {"loop in pcall", "while true do pcall(function() while true do end end) end", Outcome::budget_exceeded,
     "instruction budget of 10000000 exceeded"},
    {"loop in xpcall",
     "local ok = xpcall(function() while true do end end, function(m) return 'caught' end) error('went on')",
     Outcome::budget_exceeded, "instruction budget of 10000000 exceeded"},
    {"loop in coroutine",
     "local co = coroutine.create(function() while true do end end) coroutine.resume(co) error('went on')",
     Outcome::budget_exceeded, "instruction budget of 10000000 exceeded"},
    {"loop in wrapped coroutine", "pcall(coroutine.wrap(function() while true do end end)) error('went on')",
     Outcome::budget_exceeded, "instruction budget of 10000000 exceeded"},
    {"backtracking pattern", "string.find(string.rep('a', 40), string.rep('a?', 40) .. string.rep('a', 40) .. 'b')",
     Outcome::budget_exceeded, "instruction budget of 10000000 exceeded"},
    {"growing tables", "local t = {} local i = 0 while true do i = i + 1 t[i] = {i, i, i, i, i, i, i, i} end",
     Outcome::memory_exceeded, "memory cap of 67108864 bytes exceeded", 1000000000},
    {"memory caught by pcall", "local t = {} while true do pcall(function() t[#t + 1] = table.create(10000) end) end",
     Outcome::memory_exceeded, "memory cap of 67108864 bytes exceeded", 1000000000},
    {"string building", "local t = {} for i = 1, 300000 do t[i] = 'k' .. i end", Outcome::budget_exceeded,
     "instruction budget of 10000000 exceeded"},
    {"growing tables in budget", "local t = {} local i = 0 while true do i = i + 1 t[i] = {i, i, i, i, i, i, i, i} end",
     Outcome::budget_exceeded, "instruction budget of 10000000 exceeded"},
    {"long string", "local s = string.rep('x', 1048577)", Outcome::memory_exceeded,
     "a string of 1048577 bytes was refused: at most 1048576 bytes per string"},
    {"huge string", "local s = string.rep('x', 1 << 40)", Outcome::memory_exceeded, "memory cap of 67108864 bytes exceeded"},
    {"concatenated string", "local s = string.rep('x', 1048576) .. 'y'", Outcome::memory_exceeded,
     "a string of 1048577 bytes was refused"},
    {"table error value", "error({})", Outcome::error, "(error object is a table value)"},
};

TEST(SandboxEscapes, EveryAttemptFailsAndIsRecorded) {
  for (const Escape& row : kEscapes) {
    const vlk::testing::LogCapture log;
    Limits limits;
    if (row.budget != 0) limits.instruction_budget = row.budget;
    // The sandbox is built per row because the rows that hit a limit leave theirs suspended, and a
    // shared one would skip the rows after them.
    Sandbox sandbox(testkit::config(Context::sim, limits, "escape"));
    const CallResult result = sandbox.run("main.lua", row.code);
    EXPECT_EQ(result.outcome, row.outcome) << row.name << ": " << result.message;
    EXPECT_NE(result.message.find(row.message), std::string::npos) << row.name << ": " << result.message;
    // Exactly one record per failure: a limit error that passes through several protected calls
    // inside the script must not be logged again on its way out.
    EXPECT_EQ(log.count("mod 'escape' 1.0.0 (sim) hook 'main.lua'"), 1U) << row.name;
    // A plain error is the first of three here and leaves the sandbox running; the budget and
    // memory outcomes need no count.
    const bool at_once = row.outcome != Outcome::error;
    EXPECT_EQ(sandbox.suspended(), at_once) << row.name;
    EXPECT_EQ(log.count("(suspended at once)"), at_once ? 1U : 0U) << row.name;
  }
}

TEST(SandboxEscapes, BytecodeIsRefused) {
  // The explicit length 6 keeps the trailing zero byte, which a plain C string would drop. The
  // leading escape byte is what makes Lua treat the chunk as binary.
  const std::string bytecode = std::string("\x1bLua\x55\x00", 6) + "rest";
  Sandbox sandbox(testkit::config());
  const CallResult result = sandbox.run("main.lua", bytecode);
  EXPECT_EQ(result.outcome, Outcome::error);
  EXPECT_NE(result.message.find("attempt to load a binary chunk (mode is 't')"), std::string::npos) << result.message;
}

TEST(SandboxEscapes, DeepRecursionEndsWithoutACrash) {
  // Each script nests by another route: plain Lua calls, an __index function, a gsub callback,
  // __tostring, a coroutine that calls its own wrapper, and a pattern with 250 open captures. They
  // strain different depth limits, so one passing says little about the others.
  const char* const scripts[] = {
      "local function f(n) return 1 + f(n + 1) end f(1)",
      "local t = setmetatable({}, {__index = function(t, k) return t[k .. 'x'] end}) return t.a",
      "local function f(s) return (string.gsub(s, '.', f)) end f('x')",
      "local function f() return tostring(setmetatable({}, {__tostring = f})) end f()",
      "local co co = coroutine.wrap(function() co() end) co()",
      "local s = string.rep('(', 300) .. 'x' .. string.rep(')', 300) string.find(s, string.rep('(', 250))",
  };
  for (const char* script : scripts) {
    Sandbox sandbox(testkit::config());
    const CallResult result = sandbox.run("main.lua", script);
    // Which limit ends the recursion first is left open. What counts is that the call comes back
    // with a failure instead of overflowing the native stack.
    EXPECT_TRUE(result.outcome == Outcome::error || result.outcome == Outcome::memory_exceeded ||
                result.outcome == Outcome::budget_exceeded)
        << script << ": " << to_string(result.outcome) << " " << result.message;
  }
}

TEST(SandboxLimits, BudgetIsComparedAtEveryCharge) {
  Limits limits;
  limits.instruction_budget = 5000;
  Sandbox sandbox(testkit::config(Context::sim, limits));
  // The bound is inclusive: a charge of 5000 against a budget of 5000 still succeeds. The callback
  // runs no Lua code, so the count is exactly what charge() added.
  const auto exact = sandbox.protect("exact", [](lua_State* L) { charge(L, 5000); });
  EXPECT_TRUE(exact.ok()) << exact.message;
  EXPECT_EQ(exact.instructions, 5000U);
  // 4000 + 1001 = 5001 is one over the budget, and the second charge raises the error by itself,
  // without any Lua instruction being executed in between.
  const auto over = sandbox.protect("over", [](lua_State* L) {
    charge(L, 4000);
    charge(L, 1001);
  });
  EXPECT_EQ(over.outcome, Outcome::budget_exceeded);
  EXPECT_EQ(over.message, "instruction budget of 5000 exceeded");
  EXPECT_TRUE(sandbox.suspended());
  EXPECT_EQ(sandbox.suspend_reason(), "instruction budget exceeded in 'over'");
}

// The budget charges what a call allocates, one instruction for every two bytes, apart from the
// instructions it counts: the same calls are charged the same in every run.
TEST(SandboxLimits, AllocatedMemoryIsChargedAgainstTheBudget) {
  Limits limits;
  // High enough that the scripts run to their end, so their full costs can be compared.
  limits.instruction_budget = 1000000000;
  const char* const build = "local t = {} for i = 1, 20000 do t[i] = 'k' .. i end";
  const auto first = eval(build, Context::sim, limits);
  const auto second = eval(build, Context::sim, limits);
  ASSERT_TRUE(first.result.ok()) << first.result.message;
  // 20000 strings at 24 bytes or more give a lower bound of 480000 bytes; the exact figure is left
  // open because it depends on the table's growth steps.
  EXPECT_GT(first.result.allocated, 20000U * 24U) << "every new string and the table's growth";
  EXPECT_EQ(second.result.allocated, first.result.allocated);
  EXPECT_EQ(second.result.instructions, first.result.instructions);
  const auto loop = eval("local x = 0 for i = 1, 20000 do x = x + i end", Context::sim, limits);
  EXPECT_LT(loop.result.allocated, 4096U) << "a loop over numbers allocates only its chunk";
  // No error is raised in this script, so the charge consists of these two parts alone. The
  // division is an integer one and drops an odd byte.
  EXPECT_EQ(first.result.charged, first.result.instructions + first.result.allocated / 2);

  // A budget that the instructions alone keep is exceeded with the memory's charge.
  limits.instruction_budget = first.result.instructions + first.result.allocated / 4;
  Sandbox sandbox(testkit::config(Context::sim, limits));
  const CallResult over = sandbox.run("main.lua", build);
  EXPECT_EQ(over.outcome, Outcome::budget_exceeded) << over.message;
  EXPECT_EQ(over.message, fmt::format("instruction budget of {} exceeded", limits.instruction_budget));
  ASSERT_EQ(sandbox.hook_costs().size(), 2U);  // the set-up, then main.lua
  EXPECT_EQ(sandbox.hook_costs()[1].hook, "main.lua");
  // The whole script executes fewer instructions than this limit, so the recorded cost can exceed
  // it only if it includes the charge for memory.
  EXPECT_GT(sandbox.hook_costs()[1].instructions, limits.instruction_budget);
}

// Every raised error is charged a fixed cost besides the instructions: unwinding to the catching
// call and building the error's message is work that a loop of failing protected calls would
// otherwise repeat almost for free until the budget ran out. The charge is the same in every run
// and leaves the instruction count as it is.
TEST(SandboxLimits, RaisedErrorsAreChargedAgainstTheBudget) {
  Limits limits;
  limits.instruction_budget = 1000000000;
  // Takes the instructions and the memory share off the total, leaving the charge for raised
  // errors. The fields are unsigned, so the result makes sense only while the total covers both
  // parts.
  const auto charge_of = [](const CallResult& r) { return r.charged - r.instructions - r.allocated / 2; };
  // `missing` is an undefined global, so pcall tries to call nil and fails in each of the 200
  // rounds. At 1000 per error that comes to 200000.
  const char* const failing = "local n = 0 for i = 1, 200 do if not pcall(missing) then n = n + 1 end end return n";
  const auto first = eval(failing, Context::sim, limits);
  const auto second = eval(failing, Context::sim, limits);
  ASSERT_TRUE(first.result.ok()) << first.result.message;
  EXPECT_EQ(first.text, "200");
  EXPECT_EQ(charge_of(first.result), 200U * 1000U);
  EXPECT_EQ(second.result.charged, first.result.charged);
  // The handler runs once for each failure but raises nothing itself, so xpcall costs the same per
  // error as pcall.
  const auto handled = eval("for i = 1, 200 do xpcall(missing, function(m) return m end) end", Context::sim, limits);
  ASSERT_TRUE(handled.result.ok()) << handled.result.message;
  EXPECT_EQ(charge_of(handled.result), 200U * 1000U);
  const auto raised = eval("for i = 1, 50 do pcall(error, 'x') end", Context::sim, limits);
  EXPECT_EQ(charge_of(raised.result), 50U * 1000U);
  // Reading the undefined global without calling it raises no error. This is the control case: the
  // same number of rounds must add nothing.
  const auto plain = eval("local n = 0 for i = 1, 200 do if missing == nil then n = n + 1 end end", Context::sim, limits);
  EXPECT_EQ(charge_of(plain.result), 0U);

  // A loop of failing calls ends with the budget's error long before its instructions alone would.
  limits.instruction_budget = 1000000;
  const auto endless = eval("while true do pcall(missing) end", Context::sim, limits);
  EXPECT_EQ(endless.result.outcome, Outcome::budget_exceeded) << endless.result.message;
  EXPECT_LT(endless.result.instructions, 100000U);
}

TEST(SandboxLimits, StringOfExactlyTheCapIsAllowed) {
  Limits limits;
  limits.max_string = 4096;
  const auto exact = eval("return #string.rep('x', 4096)", Context::sim, limits);
  EXPECT_EQ(exact.text, "4096");
  // Both operands are within the cap; it is the joined string of 4096 + 1 bytes that gets refused.
  const auto over = eval("return #(string.rep('x', 4096) .. 'y')", Context::sim, limits);
  EXPECT_EQ(over.result.outcome, Outcome::memory_exceeded);
  EXPECT_EQ(over.result.message, "a string of 4097 bytes was refused: at most 4096 bytes per string");
}

TEST(SandboxLimits, GarbageBeyondTheCapIsCollectedAndTheCallGoesOn) {
  Limits limits;
  limits.memory_cap = 4 * 1024 * 1024;
  limits.instruction_budget = 100000000;  // 40 MB allocated in all, charged as 20 million instructions
  // The joined strings alone add up to 400 * 100000 = 40 million bytes, about ten times the cap,
  // while just the current round's strings are in use. The call can finish only if the earlier
  // ones are collected along the way.
  const auto e = eval("local n = 0 for i = 1, 400 do local s = string.rep('x', 100000) .. i n = n + #s end return n",
                      Context::sim, limits);
  EXPECT_TRUE(e.result.ok()) << e.result.message;
}

// Each call keeps one string made as `rep .. suffix`, whose string.rep piece of 1 MB is garbage
// once the call ends: 48 live strings and their garbage come to more than the cap of 64 MiB, which
// a full collection brings back under it. The sandbox is refused memory only when the live
// strings themselves leave no room, after a full collection.
TEST(SandboxLimits, LiveStringsWithTheirGarbageUnderTheCapAreKept) {
  Sandbox sandbox(testkit::config());
  ASSERT_TRUE(eval(sandbox, "T = {} return 0").result.ok());
  // The suffix is the table's length before the assignment and the return value the length after
  // it, so the text of call i is i.
  const std::string keep_one = "T[#T + 1] = string.rep('x', 1000000) .. #T return #T";
  for (int i = 1; i <= 48; ++i) {
    // One call per string keeps the budget out of the way: its two pieces of a million bytes cost
    // about a million instructions, and 48 of them in a single call would pass the default of
    // 10000000.
    const auto e = eval(sandbox, keep_one);
    ASSERT_TRUE(e.result.ok()) << "string " << i << ": " << e.result.message;
    EXPECT_EQ(e.text, std::to_string(i));
  }
  EXPECT_FALSE(sandbox.suspended());

  int kept = 48;
  CallResult refused;
  // The bound just keeps the loop finite. About 67 strings of a million bytes fill the cap, so the
  // refusal has to come well before 200.
  while (kept < 200) {
    const auto e = eval(sandbox, keep_one);
    if (!e.result.ok()) {
      refused = e.result;
      break;
    }
    ++kept;
  }
  EXPECT_EQ(refused.outcome, Outcome::memory_exceeded);
  EXPECT_EQ(refused.message, "memory cap of 67108864 bytes exceeded");
  // Without this collection, garbage from the refused call would be counted below and could hide a
  // refusal that came too early.
  lua_gc(sandbox.lua(), LUA_GCCOLLECT);
  // What stays live has no room for the next string's two pieces of a million bytes each.
  EXPECT_GT(sandbox.memory_used() + 2000000, sandbox.limits().memory_cap) << kept << " strings kept";
}

TEST(SandboxLimits, MemoryIsGivenBackWhenTheStateCloses) {
  Sandbox sandbox(testkit::config());
  // Measured after the set-up, so the comparisons below concern the script's own data and not the
  // libraries.
  const std::size_t before = sandbox.memory_used();
  ASSERT_TRUE(eval(sandbox, "T = {} for i = 1, 1000 do T[i] = {i} end return 0").result.ok());
  EXPECT_GT(sandbox.memory_used(), before + 1000 * 16);
  // Dropping the global makes the thousand tables unreachable, but their memory returns only with
  // the collection that follows. The 4096 bytes of tolerance below allow for small leftovers.
  ASSERT_TRUE(eval(sandbox, "T = nil return 0").result.ok());
  lua_gc(sandbox.lua(), LUA_GCCOLLECT);
  EXPECT_LT(sandbox.memory_used(), before + 4096);
}

TEST(SandboxErrors, ThirdErrorSuspendsAndLaterCallsAreSkipped) {
  const vlk::testing::LogCapture log;
  Sandbox sandbox(testkit::config(Context::sim, {}, "errs"));
  // Level 0 keeps Lua from putting the chunk name and line before the message, so the text can be
  // compared whole.
  ASSERT_TRUE(sandbox.run("main.lua", "function fail(x) error('bad ' .. x, 0) end").ok());
  // Pushes the arguments onto the Lua stack and returns how many there are; the 7 becomes the x of
  // fail.
  const PushArgs push = [](lua_State* L) {
    lua_pushinteger(L, 7);
    return 1;
  };
  for (int i = 1; i <= 3; ++i) {
    const auto r = sandbox.call("fail", push, {});
    EXPECT_EQ(r.outcome, Outcome::error);
    EXPECT_EQ(r.message, "bad 7");
    EXPECT_EQ(sandbox.error_count(), i);
    EXPECT_EQ(sandbox.suspended(), i == 3);
  }
  EXPECT_EQ(sandbox.suspend_reason(), "3 script errors; last in 'fail': bad 7");
  EXPECT_EQ(log.count("error 3 of 3: bad 7"), 1U);
  // The suspension is handed out once: the first call takes the record away and a second finds
  // nothing, although the sandbox stays suspended.
  const auto suspension = sandbox.take_suspension();
  ASSERT_TRUE(suspension.has_value());
  EXPECT_EQ(suspension->cause, SuspendCause::errors);
  EXPECT_EQ(suspension->hook, "fail");
  EXPECT_EQ(suspension->errors, 3);
  EXPECT_FALSE(sandbox.take_suspension().has_value());

  // Counting the lines first shows that a skipped call writes nothing, so a suspended mod whose
  // hooks keep being called does not fill the log.
  const std::size_t lines = log.lines().size();
  const auto skipped = sandbox.call("fail", push, {});
  EXPECT_EQ(skipped.outcome, Outcome::suspended);
  EXPECT_EQ(skipped.message, sandbox.suspend_reason());
  EXPECT_EQ(skipped.instructions, 0U);
  EXPECT_EQ(log.lines().size(), lines);
}

TEST(SandboxErrors, SavedErrorCountIsClampedAndTheNextErrorDecides) {
  Sandbox sandbox(testkit::config());
  // The count is held between 0 and 3: 7 becomes 3 and -2 becomes 0. Setting it to 3 does not
  // suspend by itself; the next error does.
  sandbox.set_error_count(7);
  EXPECT_EQ(sandbox.error_count(), 3);
  EXPECT_FALSE(sandbox.suspended());
  sandbox.set_error_count(-2);
  EXPECT_EQ(sandbox.error_count(), 0);
  sandbox.set_error_count(3);
  EXPECT_EQ(sandbox.run("main.lua", "error('x')").outcome, Outcome::error);
  EXPECT_TRUE(sandbox.suspended());
}

TEST(SandboxErrors, ErrorValuesBecomeText) {
  struct Case {
    const char* code;
    const char* message;
  };
  // A float with a whole value loses its fraction, so 3.0 reads 3. Values that are neither strings
  // nor numbers are described by type. The escape byte, decimal 27 in Lua, comes out as the
  // visible text \x1b and so cannot act as a control code in a log or terminal.
  const Case cases[] = {{"error(42)", "42"},       {"error(0.5)", "0.5"},   {"error(3.0)", "3"},
                        {"error(1e100)", "1e+100"}, {"error(print)", "(error object is a function value)"},
                        {"error(true)", "(error object is a boolean value)"},
                        {"error('a\\27[31m', 0)", "a\\x1b[31m"}};
  for (const Case& c : cases) {
    // There are more cases than the three errors a sandbox accepts, so sharing one would turn the
    // later messages into the suspension's text.
    Sandbox sandbox(testkit::config());
    EXPECT_EQ(sandbox.run("main.lua", c.code).message, c.message) << c.code;
  }
}

TEST(SandboxErrors, MissingFunctionAndSavedSuspension) {
  const vlk::testing::LogCapture log;
  Sandbox sandbox(testkit::config(Context::ui, {}, "saved"));
  ASSERT_TRUE(sandbox.run("main.lua", "x = 1").ok());
  // x exists but holds a number; it gets the same message as a name that was never defined.
  EXPECT_EQ(sandbox.call("x", {}, {}).message, "the mod has no function 'x'");
  // An empty reason is replaced by a default text. A suspension set this way leaves no record for
  // take_suspension, unlike one caused by errors during play.
  sandbox.suspend("");
  EXPECT_TRUE(sandbox.suspended());
  EXPECT_EQ(sandbox.suspend_reason(), "suspended");
  EXPECT_FALSE(sandbox.take_suspension().has_value());
  EXPECT_EQ(log.count("mod 'saved' 1.0.0 (ui) stays suspended (recorded in the save): suspended"), 1U);
}

TEST(SandboxErrors, CallDescriptionGoesIntoTheRecordOnlyOnFailure) {
  const vlk::testing::LogCapture log;
  Sandbox sandbox(testkit::config(Context::sim, {}, "described"));
  int described = 0;
  // Describing a call costs work, so it is passed as a function that runs after a failure; the
  // counter proves that the successful call never asks for it.
  auto describe = [&] {
    ++described;
    return CallDetails{"slot=3", "001-04-01 07:00 tick 5"};
  };
  EXPECT_TRUE(sandbox.protect("time.hour", [](lua_State*) {}, describe).ok());
  EXPECT_EQ(described, 0);
  sandbox.protect("time.hour", [](lua_State* L) { luaL_error(L, "boom"); }, describe);
  EXPECT_EQ(described, 1);
  EXPECT_EQ(log.count("hook 'time.hour' at 001-04-01 07:00 tick 5: error 1 of 3: boom"), 1U);
  EXPECT_EQ(log.count("  arguments: slot=3"), 1U);
  // A description that throws must not hide the script error: the record is still written, with
  // the exception's text in place of the arguments.
  auto throwing = []() -> CallDetails { throw std::runtime_error("no state"); };
  sandbox.protect("time.day", [](lua_State* L) { luaL_error(L, "boom"); }, throwing);
  EXPECT_EQ(log.count("  arguments: (cannot describe the call: no state)"), 1U);
}

TEST(SandboxHostCode, StandardExceptionsBecomeLuaErrorsAndLuaErrorsPass) {
  Sandbox sandbox(testkit::config());
  // The exception leaves a host callback directly, with no Lua function involved, and still has to
  // arrive as an ordinary script error carrying its what() text.
  const auto thrown = sandbox.protect("block", [](lua_State*) { throw std::out_of_range("index 9 out of range"); });
  EXPECT_EQ(thrown.outcome, Outcome::error);
  EXPECT_EQ(thrown.message, "index 9 out of range");

  // The view shares the sandbox's own Lua state, so functions set through it are globals that the
  // chunks below can call.
  sol::state_view lua(sandbox.lua());
  lua.set_function("boom", [] { throw std::out_of_range("boom: index 7 out of range"); });
  lua.set_function("call_back", [](sol::function f) { f(); });
  // The same host function fails once under pcall and once as the body of a coroutine, which runs
  // on a Lua thread of its own. In both places the exception must turn into a catchable Lua error.
  const auto caught = eval(sandbox,
                           "local ok, e = pcall(boom) "
                           "local co = coroutine.create(boom) local ok2, e2 = coroutine.resume(co) "
                           "return tostring(ok) .. ' ' .. e .. ' ' .. tostring(ok2) .. ' ' .. e2");
  ASSERT_TRUE(caught.result.ok()) << caught.result.message;
  EXPECT_EQ(caught.text, "false boom: index 7 out of range false boom: index 7 out of range");
  // Here a C++ frame sits between the outer pcall and the endless loop. The budget error has to
  // cross that frame without becoming an ordinary error, or pcall would catch it and the chunk
  // would return.
  const auto loop = eval(sandbox, "pcall(call_back, function() while true do end end) return 'went on'");
  EXPECT_EQ(loop.result.outcome, Outcome::budget_exceeded);
}

TEST(SandboxMove, MovedSandboxKeepsItsState) {
  Sandbox first(testkit::config());
  ASSERT_TRUE(first.run("main.lua", "N = 41").ok());
  Sandbox second(std::move(first));
  EXPECT_EQ(eval(second, "return N + 1").text, "42");
  // Built with another context on purpose: after the assignment it must report sim, which shows
  // that the settings move along with the Lua state.
  Sandbox third(testkit::config(Context::ui));
  third = std::move(second);
  EXPECT_EQ(eval(third, "return N").text, "41");
  EXPECT_EQ(third.context(), Context::sim);
}

TEST(SandboxTexts, EnumTexts) {
  EXPECT_EQ(to_string(Context::ui), "ui");
  EXPECT_EQ(to_string(Outcome::budget_exceeded), "instruction budget exceeded");
  EXPECT_EQ(to_string(Outcome::memory_exceeded), "memory cap exceeded");
  EXPECT_EQ(to_string(SuspendCause::saved), "suspended in the save");
  // A value outside the enumerators yields a placeholder text, so a stray number can still be
  // printed.
  EXPECT_EQ(to_string(static_cast<Outcome>(9)), "?");
}

}  // namespace
}  // namespace vlk::scripting
