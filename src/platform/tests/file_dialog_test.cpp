#include <vlk/platform/file_dialog.hpp>

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <vlk/core/log.hpp>
#include <vlk/platform/platform.hpp>
#include <vlk/platform/window.hpp>
#include <vlk/testing/support.hpp>

// SDL is built without frame pointers: the slow unwinder follows allocation stacks through it, so
// that the leak suppression of SDL's zenity dialog thread finds its function.
extern "C" const char* __asan_default_options();
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace vlk::platform {
namespace {

// A stub zenity that records its arguments and answers with a path, after a short pause so
// that the dialog is still open while the test acts.
struct StubZenity {
  StubZenity() {
    const auto script = dir.write("zenity", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + (dir / "args").string() +
                                                "\"\nsleep 0.3\nprintf '%s\\n' '/tmp/My Files/\xC3\xA9.iso'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    old_path = path != nullptr ? path : "";
    ::setenv("PATH", (dir.path().string() + ":" + old_path).c_str(), 1);
    ::setenv("SDL_FILE_DIALOG_DRIVER", "zenity", 1);
  }
  ~StubZenity() {
    ::setenv("PATH", old_path.c_str(), 1);
    ::unsetenv("SDL_FILE_DIALOG_DRIVER");
  }
  StubZenity(const StubZenity&) = delete;
  StubZenity& operator=(const StubZenity&) = delete;
  std::string args() const { return testing::read_text(dir / "args"); }

  testing::TempDir dir;
  std::string old_path;
};

class FileDialogTest : public ::testing::Test {
 protected:
  Platform platform_{InitOptions{"velkor-test", true}};
  Window window_{[] {
    WindowOptions o;
    o.title = "dialog test";
    o.size = {320, 200};
    o.vsync = false;
    return o;
  }()};

  // Pumps events until the dialog has answered (or 20 seconds passed: a hang guard).
  void wait_for(const FileDialog& dialog) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (dialog.busy() && std::chrono::steady_clock::now() < until) {
      while (window_.poll_event()) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
};

TEST_F(FileDialogTest, ZenityAnswerTakenOnce) {
  const StubZenity zenity;
  FileDialog dialog;
  EXPECT_FALSE(dialog.take().has_value());
  dialog.open_file(window_, "Disc images", "iso;cue", "/tmp");
  dialog.open_file(window_, "Other", "zip", "/tmp");  // ignored while open
  EXPECT_TRUE(dialog.busy());
  EXPECT_FALSE(dialog.take().has_value());
  wait_for(dialog);
  ASSERT_FALSE(dialog.busy());
  auto answer = dialog.take();
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->path.has_value());
  EXPECT_EQ(*answer->path, std::filesystem::path(u8"/tmp/My Files/\u00e9.iso"));
  EXPECT_TRUE(answer->error.empty());
  EXPECT_FALSE(dialog.take().has_value());
  const std::string args = zenity.args();
  EXPECT_NE(args.find("--file-filter=Disc images | *.iso *.cue"), std::string::npos) << args;
  EXPECT_EQ(args.find("zip"), std::string::npos) << args;
}

TEST_F(FileDialogTest, DestroyedWhileOpenThenAnswered) {
  const testing::LogSetting levels("platform=info", log::Level::info);
  const StubZenity zenity;
  const testing::LogCapture log;
  {
    FileDialog dialog;
    dialog.open_folder(window_, "");
    EXPECT_TRUE(dialog.busy());
  }
  // The callback still runs, on the state the dialog left behind: its log line tells when (up to
  // 20 seconds on a loaded machine, a hang guard).
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (log.count("file dialog: chose ") == 0 && std::chrono::steady_clock::now() < until) {
    while (window_.poll_event()) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(log.count("file dialog: chose "), 1u);
  EXPECT_NE(zenity.args().find("--directory"), std::string::npos) << zenity.args();
}

TEST_F(FileDialogTest, FailedDialogGivesError) {
  ::setenv("SDL_FILE_DIALOG_DRIVER", "no-such-driver", 1);
  FileDialog dialog;
  testing::LogCapture log;
  dialog.open_file(window_, "Disc images", "iso", "");
  wait_for(dialog);
  ::unsetenv("SDL_FILE_DIALOG_DRIVER");
  const auto answer = dialog.take();
  ASSERT_TRUE(answer.has_value());
  EXPECT_FALSE(answer->path.has_value());
  EXPECT_FALSE(answer->error.empty());
  EXPECT_EQ(log.count("file dialog failed: "), 1u);
}

}  // namespace
}  // namespace vlk::platform
