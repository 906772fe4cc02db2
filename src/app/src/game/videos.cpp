// The videos of the intro and of a game's end, with the identification form between their lists:
// the stages of an event, one video list after another with the player's skips, the form with its
// answer written to NAME.DAT, and the way back to the title screen at the end.
#include <cstdint>
#include <exception>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include <vlk/app/game_app.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::app {

namespace {
// Upper limit of input polls in one frame; the loop leaves earlier once a poll returns code 0.
constexpr int kVideoPolls = 8;
constexpr std::uint16_t kCodeSpace = 32;
constexpr std::uint16_t kCodeS = 115;
}  // namespace

// The form comes first, then the video; null means that neither is on screen.
const formats::Palette* GameApp::video_palette() const {
  if (form_) return &form_->palette();
  if (video_) return &video_->palette();
  return nullptr;
}

// Queues the stages of an event and starts the first. It works only from the title screen, and the
// switch in the settings counts only outside Classic.
void GameApp::play_videos(VideoEvent event) {
  if (!res_.find_media || screen_ != Screen::title || !desk_) return;
  if (!settings_.mux_videos && !classic()) {
    VLK_LOG_INFO("app", "videos are switched off in Optionen");
    return;
  }
  const bool german = language() == Language::de;
  std::vector<VideoStage> stages = resolve_stages(event, german, res_.find_media);
  // A form alone is not enough to start: without at least one stage that holds videos, nothing is
  // queued and the music and cursor are left as they are.
  bool any_video = false;
  for (const VideoStage& s : stages) {
    if (!s.form && !s.videos.empty()) any_video = true;
  }
  if (!any_video) {
    VLK_LOG_INFO("app", "no videos for this event in the data folder");
    return;
  }
  VLK_LOG_INFO("app", "videos: {} step(s), {} voices", stages.size(), german ? "German" : "English");
  desk_->hide_cursor();
  audio_->interrupt_music(0);
  for (VideoStage& s : stages) stages_.push_back(std::move(s));
  // Every stage may turn out to be unusable. The cursor is hidden and the music interrupted by
  // then, so the ordinary ending has to run here too.
  if (!advance_stage()) finish_videos();
}

// Takes stages off the queue until one can be shown, and returns true with either video_ or form_
// set. A form that is switched off, lacks its assets or throws while being built is passed over,
// so for form, video the video starts in the same call. False means the queue is empty.
bool GameApp::advance_stage() {
  while (!stages_.empty()) {
    VideoStage stage = std::move(stages_.front());
    stages_.pop_front();
    if (!stage.form) {
      std::vector<std::vector<std::filesystem::path>> lists;
      // Each stage gets a player with a single list, so skipping the list goes no further than
      // this stage and a form queued behind it still appears.
      lists.push_back(std::move(stage.videos));
      video_ = std::make_unique<VideoPlayer>(std::move(lists));
      return true;
    }
    if (config_.skip_registration) {
      VLK_LOG_INFO("app", "identification form (ACCRED) skipped: --skip-registration");
      continue;
    }
    std::optional<AccredAssets> assets = load_accred_assets(res_.find_media);
    if (!assets) continue;
    try {
      form_ = std::make_unique<AccredForm>(std::move(*assets), res_.cursor);
      form_->set_skippable(!classic());
      VLK_LOG_INFO("app", "identification form (ACCRED)");
      return true;
    } catch (const std::exception& e) {
      VLK_LOG_WARN("app", "identification form skipped: {}", e.what());
    }
  }
  return false;
}

// Runs one frame of the current stage. When a video stage ends, the loop goes round again at once,
// so the next stage appears without an empty frame between them.
void GameApp::update_video(std::int64_t elapsed_us) {
  while (!form_) {
    if (!video_) return;
    ui::InputRouter& in = desk_->input();
    bool clicked = in.left_pressed_pending();
    bool list = false;
    ui::PollArgs args;
    args.report_on_press = true;
    for (int i = 0; i < kVideoPolls; ++i) {
      const ui::PollResult r = in.poll(args);
      if (r.code == 0) break;
      if (r.code == ui::kCodeEsc) list = true;
      if (r.code == kCodeSpace || r.code == kCodeS) clicked = true;
    }
    // The flag is asked for first so that it is taken even when clicked is already true. Esc wins
    // over a click or key in the same frame: the whole list is skipped, not just one video.
    if (in.take_input_flag() || clicked) {
      if (list) {
        video_->skip_list(audio_.get());
      } else {
        video_->skip_video(audio_.get());
      }
    } else if (list) {
      video_->skip_list(audio_.get());
    }
    // The skip is made before this update, so it takes effect in the same frame. False means that
    // the player has nothing left to show.
    if (video_->update(elapsed_us, audio_.get())) {
      video_->draw(canvas_, classic() ? VideoStretch::canvas : VideoStretch::presentation);
      return;
    }
    video_.reset();
    if (!advance_stage()) {
      finish_videos();
      return;
    }
    // The next stage starts in this frame.
    elapsed_us = 0;
  }
  update_form(elapsed_us);
}

void GameApp::update_form(std::int64_t elapsed_us) {
  ui::InputRouter& in = desk_->input();
  std::vector<ui::KeyInput> keys;
  while (std::optional<ui::KeyInput> k = in.take_key()) keys.push_back(*k);
  const bool left = in.left_pressed_pending();
  const bool right = in.right_pressed_pending();
  // The presses were read just above; clearing them keeps one click from being handled again in
  // the next frame.
  in.clear_presses();
  // The form is centred and works in its own coordinates. On a canvas 1280 wide, a form 640 wide
  // starts at x 320, so a pointer at 400 reaches it as 80; a pointer request goes back with the
  // origin added.
  const render::Point origin{(canvas_.width() - AccredForm::kSize.w) / 2, (canvas_.height() - AccredForm::kSize.h) / 2};
  const render::Point at = in.position();
  AccredForm::Input input;
  input.keys = keys;
  input.pointer = {at.x - origin.x, at.y - origin.y};
  input.left_pressed = left;
  input.right_pressed = right;
  form_->update(elapsed_us, input);
  if (const std::optional<render::Point> p = form_->take_pointer_request()) {
    in.set_position({p->x + origin.x, p->y + origin.y});
  }
  if (!form_->finished()) {
    form_->draw(canvas_, in.position());
    return;
  }
  // A form can be finished without being completed; then nothing is written and an earlier answer
  // stays.
  if (form_->completed() && config_.persist_settings) {
    const std::filesystem::path file = config_.dirs.root / "NAME.DAT";
    const std::string bytes = form_->name_dat();
    try {
      files::make_folders(config_.dirs.root);
      // Through a temporary file: a failed write keeps the earlier answer whole.
      files::write_file(file, bytes, files::Links::refuse);
      VLK_LOG_INFO("app", "wrote {} ({} bytes)", file.string(), bytes.size());
    } catch (const files::FileError& e) {
      // A failed write is only logged, and the remaining stages go on.
      VLK_LOG_WARN("app", "cannot write {}: {}", file.string(), e.reason());
    }
  }
  // Must come before advance_stage, which may put the next form into form_; a later reset would
  // destroy that one.
  form_.reset();
  if (advance_stage()) {
    // Shows the next stage in this frame with no time passed. update_video and update_form can
    // call each other this way, but each round has taken a stage off the queue, so it ends.
    update_video(0);
  } else {
    finish_videos();
  }
}

// The common end of a sequence, whether it was played through or no stage could start. Everything
// is cleared before the title screen is entered, so no palette or stage of the videos is left
// over.
void GameApp::finish_videos() {
  VLK_LOG_INFO("app", "videos done");
  video_.reset();
  form_.reset();
  stages_.clear();
  audio_->restore_music();
  if (desk_) desk_->hide_cursor();
  enter_title_screen();
}

}  // namespace vlk::app
