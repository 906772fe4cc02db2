/*
 * Checks GameArt end to end against small made-up data folders: what it looks up by name, how it
 * composes news pages, and how mods are laid over the art and taken off again. ArtKit builds the
 * folder and owns the sprites, fonts and text tables that GameArt changes in place, so the tests
 * see results both through the art and in the kit's own members. LookMods writes two mods into the
 * kit's mod folder and loads them; a test then passes them to apply_mods, and passes null to get
 * the originals back. Pointers taken before apply_mods stay in use afterwards, which is why
 * several tests copy the pixels or colours first. Log lines are counted to prove that work is
 * done, or a problem is reported, once and not per call.
 */
#include <vlk/app/gamedata/game_art.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <mod_kit.hpp>
#include <vlk/app/gamedata/game_mods.hpp>
#include <vlk/app/news/news_names.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/formats/wav.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/ui/fixtures.hpp>
#include <vlk/viewer/fixtures.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
namespace fx = vlk::viewer_fixtures;
namespace kit = vlk::mods::kit;
namespace uf = vlk::ui::fixtures;

// The journal is made with this size, and the page composed on it must come out the same size.
constexpr std::uint32_t kPageWidth = 320;
constexpr std::uint32_t kPageHeight = 300;

// Each pixel gets the same value, so one comparison with a filled vector tells whether a sprite
// was replaced. The width is fixed at 32: a height of 4 gives 128 pixels, a height of 2 gives 64.
formats::Sprite sprite_of(std::uint32_t height, std::uint8_t value, std::uint16_t y_offset) {
  formats::Sprite sprite;
  sprite.image.width = 32;
  sprite.image.height = height;
  sprite.image.pixels.assign(32u * height, value);
  sprite.y_offset = y_offset;
  return sprite;
}

// Rows lie one after another, so (17, 111) in a 320 wide image is index 111 * 320 + 17 = 35537.
// at() throws past the end of the image, but an x beyond the width is not noticed and reads from
// the next row.
std::uint8_t pixel(const formats::IndexedImage& image, std::uint32_t x, std::uint32_t y) {
  return image.pixels.at(static_cast<std::size_t>(y) * image.width + x);
}

// A data folder with palettes, pictures, the parts of floppy news pages and a broken picture; the
// art over it with three sprites (0 empty, 1 and 2 drawn) and the window fonts and texts attached.
struct ArtKit {
  // Declared first because mods_dir is derived from it and the constructor writes below it.
  // Members go in reverse order, so the folder outlives all that was read from it.
  testing::TempDir dir;
  fs::path mods_dir = dir / "mods";
  std::optional<viewer::DataSet> data;
  std::unique_ptr<viewer::AssetCache> cache;
  // GameArt works on this vector itself: the tests read replaced pixels back from here. The y
  // offsets 7 and 3 differ so that a mixed-up sprite would show.
  std::vector<formats::Sprite> sprites{formats::Sprite{}, sprite_of(4, 5, 7), sprite_of(2, 6, 3)};
  uf::FontSet fonts;
  formats::T6Fmt fmt = uf::default_fmt();
  formats::MessageTable dial = uf::default_dial();
  formats::MessageTable pname = uf::default_pname();
  // Declared after the sprites, fonts and text tables, and therefore destroyed before them; the
  // art was given pointers to the fonts and tables and must not outlive them.
  std::unique_ptr<GameArt> art;
  int sprite_calls = 0;

  // Passing false leaves out PLT1.COL, the file that holds the map palette. map_palette() must not
  // be called on such a kit, as it dereferences the lookup without a check.
  explicit ArtKit(bool with_plt1 = true) {
    const fs::path root = dir / "data";
    if (with_plt1) fx::add_edition_file(root, "de-cd", "PLT1.COL", fx::col_file(4));
    fx::add_edition_file(root, "de-cd", "PLT2.COL", fx::col_file(1));
    fx::add_edition_file(root, "de-cd", "MENUSYS1.256", fx::image256_file(6, 4, 1));
    fx::add_edition_file(root, "de-cd", "BROKEN.256", {1, 2, 3});
    // The page parts are made with different last arguments (0, 100, 200), so that a pixel can be
    // traced to the part it came from.
    fx::add_edition_file(root, "de-cd", "JOURNAL1.256", fx::image256_file(kPageWidth, kPageHeight, 0));
    fx::add_edition_file(root, "de-cd", "TITRE5.256", fx::image256_file(kPageWidth, 10, 100));
    fx::add_edition_file(root, "de-cd", "PHOTO5.256", fx::image256_file(40, 30, 200));
    // Item 7 gets a title and deliberately no PHOTO7.256, for the case of a page with a part
    // missing.
    fx::add_edition_file(root, "de-cd", "TITRE7.256", fx::image256_file(50, 10, 100));
    data = viewer::DataSet::scan(root);
    cache = std::make_unique<viewer::AssetCache>(*data);
    art = std::make_unique<GameArt>(*data, *cache, sprites);
    art->attach_ui(ui::FmtFonts{&fonts.asc16l, &fonts.asc16s, &fonts.asc08l, &fonts.asc08s}, &fmt, &dial, &pname);
    // The callback captures this, and the art points at members of this object. A copied or moved
    // kit would leave both aimed at the old one, hence the deleted copy operations, which also
    // rule out an implicit move.
    art->on_sprites_changed([this] { ++sprite_calls; });
  }
  ArtKit(const ArtKit&) = delete;
  ArtKit& operator=(const ArtKit&) = delete;
  ~ArtKit() {
    // The program's own texts are process-wide: leave them without the mods' overrides.
    art->apply_mods(nullptr);
  }

  // Bank 3 of PLT1.COL is the palette the mod pictures are drawn with and the one HD art names as
  // its reference.
  const formats::Palette& map_palette() const { return *art->palette("PLT1.COL", 3); }
};

// ---- pictures, palettes and news pages ----

TEST(GameArtPictures, AnyCaseGivesTheSamePointerAndUnknownNamesStayQuiet) {
  ArtKit kit;
  const testing::LogCapture log;
  const formats::IndexedImage* upper = kit.art->picture("MENUSYS1.256");
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(kit.art->picture("menusys1.256"), upper);
  EXPECT_EQ(kit.art->picture("MenuSys1.256"), upper);
  EXPECT_EQ(*upper, viewer::load_image(*kit.data->find("MENUSYS1.256")).image);
  EXPECT_EQ(kit.art->picture("NOPE.256"), nullptr);
  // A joined name with two parts instead of three makes no page, and asking for it is as quiet as
  // asking for an unknown file.
  EXPECT_EQ(kit.art->picture("JOURNAL1+TITRE5.256"), nullptr);
  // Has to come before the data_file calls: unlike picture(), data_file() does log a name it
  // cannot find.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_EQ(kit.art->data_file("menusys1.256"), fx::image256_file(6, 4, 1));
  EXPECT_TRUE(kit.art->data_file("NOPE.DAT").empty());
  EXPECT_EQ(log.count("data file NOPE.DAT is not in the data folder"), 1u);
}

// A broken picture is reported once and not read again on every frame that asks for it; new mods
// may change what the name gives, so the next call after them tries again.
TEST(GameArtPictures, BrokenPictureIsLoggedOnceUntilModsChange) {
  ArtKit kit;
  const testing::LogCapture log;
  // The two spellings take turns for 30 calls each and still give one report, so the failure is
  // remembered for the file whatever the case of the name.
  for (int i = 0; i < 60; ++i) EXPECT_EQ(kit.art->picture(i % 2 == 0 ? "BROKEN.256" : "broken.256"), nullptr);
  EXPECT_EQ(log.count("picture BROKEN.256 failed to load: "), 1u);
  // Applying null counts as a change of mods too and forgets the failure. Of the two calls that
  // follow, the first reads and reports again and the second stays silent, which brings the total
  // to 2.
  kit.art->apply_mods(nullptr);
  EXPECT_EQ(kit.art->picture("BROKEN.256"), nullptr);
  EXPECT_EQ(kit.art->picture("BROKEN.256"), nullptr);
  EXPECT_EQ(log.count("picture BROKEN.256 failed to load: "), 2u);
}

TEST(GameArtPalettes, FileAndBankFindTheLabel) {
  ArtKit kit;
  // File name and bank number together form the label: "plt1.col" with bank 3 finds "PLT1.COL #3".
  // The comparison is by pointer, so both ways must lead to the same palette object.
  const formats::Palette* bank3 = kit.art->palette("plt1.col", 3);
  ASSERT_NE(bank3, nullptr);
  EXPECT_EQ(bank3, kit.art->palette_by_label("PLT1.COL #3"));
  EXPECT_EQ(*bank3, kit.cache->palettes()[*kit.cache->find_palette("PLT1.COL #3")].palette);
  EXPECT_NE(kit.art->palette("PLT1.COL", 0), bank3);
  EXPECT_EQ(kit.art->palette("PLT1.COL", -1), nullptr);  // a .COL file's palettes all have banks
  // col_file(4) holds banks 0 to 3, so 4 is the first number out of range.
  EXPECT_EQ(kit.art->palette("PLT1.COL", 4), nullptr);
  EXPECT_EQ(kit.art->palette_by_label("greyscale"), nullptr);
}

TEST(GameArtNewsPages, FloppyPartsGoToTheirPlacesAndMissingPartsKeepTheJournal) {
  ArtKit kit;
  const formats::IndexedImage journal = viewer::load_image(*kit.data->find("JOURNAL1.256")).image;
  const formats::IndexedImage title = viewer::load_image(*kit.data->find("TITRE5.256")).image;
  const formats::IndexedImage photo = viewer::load_image(*kit.data->find("PHOTO5.256")).image;

  const std::string name = floppy_news_picture(5, 1);
  ASSERT_EQ(name, "JOURNAL1+TITRE5+PHOTO5.256");
  const formats::IndexedImage* page = kit.art->picture(name);
  ASSERT_NE(page, nullptr);
  // The composed page is kept like a loaded picture: another spelling returns the same pointer and
  // does not compose it anew.
  EXPECT_EQ(kit.art->picture("journal1+titre5+photo5.256"), page);
  ASSERT_EQ(page->width, kPageWidth);
  ASSERT_EQ(page->height, kPageHeight);
  // The title's top left corner belongs at (17, 111). The next two checks look one column to the
  // left and one row above, where the journal must still show.
  EXPECT_EQ(pixel(*page, 17, 111), pixel(title, 0, 0));
  EXPECT_EQ(pixel(*page, 16, 111), pixel(journal, 16, 111));
  EXPECT_EQ(pixel(*page, 17, 110), pixel(journal, 17, 110));
  // The title is as wide as the page but starts at column 17, so its last 17 columns do not fit.
  // Page column 319 therefore shows title column 319 - 17 = 302, and row 120 shows title row 120 -
  // 111 = 9, its last.
  EXPECT_EQ(pixel(*page, kPageWidth - 1, 120), pixel(title, kPageWidth - 18, 9));  // cut at the right edge
  // The 40 by 30 photo covers columns 17 to 56 and rows 243 to 272. Its last pixel (39, 29) lands
  // on (56, 272), and column 57 is journal again.
  EXPECT_EQ(pixel(*page, 17, 243), pixel(photo, 0, 0));
  EXPECT_EQ(pixel(*page, 56, 272), pixel(photo, 39, 29));
  EXPECT_EQ(pixel(*page, 57, 272), pixel(journal, 57, 272));

  // Item 7 has a title and no photo: the photo's area keeps the journal's pixels.
  const testing::LogCapture log;
  const std::optional<formats::IndexedImage> no_photo = kit.art->floppy_news_page(floppy_news_picture(7, 1));
  ASSERT_TRUE(no_photo);
  // The title here is TITRE5's image. TITRE7 is narrower but made with the same last argument, so
  // the corner pixel can be compared with it.
  EXPECT_EQ(pixel(*no_photo, 17, 111), pixel(title, 0, 0));
  // First and last pixel of the area the photo would have covered, then a point outside it in the
  // bottom row.
  for (const auto& [x, y] : {std::pair{17u, 243u}, std::pair{56u, 272u}, std::pair{100u, 299u}}) {
    EXPECT_EQ(pixel(*no_photo, x, y), pixel(journal, x, y)) << x << "," << y;
  }
  EXPECT_EQ(log.count("news page JOURNAL1+TITRE7+PHOTO7.256: PHOTO7.256 is not in the data folder"), 1u);
  // Without the journal there is no page; the page name is not tried again on every frame.
  EXPECT_FALSE(kit.art->floppy_news_page(floppy_news_picture(5, 0)));
  EXPECT_EQ(kit.art->picture(floppy_news_picture(5, 0)), nullptr);
  EXPECT_EQ(kit.art->picture(floppy_news_picture(5, 0)), nullptr);
  // One report comes from the direct floppy_news_page call and one from the first picture call.
  // The second picture call adds none, because the failed name is remembered.
  EXPECT_EQ(log.count("JOURNAL0.256 is not in the data folder"), 2u);
  // An ordinary picture name is refused even though the file exists: it does not name the parts of
  // a page.
  EXPECT_FALSE(kit.art->floppy_news_page("MENUSYS1.256"));
}

TEST(GameArtHd, WithoutModLayersNothingIsOffered) {
  ArtKit kit;
  const formats::IndexedImage* picture = kit.art->picture("MENUSYS1.256");
  // Applying null with no mods before it must be harmless and leave every mod query below empty.
  kit.art->apply_mods(nullptr);
  EXPECT_TRUE(kit.art->sprite_scales().empty());
  EXPECT_TRUE(kit.art->picture_scales().empty());
  for (const std::int32_t scale : {2, 3, 4}) {
    EXPECT_EQ(kit.art->hd_sprites(scale), nullptr) << scale;
    EXPECT_EQ(kit.art->hd_picture(picture, scale).image, nullptr) << scale;
  }
  EXPECT_FALSE(kit.art->mod_clip("CLICK.VOC"));
  EXPECT_FALSE(kit.art->mod_music(1));
  EXPECT_FALSE(kit.art->has_music());
  EXPECT_EQ(kit.art->stats().layers, 0u);
}

// ---- cosmetic mods ----

// A folder mod with plain replacements and texts, and a zip mod loaded above it with HD art, a
// clip and an unusable picture replacement of the wrong size.
struct LookMods {
  std::unique_ptr<GameMods> mods;

  // The kit must already be built: its palette gives the mod pictures their colours, and its
  // mods_dir takes the files. Without PLT1.COL a default palette stands in, so the mods can still
  // be written for the test that lacks it.
  explicit LookMods(const ArtKit& kit) {
    const formats::Palette* in_force = kit.art->palette("PLT1.COL", 3);
    const formats::Palette map = in_force != nullptr ? *in_force : formats::Palette{};
    formats::Palette plt2;
    // Colour i is (i, 0, 4), a ramp that differs from the game's PLT2.COL, so a replaced palette
    // is told from the original by comparison.
    for (unsigned i = 0; i < 256; ++i) plt2.colors[i] = {static_cast<std::uint8_t>(i), 0, 4};
    formats::IndexedImage sheet;
    sheet.width = 128;
    sheet.height = 16;
    sheet.pixels.assign(128u * 16u, 0);
    // Sets row 2 from x = 8 to the right edge and leaves the first 8 pixels clear. After the mod
    // is applied, row 2 of glyph 3 must read 0xFF, eight set pixels.
    for (std::uint32_t x = 8; x < 128; ++x) sheet.pixels[2 * 128 + x] = 1;
    const std::vector<std::uint8_t> sheet_png = formats::encode_png_gray1(sheet);
    // load_before puts "look" below "shine" in the load order. The German text file changes a
    // window text, a message and a remake text, the English one just the message, so that a switch
    // of language has something to take away.
    kit::write_folder_mod(kit.mods_dir, "look",
                          {{"mod.json", kit::manifest_json("look", R"("load_before":["shine"])")},
                           {"palettes/PLT2.COL/0.png", kit::palette_png(plt2)},
                           {"pictures/MENUSYS1.256.png", kit::filled_png(6, 4, 9, map)},
                           {"sprites/T01.X32/1.png", kit::filled_png(32, 4, 8, map)},
                           {"fonts/ASC16L.M16.png", std::string(sheet_png.begin(), sheet_png.end())},
                           {"fonts/ASC16L.M16.json", R"({"cell_height": 16})"},
                           {"texts/de.json", R"({"fmt": {"0/2": "HIER"}, "messages": {"DIALH.TXT/3": "NEU"},
                                                "remake": {"demolish": "WEG"}})"},
                           {"texts/en.json", R"({"messages": {"DIALH.TXT/3": "NEW"}})"}});
    formats::PcmSound clip;
    clip.channels = 1;
    clip.sample_rate = 11025;
    clip.samples.assign(200, 1000);
    const std::vector<std::uint8_t> wav = formats::encode_wav(clip);
    // The HD files are twice the size of what they stand for: 12x8 for the 6x4 picture, 64x8 for
    // the 32x4 sprite. The news page is 3x3 where 320x300 is needed, so it must be refused.
    kit::write_zip_mod(kit.mods_dir, "shine.zip",
                       {{"mod.json", kit::manifest_json("shine")},
                        {"hd/2x/pictures/MENUSYS1.256.png", kit::filled_png(12, 8, 10, map)},
                        {"hd/2x/sprites/T01.X32/1.png", kit::filled_png(64, 8, 11, map)},
                        {"pictures/JOURNAL1+TITRE5+PHOTO5.256.png", kit::filled_png(3, 3, 1, map)},
                        {"sounds/CLICK.VOC.wav", std::string(wav.begin(), wav.end())}});
    // Comes last because the mods are loaded from the folder here; both must be on disk by now.
    mods = std::make_unique<GameMods>(kit.mods_dir, "de", ModChoices{});
  }
};

TEST(GameArtMods, PutInForceAndTakenOutKeepingThePointers) {
  ArtKit kit;
  // Both pictures are requested before the mods are applied, so the art holds two loaded pictures.
  // This is the "1 of 2" in the summary line: the menu picture is replaced, the page is not.
  const formats::IndexedImage* picture = kit.art->picture("MENUSYS1.256");
  const formats::IndexedImage* page = kit.art->picture(floppy_news_picture(5, 1));
  ASSERT_NE(picture, nullptr);
  ASSERT_NE(page, nullptr);
  // Copies, not pointers: apply_mods changes the pixels and colours behind the pointers, and the
  // originals are needed at the end.
  const formats::IndexedImage picture_original = *picture;
  const formats::IndexedImage page_original = *page;
  const formats::Palette* plt2 = kit.art->palette("PLT2.COL", 0);
  const formats::Palette plt2_original = *plt2;
  const ui::FmtFonts fonts = kit.art->fonts();
  ASSERT_NE(fonts.asc16l, nullptr);
  EXPECT_NE(fonts.asc16l, &kit.fonts.asc16l) << "the art keeps its own copies";
  const LookMods look(kit);
  ASSERT_EQ(look.mods->loaded()->resolution().load_order.size(), 2u);

  // The summary is written at info level, so that level has to be on for "mods" before apply_mods
  // runs.
  const testing::LogSetting levels("mods=info", log::Level::info);
  const testing::LogCapture log;
  kit.art->apply_mods(look.mods.get());
  EXPECT_EQ(kit.art->generation(), 1u);
  EXPECT_EQ(kit.art->sound_generation(), 1u);
  EXPECT_EQ(kit.sprite_calls, 1);
  EXPECT_EQ(kit.art->picture("menusys1.256"), picture);
  // 6 * 4 = 24 pixels, all with the mod's value 9, read through the pointer taken before the mods
  // came in.
  EXPECT_EQ(picture->pixels, std::vector<std::uint8_t>(24, 9));
  EXPECT_EQ(*page, page_original) << "the page's replacement has the wrong size";
  EXPECT_NE(*plt2, plt2_original);
  EXPECT_EQ(kit.sprites[1].image.pixels, std::vector<std::uint8_t>(128, 8));
  // The mod's PNG replaces the image alone; the offset of 7 given in ArtKit stays.
  EXPECT_EQ(kit.sprites[1].y_offset, 7u);
  // No mod names sprite 2, so its 32 * 2 pixels keep the value 6.
  EXPECT_EQ(kit.sprites[2].image.pixels, std::vector<std::uint8_t>(64, 6));
  EXPECT_EQ(kit.art->fonts().asc16l, fonts.asc16l);
  // Read through the font pointer obtained before the mods, which must show the new glyph without
  // being fetched again.
  EXPECT_EQ(fonts.asc16l->glyph(3)[2], 0xFF);
  EXPECT_EQ(kit.fmt.window(0).records[2].text, "HIER");
  EXPECT_EQ(kit.dial.at(3).text, "NEU");
  EXPECT_EQ(text(Text::demolish, Language::de), "WEG");
  ASSERT_TRUE(kit.art->mod_clip("click.voc"));
  EXPECT_EQ(kit.art->mod_clip("CLICK.VOC")->samples.size(), 200u);
  EXPECT_FALSE(kit.art->mod_clip("OTHER.VOC"));
  const GameArt::Stats stats = kit.art->stats();
  EXPECT_EQ(stats.layers, 2u);
  EXPECT_EQ(stats.palettes, 1u);
  EXPECT_EQ(stats.sprites, 1u);
  EXPECT_EQ(stats.pictures, 1u);
  EXPECT_EQ(stats.fonts, 1u);
  // Window text 0/2 and message DIALH.TXT/3. The "demolish" text belongs to the program itself and
  // is counted apart, as a remake text.
  EXPECT_EQ(stats.texts, 2u);
  EXPECT_EQ(stats.remake_texts, 1u);
  EXPECT_EQ(log.count("cosmetic art: 2 mod layer(s); replaced 1 palette(s), 1 sprite(s), 1 of 2 loaded picture(s), "
                      "1 font(s), 2 game text(s) ('de'), 1 remake text(s); HD art: sprites 2x, pictures 2x"),
            1u);
  EXPECT_EQ(kit.art->rejected(), 1u);

  // The same mods again give the same result; the refused page counts once per application.
  kit.art->apply_mods(look.mods.get());
  EXPECT_EQ(picture->pixels, std::vector<std::uint8_t>(24, 9));
  EXPECT_EQ(kit.fmt.window(0).records[2].text, "HIER");
  EXPECT_EQ(kit.art->rejected(), 2u);

  kit.art->apply_mods(nullptr);
  // Each of the three apply_mods calls raises the generation and fires the sprite callback,
  // including the repeat that changed nothing and the null that removed the mods.
  EXPECT_EQ(kit.art->generation(), 3u);
  EXPECT_EQ(kit.sprite_calls, 3);
  EXPECT_EQ(*picture, picture_original);
  EXPECT_EQ(*plt2, plt2_original);
  EXPECT_EQ(kit.sprites[1].image.pixels, std::vector<std::uint8_t>(128, 5));
  // The kit's own font was never altered, because the art works on a copy, and so it serves as the
  // original here.
  EXPECT_EQ(fonts.asc16l->glyph(3)[2], kit.fonts.asc16l.glyph(3)[2]);
  EXPECT_EQ(kit.fmt.window(0).records[2].text, "TEXT");
  EXPECT_EQ(kit.dial.at(3).text, uf::default_dial().at(3).text);
  EXPECT_EQ(text(Text::demolish, Language::de), "ABREISSEN");
  EXPECT_TRUE(kit.art->sprite_scales().empty());
  EXPECT_TRUE(kit.art->picture_scales().empty());
  EXPECT_FALSE(kit.art->mod_clip("CLICK.VOC"));
  EXPECT_EQ(kit.art->stats().layers, 0u);
  // Stays at 2: the count runs on across applications, is not reset when the mods go, and null has
  // nothing to refuse.
  EXPECT_EQ(kit.art->rejected(), 2u);
}

TEST(GameArtMods, HdArtFollowsTheArtInForce) {
  ArtKit kit;
  const formats::IndexedImage* picture = kit.art->picture("MENUSYS1.256");
  const LookMods look(kit);
  kit.art->apply_mods(look.mods.get());
  EXPECT_EQ(kit.art->sprite_scales(), std::vector<std::int32_t>{2});
  EXPECT_EQ(kit.art->picture_scales(), std::vector<std::int32_t>{2});

  const ArtSource::HdPicture hd = kit.art->hd_picture(picture, 2);
  ASSERT_NE(hd.image, nullptr);
  EXPECT_EQ(hd.image->width, 12u);
  // Compared by pointer: the reference is the art's own PLT1.COL #3, not an equal copy.
  EXPECT_EQ(hd.reference, &kit.map_palette());
  EXPECT_EQ(kit.art->hd_picture(picture, 2).image, hd.image);
  EXPECT_EQ(kit.art->hd_picture(picture, 3).image, nullptr);
  // An image that did not come from the art has no HD version, even though scale 2 is on offer.
  const formats::IndexedImage stranger;
  EXPECT_EQ(kit.art->hd_picture(&stranger, 2).image, nullptr);

  const testing::LogSetting levels("mods=info", log::Level::info);
  // Capture starts after apply_mods, so the line counted below can come only from the hd_sprites
  // calls. One line for two calls at 2x shows that the set is made at the first request and then
  // kept.
  const testing::LogCapture log;
  const render::HdSpriteSet* set = kit.art->hd_sprites(2);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->scale, 2);
  EXPECT_EQ(set->reference, &kit.map_palette());
  // The set has a place for each game sprite, so indexes match the sprite list; the places without
  // HD art give null from find().
  ASSERT_EQ(set->sprites.size(), 3u);
  ASSERT_NE(set->find(1), nullptr);
  EXPECT_EQ(set->find(1)->width, 64u);
  EXPECT_EQ(set->find(2), nullptr);
  EXPECT_EQ(kit.art->hd_sprites(2), set);
  EXPECT_EQ(kit.art->hd_sprites(3), nullptr);
  EXPECT_EQ(log.count("HD sprites at 2x: 1 of 3 sprites"), 1u);
}

// Without the map palette no sprite is replaced and the HD sprite set stays empty.
TEST(GameArtMods, WithoutTheMapPaletteSpritesStayTheGames) {
  ArtKit kit(false);
  // Built with the fallback palette, since this kit has no PLT1.COL. The mods load as usual; it is
  // the art that declines their sprites.
  const LookMods look(kit);
  const testing::LogCapture log;
  kit.art->apply_mods(look.mods.get());
  EXPECT_EQ(log.count("PLT1.COL #3 is missing in the data folder: sprite replacements are not checked or used"), 1u);
  EXPECT_EQ(kit.sprites[1].image.pixels, std::vector<std::uint8_t>(128, 5));
  const render::HdSpriteSet* set = kit.art->hd_sprites(2);
  // Scale 2 still yields a set, not null, so a caller has to expect a null reference and empty
  // places inside it.
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(set->reference, nullptr);
  EXPECT_EQ(set->find(1), nullptr);
}

TEST(GameArtTexts, LanguageSwitchAppliesOnlyThatLanguagesTexts) {
  ArtKit kit;
  const testing::LogSetting levels("mods=info", log::Level::info);
  {
    const testing::LogCapture log;
    // German is already in force, so nothing happens and nothing is logged. The total of one line
    // after the third call confirms this.
    EXPECT_FALSE(kit.art->set_text_language(Language::de));
    // A real switch, and logged, but it returns false because no text changed: the result tells
    // whether texts differ, not whether the language does.
    EXPECT_FALSE(kit.art->set_text_language(Language::en));
    EXPECT_EQ(log.count("game texts in 'en': 0 from mods"), 1u);
    EXPECT_FALSE(kit.art->set_text_language(Language::en));
    EXPECT_EQ(log.count("game texts in "), 1u);
    // Back to German before the mods are applied, as apply_mods uses the texts of the language in
    // force.
    EXPECT_FALSE(kit.art->set_text_language(Language::de));
  }
  const LookMods look(kit);
  kit.art->apply_mods(look.mods.get());
  EXPECT_EQ(kit.dial.at(3).text, "NEU");
  EXPECT_TRUE(kit.art->set_text_language(Language::en));
  EXPECT_EQ(kit.dial.at(3).text, "NEW");
  EXPECT_EQ(kit.fmt.window(0).records[2].text, "TEXT") << "the German window text is gone";
  // English has the message alone, so the count falls from 2 to 1 and the window text returns to
  // the game's own.
  EXPECT_EQ(kit.art->stats().texts, 1u);
  EXPECT_TRUE(kit.art->set_text_language(Language::de));
  EXPECT_EQ(kit.fmt.window(0).records[2].text, "HIER");
  kit.art->apply_mods(nullptr);
  EXPECT_EQ(kit.dial.at(3).text, uf::default_dial().at(3).text);
  // With the mods gone a switch changes no text again, so the answer is false as it was at the
  // start.
  EXPECT_FALSE(kit.art->set_text_language(Language::en));
}

// The default of other art sources.
TEST(ArtSourceDefault, SetTextLanguageDoesNothing) {
  // Implements the other functions with empty results and leaves set_text_language alone, so the
  // call below reaches the base class.
  struct Plain final : ArtSource {
    void apply_mods(const GameMods*) override {}
    std::uint64_t generation() const override { return 0; }
    std::vector<std::int32_t> sprite_scales() const override { return {}; }
    std::vector<std::int32_t> picture_scales() const override { return {}; }
    const render::HdSpriteSet* hd_sprites(std::int32_t) override { return nullptr; }
    HdPicture hd_picture(const formats::IndexedImage*, std::int32_t) override { return {}; }
  } plain;
  EXPECT_FALSE(plain.set_text_language(Language::en));
}

}  // namespace
}  // namespace vlk::app
