// The thumbnail textures through the real SDL renderer back end, on SDL's dummy video driver with
// the software renderer.
#include <vlk/editor_ui/picture_list.hpp>

#include <memory>
#include <vector>

#include <gtest/gtest.h>
#include <SDL3/SDL.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/platform/platform.hpp>
#include <vlk/platform/window.hpp>

#include "editor_kit.hpp"
#include "map_kit.hpp"

namespace vlk::editor_ui {
namespace {

// Follows two textures from upload to release. Ending the cache only asks for the destruction; a
// later frame of the back end carries it out.
TEST(ThumbnailSdl, RendererBackEndUploadsAndDestroysTheTextures) {
  platform::Platform platform{platform::InitOptions{"velkor-test", true}};
  platform::WindowOptions options;
  options.title = "thumbnails";
  options.size = {640, 480};
  options.vsync = false;
  options.imgui = true;
  platform::Window window(options);
  ASSERT_NE(ImGui::GetCurrentContext(), nullptr);

  testkit::Painter painter;
  // Held by pointer so the test can end the cache's life at a chosen point while the window and
  // the ImGui context live on.
  auto cache = std::make_unique<ThumbnailCache>(editor::testkit::game_tables(), &painter.renderer,
                                                render::fixtures::palette());
  const std::vector<Choice> all = piece_choices(Lang::en);
  const std::vector<Choice> two{all[1], all[2]};
  // 4 x 4 pixels of 4 bytes make 64 bytes, with 16 bytes to a row.
  const render::Rgba32Image canvas{{4, 4}, std::vector<std::uint8_t>(64, 255), 16};
  // Without the list this still runs a whole frame, which gives the back end its turn to handle
  // pending texture requests.
  const auto frame = [&](bool list) {
    window.begin_ui_frame();
    ImGui::Begin("pieces");
    if (list) picture_list("pieces", two, 0, cache.get());
    ImGui::End();
    window.present(canvas, render::Presentation{{4, 4}, {0, 0, 640, 480}, 0, true});
  };

  frame(true);
  ImVector<ImTextureData*>& user = ImGui::GetCurrentContext()->UserTextures;
  ASSERT_EQ(user.Size, 2);
  // A copy of the pointers, since the list itself is emptied later. They may be read until the
  // next cache is made, which frees the textures.
  std::vector<ImTextureData*> made(user.begin(), user.end());
  for (ImTextureData* tex : made) {
    EXPECT_EQ(tex->Status, ImTextureStatus_OK);
    ASSERT_NE(tex->GetTexID(), ImTextureID_Invalid);
    float w = 0.0f;
    float h = 0.0f;
    auto* sdl = reinterpret_cast<SDL_Texture*>(static_cast<std::intptr_t>(tex->GetTexID()));
    ASSERT_TRUE(SDL_GetTextureSize(sdl, &w, &h)) << SDL_GetError();
    EXPECT_EQ(static_cast<int>(w), tex->Width);
    EXPECT_EQ(static_cast<int>(h), tex->Height);
  }
  const Thumbnail* first = cache->get(two[0].build);
  ASSERT_NE(first, nullptr);
  // The texture is twice as wide as the thumbnail, so a thumbnail 30 pixels wide would give a
  // texture of 60.
  EXPECT_EQ(made[0]->Width, 2 * first->w);

  cache.reset();
  for (ImTextureData* tex : made) EXPECT_EQ(tex->Status, ImTextureStatus_WantDestroy);
  frame(false);
  for (ImTextureData* tex : made) {
    EXPECT_EQ(tex->Status, ImTextureStatus_Destroyed);
    EXPECT_EQ(tex->GetTexID(), ImTextureID_Invalid);
  }
  EXPECT_EQ(user.Size, 2) << "freed by the next cache's sweep";
  ThumbnailCache next(editor::testkit::game_tables(), &painter.renderer, render::fixtures::palette());
  EXPECT_EQ(user.Size, 0);
  frame(false);
}

}  // namespace
}  // namespace vlk::editor_ui
