/*
 * Draws a grid of clickable tiles, each with an optional picture of what its editor commands
 * change on a blank map. A picture comes from drawing a scratch map before and after the commands
 * and keeping the pixels that differ; it becomes a texture when first shown. The cache holds both,
 * and textures_ is keyed by the address of the cached picture. get makes new pictures while the
 * budget lasts, so new_frame has to run once a frame for missing ones to appear. Textures that
 * outlive their cache wait in one shared list until the UI back end has destroyed them.
 */
#include <vlk/editor_ui/picture_list.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <list>
#include <utility>
#include <variant>

#include <imgui.h>
#include <imgui_internal.h>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/editor_ui/view.hpp>

namespace vlk::editor_ui {
namespace {

// Textures whose cache is gone but which the UI back end has still to destroy. Outlives every
// cache; made on first use. Those still waiting when the program ends (the last editor run's,
// whose back end has shut down by then) are freed with the list.
struct Retired {
  Retired() = default;
  // The destructor frees what the list points to, so a copy would free the same textures twice.
  Retired(const Retired&) = delete;
  Retired& operator=(const Retired&) = delete;
  ~Retired() {
    for (ImTextureData* tex : textures) {
      tex->Updates.clear();
      IM_DELETE(tex);
    }
  }
  std::list<ImTextureData*> textures;
};

// Adding a texture here gives up ownership: sweep_retired frees it, or the list's destructor does.
std::list<ImTextureData*>& retired() {
  static Retired list;
  return list.textures;
}

// Frees a texture object; it is unregistered first when the current UI context still holds it.
// The back ends' list of textures keeps the last frame's entries until the next frame ends, so the
// texture leaves that list too: a back end that shuts down before then must not reach it.
void release(ImTextureData* tex) {
  ImGuiContext* const context = ImGui::GetCurrentContext();
  if (context != nullptr) {
    // Both lists belong to the current context, so without one there is nothing to leave and the
    // object is just deleted.
    if (context->UserTextures.contains(tex)) ImGui::UnregisterUserTexture(tex);
    ImGui::GetPlatformIO().Textures.find_erase(tex);
  }
  tex->Updates.clear();
  IM_DELETE(tex);
}

// Frees the retired textures the back end has destroyed; the others wait for a later sweep.
void sweep_retired() {
  std::list<ImTextureData*>& list = retired();
  for (auto it = list.begin(); it != list.end();) {
    if ((*it)->Status == ImTextureStatus_Destroyed) {
      // release reads the pointer out of the node, so it runs before erase; erase then yields the
      // next node, which is why this branch does not advance the iterator itself.
      release(*it);
      it = list.erase(it);
    } else {
      ++it;
    }
  }
}

// One line per command, in order: the same commands in another order get another key, because each
// runs on what the ones before it left. Commands with the same text share one picture.
std::string key_of(const std::vector<editor::Command>& commands) {
  std::string key;
  for (const editor::Command& command : commands) {
    key += editor::to_string(command);
    key += '\n';
  }
  return key;
}

bool terrain_set(const editor::Command& command) {
  const auto* edit = std::get_if<editor::TerrainEdit>(&command);
  return edit != nullptr && edit->tool == "set";
}

}  // namespace

// renderer may be null; make then gives empty pictures and the tiles show a plain frame. The sweep
// frees textures that an earlier cache retired and the back end has destroyed since.
ThumbnailCache::ThumbnailCache(const editor::Tables& tables, render::MapRenderer* renderer,
                               const formats::Palette& palette)
    : tables_(tables), renderer_(renderer), palette_(palette) {
  if (ImGui::GetCurrentContext() != nullptr) sweep_retired();
}

ThumbnailCache::~ThumbnailCache() {
  if (ImGui::GetCurrentContext() != nullptr) {
    for (const auto& [thumbnail, tex] : textures_) {
      // A texture has an invalid ID until the back end has created it, so one without an ID has
      // nothing to wait for and is freed at once.
      if (tex->GetTexID() != ImTextureID_Invalid) {
        // The back end made it and may draw with it in this frame: it destroys the texture at its
        // next render, and a sweep frees it after that.
        tex->SetStatus(ImTextureStatus_WantDestroy);
        retired().push_back(tex);
      } else {
        release(tex);
      }
    }
    // Frees textures retired earlier. Those just added still have the status WantDestroy and stay
    // in the list.
    sweep_retired();
  } else {
    for (const auto& [thumbnail, tex] : textures_) IM_DELETE(tex);
  }
  textures_.clear();
}

// Sets the budget rather than adding to it, so what a frame leaves unused does not pile up.
void ThumbnailCache::new_frame() noexcept { budget_ = kPerFrame; }

// Draws the scratch map as it stands. The before and after pictures both come from here with the
// same viewport and state, so that a difference between them stems from the commands. scratch_ and
// renderer_ must be set, which make sees to.
render::Framebuffer8 ThumbnailCache::draw() const {
  render::Framebuffer8 fb(kCanvas, 0);
  render::MapViewport viewport;
  viewport.cell_x = 0;
  viewport.cell_y = 0;
  viewport.origin = render::Point{kRedraw.x, kRedraw.y};
  viewport.redraw = kRedraw;
  viewport.deepest_level = 15;
  viewport.zoom = 1;
  viewport.rotated = false;
  viewport.scroll = render::Point{0, 0};
  render::MapViewState state;
  state.mesh = 4;
  state.sprite_c7 = 0;
  draw_map_picture(*renderer_, fb, map_data(*scratch_), viewport, state);
  return fb;
}

// Returns null when the picture is not cached and this frame's budget is spent; the caller asks
// again in a later frame. Empty pictures are cached too, so refused commands are not run again
// each frame. texture keys on the returned address, so entries of cache_ must not move.
const Thumbnail* ThumbnailCache::get(const std::vector<editor::Command>& commands) {
  std::string key = key_of(commands);
  if (const auto it = cache_.find(key); it != cache_.end()) return &it->second;
  if (budget_ <= 0) return nullptr;
  // Counted before the work, so a picture that fails also uses up budget. With 2 left and three
  // new keys, the third gets null.
  --budget_;
  return &cache_.emplace(std::move(key), make(commands)).first->second;
}

// The result is empty when there is no renderer or no command, when a command is refused, when no
// pixel changes and when something throws.
Thumbnail ThumbnailCache::make(const std::vector<editor::Command>& commands) {
  Thumbnail result;
  if (renderer_ == nullptr || commands.empty()) return result;
  try {
    // The blank map and its drawing are made once and serve all later pictures. That holds because
    // the transaction below is rolled back whatever its outcome.
    if (!scratch_) scratch_ = editor::Document::create_blank(tables_, 1, "THUMBS");
    if (!before_) before_ = draw();

    scratch_->begin("thumbnail");
    bool refused = false;
    for (const editor::Command& command : commands) {
      const editor::Result outcome = scratch_->execute(command);
      if (!outcome.ok()) {
        VLK_LOG_DEBUG("editor.ui", "thumbnail: {} refused on the blank map ({})", editor::to_string(command),
                      outcome.message);
        refused = true;
        break;
      }
    }
    const bool set_terrain = std::any_of(commands.begin(), commands.end(), terrain_set);
    std::optional<render::Framebuffer8> after;
    // Drawn before the rollback, which takes the change away again.
    if (!refused) after = draw();
    // Needed after a refusal too: the commands before the refused one may have changed the map.
    scratch_->rollback();
    if (refused) return result;

    // The smallest rectangle around every pixel that changed.
    const render::Framebuffer8& before = *before_;
    // The bounds start inside out, so the first changed pixel sets all four; x1 still at -1
    // afterwards means that nothing changed.
    std::int32_t x0 = kCanvas.w, y0 = kCanvas.h, x1 = -1, y1 = -1;
    for (std::int32_t y = 0; y < kCanvas.h; ++y) {
      const auto a = before.row(y);
      const auto b = after->row(y);
      if (std::equal(a.begin(), a.end(), b.begin())) continue;
      for (std::int32_t x = 0; x < kCanvas.w; ++x) {
        const auto i = static_cast<std::size_t>(x);
        if (a[i] == b[i]) continue;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
    if (x1 < 0) return result;
    // Both edges are inclusive: changes from column 10 to 14 give a width of 5.
    result.w = x1 - x0 + 1;
    result.h = y1 - y0 + 1;
    // -1 marks an unchanged pixel, which texture makes transparent. It lies outside the range of
    // 8-bit palette indices, so index 0 remains a colour.
    result.pixels.assign(static_cast<std::size_t>(result.w) * static_cast<std::size_t>(result.h), -1);
    for (std::int32_t y = y0; y <= y1; ++y) {
      const auto a = before.row(y);
      const auto b = after->row(y);
      for (std::int32_t x = x0; x <= x1; ++x) {
        const auto i = static_cast<std::size_t>(x);
        if (a[i] == b[i]) continue;
        // A terrain edit to a set height uncovers index 0 where the ground was lowered; the
        // picture keeps the ground there.
        const std::uint8_t shown = set_terrain && b[i] == 0 ? a[i] : b[i];
        // Positions count from the rectangle's corner: with x0 = 10, y0 = 20 and a width of 5,
        // pixel (12, 21) goes to 1 * 5 + 2 = 7.
        result.pixels[static_cast<std::size_t>(y - y0) * static_cast<std::size_t>(result.w) +
                      static_cast<std::size_t>(x - x0)] = shown;
      }
    }
    return result;
  } catch (const std::exception& e) {
    VLK_LOG_WARN("editor.ui", "thumbnail not made: {}", e.what());
    // An open transaction would leave its changes in the next picture. The check covers an
    // exception from before begin, when there is nothing to roll back.
    if (scratch_ && scratch_->in_transaction()) scratch_->rollback();
    return Thumbnail{};
  }
}

// Makes the texture at the first request and keeps it until the cache goes. Null means an empty
// picture or no UI context.
ImTextureData* ThumbnailCache::texture(const Thumbnail& thumbnail) {
  if (thumbnail.empty() || ImGui::GetCurrentContext() == nullptr) return nullptr;
  if (const auto it = textures_.find(&thumbnail); it != textures_.end()) return it->second;
  auto* tex = IM_NEW(ImTextureData)();
  const int w = thumbnail.w * kTextureScale;
  const int h = thumbnail.h * kTextureScale;
  tex->Create(ImTextureFormat_RGBA32, w, h);
  auto* out = static_cast<unsigned char*>(tex->GetPixels());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // The integer division repeats each pixel: at a scale of 2, columns 6 and 7 both read column
      // 3.
      const std::int16_t index = thumbnail.pixels[static_cast<std::size_t>(y / kTextureScale) *
                                                      static_cast<std::size_t>(thumbnail.w) +
                                                  static_cast<std::size_t>(x / kTextureScale)];
      unsigned char* px = out + (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 4;
      if (index < 0) {
        std::memset(px, 0, 4);
      } else {
        const formats::Rgb c = palette_.colors[static_cast<std::size_t>(index)];
        px[0] = c.r;
        px[1] = c.g;
        px[2] = c.b;
        px[3] = 255;
      }
    }
  }
  tex->UseColors = true;
  // Registering puts the texture in the list from which the back end creates it; release takes it
  // out again.
  ImGui::RegisterUserTexture(tex);
  textures_.emplace(&thumbnail, tex);
  return tex;
}

// Centres the picture in the box at the largest scale that fits, up to max_scale. A 40 by 20
// picture in a 60 by 50 box with a limit of 2 gets min(2, 1.5, 2.5) = 1.5, so it is drawn 60 by 30
// with 10 free above and below.
void draw_thumbnail(ThumbnailCache& cache, const Thumbnail& thumbnail, float x0, float y0, float x1, float y1,
                    float max_scale) {
  ImTextureData* const tex = cache.texture(thumbnail);
  if (tex == nullptr) return;
  const float w = static_cast<float>(thumbnail.w);
  const float h = static_cast<float>(thumbnail.h);
  const float s = std::min({max_scale, (x1 - x0) / w, (y1 - y0) / h});
  const float left = (x0 + x1 - w * s) * 0.5f;
  const float top = (y0 + y1 - h * s) * 0.5f;
  ImGui::GetWindowDrawList()->AddImage(tex->GetTexRef(), ImVec2(left, top), ImVec2(left + w * s, top + h * s),
                                       ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), IM_COL32_WHITE);
}

namespace {

// The arrow reaches s to either side of the centre. Its direction is scaled to length 1, so
// diagonal arrows are as long as straight ones; a zero direction draws nothing, as it cannot be
// scaled.
void draw_arrow(ImDrawList* draw, std::int32_t arrow, ImVec2 centre, float s) {
  const auto [vx, vy] = direction_vector(arrow);
  const float length = std::sqrt(vx * vx + vy * vy);
  if (length == 0.0f) return;
  const ImVec2 v(vx / length, vy / length);
  const ImVec2 tip(centre.x + s * v.x, centre.y + s * v.y);
  const ImVec2 tail(centre.x - s * v.x, centre.y - s * v.y);
  const float head = 0.55f * s;
  const ImVec2 base(tip.x - head * v.x, tip.y - head * v.y);
  const ImU32 colour = ImGui::GetColorU32(ImGuiCol_PlotHistogram);
  draw->AddLine(tail, base, colour, std::max(0.18f * s, 2.0f));
  const ImVec2 across(-v.y * 0.6f * head, v.x * 0.6f * head);
  draw->AddTriangleFilled(tip, ImVec2(base.x + across.x, base.y + across.y), ImVec2(base.x - across.x, base.y - across.y),
                          colour);
}

}  // namespace

namespace detail {

// Splits off a bracketed ending: "Factory (large)" gives "Factory" and "(large)". A name that does
// not end in a bracket stays whole, with an empty second line.
std::pair<std::string, std::string> tile_name_lines(const std::string& name) {
  const auto at = name.rfind(" (");
  if (name.empty() || name.back() != ')' || at == std::string::npos) return {name, {}};
  return {name.substr(0, at), name.substr(at + 1)};
}

}  // namespace detail

// Returns the index of the tile clicked in this frame, or -1. A selected value that is no index
// highlights nothing, and without a cache the tiles show frames in place of pictures.
int picture_list(const char* id, const std::vector<Choice>& entries, int selected, ThumbnailCache* cache) {
  ImGui::PushID(id);
  if (entries.empty()) {
    ImGui::PopID();
    return -1;
  }
  int clicked = -1;
  const float f = ImGui::GetFontSize();
  const float tile_w = 6.5f * f;
  const float tile_h = 7.0f * f;
  const float right_edge = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
  ImDrawList* const draw = ImGui::GetWindowDrawList();
  const ImGuiStyle& style = ImGui::GetStyle();

  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Choice& entry = entries[i];
    const int index = static_cast<int>(i);
    ImGui::PushID(index);
    ImGui::BeginDisabled(!entry.enabled);

    const ImVec2 p = ImGui::GetCursorScreenPos();
    // Submitted first, so that its highlight lies under the picture and text. Those go straight to
    // the draw list and leave the layout alone, so the item rectangle read at the end is still
    // this tile's.
    if (ImGui::Selectable("##tile", index == selected, ImGuiSelectableFlags_None, ImVec2(tile_w, tile_h))) clicked = index;
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      std::string tip = entry.name;
      if (!entry.tip.empty()) tip += "\n" + entry.tip;
      if (!entry.hint.empty()) tip += "\n" + entry.hint;
      // The "%s" keeps a percent sign in a name from being read as a format.
      ImGui::SetTooltip("%s", tip.c_str());
    }

    bool pictured = false;
    if (cache != nullptr && !entry.build.empty()) {
      if (const Thumbnail* thumbnail = cache->get(entry.build); thumbnail != nullptr && !thumbnail->empty()) {
        draw_thumbnail(*cache, *thumbnail, p.x + 2.0f, p.y + f, p.x + tile_w - 2.0f, p.y + 4.0f * f, 2.0f);
        pictured = true;
      }
    }
    if (!pictured) {
      draw->AddRect(ImVec2(p.x + 4.0f, p.y + f), ImVec2(p.x + tile_w - 4.0f, p.y + 4.0f * f - 2.0f),
                    ImGui::GetColorU32(ImGuiCol_Border), 3.0f, 0, 1.0f);
    }

    if (entry.arrow >= 0) {
      if (pictured) {
        const float s = 0.9f * f;
        draw_arrow(draw, entry.arrow, ImVec2(p.x + tile_w - s - 2.0f, p.y + f + 0.6f * s), s);
      } else {
        draw_arrow(draw, entry.arrow, ImVec2(p.x + tile_w / 2.0f, p.y + 2.5f * f), 1.6f * f);
      }
    }

    const auto [first, second] = detail::tile_name_lines(entry.label.empty() ? entry.name : entry.label);
    const float wrap = tile_w - 6.0f;
    // The glyphs of a line reach below it by what the font's ascent and descent exceed its size
    // (the tails of g, p and y): the name's clip leaves them whole on its second line, while a
    // third line, whose glyphs start lower, stays hidden.
    const ImFontBaked* baked = ImGui::GetFontBaked();
    // Descent is negative in ImGui: ascent 15, descent -4 and size 16 give 15 + 4 - 16 = 3.
    const float overhang = std::max(0.0f, baked->Ascent - baked->Descent - f);
    const ImVec4 clip_name(p.x + 2.0f, p.y, p.x + tile_w - 2.0f, p.y + 6.0f * f + overhang);
    const ImVec4 clip_tile(p.x + 2.0f, p.y, p.x + tile_w - 2.0f, p.y + tile_h);
    ImFont* const font = ImGui::GetFont();
    draw->AddText(font, f, ImVec2(p.x + 3.0f, p.y + 4.0f * f), ImGui::GetColorU32(ImGuiCol_Text), first.c_str(),
                  nullptr, wrap, &clip_name);
    if (!second.empty()) {
      const float height = ImGui::CalcTextSize(first.c_str(), nullptr, false, wrap).y;
      // The small deduction absorbs rounding: a height of 2.001 lines counts as 2, not 3.
      const float n = std::ceil(height / f - 0.01f);
      const float y = n < 2.0f ? p.y + 4.0f * f + n * f : p.y + 6.0f * f;
      draw->AddText(font, f, ImVec2(p.x + 3.0f, y), ImGui::GetColorU32(ImGuiCol_Text), second.c_str(), nullptr, 0.0f,
                    &clip_tile);
    }
    if (!entry.hint.empty()) {
      draw->AddText(font, 0.8f * f, ImVec2(p.x + 3.0f, p.y + 1.0f), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                    entry.hint.c_str(), nullptr, 0.0f, &clip_tile);
    }

    ImGui::EndDisabled();
    ImGui::PopID();

    if (i + 1 < entries.size()) {
      // Stays in the row only if the next tile fits whole. The last tile skips this, so whatever
      // follows the list starts on a new line.
      if (ImGui::GetItemRectMax().x + style.ItemSpacing.x + tile_w <= right_edge) ImGui::SameLine();
    }
  }
  ImGui::PopID();
  return clicked;
}

}  // namespace vlk::editor_ui
