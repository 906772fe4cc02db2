/*
 * Examines the package files whose keys start with FONTS/, SOUNDS/ or MUSIC/ and turns what is
 * wrong with them into findings, in the order the package lists its files. run() picks the check
 * by the prefix of the key, and font() and sound() then judge the name first, read the bytes next
 * and decode them last. A finding is either an error or a warning, and an exception from a decoder
 * ends as an error of that file, so the remaining files are still examined. parse_font_metrics()
 * stands apart: it throws at the first problem, and the checker catches that.
 */
#include <vlk/mods/asset_check.hpp>

#include <fmt/format.h>

#include <exception>
#include <optional>
#include <string_view>

#include <vlk/content/edition.hpp>
#include <vlk/content/sound_file.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/mods/json_value.hpp>

namespace vlk::mods {

namespace {

constexpr std::size_t kValueLimit = 80;
constexpr std::size_t kTextLimit = 400;

constexpr std::string_view kNotAFont =
    "not a font file of the game (expected fonts/<FONT>.png and optionally fonts/<FONT>.json, FONT = ASC16L.M16, "
    "ASC16S.M16, ASC08L.M08 or ASC08S.M08)";

std::string joined(const std::vector<std::string>& characters) {
  std::string out;
  for (const auto& c : characters) {
    if (!out.empty()) out += ' ';
    // A blank would vanish between the separating blanks, so it is spelled out: "A", " ", "B"
    // becomes "A (space) B".
    out += c == " " ? "(space)" : c;
  }
  return out;
}

// The examination of one package; collects the findings in file order.
class AssetChecker {
 public:
  AssetChecker(const Package& package, const PackageLimits& limits) : package_(package), limits_(limits) {}

  // Meant for one call per checker, since the findings are moved out at the end.
  std::vector<AssetFinding> run() {
    for (const auto& file : package_.files) {
      const std::string key = content::vfs_key(file.path);
      // The shortest prefixes, "FONTS/" and "MUSIC/", have six characters, so a shorter key cannot
      // match. The substr() offsets below are the lengths of the prefixes: 6, 7 and 6.
      if (key.size() <= 5) continue;
      if (key.starts_with("FONTS/")) {
        font(file.path, key.substr(6));
      } else if (key.starts_with("SOUNDS/")) {
        sound(file.path, key.substr(7), false);
      } else if (key.starts_with("MUSIC/")) {
        sound(file.path, key.substr(6), true);
      }
    }
    return std::move(findings_);
  }

 private:
  // `warning` false makes the finding an error. Messages can quote names and values from the
  // package, so they pass through log::untrusted here, in one place.
  void add(bool warning, const std::string& file, std::string message) {
    findings_.push_back({warning, file, log::untrusted(message, kTextLimit)});
  }

  // The package's spelling of a path given in any case, or null.
  const PackageFile* find_any_case(const std::string& path) const {
    // Both sides are compared as keys, so the spelling of the package does not matter. The first
    // match in file order wins, and the result points into the package's own file list.
    const std::string key = content::vfs_key(path);
    for (const auto& file : package_.files) {
      if (content::vfs_key(file.path) == key) return &file;
    }
    return nullptr;
  }

  // False means that the error is already among the findings, so callers just return.
  bool read(const std::string& path, std::vector<std::uint8_t>& out) {
    if (auto error = read_package_file(package_, path, out, limits_)) {
      add(false, path, std::move(*error));
      return false;
    }
    return true;
  }

  // An error is filed under the metrics file, even when the sheet's check asked for it. No value
  // means it has been reported.
  std::optional<content::FontMetrics> metrics_of(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!read(path, bytes)) return std::nullopt;
    try {
      return parse_font_metrics(bytes, path);
    } catch (const std::exception& e) {
      add(false, path, e.what());
      return std::nullopt;
    }
  }

  void font(const std::string& path, const std::string& rest) {
    const bool metrics = rest.size() > 5 && rest.ends_with(".JSON");
    const bool sheet = rest.size() > 4 && rest.ends_with(".PNG");
    // Cuts the ending off to get the font's name: "ASC16L.M16.PNG" loses 4 characters and
    // "ASC16L.M16.JSON" loses 5, both leaving "ASC16L.M16". With another ending nothing is cut and
    // the lookup below is skipped, so the file is refused.
    const std::string font_name = rest.substr(0, rest.size() - (metrics ? 5 : sheet ? 4 : 0));
    const content::GameFont* game_font = (metrics || sheet) ? content::find_game_font(font_name) : nullptr;
    if (rest.size() <= 3 || game_font == nullptr) {
      add(false, path, std::string(kNotAFont));
      return;
    }
    if (metrics) {
      // Examining the metrics here as well would report their errors twice.
      if (find_any_case(content::font_replacement_path(font_name)) != nullptr) return;  // examined with the sheet
      add(true, path,
          fmt::format("metrics without a sheet: fonts/{}.png is missing, so the file is not used",
                      content::vfs_key(font_name)));
      // Parsed only for the errors it may add; the metrics themselves are dropped.
      metrics_of(path);
      return;
    }
    std::vector<std::uint8_t> bytes;
    if (!read(path, bytes)) return;
    std::optional<content::FontMetrics> metrics_read;
    if (const PackageFile* metrics_file = find_any_case(content::font_metrics_path(font_name))) {
      metrics_read = metrics_of(metrics_file->path);
      // Without its metrics the sheet cannot be judged as the package means it, and the cause has
      // been reported.
      if (!metrics_read) return;
    }
    content::FontSheet cut;
    try {
      // A null pointer tells the reader that the package has no metrics for this sheet.
      cut = content::read_font_sheet(bytes, metrics_read ? &*metrics_read : nullptr, *game_font, path);
    } catch (const std::exception& e) {
      add(false, path, e.what());
      return;
    }
    const auto umlauts = content::missing_umlauts(cut, *game_font);
    const auto missing = content::missing_characters(cut, *game_font);
    if (!umlauts.empty()) {
      add(true, path, fmt::format("no glyphs for the umlauts {}: German texts show the game font's", joined(umlauts)));
    }
    // Counts the umlauts as part of `missing`. If 7 umlauts are all that is missing, the warning
    // above is enough; with 10 missing in all, this one follows and lists all 10.
    if (missing.size() > umlauts.size()) {
      add(true, path,
          fmt::format("{} of the game's characters have no glyph and keep the game font's: {}", missing.size(),
                      joined(missing)));
    }
  }

  void sound(const std::string& path, const std::string& name, bool music) {
    const auto kind = content::sound_file_kind(name);
    if (!kind) {
      add(false, path,
          music ? "not a music file (expected music/TRACK02..TRACK13 .wav, .ogg or .flac)"
                : "not a sound file (expected sounds/<FILE>.wav, .ogg or .flac)");
      return;
    }
    const std::size_t dot = name.rfind('.');
    // Only the last ending goes, so "HELLO.VOC.WAV" gives "HELLO.VOC", which the clip rule below
    // accepts.
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    if (music) {
      const bool track = stem.size() == 7 && stem.starts_with("TRACK") && stem[5] >= '0' && stem[5] <= '9' &&
                         stem[6] >= '0' && stem[6] <= '9';
      // "TRACK07" gives 0 * 10 + 7 = 7. A stem of another shape, such as "TRACK2", gives 0 and
      // falls out of the range with "TRACK14".
      const int number = track ? (stem[5] - '0') * 10 + (stem[6] - '0') : 0;
      if (number < 2 || number > 13) {
        add(false, path, "music files are music/TRACK02 to music/TRACK13 (the CD tracks the game plays)");
        return;
      }
    } else if (!stem.ends_with(".VOC") && !stem.ends_with(".CD")) {
      // Only a warning, so the content is still decoded and checked below.
      add(true, path,
          fmt::format("{} is not a .VOC clip or a .CD message voice of the game: it replaces nothing", stem));
    }
    std::vector<std::uint8_t> bytes;
    if (!read(path, bytes)) return;
    try {
      const formats::PcmSound pcm = content::decode_sound_file(bytes, *kind, path);
      if (auto problem = content::check_sound(pcm)) add(false, path, std::move(*problem));
    } catch (const std::exception& e) {
      add(false, path, e.what());
    }
  }

  // Both are references, so the package and the limits must outlive the checker.
  const Package& package_;
  const PackageLimits& limits_;
  std::vector<AssetFinding> findings_;
};

}  // namespace

std::vector<AssetFinding> check_mod_assets(const Package& package, const PackageLimits& limits) {
  return AssetChecker(package, limits).run();
}

content::FontMetrics parse_font_metrics(std::span<const std::uint8_t> bytes, const std::string& name) {
  // The size is checked before parsing, so an oversized file costs no parse.
  if (bytes.size() > kMaxFontMetricsBytes) {
    throw content::ContentError(fmt::format("{}: {} bytes, at most {}", name, bytes.size(), kMaxFontMetricsBytes));
  }
  const auto parsed = parse_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!parsed.value) throw content::ContentError(fmt::format("{}: {}", name, parsed.error));
  if (!parsed.value->is_object()) {
    throw content::ContentError(fmt::format("{}: {}", name, "the file must hold a JSON object"));
  }
  content::FontMetrics metrics;
  // A member that is absent leaves its default in `metrics`, so an empty object is accepted.
  for (const auto& [key, value] : parsed.value->members) {
    const std::string shown = log::untrusted(json_excerpt(value, kValueLimit), 4 * kValueLimit);
    if (key == "cell_height") {
      // The type is tested before the number is taken, so a string or a fraction is refused with
      // the same message as a wrong height.
      if (!value.is_integer() || (value.as_integer() != 8 && value.as_integer() != 16)) {
        throw content::ContentError(fmt::format(R"({}: "cell_height" is {}, allowed 8 or 16)", name, shown));
      }
      metrics.cell_height = static_cast<std::uint32_t>(value.as_integer());
    } else if (key == "glyphs") {
      if (!value.is_string() || value.string.empty()) {
        throw content::ContentError(fmt::format(R"({}: "glyphs" is {}, expected a non-empty string)", name, shown));
      }
      // The text must come back unchanged from the game's encoding; if it does not, some character
      // has no counterpart there. What is kept is the converted form, not the UTF-8.
      std::string game = formats::utf8_to_game_text(value.string);
      if (formats::game_text_to_utf8(game) != value.string) {
        throw content::ContentError(fmt::format(R"({}: "glyphs" has characters the game's fonts do not have)", name));
      }
      metrics.glyphs = std::move(game);
    } else {
      // Unknown members are errors, so a misspelt "cell_heigth" is reported instead of being
      // silently ignored.
      throw content::ContentError(fmt::format(R"({}: unknown member "{}"; allowed are "cell_height" and "glyphs")", name,
                                              log::untrusted(key, 128)));
    }
  }
  return metrics;
}

}  // namespace vlk::mods
