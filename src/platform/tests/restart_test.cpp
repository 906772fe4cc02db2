#include <vlk/platform/restart.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

#include <vlk/testing/support.hpp>

namespace vlk::platform {
namespace {

using Strings = std::vector<std::string>;

TEST(OwnArguments, SkipsProgramName) {
  const char* one[] = {"velkor"};
  EXPECT_TRUE(own_arguments(1, one).empty());
  EXPECT_TRUE(own_arguments(0, nullptr).empty());
  const char* three[] = {"velkor", "--classic", "x y"};
  EXPECT_EQ(own_arguments(3, three), (Strings{"--classic", "x y"}));
}

TEST(QuoteWindowsArgument, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {Case{"--classic", "--classic"}, Case{R"(C:\a\b)", R"(C:\a\b)"}, Case{"", R"("")"},
                        Case{"a b", R"("a b")"}, Case{R"(C:\my dir\x)", R"("C:\my dir\x")"},
                        Case{R"(say "hi")", R"("say \"hi\"")"}, Case{R"(a\"b)", R"("a\\\"b")"},
                        Case{R"(dir with\)", R"("dir with\\")"}, Case{"tab\there", "\"tab\there\""},
                        Case{"v\vt", "\"v\vt\""}, Case{"cr\ronly", "cr\ronly"}, Case{"ff\fonly", "ff\fonly"}}) {
    EXPECT_EQ(quote_windows_argument(c.in), c.out) << c.in;
  }
  EXPECT_EQ(windows_command_line(R"(C:\a "b"\v.exe)", Strings{"--x", "a b", ""}),
            R"("C:\a "b"\v.exe" --x "a b" "")");
}

TEST(RestartSelf, NewRunKeepsProcessIdAndGetsNoOpenFiles) {
  const auto r = testing::run(testing::shell_quote(VLK_PLATFORM_PROBE) + " restart first 2>&1");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  ASSERT_TRUE(testing::matches_pattern(
      r.out, "pid={n} args=[first]\npid={n} args=[again][{n}][x y][\xC3\xA9]\ninherited=no\n"))
      << r.out;
  // Both runs print the same process id.
  const std::size_t second = r.out.find("\npid=");
  EXPECT_EQ(std::stol(r.out.substr(4)), std::stol(r.out.substr(second + 5))) << r.out;
}

TEST(RestartSelf, ForeignAppImageIgnored) {
  // An APPIMAGE inherited from another packaged program: without APPDIR around this program, or
  // with an APPDIR that does not hold it, the program restarts itself.
  for (const std::string env : {"APPIMAGE=/bin/true", "APPIMAGE=/bin/true APPDIR=/usr/lib", "APPIMAGE= "}) {
    const auto r = testing::run("env " + env + " " + testing::shell_quote(VLK_PLATFORM_PROBE) + " restart 2>&1");
    EXPECT_EQ(r.exit_code, 0) << env << "\n" << r.out;
    EXPECT_NE(r.out.find("inherited=no"), std::string::npos) << env << "\n" << r.out;
  }
}

TEST(RestartSelf, AppImageOfThisPackageUsedAndFailureReported) {
  // Inside the package (APPDIR holds /proc/self/exe) APPIMAGE names what to start; a missing
  // file is no regular executable, so this process's own file is started instead.
  const testing::ChildResult child = testing::run_in_child([] {
    ::setenv("APPDIR", "/", 1);
    ::setenv("APPIMAGE", "/nonexistent/Velkor.AppImage", 1);
    std::string error;
    if (detail::own_executable(error) == "/nonexistent/Velkor.AppImage") std::exit(10);
    ::setenv("APPIMAGE", "/bin/true", 1);
    if (detail::own_executable(error) != "/bin/true") std::exit(11);
    std::exit(0);
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_code, 0) << child.err;
}

TEST(RestartSelf, UnstartableExecutableReportsError) {
  const testing::ChildResult child = testing::run_in_child([] {
    ::setenv("APPDIR", "/", 1);
    // std::exit runs no destructors of this frame, so the folder is gone before it is called.
    int code = 0;
    {
      const testing::TempDir dir;
      const auto fake = dir.write("Fake.AppImage", std::string_view("#!/nonexistent/interpreter\n"));
      std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
      ::setenv("APPIMAGE", fake.c_str(), 1);
      std::string error;
      if (restart_self(Strings{"x"}, &error)) {
        code = 10;
      } else if (error != "cannot start " + fake.string() + ": No such file or directory") {
        std::fprintf(stderr, "%s\n", error.c_str());
        code = 11;
      }
    }
    std::exit(code);
  });
  EXPECT_TRUE(child.exited);
  EXPECT_EQ(child.exit_code, 0) << child.err;
}

}  // namespace
}  // namespace vlk::platform
