#pragma once
// A floating-point emulation of the YM3812 (OPL2) FM chip of AdLib cards: nine two-operator
// channels, the rhythm mode, envelopes, tremolo, vibrato, four waveforms and feedback. Register
// writes go in, mono 16-bit samples at 49716 Hz come out. Timers, the test register and the CSM
// mode are not modelled.
#include <array>
#include <cstdint>
#include <span>

namespace vlk::formats {

class Opl2 {
 public:
  static constexpr std::uint32_t kSampleRate = 49716;

  enum class Stage : std::uint8_t { off = 0, attack = 1, decay = 2, sustain = 3, release = 4 };

  // One operator.
  struct Slot {
    // Registers.
    std::uint8_t mult = 0;  // frequency multiple index 0..15
    std::uint8_t ksl = 0;   // key scale level 0..3
    std::uint8_t tl = 0;    // total level 0..63, 0.75 dB steps
    bool ksr = false;
    bool egt = false;  // sustaining envelope
    bool vib = false;
    bool am = false;
    std::uint8_t ar = 0, dr = 0, sl = 0, rr = 0;
    std::uint8_t wave = 0;
    // State.
    bool key = false;
    bool carrier = false;
    Stage stage = Stage::off;
    int env = 511;                // attenuation 0 (loudest) .. 511 (silent), 0.1875 dB units
    std::uint32_t phase = 0;      // 19-bit phase accumulator
    std::uint32_t phase_out = 0;  // the phase played: phase >> 9, or a percussion sound's own
    float out = 0.0f;
    float prev_out = 0.0f;
    int channel = 0;
    // Derived, and recomputed whenever what it rests on changes (registers, the vibrato and
    // tremolo positions, the envelope), so that a sample needs none of it anew.
    std::uint8_t waveform = 0;  // the waveform played: `wave`, or the sine without wave select
    std::uint32_t step = 0;     // phase increment per sample, vibrato included
    int level = 0;              // attenuation of the total level and the key scale level
    int rate_offset = 0;        // what rate key scaling adds to the envelope rates
    float gain = 0.0f;          // of the attenuation env + level + tremolo
  };

  struct Channel {
    std::uint16_t fnum = 0;  // 10-bit F-number
    std::uint8_t block = 0;
    bool key = false;  // the key bit of register 0xB0
    std::uint8_t feedback = 0;
    bool additive = false;
  };

  Opl2();

  void reset();
  void write(std::uint8_t reg, std::uint8_t value);
  // Fills `out` with consecutive samples.
  void generate(std::span<std::int16_t> out);

  const Slot& slot(int index) const { return slots_[static_cast<std::size_t>(index)]; }
  const Channel& channel(int index) const { return channels_[static_cast<std::size_t>(index)]; }

 private:
  struct Tables;
  static const Tables& tables();

  float generate_sample(const Tables& t);
  void set_key(Slot& slot, bool on);
  void write_slot(std::uint8_t group, std::uint8_t offset, std::uint8_t value);
  void update_slot(Slot& slot) const;
  void update_gain(Slot& slot) const;
  void update_slots();
  static int rate_index(int rate4, const Slot& slot);
  void step_envelope(Slot& slot);
  static float calc_slot(Slot& slot, float modulation, const Tables& t);
  bool rhythm() const { return (bd_ & 0x20) != 0; }

  std::array<Slot, 18> slots_{};
  std::array<Channel, 9> channels_{};
  bool wave_select_ = false;
  bool note_select_ = false;
  std::uint8_t bd_ = 0;
  std::uint32_t eg_counter_ = 0;
  std::uint32_t tremolo_pos_ = 0;
  int tremolo_ = 0;  // attenuation the tremolo adds now
  std::uint32_t vibrato_pos_ = 0;
  std::uint32_t lfo_sub_ = 0;
  std::uint32_t noise_ = 1;
};

}  // namespace vlk::formats
