/*
 * Checks how a mods folder is loaded and how it is described in an information listing. LoadedMods
 * reads the folder into a catalogue, resolves a load order over it and logs a summary.
 * installed_mods_info returns key and text pairs: the folder first, then numbered lines for
 * loaded, excluded, shadowed and broken entries, or a single "(none)" line. Packages are written
 * to a temporary folder by the kit helpers before either is called.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <utility>
#include <vector>

#include <vlk/mods/mod_setup.hpp>
#include <vlk/testing/support.hpp>

#include "mod_kit.hpp"

namespace vlk::mods {
namespace {

using vlk::testing::TempDir;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Pins the literal version, so this test fails as soon as the program's version moves on from
// 1.0.0.
TEST(RunningGameVersion, IsTheProgramVersion) {
  const Semver v = running_game_version();
  EXPECT_EQ(v.to_string(), "1.0.0");
}

TEST(LoadedMods, ResolvesTheFolderAndCountsEveryEntry) {
  TempDir dir;
  const auto mods = dir / "mods";
  // load_before pulls zeta ahead of alpha, against the order of their names, so a result that
  // merely sorted by name would fail.
  kit::write_folder_mod(mods, "zeta", {{"mod.json", kit::manifest_json("zeta", R"("load_before":["alpha"])")}});
  kit::write_folder_mod(mods, "alpha", {{"mod.json", kit::manifest_json("alpha")}});
  // A manifest that is not valid JSON still makes a catalogue entry. That is why three mods are
  // counted but two loaded.
  kit::write_folder_mod(mods, "broken", {{"mod.json", "{"}});
  vlk::testing::LogCapture log;
  const LoadedMods loaded(mods, {});
  EXPECT_EQ(loaded.resolution().load_order_ids(), (std::vector<std::string>{"zeta", "alpha"}));
  EXPECT_EQ(loaded.catalog().entries.size(), 3u);
  EXPECT_EQ(log.count(fmt::format("3 mod(s) in {}, 2 loaded", mods.string())), 1u);
  // The load order points into the object's own catalogue.
  EXPECT_EQ(loaded.resolution().load_order[0].package, &loaded.catalog().entries[2].package);

  ModLoadOptions options;
  // With an enabled list, usable mods that are not on it stay out: zeta is dropped. Leaving the
  // list unset, as above, loads both.
  options.enabled = std::vector<std::string>{"alpha"};
  const LoadedMods only(mods, options);
  EXPECT_EQ(only.resolution().load_order_ids(), std::vector<std::string>{"alpha"});
}

TEST(InstalledModsInfo, MissingAndEmptyFolders) {
  TempDir dir;
  EXPECT_EQ(installed_mods_info(dir / "none", nullptr, std::nullopt),
            (Pairs{{"mods.folder", (dir / "none").string()}, {"mods.installed", "(none: no mods folder)"}}));
  // A plain file where the folder should be is reported just like a missing path, whereas an
  // existing empty folder gets the shorter "(none)".
  dir.write("file", "x");
  EXPECT_EQ(installed_mods_info(dir / "file", nullptr, std::nullopt).back().second, "(none: no mods folder)");
  std::filesystem::create_directories(dir / "empty");
  vlk::testing::LogCapture log;
  EXPECT_EQ(installed_mods_info(dir / "empty", nullptr, std::nullopt),
            (Pairs{{"mods.folder", (dir / "empty").string()}, {"mods.installed", "(none)"}}));
  const LoadedMods loaded(dir / "empty", {});
  EXPECT_EQ(log.count(fmt::format("0 mod(s) in {}, 0 loaded", (dir / "empty").string())), 1u);
}

TEST(InstalledModsInfo, LoadedExcludedAndUnusableLines) {
  TempDir dir;
  const auto mods = dir / "mods";
  const auto zip = kit::write_zip_mod(mods, "alpha.zip", {{"mod.json", kit::manifest_json("alpha", "", "1.2.0")}});
  kit::write_folder_mod(mods, "noman", {{"readme.txt", "x"}});
  // Shares its id with alpha.zip but has a lower version, so it is listed as shadowed instead of
  // loaded.
  kit::write_zip_mod(mods, "alpha_old.zip", {{"mod.json", kit::manifest_json("alpha", "", "1.1.0")}});
  const std::string hash = kit::read(zip).hash;
  ASSERT_EQ(hash.size(), 64u);

  // Five pairs are expected: the folder, the loaded alpha, the enabled id that has no package, the
  // shadowed alpha and the folder without a manifest.
  const Pairs info = installed_mods_info(mods, nullptr, std::vector<std::string>{"alpha", "gone\x1b[2J"});
  ASSERT_EQ(info.size(), 5u);
  // The listing shows the first 16 of the hash's 64 characters.
  EXPECT_EQ(info[1], (std::pair<std::string, std::string>{
                         "mods.installed[1]", fmt::format("alpha 1.2.0 sha256:{} (alpha.zip; on, load order 1)",
                                                          hash.substr(0, 16))}));
  EXPECT_EQ(info[2].first, "mods.installed[2]");
  // Dashes fill the version, hash and file fields, since no package exists to supply them, and the
  // escape character in the id is spelled out as \x1b.
  EXPECT_EQ(info[2].second,
            "gone\\x1b[2J - - (-; excluded: not installed: enabled, but no usable package with this id is in the mods "
            "folder)");
  EXPECT_EQ(info[3].first, "mods.installed[3]");
  EXPECT_TRUE(vlk::testing::matches_pattern(info[3].second, "alpha 1.1.0 sha256:{*} (alpha_old.zip; shadowed: {*})"))
      << info[3].second;
  // Without a manifest there is no id or version to show, so "?" and "-" take their places.
  EXPECT_TRUE(vlk::testing::matches_pattern(info[4].second, "? - {*} (noman; error: {*})")) << info[4].second;
}

TEST(InstalledModsInfo, ListingLinesAreBoundedAndEscaped) {
  TempDir dir;
  const auto mods = dir / "mods";
  kit::write_folder_mod(mods, "alpha", {{"mod.json", kit::manifest_json("alpha")}});
  const std::string long_id = "bad\r\x7f" + std::string(400, 'x');
  // alpha is not on the enabled list but is listed anyway, which puts the missing id in the pair
  // after it.
  const Pairs info = installed_mods_info(mods, nullptr, std::vector<std::string>{long_id});
  ASSERT_EQ(info.size(), 3u);
  const std::string& line = info[2].second;
  EXPECT_EQ(line.find('\r'), std::string::npos);
  EXPECT_EQ(line.find('\x7f'), std::string::npos);
  EXPECT_NE(line.find("bad\\x0d\\x7f"), std::string::npos) << line;
  // The id has 405 characters, and with the exclusion reason the line would run to about 500.
  // Staying under 440 therefore shows that it was cut.
  EXPECT_LT(line.size(), 200u + 200u + 40u);
}

}  // namespace
}  // namespace vlk::mods
