#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

#include <vlk/formats/error.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/testing/support.hpp>

#include "formats_test_util.hpp"

namespace fs = std::filesystem;
using vlk::formats_test::error_of;
using vlk::formats::Links;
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
  EXPECT_EQ(error_of([&] { write_file(path, bytes); }), path.string() + ": cannot create file: No such file or directory");
  EXPECT_FALSE(fs::exists(path));
}

TEST(WriteFile, FolderInTheWayIsNotReplaced) {
  TempDir dir;
  const fs::path path = dir / "taken";
  fs::create_directory(path);
  dir.write("taken/keep.txt", "keep");
  const std::vector<std::uint8_t> bytes{1, 2};
  const std::string message = error_of([&] { write_file(path, bytes); });
  EXPECT_EQ(message, path.string() + ": cannot create file: a folder, not a regular file");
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

  // The system's reason comes with the message.
  EXPECT_EQ(message, path.string() + ": writing 4096 bytes failed: " + std::generic_category().message(EFBIG));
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

// A pipe that a program reads (like /dev/stdout or a device) is written in place, never replaced
// by a regular file.
TEST(WriteFile, SpecialFileIsWrittenInPlace) {
  TempDir dir;
  const fs::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const std::vector<std::uint8_t> bytes{'P', 'N', 'G', 0, 1};
  write_file(fifo, bytes);
  std::vector<std::uint8_t> received(16);
  const ssize_t n = ::read(reader, received.data(), received.size());
  ::close(reader);
  received.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(received, bytes);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"pipe"});
}

// A path the user names follows its links as cp does: the file at the end of the chain is
// replaced in its own folder, and the links stay links.
TEST(WriteFile, LinkedPathReplacesTheFileItPointsTo) {
  TempDir dir;
  const fs::path target = dir.write("real/target.png", "earlier");
  fs::create_directory(dir / "links");
  fs::create_symlink("../real/target.png", dir / "links" / "first");
  fs::create_symlink("first", dir / "links" / "out.png");
  const std::vector<std::uint8_t> bytes{'n', 'e', 'w'};
  write_file(dir / "links" / "out.png", bytes);
  EXPECT_EQ(read_file(target), bytes);
  EXPECT_EQ(fs::read_symlink(dir / "links" / "out.png"), "first");
  EXPECT_EQ(fs::read_symlink(dir / "links" / "first"), "../real/target.png");
  EXPECT_EQ(folder_entries(dir / "links"), (std::vector<std::string>{"first", "out.png"}));
  EXPECT_EQ(folder_entries(dir / "real"), std::vector<std::string>{"target.png"});
}

// A link to nothing is refused (as cp does), and a file of the program's own folders refuses
// every link: neither writes anything anywhere.
TEST(WriteFile, RefusedLinksChangeNothing) {
  TempDir dir;
  const fs::path target = dir.write("target.sav", "earlier");
  fs::create_symlink("target.sav", dir / "slot.sav");
  fs::create_symlink("missing.png", dir / "dangling.png");
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  const std::tuple<fs::path, Links, std::string> cases[] = {
      {dir / "dangling.png", Links::follow, ": cannot create file: dangling symbolic link"},
      {dir / "dangling.png", Links::refuse, ": cannot create file: a symbolic link"},
      {dir / "slot.sav", Links::refuse, ": cannot create file: a symbolic link"},
  };
  for (const auto& [path, links, message] : cases) {
    EXPECT_EQ(error_of([&, &p = path, l = links] { write_file(p, bytes, l); }), path.string() + message);
  }
  EXPECT_EQ(vlk::testing::read_text(target), "earlier");
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"dangling.png", "slot.sav", "target.sav"}));
  EXPECT_TRUE(fs::is_symlink(dir / "slot.sav"));

  // A plain file in the program's own folder is written as usual.
  write_file(dir / "own.sav", bytes, Links::refuse);
  EXPECT_EQ(read_file(dir / "own.sav"), bytes);
}

// The replacement keeps the permission bits of the file it replaces (a private 0600 file stays
// private, an executable stays executable); a new file gets the usual ones of the umask.
TEST(WriteFile, ReplacementKeepsThePermissionBits) {
  TempDir dir;
  const mode_t umask_was = ::umask(022);
  const std::vector<std::uint8_t> bytes{7};
  for (const mode_t mode : {mode_t{0600}, mode_t{0755}, mode_t{0640}}) {
    const fs::path path = dir.write("kept.bin", "earlier");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    write_file(path, bytes);
    fs::create_symlink("kept.bin", dir / "link");
    write_file(dir / "link", bytes);
    fs::remove(dir / "link");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
  }
  write_file(dir / "new.bin", bytes);
  struct stat info {};
  ASSERT_EQ(::stat((dir / "new.bin").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
  ::umask(umask_was);
}

// The longest name a folder allows is still written: the temporary file beside it does not
// borrow the target's name.
TEST(WriteFile, LongestNameIsWritten) {
  TempDir dir;
  const std::string name = std::string(251, 'n') + ".png";
  const std::vector<std::uint8_t> bytes{1, 2};
  write_file(dir / name, bytes);
  write_file(dir / name, bytes);
  EXPECT_EQ(read_file(dir / name), bytes);
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{name});
}

// Interrupting a copy (Ctrl-C, a terminating kill) ends the program as the signal would, and its
// temporary file goes with it; the earlier file is untouched.
TEST(WriteFile, InterruptedCopyLeavesNoTemporaryFile) {
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    TempDir dir;
    const fs::path path = dir.write("copy.bin", "earlier");
    const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
      vlk::formats::FileReplacer file(path);
      file.write(std::vector<std::uint8_t>(100000, 1));
      ::kill(::getpid(), signal_number);
      std::this_thread::sleep_for(std::chrono::seconds(10));
    });
    EXPECT_EQ(child.signal, signal_number) << child.err;
    EXPECT_EQ(vlk::testing::read_text(path), "earlier");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"copy.bin"});
  }
}

}  // namespace
