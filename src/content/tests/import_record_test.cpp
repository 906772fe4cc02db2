#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <vlk/content/edition.hpp>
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

TEST(AtomicFile, DroppedWithoutCommitLeavesNothingAndKeepsOldFile) {
  TempDir dir;
  {
    AtomicFile f(dir / "new.bin");
    f.write("half");
    EXPECT_TRUE(fs::exists(dir / "new.bin.part"));
  }
  EXPECT_FALSE(fs::exists(dir / "new.bin"));
  EXPECT_FALSE(fs::exists(dir / "new.bin.part"));

  dir.write("old.bin", "old");
  {
    AtomicFile f(dir / "old.bin");
    f.write("new");
  }
  EXPECT_EQ(vlk::testing::read_text(dir / "old.bin"), "old");
  EXPECT_FALSE(fs::exists(dir / "old.bin.part"));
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
  EXPECT_FALSE(fs::exists(dir / "f.txt.part"));
}

TEST(AtomicFile, WriteAtRewritesWrittenBytesOnly) {
  TempDir dir;
  AtomicFile f(dir / "f.bin");
  f.write("fLaC header, frames");
  f.write_at(5, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("HEADER"), 6));
  EXPECT_EQ(f.size(), 19u);
  const std::string beyond = error_text<ContentError>(
      [&] { f.write_at(15, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("frames"), 6)); });
  EXPECT_NE(beyond.find("6 bytes at 15 lie beyond its 19 bytes"), std::string::npos) << beyond;
  f.commit();
  EXPECT_EQ(vlk::testing::read_text(dir / "f.bin"), "fLaC HEADER, frames");
}

TEST(AtomicFile, Failures) {
  TempDir dir;
  dir.write("file", "x");
  EXPECT_EQ(error_text<ContentError>([&] { AtomicFile f(dir / "file/sub/x"); }).rfind("cannot create folder '", 0), 0u);
  fs::create_directories(dir / "busy/inside");
  {
    AtomicFile f(dir / "busy");
    f.write("x");
    const std::string error = error_text<ContentError>([&] { f.commit(); });
    EXPECT_TRUE(error.starts_with("cannot rename '" + (dir / "busy.part").string() + "' to 'busy': ")) << error;
  }
  EXPECT_FALSE(fs::exists(dir / "busy.part"));
  EXPECT_EQ(error_text<ContentError>([&] { (void)read_text_file(dir / "none"); }),
            "cannot open '" + (dir / "none").string() + "'");
}

TEST(UtcNow, CutsToWholeSeconds) {
  using namespace std::chrono;
  const sys_days day = year{2023} / December / 31;
  EXPECT_EQ(format_utc(day + hours{23} + minutes{59} + seconds{59} + milliseconds{999}), "2023-12-31T23:59:59Z");
  EXPECT_EQ(format_utc(sys_days{year{2024} / March / 1} + hours{9} + minutes{5} + seconds{7}), "2024-03-01T09:05:07Z");
  EXPECT_TRUE(vlk::testing::matches_pattern(utc_now(), "{n}-{n}-{n}T{n}:{n}:{n}Z"));
}
