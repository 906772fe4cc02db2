#include <vlk/app/user_data.hpp>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "env_guard.hpp"

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UserDirs, ResolveTable) {
  TempDir tmp;
  const fs::path marked_file = tmp / "marked_file";
  const fs::path marked_folder = tmp / "marked_folder";
  const fs::path plain = tmp / "plain";
  tmp.write("marked_file/portable.txt", "");
  fs::create_directories(marked_folder / "portable.txt");
  fs::create_directories(plain);
  const std::string xdg = (tmp / "xdg").string();
  const std::string home = (tmp / "home").string();
  const std::string warning = "no per-user data folder found in the environment; using ";

  struct Case {
    std::string name;
    std::optional<std::string> xdg_value;   // none: unset
    std::optional<std::string> home_value;  // none: unset
    fs::path user_dir;
    fs::path program;
    fs::path root;
    bool portable;
    bool warns;
  };
  const std::vector<Case> cases{
      {"--user-dir wins over portable.txt", xdg, home, tmp / "chosen", marked_file, tmp / "chosen", false, false},
      {"--user-dir stays relative", std::nullopt, std::nullopt, "rel/dir", "", "rel/dir", false, false},
      {"portable.txt file", xdg, home, "", marked_file, marked_file / "userdata", true, false},
      {"portable.txt folder", xdg, home, "", marked_folder, marked_folder / "userdata", true, false},
      {"XDG_DATA_HOME", xdg, home, "", plain, fs::path(xdg) / "Velkor", false, false},
      {"empty XDG_DATA_HOME with HOME", "", home, "", plain, fs::path(home) / ".local/share/Velkor", false, false},
      {"unset XDG_DATA_HOME with HOME", std::nullopt, home, "", "", fs::path(home) / ".local/share/Velkor", false,
       false},
      {"empty HOME", std::nullopt, "", "", plain, plain / "userdata", true, true},
      {"nothing set, empty program folder", std::nullopt, std::nullopt, "", "", "userdata", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_env::EnvGuard env;
    env.set("XDG_DATA_HOME", c.xdg_value);
    env.set("HOME", c.home_value);
    const LogCapture log;
    const UserDirs dirs = resolve_user_dirs(c.user_dir, c.program);
    EXPECT_EQ(dirs.root, c.root);
    EXPECT_EQ(dirs.portable, c.portable);
    EXPECT_EQ(log.count(warning), c.warns ? 1u : 0u);
    if (c.warns) {
      EXPECT_EQ(log.count(warning + c.root.string()), 1u);
    }
    EXPECT_EQ(dirs.saves, c.root / "saves");
    EXPECT_EQ(dirs.data, c.root / "data");
  }
}

TEST(UserDirs, DerivedPaths) {
  const UserDirs dirs = user_dirs_at("/u", false);
  EXPECT_EQ(dirs.saves, fs::path("/u/saves"));
  EXPECT_EQ(dirs.logs, fs::path("/u/logs"));
  EXPECT_EQ(dirs.crash, fs::path("/u/crash"));
  EXPECT_EQ(dirs.mods, fs::path("/u/mods"));
  EXPECT_EQ(dirs.languages, fs::path("/u/languages"));
  EXPECT_EQ(dirs.data, fs::path("/u/data"));
  EXPECT_EQ(dirs.config_file(), fs::path("/u/velkor.json"));
  EXPECT_EQ(dirs.slot_folder(7), fs::path("/u/saves/SAV07"));
  EXPECT_EQ(dirs.slot_folder(40), fs::path("/u/saves/SAV40"));
  EXPECT_EQ(dirs.slot_folder(123), fs::path("/u/saves/SAV123"));
  EXPECT_EQ(dirs.autosave_folder(3), fs::path("/u/saves/AUTO03"));
  EXPECT_EQ(dirs.quick_folder(), fs::path("/u/saves/QUICK"));
  EXPECT_EQ(dirs.replays_folder(), fs::path("/u/replays"));
  EXPECT_EQ(dirs.replays_folder().parent_path(), dirs.root);
}

// Slots are found whatever the case of their letters, as the DOS game and other programs write
// them: the entry there of any kind (a file or link in a slot's place is seen as what it is),
// the name as given first where both spellings are there.
TEST(UserDirs, SlotFoldersAreFoundWhateverTheirCase) {
  TempDir tmp;
  const UserDirs dirs = user_dirs_at(tmp.path(), false);
  fs::create_directories(dirs.saves / "sav01");
  fs::create_directories(dirs.saves / "SAV02");
  fs::create_directories(dirs.saves / "sav02");
  fs::create_directories(dirs.saves / "Auto03");
  fs::create_directories(dirs.saves / "quick");
  testing::write_file(dirs.saves / "sav04", {'x'});
  fs::create_symlink(tmp / "elsewhere", dirs.saves / "Sav05");
  fs::create_directories(dirs.saves / ".sav06.new-1-1");
  EXPECT_EQ(dirs.slot_folder(1), dirs.saves / "sav01");
  EXPECT_EQ(dirs.slot_folder(2), dirs.saves / "SAV02");
  EXPECT_EQ(dirs.slot_folder(3), dirs.saves / "SAV03");
  EXPECT_EQ(dirs.slot_folder(4), dirs.saves / "sav04");
  EXPECT_EQ(dirs.slot_folder(5), dirs.saves / "Sav05");
  EXPECT_EQ(dirs.slot_folder(6), dirs.saves / "SAV06");
  EXPECT_EQ(dirs.autosave_folder(3), dirs.saves / "Auto03");
  EXPECT_EQ(dirs.autosave_folder(1), dirs.saves / "AUTO01");
  EXPECT_EQ(dirs.quick_folder(), dirs.saves / "quick");
}

TEST(UserDirs, EnsureCreatesExactlyTheSixFolders) {
  TempDir tmp;
  const UserDirs dirs = user_dirs_at(tmp / "a" / "Velkor", false);
  std::string error = "unchanged";
  ASSERT_TRUE(ensure_user_dirs(dirs, &error));
  EXPECT_EQ(error, "unchanged");
  EXPECT_EQ(entries(dirs.root), (std::vector<std::string>{"crash", "languages", "logs", "mods", "saves"}));
  for (const fs::path& p : {dirs.saves, dirs.logs, dirs.crash, dirs.mods, dirs.languages}) EXPECT_TRUE(entries(p).empty());
  tmp.write("a/Velkor/saves/keep.txt", "x");
  EXPECT_TRUE(ensure_user_dirs(dirs, nullptr));
  EXPECT_EQ(entries(dirs.saves), std::vector<std::string>{"keep.txt"});
}

TEST(UserDirs, EnsureStopsAtAFileInTheWay) {
  TempDir tmp;
  const UserDirs dirs = user_dirs_at(tmp / "Velkor", false);
  tmp.write("Velkor/logs", "not a folder");
  std::string error;
  EXPECT_FALSE(ensure_user_dirs(dirs, &error));
  const std::string prefix = "cannot create the folder " + dirs.logs.string() + ": ";
  EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
  EXPECT_GT(error.size(), prefix.size());
  EXPECT_TRUE(fs::is_directory(dirs.root));
  EXPECT_TRUE(fs::is_directory(dirs.saves));
  EXPECT_FALSE(fs::exists(dirs.crash));
  EXPECT_TRUE(fs::is_regular_file(dirs.logs));
  EXPECT_FALSE(ensure_user_dirs(dirs));  // no error text asked for
}

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The crash folder holds reports of command lines and paths: made for the user alone at the start
// and again by a later call (the save writer's) when it has gone; one that is there keeps its
// mode, and a link in its place is left as it is for the crash handler to refuse.
TEST(UserDirs, CrashFolderIsPrivateWhenMade) {
  TempDir tmp;
  const UserDirs dirs = user_dirs_at(tmp / "Velkor", false);
  ASSERT_TRUE(ensure_user_dirs(dirs));
  EXPECT_EQ(mode_of(dirs.crash), 0700u);
  ASSERT_EQ(::chmod(dirs.crash.c_str(), 0750), 0);
  ASSERT_TRUE(ensure_user_dirs(dirs));
  EXPECT_EQ(mode_of(dirs.crash), 0750u);
  fs::remove(dirs.crash);
  ASSERT_TRUE(ensure_user_dirs(dirs));
  EXPECT_EQ(mode_of(dirs.crash), 0700u);

  fs::remove(dirs.crash);
  fs::create_directory(tmp / "elsewhere");
  ASSERT_EQ(::chmod((tmp / "elsewhere").c_str(), 0755), 0);
  fs::create_directory_symlink(tmp / "elsewhere", dirs.crash);
  ASSERT_TRUE(ensure_user_dirs(dirs));
  EXPECT_TRUE(fs::is_symlink(dirs.crash));
  EXPECT_EQ(mode_of(tmp / "elsewhere"), 0755u);
}

// A link to nothing in the place of any of the folders, or of a folder above the user folder, is
// named with where it leads and what to do, never "File exists"; its target is not made.
TEST(UserDirs, LinkToNothingInAFolderPlaceIsNamedWithWhatToDo) {
  const std::string what_to_do = "; remove the link or make the folder it leads to";
  for (const char* name : {"", "saves", "logs", "crash", "mods", "languages"}) {
    SCOPED_TRACE(name);
    TempDir tmp;
    const UserDirs dirs = user_dirs_at(tmp / "Velkor", false);
    const fs::path link = *name == '\0' ? dirs.root : dirs.root / name;
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(tmp / "gone", link);
    std::string error;
    EXPECT_FALSE(ensure_user_dirs(dirs, &error));
    EXPECT_EQ(error, "cannot create the folder " + link.string() + ": it is a symbolic link to nothing (" +
                         (tmp / "gone").string() + ")" + what_to_do);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "gone")));
  }
  // One above the folder made is named by its path; a relative target is shown as the link holds it.
  TempDir tmp;
  fs::create_directory_symlink("nowhere", tmp / "above");
  const UserDirs dirs = user_dirs_at(tmp / "above" / "Velkor", false);
  std::string error;
  EXPECT_FALSE(ensure_user_dirs(dirs, &error));
  EXPECT_EQ(error, "cannot create the folder " + dirs.root.string() + ": " + (tmp / "above").string() +
                       " is a symbolic link to nothing (nowhere)" + what_to_do);
}

}  // namespace
}  // namespace vlk::app
