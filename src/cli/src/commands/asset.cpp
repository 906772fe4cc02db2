// asset: describes single game files (pictures, palettes, sounds) and converts them: pictures and
// palettes to indexed PNG, sounds to WAV. The kind of a file comes from its first bytes where the
// format has a signature, else from its extension.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/lbm.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/formats/voc.hpp>
#include <vlk/formats/wav.hpp>

#include "../numbers.hpp"

namespace vlk::cli {
namespace {

namespace fs = std::filesystem;

// Runs one action on one file: run splits the command line, opens the file, lets detect settle on
// a Kind and hands both to info or export_asset. info prints a common header and then what the
// decoder found, while export_asset settles the options, palette and target folder first and
// decodes last. Both switch over Kind, so a new kind needs a case in each, plus one in label and a
// test in detect. The exit code is 0 on success, 2 for wrong usage and 1 when the file or the
// target folder is the problem.
constexpr std::string_view kUsage =
    "usage: asset info <file>\n"
    "       asset export <file> --out <file.png|file.wav> [--palette <file.PAL|file.COL> [--bank N]]\n"
    "  file types (extension + magic): .256, .LBM, .PAL, .COL, .VOC, .CD (speech, Creative Voice)\n";

// The verdict of detect. The value unknown is an ordinary result rather than an exception, so info
// can still print the name and size of such a file before it returns 1.
enum class Kind : std::int32_t { image256 = 0, lbm = 1, pal = 2, col = 3, voc = 4, unknown = 5 };

// There is no default case, so a compiler can warn when a new kind is left out; unknown breaks out
// to the common return below the switch.
std::string_view label(Kind kind) {
  switch (kind) {
    case Kind::image256: return ".256 picture";
    case Kind::lbm: return "IFF picture (LBM)";
    case Kind::pal: return ".PAL palette (8-bit RGB)";
    case Kind::col: return ".COL palette banks (6-bit VGA)";
    case Kind::voc: return "Creative Voice sound";
    case Kind::unknown: break;
  }
  return "unknown";
}

// Paths and words come from the command line: shown escaped in log lines.
std::string shown(std::string_view text) { return log::untrusted(text, text.size()); }

// Folds A to Z only, so the result does not depend on the locale. The dot stays in: "SKY.PAL"
// gives ".pal", and a name without an extension gives an empty string, which matches none of the
// comparisons made with it.
std::string lower_ext(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

// The usage text goes to standard error, which keeps standard output for results. Returning the
// exit code lets callers write it as one return statement.
int usage_error(std::string_view message) {
  VLK_LOG_ERROR("cli", "asset: {}", shown(message));
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  return 2;
}

// Signatures are tested before extensions, so a sound that was renamed to x.pal is still treated
// as a sound.
Kind detect(const formats::ByteSource& file, const std::string& ext) {
  // The longer signature has 19 characters, so 20 bytes are enough. The length is capped by the
  // file size: a 3-byte file gives a 3-byte view, on which starts_with is simply false.
  const auto head = file.read_vector(0, static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), 20)));
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  if (text.starts_with("Creative Voice File")) return Kind::voc;
  // The four letters open an IFF container of whatever content; the form type behind them is not
  // looked at here.
  if (text.starts_with("FORM")) return Kind::lbm;
  if (ext == ".256") return Kind::image256;
  if (ext == ".pal") return Kind::pal;
  if (ext == ".col") return Kind::col;
  return Kind::unknown;
}

// The two ends of the table serve as a quick check of the palette. A colour of r 255, g 128, b 0
// is shown as #ff8000.
void print_palette_range(const formats::Palette& palette) {
  const formats::Rgb& a = palette.colors[0];
  const formats::Rgb& b = palette.colors[255];
  out(fmt::format("  colour 0 = #{:02x}{:02x}{:02x}, colour 255 = #{:02x}{:02x}{:02x}\n", a.r, a.g, a.b, b.r, b.g, b.b));
}

int info(const formats::ByteSource& file, Kind kind) {
  // Printed before any decoding, so name, type and size are already out when a decoder throws or
  // the kind is unknown.
  out(fmt::format("{}\n  type: {}\n  size: {} bytes\n", shown(file.name()), label(kind), file.size()));
  switch (kind) {
    case Kind::image256: {
      const auto picture = formats::read_256(file);
      out(fmt::format("  name: '{}'\n  flags: 0x{:04x}\n  dimensions: {} x {}\n  trailing bytes: {}\n",
                      shown(picture.name), picture.flags, picture.image.width, picture.image.height,
                      picture.trailing_bytes));
      return 0;
    }
    case Kind::lbm: {
      const auto picture = formats::read_lbm(file);
      out(fmt::format(
          "  form: '{}'\n  dimensions: {} x {}\n  planes: {}\n  masking: {}\n  compression: {}\n  palette entries: {}\n",
          shown(picture.form_type), picture.image.width, picture.image.height, picture.planes, picture.masking,
          picture.compression, picture.palette_entries));
      return 0;
    }
    case Kind::pal:
      print_palette_range(formats::read_pal(file));
      return 0;
    case Kind::col: {
      const auto banks = formats::read_col(file);
      out(fmt::format("  banks: {}\n", banks.bank_count()));
      // Bank 0 is shown as a sample; it is also the bank that an export uses when --bank is
      // absent.
      print_palette_range(banks.bank(0));
      return 0;
    }
    case Kind::voc: {
      const auto voc = formats::read_voc(file);
      // A map keeps the types in ascending order whatever their order in the file. Blocks of types
      // 1, 5, 1, 0 give " 1x0 2x1 1x5"; the leading space of each item is why the format string
      // below has none after the colon.
      std::map<unsigned, std::size_t> counts;
      for (const auto& block : voc.blocks) ++counts[block.type];
      std::string list;
      for (const auto& [type, count] : counts) list += fmt::format(" {}x{}", count, type);
      const auto& sound = voc.sound;
      // The sample count covers all channels together, so 44100 samples in 2 channels at 22050 Hz
      // last 1.00 s. A zero channel count or rate gives 0.0 instead of a division by zero.
      const double seconds =
          sound.channels == 0 || sound.sample_rate == 0
              ? 0.0
              : static_cast<double>(sound.samples.size()) / sound.channels / sound.sample_rate;
      // The version word holds the major number in its high byte: 0x010A prints as 1.10.
      out(fmt::format("  version: {}.{}\n  blocks (count x type):{}\n  sample rate: {} Hz\n  channels: {}\n  samples: {} "
                      "({:.2f} s)\n  text: '{}'\n",
                      voc.version >> 8, voc.version & 0xFF, list, sound.sample_rate, sound.channels,
                      sound.samples.size(), seconds, shown(voc.text)));
      return 0;
    }
    case Kind::unknown: break;
  }
  VLK_LOG_ERROR("cli", "asset info: '{}' is not a recognised asset type", shown(file.name()));
  return 1;
}

// An empty result means that the extension was wrong and has been logged already. The bank counts
// for .COL files and is ignored for .PAL files.
std::optional<formats::Palette> load_palette(const std::string& path, std::uint64_t bank) {
  const formats::FileSource file(path);
  const std::string ext = lower_ext(path);
  if (ext == ".pal") return formats::read_pal(file);
  if (ext == ".col") return formats::read_col(file).bank(static_cast<std::size_t>(bank));
  VLK_LOG_ERROR("cli", "asset export: palette '{}' must be a .PAL or .COL file", shown(path));
  return std::nullopt;
}

// The 256 colours as a 16 x 16 grid of 8 x 8 squares, colour 0 at the top left.
formats::IndexedImage swatch() {
  formats::IndexedImage image{128, 128, std::vector<std::uint8_t>(128 * 128)};
  for (std::uint32_t y = 0; y < 128; ++y) {
    // The pixel at x 20, y 9 lies in column 2 of row 1 and gets index 1 * 16 + 2 = 18. The last
    // square gets 15 * 16 + 15 = 255, so the value fits a byte.
    for (std::uint32_t x = 0; x < 128; ++x) image.pixels[y * 128 + x] = static_cast<std::uint8_t>((y / 8) * 16 + x / 8);
  }
  return image;
}

int export_asset(const formats::ByteSource& file, Kind kind, const ParsedArgs& args) {
  const auto out_value = args.value("--out");
  if (!out_value) {
    VLK_LOG_ERROR("cli", "asset export: --out is required");
    return 2;
  }
  std::int64_t bank = 0;
  std::string problem;
  // The lower limit of 0 keeps the later casts to unsigned types from changing the value. The
  // message reads the option's text without a test, so it relies on a failure occurring only when
  // --bank was given.
  if (!number_option(args, "--bank", std::int64_t{0}, std::int64_t{UINT32_MAX}, bank, problem)) {
    VLK_LOG_ERROR("cli", "asset export: --bank '{}' is not a number", shown(*args.value("--bank")));
    return 2;
  }
  const fs::path out_path(*out_value);
  const std::string out_ext = lower_ext(out_path);
  // A bare file name such as sky.png has no parent path and needs no folder. FileError is caught
  // here because run handles FormatError alone.
  if (out_path.has_parent_path()) {
    try {
      vlk::files::make_folders(out_path.parent_path());
    } catch (const vlk::files::FileError& e) {
      VLK_LOG_ERROR("cli", "asset export: {}", shown(e.what()));
      return 1;
    }
  }
  // Stays empty without --palette, which the picture kinds below resolve differently: .256 falls
  // back to greyscale, LBM to the palette stored in the picture.
  std::optional<formats::Palette> palette;
  if (const auto path = args.value("--palette")) {
    palette = load_palette(*path, static_cast<std::uint64_t>(bank));
    if (!palette) return 2;
  }
  // Called at the start of each convertible kind, before the source is decoded, so a wrong
  // extension writes no output. out_ext is in lower case, so SKY.PNG passes for ".png".
  const auto wants = [&](std::string_view ext) {
    if (out_ext == ext) return true;
    VLK_LOG_ERROR("cli", "asset export: a {} needs --out <file{}>, got '{}'", label(kind), ext, shown(*out_value));
    return false;
  };
  switch (kind) {
    case Kind::image256: {
      if (!wants(".png")) return 2;
      if (!palette) {
        VLK_LOG_WARN("cli", "{}: no --palette given, using a greyscale ramp (colours are wrong)", shown(file.name()));
        palette = formats::greyscale_palette();
      }
      formats::write_png_indexed(out_path, formats::read_256(file).image, *palette);
      break;
    }
    case Kind::lbm: {
      if (!wants(".png")) return 2;
      const auto picture = formats::read_lbm(file);
      formats::write_png_indexed(out_path, picture.image, palette ? *palette : picture.palette);
      break;
    }
    case Kind::pal:
    // Here --bank selects from the source file itself, and the swatch is drawn in that file's own
    // colours even if --palette was given.
    case Kind::col: {
      if (!wants(".png")) return 2;
      const formats::Palette own =
          kind == Kind::pal ? formats::read_pal(file) : formats::read_col(file).bank(static_cast<std::size_t>(bank));
      formats::write_png_indexed(out_path, swatch(), own);
      break;
    }
    case Kind::voc: {
      if (!wants(".wav")) return 2;
      formats::write_wav(out_path, formats::read_voc(file).sound);
      break;
    }
    case Kind::unknown:
      VLK_LOG_ERROR("cli", "asset export: '{}' is not a recognised asset type", shown(file.name()));
      return 1;
  }
  VLK_LOG_INFO("cli", "wrote {}", shown(*out_value));
  return 0;
}

int run(const Context& context) {
  static constexpr std::string_view kValueOptions[] = {"--out", "--palette", "--bank"};
  std::string error;
  const auto args = parse_args(context.args, kValueOptions, {}, error);
  if (!args) return usage_error(error);
  if (args->positional.size() != 2) return usage_error("expected an action and a file");
  const std::string& action = args->positional[0];
  const std::string& path = args->positional[1];
  VLK_LOG_SCOPE("AssetCommand", "action={} file={}", shown(action), shown(path));
  // Tested before the file is opened, so a mistyped action is reported as wrong usage. It also
  // means that whatever is not "info" further down is "export".
  if (action != "info" && action != "export") return usage_error(fmt::format("unknown action '{}'", action));
  try {
    const formats::FileSource file(path);
    const Kind kind = detect(file, lower_ext(path));
    return action == "info" ? info(file, kind) : export_asset(file, kind, *args);
  } catch (const formats::FormatError& e) {
    VLK_LOG_ERROR("cli", "asset {}: {}", action, e.what());
    return 1;
  }
}

// The constructor copies the command into the registry during static initialisation, which is how
// find_command comes to know the name.
const Registration kRegistration{Command{"asset", "info|export <file> [--out <png|wav>] [--palette <file>]",
                                         "inspect or convert original images, palettes and sounds", &run}};

}  // namespace
}  // namespace vlk::cli
