// The message log and the statistics ride through the save's sidecar as sections it does not
// interpret: written into its text and read back unchanged.
#include <vlk/app/insights/insights.hpp>
#include <vlk/app/messages/message_log.hpp>

#include <gtest/gtest.h>

#include <vlk/save/sidecar.hpp>
#include <vlk/sim/transport_fixtures.hpp>

namespace vlk::app {
namespace {

TEST(GameSidecar, LogAndHistoryRideThroughUnchanged) {
  MessageLog log;
  LogEntry e;
  e.year = 7;
  e.month = 2;
  e.day = 28;
  e.hour = 23;
  e.kind = LogKind::construction;
  e.speaker = "BAULEITER";
  // Bytes of the game's code page: one outside UTF-8, and a pair that happens to be UTF-8.
  e.text = "GEL\x8E" "NDE ZU STEIL \xC3\x84";
  e.site = LogSite{100, -20, 7};
  log.add(e);
  e.kind = LogKind::news;
  e.site.reset();
  e.news = 42;
  log.add(e);

  sim::transport::Network net;
  net.tables = sim::fixtures::transport_tables();
  net.vehicles[5].model = 1;
  net.vehicles[5].income_today = 12;
  Insights insights;
  sim::GameState s;
  s.year = 7;
  s.month = 2;
  s.cash = -(std::int64_t{1} << 40);
  insights.observe(s, &net);
  s.day = 2;
  insights.observe(s, &net);

  save::Sidecar sidecar;
  sidecar.unknown.set(std::string(kMessageLogKey), log.to_json());
  sidecar.unknown.set(std::string(kInsightsKey), insights.to_json());
  const save::Sidecar back = save::Sidecar::from_json_text(sidecar.to_json_text());
  EXPECT_TRUE(back.problems.empty());
  ASSERT_NE(back.unknown.find(kMessageLogKey), nullptr);
  ASSERT_NE(back.unknown.find(kInsightsKey), nullptr);
  MessageLog log_back;
  EXPECT_EQ(log_back.from_json(*back.unknown.find(kMessageLogKey)), 2u);
  EXPECT_EQ(log_back.entries(), log.entries());
  std::vector<std::string> problems;
  const Insights insights_back = Insights::from_json(*back.unknown.find(kInsightsKey), &problems);
  EXPECT_TRUE(problems.empty());
  EXPECT_EQ(insights_back.to_json(), insights.to_json());
  EXPECT_EQ(insights_back.ledger(5).income_year, 12);
  // Written again, the sections come out as they went in.
  EXPECT_EQ(save::Sidecar::from_json_text(back.to_json_text()).unknown, back.unknown);
}

}  // namespace
}  // namespace vlk::app
