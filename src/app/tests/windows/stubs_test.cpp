#include <vlk/app/windows/stubs.hpp>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "test_context.hpp"

namespace vlk::app {
namespace {

// Throws on an unknown name, so a renamed row fails the test with that name instead of a null
// dereference.
const WindowEntry& row(std::string_view name) {
  const WindowEntry* r = find_window(name);
  if (r == nullptr) throw std::logic_error("no row " + std::string(name));
  return *r;
}

TEST(StubWindows, StubNamesTheRowInTheGamesCodePage) {
  for (const auto& [lang, words] : {std::pair{Language::en, "NOT IMPLEMENTED YET"},
                                     std::pair{Language::de, "NOCH NICHT UMGESETZT"}}) {
    test::BareContext ctx;
    ctx.lang = lang;
    const testing::LogCapture log;
    const auto w = make_stub_window(row("stock_market"));
    EXPECT_EQ(w->open(ctx), Step::close);
    // 0x67 is the game's code for the upper-case umlaut O.
    EXPECT_EQ(ctx.own_messages, std::vector<std::string>{std::string("B\x67RSE: ") + words});
    // The log line carries the umlaut as UTF-8 (C3 96), while the player's message uses the game's
    // own code.
    EXPECT_EQ(log.count("window 'stock_market' (B\xC3\x96" "RSE, T6.FMT 81) is not implemented yet"), 1U);
    w->close(ctx);  // it drew nothing, so there is nothing to take down
    EXPECT_TRUE(w->drawn().empty());
  }
}

TEST(StubWindows, SilentLeavesOnlyItsTraceLine) {
  test::BareContext ctx;
  const testing::LogSetting levels("app=trace", log::Level::trace);
  const testing::LogCapture log;
  const auto w = make_silent_window(row("question"));
  EXPECT_EQ(w->open(ctx), Step::close);
  EXPECT_TRUE(ctx.own_messages.empty());
  EXPECT_TRUE(ctx.messages.empty());
  EXPECT_TRUE(ctx.legacy.empty());
  EXPECT_EQ(log.count("window 'question' is not implemented yet"), 1U);
  // Counting the channel tag proves that the trace line is the only one logged under it.
  EXPECT_EQ(log.count("[app]"), 1U);
}

TEST(StubWindows, LegacyRowOpensTheApplicationsWindow) {
  test::BareContext ctx;
  const testing::LogSetting levels("app=debug", log::Level::debug);
  const testing::LogCapture log;
  const auto w = make_legacy_window(row("bank"), LegacyWindow::bank);
  EXPECT_EQ(w->open(ctx), Step::close);
  EXPECT_EQ(ctx.legacy, std::vector<LegacyWindow>{LegacyWindow::bank});
  EXPECT_TRUE(ctx.own_messages.empty());
  EXPECT_EQ(log.count("window 'bank': the remake's own window stands in"), 1U);
}

TEST(StubWindows, PendingFactoriesMakeStubs) {
  test::BareContext ctx;
  for (const WindowEntry& r : window_registry()) {
    ASSERT_NE(r.make, nullptr) << r.name;
    const auto w = r.make(r);
    ASSERT_NE(w, nullptr) << r.name;
    if (dynamic_cast<StubWindow*>(w.get()) == nullptr) continue;  // a built window
    // One context serves all rows, so the list is emptied to count each stub's message alone.
    ctx.own_messages.clear();
    EXPECT_EQ(w->open(ctx), Step::close) << r.name;
    EXPECT_EQ(ctx.own_messages.size(), 1U) << r.name;
  }
}

}  // namespace
}  // namespace vlk::app
