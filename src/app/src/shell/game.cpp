// The frame loop of one game pass.
#include "shell/game.hpp"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iostream>
#include <span>
#include <variant>
#include <utility>
#include <vector>

#include <vlk/app/cursor_policy.hpp>
#include <vlk/app/display_fit.hpp>
#include <vlk/app/display_settings.hpp>
#include <vlk/app/game_script.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/render/changed_parts.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/render/zoom.hpp>

namespace vlk::app {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::int64_t kHeadlessFrameUs = 16667;

double ms(Clock::duration d) { return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) / 1e6; }
double ms(std::int64_t ns) { return static_cast<double>(ns) / 1e6; }

}  // namespace

AppResources game_resources(LoadedData& data, audio::AudioSink* sink) {
  AppResources r;
  r.ui = data.ui_resources();
  r.cursor = data.cursor;
  r.clock_names = data.clock_names;
  r.vehicle_texts = data.vehicle_texts;
  r.tables = &data.tables;
  r.painter = data.painter.get();
  r.sounds = audio::SoundLibrary::from_data_set(data.set);
  r.audio_out = sink;
  r.art = data.art.get();
  r.mod_sounds = data.art.get();
  r.palettes = [&data](std::string_view file, std::int32_t bank) { return data.palette(file, bank); };
  r.find_media = [&data](std::string_view name) -> std::optional<fs::path> {
    const viewer::AssetFile* file = data.set.find(name);
    if (file == nullptr) return std::nullopt;
    return file->path;
  };
  r.other_texts = data.other_texts ? &*data.other_texts : nullptr;
  return r;
}

AppConfig game_config(const Options& o, const LoadedData& data, const UserDirs& dirs,
                      std::shared_ptr<const GameMods> mods) {
  AppConfig c;
  c.maps = data.game.maps;
  c.dirs = dirs;
  c.edition_language = data.game.language;
  c.persist_settings = !o.headless || !o.user_dir.empty();
  c.videos = !o.no_videos && !o.headless;
  c.intro_videos = c.videos && !o.no_intro && o.new_game.empty() && o.load_slot == 0 && o.replay.empty() &&
                   o.frames == 0 && o.bench_frames == 0;
  c.skip_registration = o.skip_registration;
  c.mods = std::move(mods);
  c.open_folder = [](const fs::path& folder) { return platform::open_folder(folder); };
  c.news_videos = !o.no_news_anims;
  c.unlocked = o.unlocked;
  return c;
}

std::optional<std::size_t> find_map(const std::vector<MapEntry>& maps, std::string_view text) {
  unsigned number = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) {
    for (std::size_t i = 0; i < maps.size(); ++i) {
      if (maps[i].scenario == number) return i;
    }
    return std::nullopt;
  }
  // The names are in the game's code page with upper-case letters; folding the text the same way
  // also finds names with umlauts.
  const std::string wanted = formats::utf8_to_game_text(text);
  for (std::size_t i = 0; i < maps.size(); ++i) {
    if (maps[i].name.find(wanted) != std::string::npos) return i;
  }
  return std::nullopt;
}

std::filesystem::path replay_folder(const std::filesystem::path& given, const UserDirs& dirs) {
  if (given.empty() || given.is_absolute()) return given;
  return dirs.replays_folder() / given;
}

namespace {

// The replays folder under the name that `folder` lies below (as the caller names it, or where
// its links lead) and the part of `folder` below it, judged on the names alone; an empty part
// when the folder does not lie below it.
std::pair<std::filesystem::path, std::filesystem::path> inside_replays(const std::filesystem::path& folder,
                                                                       const std::filesystem::path& replays) {
  std::error_code ec;
  const std::filesystem::path given = std::filesystem::absolute(folder, ec).lexically_normal();
  if (ec) return {};
  std::vector<std::filesystem::path> bases{std::filesystem::absolute(replays, ec).lexically_normal()};
  if (ec) return {};
  if (const files::Result<std::filesystem::path> real = files::try_resolved_path(replays)) bases.push_back(*real);
  for (std::size_t i = 0; i < bases.size(); ++i) {
    std::filesystem::path base = bases[i];
    if (!base.has_filename()) base = base.parent_path();  // a trailing separator
    const std::filesystem::path inside = given.lexically_relative(base);
    if (inside.empty() || inside == "." || *inside.begin() == "..") continue;
    // Below the folder's own name the replays folder is named as the caller names it.
    return {i == 0 ? replays : base, inside};
  }
  return {};
}

}  // namespace

bool below_replays(const std::filesystem::path& folder, const std::filesystem::path& replays) {
  return !inside_replays(folder, replays).second.empty();
}

std::filesystem::path link_below_replays(const std::filesystem::path& folder, const std::filesystem::path& replays) {
  auto [at, inside] = inside_replays(folder, replays);
  for (const std::filesystem::path& part : inside) {
    if (part.empty()) continue;  // a trailing separator
    at /= part;
    // One that cannot be looked at is no known link: opening the recording says why.
    const files::Result<files::PathInfo> there = files::try_look_at(at);
    if (there && there->kind == files::Kind::link) return at;
  }
  return {};
}

Game::Game(const Options& options, LoadedData& data, const UserDirs& dirs, Settings settings,
           std::shared_ptr<const GameMods> mods)
    : opts_(options),
      data_(data),
      replay_(replay_folder(options.replay, dirs)),
      replays_(dirs.replays_folder()),
      app_(game_resources(data, &sink_), game_config(options, data, dirs, std::move(mods)), std::move(settings)),
      input_(app_),
      composer_(data.art.get()) {}

PointerMapping Game::pointer_mapping() const { return PointerMapping{where_, focus_view_, focus_, dialog_zoom_}; }

void Game::handle(const platform::Event& event, platform::Window& window) {
  const InputEffects effects =
      input_.handle(event, pointer_mapping(), InputGates{window.ui_wants_mouse(), window.ui_wants_keyboard()});
  if (effects.quit) {
    VLK_LOG_INFO("app", "quit requested by the system");
    running_ = false;
    system_quit_ = true;
  }
  if (effects.close) app_.request_close();
  if (effects.toggle_overlay) overlay_ = !overlay_;
}

const formats::Palette* Game::find_palette(const PaletteChoice& choice) const {
  if (const formats::Palette* p = data_.palette(choice.file, choice.bank)) return p;
  if (const formats::Palette* p = data_.palette("PLT1.COL", 3)) return p;
  VLK_LOG_FATAL("app", "palette {} bank {} and PLT1.COL bank 3 are missing", choice.file, choice.bank);
  return nullptr;
}

std::string Game::write_canvas_png(const fs::path& path, const render::Rgba32Image& picture) {
  std::string error = write_opaque_png(path, picture);
  if (error.empty()) {
    VLK_LOG_INFO("app", "last frame {}x{} written to {}", picture.size.w, picture.size.h, log::path_str(path));
  }
  return error;
}

std::string Game::write_window_png(const fs::path& path, const render::Rgba32Image& picture,
                                   const platform::Window& window) const {
  const bool focus = focus_view_.has_value();
  const render::Rgba32Image shown = window_picture(edge_fill_shown_, focus ? focus_rgba_ : picture, window.pixel_size(),
                                                   focus ? focus_where_ : where_);
  std::string error = write_opaque_png(path, shown);
  if (error.empty()) {
    VLK_LOG_INFO("app", "last window frame {}x{} written to {}", shown.size.w, shown.size.h, log::path_str(path));
  }
  return error;
}

void Game::ScriptHost::inject(const platform::Event& event) {
  const Clock::time_point start = Clock::now();
  game_.handle(event, window_);
  game_.injected_time_ += Clock::now() - start;
}

std::string Game::ScriptHost::shot(const fs::path& path, bool window) {
  const render::Rgba32Image& canvas = game_.shown_canvas();
  return window ? game_.write_window_png(path, canvas, window_) : game_.write_canvas_png(path, canvas);
}

void Game::sync_display(platform::Window& window) {
  const DisplayRequest wanted{app_.settings().fullscreen, app_.settings().resolution};
  if (!applied_display_ || !(*applied_display_ == wanted)) {
    VLK_LOG_INFO("app", "display: {} at {}", wanted.fullscreen ? "fullscreen" : "window",
                 resolution_key(wanted.resolution));
    if (wanted.fullscreen) {
      (void)window.set_fullscreen_mode(wanted.resolution);
      window.set_fullscreen(true);
    } else {
      window.set_fullscreen(false);
      window.set_pixel_size(wanted.resolution);
    }
    // The window system may take a moment (or refuse: no window manager, no fullscreen).
    (void)window.sync();
    applied_display_ = wanted;
    // The window may now be on another display, or its modes known only now.
    app_.set_display_info(window.fullscreen_modes(), window.usable_display_size());
    if (wanted.fullscreen && !window.fullscreen() && !opts_.headless) window_for_refused_fullscreen(window);
  }
  // Where the window is not in the mode last asked for (the window system refused it, carried it
  // out late or changed the mode itself; a headless run keeps its window whatever the settings
  // say), the settings follow the window, so that the options window and the fullscreen key
  // start from what the player sees.
  if (const bool fullscreen = window.fullscreen(); fullscreen != applied_display_->fullscreen) {
    app_.follow_window_mode(fullscreen);
    applied_display_ = DisplayRequest{app_.settings().fullscreen, app_.settings().resolution};
  }
}

// Fullscreen was asked for and the window system did not take it (an X server without a window
// manager does not): the window takes the size fullscreen would have had, the resolution asked
// for or else the display's usable area, so that the canvas keeps the size the zoom was chosen
// for, and the settings follow the window, its size included, so that a later save of them keeps
// the window the player sees.
void Game::window_for_refused_fullscreen(platform::Window& window) {
  const render::Size usable = window.usable_display_size();
  const render::Size asked = applied_display_->resolution;
  render::Size size = asked.w > 0 && asked.h > 0 ? asked : usable;
  if (usable.w > 0 && usable.h > 0) size = {std::min(size.w, usable.w), std::min(size.h, usable.h)};
  if (size.w <= 0 || size.h <= 0) return;
  window.set_fullscreen(false);
  window.set_pixel_size(size);
  (void)window.sync();
  VLK_LOG_INFO("app", "display: the window system did not take fullscreen; a window of {}x{} instead", size.w, size.h);
  app_.follow_window_mode(false, size);
  applied_display_ = DisplayRequest{app_.settings().fullscreen, app_.settings().resolution};
}

// A start that the command line asked for and that cannot happen ends the run with one line on
// standard error that says why, as the program's other start errors do.
bool Game::start_requested() {
  const auto fail = [](const std::string& reason) {
    std::cerr << "velkor: " << log::untrusted(reason, reason.size()) << '\n' << std::flush;
    return false;
  };
  if (opts_.speed) app_.set_speed(*opts_.speed);
  if (!opts_.new_game.empty()) {
    const auto index = find_map(data_.game.maps, opts_.new_game);
    if (!index) {
      VLK_LOG_ERROR("app", "--new-game {}: no such map in the data folder", log::untrusted(opts_.new_game, 64));
      return fail(fmt::format("--new-game {}: no such map in the data folder", opts_.new_game));
    }
    std::string failure;
    if (!app_.new_game(*index, &failure)) return fail(fmt::format("--new-game {}: {}", opts_.new_game, failure));
    return true;
  }
  if (opts_.load_slot > 0) {
    // Before the first frame: the load waits for the writer's repair of the saves folder at the
    // start, as any load waits for its slot's write, and is carried out (or refused) now.
    std::string failure;
    if (!app_.load_slot(opts_.load_slot, &failure, SaveLoad::Answer::nobody)) {
      return fail(fmt::format("--load {}: {}", opts_.load_slot, failure));
    }
    return true;
  }
  if (!opts_.replay.empty()) {
    if (!below_replays(replay_, replays_)) {
      const std::string reason = fmt::format("--replay {}: not a folder below {} (only the game's own recordings play)",
                                             log::path_str(opts_.replay), log::path_str(replays_));
      VLK_LOG_ERROR("app", "{}", reason);
      return fail(reason);
    }
    if (const std::filesystem::path link = link_below_replays(replay_, replays_); !link.empty()) {
      // The replay list leaves such a folder out; the command line agrees with it.
      const std::string reason =
          fmt::format("--replay {}: {} is a symbolic link (links inside {} are not followed)",
                      log::path_str(opts_.replay), log::path_str(link), log::path_str(replays_));
      VLK_LOG_ERROR("app", "{}", reason);
      return fail(reason);
    }
    std::string failure;
    if (!app_.open_replay(replay_, &failure, replay_check() ? GameApp::ReplayUse::check : GameApp::ReplayUse::watch))
      return fail(fmt::format("--replay {}: {}", log::path_str(opts_.replay), failure));
    if (opts_.replay_at) {
      const auto& [year, month, day] = *opts_.replay_at;
      (void)app_.replay_seek_date(year, month, day);
    }
    if (replay_check()) {
      VLK_LOG_INFO("app", "headless replay check: ticks {} to {} at the simulation's speed", app_.replay()->tick(),
                   app_.replay()->total_ticks());
      app_.replay_play_to_end();
    }
  }
  return true;
}

void Game::frame_actions(std::uint64_t finished) {
  const std::uint64_t f = opts_.frames;
  if (!opts_.press.empty() && f > 1 && finished == f - 2) {
    for (const std::uint16_t code : opts_.press) app_.press(code);
  }
  if (!opts_.shot_view.empty() && f > 2 && finished == f - 3) app_.shot_view(opts_.shot_view);
  if (!opts_.press_window.empty() && f > 1 && finished == f - 2) (void)app_.open_game_window(opts_.press_window);
}

// Over the bars around the title screen the pointer is drawn by the window, at window resolution,
// so that it can leave the canvas; the canvas's own pointer is hidden meanwhile.
void Game::begin_pointer_overlay(platform::Window& window) {
  pointer_overlay_ = false;
  const formats::Palette* palette = data_.palette(app_.palette_layers().screen.file, app_.palette_layers().screen.bank);
  const std::optional<render::Point> raw = input_.raw_pointer();
  const bool wanted = app_.free_title_pointer() && input_.mouse_inside() && palette != nullptr && raw &&
                      where_.scale > 0 && !where_.smooth && render::pointer_leaves_canvas(where_, *raw);
  if (!wanted) {
    window.set_pointer_overlay(nullptr, pointer_generation_, {0, 0});
    return;
  }
  const ui::CursorImage& image = app_.pointer_image();
  if (pointer_sprite_.bytes.empty() || pointer_scale_ != where_.scale || pointer_palette_ != *palette ||
      pointer_image_ != image) {
    pointer_sprite_ = render::pointer_sprite(image.mask, image.colour, *palette, where_.scale);
    pointer_image_ = image;
    pointer_palette_ = *palette;
    pointer_scale_ = where_.scale;
    ++pointer_generation_;
  }
  window.set_pointer_overlay(&pointer_sprite_, pointer_generation_, render::pointer_window_pos(where_, *raw));
  if (app_.software_cursor_visible()) {
    app_.hide_software_cursor();
    pointer_overlay_ = true;
  }
}

void Game::end_pointer_overlay() {
  if (!pointer_overlay_) return;
  app_.show_software_cursor();
  pointer_overlay_ = false;
}

bool Game::convert_frame(render::Rgba32Image& picture) {
  // Every conversion keeps track of the picture's changes: the plain one and the HD composer's each
  // start afresh when the other wrote the picture last, and in whole frames every frame does.
  picture_changes_ = nullptr;
  if (whole_frames_) {
    changed_parts_.reset();
    composer_.forget_picture();
  }
  return convert_picture(picture);
}

const std::vector<render::Rect>* Game::plain_conversion(const render::Framebuffer8& canvas, const formats::Palette& base,
                                                        std::span<const render::PaletteRegion> regions,
                                                        render::Rgba32Image& picture) {
  composer_.forget_picture();
  return &changed_parts_.convert(canvas, base, regions, picture);
}

const std::vector<render::Rect>* Game::hd_conversion(const HdFrame& hd, const FramePalettes& palettes,
                                                     render::Rgba32Image& picture) {
  changed_parts_.reset();
  return &composer_.compose(app_.framebuffer(), hd, palettes, picture);
}

bool Game::convert_picture(render::Rgba32Image& picture) {
  if (const formats::Palette* video = app_.video_palette()) {
    picture_changes_ = plain_conversion(app_.framebuffer(), *video, {}, picture);
    return true;
  }
  const GameApp::PaletteLayers layers = app_.palette_layers();
  const formats::Palette* screen = find_palette(layers.screen);
  if (screen == nullptr) return false;
  const HdFrame hd = app_.hd_frame();
  hd_composed_ = hd.plane != nullptr;
  if (!layers.window) {
    if (hd.plane != nullptr) {
      picture_changes_ = hd_conversion(hd, FramePalettes{screen, nullptr, {}}, picture);
    } else {
      picture_changes_ = plain_conversion(app_.framebuffer(), *screen, {}, picture);
    }
    return true;
  }
  const formats::Palette* window_palette =
      layers.window_palette ? &*layers.window_palette : find_palette(*layers.window);
  if (window_palette == nullptr) return false;
  const formats::Palette base = render::dimmed_palette(*screen, layers.outside_percent);
  if (hd.plane == nullptr) {
    // Without HD layers the window palette is one more region of the plain conversion, which
    // converts only the canvas rows that changed while the palettes and their areas stay.
    std::vector<render::PaletteRegion> regions;
    regions.reserve(layers.window_areas.size());
    for (const render::Rect& area : layers.window_areas) regions.push_back({area, window_palette});
    picture_changes_ = plain_conversion(app_.framebuffer(), base, regions, picture);
    return true;
  }
  picture_changes_ = hd_conversion(hd, FramePalettes{&base, window_palette, layers.window_areas}, picture);
  return true;
}

void Game::update_edge_fill(platform::Window& window) {
  edge_fill_shown_ = nullptr;
  if (const formats::IndexedImage* picture = app_.edge_fill_picture()) {
    const GameApp::PaletteLayers layers = app_.palette_layers();
    const PaletteChoice& choice = layers.window ? *layers.window : layers.screen;
    if (const formats::Palette* palette = data_.palette(choice.file, choice.bank)) {
      edge_fill_shown_ = edge_fill_.update(*picture, *palette, window.pixel_size(),
                                           focus_view_ ? focus_.mouse : where_, render::EdgeBand{179, 96});
    }
  } else {
    edge_fill_.clear();
  }
  window.set_backdrop(edge_fill_shown_, edge_fill_.generation());
}

const std::vector<render::Rect>* Game::zoom_picture(const render::Rgba32Image& picture, const render::DialogZoom& zoom,
                                                    const std::vector<render::Rect>* changes) {
  const auto copy = [&](const render::Rect& part) {
    const render::Rect r = render::intersect(part, render::Rect{0, 0, picture.size.w, picture.size.h});
    const auto row = static_cast<std::size_t>(picture.size.w) * 4;
    for (std::int32_t y = r.y; y < r.y + r.h; ++y) {
      const std::size_t at = static_cast<std::size_t>(y) * row + static_cast<std::size_t>(r.x) * 4;
      std::memcpy(zoomed_.bytes.data() + at, picture.bytes.data() + at, static_cast<std::size_t>(r.w) * 4);
    }
  };
  if (changes == nullptr || zoomed_with_ != zoom || zoomed_.size != picture.size ||
      zoomed_.bytes.size() != picture.bytes.size()) {
    zoomed_ = picture;
    render::apply_dialog_zoom(zoomed_, zoom);
    zoomed_with_ = zoom;
    // Listed as one change rather than none known, so that the window trusts its copy next time.
    if (whole_frames_) return nullptr;
    zoom_changes_.assign(1, render::Rect{0, 0, zoomed_.size.w, zoomed_.size.h});
    return &zoom_changes_;
  }
  zoom_changes_.clear();
  bool again = false;
  for (const render::Rect& r : *changes) {
    copy(r);
    zoom_changes_.push_back(r);
    again = again || !render::intersect(r, zoom.source).empty() || !render::intersect(r, zoom.dest).empty();
  }
  if (again) {
    // The plain pixels back under the enlargement and its source, then the enlargement again.
    const std::int32_t x0 = std::min(zoom.source.x, zoom.dest.x);
    const std::int32_t y0 = std::min(zoom.source.y, zoom.dest.y);
    const render::Rect both{x0, y0, std::max(zoom.source.x + zoom.source.w, zoom.dest.x + zoom.dest.w) - x0,
                            std::max(zoom.source.y + zoom.source.h, zoom.dest.y + zoom.dest.h) - y0};
    copy(both);
    render::apply_dialog_zoom(zoomed_, zoom);
    zoom_changes_.push_back(both);
  }
  return &zoom_changes_;
}

const std::vector<render::Rect>* Game::crop_focus(const render::Rgba32Image& source, std::int32_t scale, std::int32_t k,
                                                  const std::vector<render::Rect>* changes) {
  const FocusCrop now{&source, source.size, scale, focus_view_->area, k};
  if (changes == nullptr || focus_crop_ != now) {
    render::crop_scaled(source, scale, now.area, now.k, focus_rgba_);
    focus_crop_ = now;
    if (whole_frames_) return nullptr;
    focus_changes_.assign(1, render::Rect{0, 0, focus_rgba_.size.w, focus_rgba_.size.h});
    return &focus_changes_;
  }
  focus_changes_.clear();
  for (const render::Rect& r : *changes) {
    const render::Rect part = render::crop_scaled_part(source, scale, now.area, now.k, r, focus_rgba_);
    if (!part.empty()) focus_changes_.push_back(part);
  }
  return &focus_changes_;
}

void Game::draw_version_corner() {
  if (app_.screen() != Screen::title || app_.video_playing()) return;
  const std::string_view text = version_string();
  const ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false, -1.0F);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  const float inset = ImGui::GetFontSize() * 0.5F;
  ImGui::GetForegroundDrawList()->AddText(ImVec2(display.x - inset - size.x, display.y - inset - size.y), 0xAAD2D2D2,
                                          text.data(), text.data() + text.size());
}

void Game::draw_overlay(const platform::FramePacer& pacer) {
  ImGui::SetNextWindowPos(ImVec2(8, 8), ImGuiCond_FirstUseEver);
  if (ImGui::Begin("Velkor (Ctrl+F1)", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
    const std::string version(version_string());
    ImGui::TextUnformatted(version.c_str());
    ImGui::Text("%.1f fps, canvas %d x %d, scale %d", pacer.fps(), where_.logical.w, where_.logical.h, where_.scale);
    ImGui::Text("speed %d", app_.settings().speed);
    if (const GameSession* s = app_.session()) {
      const sim::GameState& st = s->state();
      ImGui::Text("%s: %03u-%02u-%02u %02u:%03u", s->name().c_str(), unsigned{st.year}, unsigned{st.month},
                  unsigned{st.day}, unsigned{st.hour}, unsigned{st.sub_tick});
      ImGui::Text("cash %lld DM, ticks %llu", static_cast<long long>(st.cash) * 10,
                  static_cast<unsigned long long>(s->ticks()));
      ImGui::Text("camera %d, %d", app_.camera().cell_x, app_.camera().cell_y);
    }
  }
  ImGui::End();
}

bool Game::begin(platform::Window& window) {
  pacer_.emplace(frame_rate(opts_));
  previous_ = Clock::now();
  host_ = std::make_unique<ScriptHost>(*this, window);
  if (!opts_.game_script.empty()) {
    // A regular file of a script's size: a folder, a FIFO or a device is refused with its reason,
    // never waited on, and a larger file is not read at all.
    const files::Result<std::string> file = files::try_read_file(opts_.game_script, files::kScriptFileLimit);
    if (!file) {
      const std::string reason = log::untrusted(file.error().reason(), 300);
      VLK_LOG_ERROR("app", "--game-script {}: {}", log::path_str(opts_.game_script), reason);
      std::cerr << "velkor: cannot read the game script " << log::path_str(opts_.game_script) << ": " << reason
                << '\n'
                << std::flush;
      return false;
    }
    std::string error;
    std::optional<GameScript> script =
        parse_game_script(*file, opts_.game_script.filename().string(), error);
    if (!script) {
      VLK_LOG_ERROR("app", "game script: {}", log::untrusted(error, 4096));
      std::cerr << "velkor: game script: " << log::untrusted(error, error.size()) << '\n' << std::flush;
      return false;
    }
    runner_ = std::make_unique<GameScriptRunner>(std::move(*script), app_, *host_);
  }
  // The display's facts for the display window's choices.
  app_.set_display_info(window.fullscreen_modes(), window.usable_display_size());
  // While a write is waited for (a load of a slot in flight, the end), the window shows that the
  // game is saving and answers: a close request is kept for after the wait, the system's quit
  // request ends the run as always (and a load's wait at once), presses do nothing, and what the
  // player lets go and the pointer's motion reach the input, with the hourglass following it.
  app_.set_saving_shown([this, &window] {
    while (const auto event = window.poll_event()) {
      const InputEffects effects = input_.handle_waiting(*event, pointer_mapping());
      if (effects.close) {
        VLK_LOG_INFO("app", "window close while a write is waited for: served after the wait");
        close_kept_ = true;
      }
      if (effects.quit && !system_quit_) {
        VLK_LOG_INFO("app", "quit requested by the system while a write is waited for");
        running_ = false;
        system_quit_ = true;
      }
    }
    app_.follow_pointer();
    present_canvas(window);
    log::flush();
    return !system_quit_;
  });
  grabber_ = std::make_unique<WindowGrabber>(window);
  confine_ = std::make_unique<MouseConfine>(*grabber_);
  if (opts_.headless || opts_.window.w > 0) {
    applied_display_ = DisplayRequest{app_.settings().fullscreen, app_.settings().resolution};
  }
  return true;
}

int Game::run(platform::Window& window) {
  if (!begin(window)) return 1;
  while (running_ && !app_.quit_requested()) {
    const FrameEnd end = frame(window);
    if (end == FrameEnd::fail) {
      confine_.reset();
      return 1;
    }
    if (end == FrameEnd::limit) break;
    // The log file is written through a buffer that only warnings flush; each frame hands on what
    // it logged, so the file shows what the game did up to the last frame while it runs.
    log::flush();
    pacer_->wait();
  }
  return finish(window);
}

void Game::script_cut_short() {
  if (!runner_ || runner_->state() != GameScriptRunner::State::running) return;
  if (!running_) {
    runner_->interrupt("the run was ended from outside (a signal or a quit request) before the script's end");
  } else if (app_.editor_requested()) {
    runner_->interrupt(
        "the title menu's map editor entry (171) leaves the game, so the script cannot go on (a game script drives "
        "the game only)");
  } else if (app_.classic_restart_requested()) {
    runner_->interrupt(
        "the title menu's Classic entry (172) restarts the program, so the script cannot go on (start the run with "
        "--classic instead)");
  } else if (!runner_->all_steps_over()) {
    runner_->interrupt("the game quit before the script's end");
  }
}

Game::FrameEnd Game::frame(platform::Window& window) {
  render::Rgba32Image& picture = picture_;
  const std::uint64_t limit = opts_.frames > 0 ? opts_.frames : opts_.bench_frames;
  sync_display(window);
  const render::Size size = window.pixel_size();
  const auto place = [&] {
    const Settings& settings = app_.settings();
    where_ = render::compute_presentation(size, canvas_scaling(size, settings.extras.classic_canvas,
                                                               app_.screen() == Screen::title, settings.zoom,
                                                               settings.display_format));
    app_.set_presentation_scale(where_.smooth ? 0 : where_.scale);
    app_.set_canvas(where_.logical);
    input_.follow_mapping(pointer_mapping());
  };
  place();
  if (!started_) {
    started_ = true;
    if (!start_requested()) return FrameEnd::fail;
    // A game started from the command line leaves the title: its first picture is drawn on the
    // canvas of the screen it opened, not on the title's, and as part of the start (no time passes
    // in it, no script step runs, it is no frame of the count), so that the loop's first frame
    // draws only what changed and finds its buffers made.
    if (app_.screen() != Screen::title) {
      place();
      app_.frame(0, input_.mouse_inside());
      present_canvas(window);
    }
  }
  // The frame's events are the game's work (a key may save the game, say): the bench counts their
  // handling with the application's own part, and so the handling of the input a script injects,
  // but not the script's other steps between frames (a "save" step waits for its write).
  const Clock::time_point events_start = Clock::now();
  while (const auto event = window.poll_event()) handle(*event, window);
  const Clock::duration polled_time = Clock::now() - events_start;
  injected_time_ = {};
  // A script that has ended ends the loop before this frame advances the game.
  if (runner_ && runner_->pump() != GameScriptRunner::State::running) return FrameEnd::limit;
  const Clock::duration events_time = polled_time + injected_time_;

  const Clock::time_point start = Clock::now();
  const std::int64_t elapsed_us =
      opts_.headless ? kHeadlessFrameUs
                     : std::chrono::duration_cast<std::chrono::microseconds>(start - previous_).count();
  frame_actions(frames_);
  confine_->update(ConfineSituation{app_.settings().mouse_confine && !opts_.headless, input_.focused(), false,
                                  input_.ctrl_alt_held(), false});
  app_.frame(elapsed_us, input_.mouse_inside());
  if (std::exchange(close_kept_, false)) app_.request_close();
  if (app_.typing() != text_input_) {
    text_input_ = app_.typing();
    window.set_text_input(text_input_);
  }
  const Clock::time_point after_frame = Clock::now();
  window.set_system_cursor_visible(system_cursor_visible(
      CursorSituation{input_.focused(), input_.mouse_inside(), window.ui_wants_mouse(), window.relative_mouse()}));
  begin_pointer_overlay(window);
  if (!convert_frame(picture)) {
    end_pointer_overlay();
    return FrameEnd::fail;
  }
  // Every step from the canvas to the window passes on the parts it changed (null: all of it), so
  // that a frame whose canvas did not change converts and uploads nothing.
  const std::vector<render::Rect>* changes = whole_frames_ ? nullptr : picture_changes_;
  dialog_zoom_ = app_.dialog_zoom();
  if (dialog_zoom_) {
    changes = zoom_picture(picture, *dialog_zoom_, changes);
  } else {
    zoomed_with_.reset();
  }
  const render::Rgba32Image& canvas = shown_canvas();
  const bool flattened = hd_composed_ && !dialog_zoom_ && !app_.video_playing() && !where_.smooth && where_.scale > 1 &&
                         (composer_.has_map() || composer_.has_pictures());
  if (flattened) composer_.flatten(picture, where_.scale, flat_changed_);
  focus_view_ = app_.focus_view();
  const std::vector<render::Rect>* focus_changes = nullptr;
  if (focus_view_) {
    focus_ = render::focus_presentation(size, *focus_view_);
    focus_where_ = focus_.image;
    if (flattened) {
      // The flat image's changed tiles, back in canvas pixels.
      const std::int32_t s = where_.scale;
      canvas_changes_.clear();
      for (const render::Rect& r : flat_changed_) {
        canvas_changes_.push_back(
            {r.x / s, r.y / s, (r.x + r.w + s - 1) / s - r.x / s, (r.y + r.h + s - 1) / s - r.y / s});
      }
      focus_changes =
          crop_focus(composer_.window_picture(), s, focus_.prescale, whole_frames_ ? nullptr : &canvas_changes_);
    } else if (focus_.image.scale == 1 && !focus_.image.smooth && focus_.prescale > 1) {
      // An exact enlargement: the window widens the plain crop as it widens the canvas, the same
      // pixels without a crop of the window's size to make and upload.
      focus_where_ =
          render::Presentation{{focus_view_->area.w, focus_view_->area.h}, focus_.image.dest, focus_.prescale, false};
      focus_changes = crop_focus(canvas, 1, 1, changes);
    } else {
      focus_changes = crop_focus(canvas, 1, focus_.prescale, changes);
    }
  } else {
    focus_crop_.reset();
  }
  update_edge_fill(window);
  const Clock::time_point before_ui = Clock::now();
  window.begin_ui_frame();
  draw_version_corner();
  if (overlay_) draw_overlay(*pacer_);
  if (focus_view_) {
    window.present(focus_rgba_, focus_where_, focus_changes);
  } else if (flattened) {
    const render::Rgba32Image& flat = composer_.window_picture();
    window.present(flat, render::Presentation{flat.size, where_.dest, 1, false},
                   whole_frames_ ? nullptr : &flat_changed_);
  } else {
    window.present(canvas, where_, changes);
  }
  end_pointer_overlay();
  if (opts_.bench_frames > 0) {
    const Clock::time_point end = Clock::now();
    const GameApp::FrameTimes& t = app_.frame_times();
    const double events = ms(events_time);
    const BenchLog::Frame times{ms(t.sim_ns),
                                ms(t.map_ns),
                                ms(t.total_ns - t.sim_ns - t.map_ns) + events,
                                ms(before_ui - after_frame),
                                ms(end - before_ui),
                                ms(end - start) + events};
    if (frames_ == 0) {
      bench_.add_first(times);
    } else {
      bench_.add(times);
    }
  }
  ++frames_;
  if (runner_) runner_->frame_done();
  previous_ = start;
  if (opts_.headless && stopped_by_desync()) return FrameEnd::limit;
  if (stopped_at_replay_end()) return FrameEnd::limit;
  if (limit > 0 && frames_ >= limit) {
    VLK_LOG_INFO("app", "stopping after {} frames ({})", frames_, opts_.frames > 0 ? "--frames" : "--bench-frames");
    return FrameEnd::limit;
  }
  return FrameEnd::go_on;
}

bool Game::stopped_by_desync() {
  const ReplayPlayer* replay = app_.replay();
  if (replay == nullptr || !replay->desync()) return false;
  const ReplayDesync& desync = *replay->desync();
  desynced_ = true;
  const std::string charging = replay_charging_note(replay->file());
  if (replay->game_over() && !desync.at_end) {
    // No hash differed: the recording claims more game than there is.
    VLK_LOG_ERROR("app", "headless playback stopped: the game ended at tick {}, the recording goes on to tick {}{}",
                  desync.tick, replay->total_ticks(), charging);
    std::cerr << "velkor: the recording runs past the game's end: the game ended at tick " << desync.tick
              << ", the recording goes on to tick " << replay->total_ticks() << charging << '\n'
              << std::flush;
    return true;
  }
  const std::string what = desync.at_end ? "the final state hash" : "a checkpoint hash";
  VLK_LOG_ERROR("app", "headless playback stopped: the replay desynced at tick {} ({} differs){}", desync.tick, what,
                charging);
  std::cerr << "velkor: the replay desynced at tick " << desync.tick << " (" << what << " differs from the recording)"
            << charging << '\n'
            << std::flush;
  return true;
}

bool Game::replay_check() const {
  return opts_.headless && !opts_.replay.empty() && opts_.frames == 0 && opts_.bench_frames == 0 &&
         opts_.game_script.empty();
}

bool Game::stopped_at_replay_end() {
  const ReplayPlayer* replay = app_.replay();
  if (!replay_check() || replay == nullptr || !replay->finished()) return false;
  VLK_LOG_INFO("app", "headless playback ended at the replay's end: tick {} of {} ({} {})", replay->tick(),
               replay->total_ticks(), frames_, frames_ == 1 ? "frame" : "frames");
  // A recording whose every hash was left out, or that has none, plays to its end whatever it
  // holds: nothing was checked.
  if (replay->hashes_compared() == 0) {
    const std::string reason = "the replay check compared no state hash: the recording has no final hash and no "
                               "checkpoint at a tick where the game takes one";
    VLK_LOG_ERROR("app", "{}", reason);
    std::cerr << "velkor: " << reason << '\n' << std::flush;
    desynced_ = true;
  } else {
    VLK_LOG_INFO("app", "headless replay check: {} {} compared with the recording", replay->hashes_compared(),
                 replay->hashes_compared() == 1 ? "state hash" : "state hashes");
  }
  return true;
}

void Game::present_canvas(platform::Window& window) {
  if (!convert_frame(picture_)) return;
  window.begin_ui_frame();
  window.present(picture_, where_, picture_changes_);
}

void Game::show_end_notices(platform::Window& window) {
  // The game's own notices end with the run; what outlasts it (the box on the screen among them)
  // is told before the window goes.
  NoticeQueue& notices = app_.notices();
  notices.game_ends();
  if (!notices.open()) return;
  const auto to_stderr = [&] {
    const std::vector<std::string> left = notices.lasting_texts();
    VLK_LOG_INFO("app", "the end writes {} notice(s) nobody can see in the window to standard error", left.size());
    for (const std::string& text : left) std::cerr << "velkor: " << log::untrusted(text, 1024) << '\n';
    std::cerr << std::flush;
  };
  if (opts_.headless || system_quit_ || std::exchange(close_kept_, false)) {
    to_stderr();
    return;
  }
  VLK_LOG_INFO("app", "the end waits for the player to close {} notice(s)", notices.lasting_texts().size());
  Clock::time_point previous = Clock::now();
  while (notices.open()) {
    bool closed = false;
    while (const auto event = window.poll_event()) {
      // A close request now: the player does not wait for the notices, which go to standard error.
      if (std::holds_alternative<platform::QuitEvent>(*event)) {
        closed = true;
        continue;
      }
      (void)input_.handle(*event, pointer_mapping(), InputGates{window.ui_wants_mouse(), window.ui_wants_keyboard()});
    }
    if (closed) {
      VLK_LOG_INFO("app", "window closed before the end's notices were closed");
      to_stderr();
      return;
    }
    const Clock::time_point now = Clock::now();
    app_.frame(std::chrono::duration_cast<std::chrono::microseconds>(now - previous).count(), input_.mouse_inside());
    previous = now;
    present_canvas(window);
    log::flush();
    pacer_->wait();
  }
}

int Game::finish(platform::Window& window) {
  script_cut_short();
  const render::Rgba32Image& picture = shown_canvas();
  if (opts_.bench_frames > 0) {
    std::cout << bench_.report(where_, app_.settings().speed)
              << fmt::format("HD layers: map {}, pictures {}, {} canvas pixels from layers\n",
                             composer_.has_map() ? "on" : "off", composer_.has_pictures() ? "on" : "off",
                             composer_.hd_pixels())
              << std::flush;
  }
  VLK_LOG_INFO("app", "frame loop: {} frames, {} pacer sleeps, {} presents held to the display's refresh", frames_,
               pacer_->sleeps(), window.refresh_waits());
  int result = desynced_ ? 1 : 0;
  if (opts_.save_slot > 0) {
    const bool given = app_.save_slot(opts_.save_slot, "");
    app_.finish_slot_saves(opts_.save_slot);
    if (!given || !app_.last_save_landed().value_or(false)) result = 1;
  }
  // A run that ends without the game's own quit keeps the game as quitting would: its replay,
  // and on the system's request an autosave of what is unsaved. A headless run without a user
  // folder of its own writes nothing there.
  if (!opts_.headless || !opts_.user_dir.empty()) app_.end_run(system_quit_);
  // The program (or this pass of it: the editor, a Classic restart) ends only once every save and
  // recording handed to the writer is on the disk and reported.
  app_.finish_saves();
  if (!opts_.shot.empty()) {
    if (const std::string error = write_canvas_png(opts_.shot, picture); !error.empty()) {
      VLK_LOG_ERROR("app", "{}", error);
      result = 1;
    }
  }
  if (!opts_.window_shot.empty()) {
    if (const std::string error = write_window_png(opts_.window_shot, picture, window); !error.empty()) {
      VLK_LOG_ERROR("app", "{}", error);
      result = 1;
    }
  }
  show_end_notices(window);
  if (runner_ && runner_->state() == GameScriptRunner::State::failed) {
    const std::string& error = runner_->error();
    std::cerr << "velkor: game script failed: " << log::untrusted(error, error.size()) << '\n' << std::flush;
    result = 1;
  }
  if (const GameSession* s = app_.session()) {
    const sim::GameState& st = s->state();
    VLK_LOG_INFO("app", "end: '{}' {:03}-{:02}-{:02} {:02}:{:03}, {} ticks, cash {} units",
                 formats::game_name_to_utf8(s->name()), st.year, st.month, st.day, st.hour, st.sub_tick, s->ticks(),
                 st.cash);
  }
  // Releases any grab.
  confine_.reset();
  return result;
}

}  // namespace vlk::app
