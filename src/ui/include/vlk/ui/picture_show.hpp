#pragma once
// A full-screen picture over the game's screen (news pictures and announcements), optionally
// with a spoken clip and a small FLIC animation in a fixed area, that waits for the player and
// restores the screen when closed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <vlk/formats/flic.hpp>
#include <vlk/formats/indexed_image.hpp>
#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>
#include <vlk/ui/hit.hpp>
#include <vlk/ui/message.hpp>

namespace vlk::ui {

class Desktop;

class PictureShow {
 public:
  static constexpr std::int32_t kSaveId = 10087;
  static constexpr std::int32_t kWidth = 640;
  static constexpr std::int32_t kHeight = 480;
  static constexpr render::Point kAnimationAt{270, 90};
  static constexpr std::int32_t kAnimationWidth = 266;
  static constexpr std::int32_t kAnimationHeight = 196;
  static constexpr std::size_t kAnimationColors = 224;
  static constexpr std::int64_t kFrameUs = 125000;

  enum class State : std::uint8_t { closed = 0, voice = 1, animate = 2, wait = 3, release = 4, done = 5 };

  struct Animation {
    const formats::Flic* flic = nullptr;  // not owned, must outlive the show; may be null
    formats::Palette palette;             // the palette to start from
    std::int64_t frame_us = kFrameUs;
  };

  struct Options {
    std::string clip;  // voice clip file name, empty for none
    bool wait = true;
    bool aborted_before = false;  // the player aborted the voice of the previous show
    // Enter ends the wait wherever the pointer is (off: Enter clicks where the pointer is, and
    // only a click on the picture's upper 400 rows ends it, as in the DOS game).
    bool enter_anywhere = false;
    std::optional<Animation> animation;
  };

  PictureShow() = default;
  PictureShow(const PictureShow&) = delete;
  PictureShow& operator=(const PictureShow&) = delete;
  ~PictureShow();

  // The file's frame time: FLC speed in milliseconds, FLI speed in 1/70 s, 125000 for speed 0.
  static std::int64_t frame_us(const formats::Flic& flic);

  // The hooks must outlive the show (or its next `open`).
  void open(Desktop& desktop, const formats::IndexedImage& picture, render::Point corner, const VoiceHooks* voice,
            const Options& options);
  // True once the show has ended.
  bool update(Desktop& desktop, std::int64_t elapsed_us);
  void close(Desktop& desktop);

  bool is_open() const { return state_ != State::closed; }
  State state() const { return state_; }
  render::Point origin() const { return origin_; }
  bool voice_aborted() const { return aborted_; }
  bool animating() const { return animating_; }
  std::size_t next_frame() const { return next_frame_; }
  // The palette to show the screen with while an animation is open.
  const formats::Palette* palette() const { return is_open() && animation_ ? &palette_ : nullptr; }

 private:
  void start_animation(Desktop& desktop, const Animation& animation);
  void advance(Desktop& desktop, std::int64_t elapsed_us);
  void step(Desktop& desktop);
  void decode(Desktop& desktop);
  void apply_palette();
  bool voice_playing() const;
  State after_voice() const;

  State state_ = State::closed;
  render::Point origin_{};
  const VoiceHooks* voice_ = nullptr;
  bool wait_ = false;
  bool enter_anywhere_ = false;
  bool aborted_ = false;
  bool cursor_was_visible_ = false;
  std::int32_t waits_left_ = 0;
  HitTable wait_table_;
  std::unique_ptr<formats::FlicDecoder> decoder_;
  const formats::Flic* flic_ = nullptr;
  formats::Palette start_palette_;
  formats::Palette palette_;
  std::size_t frames_ = 0;
  std::size_t next_frame_ = 0;
  bool animation_ = false;
  bool animating_ = false;
  bool palette_pending_ = false;
  std::int64_t frame_us_ = kFrameUs;
  std::int64_t clock_us_ = 0;
};

}  // namespace vlk::ui
