/*
 * Turns an event into lists of video paths and plays them one after another against a clock that
 * the caller advances. The list files are named per event, read and parsed, and each name is
 * looked up through the finder; what cannot be found or read is logged and left out. The player
 * then takes these lists, and update() drives it: it opens the next video, decodes up to the frame
 * that is due and moves on at the end. draw() and palette() only read the decoder's present state,
 * so update() has to run before there is a picture.
 */
#include <vlk/app/video_player.hpp>

#include <algorithm>
#include <exception>
#include <iterator>

#include <vlk/app/audio/sound_board.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/mux.hpp>
#include <vlk/viewer/data_set.hpp>

namespace vlk::app {
namespace {

// With the German dub the dubbed list is tried first and the plain one is its fallback.
VideoListName pick(std::string_view english, std::string_view dub, bool german_dub, bool form_before) {
  if (german_dub) return {std::string(dub), std::string(english), form_before};
  return {std::string(english), std::string(), form_before};
}

// A video list is a few lines; a larger one is not read.
constexpr std::uint64_t kVideoListLimit = 1048576;

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Gives nullopt when the list file is missing or unreadable, and also when none of its videos is
// found, so callers never receive an empty list.
std::optional<std::vector<std::filesystem::path>> resolve_list(const VideoListName& name, const MediaFinder& find) {
  std::optional<std::filesystem::path> cfg = find(name.file);
  // The fallback is tried only when the first list file is not found. One that is found but
  // unreadable, or whose videos are missing, does not lead to it.
  if (!cfg && !name.fallback.empty()) {
    VLK_LOG_INFO("video", "{} not in the data folder; using {}", name.file, name.fallback);
    cfg = find(name.fallback);
  }
  if (!cfg) {
    VLK_LOG_INFO("video", "video list {} not in the data folder (an edition without videos?); skipped", name.file);
    return std::nullopt;
  }
  // A regular file only, read without waiting: a FIFO in its place cannot hold up the start.
  const files::Result<std::string> file = files::try_read_file(*cfg, kVideoListLimit);
  if (!file) {
    VLK_LOG_WARN("video", "video list {} cannot be read ({}); skipped", log::path_str(*cfg), file.error().reason());
    return std::nullopt;
  }
  const std::string& text = *file;
  std::vector<std::filesystem::path> paths;
  for (const std::string& video : parse_video_list(text)) {
    if (std::optional<std::filesystem::path> path = find(video)) {
      paths.push_back(std::move(*path));
    } else {
      VLK_LOG_WARN("video", "{} names {}, which is not in the data folder; skipped", log::path_str(*cfg),
                   log::untrusted(video, 200));
    }
  }
  if (paths.empty()) return std::nullopt;
  return paths;
}

}  // namespace

std::vector<VideoListName> video_list_names(VideoEvent event, bool german_dub) {
  switch (event) {
    case VideoEvent::intro:
      // The first list is the same with or without the dub and has no fallback. With the dub the
      // second becomes MUXS2HP.CFG with MUXS2H.CFG behind it; without it, MUXS2H.CFG alone.
      return {pick("MUXS1.CFG", "MUXS1.CFG", false, false), pick("MUXS2H.CFG", "MUXS2HP.CFG", german_dub, true)};
    case VideoEvent::game_lost: return {pick("MUXSLOSH.CFG", "MUXSLHP.CFG", german_dub, false)};
    case VideoEvent::game_won: return {pick("MUXSWINH.CFG", "MUXSWHP.CFG", german_dub, false)};
  }
  return {};
}

std::vector<std::string> parse_video_list(std::string_view text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // Either character ends a line, so "a.mux\r\nb.mux" also yields an empty line between the two,
  // which is dropped: the result is A.MUX, B.MUX.
  while (start <= text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
    if (!line.empty()) names.push_back(viewer::to_upper(line));
    // After the last line this is text.size() + 1, which ends the loop.
    start = end + 1;
  }
  return names;
}

std::vector<std::vector<std::filesystem::path>> resolve_videos(VideoEvent event, bool german_dub,
                                                               const MediaFinder& find) {
  std::vector<std::vector<std::filesystem::path>> lists;
  if (!find) return lists;
  for (const VideoListName& name : video_list_names(event, german_dub)) {
    if (auto list = resolve_list(name, find)) lists.push_back(std::move(*list));
  }
  return lists;
}

std::vector<VideoStage> resolve_stages(VideoEvent event, bool german_dub, const MediaFinder& find) {
  std::vector<VideoStage> stages;
  if (!find) return stages;
  for (const VideoListName& name : video_list_names(event, german_dub)) {
    // The form stage goes in before the list is looked up, so it remains even when that list's
    // videos are missing.
    if (name.form_before) stages.push_back(VideoStage{true, {}});
    if (auto list = resolve_list(name, find)) stages.push_back(VideoStage{false, std::move(*list)});
  }
  return stages;
}

VideoPlayer::VideoPlayer(std::vector<std::vector<std::filesystem::path>> lists) : lists_(std::move(lists)) {}

VideoPlayer::~VideoPlayer() {
  // The decoder was built on *file_, so it goes first.
  decoder_.reset();
  file_.reset();
}

// Opens the next playable video and returns false when the lists are used up. list_ and item_ name
// the place to go on from, not the video now playing.
bool VideoPlayer::start_next(audio::SoundBoard* audio) {
  while (list_ < lists_.size()) {
    if (item_ >= lists_[list_].size()) {
      item_ = 0;
      ++list_;
      continue;
    }
    const std::filesystem::path path = lists_[list_][item_];
    // Moved on before the file is opened, so that one that fails is passed over instead of being
    // tried forever.
    ++item_;
    try {
      // File, decoder and sound are made as locals first: if one of them throws, the members are
      // still untouched.
      auto file = std::make_unique<formats::MuxFile>(formats::read_mux(formats::FileSource(path)));
      auto decoder = std::make_unique<formats::MuxDecoder>(*file);
      const formats::PcmSound sound = formats::mux_audio(*file);
      const std::int64_t frames_us =
          static_cast<std::int64_t>(file->frame_count) * file->header.frame_us();
      // For example, 44100 samples at a rate of 22050 last 2000000 microseconds.
      const std::int64_t sound_us =
          sound.sample_rate == 0
              ? 0
              : static_cast<std::int64_t>(sound.samples.size()) * 1000000 / static_cast<std::int64_t>(sound.sample_rate);
      decoder_.reset();
      file_ = std::move(file);
      decoder_ = std::move(decoder);
      // The longer of the two counts: with 1.0 s of frames and 1.2 s of sound, the last frame
      // stays up for another 0.2 s.
      duration_us_ = std::max(frames_us, sound_us);
      clock_us_ = 0;
      VLK_LOG_INFO("video", "playing {}: {}x{}, {} frames, {:.1f} s", log::path_str(path), file_->header.width,
                   file_->header.height, file_->frame_count, static_cast<double>(duration_us_) / 1e6);
      if (audio != nullptr) audio->play_video_sound(sound);
      return true;
    } catch (const std::exception& e) {
      VLK_LOG_WARN("video", "{} cannot be played: {}; skipped", log::path_str(path), log::untrusted(e.what(), 400));
    }
  }
  return false;
}

void VideoPlayer::end_current(audio::SoundBoard* audio) {
  if (!file_) return;
  VLK_LOG_DEBUG("video", "{} ended at frame {}", log::untrusted(file_->name, 400), current_frame());
  if (audio != nullptr) audio->stop_video_sound();
  decoder_.reset();
  file_.reset();
}

// Returns true while a video is playing, false when none is left. One call may end a video and
// start the next.
bool VideoPlayer::update(std::int64_t elapsed_us, audio::SoundBoard* audio) {
  std::int64_t elapsed = std::max<std::int64_t>(elapsed_us, 0);
  for (;;) {
    if (!file_ && !start_next(audio)) return false;
    clock_us_ += elapsed;
    // The time is counted once: a video that follows in the same call starts at 0, and the
    // overshoot of the one before is dropped.
    elapsed = 0;
    // At least 1, because the next line divides by it.
    const std::int64_t frame_us = std::max<std::int64_t>(file_->header.frame_us(), 1);
    const std::int64_t due = clock_us_ / frame_us;
    try {
      // Frames are decoded in order, none left out, even when the caller is late: at 250000 with
      // frames of 100000, frame 2 is due, and a decoder at frame 0 takes two steps.
      while (decoder_->frame() < due) {
        if (!decoder_->next_frame()) break;
      }
    } catch (const std::exception& e) {
      VLK_LOG_WARN("video", "{}: {}; the rest of the video is skipped", log::untrusted(file_->name, 400),
                   log::untrusted(e.what(), 400));
      end_current(audio);
      continue;
    }
    if (clock_us_ < duration_us_) return true;
    end_current(audio);
  }
}

void VideoPlayer::skip_video(audio::SoundBoard* audio) {
  if (file_) VLK_LOG_INFO("video", "{} skipped", log::untrusted(file_->name, 400));
  // The next video starts with the following update(); until then finished() stays false, even
  // after the last one.
  end_current(audio);
}

void VideoPlayer::skip_list(audio::SoundBoard* audio) {
  if (list_ < lists_.size()) {
    VLK_LOG_INFO("video", "rest of video list {} skipped", list_ + 1);
    // list_ still names the list of the video now playing, even its last one, since only
    // start_next() moves past a used-up list. So this skips the right one.
    ++list_;
    item_ = 0;
  }
  end_current(audio);
}

bool VideoPlayer::finished() const { return !file_ && list_ >= lists_.size(); }

render::Size VideoPlayer::frame_size() const {
  if (!file_) return {};
  return {file_->header.width, file_->header.height};
}

render::Size VideoPlayer::drawn_size(render::Size frame, VideoStretch stretch) {
  // Only frames of exactly 320x200 are scaled; others keep their size.
  if (frame == render::Size{320, 200}) return stretch == VideoStretch::canvas ? kStretchedLowRes : kDoubledLowRes;
  return frame;
}

const formats::Palette& VideoPlayer::palette() const {
  return decoder_ && decoder_->frame() >= 0 ? decoder_->palette() : black_;
}

std::string VideoPlayer::current_name() const { return file_ ? file_->name : std::string(); }

int VideoPlayer::current_frame() const { return decoder_ ? static_cast<int>(decoder_->frame()) : -1; }

void VideoPlayer::draw(render::Framebuffer8& canvas, VideoStretch stretch) const {
  // Before the first frame the canvas is left as it was, not cleared.
  if (!decoder_ || decoder_->frame() < 0) return;
  canvas.fill(0);
  const render::Size source = frame_size();
  if (source.w <= 0 || source.h <= 0) return;
  const render::Size drawn = drawn_size(source, stretch);
  // Negative when the picture is wider than the canvas: 800 on 640 gives -80, and the loop below
  // runs from x = 80 to 719, the middle part.
  const std::int32_t x0 = (canvas.width() - drawn.w) / 2;
  const std::int32_t y0 = (canvas.height() - drawn.h) / 2;
  const std::span<const std::uint8_t> pixels = decoder_->pixels();
  for (std::int32_t y = std::max(0, -y0); y < drawn.h && y0 + y < canvas.height(); ++y) {
    // Nearest line, rounded down, so it stays below source.h: for 200 lines drawn 480 high, y =
    // 479 gives 199.
    const std::int32_t sy = y * source.h / drawn.h;
    const std::span<std::uint8_t> row = canvas.row(y0 + y);
    for (std::int32_t x = std::max(0, -x0); x < drawn.w && x0 + x < canvas.width(); ++x) {
      const std::int32_t sx = x * source.w / drawn.w;
      row[static_cast<std::size_t>(x0 + x)] =
          pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(source.w) + static_cast<std::size_t>(sx)];
    }
  }
}

}  // namespace vlk::app
