// The canvas and its desktop: the canvas size rule, the rebuild of the desktop with what it keeps
// and drops, the title screen's entry, the zoom of modal dialogs for larger text and the picture
// that fills the window around the canvas.
#include <vlk/app/game_app.hpp>

#include <algorithm>
#include <utility>

#include <vlk/app/accred_form.hpp>
#include <vlk/app/mod_dialog.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/video_player.hpp>
#include <vlk/app/windows/level_peek.hpp>
#include <vlk/app/windows/registry.hpp>
#include <vlk/core/log.hpp>

namespace vlk::app {

namespace {
constexpr std::string_view kTitlePicture = "OVER05.256";
constexpr render::Size kClassicCanvas{640, 480};

// Whether a game window open when the canvas changes opens again as it was on the new desktop:
// those that the bottom bar, the side panel's menus and the tool buttons open, which need nothing
// but their row, and the banners of the timer pause and of fast forward, whose closing would
// end the pause (or hide the fast forward) unasked. The options page opens again as the
// settings page; every other window closes with the old desktop.
bool opens_again_as_it_was(const WindowEntry& row) {
  return row.trigger == Trigger::bottom_bar || row.trigger == Trigger::left_panel || row.trigger == Trigger::tool ||
         row.name == "pause_banner" || row.name == "fast_forward_banner";
}
}  // namespace

void GameApp::set_canvas(render::Size size) {
  // Never below the Classic size; never beyond what a frame buffer can hold, so that any size the
  // shell hands over gives a canvas.
  const std::int32_t width = std::clamp(size.w, kClassicCanvas.w, render::kMaxFramebufferSide);
  const std::int32_t height = std::clamp(size.h, kClassicCanvas.h, render::kMaxFramebufferSide);
  if (desk_ && canvas_.width() == width && canvas_.height() == height) return;
  VLK_LOG_INFO("app", "canvas {}x{} ({})", width, height, screen_ == Screen::map ? "map screen" : "title");
  canvas_.resize({width, height}, 0);
  rebuild_desktop();
}

void GameApp::drop_windows() {
  windows_ = WindowHost{};
  help_.drop();
  log_window_.drop();
  keybind_.drop();
  insight_.drop();
  game_windows_.drop();
  level_peek_.reset();
  quick_note_.reset();
  view_cut_ = 0;
}

void GameApp::rebuild_desktop() {
  const render::Size size = canvas_.size();
  modal_base_ = 1;
  const render::Point cursor = desk_ ? desk_->input().position() : ui::Desktop::kStartPointer;

  Reopen reopen = Reopen::none;
  std::vector<const WindowEntry*> kept;
  std::optional<SideReopen> side;
  if (desk_ && screen_ == Screen::map) {
    // The program's own list windows are drawn for the canvas they open on: the one open opens
    // again on the new canvas, centred as on any opening, at the line it showed.
    const auto keep_side = [&](SideReopen::Which which, const ProgramWindow& window) {
      if (side || !window.is_open()) return;
      side = SideReopen{which, InsightKind::vehicles, 0, false, window.top()};
    };
    keep_side(SideReopen::Which::insight, insight_);
    if (side) {
      side->kind = insight_.kind();
      side->sort_column = insight_.sort_column();
      side->descending = insight_.sort_descending();
    }
    keep_side(SideReopen::Which::log, log_window_);
    keep_side(SideReopen::Which::keys, keybind_);
    keep_side(SideReopen::Which::help, help_);
    for (const std::string_view name : game_windows_.names()) {
      const WindowEntry* row = find_window(name);
      if (row != nullptr && opens_again_as_it_was(*row)) kept.push_back(row);
    }
    if (windows_.is_open() && windows_.window().name == "rules") {
      reopen = Reopen::rules;
    } else if (game_windows_.top_name() == "options") {
      reopen = flow_.covered() && flow_.state() == ui::TitleFlow::State::menu ? Reopen::options_over_menu
                                                                                : Reopen::options;
    }
  }

  desk_ = std::make_unique<ui::Desktop>(canvas_, res_.ui, res_.cursor);
  if (hd_on_) {
    layers_.reset(size);
    desk_->canvas().set_layers(&layers_);
  }
  hd_map_scale_ = 1;
  hd_map_tried_ = 1;
  desk_->input().set_range(ui::mouse_range(size));
  desk_->input().set_position(cursor);

  // A mod dialog on the screen is queued again with the mod dialogs; its window goes unanswered.
  if (shown_mod_dialog_) {
    mod_dialogs_.push_front(shown_mod_dialog_->dialog);
    shown_mod_dialog_.reset();
  }
  drop_windows();
  reset_flow();

  if (picture_show_->is_open()) {
    picture_show_ = std::make_unique<ui::PictureShow>();
    palette_override_ = std::exchange(picture_saved_override_, std::nullopt);
    picture_under_message_ = false;
    intro_outside_ = false;
    outside_saved_ = render::Framebuffer8{};
    outside_saved_tags_ = {};
    if (picture_music_) {
      audio_->restore_music();
      picture_music_ = false;
    }
    if (picture_message_) {
      Notice notice;
      notice.wait = true;
      notice.message = std::move(*picture_message_);
      notices_.push_front(std::move(notice));
      picture_message_.reset();
    }
  }

  if (!started_) {
    started_ = true;
    enter_title_screen();
    if (config_.intro_videos) play_videos(VideoEvent::intro);
  } else if (screen_ == Screen::title) {
    enter_title_screen();
  } else {
    full_redraw_ = true;
    // A second change before the map screen opened the windows again (a window dragged to its
    // size over several steps) keeps what the first one is to open again.
    if (reopen == Reopen::none) reopen = reopen_;
    std::vector<const WindowEntry*> pending = std::move(reopen_windows_);
    for (const WindowEntry* row : kept) {
      if (std::find(pending.begin(), pending.end(), row) == pending.end()) pending.push_back(row);
    }
    kept = std::move(pending);
    if (!side) side = reopen_side_;
    reopen_ = reopen;
    reopen_windows_ = std::move(kept);
    reopen_side_ = side;
  }
}

void GameApp::close_flow() {
  if (!desk_ || flow_.state() == ui::TitleFlow::State::closed) return;
  notices_.put_back();
  flow_.close(*desk_);
}

void GameApp::reset_flow() {
  notices_.put_back();
  flow_ = ui::TitleFlow{};
  flow_.on_message_closed = [this] { notices_.closed(); };
  flow_.on_item = [this](ui::TitleFlow&, ui::Desktop&, std::uint16_t code) { on_menu_item(code); };
  // The quit item opens the registered quit window like any other item.
  flow_.on_quit = [this](ui::TitleFlow&, ui::Desktop&) { on_menu_item(167); };
  flow_.list_rows = [this](std::uint16_t item) { return list_rows(item); };
  flow_.list_drive = [this](std::uint16_t item) { return list_drive(item); };
  // The Classic canvas draws no thumbnails.
  flow_.list_decorate = [this](ui::Desktop& desk, std::uint16_t item, std::size_t top,
                               std::span<const render::Rect> rows) {
    slot_lists_.decorate(desk, item, top, rows, classic() ? nullptr : resolved_palette());
  };
  flow_.on_list_open = [this](std::uint16_t item) { list_opening(item); };
  flow_.has_game = screen_ == Screen::map && session_ != nullptr;
  const ui::VoiceHooks inner = audio_->voice_hooks();
  flow_.voice.start = [this, inner](const std::string& name) {
    if (settings_.effects_volume > 0) voice_aborted_ = false;
    if (inner.start) inner.start(name);
  };
  flow_.voice.playing = inner.playing;
  flow_.voice.stop = [this, inner] {
    if (inner.stop) inner.stop();
    voice_aborted_ = true;
  };
  picture_voice_ = flow_.voice;
  update_menu_items();
}

void GameApp::enter_title_screen() {
  VLK_LOG_INFO("app", "title screen");
  screen_ = Screen::title;
  if (!desk_) return;
  drop_windows();
  quick_note_.reset();
  mod_dialogs_.clear();
  shown_mod_dialog_.reset();
  palette_override_.reset();
  // The replay viewer ends here.
  replay_.reset();
  replay_goto_.reset();
  audio_->title_screen();
  reset_flow();
  hd_map_scale_ = 1;
  hd_map_tried_ = 1;
  if (hd_on_) layers_.reset(canvas_.size());
  canvas_.fill(0);
  flow_.start(*desk_);
}

void GameApp::reopen_side_window(const SideReopen& side) {
  if (modal_open()) {
    VLK_LOG_DEBUG("app", "canvas changed: the list window stays closed (another window took the screen)");
    return;
  }
  ProgramWindow* window = nullptr;
  bool opened = false;
  switch (side.which) {
    case SideReopen::Which::help:
      opened = open_help();
      window = &help_;
      break;
    case SideReopen::Which::log:
      opened = open_message_log();
      window = &log_window_;
      break;
    case SideReopen::Which::keys:
      opened = open_keybindings();
      window = &keybind_;
      break;
    case SideReopen::Which::insight:
      opened = open_insight(side.kind);
      window = &insight_;
      if (opened && (side.sort_column != 0 || side.descending)) {
        insight_.sort_by(side.sort_column);
        if (insight_.sort_descending() != side.descending) insight_.sort_by(side.sort_column);
        insight_.draw(*desk_);
      }
      break;
  }
  if (opened && window != nullptr && side.top != 0) window->scroll(*desk_, static_cast<long>(side.top));
  VLK_LOG_INFO("app", "canvas changed: {} {} for {}x{}", window != nullptr ? window->name() : "list window",
               opened ? "opened again" : "stays closed", canvas_.width(), canvas_.height());
}

void GameApp::reopen_settings_page() {
  const Reopen page = std::exchange(reopen_, Reopen::none);
  if (page == Reopen::none) return;
  if (!desk_ || screen_ != Screen::map || modal_open()) {
    VLK_LOG_DEBUG("app", "canvas changed: the settings page stays closed (another window took the screen)");
    return;
  }
  VLK_LOG_INFO("app", "canvas changed: {} opened again for {}x{}", page == Reopen::rules ? "rule page" : "Optionen",
               canvas_.width(), canvas_.height());
  if (page == Reopen::rules) {
    reopen_rules_window();
    return;
  }
  if (page == Reopen::options_over_menu) flow_.open_menu(*desk_);
  if (const WindowEntry* entry = find_window(Trigger::system_menu, 163)) open_registered(*entry);
}

void GameApp::reopen_kept_windows() {
  std::vector<const WindowEntry*> rows = std::exchange(reopen_windows_, {});
  const std::optional<SideReopen> side = std::exchange(reopen_side_, std::nullopt);
  if (!desk_ || screen_ != Screen::map || !session_) return;
  if (side) reopen_side_window(*side);
  for (const WindowEntry* row : rows) {
    if (row->name == "fast_forward_banner" && !fast_forward_) continue;
    if (game_windows_.contains(row->name)) continue;
    const bool opened = open_registered(*row);
    VLK_LOG_INFO("app", "canvas changed: {} {} for {}x{}", row->name, opened ? "opened again" : "stays closed",
                 canvas_.width(), canvas_.height());
  }
}

std::optional<render::DialogZoom> GameApp::dialog_zoom() const {
  if (!settings_.extras.larger_text || classic() || !desk_ || screen_ != Screen::map) return std::nullopt;
  if (video_ || form_ || !modal_open() || focus_view()) return std::nullopt;
  return render::plan_dialog_zoom(canvas_.size(), desk_->stack().footprint_since(modal_base_), kLargerTextScale);
}

const formats::IndexedImage* GameApp::edge_fill_picture() const {
  if (classic() || !desk_ || video_ || form_) return nullptr;
  if (screen_ == Screen::map) {
    const bool cover = picture_show_->is_open() && intro_outside_ && outside_edge_fill_ && focus_view().has_value();
    return cover ? outside_picture_ : nullptr;
  }
  if (picture_show_->is_open() || palette_override_) return nullptr;
  if (canvas_.width() != kClassicCanvas.w || canvas_.height() != kClassicCanvas.h) return nullptr;
  ui::PictureSource* source = desk_->resources().pictures;
  const formats::IndexedImage* picture = source != nullptr ? source->picture(kTitlePicture) : nullptr;
  if (picture == nullptr || picture->width != 640 || picture->height != 480) return nullptr;
  return picture;
}

bool GameApp::free_title_pointer() const { return screen_ == Screen::title && !classic() && !video_playing(); }

bool GameApp::software_cursor_visible() const { return desk_ && desk_->cursor().visible(); }

const ui::CursorImage& GameApp::pointer_image() const { return desk_ ? desk_->cursor().image() : res_.cursor; }

void GameApp::hide_software_cursor() {
  if (desk_) desk_->hide_cursor();
}

void GameApp::show_software_cursor() {
  if (desk_) desk_->show_cursor();
}

}  // namespace vlk::app
