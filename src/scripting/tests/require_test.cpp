// The sandboxed require: modules of the mod's own scripts/ folder, loaded once, cycles refused.
#include <gtest/gtest.h>

#include <string>

#include "sandbox_kit.hpp"

namespace vlk::scripting {
namespace {

using testkit::eval;

// Covers how require maps a dotted name to a file under scripts/, keeps the module's value and
// reports what goes wrong. A test fills files, builds a sandbox with make() and runs chunks
// through eval, then checks the text, the message or the read counts. The source closure keeps a
// pointer to files, so the fixture has to outlive its sandboxes.
struct RequireFixture : ::testing::Test {
  testkit::Files files;
  Sandbox make() {
    SandboxConfig config = testkit::config();
    config.source = files.source();
    return Sandbox(std::move(config));
  }
};

TEST_F(RequireFixture, DottedNameReadsItsFileOnce) {
  files.files["scripts/a/b.lua"] = "local name = ... return {name = name, n = 41}";
  Sandbox sandbox = make();
  // The module gets its name as the vararg. Comparing the tables with == shows that both calls
  // return the same object, not two equal copies.
  const auto e = eval(sandbox, "local m = require('a.b') local again = require('a.b') "
                               "return tostring(m == again) .. ' ' .. m.name .. ' ' .. (m.n + 1)");
  ASSERT_TRUE(e.result.ok()) << e.result.message;
  EXPECT_EQ(e.text, "true a.b 42");
  EXPECT_EQ(files.reads["scripts/a/b.lua"], 1);
}

TEST_F(RequireFixture, ModuleWithoutResultGivesTrue) {
  // SIDE counts the runs: a second run of the module would make the last number 2.
  files.files["scripts/side.lua"] = "SIDE = (SIDE or 0) + 1";
  Sandbox sandbox = make();
  EXPECT_EQ(eval(sandbox, "return tostring(require('side')) .. ' ' .. tostring(require('side')) .. ' ' .. SIDE").text,
            "true true 1");
}

TEST_F(RequireFixture, InvalidNamesAreRefused) {
  for (const std::string& name : {std::string(), std::string(".a"), std::string("a."), std::string("a..b"),
                                  std::string("a/b"), std::string("a-b"), std::string(129, 'x')}) {
    // A refused name counts as a script error and the third error suspends a sandbox, so each name
    // gets a new one.
    Sandbox sandbox = make();
    const auto e = eval(sandbox, "return require('" + name + "')");
    EXPECT_NE(e.result.message.find("require: invalid module name '" + name +
                                    "' (letters, digits, '_' and '.' only)"),
              std::string::npos)
        << name << ": " << e.result.message;
  }
  Sandbox sandbox = make();
  // 128 characters pass the name check and fail at the file lookup; the 129 above fail the check
  // itself.
  const auto longest = eval(sandbox, "return require('" + std::string(128, 'x') + "')");
  EXPECT_NE(longest.result.message.find("not found"), std::string::npos) << longest.result.message;
  EXPECT_NE(eval(sandbox, "return require(nil)").result.message.find("bad argument #1 to 'require'"), std::string::npos);
}

TEST_F(RequireFixture, CycleIsNamed) {
  files.files["scripts/a.lua"] = "return require('b')";
  files.files["scripts/b.lua"] = "return require('a')";
  Sandbox sandbox = make();
  const auto e = eval(sandbox, "return require('a')");
  EXPECT_EQ(e.result.outcome, Outcome::error);
  EXPECT_NE(e.result.message.find("require: module 'a' requires itself (cycle)"), std::string::npos)
      << e.result.message;
}

TEST_F(RequireFixture, FailedModuleIsNotCachedAndShowsItsPath) {
  files.files["scripts/broken.lua"] = "local x =\n= 1";
  // Globals set before the error survive it, so the second run sees COUNT at 1 and returns 2.
  files.files["scripts/flaky.lua"] = "COUNT = (COUNT or 0) + 1 if COUNT == 1 then error('first time') end return COUNT";
  Sandbox sandbox = make();
  // Two uncaught errors stay below the suspension at three, which leaves the sandbox usable for
  // the flaky module; its first error is caught by pcall.
  for (int i = 0; i < 2; ++i) {
    const auto e = eval(sandbox, "return require('broken')");
    EXPECT_EQ(e.result.message.rfind("scripts/broken.lua:2:", 0), 0U) << e.result.message;
  }
  EXPECT_EQ(files.reads["scripts/broken.lua"], 2);
  const auto flaky = eval(sandbox, "local ok = pcall(require, 'flaky') return require('flaky')");
  EXPECT_EQ(flaky.text, "2");
}

TEST_F(RequireFixture, BytecodeModuleAndMissingSourceAreRefused) {
  files.files["scripts/bin.lua"] = std::string("\x1bLua\x55", 5);
  Sandbox sandbox = make();
  EXPECT_NE(eval(sandbox, "return require('bin')").result.message.find("attempt to load a binary chunk"),
            std::string::npos);
  Sandbox without(testkit::config());
  EXPECT_NE(eval(without, "return require('util.text')").result.message.find(
                "require: module 'util.text' not found (no file scripts/util/text.lua in this mod)"),
            std::string::npos);
}

TEST_F(RequireFixture, AbortInsideAModuleEndsTheWholeCall) {
  files.files["scripts/spin.lua"] = "while true do end";
  Sandbox sandbox = make();
  // If pcall could catch the abort, the chunk would return normally.
  const auto e = eval(sandbox, "pcall(require, 'spin') return 'went on'");
  EXPECT_EQ(e.result.outcome, Outcome::budget_exceeded);
}

}  // namespace
}  // namespace vlk::scripting
