#pragma once
// Whether a mounted mod replaces an asset of the game, and with what: the candidates are looked
// up in the layers of a virtual file system, top layer first, checked, and the first that passes
// is used. Every rejected candidate is logged and recorded; without a passing one the caller keeps
// the game's own asset.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/content/replacement_paths.hpp>
#include <vlk/content/sound_file.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/formats/hd_image.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/sprites.hpp>
#include <vlk/formats/voc.hpp>

namespace vlk::content {

// A replacement at the game's size keeps the size and the palette of the asset it replaces.
enum class ArtPolicy : std::uint8_t { original_size_and_palette = 0 };

// Where a replacement (or a rejected candidate) came from.
struct ReplacementSource {
  std::string mod;    // the layer's id
  std::string layer;  // the layer's label
  std::string path;   // the file's path as the layer spells it
  std::uint64_t layer_index = 0;

  // "{layer}: {path}": also the name the decoders begin their messages with.
  std::string to_string() const { return layer + ": " + path; }
};

struct Rejection {
  ReplacementSource source;
  std::string reason;
};

struct ImageReplacement {
  formats::IndexedImage image;  // indices into the palette of the replaced asset
  ReplacementSource source;
};
struct PaletteReplacement {
  formats::Palette palette;
  ReplacementSource source;
};
struct SoundReplacement {
  formats::PcmSound sound;
  ReplacementSource source;
};
struct MusicFile {
  std::vector<std::uint8_t> bytes;  // undecoded
  SoundFileKind kind = SoundFileKind::wav;
  ReplacementSource source;
};
struct HdArtReplacement {
  formats::HdImage image;
  ReplacementSource source;
};

// Reads a font's metrics file (bytes, label); throws on bad input.
using FontMetricsParser = std::function<FontMetrics(std::span<const std::uint8_t>, const std::string&)>;

class Replacements {
 public:
  // `vfs` must outlive the object.
  Replacements(const Vfs& vfs, ArtPolicy policy) : vfs_(vfs), policy_(policy) {}

  ArtPolicy policy() const { return policy_; }
  const std::vector<Rejection>& rejections() const { return rejections_; }
  std::uint64_t used() const { return used_; }

  std::optional<ImageReplacement> sprite(std::uint64_t number, const formats::Sprite& original,
                                         const formats::Palette& palette);
  std::optional<ImageReplacement> picture(std::string_view file, const formats::IndexedImage& original,
                                          const formats::Palette& palette);
  std::optional<PaletteReplacement> palette(std::string_view file, std::optional<std::uint64_t> bank = std::nullopt);
  // `used_source`, when given, receives the source of the sheet used.
  std::optional<formats::BitmapFont> font(std::string_view file, const formats::BitmapFont& original,
                                          const FontMetricsParser& parser, ReplacementSource* used_source = nullptr);
  std::optional<SoundReplacement> sound(std::string_view file);
  // Music n is CD audio track n + 1.
  std::optional<MusicFile> music(std::int32_t number);
  // HD art never comes from a layer below `min_layer` (the layer of the replacement used at the
  // game's size, 0 without one).
  std::optional<HdArtReplacement> hd_picture(std::string_view file, const formats::IndexedImage& original,
                                             const formats::Palette& reference, std::int32_t scale,
                                             std::uint64_t min_layer);
  std::optional<HdArtReplacement> hd_sprite(std::uint64_t number, const formats::Sprite& original,
                                            const formats::Palette& reference, std::int32_t scale,
                                            std::uint64_t min_layer);

 private:
  std::vector<VfsFile> candidates(const std::vector<std::string>& paths) const;
  void reject(const ReplacementSource& source, std::string reason);
  std::optional<HdArtReplacement> hd_art(const std::string& path, const std::string& description,
                                         const formats::IndexedImage& original, const formats::Palette& reference,
                                         std::int32_t scale, std::uint64_t min_layer, bool sprite);
  template <typename Result, typename Check>
  std::optional<Result> first_valid(const std::vector<VfsFile>& files, const std::string& description, Check&& check);
  template <typename Result, typename Check>
  std::optional<Result> try_file(const VfsFile& file, const std::string& description, Check& check);

  const Vfs& vfs_;
  ArtPolicy policy_;
  std::vector<Rejection> rejections_;
  std::uint64_t used_ = 0;
};

}  // namespace vlk::content
