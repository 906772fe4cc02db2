#pragma once
// What the game application asks of the art in force beyond single pictures: putting the
// cosmetic mods in force, the generation that changes with them, the high-resolution (HD) art and
// the language of the DOS game's texts.
#include <cstdint>
#include <vector>

#include <vlk/formats/hd_image.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

class GameMods;

class ArtSource {
 public:
  // The HD picture of a picture in force and the palette it was matched against; both null when
  // there is none.
  struct HdPicture {
    const formats::HdImage* image = nullptr;
    const formats::Palette* reference = nullptr;
  };

  virtual ~ArtSource() = default;

  // Puts the cosmetic content of the mods in force; null (or no loaded mod) takes every mod out.
  // Raises the generation in every case.
  virtual void apply_mods(const GameMods* mods) = 0;
  // Changes whenever the art may have changed; holders of derived data compare it.
  virtual std::uint64_t generation() const = 0;
  // The scales (2 to 4) for which HD sprites and HD pictures are offered.
  virtual std::vector<std::int32_t> sprite_scales() const = 0;
  virtual std::vector<std::int32_t> picture_scales() const = 0;
  // The HD sprites at that scale; null when the scale is not offered. Valid until the next
  // `apply_mods`.
  virtual const render::HdSpriteSet* hd_sprites(std::int32_t scale) = 0;
  // `picture` is one that this source handed out.
  virtual HdPicture hd_picture(const formats::IndexedImage* picture, std::int32_t scale) = 0;
  // True when the texts shown may have changed. The default has no texts and returns false.
  virtual bool set_text_language(Language language);

 protected:
  ArtSource() = default;
  ArtSource(const ArtSource&) = default;
  ArtSource& operator=(const ArtSource&) = default;
};

}  // namespace vlk::app
