// The game application in a real platform window, driven line by line from standard input: the
// application of the test kit with the fixture game's map, or with `--data <folder>` over an
// imported data folder (its window table, fonts, message tables, pictures, palettes, program-file
// tables and maps); its canvas presented through the frame's palettes, and input taken from the
// window's events (pointer positions through `window_to_canvas`, keys through the viewer's key
// translation), as the program shell does. With `--renderer` the fixture game's map is drawn by a
// map renderer over the render kit's graphics (as the program draws it) instead of one colour, and
// the map list holds the sim kit's open station site after the fixture map.
// `--hd` adds HD mode on top of that: a 1280x960 window presenting the 640x480 canvas at scale 2,
// HD sprites at scale 2 made from the render kit's sprites (each pixel split into a checker of its
// index and the next one), and every frame composed and flattened by the HD composer and the flat
// image presented, as the program shell does in HD mode. With `--clip NAME=FILE` (repeatable) the
// sound library holds those clips and the sound board plays through the platform's audio device,
// as chosen by SDL_AUDIO_DRIVER.
//
// Prints "window <X11 id or 0> <w>x<h>" once the window shows, then reads commands:
//   frames N      runs N frames of 16667 us, presenting each
//   click X Y     a left click at window pixel (X, Y), pushed as platform events
//   move X Y      the pointer to window pixel (X, Y), pushed as a platform event
//   down X Y      the left button pressed at window pixel (X, Y), pushed as platform events
//   up X Y        the left button released at window pixel (X, Y), pushed as platform events
//   key NAME      a key press and release (an SDL key name), pushed as platform events
//   wheel X Y DY  a wheel turn of DY notches (up positive) at window pixel (X, Y), pushed as
//                 platform events
//   where CODE    prints "at X Y": the window pixel in the middle of the System menu item CODE
//                 of the open menu, of the box CODE (1000 on) of the open list window or of the
//                 open program-drawn window's button CODE, or on the map screen of the first box
//                 that answers CODE in the open game windows' and the screen's hit tables
//   mapcentre     prints "at X Y": the window pixel in the middle of the main map view
//   speed N       sets the game speed (0..80)
//   press CODE    hands the event code to the application, as the shell's --press does
//   title         the running game ends to the title screen, as the quit window's main-menu row does
//   office        the running game's clock set to 10 o'clock of a working day: business hours, in
//                 which the bank and the stock exchange open
//   site          a building site in the running game, as the in-process tool tests lay it: open
//                 ground at level 3 on the cells (70..130, 70..130), money to build, and the main
//                 view centred on (100, 100)
//   station       on a game of the station site map: a large station built by the station tool,
//                 the main view centred on one of its platform cells; prints "at X Y", the window
//                 pixel of that cell
//   state         prints "state screen=<title|map> ticks=<n> top=<window or -> views=<n> speed=<n>
//                 zoom=<main view's zoom>/<magnification>
//                 date=<yyy-mm-dd or -> note=<the quick note with _ for blanks, or ->
//                 journal=<commands issued> last=<the last command's name@tick, or ->
//                 ghost=<style of the ghost the open map tool plans, "/painted" once drawn, or ->
//                 replay=<paused|playing or ->"; the top window is "help" while the help window is open
//   drain         waits until the effects channel has handed its samples to the device and, with
//                 the disk driver, four more writes reached its output file; prints "drained N"
//                 with the samples still queued
//   saves         prints "saves <folder>": the user folder's saves
//   settings      prints "settings <file>": the settings file, written back at every settings change
//   save N        saves the running game into player slot N and waits for the write; prints "ok" or
//                 "error: not saved"
//   written       waits until the saves handed to the writer are written and reported; prints "ok"
//   grab FILE     writes the next presented frame as a PNG and prints "grabbed"
//   flat FILE     (--hd) writes the composer's flat image of the last frame as a PNG and prints
//                 "flat <w>x<h> map=<0|1> hd_pixels=<n>"
//   quit          ends the probe
// Between commands the window keeps presenting the last frame and its events are handed over,
// so that an outside tool (xdotool) can click; they take effect in the next "frames".
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <variant>

#include <vlk/app/app_fixtures.hpp>
#include <vlk/app/gamedata/art_source.hpp>
#include <vlk/app/gamedata/game_data.hpp>
#include <vlk/app/hd_composer.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/tools/map_tool.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/formats/png.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/render/map_renderer.hpp>
#include <vlk/render/presentation.hpp>
#include <vlk/sim/simulation.hpp>
#include <vlk/sim/transport_fixtures.hpp>
#include <vlk/ui/hit.hpp>
#include <vlk/viewer/asset_cache.hpp>
#include <vlk/viewer/data_set.hpp>
#include <vlk/viewer/game_ui.hpp>
#include <vlk/viewer/keys.hpp>
#include <vlk/world/exe_tables.hpp>

#include "../game/game_kit.hpp"
#include "audio/platform_sink.hpp"
#include "audio_drain.hpp"

// The X11 client libraries that SDL loads at run time keep a few small allocations until exit that
// LeakSanitizer cannot attribute to a module, so leak checking is off in this probe.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

using vlk::app::GameApp;

// What the application reads of an imported data folder; throws when the folder holds no
// usable game.
struct DataKit {
  explicit DataKit(const std::filesystem::path& root)
      : data(vlk::viewer::DataSet::scan(root)),
        game(vlk::app::discover_game_data(data)),
        ui(data),
        dial(vlk::viewer::load_messages(vlk::viewer::need_file(data, "DIALH.TXT"))),
        pname(vlk::viewer::load_messages(vlk::viewer::need_file(data, "PNAME.TXT"))),
        tables(vlk::world::read_exe_tables(vlk::formats::FileSource(game.exe))) {}

  // A bank of a palette file of the data; null when the file or the bank is missing.
  const vlk::formats::Palette* palette(std::string_view file, std::int32_t bank) {
    auto it = cols.find(file);
    if (it == cols.end()) {
      std::unique_ptr<vlk::formats::ColBanks> banks;
      if (const vlk::viewer::AssetFile* found = data.find(file)) {
        try {
          banks = std::make_unique<vlk::formats::ColBanks>(vlk::formats::read_col(vlk::formats::FileSource(found->path)));
        } catch (const std::exception& e) {
          std::fprintf(stderr, "palette %.*s: %s\n", static_cast<int>(file.size()), file.data(), e.what());
        }
      }
      it = cols.emplace(std::string(file), std::move(banks)).first;
    }
    if (!it->second || bank < 0 || static_cast<std::size_t>(bank) >= it->second->bank_count()) return nullptr;
    return &it->second->bank(static_cast<std::size_t>(bank));
  }

  void apply(vlk::app::AppResources& r, vlk::app::AppConfig& c) {
    r.ui = {&ui.fmt, ui.fonts, &dial, &pname, &ui.pictures, nullptr};
    r.tables = &tables;
    r.palettes = [this](std::string_view file, std::int32_t bank) { return palette(file, bank); };
    c.maps = game.maps;
    c.edition_language = game.language;
  }

  vlk::viewer::DataSet data;
  vlk::app::GameData game;
  vlk::viewer::GameUiData ui;
  vlk::formats::MessageTable dial;
  vlk::formats::MessageTable pname;
  vlk::world::GameTables tables;
  std::map<std::string, std::unique_ptr<vlk::formats::ColBanks>, std::less<>> cols;
};

// The program's kind of map painter: a map renderer over the render kit's graphics, offered for
// recording.
class KitPainter final : public vlk::app::MapPainter {
 public:
  void draw(vlk::render::Framebuffer8& fb, const vlk::world::MapData& map,
            const vlk::render::MapViewport& view) override {
    renderer_.draw(fb, map, view, {});
  }
  void set_hd(vlk::render::HdCanvas* canvas, const vlk::render::HdSpriteSet* sprites) override {
    renderer_.set_hd(canvas, sprites);
  }
  vlk::render::MapRenderer* map_renderer() override { return &renderer_; }

 private:
  vlk::render::MapGraphics graphics_ = vlk::render::fixtures::map_graphics();
  vlk::render::MapRenderer renderer_{graphics_, vlk::render::fixtures::render_tables()};
};

// HD sprites at scale 2 for every sprite of the render kit: each pixel of the original becomes a
// 2x2 checker of its index and the next one, so that the HD map differs from the enlarged
// original. No HD pictures.
class KitHdArt final : public vlk::app::ArtSource {
 public:
  KitHdArt() {
    set_.scale = 2;
    set_.reference = &reference_;
    for (unsigned id = 0; id < 512; ++id) {
      const vlk::formats::Sprite sprite = vlk::render::fixtures::sprite(id);
      vlk::formats::HdImage hd;
      hd.scale = 2;
      hd.width = sprite.image.width * 2;
      hd.height = sprite.image.height * 2;
      hd.indices.resize(static_cast<std::size_t>(hd.width) * hd.height);
      for (std::uint32_t y = 0; y < hd.height; ++y) {
        for (std::uint32_t x = 0; x < hd.width; ++x) {
          const std::uint8_t v = sprite.image.pixels[(y / 2) * sprite.image.width + x / 2];
          const bool other = ((x + y) & 1u) != 0 && v != 0 && v != 255;
          hd.indices[y * hd.width + x] = other ? static_cast<std::uint8_t>(v + 1) : v;
        }
      }
      set_.sprites.push_back(std::move(hd));
    }
  }
  void apply_mods(const vlk::app::GameMods*) override {}
  std::uint64_t generation() const override { return 1; }
  std::vector<std::int32_t> sprite_scales() const override { return {2}; }
  std::vector<std::int32_t> picture_scales() const override { return {}; }
  const vlk::render::HdSpriteSet* hd_sprites(std::int32_t scale) override { return scale == 2 ? &set_ : nullptr; }
  HdPicture hd_picture(const vlk::formats::IndexedImage*, std::int32_t) override { return {}; }

 private:
  vlk::formats::Palette reference_ = vlk::render::fixtures::palette();
  vlk::render::HdSpriteSet set_;
};

struct Probe {
  Probe(vlk::platform::Window& w, vlk::app::fixtures::AppDriver& d) : window(w), driver(d) {}

  vlk::platform::Window& window;
  vlk::app::fixtures::AppDriver& driver;
  vlk::render::ScalingSettings scaling;
  vlk::render::Presentation where{};
  vlk::render::Rgba32Image image;
  // HD mode: the composer and the rectangles its last flatten rebuilt.
  std::unique_ptr<vlk::app::HdComposer> composer;
  std::vector<vlk::render::Rect> flat_changed;
  bool shift_left = false;
  bool shift_right = false;
  bool mouse_inside = true;
  vlk::app::AppResources::PaletteLookup palettes;

  GameApp& app() { return driver.app(); }
  vlk::app::fixtures::AppKit& kit() { return driver.kit(); }

  vlk::app::PointerMapping mapping() const {
    vlk::app::PointerMapping m;
    m.where = where;
    return m;
  }

  // The window's events to the application, as the program shell hands them over.
  void take_events() {
    while (const std::optional<vlk::platform::Event> event = window.poll_event()) {
      if (const auto* motion = std::get_if<vlk::platform::MouseMotionEvent>(&*event)) {
        app().input().mouse_move(vlk::app::window_to_canvas(mapping(), motion->x, motion->y));
      } else if (const auto* button = std::get_if<vlk::platform::MouseButtonEvent>(&*event)) {
        app().input().mouse_move(vlk::app::window_to_canvas(mapping(), button->x, button->y));
        if (button->button == vlk::platform::MouseButton::left || button->button == vlk::platform::MouseButton::right) {
          app().input().mouse_button(
              button->button == vlk::platform::MouseButton::left ? vlk::ui::Button::left : vlk::ui::Button::right,
              button->down);
        }
      } else if (const auto* wheel = std::get_if<vlk::platform::MouseWheelEvent>(&*event)) {
        vlk::app::wheel_event(app(), mapping(), wheel->dx, wheel->dy, wheel->x, wheel->y, shift_left || shift_right);
      } else if (const auto* key = std::get_if<vlk::platform::KeyEvent>(&*event)) {
        if (key->scancode == SDL_SCANCODE_LSHIFT) shift_left = key->down;
        if (key->scancode == SDL_SCANCODE_RSHIFT) shift_right = key->down;
        if (key->down) app().key(vlk::viewer::translate_key(*key, shift_left, shift_right));
      } else if (const auto* w = std::get_if<vlk::platform::WindowEvent>(&*event)) {
        if (w->kind == vlk::platform::WindowEvent::Kind::mouse_left) mouse_inside = false;
        if (w->kind == vlk::platform::WindowEvent::Kind::mouse_entered) mouse_inside = true;
      }
    }
  }

  void present() {
    where = vlk::render::compute_presentation(window.pixel_size(), scaling);
    const GameApp::PaletteLayers layers = app().palette_layers();
    const vlk::formats::Palette* screen = palettes(layers.screen.file, layers.screen.bank);
    const vlk::formats::Palette* windows = nullptr;
    if (layers.window_palette) {
      windows = &*layers.window_palette;
    } else if (layers.window) {
      windows = palettes(layers.window->file, layers.window->bank);
    }
    if (composer) {
      app().set_presentation_scale(where.scale);
      const vlk::app::HdFrame hd = app().hd_frame();
      if (hd.plane != nullptr && where.scale > 1 && !where.smooth) {
        const vlk::app::FramePalettes frame{screen != nullptr ? screen : &kit().palette, windows, layers.window_areas};
        composer->compose(app().framebuffer(), hd, frame, image);
        const vlk::render::Rgba32Image& flat = composer->flatten(image, where.scale, flat_changed);
        window.present(flat, vlk::render::Presentation{flat.size, where.dest, 1, false}, &flat_changed);
        return;
      }
    }
    std::vector<vlk::render::PaletteRegion> regions;
    for (const vlk::render::Rect& area : layers.window_areas) regions.push_back({area, windows});
    // The composer's kept picture is written over: its next compose writes it whole.
    if (composer) composer->forget_picture();
    vlk::render::to_rgba32(app().framebuffer(), screen != nullptr ? *screen : kit().palette, regions, image);
    window.present(image, where);
  }

  void frame() {
    take_events();
    app().set_canvas({640, 480});
    app().frame(vlk::app::fixtures::AppDriver::kFrameUs, mouse_inside);
    present();
  }

  // The window pixel in the middle of a canvas rectangle.
  vlk::render::Point to_window(vlk::render::Point canvas) const {
    const std::int32_t scale = where.scale > 0 ? where.scale : 1;
    return {where.dest.x + canvas.x * scale + scale / 2, where.dest.y + canvas.y * scale + scale / 2};
  }

  std::optional<vlk::render::Point> locate(std::uint16_t code) {
    vlk::ui::TitleFlow& flow = vlk::app::GameAppAccess::flow(app());
    const vlk::app::WindowHost& host = vlk::app::GameAppAccess::windows(app());
    if (code >= 1000 && host.is_open()) {
      const vlk::app::ModalWindow& w = host.window();
      for (const vlk::app::WindowButton& b : w.buttons) {
        if (b.id == code) return to_window({w.rect.x + b.rect.x + b.rect.w / 2, w.rect.y + b.rect.y + b.rect.h / 2});
      }
    }
    // The list window's boxes only while it shows: its hit table stays behind once it closed.
    if (code >= 1000 && flow.state() == vlk::ui::TitleFlow::State::list_window) {
      for (const vlk::ui::HitEntry& e : flow.list_window().hits) {
        if (e.kind != 0 && e.id == code) {
          return to_window({flow.list_position().x + (e.x1 + e.x2) / 2, flow.list_position().y + (e.y1 + e.y2) / 2});
        }
      }
      return std::nullopt;
    }
    if (code < 1000 && flow.state() == vlk::ui::TitleFlow::State::menu && !flow.covered()) {
      for (std::int32_t y = 0; y < 480; ++y) {
        for (std::int32_t x = flow.menu_x; x < flow.menu_x + 200; ++x) {
          if (flow.menu_item_at({x, y}) == code) return to_window({x + 3, y + 3});
        }
      }
      return std::nullopt;
    }
    return locate_on_map(code);
  }

  // The first box of the map screen's tables, as the screen polls them, that answers `code`; while
  // a modal game window is open, of that window's own tables (at its hit offset), which take the
  // clicks then.
  std::optional<vlk::render::Point> locate_on_map(std::uint16_t code) {
    if (app().screen() != vlk::app::Screen::map) return std::nullopt;
    vlk::app::WindowContext::TableList tables;
    vlk::render::Point offset{0, 0};
    const vlk::app::WindowManager& windows = vlk::app::GameAppAccess::game_windows(app());
    const vlk::app::GameWindow* modal = nullptr;
    for (std::size_t i = windows.size(); i-- > 0 && modal == nullptr;) {
      const vlk::app::GameWindow* w = windows.window_at(i);
      if (w != nullptr && w->modal()) modal = w;
    }
    if (modal != nullptr) {
      for (const vlk::ui::HitTable& t : modal->hit_tables()) tables.push_back(&t);
      offset = modal->hit_offset();
    } else {
      windows.collect_tables(tables);
      for (const vlk::ui::HitTable& t : vlk::app::GameAppAccess::map_hits(app())) tables.push_back(&t);
    }
    const vlk::render::Size size = app().framebuffer().size();
    for (std::int32_t y = 0; y < size.h; ++y) {
      for (std::int32_t x = 0; x < size.w; ++x) {
        const std::optional<vlk::ui::HitResult> hit = vlk::ui::hit_test(tables, {x, y}, offset);
        if (!hit || hit->id != code) continue;
        const vlk::render::Point middle{hit->rect.x + hit->rect.w / 2, hit->rect.y + hit->rect.h / 2};
        const std::optional<vlk::ui::HitResult> there = vlk::ui::hit_test(tables, middle, offset);
        return to_window(there && there->id == code ? middle : vlk::render::Point{x, y});
      }
    }
    return std::nullopt;
  }

  // The ghost that the topmost open map tool plans: its style, and "/painted" once it is drawn
  // into the canvas; empty for none.
  std::string ghost() {
    const vlk::app::WindowManager& windows = vlk::app::GameAppAccess::game_windows(app());
    for (std::size_t i = windows.size(); i-- > 0;) {
      const auto* tool = dynamic_cast<const vlk::app::tools::MapToolWindow*>(windows.window_at(i));
      if (tool == nullptr) continue;
      const std::optional<vlk::app::tools::GhostPlan>& plan = tool->ghost().plan();
      if (!plan) return {};
      std::string style = "other";
      switch (plan->style) {
        case vlk::render::GhostStyle::place: style = "place"; break;
        case vlk::render::GhostStyle::place_refused: style = "place_refused"; break;
        case vlk::render::GhostStyle::remove: style = "remove"; break;
        case vlk::render::GhostStyle::remove_refused: style = "remove_refused"; break;
        case vlk::render::GhostStyle::place_faint: style = "place_faint"; break;
        case vlk::render::GhostStyle::remove_ok: style = "remove_ok"; break;
      }
      return tool->ghost().painted() ? style + "/painted" : style;
    }
    return {};
  }
};

void push_mouse(SDL_WindowID id, Uint32 type, float x, float y) {
  // A motion event carries the buttons held, as SDL reports them.
  static bool left_held = false;
  if (type == SDL_EVENT_MOUSE_BUTTON_DOWN) left_held = true;
  if (type == SDL_EVENT_MOUSE_BUTTON_UP) left_held = false;
  SDL_Event e{};
  e.type = type;
  if (type == SDL_EVENT_MOUSE_MOTION) {
    e.motion.windowID = id;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.state = left_held ? SDL_BUTTON_LMASK : 0;
  } else {
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.down = type == SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
  }
  SDL_PushEvent(&e);
}

void push_wheel(SDL_WindowID id, float x, float y, float dy) {
  SDL_Event e{};
  e.type = SDL_EVENT_MOUSE_WHEEL;
  e.wheel.windowID = id;
  e.wheel.y = dy;
  e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  e.wheel.mouse_x = x;
  e.wheel.mouse_y = y;
  SDL_PushEvent(&e);
}

bool push_key(SDL_WindowID id, const std::string& name) {
  const SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
  if (scancode == SDL_SCANCODE_UNKNOWN) return false;
  for (const bool down : {true, false}) {
    SDL_Event e{};
    e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
    e.key.windowID = id;
    e.key.scancode = scancode;
    e.key.key = SDL_GetKeyFromScancode(scancode, SDL_KMOD_NONE, false);
    e.key.down = down;
    SDL_PushEvent(&e);
  }
  return true;
}

// Waits up to `ms` for a line on standard input.
bool line_ready(int ms) {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return ::poll(&fd, 1, ms) > 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<DataKit> data;
  bool kit_painter = false;
  bool hd = false;
  std::map<std::string, std::filesystem::path> clips;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--data" && i + 1 < argc && !data) {
      try {
        data = std::make_unique<DataKit>(argv[++i]);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "app_probe: %s\n", e.what());
        return 1;
      }
    } else if (arg == "--renderer") {
      kit_painter = true;
    } else if (arg == "--hd") {
      kit_painter = true;
      hd = true;
    } else if (const std::string_view value = i + 1 < argc ? argv[i + 1] : "";
               arg == "--clip" && value.find('=') != std::string_view::npos && value.find('=') > 0) {
      clips[std::string(value.substr(0, value.find('=')))] = std::filesystem::path(value.substr(value.find('=') + 1));
      ++i;
    } else {
      std::fprintf(stderr, "usage: app_probe [--data FOLDER] [--renderer] [--hd] [--clip NAME=FILE]...\n");
      return 2;
    }
  }
  if (data && kit_painter) {
    std::fprintf(stderr, "app_probe: --renderer and --hd draw the fixture game's map; not with --data\n");
    return 2;
  }
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  const vlk::platform::Platform platform(vlk::platform::InitOptions{"app-probe", false});
  vlk::platform::WindowOptions options;
  options.title = "app probe";
  options.vsync = false;
  if (hd) options.size = {1280, 960};
  vlk::platform::Window window(options);
  auto* sdl_window = static_cast<SDL_Window*>(window.native_handle());
  const SDL_WindowID window_id = SDL_GetWindowID(sdl_window);

  vlk::app::Settings settings = vlk::app::game_kit::quiet_settings();
  KitPainter painter;
  KitHdArt art;
  vlk::app::fixtures::AppDriver::Setup setup = vlk::app::game_kit::with_maps();
  if (data) {
    setup = [&](vlk::app::AppResources& r, vlk::app::AppConfig& c) { data->apply(r, c); };
  } else if (kit_painter) {
    setup = [&](vlk::app::AppResources& r, vlk::app::AppConfig& c) {
      vlk::app::game_kit::with_maps({vlk::app::game_kit::memory_map(), vlk::app::game_kit::station_site_map()})(r, c);
      r.painter = &painter;
      if (hd) r.art = &art;
    };
  }
  // Only with clips to play does the probe open an audio device; it outlives the application.
  std::unique_ptr<vlk::app::audio::PlatformAudioSink> sink;
  if (!clips.empty()) {
    sink = std::make_unique<vlk::app::audio::PlatformAudioSink>();
    setup = [&, base = setup](vlk::app::AppResources& r, vlk::app::AppConfig& c) {
      base(r, c);
      for (const auto& [name, file] : clips) r.sounds.clips[name] = file;
      r.audio_out = sink.get();
    };
  }
  // The settings are written back into the kit's temporary user folder, as the program writes them.
  setup = [base = setup](vlk::app::AppResources& r, vlk::app::AppConfig& c) {
    base(r, c);
    c.persist_settings = true;
  };
  vlk::app::fixtures::AppDriver driver(settings, {640, 480}, setup);
  Probe probe(window, driver);
  if (data) {
    probe.palettes = [&](std::string_view file, std::int32_t bank) { return data->palette(file, bank); };
  } else {
    probe.palettes = driver.kit().resources().palettes;
  }
  probe.scaling.mode = vlk::render::AspectMode::fixed;
  if (hd) probe.composer = std::make_unique<vlk::app::HdComposer>(&art);

  // Let the window be mapped and settle before anything is reported.
  for (int i = 0; i < 30; ++i) {
    probe.frame();
    SDL_Delay(10);
  }
  const auto x11 = SDL_GetNumberProperty(SDL_GetWindowProperties(sdl_window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  const vlk::render::Size size = window.pixel_size();
  std::printf("window %lld %dx%d\n", static_cast<long long>(x11), size.w, size.h);
  std::fflush(stdout);

  std::string line;
  for (;;) {
    if (!line_ready(20)) {
      probe.take_events();
      probe.present();
      continue;
    }
    if (!std::getline(std::cin, line)) return 0;
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command.empty()) continue;
    if (command == "quit") return 0;
    if (command == "frames") {
      int n = 0;
      in >> n;
      for (int i = 0; i < n; ++i) probe.frame();
      std::printf("ok\n");
    } else if (command == "click") {
      float x = 0;
      float y = 0;
      in >> x >> y;
      push_mouse(window_id, SDL_EVENT_MOUSE_MOTION, x, y);
      push_mouse(window_id, SDL_EVENT_MOUSE_BUTTON_DOWN, x, y);
      push_mouse(window_id, SDL_EVENT_MOUSE_BUTTON_UP, x, y);
      std::printf("ok\n");
    } else if (command == "move" || command == "down" || command == "up") {
      float x = 0;
      float y = 0;
      in >> x >> y;
      push_mouse(window_id, SDL_EVENT_MOUSE_MOTION, x, y);
      if (command != "move") {
        push_mouse(window_id, command == "down" ? SDL_EVENT_MOUSE_BUTTON_DOWN : SDL_EVENT_MOUSE_BUTTON_UP, x, y);
      }
      std::printf("ok\n");
    } else if (command == "wheel") {
      float x = 0;
      float y = 0;
      float dy = 0;
      in >> x >> y >> dy;
      push_mouse(window_id, SDL_EVENT_MOUSE_MOTION, x, y);
      push_wheel(window_id, x, y, dy);
      std::printf("ok\n");
    } else if (command == "mapcentre") {
      const vlk::render::Rect view = probe.app().layout().map_view;
      const vlk::render::Point at = probe.to_window({view.x + view.w / 2, view.y + view.h / 2});
      std::printf("at %d %d\n", at.x, at.y);
    } else if (command == "office") {
      if (vlk::app::GameSession* session = probe.app().session()) {
        vlk::sim::GameState& st = session->state();
        st.hour = 10;
        st.office_hours = 0;
        st.day_type = 0;
        std::printf("ok\n");
      } else {
        std::printf("error: no game\n");
      }
    } else if (command == "site") {
      if (vlk::app::GameSession* session = probe.app().session(); session != nullptr && session->network() != nullptr) {
        namespace fx = vlk::sim::fixtures;
        vlk::sim::transport::Network& net = *session->network();
        net.tables.set_u8(fx::kOccupancyTable + fx::cell::kGrass, 128);
        for (int y = 70; y <= 130; ++y) {
          for (int x = 70; x <= 130; ++x) (void)net.map.set_cell_sprite(x, y, 3, fx::cell::kGrass);
        }
        session->state().cash = 80'000'000;
        probe.app().window_context().centre_map(100, 100, 3);
        std::printf("ok\n");
      } else {
        std::printf("error: no game\n");
      }
    } else if (command == "station") {
      vlk::app::GameSession* session = probe.app().session();
      const std::optional<vlk::render::Point> cell =
          session != nullptr ? vlk::app::game_kit::build_site_station(*session) : std::nullopt;
      std::optional<vlk::render::Point> at;
      if (cell) {
        probe.app().window_context().centre_map(cell->x, cell->y, 0);
        probe.frame();
        at = vlk::app::game_kit::ground_cell_point(probe.app(), *cell);
      }
      if (at) {
        const vlk::render::Point p = probe.to_window(*at);
        std::printf("at %d %d\n", p.x, p.y);
      } else {
        std::printf("error: no station built\n");
      }
    } else if (command == "key") {
      std::string name;
      std::getline(in >> std::ws, name);
      std::printf(push_key(window_id, name) ? "ok\n" : "error: unknown key\n");
    } else if (command == "where") {
      unsigned code = 0;
      in >> code;
      if (const std::optional<vlk::render::Point> at = probe.locate(static_cast<std::uint16_t>(code))) {
        std::printf("at %d %d\n", at->x, at->y);
      } else {
        std::printf("error: nothing with code %u\n", code);
      }
    } else if (command == "press") {
      unsigned code = 0;
      in >> code;
      probe.app().press(static_cast<std::uint16_t>(code));
      std::printf("ok\n");
    } else if (command == "speed") {
      int speed = 0;
      in >> speed;
      probe.app().set_speed(speed);
      std::printf("ok\n");
    } else if (command == "title") {
      probe.app().end_to_main_menu();
      std::printf("ok\n");
    } else if (command == "save") {
      unsigned slot = 0;
      in >> slot;
      const bool given = probe.app().save_slot(slot, "PROBE");
      probe.app().finish_saves();
      std::printf(given && probe.app().last_save_landed().value_or(false) ? "ok\n" : "error: not saved\n");
    } else if (command == "written") {
      probe.app().finish_saves();
      std::printf("ok\n");
    } else if (command == "saves") {
      std::printf("saves %s\n", probe.kit().config().dirs.saves.c_str());
    } else if (command == "settings") {
      std::printf("settings %s\n", vlk::app::GameAppAccess::config(probe.app()).dirs.config_file().c_str());
    } else if (command == "state") {
      GameApp& app = probe.app();
      const std::string_view top = vlk::app::GameAppAccess::help(app).is_open() ? "help" : app.window_name();
      std::string date = "-";
      if (const vlk::app::GameSession* session = app.session()) {
        const vlk::sim::GameState& st = session->state();
        char text[32];
        std::snprintf(text, sizeof text, "%03u-%02u-%02u", unsigned{st.year}, unsigned{st.month}, unsigned{st.day});
        date = text;
      }
      std::string note(app.quick_note().empty() ? std::string_view("-") : app.quick_note());
      for (char& c : note) c = c == ' ' ? '_' : c;
      std::size_t journal = 0;
      std::string last = "-";
      if (const vlk::app::GameSession* session = app.session()) {
        const std::vector<vlk::sim::cmd::Issued>& issued = session->simulation().journal();
        journal = issued.size();
        if (!issued.empty()) {
          last = std::string(vlk::sim::cmd::name(issued.back().command)) + "@" + std::to_string(issued.back().tick);
        }
      }
      std::string ghost = probe.ghost();
      if (ghost.empty()) ghost = "-";
      const char* replay = !app.replay_open() ? "-" : app.replay_paused() ? "paused" : "playing";
      std::printf(
          "state screen=%s ticks=%llu top=%.*s views=%d speed=%d zoom=%d/%d date=%s note=%s journal=%zu last=%s "
          "ghost=%s replay=%s\n",
          app.screen() == vlk::app::Screen::map ? "map" : "title",
          static_cast<unsigned long long>(app.session() != nullptr ? app.session()->ticks() : 0),
          static_cast<int>(top.empty() ? 1 : top.size()), top.empty() ? "-" : top.data(), app.map_views(),
          app.settings().speed, app.map_zoom(), app.map_magnify(), date.c_str(), note.c_str(), journal, last.c_str(),
          ghost.c_str(), replay);
    } else if (command == "flat") {
      std::string file;
      in >> file;
      if (!probe.composer) {
        std::printf("error: no HD mode\n");
      } else {
        const vlk::render::Rgba32Image& flat = probe.composer->window_picture();
        vlk::formats::write_png_rgba(file, static_cast<std::uint32_t>(flat.size.w),
                                     static_cast<std::uint32_t>(flat.size.h), flat.bytes);
        std::printf("flat %dx%d map=%d hd_pixels=%zu\n", flat.size.w, flat.size.h, probe.composer->has_map() ? 1 : 0,
                    probe.composer->hd_pixels());
      }
    } else if (command == "drain") {
      std::printf("drained %zu\n", sink ? vlk::app::probe::drain_effects(*sink) : std::size_t{0});
    } else if (command == "grab") {
      std::string file;
      in >> file;
      bool grabbed = false;
      window.grab_next_frame([&](const vlk::render::Rgba32Image& frame) {
        vlk::formats::write_png_rgba(file, static_cast<std::uint32_t>(frame.size.w),
                                     static_cast<std::uint32_t>(frame.size.h), frame.bytes);
        grabbed = true;
      });
      probe.present();
      std::printf(grabbed ? "grabbed\n" : "error: no frame grabbed\n");
    } else {
      std::printf("error: unknown command %s\n", command.c_str());
    }
    std::fflush(stdout);
  }
}
