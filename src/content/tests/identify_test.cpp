/*
 * Checks how a folder or disc image is recognised as an edition and how the result is reported.
 * Each test opens a source, passes it with an EditionDb to identify and compares the
 * Identification, often together with the text that describe makes of it. One synthetic CD is
 * built for the whole suite and shared as a folder, an ISO and a cue sheet. Tests that need
 * changes work on a copy in their own temporary folder, so the shared CD must stay as it was
 * built.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vlk/content/fixtures.hpp>
#include <vlk/content/identify.hpp>
#include <vlk/content/source.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/testing/disc_tree.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

using namespace vlk::content;
using vlk::testing::contains_pattern;
using vlk::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The CD belongs to the suite, while db_ belongs to the test: googletest makes a new fixture
// object for each test, so an edition that one test adds is not seen by the next.
class Identify : public ::testing::Test {
 protected:
  // The tools are required first, before anything is built. The CD is made inside dir_, so that
  // folder has to exist before it and outlive it.
  static void SetUpTestSuite() {
    vlk::testing::require_tools({"xorriso", "sox"});
    dir_ = new TempDir;
    cd_ = new fixtures::SyntheticCd(fixtures::make_synthetic_cd(dir_->path()));
  }
  static void TearDownTestSuite() {
    // Released in the reverse order of creation, since the files of the CD lie in the folder that
    // dir_ holds.
    delete cd_;
    delete dir_;
  }
  void SetUp() override { db_.add(parse_manifest(cd_->manifest, "synthetic")); }

  // A copy of the CD folder below `to`, for tests that change it.
  static fs::path copy_cd(const TempDir& tmp, const fs::path& to) {
    // The target folder with its parents has to exist first, because fs::copy creates only the
    // last folder of a path. Into an existing folder it copies the contents, so the CD's files lie
    // directly below the target.
    fs::create_directories(tmp / to);
    fs::copy(cd_->folder, tmp / to, fs::copy_options::recursive);
    return tmp / to;
  }

  // Both are raw pointers because they are filled in SetUpTestSuite and freed in
  // TearDownTestSuite, not when static objects are created and destroyed.
  static TempDir* dir_;
  static fixtures::SyntheticCd* cd_;
  EditionDb db_;
};

TempDir* Identify::dir_ = nullptr;
fixtures::SyntheticCd* Identify::cd_ = nullptr;

}  // namespace

TEST_F(Identify, IsoIsCompleteCdMedium) {
  const auto source = open_source(cd_->iso);
  std::vector<std::string> hashed;
  IdentifyOptions options;
  // Called once for each file of the manifest, which the count below relies on.
  options.progress = [&](std::string_view stage, std::string_view item, std::uint64_t, std::uint64_t) {
    EXPECT_EQ(stage, "hash");
    hashed.emplace_back(item);
  };
  const Identification id = identify(*source, db_, options);
  ASSERT_NE(id.edition, nullptr);
  EXPECT_EQ(id.edition->id, "de-cd");
  EXPECT_TRUE(id.exe_match);
  EXPECT_FALSE(id.installed_layout);
  // An empty root means that the medium begins at the top of the source.
  EXPECT_EQ(id.root, "");
  EXPECT_EQ(id.exe_found, "HD/_.EXE");
  EXPECT_TRUE(id.complete());
  EXPECT_TRUE(id.unknown.empty());
  // The audio list stays empty because check_audio was not set; the report then says "not checked"
  // instead of listing tracks as missing.
  EXPECT_TRUE(id.audio.empty());
  EXPECT_EQ(hashed.size(), cd_->edition.files.size());
  const std::string report = describe(id, 20);
  EXPECT_TRUE(contains_pattern(report, "source:  {*} (image, {n} files, 1 tracks)")) << report;
  EXPECT_TRUE(contains_pattern(report, "edition: de-cd - Tarvonet (German CD, 1995) (recognised by HD/_.EXE)")) << report;
  EXPECT_TRUE(contains_pattern(report, "layout:  CD medium\n")) << report;
  EXPECT_TRUE(contains_pattern(report, "audio:   not checked")) << report;
  EXPECT_TRUE(report.ends_with("result:  complete, can be imported\n")) << report;
}

TEST_F(Identify, CueBinAudioMatchesReference) {
  const auto source = open_source(cd_->cue);
  IdentifyOptions options;
  options.check_audio = true;
  const Identification id = identify(*source, db_, options);
  // The twelve audio tracks are numbered 2 to 13, as track 1 holds the data.
  ASSERT_EQ(id.audio.size(), 12u);
  for (const AudioCheck& a : id.audio) EXPECT_EQ(a.status, CheckStatus::ok) << a.track->number;
  EXPECT_TRUE(id.extra_audio.empty());
  EXPECT_TRUE(contains_pattern(describe(id, 20), "audio:   12 of 12 tracks match the reference"));

  // A manifest that expects another length and lacks track 13.
  Edition changed = *db_.find("de-cd");
  // Works on a copy in a database of its own, so the correct edition cannot be chosen instead.
  // Entry 0 is track 2, which now differs in length, and the removed last entry makes track 13 an
  // extra one. Of the 11 tracks still expected, 10 match.
  changed.audio[0].sectors += 1;
  changed.audio.pop_back();
  EditionDb db;
  db.add(changed);
  const Identification other = identify(*source, db, options);
  EXPECT_EQ(other.audio[0].status, CheckStatus::mismatch);
  EXPECT_EQ(other.extra_audio, std::vector<std::int32_t>{13});
  const std::string report = describe(other, 20);
  EXPECT_TRUE(contains_pattern(report, fmt::format("audio:   track 2 differs from the reference rip ({} sectors, expected {}); still imported",
                                                   fixtures::audio_sectors(2), fixtures::audio_sectors(2) + 1)))
      << report;
  EXPECT_TRUE(contains_pattern(report, "audio:   10 of 11 tracks match the reference")) << report;
}

TEST_F(Identify, SubFolderCopyAndChangedFiles) {
  TempDir tmp;
  const fs::path sub = copy_cd(tmp, "all/SUB");
  // Lies beside the recognised root, not below it, so it must not appear among the unknown files,
  // while NEW.TXT must.
  tmp.write("all/OTHER.TXT", "outside");
  tmp.write("all/SUB/NEW.TXT", "inside");
  // A changed settings file is accepted; a flipped byte and a changed size are not.
  tmp.write("all/SUB/HD/DIP.DAT", std::vector<std::uint8_t>(64, 7));
  std::vector<std::uint8_t> fmt_bytes = vlk::testing::read_file(sub / "HD/T6.FMT");
  // The size stays the same, so only the digest can reveal this change.
  fmt_bytes[10] ^= 0x01;
  tmp.write("all/SUB/HD/T6.FMT", fmt_bytes);
  tmp.write("all/SUB/README.TXT", "short");
  fs::remove(sub / "TRAILER.AVI");
  fs::remove(sub / "MAP03/SAV");

  // The capture has to exist before the source is opened and identified, or it would miss messages
  // logged there.
  vlk::testing::LogCapture log;
  const auto source = open_source(tmp / "all");
  const Identification id = identify(*source, db_, {});
  ASSERT_NE(id.edition, nullptr);
  EXPECT_EQ(id.root, "SUB/");
  EXPECT_FALSE(id.complete());
  EXPECT_EQ(id.unknown, std::vector<std::string>{"SUB/NEW.TXT"});
  // Turns a path of the manifest into the path within the source by putting the root in front.
  EXPECT_EQ(id.source_path("HD/_.EXE"), "SUB/HD/_.EXE");
  EXPECT_EQ(log.count("'SUB/HD/DIP.DAT' was changed by the game (user data); accepted"), 1u);
  // The second argument limits the count to needed files. T6.FMT and README.TXT differ, but only
  // the first is needed; MAP03/SAV and TRAILER.AVI are missing, and only the map is needed.
  // DIP.DAT is in neither count.
  EXPECT_EQ(id.count(CheckStatus::mismatch, false), 2u);
  EXPECT_EQ(id.count(CheckStatus::mismatch, true), 1u);
  EXPECT_EQ(id.count(CheckStatus::missing, false), 2u);
  EXPECT_EQ(id.count(CheckStatus::missing, true), 1u);
  for (const FileCheck& c : id.files) {
    if (c.file->path == "README.TXT") {
      // A wrong size already settles the mismatch, so the file is not hashed and has no digest.
      // T6.FMT has the right size and therefore does carry one.
      EXPECT_EQ(c.actual_sha256, "");
    } else if (c.file->path == "HD/T6.FMT") {
      EXPECT_EQ(c.actual_sha256, vlk::sha256_hex(fmt_bytes));
    }
  }
  const std::string report = describe(id, 20);
  EXPECT_TRUE(contains_pattern(report, "layout:  CD medium in sub folder SUB/")) << report;
  EXPECT_TRUE(contains_pattern(report, "different (2):\n  HD/T6.FMT: sha256 {*}, expected {*}\n  README.TXT: size 5, expected 300\n"))
      << report;
  EXPECT_TRUE(contains_pattern(report, "missing (needed) (1):\n  MAP03/SAV (map)\n")) << report;
  EXPECT_TRUE(contains_pattern(report, "missing (not needed, ignored): 1\n")) << report;
  EXPECT_TRUE(contains_pattern(report, "unknown files (not in the manifest, ignored): 1: SUB/NEW.TXT\n")) << report;
  EXPECT_TRUE(contains_pattern(report, "audio:   12 CD-audio tracks expected; a folder has no audio tracks (use a CD image to import the music)"))
      << report;
  EXPECT_TRUE(report.ends_with("result:  incomplete or modified: the files listed above must be present and unchanged\n"));

  // The limit bounds the names listed, not the counts: with 0 the report still says how many files
  // there are.
  const std::string none = describe(id, 0);
  EXPECT_TRUE(contains_pattern(none, "different (2):\n  ... and 2 more\n")) << none;
  EXPECT_TRUE(contains_pattern(none, "unknown files (not in the manifest, ignored): 1: ...\n")) << none;
}

TEST_F(Identify, FilesFoldingToOnePathAreToldApartByTheirDigest) {
  // Beside the genuine program file lies a changed copy whose name folds to the same path: the
  // one that matches the manifest is taken whatever the directory's order, the other is unknown.
  struct Case {
    std::string name;
    std::string genuine;  // where the genuine program file lies in the copy
    std::string stray;    // where the changed copy lies
  };
  // These cases need a file system that tells upper from lower case and allows a backslash in a
  // name. "HD\_.EXE" is then a single file in the top folder, not a file in HD, yet it folds to
  // the same path.
  const std::vector<Case> cases = {
      {"stray in lower case", "HD/_.EXE", "HD/_.exe"},
      {"stray with a backslash in its name", "HD/_.EXE", "HD\\_.EXE"},
      {"genuine in lower case, stray in upper case", "HD/_.exe", "HD/_.EXE"},
      {"genuine with a backslash, stray in upper case", "HD\\_.EXE", "HD/_.EXE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path copy = copy_cd(tmp, "cd");
    std::vector<std::uint8_t> exe = vlk::testing::read_file(copy / "HD/_.EXE");
    const std::string genuine_sha = vlk::sha256_hex(exe);
    // The original is removed before the two files are written; where the genuine one goes under
    // another name, it would otherwise remain as a third candidate or be taken for the stray.
    fs::remove(copy / "HD/_.EXE");
    tmp.write("cd/" + c.genuine, exe);
    // Flipping bits keeps the size, so the two candidates differ in their digest alone.
    exe[exe.size() / 2] ^= 0x5A;
    tmp.write("cd/" + c.stray, exe);
    vlk::testing::LogCapture log;
    const auto source = open_source(copy);
    ASSERT_EQ(source->candidates("HD/_.EXE").size(), 2u);
    EXPECT_EQ(log.count("2 files fold to 'HD/_.EXE'"), 1u);
    const Identification id = identify(*source, db_, {});
    ASSERT_NE(id.edition, nullptr);
    EXPECT_TRUE(id.exe_match);
    EXPECT_TRUE(id.complete()) << describe(id, 20);
    // The stray is listed under its own name, because its folded path would be that of the genuine
    // file.
    EXPECT_EQ(id.unknown, std::vector<std::string>{c.stray});
    const SourceFile* taken = id.source_file("HD/_.EXE");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->name, c.genuine);
    EXPECT_EQ(source->sha256(*taken), genuine_sha);
  }
}

TEST_F(Identify, InstalledCopyLacksTheFilesOfTheCd) {
  TempDir tmp;
  // Only the contents of HD are copied, so the files lie at the top of the source without that
  // folder.
  fs::copy(cd_->folder / "HD", tmp / "game", fs::copy_options::recursive);
  const auto source = open_source(tmp / "game");
  const Identification id = identify(*source, db_, {});
  ASSERT_NE(id.edition, nullptr);
  EXPECT_TRUE(id.installed_layout);
  EXPECT_EQ(id.root, "");
  // An empty path says that the source lacks the file. For the files it has, the install prefix is
  // taken off: HD/T6.FMT is found as T6.FMT.
  EXPECT_EQ(id.source_path("MAP01/SAV"), "");
  EXPECT_EQ(id.source_path("HD/T6.FMT"), "T6.FMT");
  const std::string report = describe(id, 3);
  EXPECT_TRUE(contains_pattern(report, "layout:  installed copy (contents of the medium's HD/)\n")) << report;
  EXPECT_TRUE(contains_pattern(report, "  ... and {n} more\n")) << report;
  EXPECT_TRUE(report.ends_with("result:  incomplete: an installed copy lacks the files that stay on the CD (maps, videos, "
                               "music); add the CD or a CD image as another source\n"));
}

TEST_F(Identify, UnknownProgramFileGivesClosestMatchOrNothing) {
  TempDir tmp;
  const fs::path copy = copy_cd(tmp, "cd");
  std::vector<std::uint8_t> exe = vlk::testing::read_file(copy / "HD/_.EXE");
  // One changed byte gives a digest that no edition has, so the choice falls back to the names of
  // the files. The edition is then set although exe_match is false, and a caller has to look at
  // both.
  exe.back() ^= 0xFF;
  tmp.write("cd/HD/_.EXE", exe);
  const auto source = open_source(copy);
  const Identification id = identify(*source, db_, {});
  ASSERT_NE(id.edition, nullptr);
  EXPECT_FALSE(id.exe_match);
  EXPECT_EQ(id.exe_found, "HD/_.EXE");
  EXPECT_EQ(id.exe_sha256, vlk::sha256_hex(exe));
  EXPECT_TRUE(contains_pattern(describe(id, 20), "edition: de-cd - Tarvonet (German CD, 1995)\n         CLOSEST MATCH by file "
                                                 "names only: HD/_.EXE has an unknown sha256 {*} (modified or unknown build)\n"));

  // Without the program file and with only one file of the edition, nothing is recognised.
  TempDir few;
  // The same file lies where an installed copy has it and where the medium has it, so either
  // layout finds one file of the edition. That is too little for a closest match.
  fs::copy_file(cd_->folder / "HD/T6.FMT", few / "T6.FMT");
  fs::create_directories(few / "HD");
  fs::copy_file(cd_->folder / "HD/T6.FMT", few / "HD/T6.FMT");
  const auto little = open_source(few.path());
  const Identification none = identify(*little, db_, {});
  EXPECT_EQ(none.edition, nullptr);
  EXPECT_EQ(describe(none, 20), fmt::format("source:  {} (folder, 2 files)\nedition: not recognised\n", few.path().string()));
}

TEST_F(Identify, PriorityThenShorterRootChoosesAndExeOnlyEditionCannotImport) {
  TempDir tmp;
  // Both copies are complete, so only the length of the root decides between them: B/ wins over
  // A/LONGER/, although A comes first in the alphabet.
  copy_cd(tmp, "two/A/LONGER");
  copy_cd(tmp, "two/B");
  // This edition has the same program file as the real one, so both are recognised by the same
  // digest and the priority has to choose. The lower number wins: 50 loses against the full
  // edition although its id sorts first, and 5 wins.
  Edition exe_only = *db_.find("de-cd");
  exe_only.id = "aa-exe-only";
  exe_only.exe_only = true;
  exe_only.files.clear();
  exe_only.audio.clear();
  exe_only.priority = 50;
  db_.add(exe_only);
  const auto source = open_source(tmp / "two");
  const Identification id = identify(*source, db_, {});
  EXPECT_EQ(id.edition->id, "de-cd");
  EXPECT_EQ(id.root, "B/");

  exe_only.priority = 5;
  db_.add(exe_only);
  const Identification known = identify(*source, db_, {});
  EXPECT_EQ(known.edition->id, "aa-exe-only");
  EXPECT_EQ(known.root, "B/");
  EXPECT_TRUE(known.files.empty());
  // An empty file list has nothing missing or different, yet it must not count as complete, since
  // nothing was verified. All files below B/ become unknown, and those of the other copy are not
  // counted.
  EXPECT_FALSE(known.complete());
  EXPECT_EQ(known.unknown.size(), cd_->edition.files.size());
  EXPECT_TRUE(describe(known, 20).ends_with(
      "result:  this build is known by its EXE only; its file list has not been recorded yet, so it cannot be verified or imported\n"));
  EXPECT_EQ(to_string(static_cast<CheckStatus>(7)), "?");
  EXPECT_EQ(to_string(CheckStatus::mismatch), "different");
}

TEST_F(Identify, ReportEscapesNamesFromTheSource) {
  TempDir tmp;
  // The folder's name carries an escape sequence too, because the report prints the path of the
  // source as well as the names of its files.
  const fs::path copy = copy_cd(tmp, "cd\x1b[2J");
  tmp.write("cd\x1b[2J/EVIL\x1b]0;title\x07.TXT", "x");
  vlk::testing::LogCapture log;
  const auto source = open_source(copy);
  const std::string report = describe(identify(*source, db_, {}), 20);
  EXPECT_EQ(report.find('\x1b'), std::string::npos) << report;
  EXPECT_EQ(report.find('\x07'), std::string::npos) << report;
  EXPECT_TRUE(contains_pattern(report, "unknown files (not in the manifest, ignored): 1: EVIL\\x1b]0;TITLE\\x07.TXT\n")) << report;
  // Messages logged while opening and identifying are held to the same rule as the report.
  for (const std::string& line : log.lines()) EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
}

// A copy large enough that its files are hashed on worker threads.
TEST_F(Identify, LargeCopyIsHashedInParallelWithTheSameResults) {
  TempDir tmp;
  const fs::path cd = copy_cd(tmp, "cd");
  Edition e = parse_manifest(cd_->manifest, "synthetic");
  for (int i = 1; i <= 6; ++i) {
    const std::string path = fmt::format("BIG{}.DAT", i);
    // Six files of 4 MiB each, 24 MiB in all, each with its own seed so that their digests differ.
    const std::vector<std::uint8_t> bytes = vlk::testing::pattern_bytes(4u << 20, static_cast<unsigned>(i));
    vlk::testing::write_file(cd / path, bytes);
    e.files.push_back(ManifestFile{path, FileKind::media, bytes.size(), vlk::sha256_hex(bytes)});
  }
  // The list was extended by hand, so the order by path that the parser gives has to be restored
  // before the edition is added.
  std::sort(e.files.begin(), e.files.end(), [](const ManifestFile& a, const ManifestFile& b) { return a.path < b.path; });
  EditionDb db;
  db.add(e);
  std::vector<std::uint8_t> changed = vlk::testing::read_file(cd / "BIG3.DAT");
  // The byte lies inside the 4194304 bytes of the file and the size stays the same, so the
  // mismatch can come only from hashing.
  changed[1234567] ^= 1;
  vlk::testing::write_file(cd / "BIG3.DAT", changed);

  const auto source = open_source(cd);
  std::vector<std::string> hashed;
  IdentifyOptions options;
  // The vector is filled without a lock, so this relies on progress calls not overlapping even
  // when files are hashed on several threads.
  options.progress = [&](std::string_view, std::string_view item, std::uint64_t, std::uint64_t) {
    hashed.emplace_back(item);
  };
  const Identification id = identify(*source, db, options);
  EXPECT_EQ(id.count(CheckStatus::mismatch, false), 1u);
  // Apart from BIG3.DAT every file must be ok, which would fail if a digest were assigned to the
  // wrong file.
  EXPECT_EQ(id.count(CheckStatus::ok, false), e.files.size() - 1);
  const auto big3 = std::find_if(id.files.begin(), id.files.end(), [](const FileCheck& c) { return c.file->path == "BIG3.DAT"; });
  EXPECT_EQ(big3->actual_sha256, vlk::sha256_hex(changed));
  EXPECT_TRUE(std::is_sorted(hashed.begin(), hashed.end())) << "progress follows the manifest's order";

  // A file that vanishes after opening fails the identification, however the work was shared.
  fs::remove(cd / "BIG5.DAT");
  // The source listed BIG5.DAT when it was opened, so the loss shows only when the file is read.
  // It must end in an error, not in an entry marked as missing; error_text returns "<no error>" if
  // nothing was thrown.
  EXPECT_NE(vlk::testing::error_text([&] { identify(*source, db, IdentifyOptions{}); }), "<no error>");
}
