/*
 * Plays a parsed song by turning its tracks into OPL2 register writes, and renders the chip's
 * output as stereo samples. AdlibPlayer::render calls tick 60 times per second of sound; for each
 * voice, tick runs the events that are due and then lets update_voice write what changed. Track
 * holds what the song asks for and Shadow what was last sent to the chip, so unchanged values cost
 * no writes. begin must run before the first tick, since it sets up the tracks and the rhythm
 * mode.
 */
#include <vlk/formats/adlib_music.hpp>

#include <algorithm>

namespace vlk::formats {

namespace {

// Marks an operator that a voice does not have; it must be tested before the value is added to a
// register base.
constexpr std::uint8_t kNone = 0xFF;

struct VoiceOps {
  std::uint8_t modulator;
  std::uint8_t carrier;
};

constexpr std::array<VoiceOps, 11> kMelodicOps{{
    {0x00, 0x03}, {0x01, 0x04}, {0x02, 0x05}, {0x08, 0x0B}, {0x09, 0x0C}, {0x0A, 0x0D},
    {0x10, 0x13}, {0x11, 0x14}, {0x12, 0x15}, {kNone, kNone}, {kNone, kNone},
}};

// Voices 6 to 10 are the percussion instruments: bass drum, snare, tom-tom, cymbal, hi-hat.
constexpr std::array<VoiceOps, 11> kRhythmOps{{
    {0x00, 0x03}, {0x01, 0x04}, {0x02, 0x05}, {0x08, 0x0B}, {0x09, 0x0C}, {0x0A, 0x0D},
    {0x10, 0x13}, {0x14, kNone}, {0x12, kNone}, {0x15, kNone}, {0x11, kNone},
}};

// Bits of register 0xBD that trigger the percussion voices, indexed by voice; the melodic voices
// have none.
constexpr std::array<std::uint8_t, 11> kRhythmBits{0, 0, 0, 0, 0, 0, 0x10, 0x08, 0x04, 0x02, 0x01};

// Frequency numbers for the semitones of one octave. The 13th entry is only the upper neighbour
// when interpolating above the 12th.
constexpr std::array<int, 13> kNoteFnum{343, 364, 385, 408, 433, 459, 486, 515, 546, 579, 614, 650, 689};

// Limits the work of one call when a long run of events has no yield bit.
constexpr std::uint32_t kMaxEventsPerCall = 100000;
constexpr std::uint16_t kStopped = 0x40;
constexpr std::uint16_t kRestart = 0x02;
constexpr std::uint16_t kLoop = 0x20;

// Used for instrument numbers past the song's table, so that such a number programs zeros instead
// of reading out of range.
const std::array<std::uint8_t, 13> kZeroInstrument{};

// The chip channel of a modulator offset; -1 for carriers and the offsets 0x13 to 0x15.
int channel_of(std::uint8_t op) {
  // The operator offsets have gaps between groups of channels: 0x08 belongs to channel 3 and 0x10
  // to channel 6.
  if (op <= 0x02) return op;
  if (op >= 0x08 && op <= 0x0A) return op - 5;
  if (op >= 0x10 && op <= 0x12) return op - 10;
  return -1;
}

// `base` picks the half of the record: 0 for the modulator, 6 for the carrier. The level byte at
// base + 1 is left to program_levels, because it depends on the volume.
void write_operator(const std::array<std::uint8_t, 13>& record, int base, std::uint8_t op, const AdlibWrite& write) {
  const int channel = channel_of(op);
  const auto at = [&](int i) { return record[static_cast<std::size_t>(base + i)]; };
  // Register 0xC0 exists once per channel, so it is written with the modulator's half only.
  if (channel >= 0) write(static_cast<std::uint8_t>(0xC0 + channel), at(3));
  write(static_cast<std::uint8_t>(0x60 + op), at(5));
  write(static_cast<std::uint8_t>(0x80 + op), at(6));
  write(static_cast<std::uint8_t>(0x20 + op), at(2));
  write(static_cast<std::uint8_t>(0xE0 + op), at(4));
}

std::uint8_t scaled_level(std::uint8_t b, int volume) {
  // The record stores loudness while the chip takes attenuation, hence the 63 minus. The product
  // is rounded: 63 at volume 64 gives 32 and so attenuation 31, volume 127 gives 0 and volume 0
  // gives 63. The top two bits pass through unscaled.
  return static_cast<std::uint8_t>((b & 0xC0) | ((63 - ((b & 0x3F) * volume * 2 + 127) / 254) & 0x3F));
}

// The end of a track: a looping track starts again at the next tick, any other stops.
void end_track(AdlibSequencer::Track& track) {
  track.flags = static_cast<std::uint16_t>(track.flags | ((track.flags & kLoop) != 0 ? kRestart : kRestart | kStopped));
}

}  // namespace

AdlibSequencer::AdlibSequencer(const AdlibSong& song, bool loop) : song_(song), loop_(loop) {}

std::uint8_t AdlibSequencer::modulator(int voice) const {
  return (melodic_table_ ? kMelodicOps : kRhythmOps)[static_cast<std::size_t>(voice)].modulator;
}

std::uint8_t AdlibSequencer::carrier(int voice) const {
  return (melodic_table_ ? kMelodicOps : kRhythmOps)[static_cast<std::size_t>(voice)].carrier;
}

const std::array<std::uint8_t, 13>& AdlibSequencer::instrument_bytes(std::uint8_t instrument) const {
  return instrument < song_.instruments.size() ? song_.instruments[instrument].bytes : kZeroInstrument;
}

void AdlibSequencer::program_frequency(int voice, std::uint8_t note, std::uint16_t flags, std::uint16_t fine,
                                       const AdlibWrite& write) {
  const auto v = static_cast<std::uint8_t>(voice);
  // Without bit 15 the key goes off first, so that the key-on below starts a new attack.
  if ((fine & 0x8000) == 0) write(static_cast<std::uint8_t>(0xB0 + v), 0);
  // The low byte of `fine` is a signed detune in steps of 1/25 semitone; the note has the semitone
  // in its low four bits, the octave in the next three and key-off in bit 7.
  const int f = static_cast<std::int8_t>(fine & 0xFF);
  const int s = note & 0x0F;
  int octave = (note >> 4) & 0x07;
  const bool key_on = (note & 0x80) == 0 && (flags & 0x40) == 0;

  int fnum = 343;
  int p = 0;
  bool tuned = true;
  // Detuning a C downwards crosses into the octave below. Note 0x40 with -5 becomes position 295
  // in octave 3, which interpolates to 650 + (20 * 39 + 12) / 25 = 681.
  if (f < 0 && s == 0) {
    p = 300 + f;
    if (octave > 0) --octave;
  } else if (s > 12) {
    p = 300 + f;
  } else {
    p = 25 * s + f;
    if (p < 0) tuned = false;
  }
  if (tuned) {
    // 299 is the last position that still has an upper neighbour in the table.
    p = std::min(p, 299);
    const int i = p / 25;
    fnum = kNoteFnum[static_cast<std::size_t>(i)] +
           ((p % 25) * (kNoteFnum[static_cast<std::size_t>(i) + 1] - kNoteFnum[static_cast<std::size_t>(i)]) + 12) / 25;
  }
  write(static_cast<std::uint8_t>(0xA0 + v), static_cast<std::uint8_t>(fnum & 0xFF));
  // This register shares the octave, the top two bits of the frequency number and the key-on bit,
  // so it is written last, once the low byte is in place.
  write(static_cast<std::uint8_t>(0xB0 + v), static_cast<std::uint8_t>(4 * octave + (fnum >> 8) + (key_on ? 0x20 : 0)));
}

void AdlibSequencer::note_event(int voice, std::uint8_t note, std::uint16_t flags, std::uint16_t fine,
                                const AdlibWrite& write) {
  // Songs without the rhythm mode play the voices 6 to 8 as the melodic voices they are
  // programmed as; their voices 9 and 10 have no channel.
  if (voice < 6 || (melodic_table_ && voice < 9)) {
    program_frequency(voice, note, flags, fine, write);
    return;
  }
  // Needed although update_voice skips voices without operators: its stop branch calls here first,
  // and voices 9 and 10 would otherwise change the drum bits.
  if (melodic_table_) return;
  if (voice == 6) {
    // Passing 0x40 keeps the channel's own key-on bit clear; the drum is struck through register
    // 0xBD below.
    program_frequency(6, note, 0x40, fine, write);
  } else if (voice == 8 && (note & 0x80) == 0) {
    program_frequency(8, note, 0x40, fine, write);
    const int s = note & 0x0F;
    int octave = (note >> 4) & 0x07;
    int fifth = 0;
    // Channel 7 is tuned seven semitones above the tom-tom. From semitone 5 on this carries into
    // the next octave: note 0x35 gives 0x40, while 0x34 gives 0x3B.
    if (s <= 4) {
      fifth = s + 7;
    } else {
      fifth = s - 5;
      if (octave < 7) ++octave;
    }
    program_frequency(7, static_cast<std::uint8_t>((note & 0x80) | (octave << 4) | fifth), 0x40, fine, write);
  }
  const std::uint8_t bit = kRhythmBits[static_cast<std::size_t>(voice)];
  // The bit is cleared and written before it is set again, because a drum starts on the change
  // from 0 to 1; a repeated hit would otherwise stay silent.
  bd_ = static_cast<std::uint8_t>(bd_ & ~bit);
  write(0xBD, bd_);
  if ((flags & 0x40) == 0 && (note & 0x80) == 0) {
    bd_ = static_cast<std::uint8_t>(bd_ | bit);
    write(0xBD, bd_);
  }
}

void AdlibSequencer::program_instrument(int voice, std::uint8_t instrument, const AdlibWrite& write) {
  const auto& record = instrument_bytes(instrument);
  write_operator(record, 0, modulator(voice), write);
  if (carrier(voice) != kNone) write_operator(record, 6, carrier(voice), write);
}

void AdlibSequencer::program_levels(int voice, std::uint8_t instrument, int mod_volume, int car_volume,
                                    const AdlibWrite& write) {
  const auto& record = instrument_bytes(instrument);
  if (modulator(voice) != kNone) {
    write(static_cast<std::uint8_t>(0x40 + modulator(voice)), scaled_level(record[1], mod_volume));
  }
  if (carrier(voice) != kNone) {
    write(static_cast<std::uint8_t>(0x40 + carrier(voice)), scaled_level(record[7], car_volume));
  }
}

void AdlibSequencer::reset_hardware(const AdlibWrite& write) {
  write(0xBD, bd_);
  write(0x08, 0);
  // Enables waveform selection; without it the chip ignores the 0xE0 registers that write_operator
  // fills.
  write(0x01, 0x20);
  for (std::uint8_t c = 0; c < 9; ++c) {
    write(static_cast<std::uint8_t>(0xA0 + c), 0);
    write(static_cast<std::uint8_t>(0xB0 + c), 0);
  }
  shadows_.fill(Shadow{});
  for (std::uint8_t c = 6; c < 9; ++c) {
    write(static_cast<std::uint8_t>(0xA0 + c), 0);
    write(static_cast<std::uint8_t>(0xB0 + c), 0);
  }
  // The tom-tom at C and its partner channel at G, both in octave 0, neither keyed on.
  program_frequency(8, 0x00, 0x40, 0, write);
  program_frequency(7, 0x07, 0x40, 0, write);
}

void AdlibSequencer::begin(const AdlibWrite& write) {
  bd_ = 0x20;
  melodic_table_ = false;
  // The first reset runs in plain rhythm mode; the one further down repeats it with the song's own
  // mode and flags, after the tracks have been replaced.
  reset_hardware(write);
  melodic_table_ = song_.melodic_only;
  bd_ = static_cast<std::uint8_t>((song_.melodic_only ? 0 : 0x20) | song_.bd_flags);
  for (int t = 0; t < AdlibSong::kTracks; ++t) {
    Track track;
    track.present = song_.has_track(t);
    track.start = song_.track_offset[static_cast<std::size_t>(t)];
    tracks_[static_cast<std::size_t>(t)] = track;
  }
  reset_hardware(write);
  for (std::size_t t = 0; t < tracks_.size(); ++t) {
    Track& track = tracks_[t];
    if (!track.present) continue;
    track.attenuation = 0;
    track.volume = 127;
    shadows_[t] = Shadow{};
    // The restart flag makes the first tick load the start position, so no separate start step is
    // needed.
    track.flags = static_cast<std::uint16_t>(kRestart | (loop_ ? kLoop : 0));
  }
}

void AdlibSequencer::run_events(Track& track) {
  const auto& data = song_.data;
  const auto byte_at = [&](std::size_t i) -> std::uint8_t { return i < data.size() ? data[i] : 0; };
  std::uint32_t count = 0;
  while (track.pos < data.size()) {
    const std::uint8_t first = data[track.pos];
    const std::uint8_t second = byte_at(track.pos + 1);
    // Skips the two bytes most events have; a wait then takes its third byte. Unknown events are
    // passed over together with their parameter.
    track.pos += 2;
    switch (first & 0x7F) {
      case 0:
        end_track(track);
        return;
      case 1:
        // The reload value makes a yield without a new wait last as long as the previous one.
        track.counter = track.reload = static_cast<std::uint16_t>(second | (byte_at(track.pos) << 8));
        track.pos += 1;
        break;
      case 2: track.note = second; break;
      case 3: track.instrument = second; break;
      case 4: track.attenuation = second; break;
      case 5: track.fine = second; break;
      default: break;
    }
    // Bit 7 ends the work of this tick; events without it take effect together.
    if ((first & 0x80) != 0 || ++count >= kMaxEventsPerCall) return;
  }
  // Running off the end of the bytes ends the track like an end event.
  end_track(track);
}

void AdlibSequencer::update_voice(int voice, const AdlibWrite& write) {
  Track& track = tracks_[static_cast<std::size_t>(voice)];
  Shadow& shadow = shadows_[static_cast<std::size_t>(voice)];
  const std::uint16_t stopped = track.flags & kStopped;
  if (stopped != shadow.stopped) {
    if (stopped != 0) {
      // A track that has just stopped gets one key-off; its event data is not touched again.
      note_event(voice, static_cast<std::uint8_t>(track.note | 0x80), 0x40, track.fine, write);
      shadow = Shadow{};
      return;
    }
    shadow.stopped = 0;
  } else if (stopped != 0) {
    return;
  }
  // Bit 0 of `link` discards the remembered values, so that the code below sends everything again.
  if ((shadow.link & 1) != 0) {
    const Shadow invalid;
    shadow.link = 0;
    shadow.note = invalid.note;
    shadow.instrument = invalid.instrument;
    shadow.level = invalid.level;
    shadow.fine = invalid.fine;
  }
  if (modulator(voice) == kNone) return;
  if (track.instrument != shadow.instrument) {
    program_instrument(voice, track.instrument, write);
    shadow.instrument = track.instrument;
    // Levels are derived from the instrument's bytes, so a new instrument forces them to be
    // written even at an unchanged volume.
    shadow.level = Shadow{}.level;
  }
  const int level = std::max(0, int{track.volume} - int{track.attenuation});
  if (level != shadow.level) {
    shadow.level = static_cast<std::uint8_t>(level);
    const bool one_operator = carrier(voice) == kNone;
    // With two operators, attenuation lowers only the carrier, which keeps the modulator's effect
    // on the timbre. Volume 127 with attenuation 40 writes 127 and 87; a single operator gets 87.
    program_levels(voice, track.instrument, one_operator ? level : track.volume, level, write);
  }
  std::uint16_t fine = track.fine;
  const bool fine_changed = track.fine != shadow.fine;
  if (fine_changed) {
    shadow.fine = track.fine;
    if (track.note == shadow.note) fine |= 0x8000;  // retune the sounding note without a new attack
  }
  if (!fine_changed && track.note == shadow.note) return;
  // Bit 15 marks the note as played. A note event stores a plain byte and so clears it, which
  // makes the same note sound again when the song repeats it.
  track.note |= 0x8000;
  shadow.note = track.note;
  note_event(voice, static_cast<std::uint8_t>(track.note & 0xFF), track.flags, fine, write);
}

void AdlibSequencer::tick(const AdlibWrite& write) {
  for (int voice = 0; voice < AdlibSong::kTracks; ++voice) {
    Track& track = tracks_[static_cast<std::size_t>(voice)];
    if ((track.flags & kStopped) == 0) {
      if ((track.flags & kRestart) != 0) {
        track.flags = static_cast<std::uint16_t>(track.flags & ~kRestart);
        track.pos = track.start;
        // A wait of 3 read in this tick brings the next events three ticks later, as the counter
        // is first lowered in the following tick.
        run_events(track);
      } else if (--track.counter == 0) {
        track.counter = track.reload;
        run_events(track);
      }
    }
    // Stopped tracks come here too, since this call sends their key-off.
    update_voice(voice, write);
  }
}

// With looping on, end_track never sets the stop flag, so a song with a track does not finish.
bool AdlibSequencer::finished() const {
  for (std::size_t t = 0; t < tracks_.size(); ++t) {
    if (!tracks_[t].present) continue;
    if ((tracks_[t].flags & kStopped) == 0 || shadows_[t].stopped == 0) return false;
  }
  return true;
}

// The sequencer is given the member song_, because the parameter has been moved from. The writer
// captures `this`, so a copy of it would still write to this player's chip.
AdlibPlayer::AdlibPlayer(AdlibSong song, bool loop)
    : song_(std::move(song)), sequencer_(song_, loop), writer_([this](std::uint8_t reg, std::uint8_t value) {
        opl_.write(reg, value);
      }) {
  opl_.reset();
  sequencer_.begin(writer_);
}

// Fills the buffer whatever its size: tick progress is kept in members, so splitting the output
// into other block sizes does not change the tempo. An odd last sample is left untouched.
void AdlibPlayer::render(std::span<std::int16_t> out) {
  constexpr std::uint32_t kMonoBlock = 512;
  constexpr std::uint32_t kTailSamples = 99431;  // two seconds after the last track stopped
  mono_.resize(kMonoBlock);
  std::size_t frames = out.size() / 2;
  std::size_t at = 0;
  while (frames > 0) {
    if (samples_left_ == 0) {
      if (!sequencer_.finished()) {
        sequencer_.tick(writer_);
        ++ticks_;
      }
      samples_left_ = (tick_phase_ + Opl2::kSampleRate) / 60;
      // The remainder is carried over so that the tempo does not drift. At a rate of 49716, the
      // first ticks last 828 and 829 samples.
      tick_phase_ = (tick_phase_ + Opl2::kSampleRate) % 60;
    }
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>({samples_left_, frames, kMonoBlock}));
    opl_.generate(std::span(mono_).first(n));
    for (std::uint32_t i = 0; i < n; ++i) {
      out[at++] = mono_[i];
      out[at++] = mono_[i];
    }
    samples_left_ -= n;
    frames -= n;
    if (sequencer_.finished()) {
      // The chip keeps running after the last track so that releasing notes can fade out;
      // finished_ only reports the end and does not stop the rendering.
      tail_samples_ += n;
      if (tail_samples_ > kTailSamples) finished_ = true;
    }
  }
}

}  // namespace vlk::formats
