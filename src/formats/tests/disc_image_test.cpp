/*
 * Builds small disc images in memory and on disk and checks how they are laid out, read and
 * refused. Tracks from track() go straight into DiscImage, while the sheet readers get their data
 * from a MemoryOpener or a ZeroSource, which give sizes without holding bytes. layout() reduces
 * the resulting tracks to Laid records that a test can compare in one step. Errors are compared as
 * whole strings, so wording, line numbers and the order of checks are all part of what is tested.
 * The last part goes through open_disc_image with files in a TempDir and ends with a comparison
 * against external tools.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <vlk/formats/disc_image.hpp>

#include "disc_fixtures.hpp"

namespace fs = std::filesystem;
using namespace vlk::formats;
using vlk::testing::TempDir;
using vlk_fixtures::error_of;
using vlk_fixtures::memory;
using vlk_fixtures::pattern_bytes;

namespace {

// Fills in a Track without checking it, so that broken values reach the DiscImage constructor. A
// sector size of 0 picks the usual one, 2048 for Mode1Cooked and 2352 for the other modes; a track
// with subchannel bytes must pass 2448 itself. The pregap keeps the default of Track.
Track track(int number, TrackMode mode, std::uint32_t start, std::uint32_t length,
            std::shared_ptr<const ByteSource> source, std::uint64_t offset = 0, std::uint32_t sector_size = 0) {
  Track t;
  t.number = number;
  t.mode = mode;
  t.start_lba = start;
  t.length = length;
  t.source = std::move(source);
  t.file_offset = offset;
  t.sector_size = sector_size != 0 ? sector_size : (mode == TrackMode::Mode1Cooked ? 2048 : 2352);
  return t;
}

// ---- the model ----------------------------------------------------------------------------------

TEST(DiscImageModel, ConstructorRefusesBrokenTrackLists) {
  // Ten raw sectors, 23520 bytes. With offset 1 in the table below, ten sectors need 23521 bytes,
  // one more than there are.
  const auto src = memory("d.bin", std::vector<std::uint8_t>(2352 * 10));
  struct Case {
    std::vector<Track> tracks;
    std::string message;
  };
  // The order of checks shows in the last row: 4294967280 + 32 would wrap to 16 in 32 bits, and
  // the source is far too small as well, yet the LBA error is the one reported. The first track is
  // compared with a previous number of 0, which is why the message for track 0 mentions one.
  const Case cases[] = {
      {{}, "img: image has no tracks"},
      {{track(0, TrackMode::Audio, 0, 1, src)}, "img: track 0: track number must be 1..99 and ascending (previous track 0)"},
      {{track(100, TrackMode::Audio, 0, 1, src)}, "img: track 100: track number must be 1..99 and ascending (previous track 0)"},
      {{track(1, TrackMode::Audio, 0, 1, src), track(2, TrackMode::Audio, 1, 1, src, 2352), track(2, TrackMode::Audio, 2, 1, src, 4704)},
       "img: track 2: track number must be 1..99 and ascending (previous track 2)"},
      {{track(1, TrackMode::Audio, 0, 0, src)}, "img: track 1: track has length 0"},
      {{track(1, TrackMode::Audio, 0, 5, src), track(2, TrackMode::Audio, 4, 5, src, 5 * 2352)},
       "img: track 2: starts at LBA 4 but the previous track ends at LBA 5"},
      {{track(1, TrackMode::Audio, 0, 1, nullptr)}, "img: track 1: no data source"},
      {{track(1, TrackMode::Mode1Cooked, 0, 1, src, 0, 2352)}, "img: track 1: sector size 2352 does not fit mode MODE1/2048"},
      {{track(1, TrackMode::Audio, 0, 1, src, 0, 2048)}, "img: track 1: sector size 2048 does not fit mode AUDIO"},
      {{track(1, TrackMode::Audio, 0, 10, src, 1)},
       "img: track 1: needs 23521 bytes (offset 0x1 + 10 sectors of 2352) but d.bin has only 23520 bytes"},
      {{track(1, TrackMode::Audio, 0xFFFFFFF0u, 0x20, src)},
       "img: track 1: ends beyond the largest LBA (start 4294967280, length 32)"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_of([&] { DiscImage("img", c.tracks); }), c.message);

  // Gaps, skipped numbers, an exactly fitting source and 2448-byte sectors are accepted.
  const auto sub = memory("s.bin", std::vector<std::uint8_t>(2448 * 3));
  // Track 1 covers LBA 0 to 4, track 3 covers 7 to 11 and ends at the last byte of its source, and
  // track 4 covers 12 to 14. LBA 5 and 6 belong to no track, yet the total of 15 counts them
  // because it is the end of the last track.
  const DiscImage ok("img", {track(1, TrackMode::Mode1Raw, 0, 5, src), track(3, TrackMode::Audio, 7, 5, src, 5 * 2352),
                             track(4, TrackMode::Audio, 12, 3, sub, 0, 2448)});
  EXPECT_EQ(ok.total_sectors(), 15u);
  EXPECT_EQ(ok.find_track_at(6), nullptr);
  EXPECT_EQ(ok.find_track_at(7)->number, 3);
  EXPECT_EQ(ok.find_track(4)->sector_size, 2448u);
  EXPECT_EQ(ok.first_data_track()->number, 1);
  // A gap and an audio track are both unreadable as data but give different errors, so a caller
  // can tell a hole in the layout from a wrong kind of track.
  EXPECT_EQ(error_of([&] { (void)ok.read_data_sector(6); }), "img: LBA 6 is not inside any track (disc has 15 sectors)");
  EXPECT_EQ(error_of([&] { (void)ok.read_data_sector(8); }), "img: LBA 8 is in audio track 3, not a data sector");
  // With no data track the lookup returns null, so its result has to be tested before it is used.
  const DiscImage audio_only("cd", {track(1, TrackMode::Audio, 0, 1, src)});
  EXPECT_EQ(audio_only.first_data_track(), nullptr);
}

TEST(DiscImageModel, ReadsCookedRawAndMode2Sectors) {
  const auto user = pattern_bytes(2048 * 3, 7);
  std::vector<std::uint8_t> raw;
  for (int i = 0; i < 3; ++i) {
    const auto s = vlk_fixtures::raw_sector(user.data() + 2048 * i, 1);
    raw.insert(raw.end(), s.begin(), s.end());
  }
  std::vector<std::uint8_t> mode2;
  // The submode decides whether a mode 2 sector has 2048 bytes of user data: 0x08 is read as Form
  // 1, while 0x20 is refused as Form 2.
  for (const std::uint8_t submode : std::initializer_list<std::uint8_t>{0x08, 0x20}) {
    const auto s = vlk_fixtures::raw_sector(user.data(), 2, submode);
    mode2.insert(mode2.end(), s.begin(), s.end());
  }
  // The damage goes into a copy, and sector 0 stays intact, so LBA 3 shows that a bad sector does
  // not spoil its neighbours.
  auto bad = raw;
  // Byte 11 closes the sync pattern and should be 0. The message prints bytes 0, 1 and 11 and
  // gives the start of the sector, 2352 = 0x930, as the offset.
  bad[2352 + 11] = 0x01;          // sector 1: damaged sync
  // Here the offset in the message is that of the mode byte itself: 2 * 2352 + 15 = 4719 = 0x126f.
  // The track starts at LBA 3, so its sector 2 is LBA 5.
  bad[2 * 2352 + 15] = 2;         // sector 2: mode byte 2 in a mode 1 track
  const DiscImage img("img", {track(1, TrackMode::Mode1Cooked, 0, 3, memory("c.iso", user)),
                              track(2, TrackMode::Mode1Raw, 3, 3, memory("r.bin", bad)),
                              track(3, TrackMode::Mode2Raw, 6, 2, memory("x.bin", mode2))});
  for (std::uint32_t lba : {0u, 2u}) {
    const auto s = img.read_data_sector(lba);
    EXPECT_TRUE(std::equal(s.begin(), s.end(), user.begin() + 2048 * lba));
  }
  // LBA 3 is sector 0 of track 2, so the position in the source counts from the start of the
  // track, not of the disc.
  const auto s3 = img.read_data_sector(3);
  EXPECT_TRUE(std::equal(s3.begin(), s3.end(), user.begin()));
  EXPECT_EQ(error_of([&] { (void)img.read_data_sector(4); }),
            "r.bin: sector LBA 4 (offset 0x930): sync pattern missing (first bytes 0 255 ... 1)");
  EXPECT_EQ(error_of([&] { (void)img.read_data_sector(5); }),
            "r.bin: sector LBA 5 (offset 0x126f): header mode byte is 2 but track 2 is MODE1/2352");
  const auto form1 = img.read_data_sector(6);
  EXPECT_TRUE(std::equal(form1.begin(), form1.end(), user.begin()));
  // The offset points at the submode byte of the second stored sector: 2352 + 18 = 2370 = 0x942.
  EXPECT_EQ(error_of([&] { (void)img.read_data_sector(7); }),
            "x.bin: sector LBA 7 (offset 0x942): MODE2 Form 2 sector (submode 0x20), no 2048-byte user data");
}

TEST(DiscImageModel, ReadsRunsOfSectorsAsOneByOne) {
  // A cooked track, then raw mode 1 tracks longer than one run of stored sectors (with and
  // without subchannel bytes), then a raw mode 2 track.
  const auto user = pattern_bytes(2048 * 700, 5);
  std::vector<std::uint8_t> raw;
  std::vector<std::uint8_t> sub;
  for (std::size_t i = 0; i < 700; ++i) {
    const auto s = vlk_fixtures::raw_sector(user.data() + 2048 * i, 1);
    raw.insert(raw.end(), s.begin(), s.end());
    // The subchannel copy holds 600 sectors, each followed by 96 filler bytes, for a stride of
    // 2448. Filler of 0xEE would show up in the user data if a reader stepped by 2352.
    if (i < 600) {
      sub.insert(sub.end(), s.begin(), s.end());
      sub.insert(sub.end(), 96, 0xEE);
    }
  }
  std::vector<std::uint8_t> mode2;
  for (std::size_t i = 0; i < 5; ++i) {
    // Starting at user sector 50 gives this track other contents than the first sectors of the
    // tracks before it, so reading from the wrong source is noticed.
    const auto s = vlk_fixtures::raw_sector(user.data() + 2048 * (i + 50), 2);
    mode2.insert(mode2.end(), s.begin(), s.end());
  }
  const auto counted = std::make_shared<vlk_fixtures::CountingSource>("r.bin", raw);
  const DiscImage img("img", {track(1, TrackMode::Mode1Cooked, 0, 3, memory("c.iso", std::vector<std::uint8_t>(user.begin(), user.begin() + 3 * 2048))),
                              track(2, TrackMode::Mode1Raw, 3, 700, counted),
                              track(3, TrackMode::Mode1Raw, 703, 600, memory("s.bin", sub), 0, 2448),
                              track(4, TrackMode::Mode2Raw, 1303, 5, memory("x.bin", mode2))});
  // The baseline: 3 + 700 + 600 + 5 = 1308 sectors, read one call at a time. The runs below must
  // give the same bytes.
  std::vector<std::uint8_t> one_by_one;
  for (std::uint32_t lba = 0; lba < img.total_sectors(); ++lba) {
    const auto s = img.read_data_sector(lba);
    one_by_one.insert(one_by_one.end(), s.begin(), s.end());
  }
  // The size of the buffer sets how many sectors are read. This one call crosses three track
  // borders, and the stored sector size or the place of the user data changes at each.
  std::vector<std::uint8_t> all(one_by_one.size());
  img.read_data_sectors(0, all);
  EXPECT_EQ(all, one_by_one);
  // Starts and ends inside a track: LBA 500 to 702 give 203 sectors of track 2, and LBA 703 to
  // 1299 give 597 of track 3.
  std::vector<std::uint8_t> middle(800 * 2048);
  img.read_data_sectors(500, middle);
  EXPECT_TRUE(std::equal(middle.begin(), middle.end(), one_by_one.begin() + 500 * 2048));

  // 700 raw sectors cost a few reads of the source, not one or two per sector.
  counted->reads = 0;
  std::vector<std::uint8_t> track2(700 * 2048);
  img.read_data_sectors(3, track2);
  // An upper bound rather than an exact count, so the length of a run may change as long as 700
  // sectors need at most three reads.
  EXPECT_LE(counted->reads, 3u);

  // A run reports the first bad sector in it, as a read of that sector alone does.
  auto damaged = raw;
  // Sector 600 has its mode byte at 600 * 2352 + 15 = 1411215 = 0x15888f. The error of a run must
  // give this offset in the whole source, not a position inside the block it had fetched.
  damaged[600 * 2352 + 15] = 2;
  const DiscImage bad("img", {track(1, TrackMode::Mode1Raw, 0, 700, memory("d.bin", damaged))});
  std::vector<std::uint8_t> run(700 * 2048);
  EXPECT_EQ(error_of([&] { bad.read_data_sectors(0, run); }), error_of([&] { (void)bad.read_data_sector(600); }));
  EXPECT_EQ(error_of([&] { bad.read_data_sectors(0, run); }),
            "d.bin: sector LBA 600 (offset 0x15888f): header mode byte is 2 but track 1 is MODE1/2352");
  const auto audio = memory("a.bin", std::vector<std::uint8_t>(2352 * 2));
  const DiscImage mixed("img", {track(1, TrackMode::Mode1Raw, 0, 700, counted), track(2, TrackMode::Audio, 700, 2, audio)});
  // One sector more than the data track holds, so the last one falls on LBA 700, where the audio
  // track begins.
  std::vector<std::uint8_t> past(701 * 2048);
  EXPECT_EQ(error_of([&] { mixed.read_data_sectors(0, past); }), "img: LBA 700 is in audio track 2, not a data sector");
  // One byte over a whole sector; the length must be a multiple of 2048, and the rest is not
  // dropped silently.
  std::vector<std::uint8_t> odd(2049);
  EXPECT_EQ(error_of([&] { mixed.read_data_sectors(0, odd); }),
            "img: read of 2049 bytes is not a whole number of 2048-byte sectors");
}

TEST(DiscImageModel, ReadsAudioWithAndWithoutSubchannel) {
  const auto plain = pattern_bytes(2352 * 4, 1);
  std::vector<std::uint8_t> sub;
  // Each audio sector is followed by 96 filler bytes, which read_audio has to leave out: both
  // tracks hold the same sound and must return the same 2352 bytes per sector.
  for (int i = 0; i < 4; ++i) {
    sub.insert(sub.end(), plain.begin() + 2352 * i, plain.begin() + 2352 * (i + 1));
    sub.insert(sub.end(), 96, 0xEE);
  }
  const DiscImage img("cd", {track(1, TrackMode::Mode1Raw, 0, 1, memory("d", std::vector<std::uint8_t>(2352))),
                             track(2, TrackMode::Audio, 1, 4, memory("a.bin", plain)),
                             track(3, TrackMode::Audio, 5, 4, memory("s.bin", sub), 0, 2448)});
  // The arguments are the track number, the first sector counted from the start of that track, and
  // the number of sectors. Sectors 1 and 2 are bytes 2352 to 7055 of the source.
  EXPECT_EQ(img.read_audio(2, 1, 2), std::vector<std::uint8_t>(plain.begin() + 2352, plain.begin() + 3 * 2352));
  EXPECT_EQ(img.read_audio(3, 1, 3), std::vector<std::uint8_t>(plain.begin() + 2352, plain.end()));
  // Sector 4 is the end of a 4-sector track, so an empty read there is valid; starting at 5 is
  // refused even for 0 sectors.
  EXPECT_TRUE(img.read_audio(3, 4, 0).empty());
  EXPECT_EQ(error_of([&] { (void)img.read_audio(3, 5, 0); }), "cd: audio read of 0 sectors at sector 5 exceeds track 3 (4 sectors)");
  // The start is inside the track but 2 + 3 = 5 sectors go past its 4, and no shortened result is
  // returned.
  EXPECT_EQ(error_of([&] { (void)img.read_audio(2, 2, 3); }), "cd: audio read of 3 sectors at sector 2 exceeds track 2 (4 sectors)");
  EXPECT_EQ(error_of([&] { (void)img.read_audio(1, 0, 1); }), "cd: track 1 is MODE1/2352, not audio");
  EXPECT_EQ(error_of([&] { (void)img.read_audio(9, 0, 1); }), "cd: no track 9");
}

// ---- cue sheets -----------------------------------------------------------------------------------

// A source of a given size whose bytes are all zero, without holding them.
class ZeroSource final : public ByteSource {
 public:
  ZeroSource(std::string name, std::uint64_t size) : name_(std::move(name)), size_(size) {}
  std::uint64_t size() const override { return size_; }
  const std::string& name() const override { return name_; }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override {
    // Comparing the offset first keeps the subtraction from wrapping below zero, and no sum is
    // formed that could overflow. With size 100, offset 90 and 20 bytes, 20 > 10 throws.
    if (offset > size_ || out.size() > size_ - offset) throw FormatError(name_ + ": out of range");
    std::fill(out.begin(), out.end(), 0);
  }

 private:
  std::string name_;
  std::uint64_t size_;
};

// An opener over files of the given byte sizes; it records every path it was asked for.
struct MemoryOpener {
  // Sizes are looked up by the file name alone, so cd/one.bin finds the entry one.bin. The list of
  // opened paths and the name of the source keep the whole path, which lets a test see how the
  // sheet's folder was added.
  explicit MemoryOpener(std::map<std::string, std::uint64_t> s) : sizes(std::move(s)) {}
  std::map<std::string, std::uint64_t> sizes;
  std::vector<std::string> opened;
  SourceOpener get() {
    // The function holds a pointer to this object, so the MemoryOpener must outlive any use of it.
    return [this](const fs::path& p) -> std::shared_ptr<const ByteSource> {
      // Recorded before the lookup, so an attempt to open a missing file counts too.
      opened.push_back(p.string());
      const auto it = sizes.find(p.filename().string());
      if (it == sizes.end()) throw FormatError(p.string() + ": cannot get file size: No such file or directory");
      return std::make_shared<ZeroSource>(p.string(), it->second);
    };
  }
};

// Tests fill this by position, so the order of the fields matters: number, start, length, pregap,
// offset, source. Swapping two of the numbers would still compile.
struct Laid {
  int number;
  std::uint32_t start, length, pregap;
  std::uint64_t offset;
  std::string source;
};

// Mode and sector size are left out, so a test that cares about them has to look at the track
// itself.
std::vector<Laid> layout(const DiscImage& img) {
  std::vector<Laid> out;
  for (const auto& t : img.tracks()) out.push_back({t.number, t.start_lba, t.length, t.pregap, t.file_offset, t.source->name()});
  return out;
}

// Must stay in the namespace of Laid: comparing two vectors of it finds this operator through the
// type of its argument.
bool operator==(const Laid& a, const Laid& b) {
  return a.number == b.number && a.start == b.start && a.length == b.length && a.pregap == b.pregap && a.offset == b.offset &&
         a.source == b.source;
}

// GoogleTest uses this to print a readable layout when a comparison fails, instead of the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Laid& l) {
  return os << "{" << l.number << " start " << l.start << " len " << l.length << " pregap " << l.pregap << " off " << l.offset
            << " " << l.source << "}";
}

TEST(CueSheet, LaysOutIndexPointsPregapsAndSeveralFiles) {
  MemoryOpener files({{"one.bin", 50000ull * 2352}, {"a.bin", 1000ull * 2352}, {"b.bin", 500ull * 2352}});
  const auto one = read_cue(
      "FILE \"one.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n TRACK 02 AUDIO\n  INDEX 00 10:00:00\n"
      "  INDEX 01 10:02:00\n",
      "cd/x.cue", files.get());
  // A time mm:ss:ff is ((mm * 60) + ss) * 75 + ff sectors, so 10:00:00 is 45000 and 10:02:00 is
  // 45150. Track 1 ends at INDEX 00 of track 2, whose pregap is the 150 sectors between its two
  // indexes. Its data starts at byte 45150 * 2352 = 106192800 and runs to the end of the file,
  // 4850 sectors on.
  EXPECT_EQ(layout(one), (std::vector<Laid>{{1, 0, 45000, 0, 0, "cd/one.bin"}, {2, 45150, 4850, 150, 106192800, "cd/one.bin"}}));

  // Keywords in any case, names without quotes and CRLF line ends are accepted as well.
  const auto two = read_cue(
      "file a.bin binary\r\nTrack 01 mode1/2352\r\nindex 01 00:00:00\r\nFILE b.bin BINARY\r\nTRACK 02 AUDIO\r\n"
      "INDEX 00 00:00:00\r\nINDEX 01 00:02:00\r\nINDEX 02 00:03:00\r\n",
      "x.cue", files.get());
  // Index times count from the start of their own file. Track 2 starts at 1000 + 150 = 1150, at
  // byte 150 * 2352 = 352800 of b.bin, and has 500 - 150 = 350 sectors. INDEX 02 does not change
  // the layout.
  EXPECT_EQ(layout(two), (std::vector<Laid>{{1, 0, 1000, 0, 0, "a.bin"}, {2, 1150, 350, 150, 352800, "b.bin"}}));

  // A PREGAP is not stored: it moves this track and every later one, in this file and the next.
  const auto gap = read_cue(
      "\xEF\xBB\xBF" "FILE one.bin BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nPREGAP 00:02:00\n"
      "INDEX 01 10:00:00\nTRACK 03 AUDIO\nINDEX 01 10:10:00\nFILE b.bin BINARY\nTRACK 04 AUDIO\nINDEX 01 00:00:00\n",
      "x.cue", files.get());
  // The pregap shifts the start but not the file offset: track 2 is at byte 45000 * 2352 =
  // 105840000 but at LBA 45150. Track 3 follows at 45750 + 150 = 45900, and track 4 at 50000 + 150
  // = 50150.
  EXPECT_EQ(layout(gap), (std::vector<Laid>{{1, 0, 45000, 0, 0, "one.bin"},
                                            {2, 45150, 750, 150, 105840000, "one.bin"},
                                            {3, 45900, 4250, 0, 45750ull * 2352, "one.bin"},
                                            {4, 50150, 500, 0, 0, "b.bin"}}));

  // INDEX 00 after INDEX 01 adds nothing to the pregap; 1:2:3 is a valid time.
  const auto late = read_cue("FILE a.bin BINARY\nTRACK 1 MODE1/2352\nINDEX 00 0:0:50\nINDEX 01 0:0:10\n", "x.cue", files.get());
  // INDEX 01 is sector 10, so the track starts at LBA 10 and byte 23520 and has 990 sectors. INDEX
  // 00 at sector 50 would give a pregap of -40 and counts as 0.
  EXPECT_EQ(layout(late), (std::vector<Laid>{{1, 10, 990, 0, 23520, "a.bin"}}));
}

TEST(CueSheet, RefusesBadSheetsWithTheirLine) {
  // a.bin holds 1000 raw sectors, and odd.bin is one sector plus a byte.
  MemoryOpener files({{"a.bin", 1000ull * 2352}, {"c.bin", 1000ull * 2048 + 0}, {"odd.bin", 2353}});
  const std::string head = "FILE a.bin BINARY\nTRACK 01 MODE1/2352\n";
  // Messages with a line number come from faults seen in that line. Those without one need the
  // whole sheet or the size of a file, such as a missing INDEX 01. Order matters too: 'INDEX x
  // 1:2' has two faults, and the time is reported. In the late-index case 00:13:25 is 13 * 75 + 25
  // = 1000, the first sector past the end of a.bin.
  const std::pair<std::string, std::string> cases[] = {
      {"FILE \"a.bin BINARY\n", "s.cue:1: unterminated quote"},
      {"FILE My Game.bin BINARY\n", "s.cue:1: FILE needs a name and a type, found 3 arguments"},
      {"FILE a.bin WAVE\n", "s.cue:1: FILE type 'WAVE' is not supported (only BINARY)"},
      {"FILE a.bin MOTOROLA\n", "s.cue:1: FILE type 'MOTOROLA' is not supported (only BINARY)"},
      {"TRACK 01 AUDIO\n", "s.cue:1: TRACK must follow a FILE and have a number and a type"},
      {"FILE a.bin BINARY\nTRACK 00 AUDIO\n", "s.cue:2: bad track number '00'"},
      {"FILE a.bin BINARY\nTRACK 100 AUDIO\n", "s.cue:2: bad track number '100'"},
      {"FILE a.bin BINARY\nTRACK 01 MODE2/2336\n", "s.cue:2: track type 'MODE2/2336' is not supported"},
      {"FILE a.bin BINARY\nindex 01 00:00:00\n", "s.cue:2: index before any TRACK"},
      {"FILE a.bin BINARY\nPREGAP 00:02:00\n", "s.cue:2: PREGAP before any TRACK"},
      {head + "INDEX 01\n", "s.cue:3: INDEX needs a number and a time"},
      {head + "INDEX x 1:2\n", "s.cue:3: '1:2' is not a time in mm:ss:ff form"},
      {head + "INDEX x 00:00:00\n", "s.cue:3: bad index number 'x'"},
      {head + "PREGAP 1 2\n", "s.cue:3: PREGAP needs one time argument"},
      {head + "INDEX 01 00:60:00\n", "s.cue:3: time '00:60:00' out of range (seconds < 60, frames < 75)"},
      {head + "INDEX 01 00:00:75\n", "s.cue:3: time '00:00:75' out of range (seconds < 60, frames < 75)"},
      {head + "INDEX 01 100000:00:00\n", "s.cue:3: time '100000:00:00' out of range (seconds < 60, frames < 75)"},
      {head + "INDEX 01 1:2:3:4\n", "s.cue:3: '1:2:3:4' is not a time in mm:ss:ff form"},
      {head + "INDEX 01 1::3\n", "s.cue:3: '1::3' is not a time in mm:ss:ff form"},
      {head + "INDEX 01 1:2:\n", "s.cue:3: '1:2:' is not a time in mm:ss:ff form"},
      {head + "INDEX 01 +1:2:3\n", "s.cue:3: '+1:2:3' is not a time in mm:ss:ff form"},
      {"REM nothing\n", "s.cue: no TRACK entries found"},
      {"FILE a.bin BINARY\nFILE c.bin BINARY\nTRACK 01 MODE1/2048\nINDEX 01 00:00:00\n", "s.cue: FILE a.bin has no tracks"},
      {head + "INDEX 01 00:00:00\nTRACK 02 MODE1/2048\nINDEX 01 00:05:00\n",
       "s.cue: track 2 has sector size 2048 but track 1 in the same file has 2352"},
      {"FILE odd.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n",
       "odd.bin: size 2353 is not a multiple of the sector size 2352 given by the cue sheet"},
      {head + "INDEX 00 00:00:00\n", "s.cue: track 1 has no INDEX 01"},
      {head + "INDEX 01 00:13:25\n", "s.cue: track 1 has INDEX 01 at sector 1000 but its data ends at sector 1000 of a.bin (1000 sectors)"},
      // FILE names stay inside the sheet's folder.
      {"FILE ../a.bin BINARY\n", "s.cue:1: FILE '../a.bin' must name a file in the cue sheet's folder (no absolute path, no '..')"},
      {"FILE /etc/a.bin BINARY\n", "s.cue:1: FILE '/etc/a.bin' must name a file in the cue sheet's folder (no absolute path, no '..')"},
      {"FILE \"\" BINARY\n", "s.cue:1: FILE '' must name a file in the cue sheet's folder (no absolute path, no '..')"},
  };
  for (const auto& [sheet, message] : cases) {
    EXPECT_EQ(error_of([&] { (void)read_cue(sheet, "s.cue", files.get()); }), message) << sheet;
  }
  // Pregaps of the longest time, added up over ten tracks, would push a start past 2^32.
  std::string pregaps = "FILE a.bin BINARY\n";
  // 99999:59:74 is 449999999 sectors. After nine tracks the start is 4050000000, which still fits
  // in 32 bits; the tenth gives 4499999990 + 10 = 4500000000, above the limit of 4294967295. The
  // sum must therefore be kept in more than 32 bits, or it would wrap to a small start that looks
  // valid.
  for (int t = 1; t <= 10; ++t) pregaps += "TRACK " + std::to_string(t) + " AUDIO\nPREGAP 99999:59:74\nINDEX 01 00:00:" + std::to_string(t) + "\n";
  EXPECT_EQ(error_of([&] { (void)read_cue(pregaps, "s.cue", files.get()); }),
            "s.cue: track 10 would start at sector 4500000000, beyond the largest LBA");
  // Nothing outside the folder was ever opened.
  for (const auto& p : files.opened) EXPECT_EQ(p.find(".."), std::string::npos) << p;
  // Tracks listed 02 before 01 are read and then refused by the model.
  EXPECT_EQ(error_of([&] {
              (void)read_cue("FILE a.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\nTRACK 01 AUDIO\nINDEX 01 00:01:00\n", "s.cue",
                             files.get());
            }),
            "s.cue: track 1: track number must be 1..99 and ascending (previous track 2)");
}

TEST(CueSheet, OpensEachFileOnceAndRefusesMoreThan99FileLines) {
  // The same file named twice is opened once; both FILE entries share its source.
  MemoryOpener files({{"a.bin", 1000ull * 2352}, {"b.bin", 10ull * 2352}});
  const auto twice = read_cue(
      "FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE b.bin BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
      "FILE a.bin BINARY\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
      "s.cue", files.get());
  EXPECT_EQ(files.opened, (std::vector<std::string>{"a.bin", "b.bin"}));
  // Track 3 starts at LBA 1010, after both files, but at offset 0 again, because its own FILE
  // entry begins anew.
  EXPECT_EQ(layout(twice), (std::vector<Laid>{{1, 0, 1000, 0, 0, "a.bin"}, {2, 1000, 10, 0, 0, "b.bin"}, {3, 1010, 1000, 0, 0, "a.bin"}}));
  // Compares the pointers: the tracks hold one shared source, not two that happen to have the same
  // name.
  EXPECT_EQ(twice.tracks()[0].source, twice.tracks()[2].source);

  // A disc has at most 99 tracks, so a 100th FILE line is refused before its file is opened.
  std::map<std::string, std::uint64_t> many;
  std::string sheet;
  for (int i = 1; i <= 200; ++i) {
    many["f" + std::to_string(i) + ".bin"] = 2352;
    sheet += "FILE f" + std::to_string(i) + ".bin BINARY\nTRACK " + std::to_string(std::min(i, 99)) + " AUDIO\nINDEX 01 00:00:00\n";
  }
  MemoryOpener lots(many);
  EXPECT_EQ(error_of([&] { (void)read_cue(sheet, "s.cue", lots.get()); }),
            "s.cue:298: more than 99 FILE lines (a disc holds at most 99 tracks)");
  EXPECT_EQ(lots.opened.size(), 99u);
}

// ---- CloneCD and MDS ------------------------------------------------------------------------------

TEST(CloneCd, ReadsTrackSectionsAndRefusesBadOnes) {
  const auto img = std::make_shared<ZeroSource>("d.img", 30000ull * 2352);
  // A line without an equals sign is ignored in this section but is an error inside a track
  // section, as a case below shows.
  const std::string disc = "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=6\nno equals here\n[Session 1]\nPreGapMode=1\n[Entry 0]\nPoint=0xa0\n";
  const std::string t1 = "[TRACK 1]\nMODE=1\nINDEX 1=0\n";
  // Comment lines, spaces around the equals sign and keys in lower case are accepted.
  const std::string t2 = "[TRACK 2]\n; comment\nMode = 0\nINDEX 0=20000\nindex 1 = 20150\n";
  // Values are plain sector numbers. Track 1 ends at INDEX 0 of track 2, sector 20000. Track 2
  // starts at 20150, byte 20150 * 2352 = 47392800, with 150 sectors of pregap and 30000 - 20150 =
  // 9850 of its own.
  const std::vector<Laid> expected = {{1, 0, 20000, 0, 0, "d.img"}, {2, 20150, 9850, 150, 47392800, "d.img"}};
  EXPECT_EQ(layout(read_ccd(disc + t1 + t2, "d.ccd", img)), expected);
  EXPECT_EQ(layout(read_ccd(t2 + disc + t1, "d.ccd", img)), expected);  // sorted by number
  EXPECT_EQ(read_ccd(disc + t1 + t2, "d.ccd", img).tracks()[1].mode, TrackMode::Audio);

  // An index may equal the sector count but not exceed it: 30001 is refused on its line, while
  // 30000 passes there and fails later because the track would have no data. Likewise MODE=-1 is
  // read as a number and refused when the track is built, but MODE=+1 is not taken as a number at
  // all. With track 2 lacking both indexes, track 1 is reported first, with an end of 0.
  const std::pair<std::string, std::string> cases[] = {
      {"[TRACK 1\n", "d.ccd:1: unterminated section header '[TRACK 1'"},
      {"[TRACK 0]\n", "d.ccd:1: bad track section '[TRACK 0]'"},
      {"[TRACK 100]\n", "d.ccd:1: bad track section '[TRACK 100]'"},
      {"[Track x]\n", "d.ccd:1: bad track section '[Track x]'"},
      {"[TRACK 1]\nno equals\n", "d.ccd:2: expected key=value, found 'no equals'"},
      {"[TRACK 1]\nMODE=+1\n", "d.ccd:2: value of 'mode' is not a number: '+1'"},
      {"[TRACK 1]\nMODE=1x\n", "d.ccd:2: value of 'mode' is not a number: '1x'"},
      {"[TRACKS]\n[TRACK]\n", "d.ccd: no [TRACK n] sections found"},
      {"[TRACK 1]\nMODE=1\nINDEX1=0\n", "d.ccd: [TRACK 1] lacks MODE or INDEX 1"},
      {"[TRACK 1]\nMODE=-1\nINDEX 1=0\n", "d.ccd: [TRACK 1] MODE=-1 (expected 0 audio, 1 mode 1, 2 mode 2)"},
      {"[TRACK 1]\nMODE=3\nINDEX 1=0\n", "d.ccd: [TRACK 1] MODE=3 (expected 0 audio, 1 mode 1, 2 mode 2)"},
      {"[TRACK 1]\nMODE=1\nINDEX 1=30000\n", "d.ccd: [TRACK 1] INDEX 1=30000 but its data ends at sector 30000 (image has 30000 sectors)"},
      {"[TRACK 1]\nMODE=1\nINDEX 1=10\n[TRACK 2]\nMODE=0\n",
       "d.ccd: [TRACK 1] INDEX 1=10 but its data ends at sector 0 (image has 30000 sectors)"},
      {"[TRACK 3]\nMODE=1\nINDEX 1=0\n[TRACK 3]\nMODE=0\nINDEX 1=10\n",
       "d.ccd: track 3: track number must be 1..99 and ascending (previous track 3)"},
      // Index values are sectors of the image: negative ones and ones past its end are refused
      // where they stand (the smallest 64-bit value once overflowed in the pregap arithmetic).
      {"[TRACK 1]\nMODE=1\nINDEX 0=-9223372036854775808\nINDEX 1=0\n",
       "d.ccd:3: INDEX 0=-9223372036854775808 is outside the image (30000 sectors)"},
      {"[TRACK 1]\nMODE=1\nINDEX 0=-5000000000\nINDEX 1=0\n", "d.ccd:3: INDEX 0=-5000000000 is outside the image (30000 sectors)"},
      {"[TRACK 1]\nMODE=1\nINDEX 1=-1\n", "d.ccd:3: INDEX 1=-1 is outside the image (30000 sectors)"},
      {"[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 0=30001\nINDEX 1=20\n",
       "d.ccd:6: INDEX 0=30001 is outside the image (30000 sectors)"},
      {"[TRACK 1]\nMODE=1\nIndex 1=9223372036854775807\n", "d.ccd:3: INDEX 1=9223372036854775807 is outside the image (30000 sectors)"},
  };
  for (const auto& [text, message] : cases) EXPECT_EQ(error_of([&] { (void)read_ccd(text, "d.ccd", img); }), message) << text;
  // The sheet is valid here, so the error comes from the image's size alone: 2353 is one raw
  // sector and a byte.
  EXPECT_EQ(error_of([&] { (void)read_ccd(t1, "d.ccd", memory("odd.img", std::vector<std::uint8_t>(2353))); }),
            "odd.img: size 2353 is not a multiple of 2352");
  // A pregap start after INDEX 1 gives no pregap.
  EXPECT_EQ(read_ccd("[TRACK 1]\nMODE=2\nINDEX 0=5\nINDEX 1=3\n", "d.ccd", img).tracks()[0].pregap, 0u);
}

// Builds an MDS descriptor: header, session block at 0x58, track blocks, extra blocks.
struct MdsTrack {
  // One track block together with its extra block, which supplies the pregap and the length. Tests
  // fill it by position, in the order mode, point, sector size, start, offset, pregap, length.
  std::uint8_t mode, point;
  std::uint16_t sector_size;
  std::uint32_t start;
  std::uint64_t offset;
  std::uint32_t pregap, length;
};

// The session block takes 24 bytes, a track block 80 and an extra block 8, so one track gives 88 +
// 24 + 80 + 8 = 200 bytes. Bytes not set stay zero. Values are written unchecked, so that tests
// can describe bad tracks.
std::vector<std::uint8_t> mds_bytes(const std::vector<MdsTrack>& tracks) {
  std::vector<std::uint8_t> d(0x58 + 24 + 80 * tracks.size() + 8 * tracks.size(), 0);
  // Writes the low n bytes of v with the lowest first, whatever the byte order of the machine:
  // put(0x50, 0x58, 4) stores 58 00 00 00.
  auto put = [&](std::size_t o, std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) d[o + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  std::copy_n("MEDIA DESCRIPTOR", 16, d.begin());
  d[0x10] = 1;
  d[0x11] = 5;
  put(0x14, 1, 2);
  // Blocks are found through stored offsets: the header points to the session block, that one to
  // the first track block, and each track block to its extra block. Moving a block means changing
  // the offset that leads to it.
  put(0x50, 0x58, 4);
  // The count is a single byte, so a descriptor built here can have at most 255 track blocks.
  d[0x58 + 10] = static_cast<std::uint8_t>(tracks.size());
  const std::size_t blocks = 0x58 + 24;
  put(0x58 + 20, blocks, 4);
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const std::size_t b = blocks + 80 * i;
    // Extra blocks come after all track blocks. With two tracks the first track block is at 112
    // and the extra blocks are at 272 and 280, which ends the descriptor at 288 bytes.
    const std::size_t extra = blocks + 80 * tracks.size() + 8 * i;
    d[b] = tracks[i].mode;
    d[b + 4] = tracks[i].point;
    put(b + 12, extra, 4);
    put(b + 16, tracks[i].sector_size, 2);
    put(b + 36, tracks[i].start, 4);
    put(b + 40, tracks[i].offset, 8);
    put(extra, tracks[i].pregap, 4);
    put(extra + 4, tracks[i].length, 4);
  }
  return d;
}

TEST(MdsDescriptor, ReadsTrackBlocksAndRefusesBadDescriptors) {
  const auto mdf = memory("d.mdf", std::vector<std::uint8_t>(1000ull * 2352));
  const auto one = read_mds(MemorySource("d.mds", mds_bytes({{0xA9, 1, 2352, 0, 0, 150, 1000}})), mdf);
  // The pregap of 150 is passed on as stored, and the start stays at 0: start and offset come from
  // the block and are not shifted by it.
  EXPECT_EQ(layout(one), (std::vector<Laid>{{1, 0, 1000, 150, 0, "d.mdf"}}));
  EXPECT_EQ(one.tracks()[0].mode, TrackMode::Audio);
  // Table-of-contents blocks (point above 99) are skipped whatever their mode; points 2, 1 sort.
  const auto two = read_mds(MemorySource("d.mds", mds_bytes({{0x00, 0xA0, 0, 0, 0, 0, 0},
                                                             {0xA9, 2, 2352, 600, 600 * 2352, 0, 400},
                                                             {0xAA, 1, 2352, 0, 0, 0, 600}})),
                            mdf);
  EXPECT_EQ(layout(two), (std::vector<Laid>{{1, 0, 600, 0, 0, "d.mdf"}, {2, 600, 400, 0, 600 * 2352, "d.mdf"}}));

  // Each variant changes a valid descriptor in one place, so the error can come from that field
  // alone. The byte 88 in the signature message is the code of 'X'.
  auto sig = mds_bytes({{0xAA, 1, 2352, 0, 0, 0, 1}});
  sig[15] = 'X';
  auto version = mds_bytes({{0xAA, 1, 2352, 0, 0, 0, 1}});
  version[0x10] = 2;
  version[0x11] = 0;
  auto sessions = mds_bytes({{0xAA, 1, 2352, 0, 0, 0, 1}});
  sessions[0x14] = 2;
  // Cut to exactly 88 bytes, this has a whole header but no session block, so the first field read
  // from it, at 0x58 + 10 = 0x62, is out of range. The 87-byte case fails earlier, on the length
  // of the header.
  auto short_session = mds_bytes({});
  short_session.resize(0x58);
  // The first track block is at 0x58 + 24 = 0x70 and its point at 0x74, which are the offsets in
  // the messages. The 2048-byte case passes the descriptor reader and is refused by the checks on
  // the track list.
  const std::pair<std::vector<std::uint8_t>, std::string> cases[] = {
      {std::vector<std::uint8_t>(87), "d.mds: only 87 bytes, too short for an MDS header (0x58)"},
      {sig, "d.mds: offset 0x0: signature is not 'MEDIA DESCRIPTOR' (byte 15 is 88)"},
      {version, "d.mds: offset 0x10: unsupported MDS version 2.0 (expected 1.x)"},
      {sessions, "d.mds: offset 0x14: 2 sessions, only single-session images are supported"},
      {short_session, "d.mds: field track block count at offset 0x62 is outside the file (size 88)"},
      {mds_bytes({{0xAA, 0, 2352, 0, 0, 0, 1}}), "d.mds: offset 0x74: track point 0 in block 0"},
      {mds_bytes({{0xAE, 1, 2352, 0, 0, 0, 1}}),
       "d.mds: offset 0x70: track 1 has unknown mode 0xae (known: 0xA9 audio, 0xAA mode 1, 0xAB-0xAD mode 2)"},
      {mds_bytes({{0x00, 0xA1, 0, 0, 0, 0, 0}}), "d.mds: no track blocks (1 blocks at offset 0x70)"},
      {mds_bytes({{0xAA, 1, 2048, 0, 0, 0, 1}}), "d.mds: track 1: sector size 2048 does not fit mode MODE1/2352"},
  };
  for (const auto& [bytes, message] : cases) {
    EXPECT_EQ(error_of([&] { (void)read_mds(MemorySource("d.mds", bytes), mdf); }), message);
  }
}

// Text of a control file and the names of sources are quoted escaped: a crafted sheet cannot set
// the title of the terminal that shows the error, clear it or reorder what it shows.
TEST(DiscImageMessages, QuoteFileTextAndNamesEscaped) {
  // The names with control bytes exist here, so they open and the error comes later, from 'has no
  // tracks', which has to escape them again.
  MemoryOpener files({{"a.bin", 1000ull * 2352}, {"\x1b[2J.bin", 2352}, {"\xe2\x80\xaenib.exe", 2352}});
  const std::string head = "FILE a.bin BINARY\nTRACK 01 MODE1/2352\n";
  // Each byte of a control or direction character is written as \x and two hex digits, while plain
  // text around it stays readable. That covers characters of several bytes: e2 80 ae is U+202E,
  // which reverses the text after it, and c2 9b is a one-character form of ESC [. Literals are
  // split before 2J because the 2 would extend the hex escape.
  const std::pair<std::string, std::string> cue_cases[] = {
      {"FILE a.bin \x1b]0;owned\x07\n", "s.cue:1: FILE type '\\x1b]0;owned\\x07' is not supported (only BINARY)"},
      {"FILE a.bin BINARY\nTRACK \x1b[1A AUDIO\n", "s.cue:2: bad track number '\\x1b[1A'"},
      {"FILE a.bin BINARY\nTRACK 01 \x1b[2J\xc2\x9b" "2J\n", "s.cue:2: track type '\\x1b[2J\\xc2\\x9b" "2J' is not supported"},
      {head + "INDEX 01 \x1b[2J\n", "s.cue:3: '\\x1b[2J' is not a time in mm:ss:ff form"},
      {head + "INDEX \x1b[K 00:00:00\n", "s.cue:3: bad index number '\\x1b[K'"},
      {"FILE \"\x1b[2J.bin\" BINARY\n" + head + "INDEX 01 00:00:00\n", "s.cue: FILE \\x1b[2J.bin has no tracks"},
      {"FILE \xe2\x80\xaenib.exe BINARY\n" + head + "INDEX 01 00:00:00\n",
       "s.cue: FILE \\xe2\\x80\\xaenib.exe has no tracks"},
  };
  for (const auto& [sheet, message] : cue_cases) {
    EXPECT_EQ(error_of([&] { (void)read_cue(sheet, "s.cue", files.get()); }), message) << sheet;
  }
  // The name of the sheet is escaped as well, not just the text inside it.
  EXPECT_EQ(error_of([&] { (void)read_cue("REM\n", "s\x1b]2;x\x07.cue", files.get()); }),
            "s\\x1b]2;x\\x07.cue: no TRACK entries found");

  const auto img = std::make_shared<ZeroSource>("d.img", 100ull * 2352);
  // Keys appear in lower case in the messages, as 'mode' and 'index 1'. The last case ends in
  // U+200F, an invisible direction mark, which the escape makes visible.
  const std::pair<std::string, std::string> ccd_cases[] = {
      {"[TRACK 1\x1b[2J\n", "d.ccd:1: unterminated section header '[TRACK 1\\x1b[2J'"},
      {"[TRACK \x1b]\n", "d.ccd:1: bad track section '[TRACK \\x1b]'"},
      {"[TRACK 1]\n\x1b]0;owned\x07\n", "d.ccd:2: expected key=value, found '\\x1b]0;owned\\x07'"},
      {"[TRACK 1]\nINDEX 1=\x1b[2J\n", "d.ccd:2: value of 'index 1' is not a number: '\\x1b[2J'"},
      {"[TRACK 1]\nMODE=1\xe2\x80\x8f\n", "d.ccd:2: value of 'mode' is not a number: '1\\xe2\\x80\\x8f'"},
  };
  for (const auto& [text, message] : ccd_cases) {
    EXPECT_EQ(error_of([&] { (void)read_ccd(text, "d.ccd", img); }), message) << text;
  }
  // The empty text has no track sections either, but the size of the image is checked first, so
  // its name is the one shown.
  EXPECT_EQ(error_of([&] { (void)read_ccd("", "d\x1b[2J.ccd", memory("d\x1b[2J.img", std::vector<std::uint8_t>(2353))); }),
            "d\\x1b[2J.img: size 2353 is not a multiple of 2352");
}

// ---- files on disk -----------------------------------------------------------------------------------

TEST(OpenDiscImage, DispatchesByExtensionAndFindsCompanionsInAnyCase) {
  TempDir dir;
  const auto sector = pattern_bytes(2048, 3);
  for (const char* name : {"GAME.ISO", "game2.iso", "Game3.Iso"}) {
    const auto img = open_disc_image(dir.write(name, sector));
    EXPECT_EQ(img.tracks().size(), 1u);
    EXPECT_EQ(img.tracks()[0].length, 1u);
    EXPECT_EQ(img.name(), (dir / name).string());
  }
  EXPECT_EQ(error_of([&] { (void)open_disc_image(dir.write("odd.iso", pattern_bytes(2049, 1))); }),
            (dir / "odd.iso").string() + ": size 2049 is not a multiple of the 2048-byte sector size");
  // 0 is a multiple of 2048, but an image without sectors is refused with the same message.
  EXPECT_EQ(error_of([&] { (void)open_disc_image(dir.write("empty.iso", std::vector<std::uint8_t>{})); }),
            (dir / "empty.iso").string() + ": size 0 is not a multiple of the 2048-byte sector size");
  // Neither this file nor the next one exists. The extension is judged before the disk is touched,
  // so the error is about the type and not about a missing file.
  EXPECT_EQ(error_of([&] { (void)open_disc_image(dir / "GAME.ISO2"); }),
            (dir / "GAME.ISO2").string() + ": unsupported image type '.ISO2' (expected .iso, .cue, .bin, .mds, .mdf, .ccd or .img)");
  EXPECT_EQ(error_of([&] { (void)open_disc_image(dir / "noext"); }),
            (dir / "noext").string() + ": unsupported image type '' (expected .iso, .cue, .bin, .mds, .mdf, .ccd or .img)");

  // Disc.bin finds DISC.CUE, which names game.bin as GAME.BIN.
  dir.write("game.bin", std::vector<std::uint8_t>(2352 * 2));
  dir.write("DISC.CUE", "FILE \"GAME.BIN\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  // There is no Disc.bin on disk: the path is used to find the sheet, and the sheet names the
  // data. Both names in the result are spelled as on disk, not as asked for.
  const auto cue = open_disc_image(dir / "Disc.bin");
  EXPECT_EQ(cue.name(), (dir / "DISC.CUE").string());
  EXPECT_EQ(cue.tracks()[0].source->name(), (dir / "game.bin").string());

  // The control-file limit: 1 MiB is read, one byte more is refused.
  std::string big = "FILE game.bin BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nREM ";
  // The padding extends a REM line, which the reader ignores, so the sheet stays valid at exactly
  // the limit and size is the one thing that changes.
  big.resize(kMaxTextSize, 'x');
  dir.write("big.cue", big);
  EXPECT_EQ(open_disc_image(dir / "big.cue").tracks().size(), 1u);
  big.push_back('x');
  dir.write("big.cue", big);
  EXPECT_EQ(error_of([&] { (void)open_disc_image(dir / "big.cue"); }),
            (dir / "big.cue").string() + ": file is 1048577 bytes, too large for a control file (limit 1048576)");

  // Which companion is opened first decides the error a player sees.
  EXPECT_EQ(error_of([&] { (void)open_disc_image(dir / "GONE.MDF"); }),
            (dir / "GONE.mds").string() + ": cannot get file size: No such file or directory");
  // A hundred bytes without a valid signature, yet the error is about the missing .mdf: the data
  // file is opened before the descriptor is read.
  dir.write("HALF.MDS", std::vector<std::uint8_t>(100));
  EXPECT_EQ(error_of([&] { (void)open_disc_image(dir / "HALF.MDS"); }),
            (dir / "HALF.mdf").string() + ": cannot get file size: No such file or directory");
  dir.write("LONE.IMG", std::vector<std::uint8_t>(2352));
  EXPECT_EQ(error_of([&] { (void)open_disc_image(dir / "LONE.IMG"); }),
            (dir / "LONE.ccd").string() + ": cannot get file size: No such file or directory");
}

TEST(OpenDiscImage, CueDataFilesStayInTheSheetsFolderWithoutFollowingLinks) {
  TempDir dir;
  dir.write("elsewhere/secret.bin", std::vector<std::uint8_t>(2352 * 3));
  dir.write("cd/real/data.bin", std::vector<std::uint8_t>(2352 * 2));
  fs::create_directory_symlink(dir / "elsewhere", dir / "cd" / "linked");
  fs::create_symlink(dir / "elsewhere" / "secret.bin", dir / "cd" / "game.bin");
  // Writes the same disc.cue anew on each call, so a sheet must be opened before the next one is
  // made.
  auto sheet = [&](const std::string& file) {
    return dir.write("cd/disc.cue", "FILE \"" + file + "\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
  };
  // Begins with the quote that closes the name of the link, so each case below adds the full path
  // and the part of it that is a link.
  const std::string refused = "' is a symbolic link; a cue sheet's data files must lie in its folder, where links are not followed";
  // The link may be a folder on the way or the file itself. In the last case the path keeps the
  // sheet's spelling, while the quoted part is the name found on disk: a match in another case
  // must not get round the link check.
  const std::pair<std::string, std::string> cases[] = {
      {"linked/secret.bin", (dir / "cd" / "linked/secret.bin").string() + ": 'linked" + refused},
      {"game.bin", (dir / "cd" / "game.bin").string() + ": 'game.bin" + refused},
      {"GAME.BIN", (dir / "cd" / "GAME.BIN").string() + ": 'game.bin" + refused},
  };
  for (const auto& [file, message] : cases) {
    const fs::path cue = sheet(file);
    EXPECT_EQ(error_of([&] { (void)open_disc_image(cue); }), message) << file;
  }
  // A real sub-folder is fine, in any case of the file's name, and so is a sheet that the user
  // reaches through a link of their own.
  const DiscImage real = open_disc_image(sheet("real/DATA.BIN"));
  EXPECT_EQ(real.tracks()[0].source->name(), (dir / "cd" / "real/data.bin").string());
  EXPECT_EQ(real.tracks()[0].length, 2u);
  // Links are refused from the sheet's folder downwards; how the user reached that folder does not
  // matter.
  fs::create_directory_symlink(dir / "cd", dir / "mine");
  EXPECT_EQ(open_disc_image(dir / "mine" / "disc.cue").tracks()[0].length, 2u);
  // A missing file names the path as the sheet gave it.
  EXPECT_EQ(error_of([&] { (void)open_disc_image(sheet("real/gone.bin")); }),
            (dir / "cd" / "real/gone.bin").string() + ": cannot get file size: No such file or directory");
  EXPECT_EQ(error_of([&] { (void)open_disc_image(sheet("real")); }),
            (dir / "cd" / "real").string() + ": cannot get file size: a folder, not a regular file");
}

// A CUE/BIN image of a MODE1/2352 data track made from a real ISO and a sox audio track, against
// what bchunk extracts; then the same data as CloneCD and MDS images gives the same tracks.
TEST(DiscImageTools, CueBinMatchesBchunkAndCloneCdAndMdsAgree) {
  vlk_fixtures::require_tools({"genisoimage", "sox", "bchunk"});
  using vlk_fixtures::sh;
  using vlk_fixtures::shell_quote;
  TempDir dir;
  vlk::testing::make_disc_tree(dir / "src");
  sh("genisoimage -quiet -o " + shell_quote((dir / "data.iso").string()) + " " + shell_quote((dir / "src").string()));
  sh("sox -n -r 44100 -c 2 -b 16 -e signed-integer -t raw " + shell_quote((dir / "tone.raw").string()) +
     " synth 1.7 sine 440 sine 660");
  const auto iso = vlk::testing::read_file(dir / "data.iso");
  auto audio = vlk::testing::read_file(dir / "tone.raw");
  // Rounds up to whole sectors and fills with silence. 1.7 s at 44100 frames of 4 bytes is 299880
  // bytes, or 127.5 sectors, which becomes 128.
  audio.resize((audio.size() + 2351) / 2352 * 2352, 0);
  const std::uint32_t data_sectors = static_cast<std::uint32_t>(iso.size() / 2048);
  const std::uint32_t audio_sectors = static_cast<std::uint32_t>(audio.size() / 2352);
  auto bin = vlk_fixtures::raw_mode1(iso);
  bin.resize(bin.size() + 150 * 2352, 0);  // the audio track's pregap, stored in the file
  bin.insert(bin.end(), audio.begin(), audio.end());
  dir.write("disc.bin", bin);
  // Turns a sector count into the mm:ss:ff of a cue sheet, with 4500 sectors in a minute: 45150
  // gives 10:02:00.
  auto msf = [](std::uint32_t f) {
    char text[16];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u", f / 4500, f / 75 % 60, f % 75);
    return std::string(text);
  };
  dir.write("disc.cue", "FILE \"disc.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 " +
                            msf(data_sectors) + "\n    INDEX 01 " + msf(data_sectors + 150) + "\n");
  // Run inside the folder because the sheet names disc.bin without a path; the results are
  // out01.iso and out02.wav.
  sh("cd " + shell_quote(dir.path().string()) + " && bchunk -w disc.bin disc.cue out >/dev/null");

  const DiscImage cue = open_disc_image(dir / "disc.cue");
  ASSERT_EQ(cue.tracks().size(), 2u);
  EXPECT_EQ(cue.tracks()[0].length, data_sectors);
  EXPECT_EQ(cue.tracks()[1].start_lba, data_sectors + 150);
  EXPECT_EQ(cue.tracks()[1].pregap, 150u);
  const auto extracted_data = vlk::testing::read_file(dir / "out01.iso");
  // The loop below reads 2048 bytes of this file per sector, so the size must match before it
  // starts.
  ASSERT_EQ(extracted_data.size(), std::size_t{data_sectors} * 2048);
  for (std::uint32_t lba = 0; lba < data_sectors; ++lba) {
    const auto s = cue.read_data_sector(lba);
    // An assertion rather than an expectation, so the first differing sector ends the test instead
    // of filling the log with one message per sector.
    ASSERT_TRUE(std::equal(s.begin(), s.end(), extracted_data.begin() + std::ptrdiff_t{lba} * 2048))
        << "sector " << lba;
  }
  const auto wav = vlk::testing::read_file(dir / "out02.wav");
  // The samples start after a 44-byte WAV header, and this check keeps the range below from
  // beginning past the end.
  ASSERT_GT(wav.size(), 44u);
  const std::vector<std::uint8_t> wav_frames(wav.begin() + 44, wav.end());
  EXPECT_EQ(cue.read_audio(2, 0, audio_sectors), wav_frames);

  // The same sectors as CloneCD (the .img is the .bin) and as MDS (descriptor over the .bin).
  fs::copy_file(dir / "disc.bin", dir / "disc.img");
  // The indexes are the sector numbers behind the times in the cue sheet, so both describe the
  // same layout.
  dir.write("disc.ccd", "[CloneCD]\nVersion=3\n[Disc]\nTocEntries=5\nSessions=1\n[Session 1]\nPreGapMode=2\n"
                        "[Entry 0]\nSession=1\nPoint=0xa0\n[TRACK 1]\nMODE=1\nINDEX 1=0\n[TRACK 2]\nMODE=0\nINDEX 0=" +
                            std::to_string(data_sectors) + "\nINDEX 1=" + std::to_string(data_sectors + 150) + "\n");
  fs::copy_file(dir / "disc.bin", dir / "disc.mdf");
  // The offset skips the data and the stored pregap. The ull suffix makes the product 64 bits
  // wide, so it cannot wrap for a large image.
  dir.write("disc.mds", mds_bytes({{0xAA, 1, 2352, 0, 0, 0, data_sectors},
                                   {0xA9, 2, 2352, data_sectors + 150, (data_sectors + 150ull) * 2352, 150, audio_sectors}}));
  // Opening the data files instead of the descriptors also tests that disc.img leads to disc.ccd
  // and disc.mdf to disc.mds.
  for (const char* other : {"disc.img", "disc.mdf"}) {
    const DiscImage img = open_disc_image(dir / other);
    ASSERT_EQ(img.tracks().size(), 2u) << other;
    for (std::size_t i = 0; i < 2; ++i) {
      const Track& a = cue.tracks()[i];
      const Track& b = img.tracks()[i];
      EXPECT_EQ(b.number, a.number);
      EXPECT_EQ(b.mode, a.mode);
      EXPECT_EQ(b.start_lba, a.start_lba);
      EXPECT_EQ(b.length, a.length);
      EXPECT_EQ(b.pregap, a.pregap);
      EXPECT_EQ(b.file_offset, a.file_offset);
    }
    // ISO 9660 leaves the first 16 sectors to the system and puts its volume descriptors after
    // them, so sector 17 has real contents to compare.
    EXPECT_EQ(img.read_data_sector(17), cue.read_data_sector(17)) << other;
    EXPECT_EQ(img.read_audio(2, 0, audio_sectors), wav_frames) << other;
  }
}

}  // namespace
