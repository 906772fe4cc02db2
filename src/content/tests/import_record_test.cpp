#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/core/files.hpp>
#include <vlk/testing/support.hpp>

#include "import_record.hpp"

using namespace vlk::content;
using namespace vlk::content::detail;
using vlk::testing::error_text;
using vlk::testing::TempDir;
namespace fs = std::filesystem;

namespace {

const std::string kSha(64, 'c');

ImportRecord sample() {
  ImportRecord r;
  r.edition = "de-cd";
  r.complete = true;
  r.imported = "2024-03-01T09:05:07Z";
  r.files = 1027;
  r.bytes = 123456789012ull;
  r.audio[3] = AudioRecord{3, 1000, kSha, 55, std::string(64, 'd'), false};
  r.audio[2] = AudioRecord{2, 4294967295u, kSha, 0, kSha, true};
  return r;
}

}  // namespace

TEST(ImportRecord, WrittenRecordReadsBack) {
  TempDir dir;
  const ImportRecord r = sample();
  write_record(dir / "e/imported.tsv", r);
  EXPECT_EQ(read_record(dir / "e/imported.tsv"), r);
  const std::string text = vlk::testing::read_text(dir / "e/imported.tsv");
  EXPECT_TRUE(text.starts_with("# Velkor import record (docs/installer.md); written by the importer, do not edit.\n"
                               "format\t1\nedition\tde-cd\nstatus\tcomplete\nimported\t2024-03-01T09:05:07Z\ngenerator\t"));
  EXPECT_NE(text.find("\nfiles\t1027\t123456789012\naudio\t2\t4294967295\t" + kSha + "\t0\t" + kSha + "\tyes\naudio\t3\t"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "e/imported.tsv.part"));
}

TEST(ImportRecord, MissingFileIsEmptyRecord) {
  TempDir dir;
  vlk::testing::LogCapture log;
  EXPECT_EQ(read_record(dir / "none.tsv"), ImportRecord{});
  EXPECT_EQ(log.count("ignoring"), 0u);
}

TEST(ImportRecord, ReadingIsLenientLineByLine) {
  TempDir dir;
  const std::string text =
      "edition\tx\r\nstatus\tComplete\nstatus\tcomplete\tmore\nfiles\t12x\t300\nfiles\t1\tabc\n"
      "audio\t3\t1\t" + kSha + "\t5\t" + kSha + "\tyes\naudio\t3\t2\t" + kSha + "\t6\t" + kSha + "\tno\n"
      "audio\t4\t2\t" + kSha + "\t6\t" + kSha + "\n"
      "audio\t99999999999\t2\t" + kSha + "\t6\t" + kSha + "\tno\nunknown\tline\n";
  dir.write("r.tsv", text);
  vlk::testing::LogCapture log;
  const ImportRecord r = read_record(dir / "r.tsv");
  EXPECT_EQ(r.edition, "x");
  EXPECT_FALSE(r.complete);
  EXPECT_EQ(r.files, 12u);
  EXPECT_EQ(r.bytes, 300u);
  ASSERT_EQ(r.audio.size(), 1u);
  EXPECT_EQ(r.audio.at(3).sectors, 2u);
  EXPECT_FALSE(r.audio.at(3).reference);
  EXPECT_EQ(log.count("ignoring unreadable line 'files\t1\tabc'"), 1u);
  EXPECT_EQ(log.count("ignoring unreadable line 'audio\t99999999999"), 1u);
}

namespace {

// The names in the folder, hidden ones too.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(AtomicFile, DroppedWithoutCommitLeavesNothingAndKeepsOldFile) {
  TempDir dir;
  {
    AtomicFile f(dir / "new.bin");
    f.write("half");
    EXPECT_EQ(f.part_path().parent_path(), dir.path());
    EXPECT_TRUE(fs::exists(f.part_path()));
  }
  EXPECT_TRUE(names_in(dir.path()).empty());

  dir.write("old.bin", "old");
  {
    AtomicFile f(dir / "old.bin");
    f.write("new");
  }
  EXPECT_EQ(vlk::testing::read_text(dir / "old.bin"), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"old.bin"});
}

TEST(AtomicFile, CommitReplacesAndVerificationCanRefuse) {
  TempDir dir;
  dir.write("f.txt", "old");
  write_text_atomic(dir / "f.txt", "new text");
  EXPECT_EQ(vlk::testing::read_text(dir / "f.txt"), "new text");

  {
    AtomicFile f(dir / "f.txt");
    f.write("refused");
    std::string seen;
    EXPECT_EQ(error_text([&] {
                f.commit([&](const fs::path& part) {
                  seen = vlk::testing::read_text(part);
                  throw std::runtime_error("bad digest");
                });
              }),
              "bad digest");
    EXPECT_EQ(seen, "refused");
  }
  EXPECT_EQ(vlk::testing::read_text(dir / "f.txt"), "new text");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"f.txt"});
}

TEST(AtomicFile, WriteAtRewritesWrittenBytesOnly) {
  TempDir dir;
  AtomicFile f(dir / "f.bin");
  f.write("fLaC header, frames");
  f.write_at(5, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("HEADER"), 6));
  EXPECT_EQ(f.size(), 19u);
  f.commit();
  EXPECT_EQ(vlk::testing::read_text(dir / "f.bin"), "fLaC HEADER, frames");
  AtomicFile g(dir / "g.bin");
  g.write("fLaC");
  const std::string beyond = error_text<vlk::files::FileError>(
      [&] { g.write_at(2, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("frames"), 6)); });
  EXPECT_EQ(beyond, (dir / "g.bin").string() + ": writing 6 bytes at 2 failed: they lie beyond its 4 bytes");
}

// Each failure names the file and says why; a folder or a link in the file's place is refused
// and stays as it was.
TEST(AtomicFile, Failures) {
  TempDir dir;
  dir.write("file", "x");
  EXPECT_TRUE(error_text<vlk::files::FileError>([&] { AtomicFile f(dir / "file/sub/x"); })
                  .starts_with((dir / "file/sub").string() + ": cannot create folder: "));
  fs::create_directories(dir / "busy/inside");
  fs::create_symlink(dir / "file", dir / "link");
  for (const auto& [name, reason] : {std::pair{"busy", "a folder, not a regular file"},
                                     std::pair{"link", "a symbolic link"}}) {
    EXPECT_EQ(error_text<vlk::files::FileError>([&] { AtomicFile f(dir / name); }),
              (dir / name).string() + ": cannot create file: " + reason);
  }
  EXPECT_TRUE(fs::is_directory(dir / "busy/inside"));
  EXPECT_EQ(vlk::testing::read_text(dir / "file"), "x");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"busy", "file", "link"}));
  EXPECT_EQ(error_text<ContentError>([&] { (void)read_text_file(dir / "none"); }),
            "cannot open '" + (dir / "none").string() + "': missing");
}

// What an import ended by a kill staged, and an earlier release's ".part" files, are removed in
// the folder and below it; the files of the edition and a live writer's staging stay.
TEST(AtomicFile, LeftoversOfAnImportThatDidNotEndAreRemoved) {
  TempDir dir;
  dir.write("files/HD/_.EXE", "exe");
  dir.write("files/HD/_.EXE.part", "old release");
  dir.write("files/.velkor-999999.1.1-0.tmp", "killed");
  dir.write(".velkor-999999-4.tmp", "killed, earlier release");
  AtomicFile live(dir / "files/HD/LIVE.DAT");
  live.write("live");
  remove_import_leftovers(dir.path());
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"files"});
  EXPECT_EQ(names_in(dir / "files"), std::vector<std::string>{"HD"});
  EXPECT_EQ(names_in(dir / "files/HD"), (std::vector<std::string>{live.part_path().filename().string(), "_.EXE"}));
}

TEST(UtcNow, CutsToWholeSeconds) {
  using namespace std::chrono;
  const sys_days day = year{2023} / December / 31;
  EXPECT_EQ(format_utc(day + hours{23} + minutes{59} + seconds{59} + milliseconds{999}), "2023-12-31T23:59:59Z");
  EXPECT_EQ(format_utc(sys_days{year{2024} / March / 1} + hours{9} + minutes{5} + seconds{7}), "2024-03-01T09:05:07Z");
  EXPECT_TRUE(vlk::testing::matches_pattern(utc_now(), "{n}-{n}-{n}T{n}:{n}:{n}Z"));
}
