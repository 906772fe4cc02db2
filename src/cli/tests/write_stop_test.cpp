// Every velkor-cli command that writes a folder or a file, run as the real program with its write
// stopped part way (a file-size limit, a full small file system) and with something in its
// target's place that it must not write (a FIFO, a link, a folder): the old target stays as it
// was byte for byte (or there is none), the command fails with a message that says why, nothing
// is left beside the target, and nothing waits.
#include <sys/stat.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk::testing::tree;
using vlk::testing::WriteStop;

// The space the files below `root` take on a file system of 4 KiB pages.
std::uint64_t pages_used(const fs::path& root) {
  std::uint64_t used = 0;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (fs::is_regular_file(fs::symlink_status(it->path()))) used += (it->file_size() + 4095) / 4096 * 4096;
  }
  return used;
}

// Writes the bytes, with the folders on the way.
void put(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  vlk::testing::write_file(path, bytes);
}

// A check inside a child process: says why on standard error and fails the child.
void require(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "%s\n", what.c_str());
  throw std::runtime_error(what);
}

// Whether a line of the output gives the reason without naming a staging folder or file: the
// message speaks of the target.
bool says(const std::string& out, const std::string& reason) {
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(start, end - start);
    if (line.find(reason) != std::string::npos && line.find(".new-") == std::string::npos &&
        line.find(".velkor-") == std::string::npos)
      return true;
    start = end + 1;
  }
  return false;
}

// The program with its standard error in the output pipe (a pipe, not a file: a file-size limit
// would cut the message), at most 20 s.
vlk::testing::CommandResult cli(const fs::path& cwd, const std::vector<std::string>& words) {
  std::string command = "cd " + shell_quote(cwd.string()) + " && ulimit -c 0 && exec timeout 20 " +
                        shell_quote(vlk_cli_test::cli_program().string());
  for (const std::string& word : words) command += " " + shell_quote(word);
  return vlk::testing::run(command + " 2>&1");
}

struct Writer {
  std::string name;
  bool folder = true;  // writes a folder (else a file)
  // Whether the old target is an earlier output of the writer (else a folder or file of the user's:
  // the save commands never write over another set).
  bool rewrites = true;
  std::function<std::vector<std::string>(const fs::path& in, const fs::path& target)> words;
  // Where the writer writes, below the folder of the targets.
  fs::path target = "T";
};

class WriteStopTable : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program's own handling of the file-size signal is what is tested.
    std::signal(SIGXFSZ, SIG_DFL);
    fs::create_directories(in_);
    dir_.write("in/empty.jsonl", "");
    ASSERT_EQ(cli(dir_.path(), {"map", "edit", "--blank", "--profile", "3", "--name", "SOURCE", "--script",
                                (in_ / "empty.jsonl").string(), "--out", (in_ / "src").string()})
                  .exit_code,
              0);
    // A palette of 256 colours for the picture export.
    std::vector<std::uint8_t> palette(768);
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
    vlk::testing::write_file(in_ / "X.PAL", palette);
  }

  // A fresh folder of targets holding the old target of the writer.
  fs::path targets(const Writer& w, const std::string& name) {
    const fs::path out = dir_ / name;
    fs::create_directories(out);
    const fs::path target = out / w.target;
    if (w.name == "map dosbox") fs::create_directories(out / "c/KALOMBRA/T6");
    if (!w.folder) {
      vlk::testing::write_file(target, {'o', 'l', 'd'});
    } else if (w.rewrites) {
      const auto first = cli(out, w.words(in_, target));
      EXPECT_EQ(first.exit_code, 0) << first.out;
      put(target / "NOTES.TXT", {'m', 'i', 'n', 'e'});
    } else {
      put(target / "NOTES.TXT", {'m', 'i', 'n', 'e'});
    }
    return out;
  }

  TempDir dir_;
  fs::path in_ = dir_ / "in";
};

const std::vector<Writer>& writers() {
  using Words = std::vector<std::string>;
  static const std::vector<Writer> table = {
      {"map edit --force", true, true,
       [](const fs::path& in, const fs::path& t) {
         return Words{"map", "edit", "--blank", "--profile", "3", "--name", "NEW", "--script",
                      (in / "empty.jsonl").string(), "--out", t.string(), "--force"};
       }},
      {"map export --as map", true, true,
       [](const fs::path& in, const fs::path& t) {
         return Words{"map", "export", (in / "src").string(), "--as", "map", "--out", t.string(), "--force"};
       }},
      {"map export --as save", true, true,
       [](const fs::path& in, const fs::path& t) {
         return Words{"map", "export", (in / "src").string(), "--as", "save", "--out", t.string(), "--force"};
       }},
      {"map dosbox", true, true,
       [](const fs::path& in, const fs::path& t) {
         return Words{"map", "dosbox", (in / "src").string(), "--drive-c", t.parent_path().parent_path().parent_path().string(),
                      "--slot", "3", "--force"};
       },
       "c/KALOMBRA/T6/MAP03"},
      {"save to-save", true, false,
       [](const fs::path& in, const fs::path& t) { return Words{"save", "to-save", (in / "src").string(), "--out", t.string()}; }},
      {"save newgame", true, false,
       [](const fs::path& in, const fs::path& t) {
         return Words{"save", "newgame", (in / "src").string(), "--out", t.string(), "--scenario", "3"};
       }},
      {"save roundtrip --out", true, false,
       [](const fs::path& in, const fs::path& t) {
         return Words{"save", "roundtrip", (in / "src").string(), "--out", t.string()};
       }},
      {"language template", false, true,
       [](const fs::path&, const fs::path& t) { return Words{"language", "template", "--out", t.string()}; }},
      {"mod api", false, true, [](const fs::path&, const fs::path& t) { return Words{"mod", "api", "--out", t.string()}; }},
      {"asset export", false, true,
       [](const fs::path& in, const fs::path& t) {
         return Words{"asset", "export", (in / "X.PAL").string(), "--out", t.string()};
       },
       "T.png"},
  };
  return table;
}

// Stopped part way: a folder writer's first files fit, a later one does not; a file writer's
// file does not fit at all.
TEST_F(WriteStopTable, StoppedWriteLeavesTheOldTargetWhole) {
  for (std::size_t i = 0; i < writers().size(); ++i) {
    const Writer& w = writers()[i];
    for (const WriteStop stop : {WriteStop::file_size_limit, WriteStop::full_disk}) {
      SCOPED_TRACE(w.name + ", " + vlk::testing::write_stop_name(stop));
      const fs::path out = targets(w, std::to_string(i) + "-" + vlk::testing::write_stop_name(stop));
      const auto before = tree(out);
      // MB.DAT (16384 bytes) fits, MR.DAT (32768 bytes) does not.
      const std::uint64_t room = w.folder ? 24 * 1024 : 64;
      const std::uint64_t bytes = stop == WriteStop::full_disk ? pages_used(out) + (w.folder ? room : 0) : room;
      const auto run = vlk::testing::run_with_write_stop(stop, out, bytes, [&] {
        const auto result = cli(out, w.words(in_, out / w.target));
        require(result.exit_code != 0 && result.exit_code != 124, "exit code " + std::to_string(result.exit_code));
        require(says(result.out, vlk::testing::write_stop_reason(stop)), "no reason in: " + result.out);
        require(tree(out) == before, "the old target changed or something was left: " + result.out);
      });
      if (!run.supported) continue;
      EXPECT_FALSE(run.child.timed_out);
      EXPECT_EQ(run.child.exit_code, 0) << run.child.err;
    }
  }
}

// A FIFO, a link and a folder where the writer would write: refused at once with the reason,
// and all of it as it was.
TEST_F(WriteStopTable, WhatMustNotBeWrittenInTheTargetsPlaceIsRefusedAndKept) {
  for (std::size_t i = 0; i < writers().size(); ++i) {
    const Writer& w = writers()[i];
    struct Case {
      std::string what;
      std::function<void(const fs::path& target)> lay;
      std::string reason;
    };
    const std::vector<Case> cases = {
        {"fifo",
         [](const fs::path& t) {
           fs::remove_all(t);
           ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0);
         },
         w.folder ? "not a folder" : "a FIFO that no program reads"},
        // A folder writer never replaces a folder through a link; a file writer follows a link,
        // but one to nothing is refused.
        {"link",
         [&](const fs::path& t) {
           fs::remove_all(t);
           const fs::path elsewhere = t.parent_path() / "elsewhere";
           if (w.folder) put(elsewhere / "NOTES.TXT", {'m', 'i', 'n', 'e'});
           fs::create_symlink(w.folder ? elsewhere : t.parent_path() / "nothing", t);
         },
         w.folder ? "link" : "dangling symbolic link"},
        // A folder writer finds a folder under a file's name in its target; a file writer a
        // folder in its target's place.
        {"folder",
         [&](const fs::path& t) {
           fs::remove_all(w.folder ? t / "AV.DAT" : t);
           put(t / (w.folder ? "AV.DAT/inside" : "inside"), {'k'});
         },
         // The save commands refuse an --out that holds a file of a set before they write.
         w.folder && !w.rewrites ? "already holds AV.DAT of another set" : "a folder, not a regular file"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(w.name + ", " + c.what);
      const fs::path out = targets(w, std::to_string(i) + "-" + c.what);
      c.lay(out / w.target);
      const auto before = tree(out);
      const auto source = tree(in_);
      const auto result = cli(out, w.words(in_, out / w.target));
      EXPECT_NE(result.exit_code, 0) << result.out;
      EXPECT_NE(result.exit_code, 124) << "the writer waited";
      EXPECT_TRUE(says(result.out, c.reason)) << result.out;
      EXPECT_EQ(tree(out), before) << result.out;
      EXPECT_EQ(tree(in_), source);
    }
  }
}

}  // namespace
