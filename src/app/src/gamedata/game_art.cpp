// The art and texts in force: the DOS game's pictures, palettes, sprites and fonts with the
// replacements of the cosmetic mods, HD art, mod sounds, and the DOS game's texts in the menu
// language with the mods' overrides.
#include <vlk/app/gamedata/game_art.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <utility>

#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/news/news_names.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/mods/asset_check.hpp>
#include <vlk/mods/mod_setup.hpp>
#include <vlk/texts/mod_text_checks.hpp>

namespace vlk::app {
namespace {

constexpr std::size_t kLogLimit = 400;
// Sprite replacements and HD sprites are matched against this palette. Without it in the data
// folder none of them are used.
constexpr std::string_view kSpritePalette = "PLT1.COL #3";
constexpr std::int32_t kHdScales[] = {2, 3, 4};

// Names and exception texts pass through here on their way to the log, limited to kLogLimit.
std::string shown(std::string_view text) { return log::untrusted(text, kLogLimit); }

std::string scale_list(const std::vector<std::int32_t>& scales) {
  if (scales.empty()) return "none";
  std::string out;
  for (const std::int32_t scale : scales) out += fmt::format("{}{}x", out.empty() ? "" : " ", scale);
  return out;
}

// The bank of a palette label "<file> #<bank>": leading blanks skipped, trailing text ignored.
std::optional<std::size_t> parse_bank(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  std::size_t value = 0;
  // from_chars skips no blanks, hence the loop above, and stops at the first character that is no
  // digit: "3 x" gives 3. A minus sign, a missing number or one too large for size_t gives
  // nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end == text.data()) return std::nullopt;
  return value;
}

// Copies every pixel of `part` onto `page` with its top-left corner at (x, y), dropping what falls
// outside the page.
void copy_onto(formats::IndexedImage& page, const formats::IndexedImage& part, std::uint32_t x, std::uint32_t y) {
  // Both limits are tested on the page coordinate, so a part of 100 columns placed at x = 17 on a
  // page 100 wide copies 83 of them. The index is widened before the multiplication so that it is
  // not computed in 32 bits.
  for (std::uint32_t row = 0; row < part.height && y + row < page.height; ++row) {
    for (std::uint32_t col = 0; col < part.width && x + col < page.width; ++col) {
      page.pixels[static_cast<std::size_t>(y + row) * page.width + x + col] =
          part.pixels[static_cast<std::size_t>(row) * part.width + col];
    }
  }
}

std::optional<formats::PcmSound> sound_of(std::optional<content::SoundReplacement> found) {
  if (!found) return std::nullopt;
  return std::move(found->sound);
}

}  // namespace

// The base version has no texts to switch and reports that nothing changed.
bool ArtSource::set_text_language(Language language) {
  (void)language;
  return false;
}

// Keeps the sprites as they are now as the originals that apply_mods restores, so the list must
// not hold replacements yet. replacements_ is built on *vfs_, so vfs_ has to be declared before it
// in the class.
GameArt::GameArt(const viewer::DataSet& data, const viewer::AssetCache& cache, std::vector<formats::Sprite>& sprites)
    : data_(data),
      cache_(cache),
      sprites_(sprites),
      original_sprites_(sprites),
      sprite_owner_(sprites.size(), 0),
      vfs_(std::make_unique<content::Vfs>()),
      replacements_(std::make_unique<content::Replacements>(*vfs_, content::ArtPolicy::original_size_and_palette)) {
  for (const viewer::PaletteChoice& choice : cache_.palettes()) {
    // The first palette of a label wins. "greyscale" is left out, so palette_by_label finds
    // nothing under that name.
    if (choice.label == "greyscale" || palettes_.contains(choice.label)) continue;
    PaletteEntry entry;
    entry.file = choice.label;
    // "PLT1.COL #3" splits into file "PLT1.COL" and bank 3; a label without " #" is the file name
    // as a whole and has no bank.
    if (const std::size_t mark = choice.label.find(" #"); mark != std::string::npos) {
      entry.file = choice.label.substr(0, mark);
      entry.bank = parse_bank(std::string_view(choice.label).substr(mark + 2));
      if (!entry.bank) {
        VLK_LOG_WARN("app", "palette label '{}' has no bank number; mods cannot replace it", shown(choice.label));
      }
    }
    // The original is never written again; callers get the address of shown, which apply_mods
    // overwrites in place.
    entry.original = choice.palette;
    entry.shown = choice.palette;
    palettes_.emplace(choice.label, std::move(entry));
  }
}

GameArt::~GameArt() = default;

// ---- pictures and files ----

const formats::IndexedImage* GameArt::picture(std::string_view name) {
  const std::string key = viewer::to_upper(name);
  if (const auto it = pictures_.find(key); it != pictures_.end()) return &it->second.shown;
  // A picture that failed is neither tried nor logged again until apply_mods empties this set. A
  // name that is neither a file nor a news page is not noted and is looked up on every call.
  if (failed_.contains(key)) return nullptr;

  formats::IndexedImage image;
  std::optional<formats::Palette> own_palette;
  if (const viewer::AssetFile* file = data_.find(key)) {
    try {
      viewer::LoadedImage loaded = viewer::load_image(*file);
      image = std::move(loaded.image);
      own_palette = std::move(loaded.own_palette);
    } catch (const std::exception& e) {
      VLK_LOG_ERROR("app", "picture {} failed to load: {}", shown(name), shown(e.what()));
      failed_.insert(key);
      return nullptr;
    }
  } else if (parse_floppy_news_picture(key)) {
    std::optional<formats::IndexedImage> page = floppy_news_page(key);
    if (!page) {
      failed_.insert(key);
      return nullptr;
    }
    image = std::move(*page);
  } else {
    return nullptr;
  }

  // The entry goes into the map before it is completed because reference may point at its own
  // palette, and by_address_ and the callers hold the address of shown. The map must therefore
  // keep its elements in place. reference has to be set before replace_picture, which reads
  // through it.
  PictureEntry& entry = pictures_.emplace(key, PictureEntry{}).first->second;
  entry.key = key;
  entry.original = std::move(image);
  entry.own_palette = std::move(own_palette);
  entry.reference = reference_for(entry);
  replace_picture(entry);
  by_address_[&entry.shown] = &entry;
  return &entry.shown;
}

// Reads the file from the data folder on each call, without mods or a cache. A missing file, a
// failed read and an empty file all give an empty vector, and only the log tells them apart.
std::vector<std::uint8_t> GameArt::data_file(std::string_view name) {
  const viewer::AssetFile* file = data_.find(name);
  if (file == nullptr) {
    VLK_LOG_WARN("app", "data file {} is not in the data folder", shown(name));
    return {};
  }
  try {
    const formats::FileSource source(file->path);
    return source.read_vector(0, static_cast<std::size_t>(source.size()));
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "data file {} failed to load: {}", log::path_str(file->path), shown(e.what()));
    return {};
  }
}

// Bank 3 of "plt1.col" becomes the label "PLT1.COL #3"; a negative bank asks for the label without
// a bank.
const formats::Palette* GameArt::palette(std::string_view file, int bank) const {
  const std::string name = viewer::to_upper(file);
  return palette_by_label(bank >= 0 ? fmt::format("{} #{}", name, bank) : name);
}

const formats::Palette* GameArt::palette_by_label(std::string_view label) const {
  const auto it = palettes_.find(label);
  return it != palettes_.end() ? &it->second.shown : nullptr;
}

// Gives null for a font that attach_ui was not handed. The pointers lead into fonts_, so the next
// attach_ui ends their life, while apply_mods only changes what they point at.
ui::FmtFonts GameArt::fonts() const {
  const auto find = [this](std::string_view name) -> const formats::BitmapFont* {
    const auto it = fonts_.find(name);
    return it != fonts_.end() ? &it->second.shown : nullptr;
  };
  ui::FmtFonts out;
  out.asc16l = find("ASC16L.M16");
  out.asc16s = find("ASC16S.M16");
  out.asc08l = find("ASC08L.M08");
  out.asc08s = find("ASC08S.M08");
  return out;
}

std::optional<formats::IndexedImage> GameArt::load_news_part(std::string_view page, const std::string& part) {
  const viewer::AssetFile* file = data_.find(part);
  if (file == nullptr) {
    VLK_LOG_ERROR("app", "news page {}: {} is not in the data folder", shown(page), part);
    return std::nullopt;
  }
  try {
    return viewer::load_image(*file).image;
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "news page {}: {} failed to load: {}", shown(page), part, shown(e.what()));
    return std::nullopt;
  }
}

std::optional<formats::IndexedImage> GameArt::floppy_news_page(std::string_view name) {
  const std::optional<FloppyNewsParts> parts = parse_floppy_news_picture(name);
  if (!parts) return std::nullopt;
  // The journal part is the page itself, so without it there is no page. The title and the photo
  // are laid over it, and one that cannot be loaded is logged and left out.
  std::optional<formats::IndexedImage> page = load_news_part(name, fmt::format("JOURNAL{}.256", parts->journal));
  if (!page) return std::nullopt;
  if (const auto title = load_news_part(name, fmt::format("TITRE{}.256", parts->titre))) copy_onto(*page, *title, 17, 111);
  if (const auto photo = load_news_part(name, fmt::format("PHOTO{}.256", parts->photo))) copy_onto(*page, *photo, 17, 243);
  VLK_LOG_DEBUG("app", "news page {} composed ({} x {})", shown(name), page->width, page->height);
  return page;
}

// Picks the palette that the picture's replacements are matched against: its own, else the default
// one for its file. The result is stored in the entry as a pointer, so each branch returns
// something that outlives the call.
const formats::Palette* GameArt::reference_for(const PictureEntry& entry) const {
  if (entry.own_palette) return &*entry.own_palette;
  const std::vector<viewer::PaletteChoice>& choices = cache_.palettes();
  if (const viewer::AssetFile* file = data_.find(entry.key)) {
    const std::size_t index = cache_.default_palette_for(*file);
    if (index < choices.size()) {
      // The palette in force is preferred over the cache's copy. As apply_mods changes it in
      // place, stored references follow a mod's palette without being looked up again.
      if (const formats::Palette* in_force = palette_by_label(choices[index].label)) return in_force;
      return &choices[index].palette;
    }
  }
  // Composed news pages arrive here, as they have neither a palette of their own nor a file under
  // their name.
  if (!choices.empty()) return &choices.front().palette;
  static const formats::Palette kBlack{};
  return &kBlack;
}

// Starts from the original each time, so repeated calls do not stack replacements. The HD images
// are dropped because they were chosen for the former image and owner.
void GameArt::replace_picture(PictureEntry& entry) {
  entry.shown = entry.original;
  entry.owner = 0;
  entry.hd.clear();
  if (vfs_->size() == 0) return;
  if (auto found = replacements_->picture(entry.key, entry.original, *entry.reference)) {
    entry.shown = std::move(found->image);
    entry.owner = found->source.layer_index;
    ++stats_.pictures;
  }
}

// ---- HD art ----

std::vector<std::int32_t> GameArt::hd_scales(std::string_view kind) const {
  std::vector<std::int32_t> out;
  if (vfs_->size() == 0) return out;
  for (const std::int32_t scale : kHdScales) {
    // One file in the folder is enough to offer the scale, for example under "hd/2x/sprites/";
    // whether it is usable shows only when the art is requested.
    if (!vfs_->list(fmt::format("hd/{}x/{}/", scale, kind)).empty()) out.push_back(scale);
  }
  return out;
}

// Builds the whole set on the first request for a scale and keeps it until apply_mods clears it,
// which also ends the life of the returned pointer. A scale that the last apply_mods did not find
// gives null.
const render::HdSpriteSet* GameArt::hd_sprites(std::int32_t scale) {
  if (std::ranges::find(sprite_scales_, scale) == sprite_scales_.end()) return nullptr;
  if (const auto it = hd_sprites_.find(scale); it != hd_sprites_.end()) return &it->second;
  render::HdSpriteSet set;
  set.scale = scale;
  // One slot per sprite under the same index; a slot stays empty where there is no HD art. Without
  // the sprite palette the set is still returned, with all slots empty.
  set.sprites.resize(sprites_.size());
  set.reference = palette_by_label(kSpritePalette);
  std::size_t found = 0;
  if (set.reference != nullptr) {
    for (std::size_t i = 0; i < sprites_.size(); ++i) {
      if (sprites_[i].image.pixels.empty()) continue;
      const std::size_t owner = i < sprite_owner_.size() ? sprite_owner_[i] : 0;
      if (auto art = replacements_->hd_sprite(i, sprites_[i], *set.reference, scale, owner)) {
        set.sprites[i] = std::move(art->image);
        ++found;
      }
    }
  }
  VLK_LOG_INFO("mods", "HD sprites at {}x: {} of {} sprites", scale, found, sprites_.size());
  return &hd_sprites_.insert_or_assign(scale, std::move(set)).first->second;
}

ArtSource::HdPicture GameArt::hd_picture(const formats::IndexedImage* picture, std::int32_t scale) {
  if (std::ranges::find(picture_scales_, scale) == picture_scales_.end()) return {};
  // The picture is recognised by address, so only a pointer obtained from picture works; a copy of
  // the image gives an empty result.
  const auto it = by_address_.find(picture);
  if (it == by_address_.end()) return {};
  PictureEntry& entry = *it->second;
  auto cached = entry.hd.find(scale);
  if (cached == entry.hd.end()) {
    std::optional<formats::HdImage> image;
    if (auto art = replacements_->hd_picture(entry.key, entry.shown, *entry.reference, scale, entry.owner)) {
      image = std::move(art->image);
    }
    // A miss is stored too, as an empty optional, so the mods are not searched again for it on
    // each request.
    cached = entry.hd.emplace(scale, std::move(image)).first;
  }
  if (!cached->second) return {};
  return HdPicture{&*cached->second, entry.reference};
}

// ---- mod sounds ----

std::optional<formats::PcmSound> GameArt::mod_clip(std::string_view name) {
  if (vfs_->size() == 0) return std::nullopt;
  return sound_of(replacements_->sound(name));
}

std::optional<content::MusicFile> GameArt::mod_music(int number) {
  if (vfs_->size() == 0) return std::nullopt;
  return replacements_->music(number);
}

// ---- cosmetic mods and texts ----

void GameArt::attach_ui(const ui::FmtFonts& fonts, formats::T6Fmt* fmt, formats::MessageTable* dial,
                        formats::MessageTable* pname) {
  // Call this with unmodified fonts and tables: the copies taken here are what later calls
  // restore. The mods' fonts and texts take effect with the next apply_mods.
  fonts_.clear();
  const std::pair<std::string_view, const formats::BitmapFont*> named[] = {
      {"ASC16L.M16", fonts.asc16l}, {"ASC16S.M16", fonts.asc16s}, {"ASC08L.M08", fonts.asc08l}, {"ASC08S.M08", fonts.asc08s}};
  for (const auto& [name, font] : named) {
    if (font != nullptr) fonts_.emplace(std::string(name), FontEntry{*font, *font});
  }
  fmt_ = fmt;
  dial_ = dial;
  pname_ = pname;
  // Cleared first so that a table passed as null does not keep the copy of an earlier one.
  fmt_original_.reset();
  dial_original_.reset();
  pname_original_.reset();
  if (fmt != nullptr) fmt_original_ = *fmt;
  if (dial != nullptr) dial_original_ = *dial;
  if (pname != nullptr) pname_original_ = *pname;
}

// Rebuilds everything from the originals, so it serves to change the mods as well as to remove
// them: null or no loaded mods gives an empty file system and restores the original art and texts.
// Palettes come first because the sprites and pictures are matched against the palettes in force.
void GameArt::apply_mods(const GameMods* mods) {
  const mods::LoadedMods* loaded = mods != nullptr ? mods->loaded() : nullptr;
  const std::size_t count = loaded != nullptr ? loaded->resolution().load_order.size() : 0;
  VLK_LOG_SCOPE("GameArt::apply_mods", "mods={}", count);

  // Has to precede the exchange of replacements_, which takes its list of rejections with it.
  rejected_before_ += replacements_->rejections().size();
  auto vfs = std::make_unique<content::Vfs>();
  if (count > 0) {
    try {
      loaded->mount(*vfs, content::kCosmeticContent);
    } catch (const std::exception& e) {
      VLK_LOG_ERROR("mods", "the cosmetic content of the mods cannot be mounted: {}; the original art is used",
                    shown(e.what()));
      // The failed mount may have left some layers behind, so an empty file system takes its
      // place.
      vfs = std::make_unique<content::Vfs>();
    }
  }
  hd_sprites_.clear();
  failed_.clear();
  // The new replacements refer to the new file system, whose address stays the same when its
  // pointer moves into vfs_. Exchanging them in this order also keeps the old file system alive
  // until the old replacements are gone.
  replacements_ = std::make_unique<content::Replacements>(*vfs, content::ArtPolicy::original_size_and_palette);
  vfs_ = std::move(vfs);
  stats_ = Stats{};
  stats_.layers = vfs_->size();
  const bool layers = stats_.layers > 0;

  for (auto& [label, entry] : palettes_) {
    entry.shown = entry.original;
    if (!layers) continue;
    std::optional<std::uint64_t> bank;
    if (entry.bank) bank = *entry.bank;
    if (auto found = replacements_->palette(entry.file, bank)) {
      entry.shown = found->palette;
      ++stats_.palettes;
    }
  }

  const formats::Palette* reference = palette_by_label(kSpritePalette);
  sprite_owner_.assign(sprites_.size(), 0);
  // The sprite list may have changed length since construction; sprites beyond the originals are
  // left as they are.
  const std::size_t sprite_count = std::min(sprites_.size(), original_sprites_.size());
  for (std::size_t i = 0; i < sprite_count; ++i) {
    const formats::Sprite& original = original_sprites_[i];
    sprites_[i] = original;
    if (!layers || reference == nullptr || original.image.pixels.empty()) continue;
    if (auto found = replacements_->sprite(i, original, *reference)) {
      // Only the image is exchanged; the sprite's other members stay those of the original. The
      // owner recorded next lets hd_sprites pass on which layer supplied the image.
      sprites_[i].image = std::move(found->image);
      sprite_owner_[i] = found->source.layer_index;
      ++stats_.sprites;
    }
  }
  if (layers && reference == nullptr && !sprites_.empty()) {
    VLK_LOG_WARN("mods", "{} is missing in the data folder: sprite replacements are not checked or used", kSpritePalette);
  }

  for (auto& [key, entry] : pictures_) replace_picture(entry);

  const content::FontMetricsParser metrics = [](std::span<const std::uint8_t> bytes, const std::string& name) {
    return mods::parse_font_metrics(bytes, name);
  };
  for (auto& [name, entry] : fonts_) {
    entry.shown = entry.original;
    if (!layers) continue;
    if (auto found = replacements_->font(name, entry.original, metrics)) {
      entry.shown = std::move(*found);
      ++stats_.fonts;
    }
  }

  // Keeps the counts of the texts about to be overwritten. Both languages are loaded below, so
  // set_text_language can switch without reading the mods again.
  text_rejected_before_ += texts_de_.rejections().size() + texts_en_.rejections().size();
  texts_de_ = layers ? mods::ModTexts::load(*vfs_, "de") : mods::ModTexts{};
  texts_en_ = layers ? mods::ModTexts::load(*vfs_, "en") : mods::ModTexts{};
  check_mod_texts(texts_de_);
  check_mod_texts(texts_en_);
  TextMap remake_de = remake_overrides(texts_de_);
  TextMap remake_en = remake_overrides(texts_en_);
  // Counted before the maps are moved away in the next two calls.
  stats_.remake_texts = remake_de.size() + remake_en.size();
  set_text_overrides(Language::de, std::move(remake_de));
  set_text_overrides(Language::en, std::move(remake_en));
  apply_game_texts();

  sprite_scales_ = hd_scales("sprites");
  picture_scales_ = hd_scales("pictures");

  // Raised and announced last, so that a listener reading the art from the callback finds the new
  // state complete.
  ++generation_;
  if (sprites_changed_) sprites_changed_();

  VLK_LOG_INFO("mods",
               "cosmetic art: {} mod layer(s); replaced {} palette(s), {} sprite(s), {} of {} loaded picture(s), "
               "{} font(s), {} game text(s) ('{}'), {} remake text(s); HD art: sprites {}, pictures {}",
               stats_.layers, stats_.palettes, stats_.sprites, stats_.pictures, pictures_.size(), stats_.fonts,
               stats_.texts, language_code(text_language_), stats_.remake_texts, scale_list(sprite_scales_),
               scale_list(picture_scales_));
}

// Restores each attached table before applying the overrides of the current language, so those of
// the former language do not linger. Every language other than English uses the German set.
void GameArt::apply_game_texts() {
  mods::ModTexts& texts = text_language_ == Language::en ? texts_en_ : texts_de_;
  stats_.texts = 0;
  if (fmt_ != nullptr && fmt_original_) {
    *fmt_ = *fmt_original_;
    stats_.texts += texts.apply(*fmt_);
  }
  if (dial_ != nullptr && dial_original_) {
    *dial_ = *dial_original_;
    stats_.texts += texts.apply("DIALH.TXT", *dial_);
  }
  if (pname_ != nullptr && pname_original_) {
    *pname_ = *pname_original_;
    stats_.texts += texts.apply("PNAME.TXT", *pname_);
  }
}

bool GameArt::set_text_language(Language language) {
  if (language == text_language_) return false;
  text_language_ = language;
  const std::size_t before = stats_.texts;
  apply_game_texts();
  VLK_LOG_INFO("mods", "game texts in '{}': {} from mods", language_code(language), stats_.texts);
  // The old count matters as well: going from 5 overrides to 0 changes the tables back and must
  // return true, while 0 to 0 returns false.
  return before > 0 || stats_.texts > 0;
}

// Adds the rejections of the current mods to those that apply_mods saved, so the total keeps
// growing over repeated calls.
std::size_t GameArt::rejected() const {
  return rejected_before_ + replacements_->rejections().size() + text_rejected_before_ +
         texts_de_.rejections().size() + texts_en_.rejections().size();
}

}  // namespace vlk::app
