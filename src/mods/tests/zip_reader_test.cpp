/*
 * Builds zip files with Python and Info-ZIP in temporary folders, opens them through ZipArchive
 * and compares the reported problems word for word where the wording is fixed. Most cases go
 * through open_problems, which flattens the errors into lines and can also give the open state and
 * the entry names. The tests separate three outcomes: an archive refused outright, one that opens
 * but carries problems, and one whose fault shows up only while an entry is read. The last tests
 * cover the path, file type and printing helpers with plain tables and need no zip.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <vlk/mods/zip_reader.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::mods {
namespace {

using vlk::testing::sh;
using vlk::testing::shell_quote;
using vlk::testing::TempDir;
using Lines = std::vector<std::string>;

// Python helpers that write zips byte by byte, for directories no zip tool would write:
// raw_zip(path, entries) with entries of (name, packed bytes, method, unpacked size, crc,
// unix mode or None, general-purpose flags); deflate_to(data, n) gives a raw deflate stream of
// exactly n bytes that inflates to `data` (a stored block of the data's head, then the rest).
constexpr const char* kPythonZip = R"PY(
import struct, zipfile, zlib, sys, os
def raw_zip(path, entries):
    out = bytearray(); central = bytearray()
    for name, packed, method, usize, crc, mode, flags in entries:
        n = name.encode('latin-1') if isinstance(name, str) else name
        off = len(out)
        out += struct.pack('<IHHHHHIIIHH', 0x04034b50, 20, flags, method, 0, 0x21, crc, len(packed), usize, len(n), 0) + n + packed
        system = 3 if mode is not None else 0
        attr = (mode << 16) if mode is not None else 0
        central += struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, (system << 8) | 20, 20, flags, method, 0, 0x21, crc,
                               len(packed), usize, len(n), 0, 0, 0, 0, attr, off) + n
    cd = len(out)
    out += central + struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, len(entries), len(entries), len(central), cd, 0)
    open(path, 'wb').write(out)
def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15); return c.compress(data) + c.flush()
def deflate_to(data, n):
    for head in range(0, len(data)):
        stored = struct.pack('<BHH', 0, head, head ^ 0xFFFF) + data[:head]
        s = stored + deflate(data[head:])
        if len(s) == n: return s
    raise SystemExit('no stream of %d bytes' % n)
def entry(name, data, mode=0o100644):
    return (name, deflate(data), 8, len(data), zlib.crc32(data), mode, 0)
)PY";

// Puts the helper functions in front of the given script, so a script can call raw_zip or entry
// without importing anything. The whole text passes through the shell as one quoted argument, so
// newlines and quotes in it survive.
void python(const std::string& script) {
  sh("python3 -c " + shell_quote(std::string(kPythonZip) + script));
}

// Opens the zip with default limits and returns its errors as text, in the order reported; an
// empty result means no problem was found. The open state is returned separately because an
// archive can be open and still have problems.
Lines open_problems(const std::filesystem::path& zip, bool* open = nullptr, Lines* names = nullptr) {
  std::vector<PackageError> errors;
  const auto archive = ZipArchive::open_file(zip, PackageLimits{}, errors);
  if (open) *open = archive.is_open();
  if (names) {
    // Names are appended, so a caller that passes the same list twice gets both sets.
    for (const auto& e : archive.entries()) names->push_back(e.name);
  }
  Lines out;
  for (const auto& e : errors) out.push_back(e.to_string());
  return out;
}

TEST(ZipArchive, EntryCountLimit) {
  TempDir dir;
  // One archive sits exactly on the limit and the other one entry above it, which pins the
  // comparison: 10000 passes, 10001 is refused.
  python("z = zipfile.ZipFile('" + (dir / "max.zip").string() + "', 'w')\nfor i in range(10000): z.writestr('f%d.txt' % i, '')\nz.close()\n"
         "z = zipfile.ZipFile('" + (dir / "over.zip").string() + "', 'w')\n"
         "for i in range(10001): z.writestr('f%d.txt' % i, '')\nz.close()\n");
  bool open = false;
  Lines names;
  EXPECT_EQ(open_problems(dir / "max.zip", &open, &names), Lines{});
  EXPECT_TRUE(open);
  EXPECT_EQ(names.size(), 10000u);
  EXPECT_EQ(open_problems(dir / "over.zip", &open), Lines{"10001 entries, more than the limit of 10000"});
  EXPECT_FALSE(open);
}

// The count is taken from the end record (the Zip64 one past 65,535 entries) before libzip reads
// the directory: the copies whose directory is overwritten with zeros, which libzip cannot read,
// are refused for their count all the same. A comment that holds what looks like an end record
// with more entries does not refuse a package within the limit.
TEST(ZipArchive, EntryCountIsJudgedFromTheEndRecordBeforeTheDirectory) {
  TempDir dir;
  // The directory's size and offset are read at byte 40 of the Zip64 end record or byte 12 of the
  // plain one. Blanking just that span leaves the end record and its count intact. The comment in
  // comment.zip is itself shaped like an end record claiming 60000 entries, and far.zip has a
  // locator pointing to offset 2^63.
  python("d = '" + dir.path().string() +
         "'\n"
         "def zeroed(src, dst, zip64):\n"
         "    b = bytearray(open(src, 'rb').read())\n"
         "    if zip64:\n"
         "        z = b.rfind(b'PK\\x06\\x06'); size, offset = struct.unpack('<QQ', b[z + 40:z + 56])\n"
         "    else:\n"
         "        e = b.rfind(b'PK\\x05\\x06'); size, offset = struct.unpack('<II', b[e + 12:e + 20])\n"
         "    b[offset:offset + size] = bytes(size)\n"
         "    open(dst, 'wb').write(b)\n"
         "for name, n in (('many', 200000), ('plain', 20000)):\n"
         "    z = zipfile.ZipFile(d + '/' + name + '.zip', 'w')\n"
         "    for i in range(n): z.writestr('f%d.txt' % i, '')\n"
         "    z.close()\n"
         "    zeroed(d + '/' + name + '.zip', d + '/' + name + '_zeroed.zip', n > 65535)\n"
         "z = zipfile.ZipFile(d + '/comment.zip', 'w')\n"
         "z.writestr('mod.json', '{}')\n"
         "z.comment = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 60000, 60000, 0, 0, 0)\n"
         "z.close()\n"
         "open(d + '/far.zip', 'wb').write(struct.pack('<IIQI', 0x07064b50, 0, 1 << 63, 1) +\n"
         "    struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0, 0, 0))\n");
  // 200000 does not fit the 16-bit count of the plain end record, so the number in the message has
  // to come from the Zip64 record.
  for (const char* name : {"many.zip", "many_zeroed.zip"}) {
    // Starts as true so that the false checked below must have been set by the call.
    bool open = true;
    EXPECT_EQ(open_problems(dir / name, &open), Lines{"200000 entries, more than the limit of 10000"}) << name;
    EXPECT_FALSE(open);
  }
  EXPECT_EQ(open_problems(dir / "plain_zeroed.zip"), Lines{"20000 entries, more than the limit of 10000"});
  // The same bytes are opened from memory to show that the count check does not depend on the zip
  // being a file on disk.
  const auto zeroed = vlk::testing::read_file(dir / "many_zeroed.zip");
  std::vector<PackageError> errors;
  EXPECT_FALSE(ZipArchive::open_memory(zeroed, PackageLimits{}, errors).is_open());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message, "200000 entries, more than the limit of 10000");

  bool open = false;
  Lines names;
  EXPECT_EQ(open_problems(dir / "comment.zip", &open, &names), Lines{});
  EXPECT_TRUE(open);
  EXPECT_EQ(names, Lines{"mod.json"});
  // A Zip64 record past the end of the file leaves the judgement to libzip.
  const Lines far = open_problems(dir / "far.zip");
  // Stops the test here if the list is empty, since the next check reads its first element.
  ASSERT_EQ(far.size(), 1u);
  EXPECT_TRUE(far[0].starts_with("not a valid zip file: ")) << far[0];
}

TEST(ZipArchive, RatioLimitsPerEntryAndOverall) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  // The ratio is judged by its whole part: 65536 / 655 is 100.05 and passes as 100, while 65536 /
  // 648 is 101.1 and is refused as 101. deflate_to pads the streams to exactly these packed sizes,
  // so the result does not hang on how well zlib packs zeros.
  python("z = bytes(65536)\n"
         "raw_zip('" + d + "r655.zip', [('a.json', deflate_to(z, 655), 8, 65536, zlib.crc32(z), 0o100644, 0)])\n"
         "raw_zip('" + d + "r648.zip', [('a.json', deflate_to(z, 648), 8, 65536, zlib.crc32(z), 0o100644, 0)])\n"
         "small = bytes(65535)\n"
         "raw_zip('" + d + "tiny.zip', [entry('a.json', small)])\n"
         "raw_zip('" + d + "many.zip', [entry('f%d.txt' % i, bytes(60000)) for i in range(40)])\n");
  EXPECT_EQ(open_problems(dir / "r655.zip"), Lines{});
  EXPECT_EQ(open_problems(dir / "r648.zip"),
            Lines{"a.json: compression ratio 101:1 (648 of 65536 bytes) exceeds the limit of 100:1 (zip bomb?)"});
  // Below 64 KiB an entry is not judged by its ratio, however small it packs.
  EXPECT_EQ(open_problems(dir / "tiny.zip"), Lines{});
  bool open = false;
  Lines names;
  // Each of the 40 entries unpacks to 60000 bytes, below the 65536 at which an entry is judged
  // alone, so the total of 2400000 is what gives the archive away.
  const auto many = open_problems(dir / "many.zip", &open, &names);
  ASSERT_EQ(many.size(), 1u);
  EXPECT_TRUE(vlk::testing::matches_pattern(
      many[0], "overall compression ratio {n}:1 ({n} bytes unpack to 2400000) exceeds the limit of 100:1 (zip bomb?)"))
      << many[0];
  // An overall ratio that is too high is reported as a problem, but the archive stays open with
  // its entries listed, unlike one with too many entries.
  EXPECT_TRUE(open);
  EXPECT_EQ(names.size(), 40u);
}

TEST(ZipArchive, InfoZipFeaturesAreRefused) {
  vlk::testing::require_tools({"zip"});
  TempDir dir;
  dir.write("pkg/mod.json", std::string("{}"));
  // The 200 equal bytes give bzip2 something to shrink. Info-ZIP stores data that does not get
  // smaller, and a stored entry would not reach the check of the compression method.
  dir.write("pkg/data.json", std::string(200, 'x'));
  const std::string pkg = shell_quote((dir / "pkg").string());
  // With -y the link itself goes into the zip; without it zip would follow the link and pack a
  // plain copy of mod.json.
  sh("cd " + pkg + " && ln -s mod.json link.json && zip -q -y ../link.zip mod.json link.json");
  sh("cd " + pkg + " && zip -q -P secret ../enc.zip mod.json");
  sh("cd " + pkg + " && zip -q -Z bzip2 ../bz.zip data.json");
  EXPECT_EQ(open_problems(dir / "link.zip"), Lines{"link.json: symbolic link (not allowed in mod packages)"});
  EXPECT_EQ(open_problems(dir / "enc.zip"), Lines{"mod.json: encrypted entries are not supported"});
  EXPECT_EQ(open_problems(dir / "bz.zip"),
            Lines{"data.json: compression method 12 is not supported (only stored and deflate)"});
}

TEST(ZipArchive, DirectoryRulesTable) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  // One archive holds an example for each rule, mixed with acceptable entries, so the test also
  // shows that a bad entry does not stop the judging of later ones. Mod.json has no Unix mode,
  // which must not count as a special file. The long name is 252 + 5 = 257 characters, two over
  // the limit.
  python("e = lambda n: entry(n, b'' if n.endswith('/') else b'{}')\n"
         "raw_zip('" + d + "paths.zip', [e('../evil.json'), e('a//b.json'), e('C:x.json'), e('con.json'),"
         " e('a\\\\b.json'), e('x' * 252 + '.json'), e('dir/'), e('ok.json'), e('notes.docx'), e('maps.dat'),"
         " e('Maps/north/mb.dat'), e('README'), e('x/'), ('x', b'', 0, 0, 0, 0o100644, 0),"
         " ('maps/', b'0123456789', 0, 10, zlib.crc32(b'0123456789'), 0o40755, 0),"
         " entry('fifo.json', b'', 0o10644), ('Mod.json', b'', 0, 0, 0, None, 0), e('mod.json'), e('MOD.JSON'),"
         " ('s.json', b'abc', 0, 5, 0, 0o100644, 0), ('e.json', deflate(b'x'), 8, 1, zlib.crc32(b'x'), 0o100644, 1),"
         " ('b.json', b'', 12, 0, 0, 0o100644, 0)])\n");
  bool open = false;
  Lines names;
  // The long recursive listing shows names, sizes and times, so a file that was added, removed or
  // resized under the folder would change the text.
  const auto listing = [&] { return vlk::testing::run("cd " + shell_quote(d) + " && ls -lAR").out; };
  const std::string before = listing();
  // Problems of single entries come first, in directory order. The entry x is a duplicate because
  // x/ came before it: the trailing slash does not make a different name. Both later spellings of
  // mod.json are reported against Mod.json, the first one seen.
  const Lines expected = {
      "../evil.json: path traversal ('..' component)",
      "a//b.json: empty path component ('//' or trailing '/')",
      "C:x.json: drive letter in the path",
      "con.json: 'con.json' is a Windows device name",
      "a\\x5cb.json: backslash in the path (zip paths use '/')",
      // The name is shown cut after 255 bytes.
      std::string(252, 'x') + ".js...: path is longer than 255 characters (257)",
      "notes.docx: file type not allowed (allowed: json lua png wav flac ogg txt md, LICENSE/README, and the original "
      "map file names inside maps/)",
      "maps.dat: file type not allowed (allowed: json lua png wav flac ogg txt md, LICENSE/README, and the original "
      "map file names inside maps/)",
      "x: duplicate entry",
      "maps/: folder entry with 10 bytes of data",
      "fifo.json: special file (Unix file type 010000) is not allowed",
      "s.json: stored entry declares 5 bytes but 3 compressed bytes",
      "e.json: encrypted entries are not supported",
      "b.json: compression method 12 is not supported (only stored and deflate)",
      "maps: differs only in letter case from 'Maps' (case collision)",
      "mod.json: differs only in letter case from 'Mod.json' (case collision)",
      "MOD.JSON: differs only in letter case from 'Mod.json' (case collision)",
  };
  const Lines got = open_problems(dir / "paths.zip", &open, &names);
  EXPECT_TRUE(open);
  // The case collisions come last, in the order of the directory.
  EXPECT_EQ(got, expected);
  // Judging the directory writes nothing beside the zip.
  EXPECT_EQ(listing(), before);
  // The entries are sorted by byte value, so capitals come before small letters. Folders are left
  // out, and so are the entries refused above, but files that merely collide in case stay listed.
  EXPECT_EQ(names, (Lines{"MOD.JSON", "Maps/north/mb.dat", "Mod.json", "README", "mod.json", "ok.json"}));
}

TEST(ZipArchive, ReadEnforcesDeclaredSizeBeforeTheSink) {
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  // Declares 10 bytes, inflates to 200000; and a stream that inflates to less than it declares.
  python("big = b'y' * 200000\n"
         "raw_zip('" + d + "lie.zip', [('a.json', deflate(big), 8, 10, zlib.crc32(big), 0o100644, 0),"
         " ('b.json', deflate(b'abc'), 8, 5, zlib.crc32(b'abc'), 0o100644, 0)])\n");
  // Opening reports nothing here, because the false sizes show only when the data is inflated.
  std::vector<PackageError> errors;
  const auto archive = ZipArchive::open_file(dir / "lie.zip", PackageLimits{}, errors);
  ASSERT_TRUE(archive.is_open());
  EXPECT_TRUE(errors.empty());
  std::uint64_t delivered = 0;
  // The sink counts what reaches it. Up to the declared 10 bytes may be delivered before the
  // error, but nothing beyond them, so a sink can rely on the declared size as its upper bound.
  const auto err = archive.read(*archive.find("a.json"), [&](std::span<const std::uint8_t> c) { delivered += c.size(); });
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "unpacks to more than the declared 10 bytes");
  EXPECT_LE(delivered, 10u);
  std::vector<std::uint8_t> out;
  const auto short_err = archive.read_all(*archive.find("b.json"), out);
  ASSERT_TRUE(short_err);
  // Two wordings are accepted: the reader's own comparison of 3 with 5 bytes, or a read error
  // reported before that comparison is made.
  EXPECT_TRUE(short_err->starts_with("unpacks to 3 bytes, but declares 5") || short_err->starts_with("read error: "))
      << *short_err;
}

TEST(ZipArchive, ReadsFilesMadeByInfoZipAndFromMemory) {
  vlk::testing::require_tools({"zip"});
  TempDir dir;
  std::string big;
  // A fixed seed makes the text the same on each run. Its letters are nearly random and pack
  // poorly, which keeps this entry of 300000 bytes far below the ratio limit of 100:1.
  std::uint32_t state = 1;
  for (int i = 0; i < 300000; ++i) {
    // The unsigned state wraps at 2^32 by definition. The letter is taken from the upper bits
    // because the low bits of such a generator repeat after short cycles.
    state = state * 1103515245u + 12345u;
    big += static_cast<char>('a' + (state >> 16) % 26);
  }
  dir.write("pkg/mod.json", std::string("{\"id\":\"x\"}"));
  dir.write("pkg/rules/big.txt", big);
  sh("cd " + shell_quote((dir / "pkg").string()) + " && zip -q -r ../p.zip mod.json rules");
  const auto bytes = vlk::testing::read_file(dir / "p.zip");
  std::vector<PackageError> errors;
  const auto archive = ZipArchive::open_memory(bytes, PackageLimits{}, errors);
  ASSERT_TRUE(archive.is_open());
  // The text after << is evaluated only when the check fails, which is when errors has a first
  // element to show.
  EXPECT_TRUE(errors.empty()) << errors[0].to_string();
  // zip -r also writes an entry for the folder rules/, but the list holds just the two files.
  ASSERT_EQ(archive.entries().size(), 2u);
  // Lookup is by exact spelling, so a name that differs in case gives a null pointer.
  EXPECT_EQ(archive.find("Mod.json"), nullptr);
  std::vector<std::uint8_t> out;
  std::size_t chunks = 0;
  // read returns a reason on failure and nothing on success, so a false result is the good one.
  EXPECT_FALSE(archive.read(*archive.find("rules/big.txt"), [&](std::span<const std::uint8_t> c) {
    EXPECT_LE(c.size(), 65536u);
    out.insert(out.end(), c.begin(), c.end());
    ++chunks;
  }));
  EXPECT_EQ(std::string(out.begin(), out.end()), big);
  // 300000 / 65536 is 4.58, so chunks of at most 65536 bytes must number at least five.
  EXPECT_GE(chunks, 5u);
  ZipArchive moved = std::move(const_cast<ZipArchive&>(archive));
  EXPECT_TRUE(moved.is_open());
  EXPECT_EQ(moved.entries().size(), 2u);

  const std::vector<std::uint8_t> junk = {'P', 'K', 1, 2, 3};
  errors.clear();
  EXPECT_FALSE(ZipArchive::open_memory(junk, PackageLimits{}, errors).is_open());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].message.starts_with("not a valid zip file: ")) << errors[0].message;
  errors.clear();
  EXPECT_FALSE(ZipArchive::open_file(dir / "none.zip", PackageLimits{}, errors).is_open());
  EXPECT_TRUE(errors.at(0).message.starts_with("cannot read the zip file: ")) << errors[0].message;
  // An archive that was never opened answers a read with a reason.
  EXPECT_EQ(*ZipArchive().read(ZipEntry{}, [](std::span<const std::uint8_t>) {}), "the zip file is not open");
}

// A FIFO or folder named like a package is refused at once: libzip never gets to open (and wait
// on) it itself.
TEST(ZipArchive, PackageThatIsNoRegularFileIsRefusedWithoutWaiting) {
  TempDir dir;
  // No process holds the pipe open for writing, so a plain blocking open for reading would wait on
  // it without end.
  ASSERT_EQ(::mkfifo((dir / "pipe.zip").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "folder.zip");
  // The opens run in a child process with a time limit, so a wait on the pipe becomes a failed
  // check and does not hang the whole test program.
  const auto child = vlk::testing::run_in_child(
      [&] {
        for (const auto& [name, reason] : {std::pair{"pipe.zip", "a FIFO, not a regular file"},
                                           std::pair{"folder.zip", "a folder, not a regular file"},
                                           std::pair{"none.zip", "No such file or directory"}}) {
          std::vector<PackageError> errors;
          const bool open = ZipArchive::open_file(dir / name, PackageLimits{}, errors).is_open();
          const std::string expected = std::string("cannot read the zip file: ") + reason;
          // A gtest failure recorded in the child would be lost with it. The mismatch is therefore
          // printed to stderr and thrown, and the parent checks the exit code and shows the
          // child's output.
          if (open || errors.size() != 1 || errors[0].message != expected) {
            std::fprintf(stderr, "%s: %s\n", name, errors.empty() ? "no error" : errors[0].message.c_str());
            throw std::runtime_error(name);
          }
        }
      },
      20);
  EXPECT_FALSE(child.timed_out) << "the open waited on the FIFO";
  EXPECT_EQ(child.exit_code, 0) << child.err;
}

TEST(ZipArchive, DataDescriptorsAndBytesAfterTheEndAreReadWhenEveryEntryChecksOut) {
  vlk::testing::require_tools({"zip", "unzip"});
  TempDir dir;
  const std::string d = dir.path().string() + "/";
  const std::string json = "{\"id\":\"x\"}";
  std::string text;
  // Varied numbers keep the packed README well over 40 bytes long, which the byte change near the
  // end of this test needs. The largest product, 1999 * 7919, fits an int.
  for (int i = 0; i < 2000; ++i) text += std::to_string(i * 7919 % 1013) + (i % 16 == 15 ? "\n" : " ");
  dir.write("pkg/mod.json", json);
  dir.write("pkg/README", text);
  const std::string pkg = "cd " + shell_quote((dir / "pkg").string());
  // Info-ZIP's forced data descriptors (its local headers keep the size), and a zip with bytes
  // appended after its end record.
  sh(pkg + " && zip -q -fd ../fd.zip mod.json README && zip -q ../trail.zip mod.json README");
  // The appended bytes put the end record away from the end of the file, so a reader has to search
  // backwards for it.
  sh("printf 'appended after the end record' >> " + shell_quote(d + "trail.zip"));
  // python's zipfile writing to a stream it cannot seek: data descriptors with empty local
  // headers; and one with bytes after its end.
  python("import io\n"
         "class Stream(io.RawIOBase):\n"
         "    def __init__(self): self.data = bytearray()\n"
         "    def writable(self): return True\n"
         "    def write(self, b): self.data += b; return len(b)\n"
         "s = Stream()\n"
         "with zipfile.ZipFile(s, 'w', zipfile.ZIP_DEFLATED) as z:\n"
         "    z.writestr('mod.json', open('" + d + "pkg/mod.json').read())\n"
         "    z.writestr('README', open('" + d + "pkg/README').read())\n"
         "open('" + d + "py-stream.zip', 'wb').write(s.data)\n"
         "z = zipfile.ZipFile('" + d + "py-trail.zip', 'w', zipfile.ZIP_DEFLATED)\n"
         "z.writestr('mod.json', open('" + d + "pkg/mod.json').read()); z.close()\n"
         "open('" + d + "py-trail.zip', 'ab').write(b'\\0' * 100)\n");
  for (const char* name : {"fd.zip", "trail.zip", "py-stream.zip", "py-trail.zip"}) {
    SCOPED_TRACE(name);
    // The other readers take them.
    EXPECT_EQ(vlk::testing::run("unzip -tqq " + shell_quote(d + name)).exit_code, 0);
    // testzip returns None when the checksums of the entries match, so exit code 0 means Python
    // could read the archive in full.
    EXPECT_EQ(vlk::testing::run("python3 -c 'import sys, zipfile; sys.exit(zipfile.ZipFile(sys.argv[1]).testzip() is not None)' " +
                                shell_quote(d + name)).exit_code, 0);
    std::vector<PackageError> errors;
    const auto archive = ZipArchive::open_file(dir / name, PackageLimits{}, errors);
    ASSERT_TRUE(archive.is_open());
    EXPECT_TRUE(errors.empty()) << errors[0].to_string();
    std::vector<std::uint8_t> out;
    // Checked first because the next line dereferences the pointer.
    ASSERT_NE(archive.find("mod.json"), nullptr);
    EXPECT_FALSE(archive.read_all(*archive.find("mod.json"), out));
    EXPECT_EQ(std::string(out.begin(), out.end()), json);
  }

  // A changed byte in an entry of such an archive is found before the archive is taken.
  std::vector<std::uint8_t> bytes = vlk::testing::read_file(dir / "fd.zip");
  const std::string all(bytes.begin(), bytes.end());
  const std::size_t readme = all.find("README");  // the name in the entry's local header
  ASSERT_NE(readme, std::string::npos);
  // A local header ends with the two-byte little-endian length of its extra field, directly before
  // the name. The packed data starts after the six letters of README and that extra field.
  const std::size_t extra = static_cast<std::size_t>(bytes.at(readme - 2) | (bytes.at(readme - 1) << 8));
  bytes.at(readme + 6 + extra + 40) ^= 0x55;  // inside the packed data
  std::vector<PackageError> errors;
  // The damage is reported against the entry, while the archive itself still opens; callers have
  // to look at errors as well as is_open.
  EXPECT_TRUE(ZipArchive::open_memory(bytes, PackageLimits{}, errors).is_open());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].file, "README");
  // The limits still hold for such archives.
  PackageLimits small;
  // README runs to thousands of bytes and breaks this limit, while mod.json with its 10 bytes does
  // not, so exactly one error is expected.
  small.max_file_size = 100;
  errors.clear();
  ZipArchive::open_file(dir / "fd.zip", small, errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].message.starts_with("uncompressed size ")) << errors[0].to_string();
}

TEST(ZipArchive, CaseCheckOfDeepPathsFollowsTheDirectorysSize) {
  // 9,999 empty folder entries of 255-byte paths 126 levels deep, all different from their
  // first component on: every prefix differs from every other. The check once kept each prefix
  // twice; its memory now follows the number of entries. Measured in a child process.
  TempDir dir;
  const std::string zip = (dir / "deep.zip").string();
  python("z = zipfile.ZipFile('" + zip + "', 'w')\n"
         "for i in range(9999): z.writestr('%05d' % i + '/a' * 125 + '/', b'')\n"
         "z.close()\n");
  // Forks a child that either exits at once or opens the zip first, and returns its peak resident
  // memory. The idle child gives the baseline for what is inherited from the test process, so the
  // difference is the cost of the open.
  const auto peak_kib = [&](bool open) {
    const pid_t child = fork();
    if (child == 0) {
      if (open) {
        std::vector<PackageError> errors;
        const auto archive = ZipArchive::open_file(zip, PackageLimits{}, errors);
        // _exit skips destructors and exit handlers, so the child neither deletes the temporary
        // folder the parent still uses nor runs the rest of the test program. Code 3 marks an
        // archive that was refused or had errors.
        _exit(archive.is_open() && errors.empty() ? 0 : 3);
      }
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas getrusage for children would give the
    // largest peak of those waited for so far. Linux counts ru_maxrss in KiB.
    EXPECT_EQ(wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return usage.ru_maxrss;
  };
  const long idle = peak_kib(false);
  const long opened = peak_kib(true);
  // The prefixes of one path are 5, 7, ... 255 bytes long, 16380 in total. Over 9999 paths that is
  // about 164 MB for a single copy of each, so storing them whole would break the bound of 100
  // MiB.
  EXPECT_LT(opened - idle, 100L * 1024) << "peak " << opened << " KiB, idle " << idle << " KiB";

  // Case collisions among deep paths are still found, each spelling once, at the first
  // component that differs in case only.
  python("z = zipfile.ZipFile('" + (dir / "case.zip").string() + "', 'w')\n"
         "for n in ['a/b/c/x.json', 'a/B/c/y.json', 'A/b/c/z.json', 'a/B/c/w.json', 'a/b/C/v.json', 'a/b/c/X.JSON']:\n"
         "    z.writestr(n, b'{}')\n"
         "z.close()\n");
  // y.json and w.json both lie in a/B, which is reported once. z.json is reported at A, and the
  // folders below it add nothing.
  EXPECT_EQ(open_problems(dir / "case.zip"),
            (Lines{"a/B: differs only in letter case from 'a/b' (case collision)",
                   "A: differs only in letter case from 'a' (case collision)",
                   "a/b/C: differs only in letter case from 'a/b/c' (case collision)",
                   "a/b/c/X.JSON: differs only in letter case from 'a/b/c/x.json' (case collision)"}));
}

TEST(ZipArchive, FileAndFolderOfOneNameAreRefused) {
  TempDir dir;
  struct Case {
    Lines names;
    Lines problems;
  };
  // The clash is found whichever of the two names comes first, and also when they differ in case,
  // where the collision is reported before it. The last case must stay clean: x.jsonl merely
  // begins with x.json, and a folder entry beside files in that folder is normal.
  const std::vector<Case> cases = {
      {{"a.json", "a.json/b.json"},
       {"a.json: is a file, but 'a.json/b.json' makes it a folder too (a file and a folder of one name)"}},
      {{"d/e.json/f.json", "d/", "d/e.json"},
       {"d/e.json: is a file, but 'd/e.json/f.json' makes it a folder too (a file and a folder of one name)"}},
      {{"A.json", "a.json/b.json"},
       {"a.json: differs only in letter case from 'A.json' (case collision)",
        "A.json: is a file, but 'a.json/b.json' makes it a folder too (a file and a folder of one name)"}},
      {{"x.json", "x.jsonl/y.json", "x/", "x/y.json"}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string zip = (dir / (std::to_string(i) + ".zip")).string();
    std::string names;
    // Builds the inside of a Python list; the comma after the last name is valid there.
    for (const std::string& name : cases[i].names) names += "'" + name + "', ";
    python("z = zipfile.ZipFile('" + zip +
           "', 'w')\n"
           "for n in [" +
           names +
           "]: z.writestr(n, b'' if n.endswith('/') else b'{}')\n"
           "z.close()\n");
    EXPECT_EQ(open_problems(zip), cases[i].problems) << names;
  }
}

TEST(CheckPackagePath, Table) {
  struct Case {
    std::string path;
    std::string reason;  // empty: acceptable
  };
  // A drive letter is one letter before a colon at the start, so ab:c and 1:c fall under the
  // general rule for characters. Device names match in any case and with an extension, as in
  // aux.txt, but not as part of a longer name such as console.json or COM10.
  const std::vector<Case> cases = {
      {"", "empty path"},
      {std::string(255, 'a'), ""},
      {std::string(256, 'a'), "path is longer than 255 characters (256)"},
      {"/abs", "absolute path"},
      {"C:x", "drive letter in the path"},
      {"a\\b", "backslash in the path (zip paths use '/')"},
      {"a\tb", "control character 0x09 in the path"},
      {"a\x7f", "control character 0x7f in the path"},
      {"\xC3\xA9", "non-ASCII character in the path"},
      {"a*b", "character '*' is not allowed in paths"},
      {"ab:c", "character ':' is not allowed in paths"},
      {"1:c", "character ':' is not allowed in paths"},
      {"a/", "empty path component ('//' or trailing '/')"},
      {"a/../b", "path traversal ('..' component)"},
      {"./a", "'.' path component"},
      {"a./b", "path component 'a.' ends with a dot or space"},
      {"a /b", "path component 'a ' ends with a dot or space"},
      {"x/Lpt3", "'Lpt3' is a Windows device name"},
      {"aux.txt", "'aux.txt' is a Windows device name"},
      {"COM0", ""},
      {"console.json", ""},
      {"COM10", ""},
      {"My Mod/.hidden", ""},
  };
  // An accepted path yields no reason, which value_or turns into the empty string used in the
  // table.
  for (const auto& c : cases) EXPECT_EQ(check_package_path(c.path).value_or(""), c.reason) << c.path;
}

TEST(IsAllowedFileType, Table) {
  // MB.DAT passes just because its top folder is maps, in any case; the second table refuses it
  // without that folder and below x/maps.
  for (const char* ok : {"maps/x/MB.DAT", "Maps/mb.dat", "README", "licence", "COPYING.txt", "script.LUA", "a/b.Json"})
    EXPECT_TRUE(is_allowed_file_type(ok)) << ok;
  // The last extension decides, so readme.md.bak is refused despite the .md inside it.
  for (const char* bad : {"maps.dat", "MB.DAT", "readme.md.bak", "notes.docx", "", "file.", "x/maps/MB.DAT"})
    EXPECT_FALSE(is_allowed_file_type(bad)) << bad;
}

TEST(PrintablePath, EscapesAndCuts) {
  // The backslash is escaped too, so a name that contains the text \x01 cannot be mistaken for an
  // escaped control byte.
  EXPECT_EQ(printable_path("a\\b\x01\xff"), "a\\x5cb\\x01\\xff");
  const std::string plain(255, 'p');
  EXPECT_EQ(printable_path(plain), plain);
  std::string mixed;
  // Every third byte needs an escape of four characters, so three bytes become six and the cut can
  // fall inside an escape.
  for (int i = 0; i < 300; ++i) mixed += i % 3 ? 'a' : '\xe9';
  const std::string shown = printable_path(mixed);
  ASSERT_TRUE(shown.ends_with("..."));
  // An escape is kept whole at the cut. With 254 characters written, one more escape gives 258,
  // the most allowed before the dots.
  EXPECT_GE(shown.size() - 3, 255u);
  EXPECT_LE(shown.size() - 3, 258u);
  // Unlike a package path, a location may be absolute and end in a slash; both are shown
  // unchanged, and just the control byte is escaped.
  EXPECT_EQ(printable_location("/mods/a\x01.zip"), "/mods/a\\x01.zip");
  EXPECT_EQ(printable_location("/mods/x/"), "/mods/x/");
}

TEST(PackageError, ToString) {
  EXPECT_EQ((PackageError{"a.json", "bad"}.to_string()), "a.json: bad");
  // An error without a file name concerns the whole package and is printed without the colon
  // prefix.
  EXPECT_EQ((PackageError{"", "bad"}.to_string()), "bad");
}

}  // namespace
}  // namespace vlk::mods
