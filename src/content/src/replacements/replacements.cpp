/*
 * Finds files in the layers that may stand in for the game's assets, checks them and returns the
 * first one that passes, or nothing when the original is to be used. Most kinds of asset go
 * through first_valid with a check of their own, while HD art walks its files itself. Both hand a
 * file to try_file, which reads it, runs the check and books the outcome in used_ or rejections_.
 * Files of the layer with the id base are passed over. A file that fails leaves a log line and a
 * rejection, and the search goes on.
 */
#include <vlk/content/replacements.hpp>

#include <algorithm>
#include <exception>
#include <tuple>

#include <fmt/format.h>

#include <vlk/content/png_decode.hpp>
#include <vlk/core/log.hpp>

#include "checks.hpp"

namespace vlk::content {

namespace {

// Upper bounds handed to the decoder. Palette PNGs get a lower one, as palette() prescribes no
// width or height for them.
constexpr std::uint64_t kMaxReplacementPixels = 16777216;
constexpr std::uint64_t kMaxPalettePixels = 1048576;
constexpr std::int32_t kMinHdScale = 2;
constexpr std::int32_t kMaxHdScale = 4;

bool is_base(const VfsFile& file) { return file.layer != nullptr && file.layer->id() == "base"; }

ReplacementSource source_of(const VfsFile& file) {
  return ReplacementSource{file.layer->id(), file.layer->label(), file.path, file.layer_index};
}

// The game's 6-bit palette step, widened back to 8 bits: 255 stays 255, 128 becomes 130.
std::uint8_t to_game_step(std::uint8_t c) {
  // Both divisions round to the nearest value: 200 is step 49, which widens to 198. A value that
  // already sits on a step comes back unchanged, so 198 stays 198.
  return static_cast<std::uint8_t>(((unsigned{c} * 63 + 127) / 255 * 255 + 31) / 63);
}

// Every tRNS entry from index 1 on must be opaque: only index 0 is transparent in a sprite.
std::optional<std::string> sprite_alpha_problem(const DecodedPng& png) {
  for (std::size_t i = 1; i < png.alpha.size(); ++i) {
    if (png.alpha[i] != 255) {
      return fmt::format("palette index {} has alpha {}; only index 0 is transparent in a sprite", i, png.alpha[i]);
    }
  }
  return std::nullopt;
}

}  // namespace

void Replacements::reject(const ReplacementSource& source, std::string reason) {
  // Logging comes before the record, because the next statement moves the reason away.
  VLK_LOG_WARN("mods", "{}: {} rejected: {}; the next layer (or the original) is used", log::untrusted(source.layer, 512),
               log::untrusted(source.path, 512), log::untrusted(reason, 2048));
  rejections_.push_back(Rejection{source, std::move(reason)});
}

// Serves assets that may come in several file formats. The layer outranks the format: a .flac in
// layer 3 comes before a .wav in layer 2.
std::vector<VfsFile> Replacements::candidates(const std::vector<std::string>& paths) const {
  std::vector<std::tuple<std::uint64_t, std::size_t, VfsFile>> found;
  for (std::size_t n = 0; n < paths.size(); ++n) {
    for (VfsFile& f : vfs_.find_all(paths[n])) {
      if (!is_base(f)) found.emplace_back(f.layer_index, n, std::move(f));
    }
  }
  // Highest layer first; within a layer the names in the order given.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return std::get<0>(a) != std::get<0>(b) ? std::get<0>(a) > std::get<0>(b) : std::get<1>(a) < std::get<1>(b);
  });
  std::vector<VfsFile> files;
  for (auto& entry : found) files.push_back(std::move(std::get<2>(entry)));
  return files;
}

// Runs one file through read and check. The check returns a result, fills reason or throws; a
// filled reason counts as a refusal even beside a result, and a refusal without a reason is
// recorded as "refused". Checks leave the source of their result empty, because it is set here
// once the file has passed.
template <typename Result, typename Check>
std::optional<Result> Replacements::try_file(const VfsFile& file, const std::string& description, Check& check) {
  const ReplacementSource source = source_of(file);
  std::string reason;
  std::optional<Result> result;
  std::vector<std::uint8_t> bytes;
  if (auto error = vfs_.read(file, bytes)) {
    reason = std::move(*error);
  } else {
    try {
      result = check(file, bytes, source, reason);
    } catch (const std::exception& e) {
      // A throwing decoder ends up as an ordinary rejection, so one damaged file does not hide a
      // usable one further down the list.
      result.reset();
      reason = e.what();
    }
  }
  if (!result || !reason.empty()) {
    reject(source, reason.empty() ? std::string("refused") : std::move(reason));
    return std::nullopt;
  }
  ++used_;
  VLK_LOG_INFO("mods", "{}: {} replaces {}", log::untrusted(source.layer, 512), log::untrusted(source.path, 512),
               log::untrusted(description, 512));
  result->source = source;
  return result;
}

// Tries the files in the order given, so the caller's list decides which layer wins. Files after
// the first accepted one are not read, and so do not show up among the rejections.
template <typename Result, typename Check>
std::optional<Result> Replacements::first_valid(const std::vector<VfsFile>& files, const std::string& description,
                                                Check&& check) {
  for (const VfsFile& file : files) {
    if (is_base(file)) continue;
    if (auto result = try_file<Result>(file, description, check)) return result;
  }
  return std::nullopt;
}

// Requires the original's size and palette, and opaque palette entries from index 1 on. The alpha
// test runs after check_indexed, so a palette mismatch is the reason given when both fail.
std::optional<ImageReplacement> Replacements::sprite(std::uint64_t number, const formats::Sprite& original,
                                                     const formats::Palette& palette) {
  const formats::IndexedImage& o = original.image;
  return first_valid<ImageReplacement>(
      vfs_.find_all(sprite_replacement_path(number)), fmt::format("sprite {}", number),
      [&](const VfsFile&, const std::vector<std::uint8_t>& bytes, const ReplacementSource& source,
          std::string& reason) -> std::optional<ImageReplacement> {
        DecodedPng png = decode_png(bytes, source.to_string(), PngExpect{o.width, o.height, kMaxReplacementPixels});
        if (auto problem = detail::check_indexed(png, o.width, o.height, palette)) {
          reason = std::move(*problem);
        } else if (auto alpha = sprite_alpha_problem(png)) {
          reason = std::move(*alpha);
        }
        if (!reason.empty()) return std::nullopt;
        return ImageReplacement{std::move(png.image), {}};
      });
}

std::optional<ImageReplacement> Replacements::picture(std::string_view file, const formats::IndexedImage& original,
                                                      const formats::Palette& palette) {
  return first_valid<ImageReplacement>(
      vfs_.find_all(picture_replacement_path(file)), std::string(file),
      [&](const VfsFile&, const std::vector<std::uint8_t>& bytes, const ReplacementSource& source,
          std::string& reason) -> std::optional<ImageReplacement> {
        DecodedPng png =
            decode_png(bytes, source.to_string(), PngExpect{original.width, original.height, kMaxReplacementPixels});
        if (auto problem = detail::check_indexed(png, original.width, original.height, palette)) {
          reason = std::move(*problem);
          return std::nullopt;
        }
        return ImageReplacement{std::move(png.image), {}};
      });
}

// The colours come from the PNG's palette, and its pixels are not used. All 256 entries must be
// there, because they are copied by index into the result.
std::optional<PaletteReplacement> Replacements::palette(std::string_view file, std::optional<std::uint64_t> bank) {
  const std::string description = bank ? fmt::format("{} bank {}", file, *bank) : std::string(file);
  return first_valid<PaletteReplacement>(
      vfs_.find_all(palette_replacement_path(file, bank)), description,
      [&](const VfsFile&, const std::vector<std::uint8_t>& bytes, const ReplacementSource& source,
          std::string& reason) -> std::optional<PaletteReplacement> {
        const DecodedPng png = decode_png(bytes, source.to_string(), PngExpect{0, 0, kMaxPalettePixels});
        if (png.color_type != 3 || png.palette.size() != formats::Palette::kColors) {
          reason = fmt::format(
              "a palette must be an indexed PNG with 256 palette entries; this one has colour type {} and {} entries",
              png.color_type, png.palette.size());
          return std::nullopt;
        }
        PaletteReplacement result;
        for (std::size_t i = 0; i < formats::Palette::kColors; ++i) {
          const formats::Rgb& c = png.palette[i];
          result.palette.colors[i] = {to_game_step(c.r), to_game_step(c.g), to_game_step(c.b)};
        }
        return result;
      });
}

// Decodes the file in full, so one that fails to decode is rejected here and the next candidate
// gets its turn. The format is taken from the file's path, not from its bytes.
std::optional<SoundReplacement> Replacements::sound(std::string_view file) {
  return first_valid<SoundReplacement>(
      candidates(sound_replacement_paths(file)), std::string(file),
      [&](const VfsFile& f, const std::vector<std::uint8_t>& bytes, const ReplacementSource& source,
          std::string& reason) -> std::optional<SoundReplacement> {
        const auto kind = sound_file_kind(f.path);
        if (!kind) {
          reason = "not a .wav, .ogg or .flac file";
          return std::nullopt;
        }
        formats::PcmSound pcm = decode_sound_file(bytes, *kind, source.to_string());
        if (auto problem = check_sound(pcm)) {
          reason = std::move(*problem);
          return std::nullopt;
        }
        return SoundReplacement{std::move(pcm), {}};
      });
}

// Unlike sound(), this hands on the file's bytes undecoded, together with the format that the path
// names. The contents are not examined here.
std::optional<MusicFile> Replacements::music(std::int32_t number) {
  return first_valid<MusicFile>(
      candidates(music_replacement_paths(number)), fmt::format("music {} (CD track {:02})", number, std::int64_t{number} + 1),
      [&](const VfsFile& f, const std::vector<std::uint8_t>& bytes, const ReplacementSource&,
          std::string& reason) -> std::optional<MusicFile> {
        const auto kind = sound_file_kind(f.path);
        if (!kind) {
          reason = "not a .wav, .ogg or .flac file";
          return std::nullopt;
        }
        return MusicFile{bytes, *kind, {}};
      });
}

// Shared by hd_picture and hd_sprite. min_layer is the lowest layer whose HD art may be used: if
// layer 3 replaces the asset at 1x and min_layer is 3, HD art from layer 2 would show what layer 3
// has replaced, so it is not used.
std::optional<HdArtReplacement> Replacements::hd_art(const std::string& path, const std::string& description,
                                                     const formats::IndexedImage& original,
                                                     const formats::Palette& reference, std::int32_t scale,
                                                     std::uint64_t min_layer, bool sprite) {
  // An unsupported scale gives nothing, without a log line or a rejection.
  if (scale < kMinHdScale || scale > kMaxHdScale) return std::nullopt;
  const auto k = static_cast<std::uint32_t>(scale);
  auto check = [&](const VfsFile&, const std::vector<std::uint8_t>& bytes, const ReplacementSource& source,
                   std::string& reason) -> std::optional<HdArtReplacement> {
    if (original.width == 0 || original.height == 0) {
      reason = "the original is empty (nothing is drawn there)";
      return std::nullopt;
    }
    // The expected size is the original's times the scale: a 320 x 200 picture at 2x has to be 640
    // x 400.
    const DecodedPng png =
        decode_png(bytes, source.to_string(),
                   PngExpect{original.width * k, original.height * k, kMaxReplacementPixels});
    if (auto problem = check_hd_png(png, scale, sprite)) {
      reason = std::move(*problem);
      return std::nullopt;
    }
    // A true-colour PNG has no palette to compare, so it is converted with the reference palette
    // and skips the test below.
    if (png.true_colour()) {
      return HdArtReplacement{
          formats::make_hd_image(png.image.width, png.image.height, png.rgba, reference, scale, sprite), {}};
    }
    // The PNG's own size is passed in, so the size test inside cannot fail and the palette and
    // pixel index tests are what count. The original's size was given to the decoder above.
    if (auto problem = detail::check_indexed(png, png.image.width, png.image.height, reference)) {
      reason = std::move(*problem);
      return std::nullopt;
    }
    return HdArtReplacement{formats::make_hd_image(png.image, scale), {}};
  };
  for (const VfsFile& file : vfs_.find_all(path)) {
    if (is_base(file)) continue;
    // The search ends here instead of moving on to the next file, which relies on find_all listing
    // higher layers first.
    if (file.layer_index < min_layer) {
      VLK_LOG_DEBUG("mods", "{}: {} not used: a higher layer replaces {} at 1x", log::untrusted(file.layer->label(), 512),
                    log::untrusted(file.path, 512), log::untrusted(description, 512));
      return std::nullopt;
    }
    if (auto result = try_file<HdArtReplacement>(file, description, check)) return result;
  }
  return std::nullopt;
}

std::optional<HdArtReplacement> Replacements::hd_picture(std::string_view file, const formats::IndexedImage& original,
                                                         const formats::Palette& reference, std::int32_t scale,
                                                         std::uint64_t min_layer) {
  return hd_art(hd_picture_path(file, scale), fmt::format("{} at {}x", file, scale), original, reference, scale,
                min_layer, false);
}

std::optional<HdArtReplacement> Replacements::hd_sprite(std::uint64_t number, const formats::Sprite& original,
                                                        const formats::Palette& reference, std::int32_t scale,
                                                        std::uint64_t min_layer) {
  // The last argument turns on the sprite rules of check_hd_png: a width of 32 times the scale,
  // and transparency through alpha 0 or palette index 0.
  return hd_art(hd_sprite_path(number, scale), fmt::format("sprite {} at {}x", number, scale), original.image,
                reference, scale, min_layer, true);
}

// Builds a font with the original's name, variant, height and glyph count, taking glyphs from the
// sheet where it has them and from the original elsewhere. used_source may be null, and is written
// just when a sheet was accepted.
std::optional<formats::BitmapFont> Replacements::font(std::string_view file, const formats::BitmapFont& original,
                                                      const FontMetricsParser& parser, ReplacementSource* used_source) {
  const std::string name = vfs_key(file);
  const std::size_t glyphs = original.glyph_count();
  GameFont game{name, original.cell_height(), static_cast<std::uint32_t>(glyphs)};
  // The smaller count applies: a file called ASC08S.M08 with 128 glyphs takes a sheet for 68, and
  // glyphs 68 to 127 stay the original's.
  if (const GameFont* known = find_game_font(name)) game.glyph_count = std::min(game.glyph_count, known->glyph_count);
  const std::string metrics_path = font_metrics_path(name);
  const std::vector<VfsFile> metrics_files = vfs_.find_all(metrics_path);

  // try_file writes the source into whatever result it returns, so the cut sheet needs a field for
  // it.
  struct Cut {
    FontSheet sheet;
    ReplacementSource source;
  };
  auto check = [&](const VfsFile& f, const std::vector<std::uint8_t>& bytes, const ReplacementSource& source,
                   std::string& reason) -> std::optional<Cut> {
    // Only a metrics file of the very same layer belongs to this sheet.
    std::optional<FontMetrics> metrics;
    const auto own = std::find_if(metrics_files.begin(), metrics_files.end(),
                                  [&](const VfsFile& m) { return m.layer == f.layer; });
    // A sheet with no metrics file in its layer is read in code order. A metrics file that is
    // there but cannot be read or parsed rejects the sheet, because without its list the cells
    // could go to the wrong characters.
    if (own != metrics_files.end()) {
      if (!parser) {
        reason = own->path + " cannot be read here";
        return std::nullopt;
      }
      std::vector<std::uint8_t> text;
      if (auto error = vfs_.read(*own, text)) {
        reason = own->path + ": " + *error;
        return std::nullopt;
      }
      try {
        metrics = parser(text, f.layer->label() + ": " + own->path);
      } catch (const std::exception& e) {
        reason = own->path + ": " + e.what();
        return std::nullopt;
      }
    }
    return Cut{read_font_sheet(bytes, metrics ? &*metrics : nullptr, game, source.to_string()), {}};
  };
  const auto cut = first_valid<Cut>(vfs_.find_all(font_replacement_path(name)), name, check);
  if (!cut) return std::nullopt;
  if (used_source != nullptr) *used_source = cut->source;

  const std::uint32_t height = original.cell_height();
  std::vector<std::uint8_t> rows;
  // One byte per pixel row, glyph after glyph: 128 glyphs of height 16 make 2048 bytes.
  rows.reserve(glyphs * height);
  std::size_t taken = 0;
  for (std::size_t i = 0; i < glyphs; ++i) {
    const auto it = cut->sheet.glyphs.find(i);
    // The length test keeps a glyph from the sheet at exactly height bytes, as a shorter or longer
    // one would shift those after it.
    if (it != cut->sheet.glyphs.end() && it->second.size() == height) {
      rows.insert(rows.end(), it->second.begin(), it->second.end());
      ++taken;
    } else {
      const auto own = original.glyph(i);
      rows.insert(rows.end(), own.begin(), own.end());
    }
  }
  // Gaps are logged, not refused, as the original's glyphs have already filled them.
  const std::vector<std::string> missing = missing_characters(cut->sheet, game);
  if (!missing.empty()) {
    std::string joined;
    for (const std::string& m : missing) joined += m;
    VLK_LOG_INFO("mods", "{}: {} has {} glyph(s); the game font's are kept for {} character(s): {}",
                 log::untrusted(cut->source.layer, 512), log::untrusted(cut->source.path, 512), taken, missing.size(),
                 log::untrusted(joined, 200));
  }
  return formats::BitmapFont(original.name(), original.variant(), height, std::move(rows));
}

}  // namespace vlk::content
