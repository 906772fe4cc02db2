#pragma once
// Pictures of pick-list entries and the widget that shows them. The cache makes each picture by
// running the entry's commands on a blank scratch map and keeping the pixels that changed; the
// pictures become Dear ImGui textures, and picture_list lays the entries out as tiles.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <vlk/editor/commands.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor_ui/choices.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/map_renderer.hpp>

struct ImTextureData;

namespace vlk::editor_ui {

// A picture in map pixels: -1 transparent, 0..255 a palette index, row by row. 0 x 0 is empty.
struct Thumbnail {
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::vector<std::int16_t> pixels;
  bool empty() const noexcept { return w == 0 || h == 0; }
  bool operator==(const Thumbnail&) const = default;
};

class ThumbnailCache {
 public:
  static constexpr int kPerFrame = 3;
  static constexpr render::Size kCanvas{768, 576};
  static constexpr render::Rect kRedraw{32, 16, 704, 544};
  static constexpr int kTextureScale = 2;

  // Without a renderer no pictures are made. The palette is copied.
  ThumbnailCache(const editor::Tables& tables, render::MapRenderer* renderer, const formats::Palette& palette);
  ThumbnailCache(const ThumbnailCache&) = delete;
  ThumbnailCache& operator=(const ThumbnailCache&) = delete;
  ThumbnailCache(ThumbnailCache&&) = delete;
  ThumbnailCache& operator=(ThumbnailCache&&) = delete;
  // Textures the UI back end already made are handed to the retired list, which frees them once
  // the back end reports them destroyed.
  ~ThumbnailCache();

  // Allows kPerFrame new pictures in this frame.
  void new_frame() noexcept;
  const formats::Palette& palette() const noexcept { return palette_; }
  // The cached picture of the commands; made now while this frame's budget lasts, else none.
  const Thumbnail* get(const std::vector<editor::Command>& commands);
  // The picture of the commands, made without the cache; empty when a command is refused on the
  // blank map, nothing changes or no renderer is set.
  Thumbnail make(const std::vector<editor::Command>& commands);
  // The UI texture of a cached picture (2 x 2 texture pixels per map pixel), made on first use;
  // none for an empty picture or without a UI context.
  ImTextureData* texture(const Thumbnail& thumbnail);

 private:
  render::Framebuffer8 draw() const;

  const editor::Tables& tables_;
  render::MapRenderer* renderer_;
  formats::Palette palette_;
  std::unique_ptr<editor::Document> scratch_;
  std::optional<render::Framebuffer8> before_;
  std::map<std::string, Thumbnail> cache_;
  std::map<const Thumbnail*, ImTextureData*> textures_;
  int budget_ = kPerFrame;
};

// Draws the picture centred in (x0, y0)-(x1, y1) at most `max_scale` screen pixels per map pixel.
void draw_thumbnail(ThumbnailCache& cache, const Thumbnail& thumbnail, float x0, float y0, float x1, float y1,
                    float max_scale);

// The entries as tiles with picture, arrow, name and hint; the index clicked in this frame or -1.
// Works without a cache (placeholders only).
int picture_list(const char* id, const std::vector<Choice>& entries, int selected, ThumbnailCache* cache);

namespace detail {
// The two label lines of a tile: a name that ends with ")" is split at its last " (" (the second
// line starts with the bracket); any other name stays on the first line.
std::pair<std::string, std::string> tile_name_lines(const std::string& name);
}  // namespace detail

}  // namespace vlk::editor_ui
