/*
 * Tests the path of an ADLM song from bytes to sound: the parser, the sequencer that turns track
 * events into register writes, and the player that renders samples. The helper adlm builds songs
 * from instruments and raw event bytes, so the tests show the encoding directly. A Recorder takes
 * the place of the sound chip and keeps the writes in order, because the order matters as much as
 * the values. The player tests count frames and ticks to check the timing.
 */
#include <gtest/gtest.h>

#include <map>

#include <vlk/formats/adlib_music.hpp>

#include "media_test_support.hpp"

using vlk::formats::AdlibEvent;
using vlk::formats::AdlibPlayer;
using vlk::formats::AdlibSequencer;
using vlk::formats::AdlibSong;
using vlk::formats::parse_adlib_music;
using vlk::media_test::Bytes;
using vlk::media_test::edited;
using vlk::media_test::error_of;
using vlk::media_test::ErrorCase;
using vlk::media_test::expect_errors;

namespace {

using Write = std::pair<std::uint8_t, std::uint8_t>;

// An ADLM file: the header, the instruments, then the tracks (voice, events) in the given order.
std::vector<std::uint8_t> adlm(const std::vector<std::array<std::uint8_t, 13>>& instruments,
                               const std::vector<std::pair<int, std::vector<std::uint8_t>>>& tracks,
                               bool melodic_only = false, std::uint8_t bd_flags = 0) {
  // The header has 62 bytes: signature and a 32-bit value (0 to 7), eleven track offsets (8 to
  // 51), the instrument table offset at 52, 6 zero bytes, then the two flag bytes at 60 and 61. A
  // voice without a track keeps offset 0, which means that it is absent.
  Bytes b;
  b.str("ADLM").u32(0);
  b.fill(44, 0);
  b.u16(62).fill(6, 0).u8(bd_flags).u8(melodic_only ? 1 : 0);
  for (const auto& i : instruments) b.v.insert(b.v.end(), i.begin(), i.end());
  for (const auto& [voice, events] : tracks) {
    // Must come before the events are appended, since the current size is the start of this track.
    b.set_u32(8 + 4 * static_cast<std::size_t>(voice), static_cast<std::uint32_t>(b.size()));
    b.raw(events);
  }
  return b.v;
}

// An instrument with distinct operator bytes, so that every register write can be told apart.
std::array<std::uint8_t, 13> test_instrument() {
  // Bytes 1 to 6 set up the modulator and 7 to 12 the carrier. Both have the level byte 0x28, so
  // differences between the two level writes come from the track's volume.
  return {0, 0x28, 0x21, 0x0E, 0x01, 0xF2, 0x34, 0x28, 0x22, 0x00, 0x02, 0xF3, 0x45};
}

struct Recorder {
  std::vector<Write> writes;
  vlk::formats::AdlibWrite writer() {
    // The returned function keeps a pointer to this recorder, so the recorder must stay in place
    // while the function is in use.
    return [this](std::uint8_t reg, std::uint8_t value) { writes.emplace_back(reg, value); };
  }
};

// The register writes of the ticks after `begin` until `ticks` ticks have run.
std::vector<Write> run_ticks(const AdlibSong& song, int ticks, bool loop = false) {
  AdlibSequencer seq(song, loop);
  // Whatever begin writes goes into a recorder of its own and is dropped; the result holds only
  // the writes made by ticks.
  Recorder begin;
  seq.begin(begin.writer());
  Recorder rec;
  for (int i = 0; i < ticks; ++i) seq.tick(rec.writer());
  return rec.writes;
}

// The run must appear without gaps and in this order; writes before and after it are allowed.
bool contains_run(const std::vector<Write>& writes, const std::vector<Write>& run) {
  return std::search(writes.begin(), writes.end(), run.begin(), run.end()) != writes.end();
}

TEST(AdlmParser, HeaderInstrumentsAndEvents) {
  // 30 bytes of instrument table: two instruments and 4 bytes that are ignored.
  Bytes b;
  b.str("ADLM").u32(0).fill(44, 0).u16(62).fill(6, 0).u8(0x0a).u8(0);
  // An instrument takes 13 bytes, so 30 bytes hold two and leave 4 over. The first track then
  // starts at 62 + 30 = 92.
  b.fill(30, 7);
  b.set_u32(8 + 4 * 3, static_cast<std::uint32_t>(b.size()));
  // Bit 0x80 of an event byte is the yield flag and the rest is the kind. Here a note 0x24 is
  // followed by a yielding wait of 0x012c = 300 ticks, low byte first, and the end event.
  b.u8(0x02).u8(0x24).u8(0x81).u8(0x2c).u8(0x01).u8(0x00);
  b.set_u32(8 + 4 * 9, static_cast<std::uint32_t>(b.size()));
  // A wait of 0x04b0 = 1200 ticks without the yield flag.
  b.u8(0x01).u8(0xb0).u8(0x04).u8(0x80);
  const auto song = parse_adlib_music(b.v, "m.adl");
  EXPECT_EQ(song.bd_flags, 0x0a);
  EXPECT_FALSE(song.melodic_only);
  EXPECT_EQ(song.instruments.size(), 2u);
  EXPECT_EQ(song.track_offset[3], 92u);
  EXPECT_EQ(song.track_end[3], 98u);
  EXPECT_EQ(song.track_end[9], 102u);  // an end event with the yield flag also ends a track
  EXPECT_TRUE(song.has_track(3));
  EXPECT_FALSE(song.has_track(0));
  EXPECT_EQ(song.events(3), (std::vector<AdlibEvent>{{2, false, 0x24, 0}, {1, true, 0x2c, 300}, {0, false, 0, 0}}));
  EXPECT_EQ(song.track_ticks(3), 300u);
  EXPECT_EQ(song.track_ticks(9), 1200u);
  // The longest track decides, not the sum of 300 and 1200.
  EXPECT_EQ(song.duration_ticks(), 1200u);
  // Track 11 is outside the offset table, whereas track 0 has a slot but no offset; both give the
  // same kind of message.
  EXPECT_EQ(error_of([&] { song.events(11); }), "m.adl: track 11 does not exist");
  EXPECT_EQ(error_of([&] { song.events(0); }), "m.adl: track 0 does not exist");
}

TEST(AdlmParser, TableEqualToFirstTrackHasNoInstruments) {
  // Without instruments, both the table and the first track are at 62, which is valid and not an
  // overlap.
  const auto song = parse_adlib_music(adlm({}, {{0, {0x00}}}), "m.adl");
  EXPECT_TRUE(song.instruments.empty());
}

TEST(AdlmParser, RefusesBrokenFiles) {
  const auto good = adlm({test_instrument()}, {{0, {0x02, 0x30, 0x00}}});
  // In the good file the table is at 62, the track at 62 + 13 = 75 (0x4b) and the end at 78
  // (0x4e). The edits use the values just outside the limits: 61 is the last header byte, 78 is
  // one past the file, and a table at 76 lies behind the first track. Offset 8 + 8 is the slot of
  // track 2, and 0x34 that of the instrument table.
  const std::vector<ErrorCase> cases = {
      {std::vector<std::uint8_t>(61, 0), "m: 61 bytes are too short for an ADLM header (62 needed)"},
      {edited(good, [](Bytes& b) { b.v[0] = 'X'; }), "m: missing 'ADLM' signature (found 0x4458 0x4d4c)"},
      {edited(good, [](Bytes& b) { b.set_u32(8, 0); }), "m: the file has no track"},
      {edited(good, [](Bytes& b) { b.set_u32(8 + 8, 61); }),
       "m: track 2 starts at 0x3d, outside the file (0x3e..0x4e)"},
      {edited(good, [](Bytes& b) { b.set_u32(8 + 8, 78); }),
       "m: track 2 starts at 0x4e, outside the file (0x3e..0x4e)"},
      {edited(good, [](Bytes& b) { b.set_u16(0x34, 76); }),
       "m: instrument table at 0x4c is not between the header and the first track (0x4b)"},
      {edited(good, [](Bytes& b) { b.set_u16(0x34, 61); }),
       "m: instrument table at 0x3d is not between the header and the first track (0x4b)"},
      {edited(good, [](Bytes& b) { b.v.back() = 0x01; }),
       "m: track 0 at 0x4b has no end event before the end of the file"},
  };
  expect_errors(cases, [](const auto& bytes) { parse_adlib_music(bytes, "m"); });
  // 62 bytes are just enough to pass the length test, so the signature is the next thing to fail.
  EXPECT_EQ(error_of([] { parse_adlib_music(std::vector<std::uint8_t>(62, 0), "m"); }),
            "m: missing 'ADLM' signature (found 0x0 0x0)");
  auto empty = adlm({}, {{0, {0x00}}});
  empty.resize(62);
  empty.push_back(0);
  Bytes no_tracks{empty};
  no_tracks.set_u32(8, 0);
  EXPECT_EQ(error_of([&] { parse_adlib_music(no_tracks.v, "m"); }), "m: the file has no track");
}

TEST(AdlibSequencer, NoteRegisterValues) {
  struct Case {
    std::uint8_t note;
    std::uint8_t fine;
    std::vector<Write> writes;
  };
  // The high digit of a note is the octave and the low digit the semitone; the fine tune is signed
  // in steps of 1/25 semitone, so 0xC4 is -60. Register 0xB0 combines key-on (0x20), the octave
  // shifted left by 2 and the top two bits of the F-number. For 0x45 this is 0x20 + 0x10 + 1 =
  // 0x31, and with 0xCB in 0xA0 the F-number is 0x1CB = 459. The first write of 0 releases the
  // previous note.
  const std::vector<Case> cases = {
      {0x45, 0, {{0xB0, 0}, {0xA0, 0xCB}, {0xB0, 0x31}}},     // octave 4, F: F-number 459
      {0x30, 0xFF, {{0xB0, 0}, {0xA0, 0xAF}, {0xB0, 0x2A}}},  // C minus 1/25 is octave 2, F-number 687
      {0x44, 12, {{0xB0, 0}, {0xA0, 0xBD}, {0xB0, 0x31}}},    // E plus 12/25: F-number 445
      {0x22, 0xC4, {{0xB0, 0}, {0xA0, 0x57}, {0xB0, 0x29}}},  // D minus 60/25 is below C: F-number 343
      {0x2F, 0x80, {{0xB0, 0}, {0xA0, 0x00}, {0xB0, 0x2A}}},  // semitone 15 counts from 300: F-number 512
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "note " << int(c.note) << " fine " << int(c.fine));
    const auto song =
        parse_adlib_music(adlm({test_instrument()}, {{0, {0x05, c.fine, 0x02, c.note, 0x81, 10, 0, 0}}}), "m");
    const auto writes = run_ticks(song, 1);
    EXPECT_TRUE(contains_run(writes, c.writes));
    ASSERT_GE(writes.size(), 3u);
    // The note must also come last, after the instrument and level writes.
    EXPECT_EQ(std::vector<Write>(writes.end() - 3, writes.end()), c.writes);
  }
}

TEST(AdlibSequencer, InstrumentAndLevelWrites) {
  // Attenuation 27 gives level 100: the carrier (level byte 0x28) gets 63 - (40*100*2+127)/254 = 32,
  // the modulator keeps the full volume (63 - 40 = 23).
  const auto song = parse_adlib_music(adlm({test_instrument()}, {{0, {0x04, 27, 0x02, 0x45, 0x81, 10, 0, 0}}}), "m");
  const auto writes = run_ticks(song, 1);
  // Operator settings come first, then the levels, then the note, so that the key-on finds the
  // complete sound in place. Voice 0 has its modulator at register offset 0 and its carrier at
  // offset 3.
  const std::vector<Write> expected = {
      {0xC0, 0x0E}, {0x60, 0xF2}, {0x80, 0x34}, {0x20, 0x21}, {0xE0, 0x01}, {0x63, 0xF3}, {0x83, 0x45},
      {0x23, 0x22}, {0xE3, 0x02}, {0x40, 23},   {0x43, 32},   {0xB0, 0},    {0xA0, 0xCB}, {0xB0, 0x31},
  };
  EXPECT_EQ(writes, expected);

  // Attenuation 127 silences the carrier.
  const auto quiet = parse_adlib_music(adlm({test_instrument()}, {{1, {0x04, 127, 0x02, 0x45, 0x81, 10, 0, 0}}}), "m");
  // Level 0 leaves the full attenuation: 63 - (0 + 127) / 254 = 63. The modulator still gets 23.
  EXPECT_TRUE(contains_run(run_ticks(quiet, 1), {{0x41, 23}, {0x44, 63}}));

  // An instrument past the table programs all-zero operator settings.
  const auto zero = parse_adlib_music(adlm({test_instrument()}, {{1, {0x03, 5, 0x02, 0x45, 0x81, 10, 0, 0}}}), "m");
  // A level byte of 0 results in attenuation 63 for both operators, so this voice is silent.
  EXPECT_TRUE(contains_run(run_ticks(zero, 1), {{0xC1, 0},
                                                {0x61, 0},
                                                {0x81, 0},
                                                {0x21, 0},
                                                {0xE1, 0},
                                                {0x64, 0},
                                                {0x84, 0},
                                                {0x24, 0},
                                                {0xE4, 0},
                                                {0x41, 63},
                                                {0x44, 63}}));
}

TEST(AdlibSequencer, UnchangedValuesAreNotWrittenAgain) {
  // The same note in the next step restarts the note; a wait without events writes nothing.
  const auto song =
      parse_adlib_music(adlm({test_instrument()}, {{0, {0x02, 0x45, 0x81, 2, 0, 0x02, 0x45, 0x81, 2, 0, 0}}}), "m");
  AdlibSequencer seq(song, false);
  Recorder rec;
  seq.begin(rec.writer());
  seq.tick(rec.writer());
  // Drops the writes of begin and of the first tick, which include the instrument setup.
  rec.writes.clear();
  seq.tick(rec.writer());
  EXPECT_TRUE(rec.writes.empty());
  seq.tick(rec.writer());
  // Only the note itself is written; the instrument and level registers already hold these values.
  EXPECT_EQ(rec.writes, (std::vector<Write>{{0xB0, 0}, {0xA0, 0xCB}, {0xB0, 0x31}}));

  // A new fine tune on a sounding note retunes it without a new attack.
  const auto tune =
      parse_adlib_music(adlm({test_instrument()}, {{0, {0x02, 0x45, 0x81, 1, 0, 0x85, 12, 0x81, 5, 0, 0}}}), "m");
  const auto writes = run_ticks(tune, 2);
  ASSERT_GE(writes.size(), 2u);
  // Key-on stays set in 0x31, and the F-number goes from 459 to 0x1D8 = 472.
  EXPECT_EQ(std::vector<Write>(writes.end() - 2, writes.end()), (std::vector<Write>{{0xA0, 0xD8}, {0xB0, 0x31}}));
}

TEST(AdlibSequencer, PercussionVoices) {
  // Bass drum: frequency without key-on, then the rhythm bit cleared and set again.
  const auto drum = parse_adlib_music(adlm({test_instrument()}, {{6, {0x02, 0x30, 0x81, 10, 0, 0}}}), "m");
  const auto d = run_ticks(drum, 1);
  // 0x0D is octave 3 with the top bits of F-number 0x157 and no key-on, since the drum is started
  // through 0xBD. There 0x20 keeps rhythm mode on and 0x10 is the bass drum; clearing that bit
  // first makes it go from 0 to 1 for every hit.
  EXPECT_TRUE(contains_run(d, {{0xB6, 0}, {0xA6, 0x57}, {0xB6, 0x0D}, {0xBD, 0x20}, {0xBD, 0x30}}));

  // A rest note is tuned but only clears the rhythm bit.
  const auto rest = parse_adlib_music(adlm({test_instrument()}, {{6, {0x02, 0xB0, 0x81, 10, 0, 0}}}), "m");
  const auto r = run_ticks(rest, 1);
  ASSERT_GE(r.size(), 1u);
  EXPECT_EQ(r.back(), (Write{0xBD, 0x20}));

  // Tom-tom: its own channel and channel 7 a fifth higher (F becomes C of the next octave).
  const auto tom = parse_adlib_music(adlm({test_instrument()}, {{8, {0x02, 0x25, 0x81, 10, 0, 0}}}), "m");
  const auto t = run_ticks(tom, 1);
  // Five semitones plus seven make twelve, so channel 7 gets octave 3 (0x0D) and the F-number of
  // C, 0x157. Bit 0x04 of 0xBD is the tom-tom.
  EXPECT_TRUE(contains_run(
      t, {{0xB8, 0}, {0xA8, 0xCB}, {0xB8, 0x09}, {0xB7, 0}, {0xA7, 0x57}, {0xB7, 0x0D}, {0xBD, 0x20}, {0xBD, 0x24}}));
}

TEST(AdlibSequencer, MelodicOnlySongsPlayVoicesSixToEightAsMelodicVoices) {
  const auto song = parse_adlib_music(
      adlm({test_instrument()}, {{7, {0x02, 0x45, 0x81, 100, 0, 0}}, {9, {0x02, 0x45, 0x81, 100, 0, 0}}}, true), "m");
  const auto writes = run_ticks(song, 1);
  // 0x31 contains key-on, which voice 7 would not use if it were played as percussion.
  EXPECT_TRUE(contains_run(writes, {{0xB7, 0}, {0xA7, 0xCB}, {0xB7, 0x31}}));
  for (const auto& [reg, value] : writes) {
    EXPECT_NE(reg, 0xBD) << "no rhythm register write in a melodic-only song";
    EXPECT_NE(reg, 0xB9) << "voice 9 has no channel";
  }
  // And it sounds.
  AdlibPlayer player(song, false);
  std::vector<std::int16_t> out(8000);
  player.render(out);
  EXPECT_GT(*std::max_element(out.begin(), out.end()), 200);
}

TEST(AdlibSequencer, WaitsAndEventLimits) {
  // A wait of 0 ticks waits 65536 ticks.
  const auto zero = parse_adlib_music(adlm({}, {{0, {0x81, 0, 0, 0x02, 0x45, 0x81, 1, 0, 0}}}), "m");
  AdlibSequencer seq(zero, false);
  Recorder rec;
  seq.begin(rec.writer());
  seq.tick(rec.writer());
  // The first tick reads the wait and stores 0; the second one decrements it, and the 16-bit
  // counter wraps to 65535.
  EXPECT_EQ(seq.track(0).counter, 0);
  seq.tick(rec.writer());
  EXPECT_EQ(seq.track(0).counter, 65535);

  // A track that never yields reads 100000 events in one tick and goes on from there later.
  std::vector<std::uint8_t> events;
  // Two bytes per note and no yield flag. After the limit of 100000 events the position is 200000
  // bytes further, with one note and the end event still unread.
  for (int i = 0; i < 100001; ++i) events.insert(events.end(), {0x02, 0x45});
  events.push_back(0);
  const auto busy = parse_adlib_music(adlm({}, {{0, events}}), "m");
  AdlibSequencer many(busy, false);
  many.begin(rec.writer());
  many.tick(rec.writer());
  EXPECT_EQ(many.track(0).pos, busy.track_offset[0] + 200000u);
  EXPECT_EQ(many.track(0).flags & 0x40, 0);
}

TEST(AdlibPlayer, TicksSpreadOverTheSampleRate) {
  const auto song = parse_adlib_music(adlm({}, {{0, {0x81, 100, 0, 0}}}), "m");
  AdlibPlayer player(song, true);
  std::vector<std::int16_t> frame(2);
  std::vector<std::uint32_t> lengths;
  std::uint32_t samples = 0;
  std::uint64_t ticks = 0;
  while (lengths.size() < 10) {
    player.render(frame);
    if (player.ticks() != ticks) {
      // The first change, from 0 to 1, only starts the measurement, as no complete tick lies
      // before it.
      if (ticks != 0) lengths.push_back(samples);
      ticks = player.ticks();
      samples = 0;
    }
    // Counted after the reset, so the frame that starts a tick belongs to that tick.
    ++samples;
  }
  // The ten ticks add up to 8286 frames, or 828.6 on average, which is 49716 / 60. The fraction is
  // carried over from tick to tick and not rounded away.
  EXPECT_EQ(lengths, (std::vector<std::uint32_t>{828, 829, 828, 829, 829, 828, 829, 828, 829, 829}));
}

TEST(AdlibPlayer, RendersWholeFramesOnly) {
  const auto song = parse_adlib_music(adlm({test_instrument()}, {{0, {0x02, 0x45, 0x81, 100, 0, 0}}}), "m");
  AdlibPlayer player(song, false);
  // A single value is only half a stereo frame, so it must stay as it is and must not start a
  // tick.
  std::vector<std::int16_t> one{1234};
  player.render(one);
  EXPECT_EQ(one[0], 1234);
  EXPECT_EQ(player.ticks(), 0u);
  // 1000 frames and one extra value. The second tick starts after 828 frames and a third would
  // need 1657, so the count is 2.
  std::vector<std::int16_t> odd(2001, 4321);
  player.render(odd);
  EXPECT_EQ(odd.back(), 4321);
  EXPECT_EQ(player.ticks(), 2u);
  for (std::size_t i = 0; i < 2000; i += 2) ASSERT_EQ(odd[i], odd[i + 1]);
  // Leaves out the last value, because the untouched 4321 would pass the test by itself.
  EXPECT_GT(*std::max_element(odd.begin(), odd.end() - 1), 200);
}

TEST(AdlibPlayer, FinishesTwoSecondsAfterTheSongEnds) {
  // The track waits 3 ticks and stops in the fourth.
  const auto song = parse_adlib_music(adlm({test_instrument()}, {{0, {0x02, 0x45, 0x81, 3, 0, 0}}}), "m");
  AdlibPlayer player(song, false);
  // Two values per frame, with the first three tick lengths from the spread test above. The next
  // frame rendered therefore starts the fourth tick.
  std::vector<std::int16_t> block(2 * 828 + 2 * 829 + 2 * 828);  // the samples of the first three ticks
  player.render(block);
  EXPECT_EQ(player.ticks(), 3u);
  std::vector<std::int16_t> frame(2);
  std::uint32_t rendered = 0;
  // The limit ends the loop if the player never finishes; the test then fails on the count.
  while (!player.finished() && rendered < 200000) {
    player.render(frame);
    ++rendered;
  }
  EXPECT_EQ(player.ticks(), 4u);
  // Two seconds at 49716 frames per second, counted from the frame that starts the fourth tick.
  EXPECT_EQ(rendered, 99432u);

  AdlibPlayer looping(song, true);
  // Four seconds of stereo are 198864 frames, well beyond the 2485 + 99432 after which the player
  // without a loop finishes.
  std::vector<std::int16_t> seconds(2 * 49716 * 4);
  looping.render(seconds);
  EXPECT_FALSE(looping.finished());
}

}  // namespace
