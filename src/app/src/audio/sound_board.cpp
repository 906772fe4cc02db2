// The sound library of the imported data and the sound board's clips, voices, spoken numbers,
// video sound, volumes and mod sounds. The music is in music_playback.cpp.
#include <vlk/app/audio/sound_board.hpp>

#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>

#include <vlk/content/sound_file.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/adlib_music.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/sim/currency.hpp>
#include <vlk/ui/message.hpp>
#include <vlk/viewer/data_set.hpp>

namespace vlk::app::audio {
namespace {

// The loudness a mod clip is brought to when the game's own clip gives no measure.
constexpr double kDefaultClipRms = 0.158;

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Has no overflow check; the callers pass at most two or three digits.
int digits_value(std::string_view text) {
  int value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

// Upper and lower case are equal here: nw04.add leaves the digits 04 and gives song 4.
std::optional<int> music_number_of_adlib_file(std::string_view name) {
  const std::string upper = viewer::to_upper(name);
  const std::string_view n = upper;
  // More than six characters ensure at least one digit between NW and .ADD, and keep the
  // subtraction below from going under zero.
  if (n.size() <= 6 || !n.starts_with("NW") || !n.ends_with(".ADD")) return std::nullopt;
  const std::string_view digits = n.substr(2, n.size() - 6);
  if (digits.size() > 2 || !all_digits(digits)) return std::nullopt;
  const int value = digits_value(digits);
  if (value < 1 || value > music::max_number) return std::nullopt;
  return value;
}

// The song number is one less than the track number: track05.flac gives song 4. Track 1 is
// refused, as it would give 0, the number that means no music.
std::optional<int> music_number_of_track_file(std::string_view name) {
  const std::string upper = viewer::to_upper(name);
  const std::string_view n = upper;
  if (n.size() < 11 || !n.starts_with("TRACK") || !n.ends_with(".FLAC")) return std::nullopt;
  const std::string_view digits = n.substr(5, n.size() - 10);
  if (digits.size() > 3 || !all_digits(digits)) return std::nullopt;
  const int track = digits_value(digits);
  if (track < 2) return std::nullopt;
  return track - 1;
}

SoundLibrary SoundLibrary::from_data_set(const viewer::DataSet& data) {
  SoundLibrary library;
  std::optional<std::string> edition;
  for (const viewer::AssetFile& file : data.files()) {
    switch (file.kind) {
      case viewer::AssetKind::sound_voc:
        // emplace keeps the first file for a key, so the order of the data set's files decides
        // between duplicates. The same holds for songs and tracks.
        library.clips.emplace(file.key, file.path);
        break;
      case viewer::AssetKind::other:
        if (const auto number = music_number_of_adlib_file(file.name)) library.adlib.emplace(*number, file.path);
        break;
      case viewer::AssetKind::sound_flac:
        if (const auto number = music_number_of_track_file(file.name)) {
          // The tracks of one CD edition only: the first edition whose track comes first.
          if (!edition) edition = file.edition;
          if (file.edition == *edition) library.tracks.emplace(*number, file.path);
        }
        break;
      default:
        break;
    }
  }
  const std::string edition_text =
      edition && !edition->empty() ? " (edition " + log::untrusted(*edition, 200) + ")" : std::string();
  VLK_LOG_INFO("audio", "sound data: {} clips, {} music tracks{}, {} AdLib songs", library.clips.size(),
               library.tracks.size(), edition_text, library.adlib.size());
  if (library.tracks.empty() && library.adlib.empty()) {
    VLK_LOG_INFO("audio", "no CD-audio tracks in {} (import a CD edition with audio): the game plays no music",
                 log::path_str(data.root()));
  }
  return library;
}

// The name is put in upper case before the search, so only clips stored under upper-case keys are
// found.
const std::filesystem::path* SoundLibrary::find_clip(std::string_view name) const {
  const auto it = clips.find(viewer::to_upper(name));
  return it == clips.end() ? nullptr : &it->second;
}

const std::filesystem::path* SoundLibrary::find_track(int number) const {
  const auto it = tracks.find(number);
  return it == tracks.end() ? nullptr : &it->second;
}

const std::filesystem::path* SoundLibrary::find_adlib(int number) const {
  const auto it = adlib.find(number);
  return it == adlib.end() ? nullptr : &it->second;
}

bool ModSounds::has_music() {
  for (int number = 1; number <= music::max_number; ++number) {
    if (mod_music(number)) return true;
  }
  return false;
}

// A null sink is allowed and leaves the board silent.
SoundBoard::SoundBoard(SoundLibrary library, AudioSink* sink) : library_(std::move(library)), sink_(sink) {
  if (sink_ == nullptr) VLK_LOG_INFO("audio", "no audio output: sound and music stay silent");
}

SoundBoard::~SoundBoard() {
  // No decoding task outlives the board.
  if (decoding_.valid()) decoding_.wait();
}

void SoundBoard::set_edition_rules(bool new_year_rest, bool holiday_slow_only) {
  director_.set_edition_rules(new_year_rest, holiday_slow_only);
}

void SoundBoard::set_edition_rules(const sim::CurrencyRules& rules) {
  set_edition_rules(rules.new_year_rest, rules.holiday_music_slow_only);
}

// Looks in the cache, then among the known missing names, and only then reads files. The game's
// own clip is read even when a mod replaces it, because its loudness sets the target for the
// replacement. The returned pointer leads into the cache and must not be kept across a mod change,
// which clears it.
const formats::PcmSound* SoundBoard::load_clip(std::string_view name) {
  const std::string key = viewer::to_upper(name);
  if (const auto it = clip_cache_.find(key); it != clip_cache_.end()) return &it->second;
  if (missing_clips_.contains(key)) return nullptr;

  std::optional<formats::PcmSound> original;
  if (const std::filesystem::path* path = library_.find_clip(key)) {
    try {
      formats::PcmSound sound = formats::read_voc(formats::FileSource(*path)).sound;
      // A clip without samples or rate is treated like an unreadable one; a mod may still supply
      // the sound.
      if (sound.samples.empty() || sound.sample_rate == 0) throw std::runtime_error("no sound data");
      original = std::move(sound);
    } catch (const std::exception& e) {
      VLK_LOG_WARN("audio", "clip {} ({}) cannot be read: {}", key, log::path_str(*path), log::untrusted(e.what(), 400));
    }
  }
  if (mod_sounds_ != nullptr) {
    if (std::optional<formats::PcmSound> replacement = mod_sounds_->mod_clip(key)) {
      double target = kDefaultClipRms;
      if (original) {
        const double rms = content::measure_loudness(*original).rms;
        // A silent original measures 0, which would bring the replacement down to silence; the
        // default target stays instead.
        if (rms > 0) target = rms;
      }
      const double gain = content::normalise_loudness(*replacement, target);
      VLK_LOG_DEBUG("audio", "clip {} from a mod, loudness gain {:.2f}", key, gain);
      return &clip_cache_.insert_or_assign(key, std::move(*replacement)).first->second;
    }
  }
  if (original) return &clip_cache_.insert_or_assign(key, std::move(*original)).first->second;
  // Remembered so that a missing clip is searched for and logged once, not at every play, until
  // the mods change.
  missing_clips_.insert(key);
  VLK_LOG_INFO("audio", "clip {} is not in the data folder or cannot be read; silent", log::untrusted(key, 200));
  return nullptr;
}

bool SoundBoard::play_clip(std::string_view name) {
  if (sink_ == nullptr || effects_volume_ < 1) return false;
  const std::string key = viewer::to_upper(name);
  // The same clip asked for again before the next update counts as played but does not start over.
  if (key == frame_clip_) return true;
  const formats::PcmSound* sound = load_clip(key);
  if (sound == nullptr) return false;
  sink_->play(Channel::effects, sound->samples, sound->sample_rate, sound->channels);
  frame_clip_ = key;
  // An ordinary clip has taken over the channel, so the voice hooks must no longer report a voice
  // as playing.
  voice_ = false;
  VLK_LOG_DEBUG("audio", "clip {}", key);
  return true;
}

void SoundBoard::stop_clips() {
  // speech_restore_ stays set, so a number cut off here still gets its music back in a later
  // update.
  speech_.clear();
  voice_ = false;
  if (sink_ != nullptr) sink_->stop(Channel::effects);
}

bool SoundBoard::clip_playing() {
  if (sink_ == nullptr) return false;
  return sink_->queued_samples(Channel::effects) > 0 || !speech_.empty();
}

ui::VoiceHooks SoundBoard::voice_hooks() {
  ui::VoiceHooks hooks;
  // play_clip clears voice_ and the assignment sets it afterwards, so only clips started through
  // this hook count as voices. The hooks hold a pointer to the board and must not be called after
  // it is gone.
  hooks.start = [this](const std::string& name) { voice_ = play_clip(name); };
  hooks.playing = [this] {
    return voice_ && sink_ != nullptr && (sink_->queued_samples(Channel::effects) > 0 || !speech_.empty());
  };
  hooks.stop = [this] { stop_clips(); };
  return hooks;
}

// The value is spoken digit by digit: 407 queues DIGIT4.VOC, DIGIT0.VOC and DIGIT7.VOC. The music
// is interrupted first, and update plays the digits and then restores it.
void SoundBoard::speak_number(std::uint32_t value) {
  if (!effects_audible()) return;
  std::list<std::string> names;
  for (const char digit : std::to_string(value)) names.push_back(std::string("DIGIT") + digit + ".VOC");
  // While an earlier number is still being spoken the music is already interrupted, so only the
  // digits are replaced.
  if (!speech_restore_) apply(director_.interrupt(0, speed_));
  speech_ = std::move(names);
  speech_restore_ = true;
  sink_->stop(Channel::effects);
  // Starts the first digit now instead of in the next frame.
  update(0);
}

void SoundBoard::play_video_sound(const formats::PcmSound& sound) {
  if (!effects_audible() || sound.samples.empty() || sound.sample_rate == 0) return;
  // Also drops digits still waiting, which would otherwise follow the video's sound.
  stop_clips();
  sink_->play(Channel::effects, sound.samples, sound.sample_rate, sound.channels);
  VLK_LOG_DEBUG("audio", "video sound: {} samples at {} Hz", sound.samples.size(), sound.sample_rate);
}

void SoundBoard::set_volumes(int music, int effects) {
  const int old_music = music_volume_;
  music_volume_ = std::clamp(music, 0, 100);
  effects_volume_ = std::clamp(effects, 0, 100);
  if (sink_ != nullptr) {
    sink_->set_volume(Channel::music, static_cast<float>(music_volume_) / 100.0F);
    sink_->set_volume(Channel::effects, static_cast<float>(effects_volume_) / 100.0F);
  }
  if (effects_volume_ == 0) stop_clips();
  // Volume 0 stops the music but leaves the director's song. Raising it from 0 starts that song
  // from the beginning, unless a hold is running, whose end starts it anyway.
  if (music <= 0 && old_music > 0) {
    stop_music_output();
  } else if (music >= 1 && old_music <= 0 && hold_us_ < 0) {
    start_track(director_.current());
  }
  VLK_LOG_DEBUG("audio", "volumes: music {}, effects {}", music_volume_, effects_volume_);
}

void SoundBoard::set_mod_sounds(ModSounds* mods) {
  mod_sounds_ = mods;
  // Taking over the generation here keeps check_mod_generation from seeing the new object as a
  // changed selection.
  mod_generation_ = mods != nullptr ? mods->sound_generation() : 0;
  clip_cache_.clear();
  missing_clips_.clear();
}

void SoundBoard::check_mod_generation() {
  if (mod_sounds_ == nullptr) return;
  const std::uint64_t generation = mod_sounds_->sound_generation();
  if (generation == mod_generation_) return;
  // Set before forget_decoded_music, which may start a decoding stamped with this value; with the
  // old one its result would be dropped as stale.
  mod_generation_ = generation;
  VLK_LOG_INFO("audio", "mod selection changed: clips and music are loaded again");
  clip_cache_.clear();
  missing_clips_.clear();
  forget_decoded_music();
}

void SoundBoard::title_screen() {
  stop_clips();
  // Without this the next update would bring back the music that a spoken number had interrupted.
  speech_restore_ = false;
  // The closing song plays on into the title screen.
  if (director_.current() != 10) {
    // Sets the current song to 0, so that a decoding still under way does not start to play on the
    // title screen.
    director_.start_failed();
    hold_us_ = -1;
    stop_music_output();
  }
  director_.reset();
}

// Must run regularly: it follows mod changes before the music is served, then moves the spoken
// number on. One digit starts per call, once the effects channel is empty.
void SoundBoard::update(std::int64_t elapsed_us) {
  // Cleared before any digit is played, so the two equal digits of 55 are both heard.
  frame_clip_.clear();
  check_mod_generation();
  music_update(elapsed_us);
  if (speech_restore_ && sink_ != nullptr && sink_->queued_samples(Channel::effects) == 0) {
    if (speech_.empty()) {
      // No digit is left and the last one has played out, so the interrupted music comes back.
      speech_restore_ = false;
      restore_music();
    } else {
      const std::string next = std::move(speech_.front());
      speech_.pop_front();
      // A digit that cannot be played leaves the channel empty, so the next update goes on with
      // the one after it.
      play_clip(next);
    }
  }
}

}  // namespace vlk::app::audio
