// velkor-cli import, run as the real program on the synthetic CD edition (CUE/BIN, ISO, folder)
// and a floppy set, and checked with sha256sum, flac, bchunk, sox's PCM and jq.
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/edition.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/core/format.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::contains_pattern;
using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// Paths go into sh command strings throughout the tests, so each is quoted here to stay one word
// even if the temporary directory's name holds spaces or shell characters.
std::string q(const fs::path& p) { return shell_quote(p.string()); }

// The tests compare this with the end of stderr, so an error line may come before it but nothing
// may follow it. A change to the program's usage text has to be repeated here, together with the
// length checked in the first test.
constexpr std::string_view kUsage =
    "usage: import --source <cd image|floppy image(s)|drive|folder> [--source ...] --target <dir>\n"
    "              [--silent] [--json-log <file>] [--json-progress] [--no-audio] [--force] [--flac-level 0-8]\n"
    "              [--editions <dir>]\n"
    "       import --probe --source <src> [--source ...] [--silent | --json-progress] [--editions <dir>]\n"
    "exit codes: 0 ok, 1 error, 2 usage, 3 source not recognised/incomplete/modified\n";

// Holds the synthetic sources, which are built once and shared by the tests. The tests read them
// and write targets, logs and scratch files to a TempDir of their own, so no test depends on what
// another one imported.
class CliImport : public ::testing::Test {
 protected:
  // The directory comes first because both generators build their sources inside it. Their
  // manifests then go into its editions folder, which import() hands to the program, so the
  // program can recognise sources made a moment before.
  static void SetUpTestSuite() {
    vlk::testing::require_tools(
        {"xorriso", "sox", "flac", "bchunk", "jq", "sha256sum", "mkfs.fat", "mcopy", "bash", "find"});
    dir_ = new TempDir;
    cd_ = new vlk::content::fixtures::SyntheticCd(vlk::content::fixtures::make_synthetic_cd(dir_->path()));
    floppy_ = new vlk::content::fixtures::FloppySet(vlk::content::fixtures::make_floppy_set(dir_->path()));
    dir_->write("editions/de-cd.tsv", cd_->manifest);
    dir_->write("editions/xx-floppy-test.tsv", floppy_->manifest);
  }
  // Deletes in reverse order of creation, so the directory that holds the generated sources goes
  // last.
  static void TearDownTestSuite() {
    delete floppy_;
    delete cd_;
    delete dir_;
  }

  // Puts the subcommand and the --editions option ahead of the test's own arguments, so a test
  // passes just what it wants to examine. Tests that give stdout_path read the program's output
  // back from that file instead of from CliRun::out.
  static CliRun import(const std::vector<std::string>& args, const fs::path& stdout_path = {}) {
    std::vector<std::string> all{"import", "--editions", (*dir_ / "editions").string()};
    all.insert(all.end(), args.begin(), args.end());
    return vlk_cli_test::run_cli(all, dir_->path(), {}, stdout_path);
  }
  // Runs a filter over a JSON text by way of a temporary file, which lives until the result has
  // been built. With -r strings come out without quotes, and jq ends its output with a newline,
  // hence the "\n" in the expected values.
  static std::string jq(const std::string& filter, const std::string& json) {
    TempDir tmp;
    return sh("jq -r " + shell_quote(filter) + " " + q(tmp.write("doc.json", json)));
  }

  static TempDir* dir_;
  static vlk::content::fixtures::SyntheticCd* cd_;
  static vlk::content::fixtures::FloppySet* floppy_;
};

TempDir* CliImport::dir_ = nullptr;
vlk::content::fixtures::SyntheticCd* CliImport::cd_ = nullptr;
vlk::content::fixtures::FloppySet* CliImport::floppy_ = nullptr;

}  // namespace

TEST_F(CliImport, UsageErrorsAndRefusedArguments) {
  // Pins the length of the expected text, so an accidental edit of the constant shows up here and
  // not just as a mismatch with the program.
  EXPECT_EQ(kUsage.size(), 411u);
  TempDir tmp;
  const CliRun none = import({});
  EXPECT_EQ(none.exit_code, 2);
  EXPECT_TRUE(contains_pattern(none.err, "{*}import: --source and --target are required")) << none.err;
  EXPECT_TRUE(none.err.ends_with(kUsage)) << none.err;
  const CliRun no_target = import({"--source", cd_->iso.string()});
  EXPECT_EQ(no_target.exit_code, 2);
  EXPECT_TRUE(no_target.err.ends_with(kUsage));
  EXPECT_EQ(import({"--source", cd_->iso.string(), "--target", (tmp / "d").string(), "stray"}).exit_code, 2);
  // 9 and 10 lie just above the range and x is no number at all. A bad value is answered with a
  // message naming the option and the value, without the usage text that a missing or stray
  // argument brings.
  for (const std::string level : {"9", "10", "x"}) {
    const CliRun bad = import({"--source", cd_->iso.string(), "--target", (tmp / "d").string(), "--flac-level", level});
    EXPECT_EQ(bad.exit_code, 2) << level;
    EXPECT_TRUE(contains_pattern(bad.err, "{*}import: --flac-level '" + level + "' must be 0..8")) << bad.err;
    EXPECT_FALSE(bad.err.ends_with(kUsage));
  }
  // An empty value counts as a missing one and gets its own message, not the range message of the
  // loop above.
  const CliRun empty = import({"--source", cd_->iso.string(), "--target", (tmp / "d").string(), "--flac-level", ""});
  EXPECT_EQ(empty.exit_code, 2);
  EXPECT_TRUE(contains_pattern(empty.err, "{*}import: option --flac-level needs a value, not an empty one")) << empty.err;
  // The source folder has to exist for this case, while the target below it does not. This refusal
  // is reported on stdout as a result with a status and elapsed time, unlike the argument errors
  // above, which go to stderr.
  fs::create_directories(tmp / "src");
  const CliRun inside = import({"--source", (tmp / "src").string(), "--target", (tmp / "src/data").string()});
  EXPECT_EQ(inside.exit_code, 2);
  EXPECT_TRUE(contains_pattern(inside.out, "invalid-arguments: target '" + (tmp / "src/data").string() +
                                               "' lies inside source '" + (tmp / "src").string() + "' ({*} s)"))
      << inside.out;
  // Checked once at the end: it covers the earlier runs that named this target, since any of them
  // creating it would leave it behind.
  EXPECT_FALSE(fs::exists(tmp / "d"));
}

TEST_F(CliImport, UnknownOrUnreadableSourcesGiveExitThreeAndCopyNothing) {
  TempDir tmp;
  tmp.write("other/README.TXT", "nothing of the game");
  const CliRun unknown = import({"--source", (tmp / "other").string(), "--target", (tmp / "d").string()});
  EXPECT_EQ(unknown.exit_code, 3);
  EXPECT_TRUE(contains_pattern(unknown.out, "source-problem: source '" + (tmp / "other").string() +
                                                "' is not a known edition ({*} s)"))
      << unknown.out;
  // One good source does not rescue a missing one: the whole import is refused, and the target is
  // not even created for the CUE that could have been read.
  const CliRun mixed = import({"--source", cd_->cue.string(), "--source", (tmp / "gone.iso").string(), "--target",
                               (tmp / "d").string()});
  EXPECT_EQ(mixed.exit_code, 3);
  EXPECT_FALSE(fs::exists(tmp / "d"));
}

TEST_F(CliImport, CueBinImportMatchesTheManifestAndTheTools) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  const CliRun run = import({"--source", cd_->cue.string(), "--target", data.string(), "--json-progress", "--json-log",
                             (tmp / "events.log").string(), "--flac-level", "5"},
                            tmp / "out.jsonl");
  ASSERT_EQ(run.exit_code, 0) << run.err;

  // Every line is JSON; the importer's events begin with "time" and "type"; "result" is last.
  sh("jq -c . " + q(tmp / "out.jsonl") + " >/dev/null");
  const std::string lines = vlk::testing::read_text(tmp / "out.jsonl");
  // keys_unsorted keeps the order of the document, so this sees the first two keys as written.
  // sort -u folds equal lines together, and a single "time,type" line therefore proves that all
  // events other than progress begin alike.
  EXPECT_EQ(sh("jq -r 'select(.type != \"progress\") | keys_unsorted[0:2] | join(\",\")' " + q(tmp / "out.jsonl") +
               " | sort -u"),
            "time,type\n");
  EXPECT_EQ(sh("tail -n 1 " + q(tmp / "out.jsonl") + " | jq -r '.type + \" \" + .status + \" \" + .music'"),
            "result ok cd-audio:de-cd\n");
  EXPECT_EQ(sh("grep -c '\"type\":\"progress\",\"stage\":\"audio\"' " + q(tmp / "out.jsonl")).empty(), false);
  // The log must equal stdout without its progress lines, byte for byte and in the same order.
  EXPECT_EQ(vlk::testing::read_text(tmp / "events.log"), sh("grep -v '\"type\":\"progress\"' " + q(tmp / "out.jsonl")));

  // The copied files against the manifest, through sha256sum.
  std::string sums;
  // Builds a check list in sha256sum's own format: digest, two spaces, path. Manifest paths are
  // relative, so the check runs from inside the files folder. Files of kind extra are left out
  // because the import does not copy them.
  for (const vlk::content::ManifestFile& f : cd_->edition.files) {
    if (f.kind != vlk::content::FileKind::extra) sums += f.sha256 + "  " + f.path + "\n";
  }
  tmp.write("sums", sums);
  sh("cd " + q(data / "editions/de-cd/files") + " && sha256sum --quiet -c " + q(tmp / "sums"));
  EXPECT_EQ(sh("find " + q(data) + " -name '*.part'"), "");
  EXPECT_FALSE(fs::exists(data / "editions/de-cd/files/README.TXT"));
  EXPECT_FALSE(fs::exists(data / "editions/de-cd/files/DEMO"));

  // The tracks: valid FLAC whose samples are sox's PCM, which bchunk also gives from one BIN.
  std::string cue = "FILE \"all.bin\" BINARY\n";
  // Start of the next track in the joined BIN, counted in sectors.
  std::uint32_t at = 0;
  // Audio tracks are numbered 2 to 13 on the CD, but the joined BIN holds nothing else, so its CUE
  // counts from 1 and track n becomes n - 1.
  for (int n = 2; n <= 13; ++n) {
    sh("cat " + q(*dir_ / fmt::format("audio/track{:02}.raw", n)) + " >> " + q(tmp / "all.bin"));
    // A CUE index is minutes:seconds:frames with 75 frames to the second, so 4500 to the minute. A
    // track starting at sector 5000 gets 01:06:50: 5000 / 4500 is 1, 5000 / 75 is 66 and leaves 6
    // seconds, and 5000 % 75 is 50.
    cue += fmt::format("  TRACK {:02} AUDIO\n    INDEX 01 {:02}:{:02}:{:02}\n", n - 1, at / 4500, at / 75 % 60, at % 75);
    // Advanced after the CUE entry is written, because the index names where a track starts, not
    // where it ends.
    at += vlk::content::fixtures::audio_sectors(n);
  }
  tmp.write("all.cue", cue);
  sh("cd " + q(tmp.path()) + " && bchunk -w all.bin all.cue rip >/dev/null");
  const std::string tsv = vlk::testing::read_text(data / "editions/de-cd/imported.tsv");
  for (int n = 2; n <= 13; ++n) {
    const fs::path flac = data / "editions/de-cd/audio" / fmt::format("track{:02}.flac", n);
    sh("flac -s -t " + q(flac));
    const fs::path raw = tmp / fmt::format("t{:02}.raw", n);
    // Raw little-endian signed samples have no header, so the decoded file can be compared byte
    // for byte with the PCM the disc was made from.
    sh("flac -s -d --force-raw-format --endian=little --sign=signed -o " + q(raw) + " " + q(flac));
    const auto pcm = vlk::testing::read_file(raw);
    EXPECT_EQ(pcm, vlk::testing::read_file(*dir_ / fmt::format("audio/track{:02}.raw", n))) << n;
    // bchunk numbers its output by the joined CUE, so CD track 2 is in rip01.wav.
    const auto wav = vlk::testing::read_file(tmp / fmt::format("rip{:02}.wav", n - 1));
    // Stops the test before the iterator arithmetic below: begin() + 44, which skips the WAV
    // header, would be undefined on a shorter file.
    ASSERT_GT(wav.size(), 44u);
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), pcm.begin(), pcm.end())) << n;
    const std::string digest = sh("sha256sum " + q(raw) + " | cut -c1-64");
    // The record holds the track number, its length in sectors and the digest of the decoded PCM,
    // not of the FLAC file, so the encoder's level does not affect it. The doubled braces come out
    // of fmt::format as single ones and so reach the pattern matcher. substr drops the newline
    // that cut leaves after the 64 digits.
    EXPECT_TRUE(contains_pattern(tsv, fmt::format("audio\t{}\t{}\t{}\t{{n}}\t{{*}}\tyes", n,
                                                  vlk::content::fixtures::audio_sectors(n), digest.substr(0, 64))))
        << tsv;
  }

  // Again, silently: one document; DIP.DAT alone is copied, every track is kept.
  const CliRun again = import({"--source", cd_->cue.string(), "--target", data.string(), "--silent"});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  sh("jq -e '.status==\"ok\"' " + q(tmp.write("again.json", again.out)) + " >/dev/null");
  // Three numbers: files copied, files not skipped, and tracks skipped. The first two must agree
  // at 1, and 12 is the full count of tracks 2 to 13.
  EXPECT_EQ(jq(".editions[0] | [.files_copied, .files_total - .files_skipped, ([.audio[] | select(.skipped)] | length)]"
               " | map(tostring) | join(\" \")",
               again.out),
            "1 1 12\n");

  // A deleted track is converted again, alone, and the partial record becomes complete.
  fs::remove(data / "editions/de-cd/audio/track05.flac");
  sh("sed -i 's/^status\tcomplete$/status\tpartial/' " + q(data / "editions/de-cd/imported.tsv"));
  const CliRun redo = import({"--source", cd_->cue.string(), "--target", data.string(), "--silent"});
  ASSERT_EQ(redo.exit_code, 0) << redo.err;
  EXPECT_EQ(jq("[.editions[0].audio[] | select(.skipped | not) | .track] | map(tostring) | join(\" \")", redo.out),
            "5\n");
  EXPECT_TRUE(contains_pattern(vlk::testing::read_text(data / "editions/de-cd/imported.tsv"), "status\tcomplete"));
}

TEST_F(CliImport, FailingWritesEndWithExitOneAndLeaveNoTrace) {
  TempDir tmp;
  const fs::path data = tmp / "data";
  // A complete import without a limit comes first, so that there is an import.json to compare with
  // after the failure.
  ASSERT_EQ(import({"--source", cd_->iso.string(), "--target", data.string(), "--silent"}).exit_code, 0);
  const std::string summary = vlk::testing::read_text(data / "import.json");

  // A file-size limit between the largest other file and the program file, with the signal it
  // raises left as it is: the program file cannot be written, and the tool says so.
  std::signal(SIGXFSZ, SIG_DFL);
  std::uint64_t largest_other = 0;
  for (const vlk::content::ManifestFile& f : cd_->edition.files) {
    if (f.path != "HD/_.EXE") largest_other = std::max<std::uint64_t>(largest_other, f.size);
  }
  // Halfway between the two sizes, in the 1024-byte units of bash's ulimit -f. With 100000 and
  // 300000 bytes this gives 195 KiB, or 199680 bytes. The division rounds down, so the two
  // assertions confirm that the limit still lies strictly between the sizes.
  const std::uint64_t limit_kib = (largest_other + cd_->edition.exe_size) / 2 / 1024;
  ASSERT_GT(limit_kib * 1024, largest_other);
  ASSERT_LT(limit_kib * 1024, cd_->edition.exe_size);
  // The limit is set in a bash of its own, so the test process keeps its own limits, and exec
  // makes the program's exit code the one that is returned. --force has the files written again;
  // without it the verified copies from the first import would be kept and the limit never
  // reached.
  std::string command = "cd " + q(tmp.path()) + " && ulimit -f " + std::to_string(limit_kib) +
                        " && exec " +
                        q(vlk_cli_test::cli_program()) + " import --editions " + q(*dir_ / "editions") + " --source " +
                        q(cd_->iso) + " --target " + q(data) + " --force 2>" + q(tmp / "err");
  const auto limited = vlk::testing::run("bash -c " + shell_quote(command));
  EXPECT_EQ(limited.exit_code, 1) << limited.out;
  EXPECT_TRUE(contains_pattern(limited.out, "failed: " + (data / "editions/de-cd/files/HD/_.EXE").string() +
                                                ": writing {n} bytes failed: File too large ({*} s)"))
      << limited.out;
  // No staged file is left, hidden or not.
  EXPECT_EQ(sh("find " + q(data) + " -name '*.part' -o -name '.*'"), "");
  // The summary of the earlier successful import stays as it was; a failed one must not replace
  // it.
  EXPECT_EQ(vlk::testing::read_text(data / "import.json"), summary);

  // A JSON log that cannot take the lines fails the command.
  const CliRun full = import({"--source", cd_->iso.string(), "--target", data.string(), "--json-log", "/dev/full"});
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_TRUE(contains_pattern(full.err, "{*}import: writing JSON log '/dev/full' failed: No space left on device"))
      << full.err;
  const CliRun unopened = import({"--source", cd_->iso.string(), "--target", data.string(), "--json-log",
                                  (tmp / "no/such/dir/log").string()});
  EXPECT_EQ(unopened.exit_code, 1);
  EXPECT_TRUE(contains_pattern(unopened.err, "{*}import: cannot open JSON log '{*}': No such file or directory"))
      << unopened.err;
  // A FIFO that nothing reads is refused at once, never waited on.
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  const CliRun fifo = import({"--source", cd_->iso.string(), "--target", data.string(), "--json-log",
                              (tmp / "fifo").string()});
  EXPECT_EQ(fifo.exit_code, 1);
  EXPECT_TRUE(contains_pattern(fifo.err, "{*}import: cannot open JSON log '{*}': a FIFO that no program reads"))
      << fifo.err;

  // What a killed import staged (this release's hidden names of a writer that is gone, an earlier
  // release's ".part" files) goes with the next import into the edition.
  const fs::path files = data / "editions/de-cd/files/HD";
  // The leftovers are planted in the folder of the program file and in the edition's own folder,
  // so the cleanup has to reach both levels. The import that follows runs without --force:
  // clearing them must not depend on files being copied again.
  vlk::testing::write_file(files / "_.EXE.part", {1, 2, 3});
  vlk::testing::write_file(files / ".velkor-999999.1.1-0.tmp", {4, 5});
  vlk::testing::write_file(data / "editions/de-cd/.velkor-999999-3.tmp", {6});
  ASSERT_EQ(import({"--source", cd_->iso.string(), "--target", data.string(), "--silent"}).exit_code, 0);
  EXPECT_EQ(sh("find " + q(data) + " -name '*.part' -o -name '.*'"), "");
}

TEST_F(CliImport, FloppySetAndFolderImportWithTheirSummaries) {
  TempDir tmp;
  // The disks of one set are given as separate sources and must come out as a single edition.
  const CliRun floppy = import({"--source", floppy_->disks[0].string(), "--source", floppy_->disks[1].string(),
                                "--target", (tmp / "f").string()});
  ASSERT_EQ(floppy.exit_code, 0) << floppy.err << floppy.out;
  EXPECT_TRUE(contains_pattern(floppy.out, "xx-floppy-test (Test floppies): 8 files, 0 MB (8 copied, 0 already "
                                           "verified), 0 audio tracks, {n}.{n} s"))
      << floppy.out;
  EXPECT_TRUE(contains_pattern(floppy.out, "primary: xx-floppy-test, music: opl:xx-floppy-test")) << floppy.out;
  EXPECT_TRUE(contains_pattern(floppy.out, "  xx-floppy-test/MAP01   FLOPPY MAP       ")) << floppy.out;
  EXPECT_TRUE(contains_pattern(floppy.out, "  copy     100 %  ")) << floppy.out;

  // A folder carries no CD tracks, yet the import succeeds: music falls back to the edition's opl
  // entry, a warning says why, and no audio folder is created.
  const CliRun folder = import({"--source", cd_->folder.string(), "--target", (tmp / "c").string()});
  ASSERT_EQ(folder.exit_code, 0) << folder.err << folder.out;
  EXPECT_TRUE(contains_pattern(folder.out, "primary: de-cd, music: opl:de-cd")) << folder.out;
  EXPECT_TRUE(contains_pattern(folder.out, "warning: de-cd: no CD image among the sources, so there is no CD music; "
                                           "add a CD image of the game to the import (a CD drive cannot be read as "
                                           "audio yet)"))
      << folder.out;
  EXPECT_FALSE(fs::exists(tmp / "c/editions/de-cd/audio"));
}

TEST_F(CliImport, ProbeNeedsNoTargetAndWritesNothing) {
  TempDir tmp;
  // The image and the folder hold the same edition, so two usable sources must be counted as one
  // edition to import.
  const CliRun text = import({"--probe", "--source", cd_->cue.string(), "--source", cd_->folder.string()});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_TRUE(contains_pattern(text.out, cd_->cue.string() + " (image): de-cd ({*}, recognised by the EXE), CD music"))
      << text.out;
  EXPECT_TRUE(contains_pattern(text.out, "de-cd: {n} file(s), {n} MB, 10 map folder(s), 12 audio track(s): complete"))
      << text.out;
  EXPECT_TRUE(contains_pattern(text.out, "ok: 2 of 2 source(s) usable, 1 edition(s) can be imported ({*} s)"));

  const CliRun json = import({"--probe", "--silent", "--source", cd_->iso.string()});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(jq(".editions[0].id + \" \" + (.sources[0].usable | tostring)", json.out), "de-cd true\n");
  // Even when the source does not exist, the stream must close with a result line, so a reader of
  // the progress lines can rely on it as the end. The exit code is 3, as for an unknown source.
  const CliRun lines = import({"--probe", "--json-progress", "--silent", "--source", (tmp / "none").string()},
                              tmp / "lines");
  EXPECT_EQ(lines.exit_code, 3);
  EXPECT_EQ(sh("jq -r .type " + q(tmp / "lines") + " | tail -n 1"), "result\n");
  EXPECT_EQ(vlk::testing::files_in(tmp.path(), "", "").size(), 1u);  // only the captured output
}
