/*
 * Checks that a support bundle gathers logs, crash reports and extra files into a fresh folder,
 * lists them in a manifest and writes ~ for the home folder in its text copies. Where a test
 * changes process-wide state (HOME, log, crash handler, umask, file size limit), it does so in a
 * child process, so the other tests keep theirs. Such a child passes its outcome back through
 * result.txt as "path|error" or through its exit code, and the parent then inspects the files on
 * disk. The first two tests cover the text replacement and the source of the home folder by
 * themselves.
 */
#include <vlk/core/crash.hpp>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/core/log.hpp>
#include <vlk/testing/support.hpp>

#include "crash_internal.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::crash::hide_home_folder;
using vlk::testing::matches_pattern;
using vlk::testing::TempDir;

// Lists files and folders of one level, not deeper. Sorted, because directory_iterator gives no
// fixed order and the callers compare whole lists.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Sets an environment variable (or removes it) for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    // The old value is copied before the change, since setenv and unsetenv may invalidate the
    // pointer that getenv returned.
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (saved_) {
      ::setenv(name_, saved_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; a string literal does.
  const char* name_;
  // Empty when the variable was unset, and then the destructor removes it again; a variable set to
  // "" comes back as "".
  std::optional<std::string> saved_;
};

// The folder name a bundle of second t gets when that name is free, without the "-1" suffix. It
// uses the crash code's own stamp functions, so the two cannot drift apart.
std::string bundle_name_at(std::time_t t) {
  vlk::crash::detail::FixedString<64> stamp;
  vlk::crash::detail::append_stamp(stamp, vlk::crash::detail::utc_from_seconds(t));
  return "velkor-support-" + std::string(stamp.view());
}

TEST(HideHomeFolder, ReplacesTheFolderButNotLongerNames) {
  struct Case {
    std::string home;
    std::string text;
    std::string hidden;
  };
  const Case cases[] = {
      {"/home/user", "/home/user/x.log", "~/x.log"},
      {"/home/user", "/home/users/x /home/user.bak /home/user_1 /home/user-2", "/home/users/x /home/user.bak /home/user_1 /home/user-2"},
      {"/home/user", "log of /home/user", "log of ~"},
      {"/home/user", "\"/home/user\" /home/user\n/home/user/a", "\"~\" ~\n~/a"},
      {"/home/user", "/home/userX/home/user/", "/home/userX~/"},
      {"/home/user", "\\home\\user\\save and \"\\\\home\\\\user\\\\x\"", "~\\save and \"~\\\\x\""},
      {"C:\\Users\\Ann", "C:\\Users\\Ann\\a C:/Users/Ann/b C:\\\\Users\\\\Ann\\\\c", "~\\a ~/b ~\\\\c"},
      {"/home/user", "/HOME/USER/x", "/HOME/USER/x"},
      {"", "/home/user/x", "/home/user/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(hide_home_folder(c.text, c.home), c.hidden) << c.text;
}

TEST(HideHomeFolder, HomeComesFromTheEnvironment) {
  struct Case {
    std::optional<std::string> home;
    std::string folder;
  };
  // "/" counts as no home folder, because it would match in every absolute path. Trailing slashes
  // are dropped, since with them "/home/user" at the end of a text would not match.
  const Case cases[] = {
      {std::nullopt, ""}, {"", ""}, {"/", ""}, {"/home/user", "/home/user"}, {"/home/user//", "/home/user"},
  };
  for (const Case& c : cases) {
    const ScopedEnv env("HOME", c.home);
    EXPECT_EQ(vlk::crash::home_folder(), c.folder) << c.home.value_or("(unset)");
  }
}

TEST(SupportBundle, CopiesLogsReportsAndExtrasWithTheHomeFolderHidden) {
  const TempDir dir;
  const fs::path home = dir / "home";
  const fs::path crash_dir = home / "crash";
  const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
    ::setenv("HOME", home.c_str(), 1);
    vlk::log::Config config;
    config.file = home / "logs" / "velkor.log";
    config.read_env = false;
    if (!vlk::log::init(config, nullptr)) throw std::runtime_error("log init");
    // Must come before write_report: the report repeats this line, and both copies are checked for
    // it below.
    VLK_LOG_INFO("core", "opened {}", vlk::log::path_str(home / "saves" / "SAV01"));

    vlk::crash::Options options;
    options.report_dir = crash_dir;
    // Captures home by value, because the provider is called later, when the bundle is written.
    // Its "user dir" must come out as ~ in the manifest.
    options.app_info = [home] { return vlk::crash::AppInfo{{"app", "velkor-test"}, {"user dir", home.string()}}; };
    if (!vlk::crash::install(options, nullptr)) throw std::runtime_error("install");
    if (vlk::crash::write_report("asked for").empty()) throw std::runtime_error("report");
    // Only crash-*.txt and crash-*.dmp are reports.
    dir.write("home/crash/notes.txt", "notes");
    // The upper-case ending keeps this file out of the bundle, as the ending is compared with its
    // case.
    dir.write("home/crash/crash-old.TXT", "old");
    // Holds the home folder on purpose: a dump is copied byte for byte, without the replacement.
    dir.write("home/crash/crash-1.dmp", "dump of " + home.string());

    // Two extras share the name note.txt, so only the number in front (1-note.txt, 2-note.txt)
    // keeps the second from replacing the first. The ".bak" path is a longer name and must survive
    // the replacement.
    dir.write("home/a/note.txt", "see " + home.string() + "/x and " + home.string() + ".bak\n");
    dir.write("home/b/note.txt", "b\n");
    dir.write("home/data.json", "{\"dir\": \"" + home.string() + "\"}");
    const std::vector<fs::path> extras = {home / "a" / "note.txt", home / "b" / "note.txt", home / "data.json",
                                          home / "missing.txt"};
    std::string error;
    const fs::path bundle =
        vlk::crash::write_support_bundle(dir / "out", extras, &error, {{"mods", "none installed"}});
    dir.write("result.txt", bundle.string() + "|" + error);
  });
  ASSERT_TRUE(child.exited && child.exit_code == 0) << child.err;

  const std::string result = vlk::testing::read_text(dir / "result.txt");
  const fs::path bundle = result.substr(0, result.find('|'));
  ASSERT_FALSE(bundle.empty()) << result;
  EXPECT_EQ(bundle.parent_path(), dir / "out");
  EXPECT_TRUE(matches_pattern(bundle.filename().string(), "velkor-support-{n}T{n}Z"));

  const auto reports = names_in(crash_dir);
  // The report's name holds the time it was written, so it is found by pattern; crash-1.dmp does
  // not fit.
  const auto report = std::find_if(reports.begin(), reports.end(),
                                   [](const std::string& n) { return matches_pattern(n, "crash-{n}T{n}Z.txt"); });
  ASSERT_NE(report, reports.end());
  EXPECT_EQ(names_in(bundle), (std::vector<std::string>{"crash", "extra", "logs", "manifest.txt"}));
  // crash-1.dmp sorts first, because '1' comes before the '2' that starts the report's year.
  EXPECT_EQ(names_in(bundle / "crash"), (std::vector<std::string>{"crash-1.dmp", *report}));
  EXPECT_EQ(names_in(bundle / "extra"), (std::vector<std::string>{"1-note.txt", "2-note.txt", "3-data.json"}));

  // Text copies hide the home folder; the originals and other files stay as they are.
  const std::string log_copy = vlk::testing::read_text(bundle / "logs" / "velkor.log");
  EXPECT_NE(log_copy.find("opened ~/saves/SAV01\n"), std::string::npos);
  EXPECT_EQ(log_copy.find(home.string()), std::string::npos);
  const std::string report_copy = vlk::testing::read_text(bundle / "crash" / *report);
  EXPECT_NE(report_copy.find("opened ~/saves/SAV01\n"), std::string::npos);
  EXPECT_EQ(report_copy.find(home.string()), std::string::npos);
  EXPECT_NE(vlk::testing::read_text(crash_dir / *report).find("opened " + home.string() + "/saves/SAV01\n"), std::string::npos);
  EXPECT_EQ(vlk::testing::read_text(bundle / "crash" / "crash-1.dmp"), "dump of " + home.string());
  EXPECT_EQ(vlk::testing::read_text(bundle / "extra" / "1-note.txt"), "see ~/x and " + home.string() + ".bak\n");
  EXPECT_EQ(vlk::testing::read_text(bundle / "extra" / "2-note.txt"), "b\n");
  EXPECT_EQ(vlk::testing::read_text(bundle / "extra" / "3-data.json"), "{\"dir\": \"" + home.string() + "\"}");

  const std::string manifest = vlk::testing::read_text(bundle / "manifest.txt");
  const std::string head = "Velkor support bundle\nversion: Velkor 1.0.0\ncreated: ";
  ASSERT_EQ(manifest.substr(0, head.size()), head);
  // The time takes 24 characters: 10 for the date, 1 space, 8 for the time of day, 4 for " UTC"
  // and 1 for the line end.
  EXPECT_TRUE(matches_pattern(manifest.substr(head.size(), 24), "{n}-{n}-{n} {n}:{n}:{n} UTC\n"));
  // The provider's entries come before those given to write_support_bundle, and the missing extra
  // is listed with its reason instead of failing the bundle.
  EXPECT_EQ(manifest.substr(head.size() + 24),
            "\n[logs]\nlogs/velkor.log\n"
            "\n[crash reports]\ncrash/crash-1.dmp\ncrash/" + *report + "\n"
            "\n[app info]\napp: velkor-test\nuser dir: ~\nmods: none installed\n"
            "\n[extra files]\nextra/1-note.txt\nextra/2-note.txt\nextra/3-data.json\n"
            "missing: ~/missing.txt (No such file or directory)\n"
            "\nZip archives are planned; for now send this whole folder.\n");
}

// A bundle holds private texts: its folders are 0700 and its files 0600 whatever the umask, and
// symbolic links found in the crash folder are listed as skipped, never followed to their files.
TEST(SupportBundle, SkipsLinksInTheCrashFolderAndStaysPrivate) {
  const TempDir dir;
  const fs::path crash_dir = dir / "crash";
  dir.write("secret.txt", "secret of another file");
  dir.write("secret.dmp", "secret dump");
  // Under umask 022, folders and files made with the usual 0777 and 0666 would get 0755 and 0644,
  // so the 0700 and 0600 checked below must come from the bundle code.
  const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
    ::umask(022);
    vlk::crash::Options options;
    options.report_dir = crash_dir;
    if (!vlk::crash::install(options, nullptr)) throw std::runtime_error("install");
    if (vlk::crash::write_report("asked for").empty()) throw std::runtime_error("report");
    // Named like a real report, so only its being a link can exclude it. The year 2099 sorts it
    // behind the real report, which reports[0] below relies on.
    fs::create_symlink(dir / "secret.txt", crash_dir / "crash-20990101T000000Z.txt");
    fs::create_symlink(dir / "secret.dmp", crash_dir / "crash-1.dmp");
    dir.write("extra.txt", "extra");
    const std::vector<fs::path> extras = {dir / "extra.txt"};
    std::string error;
    const fs::path bundle = vlk::crash::write_support_bundle(dir / "out", extras, &error);
    dir.write("result.txt", bundle.string() + "|" + error);
  });
  ASSERT_TRUE(child.exited && child.exit_code == 0) << child.err;
  const std::string result = vlk::testing::read_text(dir / "result.txt");
  const fs::path bundle = result.substr(0, result.find('|'));
  ASSERT_FALSE(bundle.empty()) << result;

  const auto reports = vlk::testing::files_in(crash_dir, "crash-", ".txt");
  ASSERT_EQ(reports.size(), 2u);
  const std::string report = reports[0].filename().string();
  EXPECT_EQ(names_in(bundle / "crash"), std::vector<std::string>{report});
  const std::string manifest = vlk::testing::read_text(bundle / "manifest.txt");
  EXPECT_NE(manifest.find("\n[crash reports]\ncrash/" + report + "\nskipped: " + vlk::log::path_str(crash_dir) +
                          "/crash-1.dmp (symbolic link)\nskipped: " + vlk::log::path_str(crash_dir) +
                          "/crash-20990101T000000Z.txt (symbolic link)\n"),
            std::string::npos)
      << manifest;

  // lstat gives the mode of the entry itself, not of a link's target. The mask 07777 keeps the
  // set-id and sticky bits, so a stray one fails the comparison too.
  auto mode_of = [](const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
  };
  // Checked by itself, because the iterator below does not yield the folder it starts from.
  EXPECT_EQ(mode_of(bundle), 0700u);
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(bundle)) {
    EXPECT_FALSE(entry.is_symlink()) << entry.path();
    EXPECT_EQ(mode_of(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
    if (!entry.is_directory()) {
      ++files;
      // Covers the manifest as well: it may name the links, but not their targets secret.txt and
      // secret.dmp.
      EXPECT_EQ(vlk::testing::read_text(entry.path()).find("secret"), std::string::npos) << entry.path();
    }
  }
  EXPECT_EQ(files, 3u);  // the report, the extra file and the manifest
}

TEST(SupportBundle, SecondBundleOfTheSameSecondGetsItsOwnFolder) {
  // No crash handler here: the manifest says so.
  const TempDir dir;
  // Takes the plain names of this second and the next, so the first bundle meets a used name even
  // when the clock ticks in between.
  const std::time_t now = std::time(nullptr);
  for (std::time_t t = now; t <= now + 1; ++t) dir.write("out/" + bundle_name_at(t) + "/mine.txt", "keep");

  std::string error;
  const fs::path first = vlk::crash::write_support_bundle(dir / "out", {}, &error);
  ASSERT_FALSE(first.empty()) << error;
  EXPECT_TRUE(first.filename().string().ends_with("Z-1")) << first;
  const fs::path second = vlk::crash::write_support_bundle(dir / "out", {}, &error, {{"k", "v"}});
  ASSERT_FALSE(second.empty()) << error;
  // The second name is not fixed: it depends on whether the clock has ticked since the first
  // bundle.
  EXPECT_NE(second, first);
  for (std::time_t t = now; t <= now + 1; ++t) {
    EXPECT_EQ(names_in(dir / "out" / bundle_name_at(t)), std::vector<std::string>{"mine.txt"});
  }

  const std::string manifest = vlk::testing::read_text(first / "manifest.txt");
  // Empty sections keep their headings. The closing "Zip" proves that nothing follows the empty
  // extra files section.
  EXPECT_NE(manifest.find("\n[logs]\n\n[crash reports]\n(no crash report folder)\n"
                          "\n[app info]\n(no provider installed)\n\n[extra files]\n\nZip"),
            std::string::npos)
      << manifest;
  EXPECT_NE(vlk::testing::read_text(second / "manifest.txt").find("\n[app info]\nk: v\n\n[extra files]\n"), std::string::npos);
}

TEST(SupportBundle, FailsWhenItsFolderOrManifestCannotBeWritten) {
  const TempDir dir;
  dir.write("file", "x");
  std::string error;
  EXPECT_TRUE(vlk::crash::write_support_bundle(dir / "file" / "out", {}, &error).empty());
  // Only the start is compared (rfind at position 0), since the time stamp in the folder name is
  // not known here.
  EXPECT_EQ(error.rfind("cannot create support bundle folder '" + (dir / "file" / "out").string() +
                            "/velkor-support-",
                        0),
            0u)
      << error;

  // A file size limit (its signal left as it is) lets the folder be made but not the manifest:
  // the reason is said, and nothing that the bundle made stays behind: no half bundle, and not
  // the output folders it made for it. An output folder that was there before stays as it was.
  dir.write("kept/note.txt", "mine");
  // In the first case both "out" and "deeper" are new and must go; in the second the folder
  // existed, so `gone` is empty and its check is skipped.
  const struct Case {
    fs::path out;
    fs::path gone;  // made by the bundle: missing afterwards
    fs::path stays;  // there before: still there, with only what it held
    std::vector<std::string> stays_names;
  } cases[] = {
      {dir / "out" / "deeper", dir / "out", dir.path(), {"file", "kept"}},
      {dir / "kept", {}, dir / "kept", {"note.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.out.string());
    const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
      // 64 bytes are too few for the manifest: its first two lines (22 each), "created: " (9) and
      // the time (24) already make 77. The hard limit is lowered too, which an unprivileged
      // process cannot undo, hence the child.
      const rlimit limit{64, 64};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      std::string message;
      const fs::path bundle = vlk::crash::write_support_bundle(c.out, {}, &message);
      ::_exit(bundle.empty() && message.starts_with("support bundle: cannot write '" + c.out.string()) &&
                      message.ends_with("/manifest.txt': File too large")
                  ? 0
                  : 1);
    });
    EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
    if (!c.gone.empty()) {
      // symlink_status does not follow links, so even a dangling link left here would count as
      // existing.
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.gone))) << "an output folder that the bundle made";
    }
    EXPECT_EQ(names_in(c.stays), c.stays_names);
  }
}

}  // namespace
