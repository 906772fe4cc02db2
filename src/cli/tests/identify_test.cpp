// velkor-cli identify and make-manifest, run as the real program on the synthetic CD edition as
// a folder, an ISO and a CUE/BIN, with manifests that python writes from sha256sum and stat.
#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/edition.hpp>
#include <vlk/content/fixtures.hpp>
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

// Host paths go through this before they are spliced into a `sh` command line, so a blank or quote
// in a temporary path cannot split the argument.
std::string q(const fs::path& p) { return shell_quote(p.string()); }

// Writes a manifest of the folder with python from `find -type f`, `sha256sum` and `stat -c %s`
// (and the audio tracks of a folder of raw tracks): an account of the copy that does not go
// through the code under test.
constexpr std::string_view kManifestScript = R"PY(
import os, subprocess, sys
folder, out, medium, prefix = sys.argv[1:5]
audio = sys.argv[5] if len(sys.argv) > 5 else ''
def sha(p): return subprocess.check_output(['sha256sum', p]).decode().split()[0]
def size(p): return int(subprocess.check_output(['stat', '-c', '%s', p]).decode())
files = subprocess.check_output(['find', folder, '-type', 'f']).decode().splitlines()
rows = []
for f in files:
    rel = os.path.relpath(f, folder).upper()
    if len(rel) >= 7 and rel.startswith('MAP') and rel[3:5].isdigit() and rel[5] == '/': kind = 'map'
    elif prefix and rel.startswith(prefix): kind = 'game'
    elif rel.startswith(('DEMO/', 'VFW/')) or rel.endswith('.AVI') or os.path.basename(rel) in ('INSTALL.EXE', 'README.TXT'): kind = 'extra'
    elif medium == 'cd': kind = 'media'
    else: kind = 'game'
    rows.append((rel, kind, size(f), sha(f)))
rows.sort()
exe = [r for r in rows if r[0] == prefix + '_.EXE'][0]
with open(out, 'w') as o:
    o.write('format\t1\nid\tde-cd\nname\tTest copy\nlanguage\tde\nmedium\t%s\npriority\t10\nstatus\tfull\n' % medium)
    o.write('exe\t%s\nexe-size\t%d\nexe-sha256\t%s\n' % (exe[0], exe[2], exe[3]))
    o.write('install-prefix\t%s\n' % prefix if prefix else 'install-prefix\n')
    if audio:
        for name in sorted(os.listdir(audio)):
            p = os.path.join(audio, name)
            o.write('audio\t%d\t%d\t%s\n' % (int(name[5:7]), size(p) // 2352, sha(p)))
    for rel, kind, n, digest in rows:
        o.write('file\t%s\t%d\t%s\t%s\n' % (kind, n, digest, rel))
)PY";

// Shared fixture: one synthetic disc and one python-written manifest serve the whole suite. Tests
// read them but copy the files into a TempDir of their own before changing a byte, because a
// change in `dir_` would show up in whichever test runs next.
class CliEditions : public ::testing::Test {
 protected:
  // The order matters: the disc is built inside `dir_`, and the script reads the finished disc
  // folder. googletest runs this once before the first test of the suite, not before each test.
  static void SetUpTestSuite() {
    vlk::testing::require_tools({"xorriso", "sox", "python3", "jq", "sha256sum", "mkfs.fat", "mcopy"});
    dir_ = new TempDir;
    cd_ = new vlk::content::fixtures::SyntheticCd(vlk::content::fixtures::make_synthetic_cd(dir_->path()));
    const fs::path script = dir_->write("manifest.py", kManifestScript);
    // The script opens its output file with plain `open`, which does not create directories.
    fs::create_directories(dir_->path() / "editions");
    // With prefix HD/ the script takes HD/_.EXE as the EXE and marks files below HD/ as game
    // before it looks at the extra names. The last argument adds one audio row per raw track, with
    // the length in sectors of 2352 bytes: a file of 23520 bytes gives 10.
    sh("python3 " + q(script) + " " + q(cd_->folder) + " " + q(*dir_ / "editions/de-cd.tsv") + " cd HD/ " +
       q(*dir_ / "audio"));
  }
  // Reverse order of creation, as the paths in `cd_` lie inside the directory of `dir_`.
  static void TearDownTestSuite() {
    delete cd_;
    delete dir_;
  }

  static CliRun cli(const std::vector<std::string>& args) { return vlk_cli_test::run_cli(args, dir_->path()); }
  // Looks the source up in the shared editions folder; `more` is appended after it for flags such
  // as --no-audio. A test that needs other manifests has to call `cli` or `run_cli` itself, as the
  // floppy test does.
  static CliRun identify(const fs::path& source, std::vector<std::string> more = {}) {
    std::vector<std::string> args{"identify", source.string(), "--editions", (*dir_ / "editions").string()};
    args.insert(args.end(), more.begin(), more.end());
    return cli(args);
  }

  // Static because googletest makes a new fixture object for each test, while the disc has to
  // outlive them all. As pointers they stay null until SetUpTestSuite, so nothing is built when
  // the program loads.
  static TempDir* dir_;
  static vlk::content::fixtures::SyntheticCd* cd_;
};

TempDir* CliEditions::dir_ = nullptr;
vlk::content::fixtures::SyntheticCd* CliEditions::cd_ = nullptr;

}  // namespace

TEST_F(CliEditions, IdentifyIsoCueAndSubFolder) {
  // Skipping the audio must still end in a complete result with exit code 0; the output just has
  // to say that the audio was not checked.
  const CliRun iso = identify(cd_->iso, {"--no-audio"});
  EXPECT_EQ(iso.exit_code, 0) << iso.err;
  EXPECT_TRUE(contains_pattern(iso.out, "audio:   not checked")) << iso.out;
  EXPECT_TRUE(iso.out.ends_with("result:  complete, can be imported\n")) << iso.out;

  // Here the audio is compared as well, against the 12 audio rows the script derived from the raw
  // track files.
  const CliRun cue = identify(cd_->cue);
  EXPECT_EQ(cue.exit_code, 0) << cue.err;
  EXPECT_TRUE(contains_pattern(cue.out, "audio:   12 of 12 tracks match the reference")) << cue.out;

  TempDir tmp;
  // `fs::copy` creates just the last directory of its target, so the parent has to be there first.
  // Since SUB exists, the contents of the disc folder land directly in it.
  fs::create_directories(tmp / "copy/SUB");
  fs::copy(cd_->folder, tmp / "copy/SUB", fs::copy_options::recursive);
  const CliRun sub = identify(tmp / "copy");
  EXPECT_EQ(sub.exit_code, 0) << sub.err;
  EXPECT_TRUE(contains_pattern(sub.out, "layout:  CD medium in sub folder SUB/")) << sub.out;
}

TEST_F(CliEditions, IdentifyReportsFlippedByteAndBadInput) {
  TempDir tmp;
  fs::copy(cd_->folder, tmp / "cd", fs::copy_options::recursive);
  std::vector<std::uint8_t> bytes = vlk::testing::read_file(tmp / "cd/HD/T6.FMT");
  // Flips a single bit, for example 0x41 becomes 0x61. The size stays the same, so the difference
  // can show up in the digest alone, which is what the expected line names.
  bytes[3] ^= 0x20;
  vlk::testing::write_file(tmp / "cd/HD/T6.FMT", bytes);
  sh("xorriso -as mkisofs -quiet -o " + q(tmp / "x.iso") + " " + q(tmp / "cd") + " 2>/dev/null");
  const CliRun flipped = identify(tmp / "x.iso", {"--no-audio"});
  EXPECT_EQ(flipped.exit_code, 3);
  EXPECT_TRUE(contains_pattern(flipped.out, "different (1):\n  HD/T6.FMT: sha256 {*}, expected {*}\n")) << flipped.out;

  // The same damaged image as JSON: the edition is still recognised as de-cd although it is not
  // complete, and the skipped audio gives an empty array rather than a missing key.
  const CliRun json = identify(tmp / "x.iso", {"--json", "--no-audio"});
  EXPECT_EQ(json.exit_code, 3);
  const fs::path json_file = tmp.write("out.json", json.out);
  EXPECT_EQ(sh("jq -r '.different[0].path, .edition, .complete, (.audio | length)' " + q(json_file)),
            "HD/T6.FMT\nde-cd\nfalse\n0\n");

  // The exit codes are kept apart: 2 for a wrong number of sources, 3 for a source that does not
  // exist, which also prints nothing to standard output, and 1 for an editions folder that does
  // not exist.
  EXPECT_EQ(cli({"identify"}).exit_code, 2);
  EXPECT_EQ(cli({"identify", "a", "b"}).exit_code, 2);
  const CliRun missing = cli({"identify", (tmp / "none").string()});
  EXPECT_EQ(missing.exit_code, 3);
  EXPECT_EQ(missing.out, "");
  EXPECT_EQ(cli({"identify", cd_->iso.string(), "--editions", (tmp / "no-such-dir").string()}).exit_code, 1);
}

TEST_F(CliEditions, IdentifyJsonIsValidWithDosNames) {
  // A floppy edition whose disk also holds a file named in code page 437 (a byte above 0x7F).
  TempDir tmp;
  const fs::path image = tmp / "disk.ima";
  // The size counts blocks of 1024 bytes, so 1440 makes an image of 1474560 bytes.
  sh("mkfs.fat -C -n GAME " + q(image) + " 1440 >/dev/null");
  sh("MTOOLS_SKIP_CHECK=1 mcopy -i " + q(image) + " " + q(cd_->folder / "HD/_.EXE") + " ::/_.EXE");
  sh("MTOOLS_SKIP_CHECK=1 mcopy -i " + q(image) + " " + q(cd_->folder / "HD/T6.FMT") + " ::/T6.FMT");
  // Copied under a plain ASCII name first; the byte above 0x7F is patched in below, so no tool
  // gets to convert it.
  sh("MTOOLS_SKIP_CHECK=1 mcopy -i " + q(image) + " " + q(cd_->folder / "HD/DIP.DAT") + " ::/AXB.DAT");
  std::vector<std::uint8_t> bytes = vlk::testing::read_file(image);
  // A FAT directory entry holds the name padded with blanks to 8 bytes plus 3 for the extension,
  // without the dot. AXB.DAT is therefore searched as these 11 bytes.
  const std::string stored = "AXB     DAT";
  const auto at = std::search(bytes.begin(), bytes.end(), stored.begin(), stored.end());
  ASSERT_NE(at, bytes.end());
  at[1] = 0x8E;
  vlk::testing::write_file(image, bytes);
  // This folder leaves out the renamed file, so the manifest does not list it and identify has to
  // report it as unknown.
  fs::create_directories(tmp / "floppy-files");
  fs::copy_file(cd_->folder / "HD/_.EXE", tmp / "floppy-files/_.EXE");
  fs::copy_file(cd_->folder / "HD/T6.FMT", tmp / "floppy-files/T6.FMT");
  fs::create_directories(tmp / "editions");
  // The empty prefix must be passed as an argument of its own, because the script unpacks exactly
  // four values. With it the EXE is looked up as _.EXE at the top level.
  sh("python3 " + q(*dir_ / "manifest.py") + " " + q(tmp / "floppy-files") + " " + q(tmp / "editions/f.tsv") +
     " floppy ''");
  const CliRun run = vlk_cli_test::run_cli({"identify", image.string(), "--json", "--editions", (tmp / "editions").string()},
                                           tmp.path());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const fs::path json_file = tmp.write("out.json", run.out);
  EXPECT_EQ(vlk::testing::run("jq -e . " + q(json_file) + " >/dev/null").exit_code, 0) << run.out;
  // One unknown file is reported, yet the exit code above is 0: extra files do not make a copy
  // incomplete.
  EXPECT_EQ(sh("jq -r '.unknown | length' " + q(json_file)), "1\n");
  EXPECT_NE(run.out.find("\"A\\u008eB.DAT\""), std::string::npos) << run.out;
}

TEST_F(CliEditions, MakeManifestMatchesTheToolsAndReloads) {
  TempDir tmp;
  fs::create_directories(tmp / "editions");
  // Made from the cue sheet so that audio tracks are covered too. Neither --medium nor
  // --install-prefix is given, so the `cd` and `HD/` checked below are worked out by the command.
  const CliRun made = cli({"make-manifest", cd_->cue.string(), "de-cd", "--name", "Tarvonet (German CD, 1995)", "--language",
                           "de", "--priority", "10", "--out", (tmp / "editions/de-cd.tsv").string()});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const vlk::content::Edition made_edition =
      vlk::content::parse_manifest(vlk::testing::read_text(tmp / "editions/de-cd.tsv"), "made");
  const vlk::content::Edition expected =
      vlk::content::parse_manifest(vlk::testing::read_text(*dir_ / "editions/de-cd.tsv"), "python");
  // Compared field by field because the two manifests carry different names, so whole editions
  // would not match.
  EXPECT_EQ(made_edition.files, expected.files);
  EXPECT_EQ(made_edition.audio, expected.audio);
  EXPECT_EQ(made_edition.medium, "cd");
  EXPECT_EQ(made_edition.install_prefix, "HD/");
  EXPECT_EQ(made_edition.exe_sha256, expected.exe_sha256);

  // The folder (a floppy medium by default) reloads through --editions and identifies.
  const CliRun folder = cli({"make-manifest", cd_->folder.string(), "de-cd", "--name", "N", "--language", "de", "--medium",
                             "cd"});
  ASSERT_EQ(folder.exit_code, 0) << folder.err;
  EXPECT_EQ(vlk::content::parse_manifest(folder.out, "folder").files, expected.files);
  tmp.write("folder-editions/de-cd.tsv", folder.out);
  // Closes the loop: a manifest made from the folder must recognise the ISO of the same disc.
  const CliRun reloaded = cli({"identify", cd_->iso.string(), "--no-audio", "--editions", (tmp / "folder-editions").string()});
  EXPECT_EQ(reloaded.exit_code, 0) << reloaded.out << reloaded.err;

  // An id with capitals is refused before anything is written: no text on standard output and no
  // file at --out.
  const CliRun capital = cli({"make-manifest", cd_->folder.string(), "De-CD", "--name", "N", "--language", "de", "--out",
                              (tmp / "capital.tsv").string()});
  EXPECT_EQ(capital.exit_code, 1);
  EXPECT_EQ(capital.out, "");
  EXPECT_FALSE(fs::exists(tmp / "capital.tsv"));

  const CliRun no_exe = cli({"make-manifest", (cd_->folder / "MAP01").string(), "x", "--name", "N", "--language", "de"});
  EXPECT_EQ(no_exe.exit_code, 3);
  EXPECT_NE(no_exe.err.find("make-manifest: EXE '_.EXE' not found in " + (cd_->folder / "MAP01").string() + " (use --exe)"),
            std::string::npos)
      << no_exe.err;
  // --name and --language are missing, which is a usage error and not a failed run.
  EXPECT_EQ(cli({"make-manifest", cd_->folder.string(), "x"}).exit_code, 2);
}

TEST(MakeManifestKinds, FollowMediumPrefixAndExtraNames) {
  TempDir tmp;
  // The names include near misses: MAP1 and MAPS lack the two digits of a map folder, VERSION is
  // not VER, and SUB/DEMO does not start with DEMO/.
  for (const char* path : {"HD/_.EXE", "HD/README.TXT", "HD/DATA.BIN", "MAP07/AV.DAT", "MAP1/X", "MAPS/X", "DEMO/A", "VFW/B",
                           "X.AVI", "Y.WRI", "Z.PIF", "I.ICO", "LIESMICH.DOC", "VER", "VERSION", "SUB/DEMO", "OTHER.DAT"}) {
    tmp.write(std::string("src/") + path, path);
  }
  // Runs make-manifest on the tree and returns path to kind. It uses EXPECT because ASSERT needs a
  // function that returns void.
  const auto kinds = [&](std::vector<std::string> more) {
    std::vector<std::string> args{"make-manifest", (tmp / "src").string(), "k", "--name", "N", "--language", "en"};
    args.insert(args.end(), more.begin(), more.end());
    const CliRun run = vlk_cli_test::run_cli(args, tmp.path());
    EXPECT_EQ(run.exit_code, 0) << run.err;
    std::map<std::string, std::string> out;
    for (const auto& f : vlk::content::parse_manifest(run.out, "made").files) {
      out[f.path] = std::string(vlk::content::to_string(f.kind));
    }
    return out;
  };
  const std::map<std::string, std::string> cd = kinds({"--medium", "cd"});
  // On a CD the prefix test comes before the extra test, so HD/README.TXT is game although its
  // name is an extra one. Outside HD/, what is neither map nor extra becomes media.
  const std::map<std::string, std::string> expected_cd{
      {"DEMO/A", "extra"},      {"HD/DATA.BIN", "game"}, {"HD/README.TXT", "game"}, {"HD/_.EXE", "game"},
      {"I.ICO", "extra"},       {"LIESMICH.DOC", "extra"}, {"MAP07/AV.DAT", "map"}, {"MAP1/X", "media"},
      {"MAPS/X", "media"},      {"OTHER.DAT", "media"},  {"SUB/DEMO", "media"},     {"VER", "extra"},
      {"VERSION", "media"},     {"VFW/B", "extra"},      {"X.AVI", "extra"},        {"Y.WRI", "extra"},
      {"Z.PIF", "extra"}};
  EXPECT_EQ(cd, expected_cd);
  // A folder is a floppy medium by default: the extra test comes first, files outside HD/ are media.
  const std::map<std::string, std::string> floppy = kinds({"--install-prefix", "hd\\"});
  EXPECT_EQ(floppy.at("HD/README.TXT"), "extra");
  EXPECT_EQ(floppy.at("HD/DATA.BIN"), "game");
  EXPECT_EQ(floppy.at("OTHER.DAT"), "media");
  EXPECT_EQ(floppy.at("MAP07/AV.DAT"), "map");
  // No prefix: everything that is neither a map nor an extra is game.
  const std::map<std::string, std::string> none = kinds({"--install-prefix", "/", "--exe", "hd/_.exe"});
  EXPECT_EQ(none.at("OTHER.DAT"), "game");
}
