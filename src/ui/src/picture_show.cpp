/*
 * Shows a picture over the desktop, optionally with a palette animation and a voice clip, as a
 * state machine that the caller drives. open saves the background, draws the picture and picks the
 * first state. Each update then polls the input once in an active state, advances the frames by
 * the elapsed time and returns true when the show is over. close puts the background and the
 * cursor back. Animation frames go straight to the desktop canvas, while their colours collect in
 * a palette kept beside it.
 */
#include <vlk/ui/picture_show.hpp>

#include <algorithm>
#include <array>

#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/ui/desktop.hpp>

namespace vlk::ui {

namespace {

constexpr std::int32_t kWaitCode = 32;
// Upper bound of frames decoded in one update after a long pause.
constexpr std::size_t kMaxSteps = 4;
constexpr std::size_t kLogName = 80;

}  // namespace

// Restores neither background nor cursor, since that needs the desktop: close has to be called
// before.
PictureShow::~PictureShow() = default;

// FLC files give the speed in milliseconds, the others in 1/70 second: a speed of 5 is 5000 us in
// the first case and 71428 us in the second. Zero falls back to the default frame time.
std::int64_t PictureShow::frame_us(const formats::Flic& flic) {
  if (flic.speed == 0) return kFrameUs;
  if (flic.magic == formats::Flic::kMagicFlc) return static_cast<std::int64_t>(std::uint64_t{flic.speed} * 1000u);
  return static_cast<std::int64_t>(std::uint64_t{flic.speed} * 1000000u / 70u);
}

void PictureShow::open(Desktop& desktop, const formats::IndexedImage& picture, render::Point corner,
                       const VoiceHooks* voice, const Options& options) {
  VLK_LOG_SCOPE("PictureShow::open", "at={},{} size={}x{} clip={} wait={}", corner.x, corner.y, picture.width,
                picture.height, log::untrusted(options.clip, kLogName), options.wait);
  // Must run before origin_ is replaced, because an open show is restored at its old corner. It
  // also brings back the cursor, so that the visibility read further down is the true one.
  close(desktop);
  origin_ = corner;
  voice_ = voice;
  wait_ = options.wait;
  enter_anywhere_ = options.enter_anywhere;
  waits_left_ = 1;
  aborted_ = options.aborted_before;
  decoder_.reset();
  animation_ = false;
  animating_ = false;

  cursor_was_visible_ = desktop.cursor().visible();
  desktop.hide_cursor();
  desktop.hover().clear(desktop.canvas());
  // One press turns the page away: none made in its first quarter second on the screen.
  desktop.ignore_early_presses();
  (void)desktop.stack().save(desktop.canvas(), kSaveId, corner.x, corner.y, kWidth, kHeight);
  desktop.canvas().picture(picture, corner.x, corner.y);
  // The picture comes on top as a window does: a press made before it was shown is no click on it.
  (void)desktop.take_stamp();

  // One box over the whole 640x400 picture, with inclusive corners, so a click on the picture
  // yields a code other than 0. The empty entry ends the table.
  wait_table_ = {make_box(1, kWaitCode, corner.x, corner.y, corner.x + 639, corner.y + 399, 0), HitEntry{}};
  state_ = State::wait;
  // The state for a show in which nothing moves or speaks. An earlier abort skips the wait for a
  // click.
  const State still = wait_ && !aborted_ ? State::wait : State::done;

  if (options.animation) {
    // With an animation two presses are needed: the first release lowers the count to 1 and waits
    // again, the second lowers it to 0 and ends the show.
    waits_left_ = 2;
    start_animation(desktop, *options.animation);
    // Without a running animation the function returns here, before the clip is started.
    if (!animating_) {
      state_ = still;
      return;
    }
  }
  if (!options.clip.empty() && voice_ != nullptr && voice_->start) {
    voice_->start(options.clip);
    // The voice state is entered only if the clip is really playing. Otherwise update would take
    // the silence for its end and stop the animation at once.
    if (voice_->playing && voice_->playing()) {
      aborted_ = false;
      state_ = State::voice;
      return;
    }
  }
  state_ = animating_ ? State::animate : still;
}

void PictureShow::start_animation(Desktop& desktop, const Animation& animation) {
  flic_ = animation.flic;
  start_palette_ = animation.palette;
  palette_ = animation.palette;
  clock_us_ = 0;
  palette_pending_ = false;
  animation_ = true;
  // At least 1 us, since a frame time of 0 would make advance step on each call, even with no time
  // elapsed.
  frame_us_ = std::max<std::int64_t>(animation.frame_us, 1);
  frames_ = 0;
  next_frame_ = 0;
  if (flic_ == nullptr) {
    VLK_LOG_WARN("ui", "picture show: no animation file; the picture stays still and no clip plays");
    return;
  }
  decoder_ = std::make_unique<formats::FlicDecoder>(*flic_, formats::FlicChunkSet::brannoc);
  // The frame count in the file may differ from the frames present; the smaller one keeps the
  // index in decode valid.
  frames_ = std::min<std::size_t>(flic_->frame_count, flic_->frames.size());
  VLK_LOG_DEBUG("ui", "picture show: animation {} ({}x{}, {} frames, {} us per frame)",
                log::untrusted(flic_->name, kLogName), flic_->width, flic_->height, frames_, frame_us_);
  if (frames_ == 0) {
    VLK_LOG_WARN("ui", "picture show: {} has no frames; the picture stays still", log::untrusted(flic_->name, kLogName));
    return;
  }
  animating_ = true;
  // The first frame is drawn at once instead of one frame time later.
  decode(desktop);
}

// Applies the next frame and copies its pixels to the canvas. A damaged frame ends the animation
// but not the show: the picture stays and update moves on from its current state.
void PictureShow::decode(Desktop& desktop) {
  const std::size_t index = next_frame_;
  formats::FlicDecoder::Changes changes;
  try {
    changes = decoder_->apply(index);
  } catch (const formats::FormatError& e) {
    ++next_frame_;
    animating_ = false;
    VLK_LOG_ERROR("ui", "picture show: frame {} of {}: {}; the animation stops", index,
                  log::untrusted(flic_->name, kLogName), e.what());
    return;
  }
  ++next_frame_;
  // Only noted here. step converts the colours one frame time later, before it decodes the
  // following frame.
  if (changes.palette) palette_pending_ = true;
  if (!changes.pixels) return;
  const auto file_w = static_cast<std::size_t>(decoder_->width());
  const std::int32_t w = std::min<std::int32_t>(static_cast<std::int32_t>(decoder_->width()), kAnimationWidth);
  const std::int32_t h = std::min<std::int32_t>(static_cast<std::int32_t>(decoder_->height()), kAnimationHeight);
  const auto pixels = decoder_->pixels();
  Canvas& canvas = desktop.canvas();
  const std::int32_t x0 = origin_.x + kAnimationAt.x;
  const std::int32_t y0 = origin_.y + kAnimationAt.y;
  for (std::int32_t y = 0; y < h; ++y) {
    // The row offset uses the full file width, even when fewer columns are drawn.
    const std::size_t row = static_cast<std::size_t>(y) * file_w;
    for (std::int32_t x = 0; x < w; ++x) canvas.pixel(x0 + x, y0 + y, pixels[row + static_cast<std::size_t>(x)]);
  }
}

void PictureShow::apply_palette() {
  const auto& dac = decoder_->dac();
  // Scales 0..63 to 0..255 with rounding: 32 gives (8160 + 31) / 63 = 130, and 63 gives 255.
  const auto six_to_eight = [](std::uint8_t c) { return static_cast<std::uint8_t>((c * 255 + 31) / 63); };
  for (std::size_t i = 0; i < kAnimationColors; ++i) {
    palette_.colors[i] = {six_to_eight(dac[3 * i]), six_to_eight(dac[3 * i + 1]), six_to_eight(dac[3 * i + 2])};
  }
  // The colours above the animation's share stay those of the start palette, so they do not change
  // with the frames.
  for (std::size_t i = kAnimationColors; i < formats::Palette::kColors; ++i) palette_.colors[i] = start_palette_.colors[i];
  palette_pending_ = false;
}

void PictureShow::step(Desktop& desktop) {
  if (palette_pending_) apply_palette();
  if (next_frame_ < frames_) {
    decode(desktop);
  } else {
    // Reached one frame time after the last frame was decoded, so that frame stays its full time
    // and its palette is still applied.
    animating_ = false;
  }
}

void PictureShow::advance(Desktop& desktop, std::int64_t elapsed_us) {
  if (!animating_) return;
  std::int64_t acc = clock_us_ + std::max<std::int64_t>(elapsed_us, 0);
  for (std::size_t i = 0; i < kMaxSteps && acc >= frame_us_ && animating_; ++i) {
    acc -= frame_us_;
    clock_us_ = acc;
    step(desktop);
  }
  // The remainder is capped at one frame. With 71428 us per frame and 500000 us elapsed, four
  // frames run and 214288 us are left; all but 71428 are dropped, so the show slows down instead
  // of racing to catch up.
  clock_us_ = std::min(acc, frame_us_);
}

bool PictureShow::voice_playing() const { return voice_ != nullptr && voice_->playing && voice_->playing(); }

bool PictureShow::update(Desktop& desktop, std::int64_t elapsed_us) {
  const std::array<const HitTable*, 1> tables{&wait_table_};
  PollArgs args;
  args.report_on_press = true;
  args.tables = tables;
  switch (state_) {
    case State::closed:
    case State::done:
      return true;
    case State::wait: {
      const PollResult r = desktop.poll(args);
      // A press does not end the wait directly. The release state first waits until both buttons
      // are up, so one long press cannot count twice.
      if (r.code != 0 || (r.enter && enter_anywhere_)) state_ = State::release;
      return false;
    }
    case State::voice: {
      const std::uint16_t code = desktop.poll(args).code;
      if (code == kCodeEsc && voice_ != nullptr && voice_->stop) {
        voice_->stop();
        aborted_ = true;
        animating_ = false;
        state_ = State::release;
        return false;
      }
      if (aborted_) return false;
      advance(desktop, elapsed_us);
      // The voice sets the length: when it ends, the animation stops too, even with frames left.
      if (voice_ == nullptr || !voice_->playing || !voice_->playing()) {
        animating_ = false;
        state_ = wait_ ? State::wait : State::release;
      }
      return false;
    }
    case State::animate: {
      if (desktop.poll(args).code == kCodeEsc) {
        // Escape ends only the animation here; aborted_ is unchanged, so a wanted wait still
        // follows.
        animating_ = false;
      } else {
        advance(desktop, elapsed_us);
      }
      if (animating_) return false;
      if (!aborted_ && wait_) {
        state_ = State::wait;
        return false;
      }
      state_ = State::done;
      return true;
    }
    case State::release: {
      // Polled without a table and with the result dropped, so the held button hits nothing.
      PollArgs none;
      none.report_on_press = true;
      (void)desktop.poll(none);
      if (desktop.input().left_down() || desktop.input().right_down()) return false;
      if (aborted_ || !wait_ || --waits_left_ < 1) {
        state_ = State::done;
        return true;
      }
      state_ = State::wait;
      return false;
    }
  }
  return true;
}

void PictureShow::close(Desktop& desktop) {
  // Makes a second call harmless, and lets open call close without knowing the state.
  if (state_ == State::closed) return;
  if (voice_playing() && voice_->stop) voice_->stop();
  if (desktop.stack().has(kSaveId)) {
    desktop.close_window(kSaveId, origin_.x, origin_.y);
  } else {
    VLK_LOG_WARN("ui", "picture show at {},{}: no saved background to restore", origin_.x, origin_.y);
  }
  state_ = State::closed;
  decoder_.reset();
  animation_ = false;
  animating_ = false;
  if (cursor_was_visible_) desktop.show_cursor();
}

}  // namespace vlk::ui
