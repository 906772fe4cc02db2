// Folder packages read through one read of the folder: a write into a package that was stopped
// part way is read as finished and nothing in the package changes, and the packages of a mods
// folder that other programs hold cost one wait in all.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/testing/support.hpp>

#include "files/internal.hpp"

namespace vlk::mods {
namespace {

namespace fs = std::filesystem;
using vlk::testing::TempDir;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string manifest(std::string_view id, std::string_view version) {
  return fmt::format(R"({{"manifest":1,"id":"{}","name":"My mod","version":"{}","authors":["Ann"],)"
                     R"("license":"MIT","game":"*"}})",
                     id, version);
}

// One version of a package's files, as write_entries writes them.
struct Set {
  std::vector<std::vector<std::uint8_t>> contents;
  std::vector<files::NewFile> files;

  Set(std::string_view id, std::string_view version, std::string_view word) {
    contents = {bytes(manifest(id, version)), bytes(fmt::format(R"({{"word":"{}"}})", word)),
                bytes(fmt::format("{} texts", word))};
    const char* names[] = {"mod.json", "rules/a.json", "texts/en/notes.txt"};
    for (std::size_t i = 0; i < contents.size(); ++i) files.push_back({names[i], contents[i]});
  }
};

// Every entry below `root` with its kind, permission bits, size and bytes (links never followed).
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    struct stat info {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
    std::string line = fmt::format("type {:o} mode {:o} size {}", info.st_mode & S_IFMT, info.st_mode & 07777,
                                   S_ISDIR(info.st_mode) ? 0 : info.st_size);
    if (S_ISREG(info.st_mode)) line += " " + vlk::testing::read_text(entry.path());
    out[fs::relative(entry.path(), root).string()] = line;
  }
  return out;
}

bool has_plan(const fs::path& folder) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().ends_with(".plan")) return true;
  }
  return false;
}

// The package as a folder of its own holds it, written whole, with a read me beside when given.
Package reference(const TempDir& tmp, const std::string& name, const Set& set, std::string_view readme = {}) {
  EXPECT_FALSE(files::write_entries(tmp / name, set.files));
  if (!readme.empty()) tmp.write(name + "/README.md", readme);
  return read_package(tmp / name, {});
}

// Kills the writer at its n-th step.
struct KillAt {
  static inline int count = 0;
  static inline int at = 0;
  static int on_step(std::string_view) {
    if (count++ == at) ::kill(::getpid(), SIGKILL);
    return 0;
  }
};

// An export into a package killed at every step: the reader reads the old set or the new one,
// the new one as soon as the write's plan is in place (a removed file absent), proves each file
// against its hash on a second read, and leaves every entry of the package as it found it.
TEST(ReadPackage, WriteStoppedAtEveryStepIsReadAsOneSetAndThePackageStaysAsItWas) {
  const Set old_set("my_mod", "1.0.0", "old");
  const Set new_set("my_mod", "1.1.0", "new");
  TempDir refs;
  const std::string readme = "the old set's read me";
  const Package old_package = reference(refs, "old", old_set, readme);
  const Package new_package = reference(refs, "new", new_set);
  ASSERT_TRUE(old_package.ok() && new_package.ok());
  ASSERT_NE(old_package.hash, new_package.hash);
  int planned = 0;
  for (int n = 0;; ++n) {
    SCOPED_TRACE("kill at step " + std::to_string(n));
    TempDir tmp;
    const fs::path folder = tmp / "pkg";
    ASSERT_FALSE(files::write_entries(folder, old_set.files));
    tmp.write("pkg/README.md", readme);
    const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
      KillAt::count = 0;
      KillAt::at = n;
      files::detail::entries_hook = KillAt::on_step;
      files::EntriesOptions options;
      options.judge = [](const files::EntriesLook&) { return files::EntriesDecision{{}, {"README.md"}}; };
      if (files::write_entries(folder, new_set.files, options)) throw std::runtime_error("the write failed");
    });
    if (child.exited) {
      ASSERT_EQ(child.exit_code, 0) << child.err;
      break;
    }
    ASSERT_EQ(child.signal, SIGKILL) << child.err;
    const bool plan = has_plan(folder);
    planned += plan ? 1 : 0;
    const std::map<std::string, std::string> before = snapshot(folder);

    const Package package = read_package(folder, {});
    ASSERT_TRUE(package.ok()) << package.errors.front().to_string();
    const bool is_new = package.hash == new_package.hash;
    EXPECT_TRUE(is_new || package.hash == old_package.hash) << "a mix of the two sets was read";
    if (plan) {
      EXPECT_TRUE(is_new) << "a stopped write with its plan in place is read as finished";
    }
    EXPECT_EQ(package.find("README.md") != nullptr, !is_new);
    for (const PackageFile& file : package.files) {
      std::vector<std::uint8_t> out;
      EXPECT_EQ(read_package_file(package, file.path, out, {}).value_or("read"), "read") << file.path;
    }
    EXPECT_EQ(snapshot(folder), before) << "the reader changed the package";
  }
  EXPECT_GT(planned, 0) << "no kill came after the plan";
}

// A child that writes a new set into `folder` and stops itself with the folder's lock held,
// before its first file takes its name.
pid_t held_writer(const fs::path& folder, const Set& set) {
  const pid_t child = ::fork();
  if (child == 0) {
    files::detail::entries_hook = files::detail::stop_before_first_place;
    ::_exit(files::write_entries(folder, set.files) ? 1 : 0);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WUNTRACED), child);
  EXPECT_TRUE(WIFSTOPPED(status));
  return child;
}

// The start's read of a mods folder in which three packages are held by writers that stopped
// part way: one wait in all (said once), the three rejected for this start with the reason that
// the player's notice shows, the free package loaded; once the writers end, the next start loads
// all four without a wait.
TEST(LoadedMods, PackagesHeldByOtherProgramsShareOneWaitAndArePassedOverWithTheirReason) {
  TempDir tmp;
  const fs::path mods = tmp / "mods";
  ASSERT_FALSE(files::write_entries(mods / "free", Set("free", "1.0.0", "free").files));
  std::vector<pid_t> writers;
  for (const char* id : {"held_a", "held_b", "held_c"}) {
    ASSERT_FALSE(files::write_entries(mods / id, Set(id, "1.0.0", "old").files));
    writers.push_back(held_writer(mods / id, Set(id, "2.0.0", "new")));
  }
  ModLoadOptions options;
  options.wait = std::chrono::milliseconds(300);
  const auto began = std::chrono::steady_clock::now();
  {
    const vlk::testing::LogCapture log;
    const LoadedMods loaded(mods, options);
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(20)) << "hang guard";
    EXPECT_EQ(log.count("waiting for it"), 1u);
    std::vector<std::string> rejected;
    for (const CatalogEntry& entry : loaded.catalog().entries) {
      const std::string name = entry.package.location.filename().string();
      if (name == "free") {
        EXPECT_EQ(entry.status, PackageStatus::ok) << entry.reason;
        continue;
      }
      EXPECT_EQ(entry.status, PackageStatus::rejected);
      ASSERT_EQ(entry.package.errors.size(), 1u);
      EXPECT_EQ(entry.package.errors.front().to_string(), "another program is writing into it; nothing was read");
      rejected.push_back(name);
    }
    EXPECT_EQ(rejected, (std::vector<std::string>{"held_a", "held_b", "held_c"}));
    ASSERT_EQ(loaded.resolution().load_order.size(), 1u);
    EXPECT_EQ(loaded.resolution().load_order.front().id, "free");
  }
  for (const pid_t writer : writers) {
    ::kill(writer, SIGCONT);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const vlk::testing::LogCapture log;
  const LoadedMods loaded(mods, options);
  EXPECT_EQ(log.count("waiting for it"), 0u);
  EXPECT_EQ(loaded.resolution().load_order.size(), 4u);
  for (const CatalogEntry& entry : loaded.catalog().entries) {
    ASSERT_TRUE(entry.package.manifest);
    EXPECT_EQ(entry.package.manifest->version.to_string(), entry.package.manifest->id == "free" ? "1.0.0" : "2.0.0");
  }
}

// A package held by another program: a read waits for it only to the deadline it shares, and a
// single file of a scanned package is not waited for at all.
TEST(ReadPackage, HeldFolderIsRefusedAfterTheSharedWaitAndItsFilesAtOnce) {
  TempDir tmp;
  const fs::path folder = tmp / "pkg";
  const Set set("my_mod", "1.0.0", "old");
  ASSERT_FALSE(files::write_entries(folder, set.files));
  const Package scanned = read_package(folder, {});
  ASSERT_TRUE(scanned.ok());
  const pid_t writer = held_writer(folder, Set("my_mod", "2.0.0", "new"));
  PackageWait wait;
  wait.deadline = std::chrono::steady_clock::now();  // a wait that another package used up
  PackageOptions options;
  options.wait = &wait;
  {
    const vlk::testing::LogCapture log;
    const Package held = read_package(folder, options);
    EXPECT_EQ(log.count("waiting for it"), 0u);
    ASSERT_EQ(held.errors.size(), 1u);
    EXPECT_EQ(held.errors.front().to_string(), "another program is writing into it; nothing was read");
    EXPECT_FALSE(held.manifest);
    std::vector<std::uint8_t> out;
    EXPECT_EQ(read_package_file(scanned, "rules/a.json", out, {}).value_or(""),
              folder.string() + ": another program is writing into it; nothing was read");
    EXPECT_EQ(log.count("waiting for it"), 0u);
  }
  ::kill(writer, SIGCONT);
  int status = 0;
  ASSERT_EQ(::waitpid(writer, &status, 0), writer);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const Package now = read_package(folder, options);
  ASSERT_TRUE(now.ok());
  EXPECT_EQ(now.manifest->version.to_string(), "2.0.0");
}

}  // namespace
}  // namespace vlk::mods
