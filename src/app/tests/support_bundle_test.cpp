/*
 * Checks the support bundle from the folder on disk to the window that reports it.
 * write_game_support_bundle() runs on a user folder inside a temporary one and returns either a
 * folder or an error text. build_support_bundle_window() takes such a result, and an empty folder
 * means failure. The window tests read the labels from a test screen and call the window's click
 * and key functions directly.
 */
#include <vlk/app/support_bundle.hpp>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <mod_kit.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "env_guard.hpp"
#include "windows/program_window_kit.hpp"

namespace vlk::app {
namespace {

// velkor-support-YYYYMMDDTHHMMSSZ, with "-N" when the second was taken already.
bool is_bundle_name(const std::string& name) {
  const std::string prefix = "velkor-support-";
  if (name.rfind(prefix, 0) != 0) return false;
  const std::string stamp = name.substr(prefix.size());
  // In the shape a 'd' stands for any digit and other characters for themselves. The three
  // literals join to 16 characters: 8 digits, T, 6 digits, Z.
  const std::string shape = "dddddddd" "Tdddddd" "Z";
  // Must come before the loop, which reads stamp at each index of the shape.
  if (stamp.size() < shape.size()) return false;
  for (std::size_t i = 0; i < shape.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (shape[i] == 'd' ? !digit : stamp[i] != shape[i]) return false;
  }
  const std::string rest = stamp.substr(shape.size());
  if (rest.empty()) return true;
  // The size check refuses a lone "-": all_of is true for an empty range.
  return rest.size() > 1 && rest[0] == '-' &&
         std::all_of(rest.begin() + 1, rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Only fills in paths and creates nothing on disk.
UserDirs dirs_below(const std::filesystem::path& root) {
  UserDirs d;
  d.root = root;
  d.logs = root / "logs";
  d.crash = root / "crash";
  d.mods = root / "mods";
  d.saves = root / "saves";
  return d;
}

// "velkor-support-", 8 digits, "T", 6 digits, "Z", optionally "-" and digits.
bool bundle_name(const std::string& name) {
  const std::string head = "velkor-support-";
  // The length is compared first, so the iterators never pass the end of the name. With n = 0 the
  // result is true.
  const auto digits = [&](std::size_t at, std::size_t n) {
    return at + n <= name.size() &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at),
                       name.begin() + static_cast<std::ptrdiff_t>(at + n), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The head has 15 characters, so T is expected at 23, Z at 30 and an optional suffix from 31.
  // The size check below stands before the reads of name[t] and name[t + 7].
  const std::size_t t = head.size() + 8;
  if (name.rfind(head, 0) != 0 || !digits(head.size(), 8) || name.size() < t + 8 || name[t] != 'T' ||
      !digits(t + 1, 6) || name[t + 7] != 'Z') {
    return false;
  }
  const std::size_t rest = t + 8;
  // At least one digit has to follow the "-", as digits() would accept an empty run.
  return rest == name.size() ||
         (name[rest] == '-' && name.size() > rest + 1 && digits(rest + 1, name.size() - rest - 1));
}

// In the last name the date has only seven digits, so the T falls where the eighth is expected.
TEST(SupportBundle, BundleNamePattern) {
  EXPECT_TRUE(bundle_name("velkor-support-20261217T012345Z"));
  EXPECT_TRUE(bundle_name("velkor-support-20261217T012345Z-12"));
  EXPECT_FALSE(bundle_name("velkor-support-20261217T012345Z-"));
  EXPECT_FALSE(bundle_name("velkor-support-2026121T012345Z"));
}

TEST(SupportBundle, WritesTheModsIntoABundleWithoutTheHomeFolder) {
  const testing::TempDir tmp;
  testing_env::EnvGuard env;
  env.set("HOME", tmp.path().string());
  const UserDirs dirs = dirs_below(tmp / "user");
  mods::kit::write_folder_mod(dirs.mods, "mymod", {{"mod.json", mods::kit::manifest_json("mymod")}});
  const GameMods mods(dirs.mods, "en", {});
  // The bundle has to be complete without loaded mods too. The cast gives both list elements the
  // same type, which the loop needs. Both rounds can fall into the same second, so the second name
  // may carry a "-N".
  for (const GameMods* with : {&mods, static_cast<const GameMods*>(nullptr)}) {
    const SupportBundleResult r =
        write_game_support_bundle(dirs, with, ModChoices{std::vector<std::string>{"mymod"}, {}});
    ASSERT_FALSE(r.folder.empty()) << r.error;
    EXPECT_EQ(r.folder.parent_path(), support_dir(dirs));
    EXPECT_EQ(support_dir(dirs), tmp / "user" / "support");
    EXPECT_TRUE(is_bundle_name(r.folder.filename().string())) << r.folder;
    const std::string manifest = testing::read_text(r.folder / "manifest.txt");
    EXPECT_EQ(manifest.rfind("Velkor support bundle", 0), 0u);
    EXPECT_NE(manifest.find("mods.folder"), std::string::npos);
    EXPECT_NE(manifest.find("mods.installed"), std::string::npos);
    EXPECT_NE(manifest.find("mymod"), std::string::npos);
    // The bundle lies below the temporary folder, but grep -r looks at contents, not at names.
    // Exit code 1 means no match; an error would give 2 and fail the test as well.
    EXPECT_EQ(testing::run("grep -rF " + testing::shell_quote(tmp.path().string()) + " " +
                           testing::shell_quote(r.folder.string()))
                  .exit_code,
              1);
  }
}

TEST(SupportBundle, FailureIsReportedNotThrown) {
  const testing::TempDir tmp;
  // With a regular file in the way, no folder can be made below it, even when the tests run as
  // root, whom missing permissions would not stop.
  tmp.write("user", "a file where the user folder should be");
  const SupportBundleResult r = write_game_support_bundle(dirs_below(tmp / "user"), nullptr, {});
  EXPECT_TRUE(r.folder.empty());
  EXPECT_FALSE(r.error.empty());
}

// The host opens its window on the screen's desktop, so screen is declared first and destroyed
// last.
struct BundleWindow {
  test::WindowScreen screen;
  WindowHost host;
  void open(ModalWindow w) { host.open(screen.desktop, std::move(w)); }
};

TEST(SupportBundleWindow, ShowsTheFolderInPiecesAndOpensIt) {
  // A line takes 66 characters: the slash and 65 letters, then the remaining 4 on the next line,
  // 16 pixels lower. Labels are in capitals, while the path that is opened and logged keeps its
  // small letters.
  const std::string path = "/" + std::string(69, 'a');  // 70 characters
  std::vector<std::filesystem::path> opened;
  // Stays false, so both attempts, by button and by key, fail; each is logged and leaves the
  // window open.
  bool open_ok = false;
  BundleWindow b;
  b.open(build_support_bundle_window({path, ""}, Language::en,
                                     [&](const std::filesystem::path& p) {
                                       opened.push_back(p);
                                       return open_ok;
                                     },
                                     {40, 99}));
  // The functions called on w return an action without the host acting on it, so w can still be
  // used after one has answered close.
  const ModalWindow& w = b.host.window();
  EXPECT_EQ(w.rect, (render::Rect{40, 99, 560, 282}));
  EXPECT_EQ(w.caption, "SUPPORT BUNDLE");
  ASSERT_EQ(w.buttons.size(), 2u);
  EXPECT_EQ(w.buttons[0].label, "OPEN FOLDER");
  EXPECT_TRUE(b.screen.label_at({56, 99 + 34}, "THE SUPPORT BUNDLE IS SAVED IN THE FOLDER:"));
  EXPECT_TRUE(b.screen.label_at({56, 99 + 50}, "/" + std::string(65, 'A')));
  EXPECT_TRUE(b.screen.label_at({56, 99 + 66}, "AAAA"));
  const testing::LogCapture log;
  EXPECT_EQ(w.on_click(1001), WindowAction::keep);
  EXPECT_EQ(w.on_key('O'), WindowAction::keep);
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_EQ(log.count("support bundle folder '" + path + "' could not be opened"), 2u);
  EXPECT_EQ(w.on_key('x'), WindowAction::keep);
  EXPECT_EQ(w.on_key(' '), WindowAction::close);
  EXPECT_EQ(w.on_click(1002), WindowAction::close);
}

TEST(SupportBundleWindow, FailureWithoutTextAndWithoutOpenFunction) {
  BundleWindow b;
  // With no folder and no error text, the window falls back to a general message. Button 1002 is
  // the one that closes it, and 'o' has no effect without the open button.
  b.open(build_support_bundle_window({"", ""}, Language::en, {}, {40, 99}));
  ASSERT_EQ(b.host.window().buttons.size(), 1u);
  EXPECT_EQ(b.host.window().buttons[0].id, 1002);
  EXPECT_TRUE(b.screen.label_at({56, 99 + 34}, "THE SUPPORT BUNDLE COULD NOT BE WRITTEN:"));
  EXPECT_TRUE(b.screen.label_at({56, 99 + 50}, "UNKNOWN ERROR, SEE THE LOG FILE"));
  EXPECT_EQ(b.host.window().on_key('o'), WindowAction::keep);
  // German, with a folder but no way to open it: only OK.
  const auto german = build_support_bundle_window({"/x", ""}, Language::de, {}, {0, 0});
  EXPECT_EQ(german.caption, "SUPPORT-PAKET");
  EXPECT_EQ(german.buttons.size(), 1u);
  const auto with_open =
      build_support_bundle_window({"/x", ""}, Language::de, [](const auto&) { return true; }, {0, 0});
  // The label is in the game's own text form, so the expected text with its Ö goes through the
  // same conversion.
  EXPECT_EQ(with_open.buttons[0].label, to_game_text("ORDNER ÖFFNEN"));
}

}  // namespace
}  // namespace vlk::app
