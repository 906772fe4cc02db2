#pragma once
// AdLib music files ("ADLM"): a header, an instrument table and up to 11 event tracks, one per
// voice; the sequencer that turns them into register writes of an OPL2 chip 60 times a second;
// and the player that renders a song through the emulator as 16-bit stereo at 49716 Hz.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/opl2.hpp>

namespace vlk::formats {

// The raw settings of an FM voice's two operators, as stored in the file.
struct AdlibInstrument {
  std::array<std::uint8_t, 13> bytes{};
};

// One decoded track event.
struct AdlibEvent {
  std::uint8_t op = 0;     // bits 0..6 of the first byte
  bool yield = false;      // bit 7: ends the events of the current tick
  std::uint8_t param = 0;  // the second byte (a wait's low byte; 0 for the end event)
  std::uint16_t wait = 0;  // ticks of a wait event, 0 otherwise

  bool operator==(const AdlibEvent&) const = default;
};

struct AdlibSong {
  static constexpr std::size_t kHeaderSize = 62;
  static constexpr int kTracks = 11;

  std::string name;
  std::vector<std::uint8_t> data;  // the whole file
  std::uint8_t bd_flags = 0;
  bool melodic_only = false;
  std::vector<AdlibInstrument> instruments;
  std::array<std::uint32_t, kTracks> track_offset{};  // 0: the voice has no track
  std::array<std::uint32_t, kTracks> track_end{};     // just after the track's end event

  bool has_track(int track) const;
  // The track's events, end event included.
  std::vector<AdlibEvent> events(int track) const;
  // The sum of the track's waits: its length in ticks.
  std::uint64_t track_ticks(int track) const;
  // The longest track: the song's length in ticks when played once.
  std::uint64_t duration_ticks() const;
};

AdlibSong parse_adlib_music(std::span<const std::uint8_t> bytes, const std::string& name);

// A register write of the chip.
using AdlibWrite = std::function<void(std::uint8_t reg, std::uint8_t value)>;

// Plays a song's tracks, one tick (1/60 s) at a time, as register writes.
class AdlibSequencer {
 public:
  struct Track {
    bool present = false;
    std::uint16_t flags = 0x40;  // 0x02 restart at the next tick, 0x20 loop, 0x40 stopped
    std::size_t start = 0;
    std::size_t pos = 0;
    std::uint16_t counter = 0;
    std::uint16_t reload = 0;
    std::uint16_t note = 0;  // bit 15: sent to the chip
    std::uint8_t fine = 0;
    std::uint8_t instrument = 0;
    std::uint8_t attenuation = 0;
    std::uint8_t volume = 127;
  };

  // What was last sent for a voice, so that unchanged values are not written again.
  struct Shadow {
    std::uint16_t note = 0xFFFF;
    std::uint16_t stopped = 0x40;
    std::uint8_t instrument = 0xFF;
    std::uint8_t level = 0xFF;
    std::uint8_t fine = 156;
    std::uint16_t link = 0xFFFF;
  };

  // The song must outlive the sequencer.
  AdlibSequencer(const AdlibSong& song, bool loop);

  void begin(const AdlibWrite& write);
  void tick(const AdlibWrite& write);
  bool finished() const;

  const Track& track(int voice) const { return tracks_[static_cast<std::size_t>(voice)]; }

 private:
  void reset_hardware(const AdlibWrite& write);
  void run_events(Track& track);
  void update_voice(int voice, const AdlibWrite& write);
  void note_event(int voice, std::uint8_t note, std::uint16_t flags, std::uint16_t fine, const AdlibWrite& write);
  void program_frequency(int voice, std::uint8_t note, std::uint16_t flags, std::uint16_t fine,
                         const AdlibWrite& write);
  void program_instrument(int voice, std::uint8_t instrument, const AdlibWrite& write);
  void program_levels(int voice, std::uint8_t instrument, int mod_volume, int car_volume, const AdlibWrite& write);
  const std::array<std::uint8_t, 13>& instrument_bytes(std::uint8_t instrument) const;
  std::uint8_t modulator(int voice) const;
  std::uint8_t carrier(int voice) const;

  const AdlibSong& song_;
  bool loop_;
  std::array<Track, AdlibSong::kTracks> tracks_{};
  std::array<Shadow, AdlibSong::kTracks> shadows_{};
  std::uint8_t bd_ = 0x20;
  bool melodic_table_ = false;
};

// Renders a song through the OPL2 emulator as interleaved stereo at Opl2::kSampleRate. The
// sequencer refers to the player's own song, so a player stays where it was built.
class AdlibPlayer {
 public:
  AdlibPlayer(AdlibSong song, bool loop);
  AdlibPlayer(const AdlibPlayer&) = delete;
  AdlibPlayer& operator=(const AdlibPlayer&) = delete;

  // Fills whole stereo frames; an odd last value is left untouched.
  void render(std::span<std::int16_t> out);
  // True once the song has ended and two more seconds have been rendered.
  bool finished() const { return finished_; }
  std::uint64_t ticks() const { return ticks_; }

 private:
  AdlibSong song_;
  AdlibSequencer sequencer_;
  Opl2 opl_;
  AdlibWrite writer_;
  std::uint32_t tick_phase_ = 0;
  std::uint32_t samples_left_ = 0;
  std::uint64_t ticks_ = 0;
  std::uint32_t tail_samples_ = 0;
  bool finished_ = false;
  std::vector<std::int16_t> mono_;
};

}  // namespace vlk::formats
