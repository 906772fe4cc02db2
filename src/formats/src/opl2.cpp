/*
 * Emulates an FM sound chip with nine channels of two operator slots each. Register writes go
 * through write, which stores the raw fields and at once recomputes the values derived from them,
 * such as phase step, attenuation and gain. generate then asks generate_sample for one value per
 * output sample and squeezes it into 16 bits. generate_sample advances the shared counters, the
 * envelopes and the phases before it mixes modulators and carriers. The sample loop relies on the
 * derived values, so a change to their inputs has to be followed by update_slot or update_slots.
 */
#include <vlk/formats/opl2.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vlk::formats {

namespace {

// Frequency multipliers, doubled so that the first entry can stand for one half; update_slot
// shifts the extra factor out again.
constexpr std::array<std::uint32_t, 16> kMultTable{1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
constexpr std::array<int, 16> kKslRom{0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// Shift applied to the key scale attenuation. That value is at most 224, so the shift of 8 in
// entry 0 turns it into 0 and switches scaling off.
constexpr std::array<int, 4> kKslShift{8, 1, 2, 0};
constexpr std::array<int, 8> kVibratoPattern{0, 1, 2, 1, 0, -1, -2, -1};

using EgRow = std::array<std::uint8_t, 8>;
constexpr std::array<EgRow, 8> kEgBase{{
    {0, 1, 0, 1, 0, 1, 0, 1},
    {0, 1, 0, 1, 1, 1, 0, 1},
    {0, 1, 1, 1, 0, 1, 1, 1},
    {0, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 1, 1, 1, 1, 1},
    {1, 1, 1, 2, 1, 1, 1, 2},
    {1, 2, 1, 2, 1, 2, 1, 2},
    {1, 2, 2, 2, 1, 2, 2, 2},
}};

// Rows 0..7 as above, 8..11 rows 4..7 doubled, 12..15 rows 4..7 quadrupled, 16 all eights.
constexpr std::array<EgRow, 17> make_eg_inc() {
  std::array<EgRow, 17> t{};
  for (std::size_t r = 0; r < 8; ++r) t[r] = kEgBase[r];
  for (std::size_t r = 0; r < 4; ++r) {
    for (std::size_t i = 0; i < 8; ++i) {
      t[8 + r][i] = static_cast<std::uint8_t>(kEgBase[4 + r][i] * 2);
      t[12 + r][i] = static_cast<std::uint8_t>(kEgBase[4 + r][i] * 4);
    }
  }
  t[16].fill(8);
  return t;
}
constexpr auto kEgInc = make_eg_inc();

// Rounds to the nearest integer, halves away from zero. (copysign rather than a comparison keeps
// the sign, which changes from sample to sample, out of the branch predictor's way; for -0.0 it
// gives -0.5 where a comparison would give 0.5, and both round to 0.)
int round_half_away(float x) { return static_cast<int>(x + std::copysign(0.5f, x)); }

// The slot of an operator register offset, or -1 for the offsets that address none.
int slot_of_offset(int offset) {
  // Offsets come in three groups of eight of which six are used, so 6, 7, 0x0E and 0x0F address
  // nothing. Offset 0x0B gives 3 + 6 * 1 = slot 9.
  if (offset > 0x15 || (offset & 7) > 5) return -1;
  return (offset & 7) + 6 * (offset >> 3);
}

// The modulator slot of every channel; its carrier is three slots on.
constexpr std::array<std::size_t, 9> kModulatorSlot{0, 1, 2, 6, 7, 8, 12, 13, 14};
std::size_t modulator_of(std::size_t channel) { return kModulatorSlot[channel]; }

}  // namespace

// The sound tables: the four waveforms over one period of 1024 phase steps (sine, half sine with
// the negative half silenced, absolute sine, and the rising quarters of the absolute sine), and
// the gain of every total attenuation 0..511 in 0.1875 dB steps, as 2^(-dB / 6.0206).
struct Opl2::Tables {
  std::array<std::array<float, 1024>, 4> waves{};
  std::array<float, 512> gain{};
};

const Opl2::Tables& Opl2::tables() {
  // Built once, on first use, and shared by all instances; the language makes this initialisation
  // thread-safe.
  static const Tables tables = [] {
    Tables t;
    for (std::size_t i = 0; i < 1024; ++i) {
      // The half step puts the samples on either side of the zero crossings, so no entry falls on
      // one and the two halves mirror each other.
      const auto s = static_cast<float>(std::sin((static_cast<double>(i) + 0.5) * std::numbers::pi / 512.0));
      t.waves[0][i] = s;
      t.waves[1][i] = s > 0.0f ? s : 0.0f;
      t.waves[2][i] = std::fabs(s);
      t.waves[3][i] = (i & 0x100) != 0 ? 0.0f : std::fabs(s);
    }
    // Index 32 is 6 dB, a gain of about 0.5.
    for (std::size_t i = 0; i < 512; ++i) t.gain[i] = std::exp2f(static_cast<float>(i) * -0.1875f / 6.0206f);
    return t;
  }();
  return tables;
}

// Asks for the tables here so that they are built before the first call of generate.
Opl2::Opl2() {
  (void)tables();
  reset();
}

void Opl2::reset() {
  for (int s = 0; s < 18; ++s) {
    Slot slot;
    // Slots lie in groups of six, three modulators and then their three carriers. Slot 9 gives
    // channel 3 * 1 + 0 = 3 and is a carrier, which agrees with kModulatorSlot[3] + 3.
    slot.channel = 3 * (s / 6) + (s % 6) % 3;
    slot.carrier = s % 6 > 2;
    slots_[static_cast<std::size_t>(s)] = slot;
  }
  channels_.fill(Channel{});
  wave_select_ = false;
  note_select_ = false;
  bd_ = 0;
  eg_counter_ = 0;
  tremolo_pos_ = 0;
  vibrato_pos_ = 0;
  lfo_sub_ = 0;
  // The noise register must not start at zero: its feedback is an exclusive or of its own bits, so
  // it would stay zero for good.
  noise_ = 1;
  update_slots();
}

// Recomputes what the sample loop needs from the slot's own fields, its channel and the chip-wide
// settings. It leaves phase, stage and envelope alone, so it may run in the middle of a note.
void Opl2::update_slot(Slot& slot) const {
  const Channel& c = channels_[static_cast<std::size_t>(slot.channel)];
  int f = c.fnum;
  if (slot.vib) {
    const int vibrato_shift = (bd_ & 0x40) != 0 ? 7 : 8;
    // Vibrato shifts the frequency by an amount taken from its top bits. For 896 with the deep
    // setting that is 7 * 1 / 2 = 3 and then 7 * 2 / 2 = 7. Division truncates towards zero, so
    // the downward swing is the same size.
    f += ((f >> vibrato_shift) & 7) * kVibratoPattern[vibrato_pos_] / 2;
  }
  if (f < 0) f = 0;
  const auto mult = static_cast<std::uint32_t>(kMultTable[slot.mult]);
  // The phase has 19 bits. Frequency 512 in block 4 with multiplier field 1 gives 8192 / 2 * 2 / 2
  // = 4096 per sample, one period in 128 samples.
  slot.step = ((static_cast<std::uint32_t>(f) << c.block) >> 1) * mult >> 1;
  // Uses the stored frequency, not the one moved by vibrato, so vibrato does not change the
  // volume. Low notes give a negative value, which counts as 0.
  const int k = kKslRom[c.fnum >> 6] * 4 + 32 * c.block - 256;
  slot.level = 4 * slot.tl + (k < 0 ? 0 : k >> kKslShift[slot.ksl]);
  const int key_code = 2 * c.block + ((c.fnum >> (note_select_ ? 8 : 9)) & 1);
  slot.rate_offset = slot.ksr ? key_code : key_code >> 2;
  slot.waveform = wave_select_ ? slot.wave : 0;
  update_gain(slot);
}

void Opl2::update_gain(Slot& slot) const {
  // Envelope, level and tremolo all count in steps of 0.1875 dB and simply add up. The limit keeps
  // the index inside the gain table.
  const int total = std::min(slot.env + slot.level + (slot.am ? tremolo_ : 0), 511);
  slot.gain = tables().gain[static_cast<std::size_t>(total)];
}

void Opl2::update_slots() {
  const int triangle = static_cast<int>(tremolo_pos_ <= 104 ? tremolo_pos_ : 210 - tremolo_pos_);
  // Set before the loop because update_gain reads it for each slot. The triangle peaks at 105, so
  // the depth is 26 steps (4.875 dB) or 6 steps (1.125 dB).
  tremolo_ = (bd_ & 0x80) != 0 ? triangle >> 2 : triangle >> 4;
  for (Slot& slot : slots_) update_slot(slot);
}

void Opl2::set_key(Slot& slot, bool on) {
  // Writing a register again with the same key bit must not restart the note.
  if (slot.key == on) return;
  slot.key = on;
  if (on) {
    slot.phase = 0;
    slot.stage = Stage::attack;  // attacks from the level the envelope has now
  } else if (slot.stage != Stage::off) {
    slot.stage = Stage::release;
  }
}

void Opl2::write_slot(std::uint8_t group, std::uint8_t offset, std::uint8_t value) {
  const int index = slot_of_offset(offset);
  if (index < 0) return;
  Slot& s = slots_[static_cast<std::size_t>(index)];
  switch (group) {
    case 0x20:
      s.am = (value & 0x80) != 0;
      s.vib = (value & 0x40) != 0;
      s.egt = (value & 0x20) != 0;
      s.ksr = (value & 0x10) != 0;
      s.mult = value & 0x0F;
      break;
    case 0x40:
      s.ksl = value >> 6;
      s.tl = value & 0x3F;
      break;
    case 0x60:
      s.ar = value >> 4;
      s.dr = value & 0x0F;
      break;
    case 0x80:
      s.sl = value >> 4;
      s.rr = value & 0x0F;
      break;
    case 0xE0: s.wave = value & 0x03; break;
    default: break;
  }
  update_slot(s);
}

void Opl2::write(std::uint8_t reg, std::uint8_t value) {
  if (reg == 0x01) {
    wave_select_ = (value & 0x20) != 0;
    update_slots();
  } else if (reg == 0x08) {
    note_select_ = (value & 0x40) != 0;
    update_slots();
  } else if (reg >= 0x20 && reg <= 0x95) {
    write_slot(reg & 0xE0, reg & 0x1F, value);
  } else if (reg >= 0xE0 && reg <= 0xF5) {
    write_slot(0xE0, reg - 0xE0, value);
  } else if (reg >= 0xA0 && reg <= 0xA8) {
    const std::size_t index = reg - 0xA0u;
    Channel& c = channels_[index];
    c.fnum = static_cast<std::uint16_t>((c.fnum & 0x300) | value);
    // Both slots of the channel take their phase step, key scaling and rate offset from its
    // frequency.
    update_slot(slots_[modulator_of(index)]);
    update_slot(slots_[modulator_of(index) + 3]);
  } else if (reg >= 0xB0 && reg <= 0xB8) {
    const std::size_t index = reg - 0xB0u;
    Channel& c = channels_[index];
    c.fnum = static_cast<std::uint16_t>((c.fnum & 0xFF) | ((value & 0x03) << 8));
    c.block = (value >> 2) & 0x07;
    c.key = (value & 0x20) != 0;
    const std::size_t m = modulator_of(index);
    update_slot(slots_[m]);
    update_slot(slots_[m + 3]);
    // In rhythm mode register 0xBD keys the slots of channels 6 to 8. The channel's own key bit is
    // still stored, to be restored when the mode ends.
    if (!(index >= 6 && rhythm())) {
      set_key(slots_[m], c.key);
      set_key(slots_[m + 3], c.key);
    }
  } else if (reg == 0xBD) {
    // Read before bd_ changes, so that leaving rhythm mode can be told from never having been in
    // it.
    const bool was_rhythm = rhythm();
    bd_ = value;
    update_slots();  // the depths of vibrato and tremolo
    if (rhythm()) {
      set_key(slots_[12], (value & 0x10) != 0);
      set_key(slots_[15], (value & 0x10) != 0);
      set_key(slots_[16], (value & 0x08) != 0);
      set_key(slots_[14], (value & 0x04) != 0);
      set_key(slots_[17], (value & 0x02) != 0);
      set_key(slots_[13], (value & 0x01) != 0);
    } else if (was_rhythm) {
      // Drops the percussion keys first. A channel whose key bit is set then sees a change from
      // off to on and starts a fresh attack.
      for (int s = 12; s < 18; ++s) set_key(slots_[static_cast<std::size_t>(s)], false);
      for (std::size_t c = 6; c < 9; ++c) {
        const std::size_t m = modulator_of(c);
        set_key(slots_[m], channels_[c].key);
        set_key(slots_[m + 3], channels_[c].key);
      }
    }
  } else if (reg >= 0xC0 && reg <= 0xC8) {
    Channel& c = channels_[reg - 0xC0];
    c.feedback = (value >> 1) & 0x07;
    c.additive = (value & 0x01) != 0;
  }
  // Test, timer and the remaining registers have no effect here.
}

int Opl2::rate_index(int rate4, const Slot& slot) {
  // A rate of zero freezes the envelope, whatever the key scaling would add.
  if (rate4 == 0) return -1;
  const int r = rate4 + slot.rate_offset;
  return r > 63 ? 63 : r;
}

void Opl2::step_envelope(Slot& slot) {
  int rate = 0;
  switch (slot.stage) {
    case Stage::off: return;
    case Stage::attack: rate = slot.ar; break;
    case Stage::decay: rate = slot.dr; break;
    case Stage::sustain:
      if (slot.egt) return;
      rate = slot.rr;
      break;
    case Stage::release: rate = slot.rr; break;
  }
  const int r = rate_index(rate * 4, slot);
  if (r < 0) return;
  // The fastest attacks reach full volume within one sample.
  if (slot.stage == Stage::attack && r >= 60) {
    slot.env = 0;
    slot.stage = Stage::decay;
    return;
  }
  const int hi = r >> 2;
  const int lo = r & 3;
  std::uint32_t counter = eg_counter_;
  int row = 16;
  if (hi < 12) {
    const int shift = 12 - hi;
    // Slower rates move only on every 2^shift-th sample. Rate 42 has hi 10 and lo 2: it acts on
    // every fourth sample with row 2, which adds up to 6 over eight such steps.
    if ((eg_counter_ & ((1u << shift) - 1)) != 0) return;
    counter = eg_counter_ >> shift;
    row = lo;
  } else if (hi < 15) {
    row = lo + 4 * (hi - 11);
  }
  const int inc = kEgInc[static_cast<std::size_t>(row)][counter & 7];
  if (inc == 0) return;
  switch (slot.stage) {
    case Stage::attack:
      // The step is proportional to the remaining attenuation, so the attack is fast at first and
      // then slows. From 511 with increment 1 it is -512 >> 3 = -64. The shift rounds down, so
      // even close to zero the envelope moves by at least 1 and gets there.
      slot.env += (inc * (-slot.env - 1)) >> 3;
      if (slot.env <= 0) {
        slot.env = 0;
        slot.stage = Stage::decay;
      }
      break;
    case Stage::decay: {
      // A sustain step is 3 dB; the last one jumps to 93 dB.
      const int sustain_level = slot.sl == 15 ? 496 : 16 * slot.sl;
      slot.env += inc;
      if (slot.env >= sustain_level) {
        slot.env = sustain_level;
        slot.stage = Stage::sustain;
      }
      break;
    }
    // Covers release and also sustain without the hold flag, which keeps falling at the release
    // rate while the key is down.
    default:
      slot.env += inc;
      if (slot.env > 510) {
        slot.env = 511;
        slot.stage = Stage::off;
      }
      break;
  }
}

inline float Opl2::calc_slot(Slot& slot, float modulation, const Tables& t) {
  // Keeps the last two outputs, which the feedback in generate_sample adds together.
  slot.prev_out = slot.out;
  if (slot.stage == Stage::off) {
    slot.out = 0.0f;
    return 0.0f;
  }
  // Modulation counts in steps of 1/1024 period. The mask wraps negative sums too: -1 becomes
  // 1023.
  const int index = (static_cast<int>(slot.phase_out) + round_half_away(modulation)) & 1023;
  slot.out = t.waves[slot.waveform][static_cast<std::size_t>(index)] * slot.gain;
  return slot.out;
}

float Opl2::generate_sample(const Tables& t) {
  ++eg_counter_;
  ++lfo_sub_;
  if (lfo_sub_ % 64 == 0) {
    tremolo_pos_ = (tremolo_pos_ + 1) % 210;
    // 1024 is a multiple of 64, so this test can sit inside the other one. A tremolo cycle takes
    // 210 * 64 = 13440 samples, a vibrato cycle 8192.
    if (lfo_sub_ % 1024 == 0) vibrato_pos_ = (vibrato_pos_ + 1) % 8;
    update_slots();
  }
  noise_ = (noise_ >> 1) | (((noise_ ^ (noise_ >> 14)) & 1) << 22);

  for (Slot& slot : slots_) {
    // Most slots hold their level most of the time: silent, or sustaining.
    const bool held = slot.stage == Stage::off || (slot.stage == Stage::sustain && slot.egt);
    // Skipping is possible because register writes and the LFO steps above refresh the gain of
    // held slots through update_slot.
    if (!held) {
      step_envelope(slot);
      update_gain(slot);
    }
    // The upper ten bits select the table entry, the lower nine are the fraction. Silent slots
    // advance too.
    slot.phase = (slot.phase + slot.step) & 0x7FFFF;
    slot.phase_out = slot.phase >> 9;
  }
  const bool rhythm_mode = rhythm();
  if (rhythm_mode) {
    // The hi-hat, the snare drum and the cymbal play phases made of the hi-hat's, the cymbal's
    // and the noise.
    const std::uint32_t h = slots_[13].phase_out;
    const std::uint32_t cy = slots_[17].phase_out;
    const std::uint32_t bit = (((h >> 2) ^ (h >> 7)) | ((h >> 3) ^ (cy >> 5)) | ((cy >> 3) ^ (cy >> 5))) & 1;
    slots_[13].phase_out = 512 * bit + (bit == (noise_ & 1) ? 0x34u : 0xD0u);
    slots_[17].phase_out = 512 * bit + 0x80;
    slots_[16].phase_out = 512 * ((h >> 8) & 1) + 256 * (((h >> 8) ^ noise_) & 1);
  }

  // The modulators of all nine channels first, then the carriers: no channel waits for another,
  // and so the processor works on several at once. Both come in channel order.
  std::array<float, 9> modulator_out{};
  for (Slot& m : slots_) {
    if (m.carrier) continue;
    const auto ch = static_cast<std::size_t>(m.channel);
    const Channel& c = channels_[ch];
    // x * 4096 / 2^(9 - feedback), written as the one exact multiplication it equals.
    const float fb = c.feedback != 0 ? (m.out + m.prev_out) * static_cast<float>(8 << c.feedback) : 0.0f;
    modulator_out[ch] = calc_slot(m, fb, t);
  }
  float sum = 0.0f;
  for (Slot& k : slots_) {
    if (!k.carrier) continue;
    const auto ch = static_cast<std::size_t>(k.channel);
    const Channel& c = channels_[ch];
    const bool percussion_pair = rhythm_mode && ch >= 7;  // two percussion sounds, each its own slot
    const float mod = modulator_out[ch];
    // A modulator at full output shifts its carrier by up to 2048 steps, two whole periods, either
    // way.
    const float car = calc_slot(k, percussion_pair || c.additive ? 0.0f : 2048.0f * mod, t);
    if (percussion_pair) {
      sum += 2.0f * (mod + car);
    } else if (c.additive) {
      sum += mod + car;
    } else {
      sum += car;
    }
  }
  return sum;
}

void Opl2::generate(std::span<std::int16_t> out) {
  const Tables& t = tables();
  for (std::int16_t& value : out) {
    const float a = 6500.0f * generate_sample(t) / 32767.0f;
    const float magnitude = std::fabs(a);
    // Values below 0.6 pass unchanged. Above that the curve goes on with the same slope and levels
    // off at 1, so the conversion to 16 bits cannot overflow. An input of 1.0 comes out as about
    // 0.905.
    const float shaped = magnitude < 0.6f ? a : std::copysign(0.6f + 0.4f * std::tanh((magnitude - 0.6f) / 0.4f), a);
    value = static_cast<std::int16_t>(shaped * 32767.0f);
  }
}

}  // namespace vlk::formats
