// velkor-cli asset, run as the real program on files made here and by real tools (sox, soxi,
// ImageMagick).
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "cli_run.hpp"

namespace {

namespace fs = std::filesystem;
using vlk::testing::require_tools;
using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using vlk_cli_test::CliRun;

// Searched for in stderr as one block, so spacing and line breaks have to match the program's text
// exactly.
constexpr std::string_view kUsage =
    "usage: asset info <file>\n"
    "       asset export <file> --out <file.png|file.wav> [--palette <file.PAL|file.COL> [--bank N]]\n"
    "  file types (extension + magic): .256, .LBM, .PAL, .COL, .VOC, .CD (speech, Creative Voice)\n";

// Puts the command word in front and runs in cwd, which lets the tests name files relative to
// their temporary folder.
CliRun asset(const std::vector<std::string>& args, const fs::path& cwd) {
  std::vector<std::string> words{"asset"};
  words.insert(words.end(), args.begin(), args.end());
  return vlk_cli_test::run_cli(words, cwd);
}

// A palette whose colour i is (i, 255 - i, i / 2), as 8-bit RGB.
std::string pal_bytes() {
  std::string bytes;
  // Colour 0 becomes (0, 255, 0) and colour 255 becomes (255, 0, 127), the #00ff00 and #ff007f
  // that info has to print.
  for (int i = 0; i < 256; ++i) bytes += {static_cast<char>(i), static_cast<char>(255 - i), static_cast<char>(i / 2)};
  return bytes;
}

// `banks` banks of 6-bit VGA values; colour i of bank b is (i % 64, b, 63 - i % 64).
std::string col_bytes(int banks) {
  std::string bytes;
  for (int b = 0; b < banks; ++b) {
    // The remainder keeps each value within the 6-bit range 0..63. Three banks give 3 * 256 * 3 =
    // 2304 bytes, the size expected from info.
    for (int i = 0; i < 256; ++i) bytes += {static_cast<char>(i % 64), static_cast<char>(b), static_cast<char>(63 - i % 64)};
  }
  return bytes;
}

// A .256 picture: a 32-byte header (name, flags at 24, height at 26, width at 28) and the pixels.
std::string image256(int width, int height) {
  std::string bytes(32, '\0');
  bytes.replace(0, 5, "TITLE");
  // Low byte first: 0x34 followed by 0x12 is reported as 0x1234.
  bytes[24] = 0x34;
  bytes[25] = 0x12;
  // Only one byte of each dimension is written, so height and width must stay below 256.
  bytes[26] = static_cast<char>(height);
  bytes[28] = static_cast<char>(width);
  // Neighbouring pixels differ by 7, wrapping at a byte. Pixel 1 therefore holds 7, which the
  // greyscale export is checked against.
  for (int i = 0; i < width * height; ++i) bytes += static_cast<char>(i * 7);
  return bytes;
}

}  // namespace

TEST(AssetCommand, InfoDescribesPalettesAndPictures) {
  TempDir dir;
  dir.write("X.PAL", pal_bytes());
  CliRun r = asset({"info", "X.PAL"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out,
            "X.PAL\n  type: .PAL palette (8-bit RGB)\n  size: 768 bytes\n  colour 0 = #00ff00, colour 255 = #ff007f\n");
  // The same bytes under an upper-case and a lower-case name have to be recognised alike.
  for (const char* name : {"A.COL", "a.col"}) {
    dir.write(name, col_bytes(3));
    r = asset({"info", name}, dir.path());
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("  type: .COL palette banks (6-bit VGA)\n  size: 2304 bytes\n  banks: 3\n"), std::string::npos)
        << r.out;
  }
  dir.write("pic.256", image256(4, 3));
  r = asset({"info", "pic.256"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  flags: 0x1234\n  dimensions: 4 x 3\n  trailing bytes: 0\n"), std::string::npos) << r.out;
  // Three bytes cannot hold the 32-byte header, so this is a failure of the file (exit code 1) and
  // not of the command line.
  dir.write("x.256", "abc");
  r = asset({"info", "x.256"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("asset info: x.256: .256 file is 3 bytes"), std::string::npos) << r.err;
}

// A familiar extension does not help a file without the matching signature, and an unrelated
// extension does not hide a signature that is there.
TEST(AssetCommand, KindComesFromSignatureBeforeExtension) {
  TempDir dir;
  dir.write("x.voc", "not a voice file at all");
  dir.write("pic.lbm", "NOPE and more bytes");
  dir.write("anything.bin", "FORM\0\0\0\4ILBM");
  const struct {
    const char* file;
    const char* type;
  } cases[] = {{"x.voc", "unknown"}, {"pic.lbm", "unknown"}, {"anything.bin", "IFF picture (LBM)"}};
  for (const auto& c : cases) {
    const CliRun r = asset({"info", c.file}, dir.path());
    EXPECT_NE(r.out.find(std::string("  type: ") + c.type + "\n"), std::string::npos) << c.file << ": " << r.out;
    // The recognised picture is expected to exit with 1 as well, so its type line has to reach
    // stdout even in a run that fails.
    EXPECT_EQ(r.exit_code, 1) << c.file;
  }
  EXPECT_NE(asset({"info", "x.voc"}, dir.path()).err.find("asset info: 'x.voc' is not a recognised asset type"),
            std::string::npos);
}

TEST(AssetCommand, SoundsAgreeWithSox) {
  require_tools({"sox", "soxi"});
  TempDir dir;
  // Makes 0.3 seconds of mono, unsigned 8-bit sound. The copy has identical bytes, so speech.cd
  // must be described as the Creative Voice sound it holds.
  sh("cd " + shell_quote(dir.path().string()) +
     " && sox -q -n -r 11025 -c 1 -b 8 -e unsigned-integer s.voc synth 0.3 sine 440 && cp s.voc speech.cd");
  const CliRun r = asset({"info", "speech.cd"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("  type: Creative Voice sound\n"), std::string::npos);
  const std::string soxi_rate = sh("soxi -r " + shell_quote((dir / "s.voc").string()));
  // soxi cannot tell a VOC file's length: the samples are counted in what sox decodes.
  const std::string pcm = sh("sox " + shell_quote((dir / "s.voc").string()) + " -t raw -e signed -b 16 -");
  // soxi ends its output with a newline, which substr drops. pcm has two bytes for each mono
  // sample, hence the division by 2; 0.3 s at about 11025 Hz is roughly 3300 samples.
  EXPECT_NE(r.out.find("  sample rate: " + soxi_rate.substr(0, soxi_rate.size() - 1) + " Hz\n  channels: 1\n  samples: " +
                       std::to_string(pcm.size() / 2) + " (0.30 s)\n"),
            std::string::npos)
      << r.out;
  // The folder "out" does not exist yet and the extension is in upper case; the export has to cope
  // with both.
  const CliRun e = asset({"export", "s.voc", "--out", "out/s.WAV"}, dir.path());
  EXPECT_EQ(e.exit_code, 0) << e.err;
  // No encoding is named here, so sox keeps that of the WAV. Equality with pcm thus requires a
  // signed 16-bit export with the same samples.
  EXPECT_EQ(sh("sox " + shell_quote((dir / "out/s.WAV").string()) + " -t raw -"), pcm);
}

TEST(AssetCommand, ExportsPicturesAndSwatches) {
  require_tools({"convert"});
  TempDir dir;
  dir.write("X.PAL", pal_bytes());
  dir.write("pic.256", image256(4, 3));
  dir.write("b.col", col_bytes(3));
  CliRun r = asset({"export", "X.PAL", "--out", "s.png"}, dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::string rgb = sh("convert " + shell_quote((dir / "s.png").string()) + " -depth 8 rgb:-");
  // The 256 colours form a 16 by 16 grid of 8-pixel squares: 128 pixels a side, three bytes each.
  ASSERT_EQ(rgb.size(), 128u * 128u * 3u);
  // Rows follow one another without padding, so pixel (8, 0) starts at byte 24.
  const auto pixel = [&](int x, int y) { return rgb.substr(static_cast<std::size_t>((y * 128 + x) * 3), 3); };
  // The explicit length is needed because the text starts with a zero byte, where a plain C string
  // would end.
  EXPECT_EQ(pixel(0, 0), std::string("\x00\xff\x00", 3));
  EXPECT_EQ(pixel(7, 7), pixel(0, 0));
  // x = 8 is the first column of the second square, colour 1: (1, 254, 0).
  EXPECT_EQ(pixel(8, 0), std::string("\x01\xfe\x00", 3));
  EXPECT_EQ(pixel(127, 127), std::string("\xff\x00\x7f", 3));
  // Without a palette the .256 picture is written with a grey ramp, with a warning.
  r = asset({"export", "pic.256", "--out", "p.png"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("pic.256: no --palette given, using a greyscale ramp (colours are wrong)"), std::string::npos);
  // Pixel (1, 0) has index 7, and the grey ramp turns an index into that same level in all three
  // channels.
  EXPECT_EQ(sh("convert " + shell_quote((dir / "p.png").string()) + " -depth 8 -format '%[pixel:p{1,0}]' info:"),
            "srgb(7,7,7)");
  // --bank is read whole like every number of the tool: "2x" and "-1" are no banks; a bank the
  // file does not have fails.
  r = asset({"export", "pic.256", "--out", "q.png", "--palette", "b.col", "--bank", "2"}, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  for (const std::string bad : {"2x", "x", "-1"}) {
    r = asset({"export", "pic.256", "--out", "q.png", "--palette", "b.col", "--bank", bad}, dir.path());
    EXPECT_EQ(r.exit_code, 2) << bad;
    EXPECT_NE(r.err.find("asset export: --bank '" + bad + "' is not a number"), std::string::npos) << r.err;
  }
  // An empty value is refused while the options are parsed, so the message begins with "asset:"
  // and not with "asset export:".
  r = asset({"export", "pic.256", "--out", "q.png", "--palette", "b.col", "--bank", ""}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("asset: option --bank needs a value, not an empty one"), std::string::npos) << r.err;
  // The largest unsigned 32-bit value is a well-formed number, so the result is 1 for a missing
  // bank and not 2 for bad usage. It also catches a range check that adds one in 32 bits and wraps
  // to 0.
  EXPECT_EQ(asset({"export", "pic.256", "--out", "q.png", "--palette", "b.col", "--bank", "4294967295"}, dir.path())
                .exit_code,
            1);
}

// Exit code 2 stands for a command line the tool refuses, 1 for a file it cannot process. Each
// case checks the code together with its message, since several refusals share the code 2.
TEST(AssetCommand, UsageAndOutputErrors) {
  TempDir dir;
  dir.write("pic.256", image256(4, 3));
  dir.write("X.PAL", pal_bytes());
  CliRun r = asset({"info"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("asset: expected an action and a file"), std::string::npos);
  EXPECT_NE(r.err.find(kUsage), std::string::npos);
  r = asset({"list", "pic.256"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("asset: unknown action 'list'"), std::string::npos);
  r = asset({"info", "pic.256", "--colour", "x"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("asset: unknown option '--colour'"), std::string::npos) << r.err;
  r = asset({"export", "pic.256", "--out", "new/pic.bmp"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("asset export: a .256 picture needs --out <file.png>, got 'new/pic.bmp'"), std::string::npos)
      << r.err;
  // The refused export still leaves the parent folder of --out behind, and this check pins that.
  EXPECT_TRUE(fs::is_directory(dir / "new"));
  r = asset({"export", "pic.256"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("asset export: --out is required"), std::string::npos);
  // The palette file exists and is a valid picture, but its kind is wrong for the option, which
  // counts as a usage error.
  r = asset({"export", "pic.256", "--out", "a.png", "--palette", "pic.256"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("asset export: palette 'pic.256' must be a .PAL or .COL file"), std::string::npos);
  // The output extension has to suit the kind of input: a palette is written as a picture, so a
  // sound file name is refused.
  r = asset({"export", "X.PAL", "--out", "x.wav"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("asset export: a .PAL palette (8-bit RGB) needs --out <file.png>, got 'x.wav'"), std::string::npos);
  // The command line is well formed and only the file is absent, hence 1 and not 2.
  r = asset({"info", "missing.pal"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("asset info: missing.pal"), std::string::npos) << r.err;
}
