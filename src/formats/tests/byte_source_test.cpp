/*
 * Checks how byte sources read a range, refuse a bad one and word their errors. MemorySource and
 * FileSource are held to the same messages, which error_of captures and the tests compare as whole
 * strings, so a change of wording fails here. Files come from a TempDir made in each test, with
 * contents from sequence(), so the expected bytes can be computed again. Later tests change or
 * share a file behind an open source.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <vlk/formats/byte_source.hpp>

#include <vlk/testing/support.hpp>

#include "detail.hpp"
#include "formats_test_util.hpp"

namespace fs = std::filesystem;
using vlk::formats::FileSource;
using vlk::formats::FormatError;
using vlk::formats::MemorySource;
using vlk::formats_test::error_of;

namespace {

using vlk::testing::TempDir;


// The term i / 256 makes neighbouring blocks of 256 bytes differ, since i * 7 alone repeats after
// 256: index 0 holds 0, while index 256 holds 1793 mod 256 = 1.
std::vector<std::uint8_t> sequence(std::size_t n) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return v;
}

TEST(Hex, LowerCaseWithoutLeadingZeros) {
  EXPECT_EQ(vlk::formats::detail::hex(0), "0x0");
  EXPECT_EQ(vlk::formats::detail::hex(255), "0xff");
  EXPECT_EQ(vlk::formats::detail::hex(2352), "0x930");
}

TEST(Fail, ConcatenatesItsArguments) {
  EXPECT_EQ(error_of([] { vlk::formats::detail::fail("x.bin", ": bad value ", 7u, " at ", vlk::formats::detail::hex(16)); }),
            "x.bin: bad value 7 at 0x10");
}

TEST(MemorySource, RangeChecks) {
  const MemorySource src("mem", sequence(10));
  EXPECT_EQ(src.read_vector(2, 3), (std::vector<std::uint8_t>{14, 21, 28}));
  // An offset equal to the size is valid for an empty read; one past it is refused even for 0
  // bytes.
  EXPECT_TRUE(src.read_vector(10, 0).empty());
  EXPECT_EQ(error_of([&] { (void)src.read_vector(11, 0); }),
            "mem: read of 0 bytes at offset 0xb is outside the data (size 10)");
  EXPECT_EQ(error_of([&] { (void)src.read_vector(8, 3); }),
            "mem: read of 3 bytes at offset 0x8 is outside the data (size 10)");
  // A huge count fails the range test before anything is allocated.
  EXPECT_EQ(error_of([&] { (void)src.read_vector(0, std::size_t(1) << 62); }),
            "mem: read of 4611686018427387904 bytes at offset 0x0 is outside the data (size 10)");
  // Offset plus count wraps to 0 here, so a range test that adds the two would accept the read.
  EXPECT_EQ(error_of([&] { (void)src.read_vector(~std::uint64_t{0}, 1); }),
            "mem: read of 1 bytes at offset 0xffffffffffffffff is outside the data (size 10)");
}

TEST(FileSource, EmptyFile) {
  TempDir dir;
  const FileSource src(dir.write("empty.bin", std::vector<std::uint8_t>{}));
  EXPECT_EQ(src.size(), 0u);
  EXPECT_TRUE(src.read_vector(0, 0).empty());
  EXPECT_EQ(error_of([&] { (void)src.read_vector(0, 1); }),
            src.name() + ": read of 1 bytes at offset 0x0 is outside the data (size 0)");
}

TEST(FileSource, MissingFileAndFolderReportTheSizeError) {
  TempDir dir;
  const auto missing = dir.path() / "nope.bin";
  EXPECT_EQ(error_of([&] { FileSource s(missing); }), missing.string() + ": cannot get file size: No such file or directory");
  EXPECT_EQ(error_of([&] { FileSource s(dir.path()); }), dir.path().string() + ": cannot get file size: a folder, not a regular file");
}

TEST(FileSource, UnreadableFile) {
  TempDir dir;
  // Others need search permission on the folder: without it the unprivileged child would already
  // fail to get the file's size, and the message would differ.
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
  const auto p = dir.write("locked.bin", sequence(4));
  fs::permissions(p, fs::perms::none);
  const std::string expected = p.string() + ": cannot open file for reading: Permission denied";
  if (::geteuid() != 0) {
    EXPECT_EQ(error_of([&] { FileSource s(p); }), expected);
    return;
  }
  // Root reads every file: try it as an unprivileged user in a child process.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, so it runs no destructors or exit handlers that belong to the
  // parent. Its code is 0 for the expected message, 1 for another and 2 if it kept its privileges.
  if (child == 0) {
    // The group goes first, because after setuid the process may no longer change it.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(error_of([&] { FileSource s(p); }) == expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FileSource, RelativeNameIsKept) {
  TempDir dir;
  dir.write("rel.bin", sequence(4));
  const auto old = fs::current_path();
  fs::current_path(dir.path());
  const FileSource src(fs::path("./rel.bin"));
  // The working folder belongs to the whole process, so it is put back before the expectations
  // run.
  fs::current_path(old);
  EXPECT_EQ(src.name(), "./rel.bin");
  EXPECT_EQ(error_of([&] { (void)src.read_vector(4, 1); }),
            "./rel.bin: read of 1 bytes at offset 0x4 is outside the data (size 4)");
}

TEST(FileSource, TruncatedAfterOpeningThenReadsInRangeAgain) {
  TempDir dir;
  const auto p = dir.write("shrink.bin", sequence(100));
  const FileSource src(p);
  // The source keeps the size 100 from its opening. Bytes 30 to 49 therefore pass the range test,
  // and the read itself comes up short: 40 - 30 = 10 bytes.
  fs::resize_file(p, 40);
  EXPECT_EQ(error_of([&] { (void)src.read_vector(30, 20); }),
            p.string() + ": I/O error reading 20 bytes at offset 0x1e (got 10)");
  const auto expected = sequence(100);
  EXPECT_EQ(src.read_vector(5, 10), std::vector<std::uint8_t>(expected.begin() + 5, expected.begin() + 15));
}

TEST(FileSource, TakesOverADescriptorAndClosesItWhenRefused) {
  TempDir dir;
  const auto p = dir.write("d.bin", sequence(10));
  const FileSource src("shown name", ::open(p.c_str(), O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(src.size(), 10u);
  const auto bytes = sequence(10);
  EXPECT_EQ(src.read_vector(3, 4), std::vector<std::uint8_t>(bytes.begin() + 3, bytes.begin() + 7));
  EXPECT_EQ(error_of([&] { (void)src.read_vector(8, 3); }),
            "shown name: read of 3 bytes at offset 0x8 is outside the data (size 10)");
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  EXPECT_EQ(error_of([&] { FileSource s("a folder", folder); }), "a folder: cannot get file size: a folder, not a regular file");
  // fcntl fails on a closed descriptor, which shows that the throwing constructor closed the one
  // it was given.
  EXPECT_EQ(::fcntl(folder, F_GETFD), -1);
}

TEST(FileSource, ReadsPiecesAsOneRead) {
  TempDir dir;
  const auto data = sequence(60000);
  const auto p = dir.write("pieces.bin", data);
  const FileSource file(p);
  const MemorySource memory("mem", data);
  // More pieces than one system call takes, empty ones among them, and one scratch piece that
  // every third slot reuses.
  for (const vlk::formats::ByteSource* src : {static_cast<const vlk::formats::ByteSource*>(&file),
                                              static_cast<const vlk::formats::ByteSource*>(&memory)}) {
    SCOPED_TRACE(src->name());
    std::vector<std::uint8_t> kept(30000);
    std::vector<std::uint8_t> scratch(3);
    std::vector<std::span<std::uint8_t>> pieces;
    std::vector<std::uint8_t> expected;
    std::size_t at = 0;
    std::size_t offset = 5;
    for (std::size_t i = 0; at + 7 <= kept.size(); ++i) {
      // Each round covers n kept bytes and 3 scratch bytes, so offset grows by n + 3 but at only
      // by n. The 5357 rounds give 10714 pieces and 29995 + 16071 = 46066 bytes in total.
      const std::size_t n = i % 5 == 0 ? 0 : 7;
      pieces.emplace_back(kept.data() + at, n);
      expected.insert(expected.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                      data.begin() + static_cast<std::ptrdiff_t>(offset + n));
      at += n;
      offset += n + 3;
      pieces.emplace_back(scratch);
    }
    ASSERT_GT(pieces.size(), 2048u);
    src->read_pieces(5, pieces);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), kept.begin()));
    // One byte too far: refused before anything is read.
    const std::size_t total = offset - 5;
    // With a total of 46066 this is 13935, and the read would end at byte 60001. One offset lower
    // it ends exactly at 60000 and is accepted.
    const std::size_t too_far = data.size() - total + 1;
    EXPECT_EQ(error_of([&] { src->read_pieces(too_far, pieces); }),
              src->name() + ": read of " + std::to_string(total) + " bytes at offset " + vlk::formats::detail::hex(too_far) +
                  " is outside the data (size 60000)");
    EXPECT_NO_THROW(src->read_pieces(too_far - 1, pieces));
  }
  // A file cut short behind the source reports what it delivered.
  fs::resize_file(p, 100);
  std::vector<std::uint8_t> a(60);
  std::vector<std::uint8_t> b(60);
  const std::span<std::uint8_t> two[] = {a, b};
  // Of the 90 bytes left after offset 10, the first piece takes 60 and the second 30. The count in
  // the message spans both pieces, and the first one is filled although the call throws.
  EXPECT_EQ(error_of([&] { file.read_pieces(10, two); }), p.string() + ": I/O error reading 120 bytes at offset 0xa (got 90)");
  EXPECT_TRUE(std::equal(a.begin(), a.end(), data.begin() + 10));
}

TEST(FileSource, ConcurrentReadsGetTheirOwnBytes) {
  TempDir dir;
  const auto data = sequence(1 << 16);
  const FileSource src(dir.write("big.bin", data));
  // Workers share one source without a lock, so a read must not depend on a file position that
  // another thread can move. Results go to a flag and are checked after the join.
  auto worker = [&](std::size_t seed, bool* ok) {
    *ok = true;
    for (std::size_t i = 0; i < 2000; ++i) {
      // The modulus leaves room for 64 bytes at any offset. Seed 1 with i = 1 gives 112648 % 65472
      // = 47176.
      const std::size_t offset = (seed * 7919 + i * 104729) % (data.size() - 64);
      const auto got = src.read_vector(offset, 64);
      if (!std::equal(got.begin(), got.end(), data.begin() + static_cast<std::ptrdiff_t>(offset))) *ok = false;
    }
  };
  // Plain bools are separate objects that threads may write at once; the packed bits of a
  // std::vector<bool> are not.
  bool ok[4];
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t) threads.emplace_back(worker, t + 1, &ok[t]);
  for (auto& t : threads) t.join();
  for (bool b : ok) EXPECT_TRUE(b);
}

}  // namespace
