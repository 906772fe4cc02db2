#pragma once
// The sound operations open to windows and the rest of the program. The sound board implements
// them; a window reaches the service only for the duration of a call and never owns it.
#include <cstdint>
#include <string_view>

#include <vlk/app/audio/music_source.hpp>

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

}  // namespace vlk::app::audio
