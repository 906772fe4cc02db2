#pragma once
// The videos of the intro, a lost and a won game: the video list files that name them, the
// stages of an event (lists of videos and the identification form between the intro's lists),
// and the player that shows one list after another with its sound.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/palette.hpp>
#include <vlk/render/framebuffer.hpp>

namespace vlk::formats {
struct MuxFile;
class MuxDecoder;
}  // namespace vlk::formats

namespace vlk::app {

namespace audio {
class SoundBoard;
}

enum class VideoEvent : std::uint8_t { intro = 0, game_lost = 1, game_won = 2 };

enum class VideoStretch : std::uint8_t {
  canvas = 0,        // a 320x200 video fills a 640x480 picture
  presentation = 1,  // a 320x200 video is doubled to 640x400; the presentation corrects the aspect
};

// The drawn sizes of a 320x200 frame.
inline constexpr render::Size kStretchedLowRes{640, 480};
inline constexpr render::Size kDoubledLowRes{640, 400};

// One video list of an event.
struct VideoListName {
  std::string file;
  std::string fallback;  // used when `file` is not in the data; empty for none
  bool form_before = false;
  bool operator==(const VideoListName&) const = default;
};

// One step of an event: the identification form, or a list of videos.
struct VideoStage {
  bool form = false;
  std::vector<std::filesystem::path> videos;
  bool operator==(const VideoStage&) const = default;
};

// A file name to the path of that file in the imported data, or none.
using MediaFinder = std::function<std::optional<std::filesystem::path>(std::string_view)>;

std::vector<VideoListName> video_list_names(VideoEvent event, bool german_dub);
// One video name per line, upper-cased; white space around names and empty lines are dropped.
std::vector<std::string> parse_video_list(std::string_view text);
std::vector<std::vector<std::filesystem::path>> resolve_videos(VideoEvent event, bool german_dub,
                                                               const MediaFinder& find);
std::vector<VideoStage> resolve_stages(VideoEvent event, bool german_dub, const MediaFinder& find);

// Plays the lists of one video stage one video after another. Main thread only.
class VideoPlayer {
 public:
  explicit VideoPlayer(std::vector<std::vector<std::filesystem::path>> lists);
  ~VideoPlayer();
  VideoPlayer(const VideoPlayer&) = delete;
  VideoPlayer& operator=(const VideoPlayer&) = delete;

  // Advances the clock, decodes the frames that are due and opens the next video when one ends;
  // true while a video is shown.
  bool update(std::int64_t elapsed_us, audio::SoundBoard* audio);
  void skip_video(audio::SoundBoard* audio);
  void skip_list(audio::SoundBoard* audio);
  bool finished() const;

  // The current frame, scaled and centred on a canvas filled with colour 0.
  void draw(render::Framebuffer8& canvas, VideoStretch stretch) const;
  render::Size frame_size() const;
  static render::Size drawn_size(render::Size frame, VideoStretch stretch);
  // The decoder's palette once a frame is decoded, else all black.
  const formats::Palette& palette() const;
  std::string current_name() const;
  // -1 before the first frame or with no video open.
  int current_frame() const;

 private:
  bool start_next(audio::SoundBoard* audio);
  void end_current(audio::SoundBoard* audio);

  std::vector<std::vector<std::filesystem::path>> lists_;
  std::size_t list_ = 0;
  std::size_t item_ = 0;
  std::unique_ptr<formats::MuxFile> file_;
  std::unique_ptr<formats::MuxDecoder> decoder_;
  std::int64_t clock_us_ = 0;
  std::int64_t duration_us_ = 0;
  formats::Palette black_{};
};

}  // namespace vlk::app
