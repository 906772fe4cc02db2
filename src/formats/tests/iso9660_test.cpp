/*
 * Checks the ISO 9660 reader against volumes built in memory and against images made by external
 * tools. IsoBuilder lays out a descriptor and directories from hand-made records, a test then
 * damages or extends the bytes, and open() hands them to the reader. The tests compare exact error
 * texts, so sector numbers and record offsets in the builder are part of the expected results.
 * Counting sources measure how much the reader fetches, and the last test compares listings and
 * contents with isoinfo and osirrox.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include <vlk/formats/iso9660.hpp>

#include "disc_fixtures.hpp"

namespace fs = std::filesystem;
using namespace vlk::formats;
using vlk::testing::TempDir;
using vlk_fixtures::error_of;
using vlk_fixtures::memory;
using vlk_fixtures::sh;
using vlk_fixtures::shell_quote;

namespace {

// ---- a small ISO 9660 writer for damaged and unusual volumes --------------------------------------

void put_both32(std::uint8_t* p, std::uint32_t v) {
  // The value is stored twice, little-endian in bytes 0 to 3 and big-endian in bytes 4 to 7. For
  // 18, p[0] and p[7] are both 18 and the rest are 0. The reader compares the halves, so changing
  // one of them makes a damaged field.
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    p[7 - i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

std::vector<std::uint8_t> record(const std::string& id, std::uint32_t lba, std::uint32_t size, std::uint8_t flags) {
  // 33 fixed bytes plus the identifier, padded to an even length: a one-byte identifier gives 34,
  // "F;1" gives 36 and "DATA" gives 38. The length must fit the single byte r[0], so an identifier
  // can have at most 221 bytes.
  const std::size_t length = 33 + id.size() + (id.size() % 2 == 0 ? 1 : 0);
  std::vector<std::uint8_t> r(length, 0);
  r[0] = static_cast<std::uint8_t>(length);
  put_both32(&r[2], lba);
  put_both32(&r[10], size);
  r[18] = 95;  // 1995-04-10 12:30:05, one hour east of Greenwich
  r[19] = 4;
  r[20] = 10;
  r[21] = 12;
  r[22] = 30;
  r[23] = 5;
  r[24] = 4;
  r[25] = flags;
  // The identifier is stored as given, so callers add the ";1" version suffix of files themselves.
  r[32] = static_cast<std::uint8_t>(id.size());
  std::copy(id.begin(), id.end(), r.begin() + 33);
  return r;
}

// Flag 0x02 marks a directory. The default size is one sector; a larger directory must state its
// size here, since the builder does not derive it from the records written.
std::vector<std::uint8_t> dir_record(const std::string& id, std::uint32_t lba, std::uint32_t size = 2048) {
  return record(id, lba, size, 0x02);
}

// A volume of `sectors` sectors: the primary volume descriptor at 16, the root directory at 18.
struct IsoBuilder {
  std::vector<std::uint8_t> bytes;

  // At least 17 sectors are needed, because the descriptor is written into sector 16 without a
  // check.
  explicit IsoBuilder(std::uint32_t sectors = 40, const std::string& volume_id = "TESTVOL") : bytes(sectors * 2048, 0) {
    std::uint8_t* d = sector(16);
    d[0] = 1;
    std::copy_n("CD001", 5, d + 1);
    d[6] = 1;
    std::fill(d + 40, d + 72, ' ');
    std::copy(volume_id.begin(), volume_id.end(), d + 40);
    put_both32(d + 80, sectors);
    // The block size 2048 as a 16-bit value in both byte orders: 00 08, then 08 00.
    d[128] = 0x00;
    d[129] = 0x08;
    d[130] = 0x08;
    d[131] = 0x00;
    // The self record has the one-byte identifier NUL and is 34 bytes long, which is the length
    // the reader expects for the root record at offset 156.
    const auto root = dir_record(std::string(1, '\0'), 18);
    std::copy(root.begin(), root.end(), d + 156);
    // Volumes of 17 or 18 sectors have no sector 18, so they get a root record but no root
    // directory.
    if (sectors > 18) directory(18, 18, {});
  }

  std::uint8_t* sector(std::uint32_t n) { return bytes.data() + std::size_t{n} * 2048; }

  // Writes a directory at `lba` with the self and parent records and then `records`, packed
  // into sectors (a record never crosses a sector boundary).
  void directory(std::uint32_t lba, std::uint32_t parent, const std::vector<std::vector<std::uint8_t>>& records) {
    // Both leading records are 34 bytes long, so the first record passed in starts at offset 68,
    // the 0x44 in the expected messages.
    std::vector<std::vector<std::uint8_t>> all = {dir_record(std::string(1, '\0'), lba), dir_record(std::string(1, '\1'), parent)};
    all.insert(all.end(), records.begin(), records.end());
    std::size_t pos = std::size_t{lba} * 2048;
    for (const auto& r : all) {
      // A record that would cross the boundary starts the next sector instead, and the bytes left
      // over stay as they were. Old contents are not cleared: a second call for the same sector
      // overwrites just the bytes its records cover.
      if ((pos % 2048) + r.size() > 2048) pos = (pos / 2048 + 1) * 2048;
      std::copy(r.begin(), r.end(), bytes.begin() + static_cast<std::ptrdiff_t>(pos));
      pos += r.size();
    }
  }

  void file(std::uint32_t lba, const std::vector<std::uint8_t>& data) {
    // The data must fit between this sector and the end of the volume; the copy does not check it.
    std::copy(data.begin(), data.end(), bytes.begin() + std::ptrdiff_t{lba} * 2048);
  }

  // Track number 0 names no particular track: further down it also opens a track numbered 1.
  Iso9660 open() const { return Iso9660::open(read_iso(memory("t.iso", bytes)), 0); }
};

std::vector<std::string> names(const std::vector<IsoEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

// ---- volume descriptor --------------------------------------------------------------------------

TEST(Iso9660Volume, OpensAndRefusesDescriptors) {
  // The volume ends right after its descriptor, which shows that opening does not need the root
  // directory's sector. An identifier of nothing but padding spaces reads as empty.
  IsoBuilder ok(17, "");
  const auto fs17 = ok.open();
  EXPECT_EQ(fs17.volume_id(), "");
  EXPECT_EQ(fs17.volume_sectors(), 17u);

  IsoBuilder nul(20);
  nul.sector(16)[47] = '\0';  // "TESTVOL" followed by a NUL and spaces: the NUL stays
  EXPECT_EQ(nul.open().volume_id(), std::string("TESTVOL\0", 8));

  const std::string ctx = "t.iso: volume descriptor at sector 16";
  struct Case {
    std::function<void(IsoBuilder&)> damage;
    std::string message;
  };
  // The changed offsets follow from the layout. Byte 87 is the last big-endian byte of the size at
  // 80, so 40 becomes 41 on that side. Byte 181 is 156 + 25, the root record's flags. Byte 156 + 9
  // is the last byte of its extent location, 0x13 = 19 against 18.
  const Case cases[] = {
      {[](IsoBuilder& b) { b.bytes.resize(16 * 2048); }, ctx + ": track has only 16 sectors"},
      {[](IsoBuilder& b) { b.sector(16)[0] = 2; }, ctx + ": not a primary volume descriptor (type 2, identifier bytes 67 68 48, version 1; expected 1, 'CD001', 1)"},
      {[](IsoBuilder& b) { b.sector(16)[0] = 255; }, ctx + ": not a primary volume descriptor (type 255, identifier bytes 67 68 48, version 1; expected 1, 'CD001', 1)"},
      {[](IsoBuilder& b) { b.sector(16)[131] = 0x01; }, ctx + ": logical block size 2048 at offset 128 (only 2048 is supported)"},
      {[](IsoBuilder& b) { b.sector(16)[87] = 41; }, ctx + ": field volume space size at offset 0x50: little-endian value 40 differs from big-endian value 41"},
      {[](IsoBuilder& b) { b.sector(16)[156] = 33; }, ctx + ": root directory record at offset 156 is invalid (length 33, flags 0x2)"},
      {[](IsoBuilder& b) { b.sector(16)[181] = 0; }, ctx + ": root directory record at offset 156 is invalid (length 34, flags 0x0)"},
      {[](IsoBuilder& b) { b.sector(16)[156 + 9] = 0x13; }, ctx + ", root record: field extent location at offset 0x2: little-endian value 18 differs from big-endian value 19"},
  };
  for (const auto& c : cases) {
    // A fresh volume for every case keeps one case's damage out of the next.
    IsoBuilder b;
    c.damage(b);
    EXPECT_EQ(error_of([&] { (void)b.open(); }), c.message);
  }
  // A chosen track must exist and hold data.
  EXPECT_EQ(error_of([&] { (void)Iso9660::open(read_iso(memory("t.iso", IsoBuilder().bytes)), 2); }),
            "t.iso: no data track with number 2");
}

// ---- directories and paths ------------------------------------------------------------------------

TEST(Iso9660Directory, ListsFindsAndReadsFiles) {
  IsoBuilder b;
  const auto setup = vlk_fixtures::pattern_bytes(5000, 9);
  // The 5000 bytes of SETUP.EXE fill sectors 25 to 27, so README can start at 28.
  b.directory(18, 18, {record("SETUP.EXE;1", 25, 5000, 0), record("A.;1", 24, 0, 0), dir_record("DATA", 19),
                       record("README.;1", 28, 3, 0)});
  b.directory(19, 18, {record("INNER.TXT;1", 24, 0, 0)});
  b.file(25, setup);
  const Iso9660 iso = b.open();

  // Names come in record order, without the self and parent records, the version suffix or a
  // trailing dot: "A.;1" is listed as "A".
  EXPECT_EQ(names(iso.list("")), (std::vector<std::string>{"SETUP.EXE", "A", "DATA", "README"}));
  const auto data = iso.list("/DATA/");
  ASSERT_EQ(data.size(), 1u);
  // The record holds years since 1900, so 95 reads as 1995. The offset counts quarter hours, 4 for
  // one hour.
  EXPECT_EQ(data[0].date.year, 1995);
  EXPECT_EQ(data[0].date.utc_offset_quarters, 4);
  // Lookup ignores case, takes either slash and tolerates leading, doubled and trailing ones.
  for (const char* p : {"setup.exe", "/SETUP.EXE", "\\setup.EXE", "//SETUP.EXE/"}) EXPECT_TRUE(iso.find(p)) << p;
  EXPECT_EQ(iso.find("data")->name, "DATA");
  // Going below a file, or up with "..", finds nothing and raises no error.
  EXPECT_FALSE(iso.find("SETUP.EXE/X"));
  EXPECT_FALSE(iso.find(".."));
  EXPECT_EQ(iso.read_file("setup.exe"), setup);
  EXPECT_TRUE(iso.read_file("A").empty());

  const IsoEntry entry = *iso.find("SETUP.EXE");
  std::vector<std::uint8_t> part(2100);
  // Bytes 2000 to 4099 start near the end of sector 25, cover sector 26 and end four bytes into
  // sector 27.
  iso.read_file_range(entry, 2000, part);  // crosses a sector boundary
  EXPECT_TRUE(std::equal(part.begin(), part.end(), setup.begin() + 2000));
  std::vector<std::uint8_t> tail(1000);
  // 4000 + 1000 ends exactly at the file's 5000 bytes and is accepted, while one byte more is
  // refused below.
  iso.read_file_range(entry, 4000, tail);
  iso.read_file_range(entry, 0, std::span<std::uint8_t>());
  std::vector<std::uint8_t> one_more(1001);
  EXPECT_EQ(error_of([&] { iso.read_file_range(entry, 4000, one_more); }), "t.iso: range 4000+1001 lies outside file 'SETUP.EXE' (5000 bytes)");

  EXPECT_EQ(error_of([&] { (void)iso.list("SETUP.EXE"); }), "t.iso: 'SETUP.EXE' is a file, not a directory");
  EXPECT_EQ(error_of([&] { (void)iso.list("NOPE"); }), "t.iso: path 'NOPE' not found");
  EXPECT_EQ(error_of([&] { (void)iso.read_file(""); }), "t.iso: '' is a directory, not a file");
  EXPECT_EQ(error_of([&] { (void)iso.read_file("NOPE"); }), "t.iso: file 'NOPE' not found");
  EXPECT_EQ(error_of([&] { iso.read_file_range(*iso.find("DATA"), 0, part); }), "t.iso: 'DATA' is a directory, not a file");
}

TEST(Iso9660Directory, RefusesDamagedRecordsAndExtents) {
  struct Case {
    std::function<void(IsoBuilder&)> build;
    std::string message;
  };
  const std::string at = "t.iso: directory at sector 18, record at offset ";
  const Case cases[] = {
      {[](IsoBuilder& b) { b.sector(18)[68] = 33; }, at + "0x44: record length 33 is invalid (minimum 34, must stay inside its sector)"},
      {[](IsoBuilder& b) {
         // Eight long records fill the first sector up to 20 bytes before its end; the record
         // there claims 40 bytes in a directory of two sectors.
         std::vector<std::vector<std::uint8_t>> fill;
         // The records are 33 + 211 = 244 and 33 + 212 + 1 = 246 bytes long. Four pairs take 1960,
         // and with the 68 bytes of the first two records they end at 2028, which is 0x7ec.
         for (int i = 0; i < 4; ++i) {
           fill.push_back(record(std::string(209, 'F') + ";1", 20, 1, 0));
           fill.push_back(record(std::string(210, 'G') + ";1", 20, 1, 0));
         }
         b.directory(18, 18, fill);
         b.sector(18)[2048 - 20] = 40;
         // With a directory of two sectors the claimed 40 bytes still lie inside the directory, so
         // it is the sector boundary they break. The reader takes the root's size from this
         // descriptor record; the self record in sector 18 still says 2048.
         const auto root = dir_record(std::string(1, '\0'), 18, 4096);
         std::copy(root.begin(), root.end(), b.sector(16) + 156);
       },
       at + "0x7ec: record length 40 is invalid (minimum 34, must stay inside its sector)"},
      {[](IsoBuilder& b) { b.directory(18, 18, {record("F;1", 20, 10, 0x80)}); }, at + "0x44: multi-extent file (flags 0x80) is not supported"},
      {[](IsoBuilder& b) {
         auto r = record("F;1", 20, 10, 0);
         // 33 + 10 = 43 bytes would be needed, but the record has 36.
         r[32] = 10;
         b.directory(18, 18, {r});
       },
       at + "0x44: identifier length 10 does not fit the record length 36"},
      {[](IsoBuilder& b) {
         auto r = record("F;1", 20, 10, 0);
         // Byte 17 is the last big-endian byte of the length at offset 10, so the two halves now
         // say 10 and 9.
         r[17] = 9;
         b.directory(18, 18, {r});
       },
       at + "0x44: field data length at offset 0xa: little-endian value 10 differs from big-endian value 9"},
      {[](IsoBuilder& b) { b.directory(18, 18, {record("../X;1", 20, 10, 0)}); }, at + "0x44: name '../X' is not a plain file name"},
      {[](IsoBuilder& b) { b.directory(18, 18, {record("A\x01" "B;1", 20, 10, 0)}); }, at + "0x44: name 'A\\x01B' is not a plain file name"},
      {[](IsoBuilder& b) { b.directory(18, 18, {dir_record("BIG", 19, 67108865)}); },
       "t.iso: directory 'BIG' at sector 19 claims 67108865 bytes (limit 67108864)"},
      {[](IsoBuilder& b) { b.directory(18, 18, {dir_record("FAR", 39, 4096)}); },
       "t.iso: extent at sector 39 with 4096 bytes (2 sectors) lies beyond the data track (40 sectors)"},
  };
  for (const auto& c : cases) {
    IsoBuilder b;
    c.build(b);
    const std::string got = error_of([&] {
      const Iso9660 iso = b.open();
      // Listing goes one level down as well, so that the claimed extents of BIG and FAR are put to
      // use. FAR needs sectors 39 and 40, but the last sector of the volume is 39.
      for (const auto& e : iso.list("/")) {
        if (e.is_directory) (void)iso.list(e.name);
      }
    });
    EXPECT_EQ(got, c.message);
  }

  // A zero length byte in the middle of a sector skips to the next sector.
  IsoBuilder skip;
  // The two standard records end at byte 68, and the zero there ends sector 18. The root's size
  // must be raised to 4096 for sector 19 to belong to the directory.
  skip.directory(18, 18, {});
  const auto late = record("LATE.TXT;1", 20, 1, 0);
  std::copy(late.begin(), late.end(), skip.sector(19));
  auto root = dir_record(std::string(1, '\0'), 18, 4096);
  std::copy(root.begin(), root.end(), skip.sector(16) + 156);
  EXPECT_EQ(names(skip.open().list("/")), (std::vector<std::string>{"LATE.TXT"}));

  // A file whose extent runs past the track is refused before any read, even for a range inside
  // its declared size.
  IsoBuilder far;
  far.directory(18, 18, {record("FAR.DAT;1", 39, 4096, 0)});
  const Iso9660 iso = far.open();
  std::vector<std::uint8_t> one(1);
  // find() still succeeds, so a bad file extent does not stop the listing. The byte asked for is
  // in sector 39, which exists, yet the whole extent is checked first.
  EXPECT_EQ(error_of([&] { iso.read_file_range(*iso.find("FAR.DAT"), 0, one); }),
            "t.iso: file 'FAR.DAT' at sector 39 (2 sectors) lies beyond the data track (40 sectors)");
}

TEST(Iso9660Walk, RefusesLoopsSharedDirectoriesAndDeepNesting) {
  IsoBuilder loop;
  loop.directory(18, 18, {dir_record("A", 19)});
  loop.directory(19, 18, {dir_record("BACK", 18)});
  const Iso9660 iso = loop.open();
  std::vector<std::string> seen;
  EXPECT_EQ(error_of([&] { iso.walk("/", [&](const std::string& p, const IsoEntry&, int) { seen.push_back(p); }); }),
            "t.iso: directory 'A/BACK' at sector 18 points back at a directory it is inside");
  // An entry is reported before the walk descends into it, so the callback has seen A/BACK by the
  // time the error is raised.
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "A/BACK"}));

  IsoBuilder shared;
  // Neither directory is inside the other, so this is no loop, but the same sector may not be
  // walked twice.
  shared.directory(18, 18, {dir_record("A", 19), dir_record("B", 19)});
  shared.directory(19, 18, {});
  EXPECT_EQ(error_of([&] { shared.open().walk("", [](const std::string&, const IsoEntry&, int) {}); }),
            "t.iso: directory 'B' at sector 19 was already listed elsewhere");

  // A chain of distinct directories deeper than the limit.
  const std::uint32_t levels = Iso9660::kMaxWalkDepth + 2;
  // With the limit of 32, levels is 34. The chain runs from sector 18 to 20, 21 and so on up to
  // 53, which is 19 + levels and holds an empty directory.
  IsoBuilder deep(20 + levels);
  for (std::uint32_t i = 0; i < levels; ++i) {
    const std::uint32_t here = i == 0 ? 18 : 19 + i;
    deep.directory(here, here, {dir_record("D", 20 + i)});
  }
  deep.directory(19 + levels, 19 + levels, {});
  int deepest = 0;
  const std::string message =
      error_of([&] { deep.open().walk("/", [&](const std::string&, const IsoEntry&, int depth) { deepest = std::max(deepest, depth); }); });
  // The reported path has many more levels, so the comparison stops after the first 57 characters.
  EXPECT_EQ(message.substr(0, 57), "t.iso: directories nested deeper than 32 levels at 'D/D/D");
  EXPECT_EQ(deepest, Iso9660::kMaxWalkDepth);
}

TEST(Iso9660Walk, RefusesDirectoriesThatShareSectorsWithOthers) {
  // B lies inside the extent of A, the directory it is listed in.
  IsoBuilder nested;
  // A claims sectors 19 to 21, and B starts at 20.
  nested.directory(18, 18, {dir_record("A", 19, 3 * 2048)});
  nested.directory(19, 18, {dir_record("B", 20)});
  nested.directory(20, 19, {record("F.TXT;1", 30, 1, 0)});
  std::vector<std::string> seen;
  EXPECT_EQ(error_of([&] { nested.open().walk("/", [&](const std::string& p, const IsoEntry&, int) { seen.push_back(p); }); }),
            "t.iso: directory 'A/B' at sector 20 overlaps a directory it is inside");
  // F.TXT lies in a sector that both directories cover, and the walk stops before reporting it.
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "A/B"}));

  // B starts in the last sector of A, listed before it.
  IsoBuilder siblings;
  siblings.directory(18, 18, {dir_record("A", 19, 2 * 2048), dir_record("B", 20)});
  siblings.directory(19, 18, {});
  siblings.directory(20, 18, {});
  EXPECT_EQ(error_of([&] { siblings.open().walk("/", [](const std::string&, const IsoEntry&, int) {}); }),
            "t.iso: directory 'B' at sector 20 overlaps a directory listed elsewhere");
}

TEST(Iso9660Walk, KeepsOnlyAPartOfEachDirectoryOnTheWayDown) {
  // Three directories of 64 sectors each, nested, each with its subdirectory first; the walk
  // visits the deepest file having read only a part of them.
  IsoBuilder b(280);
  b.directory(18, 18, {dir_record("D1", 20, 64 * 2048)});
  b.directory(20, 18, {dir_record("D2", 84, 64 * 2048)});
  b.directory(84, 20, {dir_record("D3", 148, 64 * 2048)});
  b.directory(148, 84, {dir_record("D4", 212)});
  b.directory(212, 148, {record("F.TXT;1", 213, 3, 0)});
  const auto source = std::make_shared<vlk_fixtures::CountingSource>("t.iso", b.bytes);
  const Iso9660 iso = Iso9660::open(read_iso(source), 0);
  // Opening has read the descriptor already, so the count restarts to measure the walk alone.
  source->bytes = 0;
  std::uint64_t read_at_deepest = 0;
  std::vector<std::string> seen;
  iso.walk("/", [&](const std::string& p, const IsoEntry&, int) {
    seen.push_back(p);
    if (p == "D1/D2/D3/D4/F.TXT") read_at_deepest = source->bytes;
  });
  EXPECT_EQ(seen, (std::vector<std::string>{"D1", "D1/D2", "D1/D2/D3", "D1/D2/D3/D4", "D1/D2/D3/D4/F.TXT"}));
  EXPECT_GT(read_at_deepest, 0u);
  // The three large directories hold 393216 bytes together, and the bound is half of that, 196608.
  // Reading each one whole before descending would exceed it.
  EXPECT_LT(read_at_deepest, 3u * 64 * 2048 / 2);
}

TEST(Iso9660Directory, ReadsFileExtentsInLargeRuns) {
  IsoBuilder b(700);
  const auto data = vlk_fixtures::pattern_bytes(600 * 2048, 4);
  b.directory(18, 18, {record("BIG.DAT;1", 20, 600 * 2048, 0)});
  b.file(20, data);
  const auto cooked = std::make_shared<vlk_fixtures::CountingSource>("t.iso", b.bytes);
  const auto raw = std::make_shared<vlk_fixtures::CountingSource>("t.bin", vlk_fixtures::raw_mode1(b.bytes));
  // The track is described by hand, without a cue sheet: 700 sectors, each stored as 2352 bytes.
  // Its length must match the volume built above.
  Track raw_track;
  raw_track.number = 1;
  raw_track.mode = TrackMode::Mode1Raw;
  raw_track.length = 700;
  raw_track.sector_size = 2352;
  raw_track.source = raw;
  struct Case {
    Iso9660 iso;
    // A plain pointer for reading the counters; the shared pointers above keep the sources alive
    // while the cases run.
    const vlk_fixtures::CountingSource* source;
    std::size_t whole_reads;  // at most, for the whole file
  };
  const Case cases[] = {{Iso9660::open(read_iso(cooked), 0), cooked.get(), 1},
                        {Iso9660::open(DiscImage("t.cue", {raw_track}), 0), raw.get(), 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source->name());
    const IsoEntry entry = *c.iso.find("BIG.DAT");
    std::vector<std::uint8_t> whole(entry.size);
    c.source->reads = 0;
    c.iso.read_file_range(entry, 0, whole);
    EXPECT_EQ(whole, data);
    EXPECT_LE(c.source->reads, c.whole_reads);
    // Off a sector boundary: a partial first sector, the whole sectors, a partial last one.
    std::vector<std::uint8_t> inner(entry.size - 3000);
    c.source->reads = 0;
    c.iso.read_file_range(entry, 1000, inner);
    EXPECT_TRUE(std::equal(inner.begin(), inner.end(), data.begin() + 1000));
    EXPECT_LE(c.source->reads, c.whole_reads + 2);
    EXPECT_EQ(c.iso.read_file(entry), data);
  }
}

// ---- volumes made by real tools ------------------------------------------------------------------

TEST(Iso9660Tools, ListingAndContentsMatchIsoinfoAndOsirrox) {
  // These external programs make the images and give the independent listings and contents to
  // compare with.
  vlk_fixtures::require_tools({"xorriso", "genisoimage", "isoinfo", "osirrox"});
  TempDir dir;
  const auto tree = vlk::testing::make_disc_tree(dir / "src");
  const std::string src = shell_quote((dir / "src").string());
  const std::pair<std::string, std::string> makers[] = {
      {"xorriso.iso", vlk::testing::xorriso_native_command(dir / "xorriso.iso", "XVOL", dir / "src", "2>/dev/null")},
      {"genisoimage.iso", "genisoimage -quiet -V GVOL -o " + shell_quote((dir / "genisoimage.iso").string()) + " " + src},
  };
  for (const auto& [image, command] : makers) {
    SCOPED_TRACE(image);
    sh(command);
    const fs::path iso_path = dir / image;
    const Iso9660 iso = Iso9660::open(open_disc_image(iso_path), 0);
    EXPECT_EQ(iso.volume_id(), image == "xorriso.iso" ? "XVOL" : "GVOL");
    const std::string info = sh("isoinfo -d -i " + shell_quote(iso_path.string()));
    // The line break after the number keeps a longer number with the same leading digits from
    // matching.
    EXPECT_NE(info.find("Volume size is: " + std::to_string(iso.volume_sectors()) + "\n"), std::string::npos) << info;

    std::map<std::string, vlk::testing::IsoListed> walked;
    std::map<std::string, IsoEntry> files;
    iso.walk("/", [&](const std::string& path, const IsoEntry& e, int) {
      // Both sides are maps keyed by path, so the order in which the walk and isoinfo report
      // entries does not matter.
      walked[path] = vlk::testing::IsoListed{e.is_directory, e.size};
      if (!e.is_directory) files[path] = e;
    });
    const auto expected = vlk::testing::isoinfo_listing(iso_path);
    EXPECT_EQ(walked, expected);
    EXPECT_EQ(files.size(), tree.size());

    // The same volume as raw MODE1/2352 sectors behind a cue sheet.
    vlk::testing::write_file(dir / (image + ".bin"), vlk_fixtures::raw_mode1(vlk::testing::read_file(iso_path)));
    // The cue sheet names the .bin file without a directory, so both files must be in the same
    // one.
    dir.write(image + ".cue", "FILE \"" + image + ".bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
    const Iso9660 raw = Iso9660::open(open_disc_image(dir / (image + ".cue")), 0);

    // Every file, read in chunks that straddle sectors, equals what osirrox extracts.
    const fs::path out = dir / (image + ".out");
    sh("osirrox -indev " + shell_quote(iso_path.string()) + " -extract / " + shell_quote(out.string()) + " 2>/dev/null");
    for (const auto& [path, entry] : files) {
      const auto want = vlk::testing::read_file(out / path);
      // Entries found by walking the plain image are used for the raw one too. That works because
      // both hold the same volume, with the same extents and sizes.
      for (const Iso9660* volume : {&iso, &raw}) {
        std::vector<std::uint8_t> got(entry.size);
        // 300007 is 146 * 2048 + 999, so the second chunk starts 999 bytes into a sector and later
        // starts keep shifting. An empty file skips the loop and compares as empty.
        for (std::size_t at = 0; at < got.size(); at += 300007) {
          const std::size_t n = std::min<std::size_t>(300007, got.size() - at);
          volume->read_file_range(entry, at, std::span<std::uint8_t>(got).subspan(at, n));
        }
        EXPECT_EQ(got, want) << path;
        // Reading by path repeats the check through the volume's own lookup instead of the stored
        // entry.
        EXPECT_EQ(volume->read_file(path), want) << path;
      }
    }
  }
}

}  // namespace
