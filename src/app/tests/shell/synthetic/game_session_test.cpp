// The player's road without a window in the build whose built-in de-cd manifest is the synthetic
// CD edition's: import the CD, start a new game on an imported map with the imported program
// file's tables, play a week with a loan and shares, save it, check the save with velkor-cli and
// load it back.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/app/session/game_session.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport/network.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>
#include <vlk/world/exe_tables.hpp>

#include "imported_cd.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;

// The imported files feed both the map and the tables, and the played session stays alive to the
// end so that the loaded one can be compared with it field by field. A failed ASSERT ends the test
// at once, because the later steps need what it checked; an EXPECT lets the rest run.
TEST(SyntheticGame, ImportedMapIsPlayedSavedAndLoaded) {
  vlk::testing::require_tools({"xorriso", "sox", "jq"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "data";
  ASSERT_EQ(vlk::app::shell_test::import_synthetic_cd(dir / "kit", data), 0);
  const fs::path files = data / "editions" / "de-cd" / "files";
  // Both sessions get a pointer to these tables. Declared before them, the tables are destroyed
  // after them.
  const vlk::world::GameTables tables =
      vlk::world::read_exe_tables(vlk::testing::read_file(files / "HD" / "_.EXE"), "_.EXE");

  // The load below passes default options instead of these, so the equal rules hashes at the end
  // cannot come from passing the same options twice.
  vlk::sim::RuleOptions rules;
  rules.modern_construction = true;
  rules.tweak.bank_always_open = true;
  const auto game = vlk::app::GameSession::new_game(files / "MAP07", 7, &tables, rules, {}, nullptr, nullptr, false);
  ASSERT_TRUE(game->has_transport());
  ASSERT_NE(game->city(), nullptr);
  std::size_t vehicles = 0;
  // An entry with model 0 does not count as a vehicle, so a network holding nothing but such
  // entries fails the check.
  for (const auto& vehicle : game->network()->vehicles) vehicles += vehicle.model != 0 ? 1 : 0;
  EXPECT_GT(vehicles, 0u);
  // Commands go in before the tick of their round. The purchase at 20000 needs kCheckpointTicks to
  // be above 20000; otherwise only two results would come back.
  for (std::uint64_t t = 0; t < vlk::app::GameSession::kCheckpointTicks; ++t) {
    if (t == 1000) {
      game->simulation().submit(vlk::sim::cmd::BankOpen{}, false);
      game->simulation().submit(vlk::sim::cmd::LoanTake{.amount = 50000, .term = 2}, false);
    }
    if (t == 20000) game->simulation().submit(vlk::sim::cmd::SharesBuy{.company = 0, .quantity = 1}, false);
    game->tick();
  }
  const auto executed = game->simulation().take_results();
  // Two commands at tick 1000 and one at 20000 make three. The count is asserted first because the
  // loop below would pass on an empty list.
  ASSERT_EQ(executed.size(), 3u);
  for (const auto& e : executed) {
    EXPECT_EQ(e.result.reason, vlk::sim::cmd::Reason::none) << static_cast<int>(e.result.reason) << " "
                                                             << game->city()->state.market.volume[0];
  }
  const auto has_loan = [](const vlk::sim::GameState& state) {
    return std::any_of(state.loan_slots.begin(), state.loan_slots.end(),
                       [](const vlk::sim::Loan& loan) { return loan.amount != 0; });
  };
  EXPECT_TRUE(has_loan(game->state()));
  EXPECT_GT(game->state().shares_held[0], 0);
  // The loop ran exactly kCheckpointTicks ticks, hence one checkpoint.
  EXPECT_EQ(game->replay_checkpoints().size(), 1u);
  EXPECT_FALSE(game->insights().empty());
  const fs::path save = dir / "SAV01";
  const vlk::save::IoReport report = game->save(save);
  ASSERT_TRUE(report.ok()) << report.summary();

  const auto info = vlk::testing::run(shell_quote(vlk::app::shell_test::cli_program().string()) + " save info " +
                                      shell_quote(save.string()) + " 2>/dev/null");
  EXPECT_EQ(info.exit_code, 0);
  EXPECT_TRUE(vlk::testing::contains_pattern(info.out, "  original loader would succeed")) << info.out;
  const std::string sidecar = shell_quote((save / "VELKOR.JSON").string());
  EXPECT_EQ(vlk::testing::sh("jq '.release == \"Velkor 1.0.0\"' " + sidecar), "true\n");
  EXPECT_EQ(vlk::testing::sh("jq '.rules_hash|startswith(\"sha256:\")' " + sidecar), "true\n");

  // The capture has to exist before the load, whose log line is counted below.
  vlk::testing::LogCapture log;
  const auto loaded = vlk::app::GameSession::load(save, &tables, {}, {}, nullptr, nullptr);
  ASSERT_TRUE(loaded);
  std::size_t logged = 0;
  for (const std::string& line : log.lines()) {
    const std::size_t at = line.find("loaded '");
    // The npos test comes first because substr throws for a position past the end. Matching starts
    // at the found text, so whatever stands before it in the line is ignored.
    if (at != std::string::npos &&
        vlk::testing::matches_pattern(line.substr(at), "loaded '{*}' (scenario 7) from " + save.string() + ": {*}")) {
      ++logged;
    }
  }
  EXPECT_EQ(logged, 1u);
  EXPECT_EQ(loaded->scenario(), 7u);
  EXPECT_EQ(loaded->rules_hash(), game->rules_hash());
  // The loan and the shares of the week came with the save.
  EXPECT_EQ(loaded->state().loan_slots, game->state().loan_slots);
  EXPECT_TRUE(has_loan(loaded->state()));
  EXPECT_EQ(loaded->state().shares_held, game->state().shares_held);
}

}  // namespace
