#include <vlk/platform/window.hpp>

#include <SDL3/SDL.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <imgui.h>
#include <imgui_impl_sdl3.h>
#include <imgui_impl_sdlrenderer3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/platform/present_plan.hpp>
#include <vlk/render/edge_fill.hpp>

namespace vlk::platform {
namespace {

using render::Point;
using render::Rect;
using render::Rgba32Image;
using render::Size;

constexpr Size kBaseWindow{640, 480};

std::string text_or(const char* text, std::string_view fallback) {
  return (text != nullptr && *text != '\0') ? std::string(text) : std::string(fallback);
}

std::string sdl_error_text() { return log::untrusted(text_or(SDL_GetError(), ""), 2048); }

void warn_inline(std::string_view call, std::string_view context) {
  VLK_LOG_WARN("platform", "{} failed ({}): {}", call, context, sdl_error_text());
}

const char* on_off(bool on) { return on ? "on" : "off"; }

std::int32_t round_to_int(double v) { return static_cast<std::int32_t>(std::lround(v)); }

// A well-formed RGBA image: positive sides and exactly w * h * 4 bytes.
bool well_formed(const Rgba32Image& image) {
  return image.size.w > 0 && image.size.h > 0 &&
         image.bytes.size() == static_cast<std::size_t>(image.size.w) * static_cast<std::size_t>(image.size.h) * 4;
}

SDL_FRect to_frect(const Rect& r) {
  return {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.w), static_cast<float>(r.h)};
}

SDL_Rect to_sdl(const Rect& r) { return {r.x, r.y, r.w, r.h}; }

std::uint64_t pixels_of(const Rect& r) { return static_cast<std::uint64_t>(r.w) * static_cast<std::uint64_t>(r.h); }

// The window pixels of a canvas part at a whole-number scale.
Rect window_part(const render::Presentation& p, const Rect& part) {
  return {p.dest.x + part.x * p.scale, p.dest.y + part.y * p.scale, part.w * p.scale, part.h * p.scale};
}

// Writes `n` RGBA pixels with their red and blue swapped (the window's BGRA words), each twice
// across, into both rows `first` and `second`: the canvas widened two times.
void widen_twice_swapped(const std::uint8_t* from, std::uint8_t* first, std::uint8_t* second, std::size_t n) {
  const auto swap = [](std::uint32_t v) { return (v & 0xFF00FF00U) | ((v & 0xFFU) << 16) | ((v >> 16) & 0xFFU); };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Four pixels a step (the stores kept in the caches, from which the renderer copies them next).
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00U));
  const __m128i low = _mm_set1_epi32(0xFF);
  const auto at16 = [](const std::uint8_t* p) { return (reinterpret_cast<std::uintptr_t>(p) & 15U) == 0; };
  // A pixel is 8 bytes widened: at most one goes before both rows reach a 16-byte boundary.
  if (n > 0 && !at16(first)) {
    std::uint32_t v = 0;
    std::memcpy(&v, from, 4);
    v = swap(v);
    const std::array<std::uint32_t, 2> pair{v, v};
    std::memcpy(first, pair.data(), 8);
    std::memcpy(second, pair.data(), 8);
    i = 1;
  }
  const bool aligned = at16(first + i * 8) && at16(second + i * 8);
  for (; aligned && i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 4));
    const __m128i s = _mm_or_si128(_mm_and_si128(v, keep),
                                   _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low), 16), _mm_and_si128(_mm_srli_epi32(v, 16), low)));
    const __m128i lo = _mm_unpacklo_epi32(s, s);
    const __m128i hi = _mm_unpackhi_epi32(s, s);
    _mm_store_si128(reinterpret_cast<__m128i*>(first + i * 8), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(first + i * 8 + 16), hi);
    _mm_store_si128(reinterpret_cast<__m128i*>(second + i * 8), lo);
    _mm_store_si128(reinterpret_cast<__m128i*>(second + i * 8 + 16), hi);
  }
#endif
  for (; i < n; ++i) {
    std::uint32_t v = 0;
    std::memcpy(&v, from + i * 4, 4);
    v = swap(v);
    const std::array<std::uint32_t, 2> pair{v, v};
    std::memcpy(first + i * 8, pair.data(), 8);
    std::memcpy(second + i * 8, pair.data(), 8);
  }
}

// Writes `n` RGBA pixels with their red and blue swapped (the window's BGRA words).
void swap_row(const std::uint8_t* from, std::uint8_t* to, std::size_t n) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i keep = _mm_set1_epi32(static_cast<int>(0xFF00FF00U));
  const __m128i low = _mm_set1_epi32(0xFF);
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i * 4));
    const __m128i s = _mm_or_si128(_mm_and_si128(v, keep),
                                   _mm_or_si128(_mm_slli_epi32(_mm_and_si128(v, low), 16), _mm_and_si128(_mm_srli_epi32(v, 16), low)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i * 4), s);
  }
#endif
  for (; i < n; ++i) {
    std::uint32_t v = 0;
    std::memcpy(&v, from + i * 4, 4);
    v = (v & 0xFF00FF00U) | ((v & 0xFFU) << 16) | ((v >> 16) & 0xFFU);
    std::memcpy(to + i * 4, &v, 4);
  }
}

// A digest of the ImGui layer's draw data: equal for two frames that draw the same. Null (and a
// new digest each time) while a texture of the layer waits for an update.
std::optional<std::uint64_t> ui_digest(const ImDrawData* data) {
  std::uint64_t h = 1469598103934665603ULL;
  const auto add = [&h](const void* bytes, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  };
  if (data == nullptr) return h;
  if (data->Textures != nullptr) {
    for (const ImTextureData* texture : *data->Textures) {
      if (texture->Status != ImTextureStatus_OK) return std::nullopt;
    }
  }
  add(&data->DisplayPos, sizeof data->DisplayPos);
  add(&data->DisplaySize, sizeof data->DisplaySize);
  add(&data->FramebufferScale, sizeof data->FramebufferScale);
  for (const ImDrawList* list : data->CmdLists) {
    add(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    add(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      const ImTextureID texture = cmd.GetTexID();
      const void* callback = reinterpret_cast<const void*>(cmd.UserCallback);
      add(&cmd.ClipRect, sizeof cmd.ClipRect);
      add(&texture, sizeof texture);
      add(&cmd.VtxOffset, sizeof cmd.VtxOffset);
      add(&cmd.IdxOffset, sizeof cmd.IdxOffset);
      add(&cmd.ElemCount, sizeof cmd.ElemCount);
      add(&callback, sizeof callback);
    }
  }
  return h;
}

// A texture's copy of a picture of the caller's, which changes the picture's generation whenever
// it changes the pixels: uploaded again only when the generation changed or the texture is new.
struct KeptUpload {
  bool valid = false;
  std::uint64_t generation = 0;

  // Runs `upload` (true when it succeeded) unless the texture holds this generation already;
  // false when the texture holds no valid copy afterwards.
  template <class Upload>
  bool refresh(std::uint64_t wanted, Upload&& upload) {
    if (valid && generation == wanted) return true;
    valid = upload();
    generation = wanted;
    return valid;
  }
  void forget() noexcept { valid = false; }
};

std::uint16_t program_mods(SDL_Keymod mod) {
  std::uint16_t out = 0;
  if ((mod & SDL_KMOD_SHIFT) != 0) out |= 1;
  if ((mod & SDL_KMOD_CTRL) != 0) out |= 2;
  if ((mod & SDL_KMOD_ALT) != 0) out |= 4;
  if ((mod & SDL_KMOD_GUI) != 0) out |= 8;
  return out;
}

}  // namespace

Size automatic_window_size(std::optional<Size> usable) {
  if (!usable || usable->w <= 0 || usable->h <= 0) return kBaseWindow;
  const std::int64_t k = std::min(std::int64_t{usable->w} * 9 / 6400, std::int64_t{usable->h} * 9 / 4800);
  if (k <= 1) return kBaseWindow;
  return {static_cast<std::int32_t>(640 * k), static_cast<std::int32_t>(480 * k)};
}

std::vector<Size> fullscreen_mode_sizes(std::span<const DisplayModeSize> modes) {
  std::vector<Size> sizes;
  for (const DisplayModeSize& mode : modes) {
    const double density = std::max(1.0, static_cast<double>(mode.pixel_density));
    const Size s{round_to_int(mode.w * density), round_to_int(mode.h * density)};
    if (s.w < 1 || s.h < 1) continue;
    if (std::find(sizes.begin(), sizes.end(), s) != sizes.end()) continue;
    sizes.push_back(s);
  }
  std::stable_sort(sizes.begin(), sizes.end(), [](const Size& a, const Size& b) {
    return a.w != b.w ? a.w > b.w : a.h > b.h;
  });
  return sizes;
}

struct Window::Impl {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  Size texture_size{};
  bool texture_smooth = false;
  const Rgba32Image* uploaded = nullptr;
  std::uint64_t upload_pixels = 0;

  // What the window shows since the last drawn present; a present that would draw the same again
  // leaves the window as it is. Reset when the system may have lost the window's picture.
  std::optional<ShownFrame> shown;
  bool drawn = false;
  int whole_presents_due = 0;  // presents still to be drawn whole after a resize
  // The software renderer draws into the window's own picture, which stays as it was between
  // presents. A present that changes nothing but canvas parts draws only those parts over it
  // (`over_kept`), the pointer again where they cover it; other renderers draw every frame whole.
  bool over_kept = false;
  std::vector<Rect> drawn_parts;  // window pixels drawn over the kept picture by this present
  std::uint64_t drawn_pixels = 0;

  // The software renderer draws into the window's surface, a picture in memory that the system
  // shows. SDL's own renderer for a window keeps that surface to itself, so the canvas would have
  // to go through a texture that the renderer copies again, pixel by pixel and with a format
  // conversion: the largest part of a frame at 2560x1440. The renderer is made for the window's
  // surface here instead, and with a whole-number scale the canvas is converted into the
  // surface's pixel format and widened straight into it, once and only where it changed.
  SDL_Surface* surface = nullptr;   // the window's surface, for the software renderer only
  bool surface_stale = false;       // the window's pixel size changed: make both again
  bool surface_writable = false;    // a 32-bit layout the canvas is written into directly
  std::array<int, 4> surface_shifts{};  // of red, green, blue and alpha; -1: not kept
  const Rgba32Image* written = nullptr;  // the canvas written into the surface, when kept
  // Vsync: the system's (or the renderer's) where it has one, else a wait of the display's
  // refresh time between presents; a present that draws nothing, and so is given no vsync by
  // the system, waits that time too, so that a loop paced by vsync alone never spins.
  bool want_vsync = false;
  bool system_vsync = false;     // the system's vsync holds up each drawn present
  std::uint64_t refresh_ns = 0;  // the display's refresh time while vsync is wanted, else 0
  std::uint64_t next_refresh = 0;  // clock time of the next refresh to wait for; 0: none yet
  std::uint64_t refresh_waits = 0;  // presents held to the refresh, by the system or here
  PacerClock refresh_clock{[] { return static_cast<std::uint64_t>(SDL_GetTicksNS()); },
                           [](std::uint64_t ns) { SDL_DelayNS(static_cast<Uint64>(ns)); }};

  const render::Backdrop* backdrop = nullptr;
  std::uint64_t backdrop_generation = 0;
  // One texture per bar, of the bar's size: the window's part under the canvas needs none.
  struct BarTexture {
    SDL_Texture* texture = nullptr;
    Rect rect{};
  };
  std::vector<BarTexture> bar_textures;
  std::function<void(const Rgba32Image&)> grab;
  KeptUpload backdrop_upload;

  const Rgba32Image* pointer = nullptr;
  std::uint64_t pointer_generation = 0;

  Point pointer_pos{};
  SDL_Texture* pointer_texture = nullptr;
  Size pointer_size{};
  KeptUpload pointer_upload;

  bool imgui = false;
  bool imgui_context = false;
  bool imgui_platform = false;
  bool imgui_renderer = false;
  ImGuiStyle base_style{};
  float ui_scale = 1.0F;
  bool imgui_frame = false;
  bool cursor_hidden = false;

  RendererInfo info;

  ~Impl() { destroy(); }

  void destroy() {
    if (imgui_renderer) ImGui_ImplSDLRenderer3_Shutdown();
    if (imgui_platform) ImGui_ImplSDL3_Shutdown();
    if (imgui_context) ImGui::DestroyContext();
    imgui = imgui_context = imgui_platform = imgui_renderer = false;
    release_textures();
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    surface = nullptr;  // the window's own, freed with it
    if (window != nullptr) SDL_DestroyWindow(window);
    window = nullptr;
  }

  void release_textures() {
    release_bars();
    for (SDL_Texture** t : {&texture, &pointer_texture}) {
      if (*t != nullptr) SDL_DestroyTexture(*t);
      *t = nullptr;
    }
    texture_size = {};
    uploaded = nullptr;
    pointer_size = {};
    pointer_upload.forget();
    written = nullptr;
  }

  // Replaces the renderer by a software renderer for the window's surface (made again when the
  // window's pixel size changed). The textures belong to the old renderer and are made again when
  // next used. Throws PlatformError.
  void open_surface_renderer() {
    release_textures();
    // The old renderer goes first: it finishes its drawing into the old surface, which asking for
    // the surface again frees.
    if (renderer != nullptr) SDL_DestroyRenderer(renderer);
    renderer = nullptr;
    surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) detail::throw_sdl_error("SDL_GetWindowSurface", "for the software renderer");
    renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
      const std::string context = fmt::format("window surface {}x{}", surface->w, surface->h);
      surface = nullptr;
      detail::throw_sdl_error("SDL_CreateSoftwareRenderer", context);
    }
    surface_stale = false;
    surface_writable = find_surface_shifts(surface->format);
    shown.reset();
    VLK_LOG_DEBUG("platform", "software renderer on the window's surface {}x{} ({}), canvas written {}", surface->w,
                  surface->h, SDL_GetPixelFormatName(surface->format), surface_writable ? "directly" : "through a texture");
  }

  // Whether the surface must be made again: its window's pixel size changed (told by an event or
  // seen in the sizes, since a resize may come before its event is read).
  bool surface_outdated() const {
    if (surface == nullptr) return false;
    int w = 0;
    int h = 0;
    return surface_stale || (SDL_GetWindowSizeInPixels(window, &w, &h) && (w != surface->w || h != surface->h));
  }

  // A new surface and renderer for the window's new pixel size; the ImGui layer's textures are
  // made again in the new renderer. Throws PlatformError.
  void renew_surface() {
    VLK_LOG_SCOPE("Window::renew_surface", "old={}x{}", surface->w, surface->h);
    const bool had_imgui = imgui_renderer;
    if (imgui_renderer) ImGui_ImplSDLRenderer3_Shutdown();
    imgui_renderer = false;
    open_surface_renderer();
    apply_vsync(want_vsync);
    if (had_imgui) {
      if (!ImGui_ImplSDLRenderer3_Init(renderer)) detail::throw_sdl_error("ImGui_ImplSDLRenderer3_Init", "new surface");
      imgui_renderer = true;
      // The old renderer's textures are gone; the layer would otherwise make them again only at
      // its next frame, after this one is drawn.
      for (ImTextureData* t : ImGui::GetPlatformIO().Textures) {
        if (t->Status == ImTextureStatus_Destroyed) t->SetStatus(ImTextureStatus_WantCreate);
      }
    }
  }

  // Vsync as asked; true when it is on. On the window's surface the system's own vsync is used
  // when it has one, else each present waits for the display's next refresh.
  bool apply_vsync(bool on) {
    want_vsync = on;
    refresh_ns = on ? display_refresh_ns() : 0;
    next_refresh = 0;
    if (surface == nullptr) {
      if (!SDL_SetRenderVSync(renderer, on ? 1 : 0)) {
        warn_inline("SDL_SetRenderVSync", fmt::format("interval={} renderer={}", on ? 1 : 0, info.name));
      }
      int interval = 0;
      info.vsync = SDL_GetRenderVSync(renderer, &interval) && interval != 0;
      system_vsync = info.vsync;
      return info.vsync;
    }
    system_vsync = SDL_SetWindowSurfaceVSync(window, on ? 1 : SDL_WINDOW_SURFACE_VSYNC_DISABLED) && on;
    if (on && !system_vsync) {
      VLK_LOG_DEBUG("platform", "no vsync on the window's surface: presents wait {} us for the refresh", refresh_ns / 1000);
    }
    info.vsync = on;
    return on;
  }

  // The display's refresh time (a 60 Hz display's where it names no rate).
  std::uint64_t display_refresh_ns() const {
    const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(SDL_GetDisplayForWindow(window));
    const bool rate = mode != nullptr && mode->refresh_rate_numerator > 0 && mode->refresh_rate_denominator > 0;
    return rate ? std::uint64_t{1'000'000'000} * static_cast<std::uint64_t>(mode->refresh_rate_denominator) /
                      static_cast<std::uint64_t>(mode->refresh_rate_numerator)
                : 1'000'000'000 / 60;
  }

  // Waits for the next refresh of the display, one refresh time after the last one waited for
  // (late presents keep the schedule unless a whole refresh went by, as vsync would). Does
  // nothing without vsync.
  void wait_for_refresh() {
    if (refresh_ns == 0) return;
    ++refresh_waits;
    std::uint64_t now = refresh_clock.now();
    if (next_refresh != 0 && now < next_refresh) {
      refresh_clock.sleep(next_refresh - now);
      now = refresh_clock.now();
    }
    next_refresh = next_refresh == 0 ? now + refresh_ns : next_refresh + refresh_ns;
    if (next_refresh < now) next_refresh = now + refresh_ns;
  }

  // After a present that the system's vsync held up: the next refresh is one refresh time on.
  void refreshed_by_system() {
    if (refresh_ns == 0) return;
    ++refresh_waits;
    next_refresh = refresh_clock.now() + refresh_ns;
  }

  // The wait of a present that drew a frame: the system's vsync, or a wait for the refresh.
  void after_drawn_present() {
    if (system_vsync) {
      refreshed_by_system();
    } else {
      wait_for_refresh();
    }
  }

  float density() const {
    const float d = SDL_GetWindowPixelDensity(window);
    return d < 1.0F ? 1.0F : d;
  }

  void ensure_texture(Size size, bool smooth) {
    if (texture == nullptr || texture_size != size) {
      VLK_LOG_SCOPE("Window::ensure_texture", "size={}x{}", size.w, size.h);
      if (texture != nullptr) SDL_DestroyTexture(texture);
      texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, size.w, size.h);
      if (texture == nullptr) {
        texture_size = {};
        uploaded = nullptr;
        detail::throw_sdl_error("SDL_CreateTexture", fmt::format("RGBA32 streaming {}x{} renderer={} max={}", size.w,
                                                                 size.h, info.name, info.max_texture_size));
      }
      if (!SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_NONE)) warn_inline("SDL_SetTextureBlendMode", "none");
      texture_size = size;
      uploaded = nullptr;
      texture_smooth = !smooth;
      VLK_LOG_DEBUG("platform", "canvas texture {}x{} created", size.w, size.h);
    }
    if (smooth != texture_smooth) {
      if (!SDL_SetTextureScaleMode(texture, smooth ? SDL_SCALEMODE_LINEAR : SDL_SCALEMODE_NEAREST)) {
        warn_inline("SDL_SetTextureScaleMode", smooth ? "linear" : "nearest");
      }
      texture_smooth = smooth;
    }
  }

  // Calls `write` with the whole canvas, or, with `parts` set, with each of the plan's parts.
  template <class Write>
  static void for_each_part(const Rgba32Image& canvas, const PresentPlan& plan, bool parts, Write&& write) {
    if (!parts) {
      write(Rect{0, 0, canvas.size.w, canvas.size.h});
      return;
    }
    for (const Rect& part : plan.parts) write(part);
  }

  // Notes a part of the window drawn over the kept picture.
  void drawn_over_kept(const Rect& r) {
    drawn_parts.push_back(r);
    drawn_pixels += pixels_of(r);
  }

  // Whether the canvas can be written into a surface of this format (a 32-bit layout with 8-bit
  // channels); sets the channels' shifts.
  bool find_surface_shifts(SDL_PixelFormat format) {
    int bpp = 0;
    std::array<Uint32, 4> masks{};
    if (!SDL_GetMasksForPixelFormat(format, &bpp, &masks[0], &masks[1], &masks[2], &masks[3]) || bpp != 32 ||
        SDL_BYTESPERPIXEL(format) != 4) {
      return false;
    }
    for (std::size_t i = 0; i < masks.size(); ++i) {
      surface_shifts[i] = masks[i] == 0 ? -1 : std::countr_zero(masks[i]);
      if (masks[i] != 0 && masks[i] != (Uint32{0xFF} << surface_shifts[i])) return false;
    }
    return masks[0] != 0 && masks[1] != 0 && masks[2] != 0;
  }

  // Writes the canvas scaled `k` times into p.dest of the window's surface: whole, or with
  // `over_kept` set only the plan's parts, which are kept in `drawn_parts`. False when the
  // surface or the presentation does not allow it (the caller then draws through a texture).
  bool write_into_surface(const Rgba32Image& canvas, const render::Presentation& p, const std::vector<Rect>* dirty,
                          const PresentPlan& plan) {
    if (surface == nullptr || !surface_writable || !whole_number_scale(canvas.size, p)) return false;
    if (p.dest.x < 0 || p.dest.y < 0 || std::int64_t{p.dest.x} + p.dest.w > surface->w ||
        std::int64_t{p.dest.y} + p.dest.h > surface->h) {
      return false;
    }
    // The bars and the clearing queued before are drawn first, the pointer and ImGui after.
    if (!SDL_FlushRenderer(renderer)) warn_inline("SDL_FlushRenderer", "before the canvas");
    if (SDL_MUSTLOCK(surface) && !SDL_LockSurface(surface)) {
      detail::warn_sdl_error("SDL_LockSurface", "window surface");
      return false;
    }
    if (!over_kept) drawn_pixels = pixels_of(p.dest);
    for_each_part(canvas, plan, over_kept, [&](const Rect& part) {
      upload_pixels += pixels_of(part);
      const Rect to_part = window_part(p, part);
      auto* to = static_cast<std::uint8_t*>(surface->pixels) +
                 static_cast<std::size_t>(to_part.y) * static_cast<std::size_t>(surface->pitch) +
                 static_cast<std::size_t>(to_part.x) * 4;
      widen_part(canvas, part, p.scale, to, static_cast<std::size_t>(surface->pitch));
      if (over_kept) drawn_over_kept(to_part);
    });
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    written = dirty == nullptr ? nullptr : &canvas;
    return true;
  }

  // One part of the canvas, converted into the surface's format and widened `k` times across and
  // down, to `out` (the part's top-left window pixel) with rows `step` bytes apart.
  void widen_part(const Rgba32Image& canvas, const Rect& part, std::int32_t k, std::uint8_t* out, std::size_t step) const {
    const auto [rs, gs, bs, as] = surface_shifts;
    // The canvas's bytes read as one word: red in the lowest byte on this machine's byte order.
    const bool little = std::endian::native == std::endian::little;
    const bool swapped = little && rs == 16 && gs == 8 && bs == 0 && (as == 24 || as < 0);
    const auto width = static_cast<std::size_t>(part.w);
    const auto row_bytes = width * static_cast<std::size_t>(k) * 4;
    for (std::int32_t y = 0; y < part.h; ++y) {
      const std::uint8_t* src = canvas.bytes.data() + (static_cast<std::size_t>(part.y + y) * static_cast<std::size_t>(canvas.size.w) +
                                                       static_cast<std::size_t>(part.x)) * 4;
      if (swapped && k == 1) {
        swap_row(src, out, width);
      } else if (swapped && k == 2) {
        widen_twice_swapped(src, out, out + step, width);
      } else {
        // Rows of a surface start at 4-byte boundaries.
        auto* row = reinterpret_cast<std::uint32_t*>(out);
        for (std::size_t x = 0; x < width; ++x) {
          const std::uint8_t* c = src + x * 4;
          std::uint32_t v = (std::uint32_t{c[0]} << rs) | (std::uint32_t{c[1]} << gs) | (std::uint32_t{c[2]} << bs);
          if (as >= 0) v |= std::uint32_t{c[3]} << as;
          std::fill_n(row + x * static_cast<std::size_t>(k), k, v);
        }
        for (std::int32_t copy = 1; copy < k; ++copy) std::memcpy(out + static_cast<std::size_t>(copy) * step, out, row_bytes);
      }
      out += step * static_cast<std::size_t>(k);
    }
  }

  // Draws the canvas texture into p.dest: whole, or with `over_kept` set only the plan's parts
  // (each part of the texture to its place in p.dest), which are kept in `drawn_parts`.
  void draw_canvas(const Rgba32Image& canvas, const render::Presentation& p, const PresentPlan& plan) {
    if (!over_kept) {
      drawn_pixels = pixels_of(p.dest);
      const SDL_FRect dest = to_frect(p.dest);
      if (!SDL_RenderTexture(renderer, texture, nullptr, &dest)) {
        detail::warn_sdl_error("SDL_RenderTexture", fmt::format("dest {},{} {}x{}", p.dest.x, p.dest.y, p.dest.w, p.dest.h));
      }
      return;
    }
    for_each_part(canvas, plan, true, [&](const Rect& part) {
      const Rect to_part = window_part(p, part);
      const SDL_FRect src = to_frect(part);
      const SDL_FRect dest = to_frect(to_part);
      if (!SDL_RenderTexture(renderer, texture, &src, &dest)) {
        detail::warn_sdl_error("SDL_RenderTexture", fmt::format("part {},{} {}x{}", part.x, part.y, part.w, part.h));
      }
      drawn_over_kept(to_part);
    });
  }

  // Uploads the canvas (or the plan's parts, when the texture holds this image and a list of
  // changes came) as it is and lets the renderer scale it into p.dest.
  void present_uploaded(const Rgba32Image& canvas, const render::Presentation& p, const std::vector<Rect>* dirty,
                        const PresentPlan& plan) {
    const auto w = static_cast<std::size_t>(canvas.size.w);
    ensure_texture(canvas.size, p.smooth);
    const int pitch = canvas.size.w * 4;
    for_each_part(canvas, plan, uploaded == &canvas && dirty != nullptr, [&](const Rect& part) {
      upload_pixels += pixels_of(part);
      const SDL_Rect area = to_sdl(part);
      const std::uint8_t* src =
          canvas.bytes.data() + (static_cast<std::size_t>(part.y) * w + static_cast<std::size_t>(part.x)) * 4;
      if (!SDL_UpdateTexture(texture, &area, src, pitch)) {
        uploaded = nullptr;
        detail::throw_sdl_error("SDL_UpdateTexture", fmt::format("part {},{} {}x{} of {}x{}", part.x, part.y, part.w,
                                                                 part.h, canvas.size.w, canvas.size.h));
      }
    });
    uploaded = dirty == nullptr ? nullptr : &canvas;
    draw_canvas(canvas, p, plan);
  }

  void release_bars() {
    for (BarTexture& bar : bar_textures) {
      if (bar.texture != nullptr) SDL_DestroyTexture(bar.texture);
    }
    bar_textures.clear();
    backdrop_upload.forget();
  }

  bool draw_backdrop(const Rect& dest, std::int32_t out_w, std::int32_t out_h) {
    if (info.max_texture_size > 0 && info.max_texture_size < std::max(out_w, out_h)) return false;
    const std::vector<Rect> bars = render::bar_rects({out_w, out_h}, dest);
    if (backdrop == nullptr || backdrop->output() != Size{out_w, out_h} || backdrop->bars() != bars) return false;
    bool same = bar_textures.size() == bars.size();
    for (std::size_t i = 0; same && i < bars.size(); ++i) same = bar_textures[i].rect == bars[i];
    if (!same) {
      VLK_LOG_SCOPE("Window::draw_backdrop", "size={}x{} bars={}", out_w, out_h, bars.size());
      release_bars();
      for (const Rect& bar : bars) {
        SDL_Texture* t = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, bar.w, bar.h);
        if (t == nullptr) {
          detail::warn_sdl_error("SDL_CreateTexture", fmt::format("backdrop bar {}x{} renderer={} max={}", bar.w, bar.h,
                                                                  info.name, info.max_texture_size));
          release_bars();
          return false;
        }
        if (!SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE) || !SDL_SetTextureScaleMode(t, SDL_SCALEMODE_NEAREST)) {
          detail::warn_sdl_error("SDL_SetTexture*Mode", "backdrop");
        }
        bar_textures.push_back({t, bar});
      }
    }
    // Painted straight into the textures: no picture of the bars is kept besides them.
    const bool painted = backdrop_upload.refresh(backdrop_generation, [&] {
      for (const BarTexture& bar : bar_textures) {
        void* pixels = nullptr;
        int pitch = 0;
        if (!SDL_LockTexture(bar.texture, nullptr, &pixels, &pitch)) {
          detail::warn_sdl_error("SDL_LockTexture", fmt::format("backdrop {}x{}", out_w, out_h));
          return false;
        }
        backdrop->paint(bar.rect, static_cast<std::uint8_t*>(pixels), static_cast<std::size_t>(pitch));
        SDL_UnlockTexture(bar.texture);
      }
      return true;
    });
    if (!painted) return false;
    for (const BarTexture& bar : bar_textures) {
      const SDL_FRect area = to_frect(bar.rect);
      if (!SDL_RenderTexture(renderer, bar.texture, nullptr, &area)) {
        detail::warn_sdl_error("SDL_RenderTexture", "backdrop");
      }
    }
    return true;
  }

  void draw_pointer() {
    if (pointer == nullptr || !well_formed(*pointer)) return;
    if (pointer_texture == nullptr || pointer_size != pointer->size) {
      if (pointer_texture != nullptr) SDL_DestroyTexture(pointer_texture);
      pointer_texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC, pointer->size.w,
                                          pointer->size.h);
      pointer_upload.forget();
      if (pointer_texture == nullptr) {
        pointer_size = {};
        detail::warn_sdl_error("SDL_CreateTexture", fmt::format("pointer {}x{}", pointer->size.w, pointer->size.h));
        return;
      }
      pointer_size = pointer->size;
      if (!SDL_SetTextureBlendMode(pointer_texture, SDL_BLENDMODE_BLEND) ||
          !SDL_SetTextureScaleMode(pointer_texture, SDL_SCALEMODE_NEAREST)) {
        detail::warn_sdl_error("SDL_SetTexture*Mode", "pointer");
      }
    }
    const bool uploaded_now = pointer_upload.refresh(pointer_generation, [&] {
      if (SDL_UpdateTexture(pointer_texture, nullptr, pointer->bytes.data(), pointer->size.w * 4)) return true;
      detail::warn_sdl_error("SDL_UpdateTexture", "pointer");
      return false;
    });
    if (!uploaded_now) return;
    const Rect place{pointer_pos.x, pointer_pos.y, pointer->size.w, pointer->size.h};
    const SDL_FRect area = to_frect(place);
    if (!over_kept) {
      if (!SDL_RenderTexture(renderer, pointer_texture, nullptr, &area)) detail::warn_sdl_error("SDL_RenderTexture", "pointer");
      return;
    }
    // Over the kept window the pointer is drawn again only where a canvas part covered it.
    for (const Rect& part : drawn_parts) {
      if (render::intersect(part, place).empty()) continue;
      const SDL_Rect clip = to_sdl(part);
      if (!SDL_SetRenderClipRect(renderer, &clip) || !SDL_RenderTexture(renderer, pointer_texture, nullptr, &area)) {
        detail::warn_sdl_error("SDL_RenderTexture", "pointer over a changed part");
      }
    }
    if (!SDL_SetRenderClipRect(renderer, nullptr)) detail::warn_sdl_error("SDL_SetRenderClipRect", "none");
  }

  void set_icon(const Rgba32Image& icon) {
    const std::int64_t expected = icon.size.h < 0 ? 0 : std::int64_t{icon.size.w} * icon.size.h * 4;
    if (icon.size.w <= 0 || icon.size.h <= 0 || static_cast<std::int64_t>(icon.bytes.size()) != expected) {
      VLK_LOG_WARN("platform", "window icon ignored: {}x{} with {} bytes (expected {})", icon.size.w, icon.size.h,
                   icon.bytes.size(), expected);
      return;
    }
    SDL_Surface* picture = SDL_CreateSurface(icon.size.w, icon.size.h, SDL_PIXELFORMAT_RGBA32);
    if (picture == nullptr) {
      detail::warn_sdl_error("SDL_CreateSurface", fmt::format("icon {}x{}", icon.size.w, icon.size.h));
      return;
    }
    const auto row = static_cast<std::size_t>(icon.size.w) * 4;
    for (std::int32_t y = 0; y < icon.size.h; ++y) {
      std::memcpy(static_cast<std::uint8_t*>(picture->pixels) + static_cast<std::size_t>(y) * static_cast<std::size_t>(picture->pitch),
                  icon.bytes.data() + static_cast<std::size_t>(y) * row, row);
    }
    if (!SDL_SetWindowIcon(window, picture)) {
      VLK_LOG_DEBUG("platform", "no window icon ({}x{}): {}", icon.size.w, icon.size.h, sdl_error_text());
    }
    SDL_DestroySurface(picture);
  }

  // Shows the surface: the parts drawn over the kept picture, or all of it.
  void show_surface() {
    if (!SDL_FlushRenderer(renderer)) warn_inline("SDL_FlushRenderer", "present");
    std::vector<SDL_Rect> rects;
    if (over_kept) {
      rects.reserve(drawn_parts.size());
      for (const Rect& r : drawn_parts) rects.push_back(to_sdl(r));
    }
    const bool ok = !over_kept ? SDL_UpdateWindowSurface(window)
                    : rects.empty() ? true
                                    : SDL_UpdateWindowSurfaceRects(window, rects.data(), static_cast<int>(rects.size()));
    if (!ok) {
      // Most likely the window was resized since the surface was made.
      detail::warn_sdl_error("SDL_UpdateWindowSurface", fmt::format("{} parts", rects.size()));
      surface_stale = true;
      shown.reset();
    }
  }

  void grab_frame() {
    auto callback = std::move(grab);
    grab = nullptr;
    SDL_Surface* read = SDL_RenderReadPixels(renderer, nullptr);
    if (read == nullptr) {
      detail::warn_sdl_error("SDL_RenderReadPixels", info.name);
      return;
    }
    SDL_Surface* rgba = SDL_ConvertSurface(read, SDL_PIXELFORMAT_RGBA32);
    SDL_DestroySurface(read);
    if (rgba == nullptr) return;
    Rgba32Image image;
    image.size = {rgba->w, rgba->h};
    image.pitch = rgba->w * 4;
    const auto row = static_cast<std::size_t>(rgba->w) * 4;
    image.bytes.resize(row * static_cast<std::size_t>(rgba->h));
    for (int y = 0; y < rgba->h; ++y) {
      std::memcpy(image.bytes.data() + static_cast<std::size_t>(y) * row,
                  static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * static_cast<std::size_t>(rgba->pitch),
                  row);
    }
    SDL_DestroySurface(rgba);
    callback(image);
  }
};

namespace {

// ImGui's SDL backend takes the pointer, while the window has the keyboard focus and no button is
// held, as the display's pointer position less SDL_GetWindowPosition. SDL's window position is only
// as true as the window system's reports: on X without a window manager SDL misses the window's
// first move to 0,0 (it passes over a ConfigureNotify at the place of the last one, and that place
// starts at 0,0), so after such a move, or after fullscreen and back, every pointer position is off
// by where SDL still believes the window to be. The window's own pointer events are in the window's
// coordinates whatever the window manager, and SDL keeps the last of them: queued after the
// backend's, that position is the one ImGui uses, and no position while the pointer is elsewhere
// with no button held.
void pointer_in_window_coordinates(SDL_Window* window) {
  ImGuiIO& io = ImGui::GetIO();
  float x = 0.0F;
  float y = 0.0F;
  const SDL_MouseButtonFlags buttons = SDL_GetMouseState(&x, &y);
  if (SDL_GetMouseFocus() == window)
    io.AddMousePosEvent(x, y);
  else if (buttons == 0)
    io.AddMousePosEvent(-FLT_MAX, -FLT_MAX);
}

}  // namespace

Window::Window(const WindowOptions& options) : impl_(std::make_unique<Impl>()) {
  VLK_LOG_SCOPE("Window::Window", "title={} size={}x{} fullscreen={} vsync={}", log::untrusted(options.title, 256),
                options.size.w, options.size.h, options.fullscreen, options.vsync);
  Impl& m = *impl_;
  Size size = options.size;
  if (size.w < 1 || size.h < 1) {
    SDL_Rect usable{};
    const SDL_DisplayID display = SDL_GetPrimaryDisplay();
    if (display != 0 && SDL_GetDisplayUsableBounds(display, &usable) && usable.w > 0 && usable.h > 0) {
      size = automatic_window_size(Size{usable.w, usable.h});
    } else {
      size = automatic_window_size(std::nullopt);
      VLK_LOG_DEBUG("platform", "no usable display bounds ({}); window size {}x{}", sdl_error_text(), size.w, size.h);
    }
  }
  // The window shows once its renderer stands: making the renderer (or the software renderer's
  // window surface) can make SDL replace the window with one fit for OpenGL, and a window shown
  // before that would appear, vanish with whatever input went to it, and appear again.
  SDL_WindowFlags flags = SDL_WINDOW_HIGH_PIXEL_DENSITY | SDL_WINDOW_HIDDEN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
  m.window = SDL_CreateWindow(options.title.c_str(), size.w, size.h, flags);
  if (m.window == nullptr) {
    detail::throw_sdl_error("SDL_CreateWindow", fmt::format("title='{}' size={}x{} flags=0x{:x}",
                                                            log::untrusted(options.title, 256), size.w, size.h, flags));
  }
  if (!options.icon.bytes.empty()) m.set_icon(options.icon);
  m.renderer = SDL_CreateRenderer(m.window, nullptr);
  if (m.renderer == nullptr) {
    const std::string hint = text_or(SDL_GetHint(SDL_HINT_RENDER_DRIVER), "(auto)");
    m.destroy();
    detail::throw_sdl_error("SDL_CreateRenderer", fmt::format("window={}x{} SDL_RENDER_DRIVER={}", size.w, size.h,
                                                              log::untrusted(hint, 256)));
  }
  m.info.name = text_or(SDL_GetRendererName(m.renderer), "?");
  if (m.info.name == "software") {
    try {
      m.open_surface_renderer();
    } catch (const PlatformError&) {
      m.destroy();
      throw;
    }
  }
  m.info.max_texture_size = static_cast<std::int32_t>(
      SDL_GetNumberProperty(SDL_GetRendererProperties(m.renderer), SDL_PROP_RENDERER_MAX_TEXTURE_SIZE_NUMBER, 0));
  set_vsync(options.vsync);
  if (options.imgui) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    m.imgui_context = true;
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.IniFilename = nullptr;
    ImGui::StyleColorsDark();
    m.base_style = ImGui::GetStyle();
    const float scale = SDL_GetWindowDisplayScale(m.window);
    set_ui_scale(scale > 0.0F ? scale : 1.0F);
    if (!ImGui_ImplSDL3_InitForSDLRenderer(m.window, m.renderer)) {
      m.destroy();
      detail::throw_sdl_error("ImGui_ImplSDL3_InitForSDLRenderer", fmt::format("renderer={}", m.info.name));
    }
    m.imgui_platform = true;
    if (!ImGui_ImplSDLRenderer3_Init(m.renderer)) {
      m.destroy();
      detail::throw_sdl_error("ImGui_ImplSDLRenderer3_Init", fmt::format("renderer={}", m.info.name));
    }
    m.imgui_renderer = true;
    m.imgui = true;
  }
  if (!SDL_ShowWindow(m.window)) warn_inline("SDL_ShowWindow", m.info.name);
  const Size pixels = pixel_size();
  VLK_LOG_INFO("platform",
               "window {}x{} points, {}x{} pixels (density {:.2f}, display scale {:.2f}), renderer '{}' (max texture {}, "
               "vsync {}), imgui {}",
               size.w, size.h, pixels.w, pixels.h, pixel_density(), display_scale(), m.info.name,
               m.info.max_texture_size, on_off(m.info.vsync), options.imgui ? IMGUI_VERSION : "off");
}

Window::~Window() = default;

std::optional<Event> Window::poll_event() {
  Impl& m = *impl_;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (m.imgui) ImGui_ImplSDL3_ProcessEvent(&e);
    switch (e.type) {
      case SDL_EVENT_WINDOW_EXPOSED:
      case SDL_EVENT_WINDOW_SHOWN:
      case SDL_EVENT_WINDOW_RESTORED:
      case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
      case SDL_EVENT_WINDOW_DISPLAY_CHANGED:
      case SDL_EVENT_RENDER_TARGETS_RESET:
      case SDL_EVENT_RENDER_DEVICE_RESET: m.shown.reset(); break;
      default: break;
    }
    if (e.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED) {
      if (m.surface != nullptr) m.surface_stale = true;
      m.whole_presents_due = kWholePresentsAfterResize;
    }
    float d = SDL_GetWindowPixelDensity(m.window);
    if (!(d > 0.0F)) d = 1.0F;
    switch (e.type) {
      case SDL_EVENT_QUIT: return QuitEvent{false};
      case SDL_EVENT_WINDOW_CLOSE_REQUESTED: return QuitEvent{true};
      case SDL_EVENT_KEY_DOWN:
      case SDL_EVENT_KEY_UP:
        return KeyEvent{e.key.down, e.key.repeat, static_cast<Scancode>(e.key.scancode), static_cast<Keycode>(e.key.key),
                        program_mods(e.key.mod)};
      case SDL_EVENT_TEXT_INPUT: return TextInputEvent{e.text.text != nullptr ? std::string(e.text.text) : std::string()};
      case SDL_EVENT_MOUSE_MOTION: {
        const float k = SDL_GetWindowRelativeMouseMode(m.window) ? 1.0F : d;
        return MouseMotionEvent{e.motion.x * d, e.motion.y * d, e.motion.xrel * k, e.motion.yrel * k};
      }
      case SDL_EVENT_MOUSE_BUTTON_DOWN:
      case SDL_EVENT_MOUSE_BUTTON_UP:
        if (e.button.button < 1 || e.button.button > 5) continue;
        return MouseButtonEvent{e.button.down, static_cast<MouseButton>(e.button.button), e.button.clicks,
                                e.button.x * d, e.button.y * d};
      case SDL_EVENT_MOUSE_WHEEL: {
        const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0F : 1.0F;
        return MouseWheelEvent{e.wheel.x * sign, e.wheel.y * sign, e.wheel.mouse_x * d, e.wheel.mouse_y * d};
      }
      case SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED:
        return WindowEvent{WindowEvent::Kind::resized, e.window.data1, e.window.data2};
      case SDL_EVENT_WINDOW_MINIMIZED: return WindowEvent{WindowEvent::Kind::minimized, 0, 0};
      case SDL_EVENT_WINDOW_RESTORED: return WindowEvent{WindowEvent::Kind::restored, 0, 0};
      case SDL_EVENT_WINDOW_MOUSE_ENTER: return WindowEvent{WindowEvent::Kind::mouse_entered, 0, 0};
      case SDL_EVENT_WINDOW_MOUSE_LEAVE: return WindowEvent{WindowEvent::Kind::mouse_left, 0, 0};
      case SDL_EVENT_WINDOW_FOCUS_GAINED: return WindowEvent{WindowEvent::Kind::focus_gained, 0, 0};
      case SDL_EVENT_WINDOW_FOCUS_LOST: return WindowEvent{WindowEvent::Kind::focus_lost, 0, 0};
      default: continue;
    }
  }
  return std::nullopt;
}

Size Window::pixel_size() const {
  int w = 0;
  int h = 0;
  // On the window's surface the renderer's output keeps the old size until the next present.
  if (impl_->surface != nullptr) {
    if (SDL_GetWindowSizeInPixels(impl_->window, &w, &h)) return {w, h};
    warn_inline("SDL_GetWindowSizeInPixels", impl_->info.name);
    return {};
  }
  if (!SDL_GetCurrentRenderOutputSize(impl_->renderer, &w, &h)) {
    warn_inline("SDL_GetCurrentRenderOutputSize", impl_->info.name);
    return {};
  }
  return {w, h};
}

Size Window::size() const {
  int w = 0;
  int h = 0;
  if (!SDL_GetWindowSize(impl_->window, &w, &h)) {
    warn_inline("SDL_GetWindowSize", "");
    return {};
  }
  return {w, h};
}

float Window::pixel_density() const {
  const float d = SDL_GetWindowPixelDensity(impl_->window);
  return d > 0.0F ? d : 1.0F;
}

float Window::display_scale() const {
  const float s = SDL_GetWindowDisplayScale(impl_->window);
  return s > 0.0F ? s : 1.0F;
}

int Window::display_height_px() const {
  const SDL_DisplayID display = SDL_GetDisplayForWindow(impl_->window);
  if (display == 0) return 0;
  const SDL_DisplayMode* mode = SDL_GetDesktopDisplayMode(display);
  if (mode == nullptr || mode->h <= 0) return 0;
  return mode->pixel_density >= 1.0F ? round_to_int(mode->h * static_cast<double>(mode->pixel_density)) : mode->h;
}

Size Window::usable_display_size() const {
  const SDL_DisplayID display = SDL_GetDisplayForWindow(impl_->window);
  SDL_Rect usable{};
  if (display == 0 || !SDL_GetDisplayUsableBounds(display, &usable) || usable.w <= 0 || usable.h <= 0) return {};
  const double d = impl_->density();
  return {round_to_int(usable.w * d), round_to_int(usable.h * d)};
}

std::vector<Size> Window::fullscreen_modes() const {
  const SDL_DisplayID display = SDL_GetDisplayForWindow(impl_->window);
  int count = 0;
  SDL_DisplayMode** modes = display != 0 ? SDL_GetFullscreenDisplayModes(display, &count) : nullptr;
  std::vector<DisplayModeSize> list;
  for (int i = 0; modes != nullptr && i < count; ++i) {
    list.push_back({modes[i]->w, modes[i]->h, modes[i]->pixel_density});
  }
  SDL_free(static_cast<void*>(modes));
  if (list.empty()) {
    VLK_LOG_DEBUG("platform", "no fullscreen display modes: {}", sdl_error_text());
    return {};
  }
  return fullscreen_mode_sizes(list);
}

bool Window::set_relative_mouse(bool on) {
  if (!SDL_SetWindowRelativeMouseMode(impl_->window, on)) {
    warn_inline("SDL_SetWindowRelativeMouseMode", on_off(on));
    return false;
  }
  VLK_LOG_DEBUG("platform", "relative mouse mode {}", on_off(on));
  return true;
}

bool Window::relative_mouse() const { return SDL_GetWindowRelativeMouseMode(impl_->window); }

bool Window::set_mouse_grab(bool on) {
  if (!SDL_SetWindowMouseGrab(impl_->window, on)) {
    warn_inline("SDL_SetWindowMouseGrab", on_off(on));
    return false;
  }
  VLK_LOG_DEBUG("platform", "mouse grab {}", on_off(on));
  return true;
}

void Window::set_system_cursor_visible(bool visible) {
  impl_->cursor_hidden = !visible;
  if (SDL_CursorVisible() == visible) return;
  if (visible ? !SDL_ShowCursor() : !SDL_HideCursor()) warn_inline(visible ? "SDL_ShowCursor" : "SDL_HideCursor", "");
}

void Window::set_fullscreen(bool on) {
  if (!SDL_SetWindowFullscreen(impl_->window, on)) warn_inline("SDL_SetWindowFullscreen", on_off(on));
}

bool Window::fullscreen() const { return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_FULLSCREEN) != 0; }

bool Window::sync() {
  if (SDL_SyncWindow(impl_->window)) return true;
  VLK_LOG_DEBUG("platform", "the window system has not carried out the window's changes yet");
  return false;
}

bool Window::set_fullscreen_mode(Size pixels) {
  if (pixels.w < 1 || pixels.h < 1) {
    if (SDL_SetWindowFullscreenMode(impl_->window, nullptr)) return true;
    warn_inline("SDL_SetWindowFullscreenMode", "desktop");
    return false;
  }
  const SDL_DisplayID display = SDL_GetDisplayForWindow(impl_->window);
  SDL_DisplayMode mode{};
  if (display != 0 && SDL_GetClosestFullscreenDisplayMode(display, pixels.w, pixels.h, 0.0F, true, &mode)) {
    if (SDL_SetWindowFullscreenMode(impl_->window, &mode)) {
      VLK_LOG_INFO("platform", "fullscreen display mode {}x{} (density {:.2f}, {:.0f} Hz) for {}x{}", mode.w, mode.h,
                   mode.pixel_density, mode.refresh_rate, pixels.w, pixels.h);
      return true;
    }
    detail::warn_sdl_error("SDL_SetWindowFullscreenMode", fmt::format("{}x{}", mode.w, mode.h));
    return false;
  }
  detail::warn_sdl_error("SDL_GetClosestFullscreenDisplayMode", fmt::format("{}x{}", pixels.w, pixels.h));
  (void)SDL_SetWindowFullscreenMode(impl_->window, nullptr);
  return false;
}

void Window::set_pixel_size(Size pixels) {
  if (pixels.w < 1 || pixels.h < 1) return;
  const double d = impl_->density();
  const Size points{round_to_int(pixels.w / d), round_to_int(pixels.h / d)};
  if (!SDL_SetWindowSize(impl_->window, points.w, points.h)) {
    warn_inline("SDL_SetWindowSize", fmt::format("{}x{}", points.w, points.h));
    return;
  }
  if (!SDL_SetWindowPosition(impl_->window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED)) {
    detail::warn_sdl_error("SDL_SetWindowPosition", "centred");
  }
  VLK_LOG_INFO("platform", "window size {}x{} points for {}x{} pixels", points.w, points.h, pixels.w, pixels.h);
}

void Window::set_title(std::string_view title) {
  const std::string copy(title);
  if (!SDL_SetWindowTitle(impl_->window, copy.c_str())) warn_inline("SDL_SetWindowTitle", log::untrusted(copy, 256));
}

void Window::set_text_input(bool on) {
  const bool ok = on ? SDL_StartTextInput(impl_->window) : SDL_StopTextInput(impl_->window);
  if (!ok) warn_inline(on ? "SDL_StartTextInput" : "SDL_StopTextInput", "");
}

bool Window::set_vsync(bool on) { return impl_->apply_vsync(on) == on; }

const RendererInfo& Window::renderer_info() const { return impl_->info; }

void* Window::native_handle() const { return impl_->window; }

void Window::begin_ui_frame() {
  Impl& m = *impl_;
  if (!m.imgui) return;
  ImGui_ImplSDLRenderer3_NewFrame();
  ImGui_ImplSDL3_NewFrame();
  pointer_in_window_coordinates(m.window);
  if (m.cursor_hidden && SDL_CursorVisible() && !SDL_HideCursor()) {
    detail::warn_sdl_error("SDL_HideCursor", "after the ImGui frame start");
  }
  ImGui::NewFrame();
  m.imgui_frame = true;
}

bool Window::ui_wants_mouse() const { return impl_->imgui && ImGui::GetIO().WantCaptureMouse; }

bool Window::ui_wants_keyboard() const { return impl_->imgui && ImGui::GetIO().WantCaptureKeyboard; }

void Window::set_ui_scale(float scale) {
  Impl& m = *impl_;
  if (!m.imgui_context) return;
  const float k = std::clamp(scale, 0.5F, 4.0F);
  ImGuiStyle& style = ImGui::GetStyle();
  style = m.base_style;
  style.ScaleAllSizes(k);
  style.FontScaleDpi = k;
  m.ui_scale = k;
  VLK_LOG_DEBUG("platform", "ImGui scale {:.2f}", k);
}

float Window::ui_scale() const { return impl_->ui_scale; }

void Window::present(const Rgba32Image& canvas, const render::Presentation& p, const std::vector<Rect>* dirty) {
  Impl& m = *impl_;
  const bool drawable = canvas.size.w > 0 && canvas.size.h > 0 && p.dest.w > 0 && p.dest.h > 0;
  // Before anything else: a malformed canvas is refused even when it is the one already shown.
  if (drawable && !well_formed(canvas)) {
    VLK_LOG_ERROR("platform", "canvas {}x{} has {} bytes, expected {}", canvas.size.w, canvas.size.h,
                  canvas.bytes.size(), std::uint64_t{static_cast<std::uint32_t>(canvas.size.w)} *
                                           static_cast<std::uint32_t>(canvas.size.h) * 4);
    throw PlatformError("present", "", "canvas byte count does not match its size");
  }
  if (m.surface_outdated()) {
    m.renew_surface();
    m.whole_presents_due = kWholePresentsAfterResize;
  }
  if (m.whole_presents_due > 0) m.shown.reset();
  m.upload_pixels = 0;
  m.drawn = false;
  m.over_kept = false;
  m.drawn_pixels = 0;
  int out_w = 0;
  int out_h = 0;
  const bool known_output = SDL_GetCurrentRenderOutputSize(m.renderer, &out_w, &out_h);
  std::optional<std::uint64_t> ui = ui_digest(nullptr);
  if (m.imgui_frame) {
    ImGui::Render();
    ui = ui_digest(ImGui::GetDrawData());
  }
  FrameRequest request{ShownFrame{&canvas, canvas.size, p, {out_w, out_h}, m.backdrop, m.backdrop_generation,
                                  m.pointer, m.pointer_generation, m.pointer_pos, ui.value_or(0)},
                       dirty,
                       known_output,
                       ui.has_value(),
                       !m.imgui_frame || ImGui::GetDrawData()->TotalVtxCount == 0,
                       m.uploaded == &canvas || m.written == &canvas,
                       m.surface != nullptr,
                       static_cast<bool>(m.grab)};
  const PresentPlan plan = plan_present(m.shown, request);
  if (plan.redraw == Redraw::none) {
    m.imgui_frame = false;
    if (m.grab) m.grab_frame();
    // No present, so no vsync of the system's: the refresh is waited for here.
    m.wait_for_refresh();
    return;
  }
  m.over_kept = plan.redraw == Redraw::parts;
  m.drawn_parts.clear();
  m.shown.reset();
  const bool covers = drawable && known_output && p.dest.x <= 0 && p.dest.y <= 0 &&
                      std::int64_t{p.dest.x} + p.dest.w >= out_w && std::int64_t{p.dest.y} + p.dest.h >= out_h;
  if (!covers && !m.over_kept) {
    const bool backdrop_drawn = drawable && out_w > 0 && m.draw_backdrop(p.dest, out_w, out_h);
    if (!backdrop_drawn) {
      if (!SDL_SetRenderDrawColor(m.renderer, 0, 0, 0, 255) || !SDL_RenderClear(m.renderer)) {
        warn_inline("SDL_RenderClear", m.info.name);
      }
    }
  }
  if (drawable) {
    if (m.write_into_surface(canvas, p, dirty, plan)) {
      m.uploaded = nullptr;
    } else {
      m.written = nullptr;
      m.present_uploaded(canvas, p, dirty, plan);
    }
  }
  m.draw_pointer();
  if (m.imgui_frame) {
    const ImVec2 scale = ImGui::GetIO().DisplayFramebufferScale;
    SDL_SetRenderScale(m.renderer, scale.x, scale.y);
    ImGui_ImplSDLRenderer3_RenderDrawData(ImGui::GetDrawData(), m.renderer);
    SDL_SetRenderScale(m.renderer, 1.0F, 1.0F);
    // Textures that waited for an update (the font's, after a new renderer) are made now.
    if (!ui) {
      ui = ui_digest(ImGui::GetDrawData());
      request.frame.ui = ui.value_or(0);
    }
    m.imgui_frame = false;
  }
  if (m.grab) m.grab_frame();
  if (m.surface != nullptr) {
    m.show_surface();
  } else if (!SDL_RenderPresent(m.renderer)) {
    detail::warn_sdl_error("SDL_RenderPresent", m.info.name);
  }
  m.after_drawn_present();
  m.drawn = true;
  if (m.whole_presents_due > 0) --m.whole_presents_due;
  if (known_output && ui) m.shown = request.frame;
}

bool Window::last_present_drawn() const { return impl_->drawn; }

std::uint64_t Window::refresh_waits() const { return impl_->refresh_waits; }

std::uint64_t Window::last_drawn_pixels() const { return impl_->drawn_pixels; }

std::uint64_t Window::last_upload_pixels() const { return impl_->upload_pixels; }

void Window::set_backdrop(const render::Backdrop* backdrop, std::uint64_t generation) {
  Impl& m = *impl_;
  m.backdrop = backdrop;
  m.backdrop_generation = generation;
  if (backdrop == nullptr) {
    if (!m.bar_textures.empty()) VLK_LOG_DEBUG("platform", "backdrop textures released");
    m.release_bars();
  }
}

void Window::set_pointer_overlay(const Rgba32Image* sprite, std::uint64_t generation, Point pos) {
  Impl& m = *impl_;
  m.pointer = sprite;
  m.pointer_generation = generation;
  m.pointer_pos = pos;
  if (sprite == nullptr) {
    if (m.pointer_texture != nullptr) SDL_DestroyTexture(m.pointer_texture);
    m.pointer_texture = nullptr;
    m.pointer_size = {};
    m.pointer_upload.forget();
  }
}

void Window::grab_next_frame(std::function<void(const Rgba32Image&)> callback) { impl_->grab = std::move(callback); }

void Window::set_refresh_clock(PacerClock clock) {
  Impl& m = *impl_;
  m.refresh_clock = std::move(clock);
  m.next_refresh = 0;
}

}  // namespace vlk::platform
