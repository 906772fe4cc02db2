// The whole-map picture of the picture button: what the job is given (a copy of the map, the
// screen palette, the HD sprites), the unique file name in the export folder, and the message at
// the job's end; a failure's message outlasts the game, as the failed saves' do.
#include <vlk/app/game_app.hpp>

#include <vlk/app/session/game_session.hpp>
#include <vlk/core/log.hpp>
#include <vlk/render/full_map.hpp>

namespace vlk::app {

// Collects all the job needs from the session, settings and art before the job starts.
// picture_job_ doubles as the lock: while it is set further clicks are ignored, until
// poll_map_picture releases it. A missing renderer kit ends the attempt with a message, while a
// missing palette or HD set only changes how the picture looks.
void GameApp::start_map_picture() {
  if (picture_job_) {
    VLK_LOG_INFO("app", "map picture: one is being written already ({} %), the click is ignored",
                 picture_job_->percent());
    return;
  }
  if (!session_) return;
  const std::filesystem::path folder = window_context().export_dir();
  const content::ImageFormat format = settings_.extras.picture_format;
  std::shared_ptr<const MapRenderKit> kit = res_.painter != nullptr ? res_.painter->render_kit() : nullptr;
  if (!kit) {
    VLK_LOG_WARN("app", "map picture: this build's map painter offers no renderer kit; nothing written");
    queue_plain_message(fill_text(text(Text::picture_failed, language()), {"-"}), true);
    return;
  }
  PictureInput input(session_->map_data());
  input.kit = std::move(kit);
  if (const formats::Palette* screen = resolved_palette()) {
    input.palette = *screen;
  } else {
    const PaletteChoice choice = palette();
    VLK_LOG_WARN("app", "map picture: no screen palette {} bank {}, the file gets a grey ramp", choice.file,
                 choice.bank);
    input.palette = formats::greyscale_palette();
  }
  // Values for the original art; they stay in force if no scale above 1 is offered or its sprite
  // set cannot be had.
  input.reference = input.palette;
  input.scale = 1;
  input.format = format;
  input.file = unique_picture_path(folder, picture_time_stamp(std::chrono::system_clock::now()), format);
  if (res_.art != nullptr) {
    const std::vector<std::int32_t> scales = res_.art->sprite_scales();
    const std::int32_t k = render::full_map_scale(scales);
    if (k > 1) {
      if (const render::HdSpriteSet* set = res_.art->hd_sprites(k)) {
        input.hd = *set;
        input.scale = k;
        // A set without a reference palette of its own is matched against the picture's palette.
        input.reference = set->reference != nullptr ? *set->reference : input.palette;
      }
    }
  }
  // Logged before the job is made, since the input is moved into it.
  VLK_LOG_INFO("app", "map picture: {} at {}x{}", log::path_str(input.file), input.hd ? "HD art" : "original art",
               input.scale);
  picture_job_ = std::make_unique<PictureJob>(std::move(input));
  draw_picture_label(true, -1);
}

// Meant to be called repeatedly: while the job runs it only refreshes the button's label, and at
// the end it reports once, because the job is gone afterwards.
void GameApp::poll_map_picture() {
  if (!picture_job_) return;
  if (!picture_job_->finished()) {
    draw_picture_label(false, -1);
    return;
  }
  const PictureResult r = picture_job_->take();
  // The result is taken out first, then the job released, so the label below is drawn with no job
  // and a new picture can be started.
  picture_job_.reset();
  draw_picture_label(false, -1);
  if (r.ok) {
    VLK_LOG_INFO("app", "map picture written: {} ({}x{})", log::path_str(r.file), r.width, r.height);
    const std::string name = r.file.filename().string();
    // The message names only the file and its direct folder: a/b/x.png gives "x.png" and "b".
    const std::string folder = r.file.parent_path().filename().string();
    queue_plain_message(fill_text(text(Text::picture_saved, language()),
                                  {to_message_value(name, 30), to_message_value(folder, 20)}));
  } else {
    VLK_LOG_WARN("app", "map picture {} failed: {}", log::path_str(r.file), r.error);
    queue_plain_message(fill_text(text(Text::picture_failed, language()), {to_message_value(r.error, 60)}), true);
  }
}

}  // namespace vlk::app
