#include <vlk/app/app_fixtures.hpp>

#include <algorithm>

#include <vlk/render/graphics_fixtures.hpp>
#include <vlk/ui/system_menu.hpp>

namespace vlk::app::fixtures {

void RecordingPainter::draw(render::Framebuffer8& fb, const world::MapData&, const render::MapViewport& viewport) {
  viewports_.push_back(viewport);
  fb.fill_rect(viewport.redraw, colour_);
}

void RecordingSink::play(audio::Channel channel, std::span<const std::int16_t> samples, std::uint32_t,
                         std::uint16_t) {
  calls_.push_back({"play", channel, samples.size()});
  held_[static_cast<std::size_t>(channel)] = samples.size();
}

void RecordingSink::queue(audio::Channel channel, std::span<const std::int16_t> samples) {
  calls_.push_back({"queue", channel, samples.size()});
  held_[static_cast<std::size_t>(channel)] += samples.size();
}

void RecordingSink::stop(audio::Channel channel) {
  calls_.push_back({"stop", channel, 0});
  held_[static_cast<std::size_t>(channel)] = 0;
}

std::size_t RecordingSink::queued_samples(audio::Channel channel) const {
  return held_[static_cast<std::size_t>(channel)];
}

void RecordingSink::set_volume(audio::Channel, float) {}

formats::T6Fmt app_fmt() {
  ui::fixtures::FmtText text = ui::fixtures::list_fmt_text();
  text.pad_to(30);
  return text.read();
}

AppKit::AppKit() : palette(render::fixtures::palette()) {
  pictures.add("OVER05.256", ui::fixtures::pattern_image(640, 480, 5));
  pictures.add("MENUSYS2.256", ui::fixtures::menu_picture(ui::german_menu_labels()));
  ui::fixtures::add_map_frame_pictures(pictures);
}

AppResources AppKit::resources() {
  AppResources r;
  r.ui = {&fmt, {&fonts.asc16l, &fonts.asc16s, &fonts.asc08l, &fonts.asc08s}, &dial, &pname, &pictures, nullptr};
  r.cursor = ui::fixtures::cursor_image();
  r.painter = &painter;
  r.audio_out = &sink;
  r.palettes = [this](std::string_view file, std::int32_t bank) -> const formats::Palette* {
    palette_requests.emplace_back(std::string(file), bank);
    return &palette;
  };
  r.find_media = [](std::string_view) -> std::optional<std::filesystem::path> { return std::nullopt; };
  return r;
}

AppConfig AppKit::config() const {
  AppConfig c;
  c.dirs = user_dirs_at(user.path(), false);
  c.edition_language = Language::de;
  c.persist_settings = false;
  c.videos = false;
  c.intro_videos = false;
  c.news_videos = false;
  c.skip_registration = true;
  return c;
}

AppDriver::AppDriver(Settings settings, render::Size canvas, const Setup& setup)
    : kit_(std::make_unique<AppKit>()), canvas_(canvas) {
  AppResources resources = kit_->resources();
  AppConfig config = kit_->config();
  if (setup) setup(resources, config);
  app_ = std::make_unique<GameApp>(std::move(resources), std::move(config), std::move(settings));
}

void AppDriver::move(float x, float y) { pointer_.push_back({true, x, y, ui::Button::left, false}); }

void AppDriver::button(ui::Button b, bool down) { pointer_.push_back({false, 0, 0, b, down}); }

void AppDriver::click(float x, float y) {
  move(x, y);
  button(ui::Button::left, true);
  button(ui::Button::left, false);
}

void AppDriver::frame() {
  app_->set_canvas(canvas_);
  if (mapping_follows_canvas) {
    const render::Size size = app_->framebuffer().size();
    mapping = {};
    mapping.where = {size, {0, 0, size.w, size.h}, 1, false};
  }
  for (const ui::KeyInput& k : keys_) app_->key(k);
  keys_.clear();
  for (const PointerEvent& e : pointer_) {
    if (e.is_move) {
      app_->input().mouse_move(window_to_canvas(mapping, e.x, e.y));
    } else {
      app_->input().mouse_button(e.button, e.down);
    }
  }
  pointer_.clear();
  for (const std::uint16_t code : presses_) app_->press(code);
  presses_.clear();
  app_->frame(kFrameUs, true);
}

void AppDriver::frames(int count) {
  for (int i = 0; i < count; ++i) frame();
}

void AppDriver::frames_for(std::int64_t us) {
  for (std::int64_t passed = 0; passed < us; passed += kFrameUs) frame();
}

bool AppDriver::enter_quiet_map_screen() {
  frame();
  GameAppAccess::screen(*app_) = Screen::map;
  GameAppAccess::flow(*app_).close(*GameAppAccess::desktop(*app_));
  app_->relayout_map_windows();
  frame();
  return !app_->modal_open();
}

}  // namespace vlk::app::fixtures
