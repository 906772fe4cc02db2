#pragma once
// The game program's sound: the sound operations open to windows, the two-channel audio device
// the board plays through, the sound files of the imported data, the mods' replacement sounds,
// the music director that picks a song from the game clock, and the sound board itself.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/app/audio/music_source.hpp>
#include <vlk/content/replacements.hpp>
#include <vlk/formats/voc.hpp>

namespace vlk::formats {
class AdlibPlayer;
}
namespace vlk::sim {
struct GameState;
struct CurrencyRules;
}  // namespace vlk::sim
namespace vlk::ui {
struct VoiceHooks;
}
namespace vlk::viewer {
class DataSet;
}

namespace vlk::app::audio {

class AudioService {
 public:
  virtual ~AudioService() = default;

  // Starts an effect clip; true when it plays (or already started in this frame).
  virtual bool play_clip(std::string_view name) = 0;
  // The player's or a window's choice of a song; 0 switches the music off.
  virtual void play_music(int number) = 0;
  // Plays a song and remembers the one to return to.
  virtual void interrupt_music(int number) = 0;
  // Returns to the remembered song.
  virtual void restore_music() = 0;
  // Says the number digit by digit.
  virtual void speak_number(std::uint32_t value) = 0;
  // Silences the effects channel and drops pending spoken digits.
  virtual void stop_clips() = 0;
  // The effects channel still sounds or digits are pending.
  virtual bool clip_playing() = 0;
  // Whether a music source can be offered; without music of its own a service offers only the
  // automatic choice.
  virtual bool source_available(MusicSource source) { return source == MusicSource::automatic; }

 protected:
  AudioService() = default;
  AudioService(const AudioService&) = default;
  AudioService& operator=(const AudioService&) = default;
};

namespace music {
// Music numbers run from 1 to max_number; 0 means no music.
inline constexpr int max_number = 12;
// A game speed above this counts as fast: some songs are dropped then.
inline constexpr int fast_speed = 61;
}  // namespace music

namespace clip {
inline constexpr std::string_view enter_bank = "ENTRBANK.VOC";
inline constexpr std::string_view turn_page = "TURNPAGE.VOC";
}  // namespace clip

enum class Channel : std::uint8_t { effects = 0, music = 1 };

// A two-channel audio device. Samples are signed 16-bit, interleaved by channel; counts are
// samples, so a stereo frame counts as two.
class AudioSink {
 public:
  virtual ~AudioSink() = default;
  // Replaces whatever the channel holds by these samples in this format.
  virtual void play(Channel channel, std::span<const std::int16_t> samples, std::uint32_t sample_rate,
                    std::uint16_t channels) = 0;
  // Appends samples in the format of the channel's last `play`.
  virtual void queue(Channel channel, std::span<const std::int16_t> samples) = 0;
  // Drops everything the channel holds.
  virtual void stop(Channel channel) = 0;
  virtual std::size_t queued_samples(Channel channel) const = 0;
  // The channel's gain; 1.0 leaves the samples unchanged.
  virtual void set_volume(Channel channel, float gain) = 0;

 protected:
  AudioSink() = default;
  AudioSink(const AudioSink&) = default;
  AudioSink& operator=(const AudioSink&) = default;
};

// The sound files of the imported data, found once when the data is loaded.
struct SoundLibrary {
  // Upper-case clip file name ("ENTRBANK.VOC") to its path.
  std::map<std::string, std::filesystem::path, std::less<>> clips;
  // Music number to a CD-audio track (FLAC) of one CD edition.
  std::map<int, std::filesystem::path> tracks;
  // Music number to an AdLib song file.
  std::map<int, std::filesystem::path> adlib;

  static SoundLibrary from_data_set(const viewer::DataSet& data);

  // The lookups answer null when there is no such file; clip names are compared in upper case.
  const std::filesystem::path* find_clip(std::string_view name) const;
  const std::filesystem::path* find_track(int number) const;
  const std::filesystem::path* find_adlib(int number) const;
};

// The music number of an AdLib song file name (NW1.ADD to NW12.ADD, one or two digits, any case).
std::optional<int> music_number_of_adlib_file(std::string_view name);
// The music number of a CD track file name: TRACKnn.FLAC (1 to 3 digits, any case) gives nn - 1;
// track 1 holds data and gives none.
std::optional<int> music_number_of_track_file(std::string_view name);

// The mods' replacements of effect clips and music numbers.
class ModSounds {
 public:
  virtual ~ModSounds() = default;
  // Changes whenever the set of mod sounds may have changed.
  virtual std::uint64_t sound_generation() const = 0;
  virtual std::optional<formats::PcmSound> mod_clip(std::string_view name) = 0;
  virtual std::optional<content::MusicFile> mod_music(int number) = 0;
  // Whether any music number 1..max_number has a replacement.
  virtual bool has_music();

 protected:
  ModSounds() = default;
  ModSounds(const ModSounds&) = default;
  ModSounds& operator=(const ModSounds&) = default;
};

enum class MusicAction : std::uint8_t {
  none = 0,   // nothing to change
  start = 1,  // start the music number now in force
  stop = 2,   // silence the music
  hold = 3,   // a song was dropped: the song in force replays when its current pass would end
};

// Decides which song plays: the season songs, holidays, weekends, Christmas and the closing
// song, from the game clock and the callers' wishes. Knows nothing of files or outputs.
class MusicDirector {
 public:
  // Asks for a song; refused while the music is off.
  MusicAction play(int number, int speed);
  // The player's explicit choice: turns the music on with the song (0 switches it off).
  MusicAction choose(int number, int speed);
  // Forgets the calendar and the saved song; the next tick only records its hour.
  void reset();
  MusicAction game_started(const sim::GameState& state, int speed, bool music_on);
  // Acts at most once per game hour.
  MusicAction on_tick(const sim::GameState& state, int speed);
  MusicAction game_end(int speed);
  // Plays a song and keeps the one in force to return to (the first one of nested interruptions).
  MusicAction interrupt(int number, int speed);
  MusicAction restore(int speed);
  // A one-shot song has ended: back to the season song where that applies.
  MusicAction song_ended();
  // The song in force cannot be played: the music number becomes 0.
  void start_failed();
  void set_edition_rules(bool new_year_rest, bool holiday_slow_only);

  int current() const { return current_; }
  bool weekend_flag() const { return weekend_; }
  bool holiday_flag() const { return holiday_; }

 private:
  int current_ = 0;
  bool weekend_ = false;
  bool holiday_ = false;
  bool new_year_rest_ = true;
  bool holiday_slow_only_ = false;
  std::optional<int> saved_;
  std::optional<std::uint32_t> last_hour_;
  std::uint16_t last_season_ = 0;
  int season_ = 0;
};

// The one source of sound of the game program: effect clips and their mod replacements, spoken
// numbers, voices, the sound of videos, the two volumes and the music (CD tracks, AdLib songs and
// mod music, decoded on a worker thread). Main thread only.
class SoundBoard final : public AudioService {
 public:
  // The result of one decoding task.
  struct Decoded {
    int number = 0;
    std::uint64_t generation = 0;
    std::uint64_t epoch = 0;
    std::vector<std::int16_t> pcm;  // 44100 Hz stereo; empty on failure
    std::string error;
    std::string mod_source;
    std::string mod_problem;
    double gain = 1.0;
  };

  // A null sink gives a silent board.
  SoundBoard(SoundLibrary library, AudioSink* sink);
  ~SoundBoard() override;
  SoundBoard(const SoundBoard&) = delete;
  SoundBoard& operator=(const SoundBoard&) = delete;
  SoundBoard(SoundBoard&&) = delete;
  SoundBoard& operator=(SoundBoard&&) = delete;

  void set_volumes(int music, int effects);
  void set_speed(int speed) { speed_ = speed; }
  void set_edition_rules(bool new_year_rest, bool holiday_slow_only);
  void set_edition_rules(const sim::CurrencyRules& rules);
  void set_mod_sounds(ModSounds* mods);

  void set_music_source(MusicSource source, bool classic);
  MusicSource music_source() const { return source_; }
  bool source_available(MusicSource source) override;
  // The source that really plays the number; never `automatic`.
  MusicSource effective_source(int number);
  void play_music(int number) override;
  void interrupt_music(int number) override;
  void restore_music() override;
  void on_tick(const sim::GameState& state);
  void game_started(const sim::GameState& state, bool music_on);
  void game_end();
  const MusicDirector& director() const { return director_; }
  // The music number sounding now, 0 for none.
  int playing_track() const { return playing_; }
  // Blocks until a running decoding task has finished, then runs one update of 0 µs.
  void wait_for_music();

  void title_screen();
  // The per-frame work: decoding results, holds, AdLib blocks, track refills, spoken digits.
  void update(std::int64_t elapsed_us);
  // Callbacks bound to this board, valid while it lives.
  ui::VoiceHooks voice_hooks();
  void play_video_sound(const formats::PcmSound& sound);
  void stop_video_sound() { stop_clips(); }

  bool play_clip(std::string_view name) override;
  void speak_number(std::uint32_t value) override;
  void stop_clips() override;
  bool clip_playing() override;

 private:
  const formats::PcmSound* load_clip(std::string_view name);
  bool effects_audible() const { return sink_ != nullptr && effects_volume_ > 0; }
  bool music_audible() const { return sink_ != nullptr && music_volume_ > 0; }
  void check_mod_generation();
  void forget_decoded_music();

  void apply(MusicAction action);
  void start_track(int number);
  bool start_adlib(int number);
  void top_up_adlib();
  void stop_music_output();
  void take_decoded();
  void music_update(std::int64_t elapsed_us);

  SoundLibrary library_;
  AudioSink* sink_ = nullptr;
  ModSounds* mod_sounds_ = nullptr;
  std::uint64_t mod_generation_ = 0;
  MusicSource source_ = MusicSource::automatic;
  bool classic_ = false;
  std::uint64_t source_epoch_ = 0;
  MusicDirector director_;
  int speed_ = 0;
  int music_volume_ = 100;
  int effects_volume_ = 100;
  std::map<std::string, formats::PcmSound, std::less<>> clip_cache_;
  std::set<std::string, std::less<>> missing_clips_;
  std::set<int> bad_tracks_;
  std::string frame_clip_;
  std::list<std::string> speech_;
  bool speech_restore_ = false;
  bool voice_ = false;
  int playing_ = 0;
  int track_number_ = 0;
  std::vector<std::int16_t> track_;
  std::unique_ptr<formats::AdlibPlayer> adlib_;
  std::future<Decoded> decoding_;
  int decoding_number_ = 0;
  std::int64_t hold_us_ = -1;
};

}  // namespace vlk::app::audio
