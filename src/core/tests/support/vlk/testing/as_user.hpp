#pragma once
// Running part of a test with the rights of an ordinary user. Root passes every permission check,
// so a test of what a user may not read, search or write proves nothing when it runs as root (as
// CI does). `as_ordinary_user` runs the part in a forked child that becomes the user nobody
// first, and brings the child's GoogleTest failures (file, line and text) and the way it ended
// back into the test; run by anyone else, it runs the part in the test process as it is.
//
//   testing::TempDir tmp;
//   ... lay out the fixture ...
//   testing::give_to_ordinary_user(tmp.path());
//   testing::as_ordinary_user([&] {
//     ::chmod((tmp / "saves").c_str(), 0);
//     EXPECT_TRUE(read_slot_info(tmp / "saves/SAV01").damaged);
//   });
//
// Only the part's checks and what it does to files outlive the child: what it changes in memory
// stays there.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include <vlk/testing/support.hpp>

namespace vlk::testing {

// The ordinary user and group the child of `as_ordinary_user` becomes (nobody, nogroup).
inline constexpr uid_t kOrdinaryUser = 65534;
inline constexpr gid_t kOrdinaryGroup = 65534;

// Whether this process has root's rights, which `as_ordinary_user` gives up in a child.
inline bool running_as_root() { return ::geteuid() == 0; }

// Gives `root` and everything below it (links themselves, never followed) to the ordinary user
// when this process is root, so that the child of `as_ordinary_user` owns the fixture as a
// player owns their user folder; otherwise everything is this user's already and nothing changes.
inline void give_to_ordinary_user(const std::filesystem::path& root) {
  if (!running_as_root()) return;
  const auto give = [](const std::filesystem::path& path) {
    if (::lchown(path.c_str(), kOrdinaryUser, kOrdinaryGroup) != 0) {
      ADD_FAILURE() << path << ": cannot give it to the ordinary user: " << std::strerror(errno);
    }
  };
  give(root);
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    give(it->path());
  }
  if (ec) ADD_FAILURE() << root << ": cannot walk it: " << ec.message();
}

namespace as_user_detail {

// Runs the part and reports what it throws as a failure of the test.
inline void run_part(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the part run as an ordinary user threw: " << e.what();
  } catch (...) {
    ADD_FAILURE() << "the part run as an ordinary user threw something that is no std::exception";
  }
}

// One result as the child passes it on: "<type> <line> <file bytes> <message bytes>\n" followed by
// the file's name and the message.
inline std::string encode(const ::testing::TestPartResult& part) {
  const std::string file = part.file_name() != nullptr ? part.file_name() : "";
  const std::string message = part.message();
  return std::to_string(static_cast<int>(part.type())) + " " + std::to_string(part.line_number()) + " " +
         std::to_string(file.size()) + " " + std::to_string(message.size()) + "\n" + file + message;
}

inline bool write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reports each result that the child wrote to `file` in this process, as it was. False when the
// text is not what `encode` writes.
inline bool relay(std::FILE* file) {
  std::rewind(file);
  for (;;) {
    int type = 0;
    int line = 0;
    std::size_t file_bytes = 0;
    std::size_t message_bytes = 0;
    const int fields = std::fscanf(file, "%d %d %zu %zu", &type, &line, &file_bytes, &message_bytes);
    if (fields == EOF) return true;
    if (fields != 4 || std::fgetc(file) != '\n') return false;
    std::string name(file_bytes, '\0');
    std::string message(message_bytes, '\0');
    if (std::fread(name.data(), 1, file_bytes, file) != file_bytes ||
        std::fread(message.data(), 1, message_bytes, file) != message_bytes)
      return false;
    const auto kind = static_cast<::testing::TestPartResult::Type>(type);
    ::testing::internal::AssertHelper(kind, name.empty() ? nullptr : name.c_str(), line, message.c_str()) =
        ::testing::Message() << "(as the ordinary user " << kOrdinaryUser << ")";
  }
}

}  // namespace as_user_detail

// Runs `body` with the rights of an ordinary user, its checks counting for the running test:
// as root in a forked child that gives up root (no supplementary groups, the group and user
// nobody, for good) before it runs `body`, and whose failures, skips and exceptions are reported
// in the test at the file and line where they happened; a child that cannot give up root, ends
// by a signal or runs longer than `timeout_seconds` fails the test with what it wrote to standard
// error. Run by any other user, `body` runs in the test process. What `body` throws is a failure.
inline void as_ordinary_user(const std::function<void()>& body, int timeout_seconds = 60) {
  if (!running_as_root()) {
    as_user_detail::run_part(body);
    return;
  }
  // The results go through an unnamed file that the child inherits: it can write there whatever
  // its rights become, and it never waits for a reader, however much it reports.
  std::FILE* results = std::tmpfile();
  ASSERT_NE(results, nullptr) << "no file for the child's results: " << std::strerror(errno);
  const int out = ::fileno(results);
  constexpr int kNoUser = 4;
  constexpr int kFailed = 1;
  const ChildResult child = run_in_child(
      [&] {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kOrdinaryGroup, kOrdinaryGroup, kOrdinaryGroup) != 0 ||
            ::setresuid(kOrdinaryUser, kOrdinaryUser, kOrdinaryUser) != 0 || ::geteuid() != kOrdinaryUser ||
            ::setuid(0) == 0) {
          std::fprintf(stderr, "cannot become the ordinary user: %s\n", std::strerror(errno));
          std::fflush(stderr);
          ::_exit(kNoUser);
        }
        // Every check of the part is kept here: those of this thread (which a reporter for the
        // thread that the test set up would otherwise take) and those of threads it starts.
        ::testing::TestPartResultArray parts;
        {
          using Reporter = ::testing::ScopedFakeTestPartResultReporter;
          const Reporter all_threads(Reporter::INTERCEPT_ALL_THREADS, &parts);
          const Reporter this_thread(Reporter::INTERCEPT_ONLY_CURRENT_THREAD, &parts);
          as_user_detail::run_part(body);
        }
        bool failed = false;
        for (int i = 0; i < parts.size(); ++i) {
          const ::testing::TestPartResult& part = parts.GetTestPartResult(i);
          if (part.type() == ::testing::TestPartResult::kSuccess) continue;
          failed = failed || part.failed();
          if (!as_user_detail::write_all(out, as_user_detail::encode(part))) ::_exit(kNoUser + 1);
        }
        std::fflush(nullptr);
        ::_exit(failed ? kFailed : 0);
      },
      timeout_seconds);
  const bool relayed = as_user_detail::relay(results);
  std::fclose(results);
  EXPECT_TRUE(relayed) << "the child's results cannot be read back";
  if (child.timed_out) {
    ADD_FAILURE() << "the part run as an ordinary user did not end within " << timeout_seconds << " s:\n" << child.err;
  } else if (!child.exited) {
    ADD_FAILURE() << "the part run as an ordinary user ended by signal " << child.signal << ":\n" << child.err;
  } else if (child.exit_code == kNoUser) {
    ADD_FAILURE() << child.err;
  } else if (child.exit_code != 0 && child.exit_code != kFailed) {
    ADD_FAILURE() << "the part run as an ordinary user ended with " << child.exit_code << ":\n" << child.err;
  } else if (child.exit_code == kFailed && !child.err.empty()) {
    // What the child said beside its failures (its log) helps to read them.
    std::fprintf(stderr, "the part run as an ordinary user wrote:\n%s", child.err.c_str());
  }
}

}  // namespace vlk::testing
