// The application object: construction and destruction, the per-frame entry with its dispatcher,
// the modal test and the small queries of the shell.
#include <vlk/app/game_app.hpp>

#include <utility>

#include <fmt/format.h>

#include <vlk/app/accred_form.hpp>
#include <vlk/app/replay/replay_file.hpp>
#include <vlk/app/replay/replay_player.hpp>
#include <vlk/app/save_store/slot_folders.hpp>
#include <vlk/app/session/game_session.hpp>
#include <vlk/app/video_player.hpp>
#include <vlk/app/windows/level_peek.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/overlay.hpp>
#include <vlk/texts/keymap.hpp>
#include <vlk/texts/language_pack.hpp>
#include <vlk/ui/numbers.hpp>

namespace vlk::app {

MapPainter::~MapPainter() = default;

void MapPainter::draw_with(render::Framebuffer8& fb, const world::MapData& map, const render::MapViewport& viewport,
                           const render::MapViewState&) {
  draw(fb, map, viewport);
}

void MapPainter::set_hd(render::HdCanvas*, const render::HdSpriteSet*) {}

render::MapRenderer* MapPainter::map_renderer() { return nullptr; }

render::MapViewState MapPainter::view_state() const { return {}; }

std::shared_ptr<const MapRenderKit> MapPainter::render_kit() { return nullptr; }

GameApp::GameApp(AppResources resources, AppConfig config, Settings settings)
    : res_(std::move(resources)),
      config_(std::move(config)),
      settings_(std::move(settings)),
      data_ui_(res_.ui),
      data_clock_(res_.clock_names),
      audio_(std::make_unique<audio::SoundBoard>(res_.sounds, res_.audio_out)) {
  system_ = std::make_unique<AppSystemServices>(*this);
  window_ctx_ = std::make_unique<AppWindowContext>(*this, *system_);
  new_rules_ = settings_.rules;
  new_fixes_profile_ = settings_.fixes_profile;

  // What writes that a crash or a kill stopped left in the saves and replays is repaired; the
  // empty recording folders of a killed run go only while this program holds the user folder's
  // lock, so that no other program's claimed folder is taken.
  saves_.start(config_.dirs, *this, *this, config_.persist_settings, config_.unlocked.empty());
  audio_->set_mod_sounds(res_.mod_sounds);
  audio_->set_volumes(settings_.music_volume, settings_.effects_volume);
  audio_->set_music_source(settings_.music_source, settings_.extras.classic_canvas);
  apply_key_overrides();
  announced_language_ = language();
  sync_texts();
  reset_flow();
  apply_scroll_options();
  apply_accessibility();
}

GameApp::~GameApp() {
  // The process-wide settings this application put in force go back to their defaults.
  set_key_overrides({});
  set_language_pack_texts({});
  render::set_overlay_colour_blind(false);
  ui::set_compact_money(nullptr);
  // The windows refer to the session and to the window context, which are declared after them
  // and so would go first: drop the windows before any member goes.
  game_windows_.drop();
  windows_ = WindowHost{};
  mod_dialogs_.clear();
  level_peek_.reset();
}

// ---------------------------------------------------------------------------------------------
// Per frame

void GameApp::frame(std::int64_t elapsed_us, bool mouse_inside) {
  times_ = {};
  const auto start = std::chrono::steady_clock::now();
  // The shell shows the canvas after each frame. A window that came on top since the last one
  // was shown (while the shell handed in the input) takes none of the presses handed in with it.
  if (desk_) desk_->begin_frame(elapsed_us);
  frame_inner(elapsed_us, mouse_inside);
  if (desk_ && !modal_open()) modal_base_ = desk_->stack().next_sequence();
  if (desk_) desk_->frame_shown();
  times_.total_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void GameApp::finish_saves() {
  if (!saving_shown_) {
    saves_.finish();
    return;
  }
  // Writes still running after a tenth of a second: the player sees that the game is saving, and
  // the window keeps answering while it does; a quit request of the system does not cut the
  // writes short. Once they are done the note goes: what they reported may be shown next.
  ShownWait shown(*this, Text::saving_at_end, [this] {
    return fmt::format("the game is still saving ({} write(s) to go)", saves_.store().pending());
  });
  saves_.finish([&] { (void)shown.step(); });
}

void GameApp::finish_slot_saves(unsigned slot) { saves_.finish_slot({SlotKind::player, slot}); }

void GameApp::frame_inner(std::int64_t elapsed_us, bool mouse_inside) {
  // The outcomes of the saves and recordings the writer has finished since the last frame, then
  // the write over a damaged slot that the player agreed to.
  saves_.update();
  if (classic()) {
    ui::set_compact_money(nullptr);
  } else {
    ui::set_compact_money(language() == Language::en ? &ui::kMoneySuffixesEn : &ui::kMoneySuffixesDe);
  }
  sync_texts();
  audio_->set_speed(settings_.speed);
  audio_->update(elapsed_us);
  tick_display_confirm(elapsed_us);
  if (!desk_) return;

  update_screen_area();
  if (!config_.unlocked.empty()) {
    // The player is told once that nothing keeps a second program off the user folder.
    VLK_LOG_INFO("app", "shown: the user folder is not locked ({})", config_.unlocked);
    config_.unlocked.clear();
    notify(Text::user_folder_unlocked);
  }
  // A requested replay, then the load the player confirmed (unless a question, the name entry or
  // the quit window has opened since; the way to the title ends it).
  if (pending_replay_) {
    const std::filesystem::path folder = std::move(*pending_replay_);
    pending_replay_.reset();
    open_replay(folder);
  }
  if (!return_to_title_) saves_.serve_confirmed();
  if (video_ || form_) {
    update_video(elapsed_us);
    return;
  }
  // A side window takes the input unless a window opened after it lies on top.
  if (input_layer() == InputLayer::side) {
    if (keybind_.is_open()) {
      keybind_.update(*desk_);
    } else if (help_.is_open()) {
      help_.update(*desk_);
    } else if (log_window_.is_open()) {
      log_window_.update(*desk_);
    } else if (const std::optional<InsightJump> jump = insight_.update(*desk_)) {
      window_context().centre_map(jump->x, jump->y, jump->level);
    }
    return;
  }

  if (res_.art != nullptr && text_language_ != language()) {
    text_language_ = language();
    if (res_.art->set_text_language(*text_language_)) art_dirty_ = true;
  }
  if (art_dirty_ && !windows_.is_open() && !game_windows_.modal_open()) {
    art_dirty_ = false;
    art_changed();
  }
  if (screen_ == Screen::map) poll_map_picture();

  if (screen_ == Screen::map) {
    update_map_screen(elapsed_us, mouse_inside);
  } else if (!show_queued_notice()) {
    const bool covered_menu = flow_.state() == ui::TitleFlow::State::menu && flow_.covered();
    const InputLayer top = input_layer();
    if (top == InputLayer::flow) {
      flow_.update(*desk_);
    } else if (top == InputLayer::host) {
      windows_.update(*desk_);
    } else if (top == InputLayer::game) {
      game_windows_.update(window_context());
    } else if (covered_menu) {
      flow_.uncover();
    } else {
      flow_.open_menu(*desk_);
    }
  }
  if (flow_.quit_requested()) quit_ = true;
}

// ---------------------------------------------------------------------------------------------
// Queries

WindowContext& GameApp::window_context() { return *window_ctx_; }

Language GameApp::language() const { return settings_.language.value_or(config_.edition_language); }

bool GameApp::wants_classic_canvas() const { return screen_ == Screen::title || classic(); }

ui::InputRouter& GameApp::input() { return desk_ ? desk_->input() : idle_input_; }

bool GameApp::modal_open() const {
  return help_.is_open() || keybind_.is_open() || log_window_.is_open() || insight_.is_open() ||
         flow_.state() != ui::TitleFlow::State::closed || windows_.is_open() || game_windows_.modal_open() ||
         !notices_.empty() || picture_show_->is_open() || !mod_dialogs_.empty();
}

void GameApp::request_close() {
  if (desk_ && session_ && !classic() && game_windows_.top_name() != "quit") {
    VLK_LOG_INFO("app", "window close: the quit window asks first");
    if (open_game_window("quit")) return;
  }
  VLK_LOG_INFO("app", "window closed");
  end_run(true);
  quit_ = true;
}

std::string GameApp::date_blocker() const {
  if (!session_) return {};
  if (replay_ && replay_paused_) return "the replay is paused";
  // A recording played to its last tick (or to a desync or the game's end) plays no more.
  if (replay_ && replay_->finished()) return "the replay has reached its end";
  if (flow_.message_open()) return "a message box is open";
  if (flow_.state() != ui::TitleFlow::State::closed) return "the System menu or one of its windows is open";
  if (help_.is_open()) return "the key help is open";
  if (keybind_.is_open()) return "the key bindings window is open";
  if (log_window_.is_open()) return "the message log is open";
  if (insight_.is_open()) return "a list or graph window is open";
  if (windows_.is_open() || game_windows_.modal_open()) {
    return fmt::format("window \"{}\" is open", window_name());
  }
  if (!mod_dialogs_.empty()) return "a mod's dialog is open";
  // A picture without a click to wait for closes by itself, and queued notices open on their own.
  if (picture_show_->state() == ui::PictureShow::State::wait) return "a picture waits for a click";
  return {};
}

std::string_view GameApp::window_name() const {
  if (windows_.is_open() && input_layer() != InputLayer::game) return windows_.window().name;
  return game_windows_.top_name();
}

// ---------------------------------------------------------------------------------------------
// Settings put in force at construction

void GameApp::apply_key_overrides() const {
  // The Classic canvas keeps the DOS game's keys.
  set_key_overrides(classic() ? KeyOverrides{} : settings_.key_overrides);
}

}  // namespace vlk::app
