// The windows that draw pictures of their own, opened in a headless game on the imported synthetic
// CD edition (the build whose built-in de-cd manifest is the synthetic edition's): each finds its
// pictures, so the log names no picture that is not available or not drawn.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "imported_cd.hpp"

namespace {

namespace fs = std::filesystem;

// The lines of `log` that hold `text`.
std::string lines_with(const std::string& log, const std::string& text) {
  std::string found;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find('\n', start);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(start, end - start);
    if (line.find(text) != std::string::npos) found += line + "\n";
    start = end + 1;
  }
  return found;
}

TEST(SyntheticWindowPictures, EveryWindowFindsThePicturesItDraws) {
  vlk::testing::require_tools({"xorriso", "sox"});
  vlk::testing::TempDir dir;
  const fs::path data = dir / "data";
  ASSERT_EQ(vlk::app::shell_test::import_synthetic_cd(dir / "kit", data), 0);

  // The stock exchange (STOCK.256), the online codes (ONLINE.256, SELECT.256), the train
  // purchase window (SYARYO1..4, the card of its model) and the bus purchase window (a bus's
  // card), each closed again before the next opens.
  std::string script = "{\"do\":\"frames\",\"n\":3}\n";
  for (int i = 0; i < 6; ++i) script += "{\"do\":\"click\",\"x\":400,\"y\":8}\n{\"do\":\"frames\",\"n\":4}\n";
  const auto open = [&](const std::string& step) {
    script +=
        step + "\n{\"do\":\"frames\",\"n\":3}\n{\"do\":\"key\",\"name\":\"escape\"}\n{\"do\":\"frames\",\"n\":3}\n";
  };
  open("{\"do\":\"press\",\"code\":141}");
  open("{\"do\":\"open_window\",\"name\":\"online_codes\"}");
  open("{\"do\":\"open_window\",\"name\":\"tool_train_purchase\"}");
  open("{\"do\":\"open_window\",\"name\":\"tool_bus_purchase\"}");
  vlk::testing::write_file(dir / "w.jsonl", std::vector<std::uint8_t>(script.begin(), script.end()));
  // The stock exchange keeps office hours; the rule "Bank always open" (Modern presentation: Classic
  // plays the original rules) lets it open at the start.
  const std::string settings = R"({"rules": {"tweak.bank_always_open": true}})";
  fs::create_directories(dir / "U");
  vlk::testing::write_file(dir / "U" / "velkor.json", std::vector<std::uint8_t>(settings.begin(), settings.end()));

  const auto run = vlk::app::shell_test::run_velkor(
      {"--headless", "--data", data.string(), "--user-dir", "U", "--no-intro", "--skip-registration", "--no-videos",
       "--new-game", "1", "--game-script", "w.jsonl", "--log-file", "velkor.log", "--log-level", "debug"},
      dir.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::string log = vlk::testing::read_text(dir / "velkor.log");
  // Each window opened (a window closed at once would draw nothing and so miss nothing).
  EXPECT_NE(log.find("stock exchange open"), std::string::npos) << lines_with(log, "stock");
  EXPECT_NE(log.find("CODES: I.D."), std::string::npos);
  EXPECT_NE(log.find("window 'tool_train_purchase' open"), std::string::npos);
  EXPECT_NE(log.find("window 'tool_bus_purchase' open"), std::string::npos);
  EXPECT_EQ(lines_with(log, "is not available"), "");
  EXPECT_EQ(lines_with(log, "not drawn"), "");
}

}  // namespace
