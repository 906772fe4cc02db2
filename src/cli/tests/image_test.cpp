// velkor-cli image, run as the real program on images made by real tools (xorriso, genisoimage,
// sox) and compared with what isoinfo and osirrox report of the same images.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/disc_tree.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::IsoListed;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

constexpr std::string_view kUsage =
    "usage: image tracks <image>\n"
    "       image ls <image> [path] [--recursive]\n"
    "       image cat <image> <path> [--out <file>]   (writes the file to stdout or <file>)\n";

using vlk::testing::require_tools;
using vlk::testing::sh;

CliRun image(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& stdout_path = {}) {
  std::vector<std::string> words{"image"};
  words.insert(words.end(), args.begin(), args.end());
  return vlk_cli_test::run_cli(words, cwd, {}, stdout_path);
}

// The image tools write file times in local time; with UTC they are the times set below.
constexpr const char* kTz = "TZ=UTC ";

// Packs `src` into an ISO with genisoimage and returns its path.
fs::path genisoimage(const fs::path& src, const fs::path& iso, const std::string& volume = "GVOL") {
  sh(std::string(kTz) + "genisoimage -quiet -V " + volume + " -o " + shell_quote(iso.string()) + " " +
     shell_quote(src.string()));
  return iso;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct ListLine {
  std::string path;  // without the "/" that marks a directory
  IsoListed listed;
};

// Parses the lines of `ls` after the volume line: a 10-column size or "<dir>", two blanks, the
// date "yyyy-mm-dd hh:mm", two blanks and the path, with "/" after a directory's path.
std::vector<ListLine> parse_listing(const std::vector<std::string>& lines) {
  std::vector<ListLine> out;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_TRUE(vlk::testing::matches_pattern(line.substr(10, 20), "  {n}-{n}-{n} {n}:{n}  ")) << line;
    const std::string size = line.substr(0, 10);
    const bool dir = size == "     <dir>";
    std::string path = line.substr(30);
    EXPECT_EQ(dir, !path.empty() && path.back() == '/') << line;
    if (dir) path.pop_back();
    out.push_back(ListLine{path, IsoListed{dir, dir ? 0 : std::stoull(size)}});
  }
  return out;
}

std::string volume_size(const fs::path& iso) {
  const std::string info = sh("isoinfo -d -i " + shell_quote(iso.string()));
  const std::string key = "Volume size is: ";
  const auto at = info.find(key);
  if (at == std::string::npos) return "<none>";
  return info.substr(at + key.size(), info.find('\n', at) - at - key.size());
}

// ---- images made by real tools ----------------------------------------------------------------

TEST(ImageCommandTools, ListsAndCopiesWhatIsoinfoAndOsirroxSee) {
  require_tools({"xorriso", "genisoimage", "isoinfo", "osirrox"});
  TempDir dir;
  const fs::path src = dir / "src";
  auto files = vlk::testing::make_disc_tree(src);
  // Files around the command's 1 MiB copy buffer.
  for (const auto& [path, size] : {std::pair<std::string, std::size_t>{"CHUNK/M1.BIN", 1048576}, {"CHUNK/M1P1.BIN", 1048577}}) {
    fs::create_directories((src / path).parent_path());
    vlk::testing::write_file(src / path, vlk::testing::pattern_bytes(size, 99));
    files.emplace_back(path, size);
  }
  sh("touch -d '2001-02-03 04:05:06 UTC' " + shell_quote((src / "A/B/S2049.DAT").string()) + " " +
     shell_quote((src / "A/B").string()));

  const std::pair<std::string, std::string> makers[] = {
      {"XVOL", "export TZ=UTC; " + vlk::testing::xorriso_native_command(dir / "XVOL.iso", "XVOL", src)},
      {"GVOL", ""},
  };
  for (const auto& [volume, command] : makers) {
    SCOPED_TRACE(volume);
    const fs::path iso = dir / (volume + ".iso");
    if (command.empty()) {
      genisoimage(src, iso, volume);
    } else {
      sh(command);
    }

    // tracks: one cooked data track over the whole file.
    const CliRun t = image({"tracks", iso.string()}, dir.path());
    EXPECT_EQ(t.exit_code, 0) << t.err;
    const std::string sectors = std::to_string(fs::file_size(iso) / 2048);
    EXPECT_TRUE(vlk::testing::matches_pattern(
        t.out, iso.string() + ": 1 tracks, " + sectors + " sectors\n  track  1  MODE1/2048   start       0  length " +
                   std::string(7 - sectors.size(), ' ') + sectors + " ({*} s)  pregap   0  stride 2048\n"))
        << t.out;

    // ls --recursive: the entries and sizes isoinfo lists, each directory's contents right after it.
    const CliRun all = image({"ls", iso.string(), "--recursive"}, dir.path());
    EXPECT_EQ(all.exit_code, 0) << all.err;
    const auto lines = lines_of(all.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "volume '" + volume + "', " + volume_size(iso) + " sectors");
    const auto listing = parse_listing(lines);
    std::map<std::string, IsoListed> listed;
    std::vector<std::string> open_dirs;
    for (const ListLine& l : listing) {
      while (!open_dirs.empty() && l.path.rfind(open_dirs.back() + "/", 0) != 0) open_dirs.pop_back();
      const auto slash = l.path.rfind('/');
      EXPECT_EQ(open_dirs.empty() ? std::string() : open_dirs.back(),
                slash == std::string::npos ? std::string() : l.path.substr(0, slash))
          << l.path << " is not listed right after its directory";
      if (l.listed.directory) open_dirs.push_back(l.path);
      listed[l.path] = l.listed;
    }
    EXPECT_EQ(listed, vlk::testing::isoinfo_listing(iso));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "      2049  2001-02-03 04:05  A/B/S2049.DAT"), lines.end()) << all.out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "     <dir>  2001-02-03 04:05  A/B/"), lines.end()) << all.out;

    // ls without a path: the top level with bare names; ls of a directory: its own entries only.
    const CliRun top = image({"ls", iso.string()}, dir.path());
    std::vector<std::string> top_paths;
    for (const ListLine& l : parse_listing(lines_of(top.out))) top_paths.push_back(l.path);
    std::vector<std::string> want_top;
    for (const auto& [path, entry] : listed) {
      if (path.find('/') == std::string::npos) want_top.push_back(path);
    }
    std::sort(top_paths.begin(), top_paths.end());
    EXPECT_EQ(top_paths, want_top);
    const CliRun sub = image({"ls", iso.string(), "A/B"}, dir.path());
    EXPECT_EQ(sub.exit_code, 0) << sub.err;
    std::vector<std::string> sub_paths;
    for (const ListLine& l : parse_listing(lines_of(sub.out))) sub_paths.push_back(l.path);
    std::sort(sub_paths.begin(), sub_paths.end());
    EXPECT_EQ(sub_paths, (std::vector<std::string>{"A/B/C", "A/B/S2049.DAT"}));

    // cat: every file equals what osirrox extracts, on standard output and with --out.
    const fs::path extracted = dir / (volume + ".out");
    sh("osirrox -indev " + shell_quote(iso.string()) + " -extract / " + shell_quote(extracted.string()) + " 2>/dev/null");
    for (const auto& [path, size] : files) {
      SCOPED_TRACE(path);
      const auto want = vlk::testing::read_file(extracted / path);
      ASSERT_EQ(want.size(), size);
      const CliRun c = image({"cat", iso.string(), path}, dir.path());
      EXPECT_EQ(c.exit_code, 0) << c.err;
      EXPECT_EQ(c.out, std::string(want.begin(), want.end()));
      const fs::path out = dir / "out.bin";
      vlk::testing::write_file(out, {'o', 'l', 'd'});
      const CliRun o = image({"cat", iso.string(), path, "--out", out.string()}, dir.path());
      EXPECT_EQ(o.exit_code, 0) << o.err;
      EXPECT_EQ(o.out, "");
      EXPECT_EQ(vlk::testing::read_file(out), want);
    }
  }
}

// A cue sheet with a raw mode 1 track, a sox-made audio track behind a two-second pregap and a
// raw mode 2 track, each in its own file.
TEST(ImageCommandTools, TracksOfACueSheetInTheirLineLayout) {
  require_tools({"sox"});
  TempDir dir;
  vlk::testing::write_file(dir / "data.bin", std::vector<std::uint8_t>(20 * 2352, 0));
  sh("sox -n -t cdda " + shell_quote((dir / "audio.bin").string()) + " synth 60 sine 440");
  vlk::testing::write_file(dir / "xa.bin", std::vector<std::uint8_t>(10 * 2352, 0));
  dir.write("disc.cue",
            "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
            "FILE \"audio.bin\" BINARY\n  TRACK 02 AUDIO\n    PREGAP 00:02:00\n    INDEX 01 00:00:00\n"
            "FILE \"xa.bin\" BINARY\n  TRACK 03 MODE2/2352\n    INDEX 01 00:00:00\n");
  const CliRun r = image({"tracks", "disc.cue"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "disc.cue: 3 tracks, 4680 sectors\n"
            "  track  1  MODE1/2352   start       0  length      20 (   0.3 s)  pregap   0  stride 2352\n"
            "  track  2  AUDIO        start     170  length    4500 (  60.0 s)  pregap 150  stride 2352\n"
            "  track  3  MODE2/2352   start    4670  length      10 (   0.1 s)  pregap   0  stride 2352\n");
}

// ls and cat use the first data track, also when an audio track comes first.
TEST(ImageCommandTools, FilesComeFromTheFirstDataTrack) {
  require_tools({"genisoimage", "sox"});
  TempDir dir;
  dir.write("src/DIR/HELLO.TXT", "hello from track 2\n");
  genisoimage(dir / "src", dir / "data.iso");
  sh("sox -n -t cdda " + shell_quote((dir / "audio.bin").string()) + " synth 1 sine 440");
  dir.write("mixed.cue",
            "FILE \"audio.bin\" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
            "FILE \"data.iso\" BINARY\n  TRACK 02 MODE1/2048\n    INDEX 01 00:00:00\n");
  const CliRun plain = image({"ls", "data.iso", "--recursive"}, dir.path());
  const CliRun mixed = image({"ls", "mixed.cue", "--recursive"}, dir.path());
  EXPECT_EQ(mixed.exit_code, 0) << mixed.err;
  EXPECT_NE(mixed.out.find("  DIR/HELLO.TXT\n"), std::string::npos) << mixed.out;
  EXPECT_EQ(mixed.out, plain.out);
  const CliRun c = image({"cat", "mixed.cue", "dir/hello.txt"}, dir.path());
  EXPECT_EQ(c.exit_code, 0) << c.err;
  EXPECT_EQ(c.out, "hello from track 2\n");
}

// ---- names and damaged directories ----------------------------------------------------------------

// Overwrites the first occurrence of `from` in the file with `to` (of the same length).
void patch(const fs::path& file, const std::string& from, const std::string& to) {
  ASSERT_EQ(from.size(), to.size());
  auto bytes = vlk::testing::read_file(file);
  const auto at = std::search(bytes.begin(), bytes.end(), from.begin(), from.end());
  ASSERT_NE(at, bytes.end()) << from;
  std::copy(to.begin(), to.end(), at);
  vlk::testing::write_file(file, bytes);
}

TEST(ImageCommandTools, ShowsControlAndStrayBytesOfTheImageEscaped) {
  require_tools({"genisoimage"});
  TempDir dir;
  dir.write("src/ZZZZ.TXT", "z");
  const fs::path iso = genisoimage(dir / "src", dir / "names.iso", "VOLNAME");
  patch(iso, "VOLNAME", "VO\x1b[2J\x7f");
  patch(iso, "ZZZZ.TXT;1", "Z\xe4Z\xff.TXT;1");
  const CliRun r = image({"ls", "names.iso"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(lines[0], "volume 'VO\\x1b[2J\\x7f', " + volume_size(iso) + " sectors");
  EXPECT_EQ(lines[1].substr(30), "Z\\xe4Z\\xff.TXT");
  // The raw name still finds the file.
  const CliRun c = image({"cat", "names.iso", "Z\xe4Z\xff.TXT"}, dir.path());
  EXPECT_EQ(c.exit_code, 0) << c.err;
  EXPECT_EQ(c.out, "z");
}

TEST(ImageCommandTools, RecursiveListingRefusesADirectoryThatLoopsBack) {
  require_tools({"genisoimage"});
  TempDir dir;
  dir.write("src/LOOPA/LOOPB/F.TXT", "f");
  const fs::path iso = genisoimage(dir / "src", dir / "loop.iso");
  // LOOPB's record (in LOOPA's directory) is made to point at LOOPA's own extent.
  auto bytes = vlk::testing::read_file(iso);
  const auto record_of = [&](const std::string& name) {
    const std::string key = std::string(1, static_cast<char>(name.size())) + name;
    const auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    EXPECT_NE(at, bytes.end()) << name;
    return static_cast<std::size_t>(at - bytes.begin()) - 32;
  };
  const std::size_t a = record_of("LOOPA");
  const std::size_t b = record_of("LOOPB");
  std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(a + 2), 8, bytes.begin() + static_cast<std::ptrdiff_t>(b + 2));
  vlk::testing::write_file(iso, bytes);

  const CliRun r = image({"ls", "loop.iso", "--recursive"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  const auto lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), 3u) << r.out;
  EXPECT_EQ(lines[0], "volume 'GVOL', " + volume_size(iso) + " sectors");
  EXPECT_EQ(lines[1].substr(30), "LOOPA/");
  EXPECT_EQ(lines[2].substr(30), "LOOPA/LOOPB/");
  EXPECT_NE(r.err.find("directory 'LOOPA/LOOPB' at sector"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("points back at a directory it is inside"), std::string::npos) << r.err;
}

// A crafted control file cannot drive the terminal through the failure line: what the reader
// quotes from the file arrives escaped, and so do names with bidirectional controls.
TEST(ImageCommand, CraftedCueSheetAndNamesReachTheTerminalEscaped) {
  TempDir dir;
  vlk::testing::write_file(dir / "a.bin", std::vector<std::uint8_t>(4 * 2352, 0));
  dir.write("evil.cue", "FILE a.bin BINARY\nTRACK 01 \x1b]0;owned\x07\x1b[2J\xc2\x9b" "3J\n");
  const CliRun r = image({"tracks", "evil.cue"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("command 'image' failed: evil.cue:2: track type '\\x1b]0;owned\\x07\\x1b[2J\\xc2\\x9b" "3J' is "
                       "not supported\n"),
            std::string::npos)
      << r.err;
  for (const char raw : {'\x1b', '\x07'}) EXPECT_EQ(r.err.find(raw), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("\xc2\x9b"), std::string::npos) << r.err;

  // "disc<U+202E>gpj.cue" would show as "discuc.jpg" in a terminal that honours the override.
  const std::string name = "disc\xe2\x80\xaegpj.cue";
  dir.write(name, "FILE a.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\n");
  const CliRun listed = image({"tracks", name}, dir.path());
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.out.substr(0, listed.out.find('\n')), "disc\\xe2\\x80\\xaegpj.cue: 1 tracks, 4 sectors");
}

// Results that cannot be written are a failure of every action, not a silent success.
TEST(ImageCommandTools, FullStandardOutputFailsEveryAction) {
  require_tools({"genisoimage"});
  TempDir dir;
  dir.write("src/DIR/FILE.TXT", "x");
  genisoimage(dir / "src", dir / "ok.iso");
  const std::vector<std::string> actions[] = {{"tracks", "ok.iso"}, {"ls", "ok.iso"}, {"ls", "ok.iso", "--recursive"}};
  for (const auto& args : actions) {
    SCOPED_TRACE(args[0] + " " + args.back());
    const CliRun ok = image(args, dir.path());
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    const CliRun full = image(args, dir.path(), "/dev/full");
    EXPECT_EQ(full.exit_code, 1);
    EXPECT_NE(full.err.find("command 'image': writing to standard output failed: No space left on device\n"),
              std::string::npos)
        << full.err;
  }
}

// ---- usage errors and failures ------------------------------------------------------------------

TEST(ImageCommandTools, UsageErrorsAndFailuresGiveTheirExitCodesAndLines) {
  require_tools({"genisoimage"});
  ASSERT_EQ(kUsage.size(), 160u);
  TempDir dir;
  dir.write("src/DIR/FILE.TXT", "x");
  genisoimage(dir / "src", dir / "ok.iso");
  vlk::testing::write_file(dir / "zero.iso", std::vector<std::uint8_t>(20 * 2048, 0));
  dir.write("notes.txt", "hello");

  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string log;  // a line of the log on standard error
    bool usage;       // whether the usage text follows on standard error
    std::string out = {};  // standard output
  };
  const std::string volume_line = "volume 'GVOL', " + volume_size(dir / "ok.iso") + " sectors\n";
  const Case cases[] = {
      {{}, 2, "image: missing arguments", true},
      {{"tracks"}, 2, "image: missing arguments", true},
      {{"ls", "ok.iso", "--bogus"}, 2, "image: unknown option '--bogus'", true},
      {{"cat", "ok.iso", "DIR/FILE.TXT", "--out"}, 2, "image: option --out needs a value", true},
      {{"ls", "ok.iso", "--recursive=1"}, 2, "image: unknown option '--recursive=1'", true},
      {{"LS", "ok.iso"}, 2, "image: unknown action 'LS' or missing path", true},
      {{"cat", "ok.iso"}, 2, "image: unknown action 'cat' or missing path", true},
      {{"cat", "ok.iso", "DIR"}, 1, "image cat: 'DIR' is not a file on the image", false},
      {{"cat", "ok.iso", "DIR/NOPE.TXT"}, 1, "image cat: 'DIR/NOPE.TXT' is not a file on the image", false},
      {{"cat", "ok.iso", "DIR/FILE.TXT", "--out", "missing/out.bin"}, 1, "image cat: cannot create 'missing/out.bin'", false},
      {{"cat", "ok.iso", "DIR/FILE.TXT", "--out", "/dev/full"}, 1, "image cat: writing '/dev/full' failed", false},
      {{"ls", "ok.iso", "NOPE"}, 1, "command 'image' failed: ok.iso: path 'NOPE' not found", false, volume_line},
      {{"ls", "ok.iso", "DIR/FILE.TXT"}, 1, "command 'image' failed: ok.iso: 'DIR/FILE.TXT' is a file, not a directory", false,
       volume_line},
      {{"ls", "missing.iso"}, 1, "command 'image' failed: missing.iso: cannot get file size:", false},
      {{"tracks", "notes.txt"}, 1, "command 'image' failed: notes.txt: unsupported image type '.txt'", false},
      {{"ls", "zero.iso"}, 1, "command 'image' failed: zero.iso: volume descriptor at sector 16: not a primary volume descriptor", false},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += a + " ";
    SCOPED_TRACE(shown);
    const CliRun r = image(c.args, dir.path());
    EXPECT_EQ(r.exit_code, c.exit_code);
    EXPECT_EQ(r.out, c.out);
    EXPECT_NE(r.err.find(c.log), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(std::string(kUsage)) != std::string::npos, c.usage) << r.err;
  }

  // A full standard output is a failure, even for a file that fits the stream's buffer.
  const CliRun full = image({"cat", "ok.iso", "DIR/FILE.TXT"}, dir.path(), "/dev/full");
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_NE(full.err.find("image cat: writing to stdout failed after 0 bytes"), std::string::npos) << full.err;

  // A read that fails half-way (the image ends inside the file) keeps an earlier --out file.
  std::vector<std::uint8_t> big(3u << 20);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + 7);
  dir.write("src3/BIG.BIN", big);
  const fs::path cut = genisoimage(dir / "src3", dir / "cut.iso");
  fs::resize_file(cut, fs::file_size(cut) - (2u << 20));
  dir.write("kept.bin", "earlier");
  const CliRun k = image({"cat", "cut.iso", "BIG.BIN", "--out", "kept.bin"}, dir.path());
  EXPECT_EQ(k.exit_code, 1) << k.err;
  EXPECT_EQ(vlk::testing::read_text(dir / "kept.bin"), "earlier");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++entries;
  const CliRun listed = image({"cat", "ok.iso", "DIR/FILE.TXT", "--out", "fresh.bin"}, dir.path());
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  std::size_t after = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path())) ++after;
  EXPECT_EQ(after, entries + 1);  // only fresh.bin: no temporary file was left by either copy

  // An empty file with --out leaves an empty file.
  dir.write("src2/EMPTY.TXT", "");
  genisoimage(dir / "src2", dir / "empty.iso");
  const CliRun e = image({"cat", "empty.iso", "EMPTY.TXT", "--out", "empty.out"}, dir.path());
  EXPECT_EQ(e.exit_code, 0) << e.err;
  EXPECT_TRUE(fs::exists(dir / "empty.out"));
  EXPECT_EQ(fs::file_size(dir / "empty.out"), 0u);
}

// --out follows links as cp does: the file a link points to is replaced and the link stays, also
// for a link to /dev/stdout while standard output goes to a file.
TEST(ImageCommandTools, OutThroughALinkReplacesItsTarget) {
  require_tools({"genisoimage"});
  TempDir dir;
  dir.write("src/FILE.TXT", "content");
  genisoimage(dir / "src", dir / "ok.iso");
  dir.write("real/out.txt", "earlier");
  fs::create_symlink("real/out.txt", dir / "out.txt");
  fs::create_symlink("/dev/stdout", dir / "stdout");

  const CliRun r = image({"cat", "ok.iso", "FILE.TXT", "--out", "out.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(vlk::testing::read_text(dir / "real" / "out.txt"), "content");
  EXPECT_EQ(fs::read_symlink(dir / "out.txt"), "real/out.txt");

  const fs::path captured = dir / "captured.txt";
  const CliRun s = image({"cat", "ok.iso", "FILE.TXT", "--out", "stdout"}, dir.path(), captured);
  EXPECT_EQ(s.exit_code, 0) << s.err;
  EXPECT_EQ(vlk::testing::read_text(captured), "content");
  EXPECT_EQ(fs::read_symlink(dir / "stdout"), "/dev/stdout");
}

}  // namespace
