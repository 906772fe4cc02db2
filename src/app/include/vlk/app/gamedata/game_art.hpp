#pragma once
// The DOS game's art and texts as they are in force: pictures, palettes, the map sprites, the
// four window fonts, HD art, the mods' effect clips and music, the window table and the message
// tables. Each thing is kept twice, as the DOS game has it and as it is shown, so that the
// cosmetic mods can be put in force and taken out again without reloading the data. Pictures,
// palettes and fonts handed out stay at their address for the life of the object; their contents
// change in place. Main thread only.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/app/gamedata/art_source.hpp>
#include <vlk/content/replacements.hpp>
#include <vlk/content/vfs.hpp>
#include <vlk/formats/font.hpp>
#include <vlk/formats/hd_image.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/sprites.hpp>
#include <vlk/formats/texts.hpp>
#include <vlk/mods/mod_texts.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/texts/texts.hpp>
#include <vlk/ui/fmt_renderer.hpp>
#include <vlk/ui/picture_source.hpp>
#include <vlk/viewer/asset_cache.hpp>
#include <vlk/viewer/data_set.hpp>

namespace vlk::app {

class GameArt final : public ui::PictureSource, public ArtSource, public audio::ModSounds {
 public:
  // What the last `apply_mods` put in force.
  struct Stats {
    std::size_t layers = 0;
    std::size_t palettes = 0;
    std::size_t pictures = 0;
    std::size_t sprites = 0;
    std::size_t fonts = 0;
    std::size_t texts = 0;
    std::size_t remake_texts = 0;
  };

  // `data`, `cache` and the live sprite list (which the map renderer draws from and which is
  // rewritten in place when mods change) must outlive the object.
  GameArt(const viewer::DataSet& data, const viewer::AssetCache& cache, std::vector<formats::Sprite>& sprites);
  GameArt(const GameArt&) = delete;
  GameArt& operator=(const GameArt&) = delete;
  GameArt(GameArt&&) = delete;
  GameArt& operator=(GameArt&&) = delete;
  ~GameArt() override;

  // ---- pictures and files ----
  // The picture in force by name (any case), or null. A picture that failed to load is not tried
  // again until the next `apply_mods`.
  const formats::IndexedImage* picture(std::string_view name) override;
  // The file's bytes as the DOS game has them (mods never replace raw files); empty when missing.
  std::vector<std::uint8_t> data_file(std::string_view name) override;
  // The palette in force of a file (any case) and bank (negative: none), or by its label
  // ("PLT1.COL #3"); null when unknown.
  const formats::Palette* palette(std::string_view file, int bank) const;
  const formats::Palette* palette_by_label(std::string_view label) const;
  // The four window fonts in force; a font never attached is null.
  ui::FmtFonts fonts() const;
  // A news page of the floppy editions composed from its journal, title and photo pictures, for a
  // name that `parse_floppy_news_picture` understands; none otherwise or without the journal.
  std::optional<formats::IndexedImage> floppy_news_page(std::string_view name);

  // ---- ArtSource ----
  void apply_mods(const GameMods* mods) override;
  std::uint64_t generation() const override { return generation_; }
  std::vector<std::int32_t> sprite_scales() const override { return sprite_scales_; }
  std::vector<std::int32_t> picture_scales() const override { return picture_scales_; }
  const render::HdSpriteSet* hd_sprites(std::int32_t scale) override;
  HdPicture hd_picture(const formats::IndexedImage* picture, std::int32_t scale) override;
  bool set_text_language(Language language) override;

  // ---- ModSounds ----
  std::uint64_t sound_generation() const override { return generation_; }
  std::optional<formats::PcmSound> mod_clip(std::string_view name) override;
  std::optional<content::MusicFile> mod_music(int number) override;

  // Called once by the loader: the fonts, the live window table and the live DIALH and PNAME
  // tables (each may be null), whose contents become the DOS game's originals.
  void attach_ui(const ui::FmtFonts& fonts, formats::T6Fmt* fmt, formats::MessageTable* dial,
                 formats::MessageTable* pname);
  // Called after the live sprites were rebuilt by `apply_mods`.
  void on_sprites_changed(std::function<void()> callback) { sprites_changed_ = std::move(callback); }

  const Stats& stats() const noexcept { return stats_; }
  // The replacements and texts refused since the object was made.
  std::size_t rejected() const;

 private:
  struct PaletteEntry {
    std::string file;
    std::optional<std::size_t> bank;
    formats::Palette original;
    formats::Palette shown;
  };
  struct PictureEntry {
    std::string key;
    formats::IndexedImage original;
    std::optional<formats::Palette> own_palette;
    formats::IndexedImage shown;
    std::size_t owner = 0;
    const formats::Palette* reference = nullptr;
    std::map<std::int32_t, std::optional<formats::HdImage>> hd;  // an empty optional: none at that scale
  };
  struct FontEntry {
    formats::BitmapFont original;
    formats::BitmapFont shown;
  };

  void replace_picture(PictureEntry& entry);
  const formats::Palette* reference_for(const PictureEntry& entry) const;
  std::optional<formats::IndexedImage> load_news_part(std::string_view page, const std::string& part);
  void apply_game_texts();
  std::vector<std::int32_t> hd_scales(std::string_view kind) const;

  const viewer::DataSet& data_;
  const viewer::AssetCache& cache_;
  std::vector<formats::Sprite>& sprites_;
  std::vector<formats::Sprite> original_sprites_;
  std::vector<std::size_t> sprite_owner_;
  std::function<void()> sprites_changed_;
  // Held by pointer: the replacement finder keeps a reference to the file system, which must stay
  // at one address while the finder lives.
  std::unique_ptr<content::Vfs> vfs_;
  std::unique_ptr<content::Replacements> replacements_;
  std::size_t rejected_before_ = 0;
  std::map<std::string, PaletteEntry, std::less<>> palettes_;
  std::map<std::string, PictureEntry, std::less<>> pictures_;
  std::unordered_map<const formats::IndexedImage*, PictureEntry*> by_address_;
  // Pictures that failed to load, by upper-case name: not tried again until mods change.
  std::set<std::string, std::less<>> failed_;
  std::map<std::int32_t, render::HdSpriteSet> hd_sprites_;
  std::vector<std::int32_t> sprite_scales_;
  std::vector<std::int32_t> picture_scales_;
  std::uint64_t generation_ = 0;
  Stats stats_;
  std::map<std::string, FontEntry, std::less<>> fonts_;
  formats::T6Fmt* fmt_ = nullptr;
  formats::MessageTable* dial_ = nullptr;
  formats::MessageTable* pname_ = nullptr;
  std::optional<formats::T6Fmt> fmt_original_;
  std::optional<formats::MessageTable> dial_original_;
  std::optional<formats::MessageTable> pname_original_;
  Language text_language_ = Language::de;
  mods::ModTexts texts_de_;
  mods::ModTexts texts_en_;
  std::size_t text_rejected_before_ = 0;
};

}  // namespace vlk::app
