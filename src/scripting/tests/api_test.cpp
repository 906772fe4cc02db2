// The Lua API registry and the reference generated from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vlk/scripting/api.hpp>
#include <vlk/sim/hooks.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::scripting {
namespace {

// Pins the API registry and the two references generated from it, so a new, renamed or moved row
// shows up as a failing count or line. The first test checks the rows and lookups directly. The
// Markdown is turned into HTML by cmark-gfm to count its table rows and is also searched as text,
// while the plain text is compared by exact, padded lines.
TEST(ApiRegistry, RowsAndLookups) {
  const auto rows = api_registry();
  ASSERT_EQ(rows.size(), 46U);
  EXPECT_EQ(rows.front().name, "vlk.API_MAJOR");
  EXPECT_EQ(rows.back().name, "ui.message_shown");
  for (const ApiEntry& row : rows) EXPECT_EQ(row.since, 0U) << row.name;
  ASSERT_NE(find_api("vlk.storage"), nullptr);
  EXPECT_EQ(find_api("vlk.storage")->contexts, kApiSim);
  EXPECT_EQ(find_api("vlk.Storage"), nullptr);
  EXPECT_EQ(find_api(""), nullptr);
  EXPECT_EQ(find_api("vlk.commands.bank_open"), nullptr);
  ASSERT_NE(find_api("vlk.commands.<name>"), nullptr);
  EXPECT_EQ(find_api("vlk.loans")->summary, "The taken loans (slot 0..4).");
  EXPECT_TRUE(api_deprecations().empty());
  EXPECT_EQ(default_api().revision, 0U);
  EXPECT_TRUE(default_api().deprecations.empty());
}

// The rows of every table of the reference, as cmark-gfm's table extension parses them.
std::vector<int> table_rows(const std::string& markdown) {
  // The directory must live until the tool has run, since it holds the tool's input.
  vlk::testing::TempDir dir;
  const auto file = dir.write("api.md", markdown);
  const auto html = vlk::testing::run("cmark-gfm -e table " + file.string());
  EXPECT_EQ(html.exit_code, 0);
  std::vector<int> rows;
  std::size_t at = 0;
  while ((at = html.out.find("<table>", at)) != std::string::npos) {
    const std::size_t end = html.out.find("</table>", at);
    // Counting starts at the body, so header rows are left out. A table with no body of its own
    // gives 0, because any row found then lies past its end.
    const std::size_t body = html.out.find("<tbody>", at);
    int count = 0;
    for (std::size_t r = html.out.find("<tr>", body); r != std::string::npos && r < end; r = html.out.find("<tr>", r + 1))
      ++count;
    rows.push_back(count);
    // Continuing from the closing tag keeps the same table from being found twice.
    at = end;
  }
  return rows;
}

TEST(ApiMarkdown, TablesHaveTheirRows) {
  // Without the tool the whole test is skipped, including the text searches that do not need it.
  if (!vlk::testing::have_tool("cmark-gfm")) GTEST_SKIP() << "cmark-gfm is not installed (scripts/bootstrap.sh)";
  const std::string md = api_markdown();
  // Body rows of each table, in document order; a row added to any table changes its number here.
  EXPECT_EQ(table_rows(md), (std::vector<int>{39, 45, 14, 27, 7}));
  EXPECT_EQ(md.find("spec"), std::string::npos);
  EXPECT_EQ(md.find("Spec"), std::string::npos);
  EXPECT_EQ(md.find("](", 0), std::string::npos) << "the reference links no document";
  EXPECT_NE(md.find("| `game.init` | sim | `fn(ctx)` |"), std::string::npos);
  EXPECT_NE(md.find("| `economy.bank.open` | `day_type`, `office_hours`, `refusal` | boolean |"), std::string::npos);
  EXPECT_NE(md.find("| `market.weekly` | - |"), std::string::npos);
  EXPECT_EQ(md.find("mod.event"), std::string::npos);
  EXPECT_NE(md.find("| `vlk.loans` | sim, ui | 1.0 |"), std::string::npos);
  EXPECT_NE(md.find("| `loan_take` | `amount` (0), `term` (1) |"), std::string::npos);
  EXPECT_NE(md.find("| `bank_open` | - |"), std::string::npos);
  EXPECT_EQ(md.find("`set_rule`"), std::string::npos);
  EXPECT_TRUE(md.ends_with("one warning per name and session.\n"));
  const auto lifecycle = md.find("### Lifecycle");
  // Each search starts at the heading, and each hook must lie further on than the one before,
  // which pins their order.
  std::size_t last = lifecycle;
  for (const char* hook : {"game.init", "game.migrate", "game.load", "game.save", "ui.screen_opened",
                           "ui.window_opened", "ui.message_shown"}) {
    const auto at = md.find(std::string("| `") + hook + "`", lifecycle);
    EXPECT_GT(at, last) << hook;
    last = at;
  }
}

TEST(ApiText, ListsRegistryAndHooks) {
  const std::string text = api_text();
  // A reverse search limited to position 0 succeeds only if the text starts with this line.
  EXPECT_EQ(text.rfind("# Lua API 1.0\n", 0), 0U);
  EXPECT_NE(text.find("vlk.storage                  sim      vlk.storage -> table\n"), std::string::npos);
  EXPECT_NE(text.find("time.hour                    sim      event (`year`, `month`, `day`, `hour`)\n"), std::string::npos);
  EXPECT_NE(text.find("market.weekly                sim      event (-)\n"), std::string::npos);
  EXPECT_EQ(text.find("mod.event"), std::string::npos);
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1U : 0U;
  // One heading line, the 46 registry rows, and the hooks less one, as mod.event is not listed. A
  // blank line or a missing final newline would also break the count.
  EXPECT_EQ(lines, 1U + 46U + sim::kHookCount - 1U);
}

}  // namespace
}  // namespace vlk::scripting
