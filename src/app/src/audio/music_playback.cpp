// The sound board's music: the source of each music number, CD tracks and mod music decoded on
// a worker thread and looped, AdLib songs rendered block by block, holds and one-shot songs.
#include <vlk/app/audio/sound_board.hpp>

#include <chrono>
#include <exception>
#include <iterator>
#include <stdexcept>
#include <thread>

#include <vlk/content/flac.hpp>
#include <vlk/content/sound_file.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/adlib_music.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/opl2.hpp>

namespace vlk::app::audio {
namespace {

constexpr std::uint32_t kCdRate = 44100;
constexpr std::uint16_t kCdChannels = 2;
// The music channel keeps at least this many samples (2 s of CD music) ahead.
constexpr std::size_t kMusicLowWater = 176400;
// One block is 4096 stereo frames, or 8192 samples. The limit of four blocks bounds the rendering
// done in one update.
constexpr std::size_t kAdlibChunkFrames = 4096;
constexpr int kAdlibChunksPerUpdate = 4;
constexpr double kModMusicRms = 0.158;

// The songs that AdLib plays once instead of looping.
bool one_shot(int number) { return number == 5 || number == 6 || number == 7 || number == 10; }

// A music file above this size is not read.
constexpr std::uint64_t kMusicFileLimit = 1073741824;

// A regular file only, read without waiting: a FIFO or a device in its place cannot hold up the
// decoding (nor the end of the program, which waits for it).
std::vector<std::uint8_t> read_whole(const std::filesystem::path& path) {
  // A failed read becomes an exception, which decode_music turns into its error text.
  const files::Result<std::string> file = files::try_read_file(path, kMusicFileLimit);
  if (!file) throw std::runtime_error("cannot read " + log::path_str(path) + ": " + file.error().reason());
  return std::vector<std::uint8_t>(file->begin(), file->end());
}

// The decoding task. It runs on a thread of its own, touches nothing of the board and reports
// everything in its result.
SoundBoard::Decoded decode_music(std::optional<std::filesystem::path> track, std::optional<content::MusicFile> mod,
                                 int number, std::uint64_t generation, std::uint64_t epoch) {
  SoundBoard::Decoded result;
  // The number, generation and epoch travel with the result, so that take_decoded can tell whether
  // it still fits the board's current state.
  result.number = number;
  result.generation = generation;
  result.epoch = epoch;
  if (mod) {
    const std::string label = mod->source.to_string();
    try {
      formats::PcmSound sound = content::decode_sound_file(mod->bytes, mod->kind, label);
      // Thrown so that a sound that decodes but fails the check takes the same way to the CD track
      // as one that cannot be decoded.
      if (const auto problem = content::check_sound(sound)) throw std::runtime_error(*problem);
      // Playback passes kCdRate and kCdChannels for every decoded track, so mod music must be in
      // that format before it is stored.
      sound = content::to_cd_format(sound);
      result.gain = content::normalise_loudness(sound, kModMusicRms);
      result.pcm = std::move(sound.samples);
      result.mod_source = label;
      return result;
    } catch (const std::exception& e) {
      // No return here: the code goes on to the CD track, and the problem stays in the result for
      // the log.
      result.mod_problem = std::string(e.what()) + " (" + label + ")";
      result.gain = 1.0;
    }
  }
  if (!track) {
    result.error = "no CD track to fall back to";
    return result;
  }
  try {
    const std::vector<std::uint8_t> bytes = read_whole(*track);
    const std::vector<std::uint8_t> pcm = content::decode_flac(bytes);
    result.pcm.resize(pcm.size() / 2);
    for (std::size_t i = 0; i < result.pcm.size(); ++i) {
      // Two bytes make one sample, low byte first: 0x34, 0x12 gives 0x1234, or 4660, and 0xFF,
      // 0xFF gives -1.
      result.pcm[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(pcm[2 * i] | (pcm[2 * i + 1] << 8)));
    }
  } catch (const std::exception& e) {
    // A failure part of the way must not leave samples that look like a decoded track.
    result.pcm.clear();
    result.error = std::string(e.what()) + " (" + track->string() + ")";
  }
  return result;
}

}  // namespace

bool SoundBoard::source_available(MusicSource source) {
  switch (source) {
    case MusicSource::automatic: return true;
    case MusicSource::cd: return !library_.tracks.empty();
    case MusicSource::adlib: return !library_.adlib.empty();
    case MusicSource::mod: return !classic_ && mod_sounds_ != nullptr && mod_sounds_->has_music();
  }
  return false;
}

// The chosen source wins if it has this number. Otherwise a mod's song comes first, then CD if the
// library has any track at all, then AdLib. The answer can therefore be CD for a number without a
// track; start_track handles that as silence.
MusicSource SoundBoard::effective_source(int number) {
  const auto fallback = [&] {
    if (!classic_ && mod_sounds_ != nullptr && mod_sounds_->mod_music(number)) return MusicSource::mod;
    return library_.tracks.empty() ? MusicSource::adlib : MusicSource::cd;
  };
  switch (source_) {
    case MusicSource::cd: return library_.find_track(number) != nullptr ? MusicSource::cd : fallback();
    case MusicSource::adlib: return library_.find_adlib(number) != nullptr ? MusicSource::adlib : fallback();
    case MusicSource::automatic:
    case MusicSource::mod:
    default: return fallback();
  }
}

void SoundBoard::set_music_source(MusicSource source, bool classic) {
  if (source == source_ && classic == classic_) return;
  // Raised before the restart below, so a decoding begun under the old choice is recognised as
  // stale, while one begun by forget_decoded_music carries the new epoch.
  ++source_epoch_;
  source_ = source;
  classic_ = classic;
  VLK_LOG_INFO("audio", "music source: {}{}", music_source_name(source), classic ? " (Classic)" : "");
  forget_decoded_music();
}

// Drops the decoded track and the list of failed numbers, so that everything is tried again under
// the new settings. Only sounding music restarts at once; a decoding under way is sorted out by
// take_decoded.
void SoundBoard::forget_decoded_music() {
  bad_tracks_.clear();
  track_.clear();
  track_.shrink_to_fit();
  track_number_ = 0;
  if (playing_ != 0) start_track(director_.current());
}

void SoundBoard::play_music(int number) { apply(director_.choose(number, speed_)); }
void SoundBoard::interrupt_music(int number) { apply(director_.interrupt(number, speed_)); }
void SoundBoard::restore_music() { apply(director_.restore(speed_)); }
void SoundBoard::on_tick(const sim::GameState& state) { apply(director_.on_tick(state, speed_)); }
void SoundBoard::game_started(const sim::GameState& state, bool music_on) {
  apply(director_.game_started(state, speed_, music_on));
}
void SoundBoard::game_end() { apply(director_.game_end(speed_)); }

void SoundBoard::wait_for_music() {
  if (decoding_.valid()) {
    decoding_.wait();
    // Zero elapsed time collects the finished result without running down a hold.
    update(0);
  }
}

void SoundBoard::apply(MusicAction action) {
  switch (action) {
    case MusicAction::stop:
      hold_us_ = -1;
      stop_music_output();
      break;
    case MusicAction::hold: {
      // An AdLib song simply plays on, as its player keeps its own place and loops by itself.
      if (adlib_) break;
      std::int64_t rest_us = 0;
      if (playing_ != 0 && sink_ != nullptr && !track_.empty()) {
        // Whole copies of the track are queued, so the remainder is what is left of the current
        // pass. With a track of 1000000 samples and 1100000 queued, 100000 samples or 50000 frames
        // remain, a hold of 1133786 microseconds. This must be read before the output is stopped.
        const std::size_t rest = sink_->queued_samples(Channel::music) % track_.size();
        rest_us = static_cast<std::int64_t>(rest / 2) * 1000000 / kCdRate;
      }
      stop_music_output();
      // The music is silent for this time, then music_update starts the current song from its
      // beginning. A value of 0 starts it at the next update; -1 means no hold.
      hold_us_ = rest_us;
      break;
    }
    case MusicAction::start: start_track(director_.current()); break;
    case MusicAction::none: break;
  }
}

// Leaves the director's current song alone, so set_volumes can start it again later.
void SoundBoard::stop_music_output() {
  if (playing_ != 0 && sink_ != nullptr) sink_->stop(Channel::music);
  playing_ = 0;
  adlib_.reset();
}

// Ends any hold and the old output, then tries the kept track, a decoding under way, AdLib and a
// new decoding in that order. If none applies, the director is told that the start failed.
void SoundBoard::start_track(int number) {
  hold_us_ = -1;
  stop_music_output();
  if (number == 0 || !music_audible()) return;
  // The last decoded track is kept after it stops, so starting the same number again needs no
  // decoding.
  if (number == track_number_ && !track_.empty()) {
    sink_->play(Channel::music, track_, kCdRate, kCdChannels);
    playing_ = number;
    VLK_LOG_DEBUG("audio", "music {} (CD track {}) restarted", number, number + 1);
    return;
  }
  // The running decoding already delivers this number; take_decoded plays it when it is ready.
  if (decoding_.valid() && decoding_number_ == number) return;

  const MusicSource source = effective_source(number);
  VLK_LOG_INFO("audio", "music {}: source {} (choice {}{}), speed {}", number, music_source_name(source),
               music_source_name(source_), classic_ ? ", Classic" : "", speed_);
  std::optional<content::MusicFile> mod_file;
  const std::filesystem::path* track = nullptr;
  bool decode = false;
  if (source == MusicSource::adlib) {
    // False means that there is no song file and no earlier failure, so the code goes on to report
    // the silence.
    if (start_adlib(number)) return;
  } else if (source == MusicSource::mod && mod_sounds_ != nullptr) {
    mod_file = mod_sounds_->mod_music(number);
    // The worker gets the CD track as well, to fall back on if the mod's file fails.
    track = library_.find_track(number);
    decode = mod_file || track != nullptr;
  } else {
    track = library_.find_track(number);
    decode = track != nullptr;
  }

  if (decode) {
    // Only one decoding runs at a time. This call blocks until the older one has finished.
    if (decoding_.valid()) decoding_.get();  // an older number's result is no longer wanted
    VLK_LOG_INFO("audio", "music {} (CD track {}): decoding {}", number, number + 1,
                 mod_file ? log::untrusted(mod_file->source.to_string(), 400) : log::path_str(*track));
    decoding_number_ = number;
    std::optional<std::filesystem::path> track_copy;
    // The worker gets its own copy of the path because it must not reach into library_.
    if (track != nullptr) track_copy = *track;
    // The async policy is needed: a deferred task would never report ready to the poll in
    // music_update, and the music would not start.
    decoding_ = std::async(std::launch::async, decode_music, std::move(track_copy), std::move(mod_file), number,
                           mod_generation_, source_epoch_);
    return;
  }

  if (library_.tracks.empty()) {
    VLK_LOG_DEBUG("audio", "music {}: no CD audio in the data folder; silent", number);
  } else if (bad_tracks_.insert(number).second) {
    VLK_LOG_INFO("audio", "music {}: the {} source has no track for it; silent (no fallback to another source)",
                 number, music_source_name(source));
  }
  director_.start_failed();
}

// True means the number is dealt with, either playing or known to be unreadable; false leaves it
// to start_track.
bool SoundBoard::start_adlib(int number) {
  const std::filesystem::path* path = library_.find_adlib(number);
  if (path == nullptr) return bad_tracks_.contains(number);
  if (bad_tracks_.contains(number)) return true;
  const bool loop = !one_shot(number);
  std::unique_ptr<formats::AdlibPlayer> player;
  try {
    const formats::FileSource source(*path);
    const std::vector<std::uint8_t> bytes = source.read_vector(0, static_cast<std::size_t>(source.size()));
    // The player is built in a local variable, so an exception leaves adlib_ empty.
    player = std::make_unique<formats::AdlibPlayer>(
        formats::parse_adlib_music(bytes, path->filename().string()), loop);
  } catch (const std::exception& e) {
    bad_tracks_.insert(number);
    VLK_LOG_WARN("audio", "music {}: cannot read AdLib song {}: {}; silent", number, log::path_str(*path),
                 log::untrusted(e.what(), 400));
    director_.start_failed();
    return true;
  }
  adlib_ = std::move(player);
  VLK_LOG_INFO("audio", "music {}: AdLib song {} ({})", number, log::path_str(path->filename()),
               loop ? "looping" : "once");
  std::vector<std::int16_t> block(kAdlibChunkFrames * 2, 0);
  adlib_->render(block);
  // The first block goes through play, which also sets the rate of the channel; top_up_adlib only
  // queues more after it.
  sink_->play(Channel::music, block, formats::Opl2::kSampleRate, 2);
  playing_ = number;
  return true;
}

void SoundBoard::top_up_adlib() {
  if (!adlib_ || sink_ == nullptr || adlib_->finished()) return;
  for (int i = 0; i < kAdlibChunksPerUpdate; ++i) {
    // The reserve builds up over several updates: from the first 8192 samples it takes 21 more
    // blocks to pass 176400, so the sixth update gets there if nothing is played meanwhile.
    if (sink_->queued_samples(Channel::music) >= kMusicLowWater) return;
    std::vector<std::int16_t> block(kAdlibChunkFrames * 2, 0);
    adlib_->render(block);
    sink_->queue(Channel::music, block);
  }
}

void SoundBoard::take_decoded() {
  // get leaves decoding_ invalid, so start_track below is free to begin a new decoding.
  Decoded result = decoding_.get();
  decoding_number_ = 0;
  const int number = result.number;
  if (!result.mod_problem.empty()) {
    VLK_LOG_WARN("mods", "music {}: the mod's track is not used: {}; the CD track plays", number,
                 log::untrusted(result.mod_problem, 400));
  }
  if (!result.mod_source.empty()) {
    VLK_LOG_INFO("mods", "music {}: {} (loudness gain {:.2f})", number, log::untrusted(result.mod_source, 400),
                 result.gain);
  }
  // The result may be played only if its number is still the current song, nothing else sounds and
  // no hold is running.
  const bool wanted = number == director_.current() && playing_ == 0 && hold_us_ < 0;
  if (result.generation != mod_generation_ || result.epoch != source_epoch_) {
    VLK_LOG_DEBUG("audio", "music {} decoded for an older mod selection or music source; dropped", number);
    // Decodes the same number again with the present mods and source. The stale result is dropped
    // before its error is looked at, so it cannot mark the number as bad.
    if (wanted) start_track(number);
    return;
  }
  if (!result.error.empty() || result.pcm.empty()) {
    bad_tracks_.insert(number);
    VLK_LOG_WARN("audio", "music {}: cannot decode: {}; silent", number,
                 result.error.empty() ? std::string("empty track") : log::untrusted(result.error, 400));
    // If another song has become current meanwhile, this failure must not turn that one off.
    if (number == director_.current()) director_.start_failed();
    return;
  }
  // Kept even when it is not wanted now: after a hold, start_track finds it here and plays it at
  // once.
  track_ = std::move(result.pcm);
  track_number_ = number;
  VLK_LOG_DEBUG("audio", "music {} decoded: {:.1f} s", number,
                static_cast<double>(track_.size()) / 2.0 / static_cast<double>(kCdRate));
  if (wanted && music_audible()) {
    sink_->play(Channel::music, track_, kCdRate, kCdChannels);
    playing_ = number;
  }
}

void SoundBoard::music_update(std::int64_t elapsed_us) {
  // A wait of zero seconds only polls, so a frame never stalls on the decoder.
  if (decoding_.valid() && decoding_.wait_for(std::chrono::seconds(0)) == std::future_status::ready) take_decoded();

  if (hold_us_ >= 0) {
    hold_us_ -= elapsed_us;
    if (hold_us_ <= 0) {
      hold_us_ = -1;
      start_track(director_.current());
    }
  }

  if (adlib_) {
    top_up_adlib();
    // The player finishes rendering before the sink has played the last blocks; waiting for an
    // empty queue keeps the end of the song from being cut off.
    if (adlib_ && adlib_->finished() && playing_ != 0 && sink_ != nullptr &&
        sink_->queued_samples(Channel::music) == 0) {
      // The song is over: release the player first, so that a song_ended that changes nothing
      // leaves the music silent instead of ending the song again in every frame.
      const int ended = playing_;
      stop_music_output();
      VLK_LOG_INFO("audio", "music {}: the one-shot song ended; the season music resumes", ended);
      apply(director_.song_ended());
    }
  } else if (playing_ != 0 && sink_ != nullptr && sink_->queued_samples(Channel::music) < kMusicLowWater) {
    // The whole track is queued again while under two seconds remain, which loops it without a
    // gap. The remainder taken in apply relies on whole copies.
    sink_->queue(Channel::music, track_);
  }
}

}  // namespace vlk::app::audio
