#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/testing/support.hpp>

#include "formats_test_util.hpp"

namespace fs = std::filesystem;
using vlk::formats_test::error_of;
using vlk::formats::write_file;
using vlk::testing::read_file;
using vlk::testing::TempDir;

namespace {

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteFile, CreatesAndReplacesWithExactBytes) {
  TempDir dir;
  const fs::path path = dir / "out.bin";
  const std::vector<std::uint8_t> first{1, 2, 3, 4, 5, 6, 7, 8};
  write_file(path, first);
  EXPECT_EQ(read_file(path), first);
  // A shorter file replaces a longer one completely (no bytes of the old one remain).
  const std::vector<std::uint8_t> second{0, 0x1a, 0x0d, 0x0a};
  write_file(path, second);
  EXPECT_EQ(read_file(path), second);
  write_file(path, {});
  EXPECT_EQ(fs::file_size(path), 0u);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"out.bin"});
}

TEST(WriteFile, MissingFolderCannotCreate) {
  TempDir dir;
  const fs::path path = dir / "missing" / "out.png";
  const std::vector<std::uint8_t> bytes{1};
  EXPECT_EQ(error_of([&] { write_file(path, bytes); }), path.string() + ": cannot create file");
  EXPECT_FALSE(fs::exists(path));
}

TEST(WriteFile, FolderInTheWayIsNotReplaced) {
  TempDir dir;
  const fs::path path = dir / "taken";
  fs::create_directory(path);
  dir.write("taken/keep.txt", "keep");
  const std::vector<std::uint8_t> bytes{1, 2};
  const std::string message = error_of([&] { write_file(path, bytes); });
  EXPECT_EQ(message.rfind(path.string() + ": cannot replace the file: ", 0), 0u) << message;
  EXPECT_TRUE(fs::is_directory(path));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"taken"});
}

// A write that fails part-way (here: the file-size limit of the process) must leave the earlier
// file as it was and no temporary file beside it.
TEST(WriteFile, FailedWriteKeepsTheEarlierFile) {
  TempDir dir;
  const fs::path path = dir / "export.wav";
  const std::vector<std::uint8_t> earlier(64, 0x55);
  write_file(path, earlier);

  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{16, 16};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const std::vector<std::uint8_t> bigger(4096, 0xaa);
    const std::string message = error_of([&] { write_file(path, bigger); });
    (void)!::write(pipe_fds[1], message.data(), message.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string message;
  char buffer[512];
  ssize_t n = 0;
  while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));

  EXPECT_EQ(message, path.string() + ": writing 4096 bytes failed");
  EXPECT_EQ(read_file(path), earlier);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"export.wav"});
}

// A file written in pieces appears only on commit; a replacer given up half-way leaves the
// earlier file and nothing beside it.
TEST(WriteFile, ReplacerInPiecesCommitsOrLeavesTheEarlierFile) {
  TempDir dir;
  const fs::path path = dir / "copy.bin";
  const std::vector<std::uint8_t> earlier{9, 9, 9};
  write_file(path, earlier);
  {
    vlk::formats::FileReplacer file(path);
    file.write(std::vector<std::uint8_t>(1000, 1));
    EXPECT_EQ(read_file(path), earlier);
  }
  EXPECT_EQ(read_file(path), earlier);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"copy.bin"});

  vlk::formats::FileReplacer file(path);
  file.write(std::vector<std::uint8_t>{1, 2});
  file.write(std::vector<std::uint8_t>{3});
  file.commit();
  EXPECT_EQ(read_file(path), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"copy.bin"});
}

// A pipe (like /dev/stdout or a device) is written in place, never replaced by a regular file.
TEST(WriteFile, SpecialFileIsWrittenInPlace) {
  TempDir dir;
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::vector<std::uint8_t> received;
  std::thread reader([&] { received = read_file(fifo); });
  const std::vector<std::uint8_t> bytes{'P', 'N', 'G', 0, 1};
  write_file(fifo, bytes);
  reader.join();
  EXPECT_EQ(received, bytes);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"pipe"});
}

}  // namespace
