/*
 * Checks how command lists become small pictures, how those become ImGui textures, and how a
 * clickable list of tiles shows them. The expected pixels are computed independently, by drawing a
 * blank map before and after the same commands and comparing the two. The cache makes a limited
 * number of new pictures until new_frame is called, so the tests alternate new_frame with get or a
 * drawn frame. Texture tests count what the kit's back end has created and destroyed, and follow
 * ImGui's list of user textures from creation to release.
 */
#include <vlk/editor_ui/picture_list.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/testing/support.hpp>

#include "editor_kit.hpp"
#include "imgui_kit.hpp"
#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

using testkit::ImGuiKit;

const editor::Tables& game_tables() { return editor::testkit::game_tables(); }

// A cache over the render kit's graphics; documents use the synthetic edition's tables.
struct Fixture {
  // Declared ahead of the cache, which is built with a pointer to this painter's renderer. Members
  // are destroyed in reverse order, so the renderer outlives the cache; moving this field below
  // the cache would break both construction and teardown.
  testkit::Painter painter;
  formats::Palette palette = render::fixtures::palette();
  std::unique_ptr<ThumbnailCache> cache =
      std::make_unique<ThumbnailCache>(game_tables(), &painter.renderer, palette);
};

// Each number is a position in the full piece list, and the result keeps the order of the
// arguments: {9, 1} gives entry 9, then entry 1. The index is unchecked, so it must lie inside
// that list.
std::vector<Choice> track_pieces(std::initializer_list<std::int32_t> pieces) {
  const std::vector<Choice> all = piece_choices(Lang::en);
  std::vector<Choice> out;
  for (const std::int32_t p : pieces) out.push_back(all[static_cast<std::size_t>(p)]);
  return out;
}

// The picture the cache compares: the blank map drawn before and after the commands.
std::pair<render::Framebuffer8, render::Framebuffer8> canvases(testkit::Painter& painter,
                                                               const std::vector<editor::Command>& commands) {
  auto doc = editor::Document::create_blank(game_tables(), 1, "THUMBS");
  // Origin, redraw area and canvas size have to match what the cache draws with, otherwise the
  // rectangles and pixels compared below no longer line up.
  render::MapViewport viewport;
  viewport.origin = {32, 16};
  viewport.redraw = ThumbnailCache::kRedraw;
  render::MapViewState state;
  state.mesh = 4;
  const auto picture = [&] {
    render::Framebuffer8 fb(ThumbnailCache::kCanvas, 0);
    draw_map_picture(painter.renderer, fb, map_data(*doc), viewport, state);
    return fb;
  };
  render::Framebuffer8 before = picture();
  // A refused command fails the calling test but does not stop the loop, so the second picture
  // then shows just the commands that were accepted.
  for (const editor::Command& c : commands) EXPECT_TRUE(doc->execute(c).ok()) << editor::to_string(c);
  return {std::move(before), picture()};
}

TEST(ThumbnailCache, PictureHoldsExactlyTheChangedPixels) {
  Fixture f;
  const std::vector<editor::Command> build = track_pieces({1})[0].build;
  const Thumbnail t = f.cache->make(build);
  ASSERT_FALSE(t.empty());
  const auto [before, after] = canvases(f.painter, build);
  // Find the rectangle of changed pixels independently and compare pixel by pixel.
  int x0 = 10000, y0 = 10000, x1 = -1, y1 = -1;
  for (int y = 0; y < before.h(); ++y)
    for (int x = 0; x < before.w(); ++x)
      if (before.at({x, y}) != after.at({x, y})) {
        // The bounds start inverted, so the first changed pixel sets all four. They are inclusive,
        // hence the + 1 below: changed columns 10 to 14 give a width of 5.
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  ASSERT_EQ(t.w, x1 - x0 + 1);
  ASSERT_EQ(t.h, y1 - y0 + 1);
  ASSERT_EQ(t.pixels.size(), static_cast<std::size_t>(t.w * t.h));
  int transparent = 0;
  for (int y = 0; y < t.h; ++y)
    for (int x = 0; x < t.w; ++x) {
      const std::uint8_t a = before.at({x0 + x, y0 + y});
      const std::uint8_t b = after.at({x0 + x, y0 + y});
      const std::int16_t px = t.pixels[static_cast<std::size_t>(y * t.w + x)];
      // Pixels are signed 16-bit so that -1 can mark an unchanged pixel without colliding with a
      // palette index, 0 to 255.
      EXPECT_EQ(px, a == b ? -1 : b) << x << "," << y;
      transparent += px == -1;
    }
  EXPECT_GT(transparent, 0) << "unchanged pixels inside the rectangle stay transparent";

  // The scratch map is blank again: the same picture comes out a second time.
  EXPECT_EQ(f.cache->make(build), t);
}

TEST(ThumbnailCache, SetTerrainKeepsTheGroundWhereTheMapOpensUp) {
  Fixture f;
  editor::TerrainEdit set;
  set.tool = "set";
  set.x = 20;
  set.y = 40;
  set.radius = 1;
  set.height = 40;
  const Thumbnail t = f.cache->make({set});
  ASSERT_FALSE(t.empty());
  const auto [before, after] = canvases(f.painter, {set});
  int x0 = 10000, y0 = 10000;
  for (int y = 0; y < before.h(); ++y)
    for (int x = 0; x < before.w(); ++x)
      if (before.at({x, y}) != after.at({x, y})) {
        // The top left corner is enough here, because the thumbnail's own width and height bound
        // the comparison.
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
      }
  int kept = 0;
  for (int y = 0; y < t.h; ++y)
    for (int x = 0; x < t.w; ++x) {
      const std::uint8_t a = before.at({x0 + x, y0 + y});
      const std::uint8_t b = after.at({x0 + x, y0 + y});
      const std::int16_t px = t.pixels[static_cast<std::size_t>(y * t.w + x)];
      // Three cases, and their order matters. Equal pixels are transparent, even when both are 0.
      // A pixel that turned to 0 keeps the old ground, so 57 before and 0 after gives 57. Any
      // other change shows the new value.
      if (a == b) {
        EXPECT_EQ(px, -1);
      } else if (b == 0) {
        EXPECT_EQ(px, a) << x << "," << y;
        ++kept;
      } else {
        EXPECT_EQ(px, b) << x << "," << y;
      }
    }
  EXPECT_GT(kept, 0) << "the fixture must uncover index 0 somewhere";

  // Any other terrain edit shows index 0 where it uncovers it.
  editor::TerrainEdit raise = set;
  // Position, radius and height stay those of the copied edit, so it works on the same spot with a
  // different tool.
  raise.tool = "raise";
  raise.strength = 4;
  const Thumbnail raised = f.cache->make({raise});
  EXPECT_TRUE(std::count(raised.pixels.begin(), raised.pixels.end(), 0) > 0);
}

TEST(ThumbnailCache, EmptyPictures) {
  Fixture f;
  EXPECT_TRUE(f.cache->make({}).empty());
  // Open land on the blank map changes nothing.
  EXPECT_TRUE(f.cache->make(ground_choices(Lang::en, 0)[0].build).empty());
  // With no renderer the cache still constructs and keeps its palette, but a build that normally
  // gives a picture gives an empty one.
  ThumbnailCache blind(game_tables(), nullptr, f.palette);
  EXPECT_TRUE(blind.make(track_pieces({1})[0].build).empty());
  EXPECT_EQ(blind.palette(), f.palette);

  // A refused command: logged once, the empty picture cached, the scratch map left blank.
  testing::LogSetting levels("editor.ui=debug", log::Level::debug);
  testing::LogCapture log;
  const editor::Command refused = editor::RemoveTower{11, 34};
  // The refused command comes first and a valid piece follows, so an empty result shows that one
  // refusal empties the whole picture.
  const std::vector<editor::Command> build{refused, track_pieces({2})[0].build[0]};
  const Thumbnail* first = f.cache->get(build);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->empty());
  f.cache->new_frame();
  // A null result means not made yet, while a pointer to an empty picture means made with nothing
  // to show. Getting the same pointer in a later frame shows that the failure is not tried again.
  EXPECT_EQ(f.cache->get(build), first);
  EXPECT_EQ(log.count("thumbnail: " + editor::to_string(refused) + " refused on the blank map ("), 1u);
  // A cache that has just met a refusal must draw the same as a fresh one; leftovers on its
  // scratch map would make the two differ.
  EXPECT_EQ(f.cache->make(track_pieces({1})[0].build), Fixture().cache->make(track_pieces({1})[0].build));
}

TEST(ThumbnailCache, ThreeNewPicturesPerFrameAndSharedKeys) {
  Fixture f;
  const std::vector<Choice> five = track_pieces({1, 2, 3, 4, 5});
  std::vector<const Thumbnail*> got;
  for (const Choice& c : five) got.push_back(f.cache->get(c.build));
  // Three of the five are made in this frame and the other two come back null. The next frame has
  // room for those two, as the finished three no longer count.
  EXPECT_EQ(std::count(got.begin(), got.end(), nullptr), 2);
  f.cache->new_frame();
  for (const Choice& c : five) EXPECT_NE(f.cache->get(c.build), nullptr);

  // Equal command lists from different lists share one picture.
  Choice copy;
  copy.name = "elsewhere";
  copy.build = five[0].build;
  f.cache->new_frame();
  // This compares addresses, not contents: the key is the command list, and the differing name
  // plays no part.
  EXPECT_EQ(f.cache->get(copy.build), f.cache->get(five[0].build));
}

TEST(ThumbnailTexture, RgbaTwiceTheSizeWithTransparentPixels) {
  Fixture f;
  const Thumbnail* t = f.cache->get(track_pieces({1})[0].build);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(f.cache->texture(*t), nullptr) << "no UI context";
  ImGuiKit kit;
  ImTextureData* tex = f.cache->texture(*t);
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(f.cache->texture(*t), tex);
  EXPECT_EQ(tex->Format, ImTextureFormat_RGBA32);
  ASSERT_EQ(tex->Width, 2 * t->w);
  ASSERT_EQ(tex->Height, 2 * t->h);
  // No frame has run since the texture was made, so the back end has not picked it up yet.
  EXPECT_EQ(tex->Status, ImTextureStatus_WantCreate);
  const auto* px = static_cast<const unsigned char*>(tex->GetPixels());
  bool saw_transparent = false;
  for (int y = 0; y < tex->Height; ++y)
    for (int x = 0; x < tex->Width; ++x) {
      // Each picture pixel covers a 2 by 2 block through integer division: texel (5, 3) reads
      // pixel (2, 1), which is index 12 when the picture is 10 wide.
      const std::int16_t index = t->pixels[static_cast<std::size_t>((y / 2) * t->w + x / 2)];
      const unsigned char* p = px + 4 * (y * tex->Width + x);
      if (index < 0) {
        saw_transparent = true;
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{0, 0, 0, 0}));
      } else {
        const formats::Rgb c = f.palette.colors[static_cast<std::size_t>(index)];
        EXPECT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}), (std::array<int, 4>{c.r, c.g, c.b, 255}));
      }
    }
  EXPECT_TRUE(saw_transparent);
  f.cache.reset();  // never created by a back end: freed at once
  EXPECT_EQ(ImGui::GetCurrentContext()->UserTextures.Size, 0);
}

TEST(PictureList, TilesFillInThreePerFrameAndShareTextures) {
  Fixture f;
  ImGuiKit kit;
  const std::vector<Choice> five = track_pieces({1, 2, 3, 4, 5});
  std::vector<Choice> other = track_pieces({9, 1});
  int clicked = 0;
  const auto frame = [&] {
    f.cache->new_frame();
    kit.frame([&] { clicked = picture_list("pieces", five, 0, f.cache.get()); });
  };
  // The back end's first texture is the font atlas.
  frame();
  EXPECT_EQ(clicked, -1);
  // One atlas plus the three pictures allowed per frame. The second frame adds the remaining two,
  // and the third adds nothing.
  EXPECT_EQ(kit.created(), 1 + 3);
  frame();
  EXPECT_EQ(kit.created(), 1 + 5);
  frame();
  EXPECT_EQ(kit.created(), 1 + 5) << "pictures and textures are made once";
  // The texture id is valid here because the back end has already created this texture in an
  // earlier frame.
  const ImTextureID shared = f.cache->texture(*f.cache->get(five[0].build))->GetTexID();
  // The second list's piece 1 is the first list's: only piece 9 is new, and piece 1 draws with
  // the same texture.
  f.cache->new_frame();
  kit.frame([&] { picture_list("other", other, -1, f.cache.get()); });
  EXPECT_EQ(kit.created(), 1 + 6);
  const std::vector<ImTextureID> drawn = ImGuiKit::drawn_textures();
  EXPECT_NE(std::find(drawn.begin(), drawn.end(), shared), drawn.end());
}

TEST(PictureList, WorksWithoutCacheAndWithoutPictures) {
  ImGuiKit kit;
  std::vector<Choice> arrows = slope_choices(false, Lang::en);
  const std::vector<Choice> none;
  // Both start at 0, a valid tile index, so the -1 checked below must come from the calls
  // themselves.
  int a = 0, b = 0;
  kit.frame([&] {
    a = picture_list("empty", none, 0, nullptr);
    b = picture_list("slopes", arrows, 2, nullptr);
  });
  EXPECT_EQ(a, -1);
  EXPECT_EQ(b, -1);
  EXPECT_EQ(kit.created(), 1) << "only the font atlas";
  // The tiles drew something: frames, arrows and texts.
  const ImDrawData* data = ImGui::GetDrawData();
  ASSERT_NE(data, nullptr);
  EXPECT_GT(data->TotalVtxCount, 0);
}

TEST(PictureList, TileNameLines) {
  using detail::tile_name_lines;
  // A bracketed part at the end moves to the second line without the space before it. Only the
  // last such part moves, and a closing bracket with no opening one leaves the name whole.
  EXPECT_EQ(tile_name_lines("Fabrik (2)"), (std::pair<std::string, std::string>{"Fabrik", "(2)"}));
  EXPECT_EQ(tile_name_lines("Stadtpark / Wald / Kirche, Schule"),
            (std::pair<std::string, std::string>{"Stadtpark / Wald / Kirche, Schule", ""}));
  EXPECT_EQ(tile_name_lines("Hotel (a) (3)"), (std::pair<std::string, std::string>{"Hotel (a)", "(3)"}));
  EXPECT_EQ(tile_name_lines("odd)"), (std::pair<std::string, std::string>{"odd)", ""}));
  EXPECT_EQ(tile_name_lines(""), (std::pair<std::string, std::string>{"", ""}));
}

TEST(PictureList, ClickPicksAnEnabledTileOnlyAndHoverShowsTheTip) {
  ImGuiKit kit;
  std::vector<Choice> entries(2);
  entries[0].name = "Fabrik (2)";
  entries[0].tip = "plain";
  entries[1].name = "Locked";
  entries[1].enabled = false;
  entries[1].tip = "Not in simple mode.";
  ImVec2 tile[2];
  int result = -2;
  const auto frame = [&] {
    kit.frame([&] {
      // Tile positions as the list lays them out.
      const ImVec2 start = ImGui::GetCursorScreenPos();
      result = picture_list("list", entries, -1, nullptr);
      // Repeats the tile width used by the list, so the two must change together. With a font size
      // of 13 and a spacing of 8, a tile is 84.5 wide and the second one's centre lies 134.75 from
      // the start.
      const float w = 6.5f * ImGui::GetFontSize();
      tile[0] = ImVec2(start.x + w / 2, start.y + 10.0f);
      tile[1] = ImVec2(start.x + w + ImGui::GetStyle().ItemSpacing.x + w / 2, start.y + 10.0f);
    });
  };
  // Fills in the tile positions, which the click helper reads before it draws its own first frame.
  frame();
  // Move, press and release each get a frame, since ImGui sees input changes from one frame to the
  // next. The value returned is that of the release frame, when the pick is reported.
  const auto click = [&](int i) {
    kit.mouse_at(tile[i]);
    frame();
    kit.mouse_button(true);
    frame();
    kit.mouse_button(false);
    frame();
    return result;
  };
  EXPECT_EQ(click(1), -1) << "a disabled tile is not picked";
  // Hovered, also while disabled: its tooltip shows.
  frame();
  // ImGui's internal name for its first tooltip window. The window object persists after the
  // tooltip is gone, so the Active flag, not a null pointer, tells whether it is showing.
  const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
  ASSERT_NE(tooltip, nullptr);
  EXPECT_TRUE(tooltip->Active);
  EXPECT_EQ(click(0), 0);
  kit.mouse_at(ImVec2(1200.0f, 780.0f));
  frame();
  frame();
  EXPECT_FALSE(ImGui::FindWindowByName("##Tooltip_00")->Active);
}

TEST(ThumbnailTexture, RetiredUntilTheBackEndDestroysThemThenFreedByTheNextCache) {
  Fixture f;
  ImGuiKit kit;
  const std::vector<Choice> two = track_pieces({1, 2});
  kit.frame([&] { picture_list("pieces", two, -1, f.cache.get()); });
  ASSERT_EQ(kit.created(), 3);  // the font atlas and two pictures
  std::vector<ImTextureData*> made;
  for (ImTextureData* tex : ImGui::GetCurrentContext()->UserTextures) made.push_back(tex);
  // The font atlas is not among the user textures, so this list holds two while the back end has
  // created three.
  ASSERT_EQ(made.size(), 2u);

  f.cache.reset();
  // Still registered and alive: the back end has not destroyed them yet.
  EXPECT_EQ(ImGui::GetCurrentContext()->UserTextures.Size, 2);
  for (ImTextureData* tex : made) EXPECT_EQ(tex->Status, ImTextureStatus_WantDestroy);
  EXPECT_EQ(kit.live().size(), 3u);

  // An empty frame is enough to hand the back end the destroy requests; only the atlas stays live.
  kit.frame([] {});
  EXPECT_EQ(kit.destroyed(), 2);
  EXPECT_EQ(kit.live().size(), 1u);
  // Destroyed but not yet swept: the next cache frees them.
  EXPECT_EQ(ImGui::GetCurrentContext()->UserTextures.Size, 2);
  // Constructing a cache does the sweep, even without a renderer. The pointers collected above
  // must not be read after this.
  ThumbnailCache next(game_tables(), nullptr, f.palette);
  EXPECT_EQ(ImGui::GetCurrentContext()->UserTextures.Size, 0);
}

}  // namespace
}  // namespace vlk::editor_ui
