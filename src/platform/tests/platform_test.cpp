/*
 * Checks how the program starts SDL and what it passes to the desktop: driver choice, start-up
 * errors, language, log forwarding, version text and folder opening. Only one Platform can live at
 * a time, so each test that needs one owns it locally and lets it go before the next. Inputs from
 * outside are set through environment variables, and results are read from the log, from
 * exceptions or from a file written by a stub opener. Changes to the environment last for the
 * whole process unless a test undoes them.
 */
#include <vlk/platform/platform.hpp>

#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <vlk/core/log.hpp>
#include <vlk/testing/support.hpp>

namespace vlk::platform {
namespace {

// Sets an environment variable both for the process (child programs) and for SDL, which keeps
// its own copy of the environment.
void set_env(const char* name, const char* value) {
  if (value != nullptr) {
    ::setenv(name, value, 1);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value, true);
  } else {
    ::unsetenv(name);
    SDL_UnsetEnvironmentVariable(SDL_GetEnvironment(), name);
  }
}

InitOptions headless() { return InitOptions{"velkor-test", true}; }

TEST(PlatformTest, HeadlessStartsOnDummyDriverAndLogsVersions) {
  testing::LogCapture log;
  const Platform platform(headless());
  EXPECT_TRUE(platform.headless());
  EXPECT_EQ(platform.info().video_driver, "dummy");
  // Pinned to the SDL headers in use, so an SDL upgrade must change this and the log text below.
  // The linked version is only checked for being present, as a shared library can differ from the
  // headers.
  EXPECT_EQ(platform.info().sdl_compiled, "3.2.10");
  EXPECT_FALSE(platform.info().sdl_linked.empty());
  EXPECT_EQ(log.count("video driver 'dummy'"), 1U);
  EXPECT_EQ(log.count("compiled against 3.2.10"), 1U);
}

TEST(PlatformTest, SecondPlatformThrowsAndNewOneWorksAfterFirstIsGone) {
  // Held by pointer so that it can be destroyed in mid-test, before the next one is created.
  auto first = std::make_unique<Platform>(headless());
  try {
    const Platform second(headless());
    FAIL() << "a second Platform was created";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.call(), "Platform");
    // Empty because the refusal comes from Platform itself and not from a failed SDL call.
    EXPECT_EQ(e.sdl_error(), "");
    EXPECT_STREQ(e.what(), "only one vlk::platform::Platform may exist at a time");
  }
  EXPECT_EQ(first->info().video_driver, "dummy") << "the live Platform keeps working";
  first.reset();
  const Platform again(headless());
  EXPECT_EQ(again.info().video_driver, "dummy");
}

TEST(PlatformTest, FailingInitNamesHeadlessFlagAndDriver) {
  set_env("SDL_VIDEO_DRIVER", "bogus");
  try {
    // Headless must be false here, since a headless start uses the dummy driver whatever the
    // variable says.
    const Platform platform(InitOptions{"velkor-test", false});
    FAIL() << "SDL started on a bogus video driver";
  } catch (const PlatformError& e) {
    EXPECT_EQ(e.call(), "SDL_Init");
    const std::string what = e.what();
    EXPECT_NE(what.find("SDL_Init failed (flags=VIDEO|EVENTS headless=false available video drivers="),
              std::string::npos)
        << what;
    EXPECT_NE(what.find("SDL_VIDEO_DRIVER=bogus"), std::string::npos) << what;
    EXPECT_NE(what.find(e.sdl_error()), std::string::npos);
  }
  // Headless overrides the environment, and the failed start left no Platform behind.
  const Platform platform(headless());
  EXPECT_EQ(platform.info().video_driver, "dummy");
  // Removed only now: the headless start above has to succeed while the bogus value is still set.
  set_env("SDL_VIDEO_DRIVER", nullptr);
}

TEST(PlatformTest, PreferredLanguageIsLowerCaseLanguageOnly) {
  const Platform platform(headless());
  // Cleared so that LANG alone, of these three, decides the answer. From "de_CH.UTF-8" the
  // territory and encoding are dropped, and "EN_US" is also lowered to "en".
  set_env("LANGUAGE", nullptr);
  set_env("LC_ALL", nullptr);
  set_env("LANG", "de_CH.UTF-8");
  EXPECT_EQ(preferred_language(), "de");
  set_env("LANG", "EN_US");
  EXPECT_EQ(preferred_language(), "en");
}

TEST(PlatformTest, SdlLogEntersProgramLogEscaped) {
  const Platform platform(headless());
  testing::LogCapture log;
  SDL_SetLogPriority(1, SDL_LOG_PRIORITY_VERBOSE);  // SDL itself drops warnings of this category by default
  SDL_LogMessage(1, SDL_LOG_PRIORITY_WARN, "hello");
  // The string holds a real escape byte, which a terminal would obey; the log must show it as the
  // four visible characters \x1b.
  SDL_LogMessage(1, SDL_LOG_PRIORITY_ERROR, "bad\x1b[2Jtext");
  EXPECT_EQ(log.count("[cat 1] hello"), 1U);
  EXPECT_EQ(log.count("[cat 1] bad\\x1b[2Jtext"), 1U);
}

TEST(VersionTextTest, SplitsPackedVersion) {
  // The packed number is major * 1000000 + minor * 1000 + patch: 3004022 gives 3, 4 and 22.
  EXPECT_EQ(version_text(3004022), "3.4.22");
  EXPECT_EQ(version_text(3000000), "3.0.0");
}

TEST(FileUrlTest, EscapesEveryByteOutsideSafeSet) {
  // Escaping works on UTF-8 bytes, so the one letter é becomes two escapes, while slashes stay as
  // they are.
  EXPECT_EQ(file_url("/tmp/My Files/é"), "file:///tmp/My%20Files/%C3%A9");
  EXPECT_EQ(file_url("/srv/a~b:c_d-e.f"), "file:///srv/a~b:c_d-e.f");
  // A relative path gets a leading slash, and a percent sign is itself escaped to %25.
  EXPECT_EQ(file_url("rel dir/x%"), "file:///rel%20dir/x%25");
}

// A stand-in for the desktop's opener that records the URL it was given.
std::filesystem::path install_stub_opener(const testing::TempDir& dir) {
  const std::filesystem::path record = dir / "opened.txt";
  // The script writes to a .tmp file and then renames it, so the record appears under its final
  // name only when complete and a waiting test cannot read half a URL.
  const std::filesystem::path stub =
      dir.write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + testing::shell_quote(record.string()) + ".tmp && mv " +
                                    testing::shell_quote(record.string() + ".tmp") + " " +
                                    testing::shell_quote(record.string()) + "\n");
  std::filesystem::permissions(stub, std::filesystem::perms::owner_all);
  // The stub's folder goes first so that it is found before a real xdg-open.
  const std::string path = (dir / "bin").string() + ":" + std::getenv("PATH");
  set_env("PATH", path.c_str());
  return record;
}

std::string wait_for_text(const std::filesystem::path& file) {
  // Polls for up to 200 * 25 ms = 5 s, as the opener may still be running after the call that
  // started it has returned.
  for (int i = 0; i < 200 && !std::filesystem::exists(file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return std::filesystem::exists(file) ? testing::read_text(file) : std::string("<not opened>");
}

TEST(OpenFolderTest, CreatesFolderAndHandsOpenerQuotedUrl) {
  const Platform platform(headless());
  const testing::TempDir dir;
  const std::filesystem::path record = install_stub_opener(dir);
  // Neither level exists yet, so parents must be created too, and the space and é both need
  // escaping in the URL.
  const std::filesystem::path folder = dir / "My Files" / "é";
  ASSERT_TRUE(open_folder(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // Python's quote computes the expected URL independently of file_url, so the two cannot share a
  // mistake.
  const testing::CommandResult quoted = testing::run(
      "python3 -c 'import sys, urllib.parse; sys.stdout.write(\"file://\" + urllib.parse.quote(sys.argv[1], "
      "safe=\"/:\"))' " +
      testing::shell_quote(folder.string()));
  ASSERT_EQ(quoted.exit_code, 0);
  EXPECT_EQ(wait_for_text(record), quoted.out);
}

TEST(OpenFolderTest, RegularFileIsRefusedWithoutOpener) {
  const Platform platform(headless());
  const testing::TempDir dir;
  const std::filesystem::path record = install_stub_opener(dir);
  const std::filesystem::path file = dir.write("plain.txt", "x");
  testing::LogCapture log;
  EXPECT_FALSE(open_folder(file));
  EXPECT_EQ(log.count("not a folder"), 1U);
  // Gives a wrongly started opener time to write its record; checking at once could miss it.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(record));
}

}  // namespace
}  // namespace vlk::platform
