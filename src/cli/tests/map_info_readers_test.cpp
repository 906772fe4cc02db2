// `map info` over every state a writer can leave a map folder in, writable and read-only: the
// program prints the old map or the new one, or refuses with one line, and changes nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/save/folder_write.hpp>
#include <vlk/testing/as_user.hpp>
#include <vlk/testing/support.hpp>

#include "cli_run.hpp"
#include "files/internal.hpp"

namespace {

namespace fs = std::filesystem;
namespace files = vlk::files;
namespace save = vlk::save;
using vlk::testing::TempDir;

save::SaveSet map_named(unsigned profile, std::string_view name) {
  return vlk::editor::Document::create_blank(vlk::editor::Tables{}, profile, name)->written_set();
}

bool write_map(const save::SaveSet& set, const fs::path& folder) {
  save::IoReport report;
  return save::write_into_folder(set, folder, save::WriteKind::map_folder, report);
}

// What `map info` prints of each whole map, without the first line's folder.
std::vector<std::string> whole_outputs;

std::string without_folder(const std::string& out, const fs::path& folder) {
  return out.starts_with(folder.string()) ? out.substr(folder.string().size()) : out;
}

// `map info` as this user, or as the folder's owner with the folder read-only: the output and
// whether the folder stayed as it was.
void check_map_info(const fs::path& folder, const std::string& state, bool read_only) {
  SCOPED_TRACE(state + (read_only ? ", read-only" : ", writable"));
  const std::map<std::string, std::string> before = vlk::testing::tree(folder);
  const auto run = [&] {
    const vlk_cli_test::CliRun info = vlk_cli_test::run_cli({"map", "info", folder.string()}, folder.parent_path());
    if (info.exit_code == 0) {
      const std::string printed = without_folder(info.out, folder);
      EXPECT_TRUE(printed == whole_outputs.at(0) || printed == whole_outputs.at(1)) << "a mix: " << info.out;
    } else {
      // One line names the refusal; the folder is named once in it.
      const std::string& err = info.err;
      EXPECT_NE(err.find(".plan"), std::string::npos) << err;
      const std::size_t at = err.find(folder.string());
      ASSERT_NE(at, std::string::npos) << err;
      const std::string line = err.substr(at, err.find('\n', at) - at);
      EXPECT_EQ(line.find(folder.string(), 1), std::string::npos) << line;
    }
  };
  if (read_only) {
    vlk::testing::give_to_ordinary_user(folder.parent_path());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    vlk::testing::as_ordinary_user(run);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  } else {
    run();
  }
  EXPECT_EQ(vlk::testing::tree(folder), before) << "map info changed the folder";
}

TEST(MapInfoCommand, EveryStateOfAFolderPrintsOneWholeMapOrOneLineAndChangesNothing) {
  const save::SaveSet old_map = map_named(1, "OLD");
  save::SaveSet new_map = map_named(2, "NEW");
  // The new map's cells differ from the old one's, so that a mix of the two prints neither.
  std::vector<std::uint8_t>& cells = new_map.file(save::SaveFile::mb);
  for (std::size_t i = 0; i < 4096; ++i) cells[i] = static_cast<std::uint8_t>(i % 7 + 1);
  {
    const TempDir tmp;
    for (const save::SaveSet* set : {&old_map, static_cast<const save::SaveSet*>(&new_map)}) {
      ASSERT_TRUE(write_map(*set, tmp / "MAP01"));
      const vlk_cli_test::CliRun info = vlk_cli_test::run_cli({"map", "info", (tmp / "MAP01").string()}, tmp.path());
      ASSERT_EQ(info.exit_code, 0) << info.err;
      whole_outputs.push_back(without_folder(info.out, tmp / "MAP01"));
    }
    ASSERT_NE(whole_outputs[0].substr(whole_outputs[0].find('\n')), whole_outputs[1].substr(whole_outputs[1].find('\n')))
        << "the maps' cells do not differ";
  }
  for (const bool read_only : {false, true}) {
    {
      const TempDir tmp;
      ASSERT_TRUE(write_map(old_map, tmp / "MAP01"));
      check_map_info(tmp / "MAP01", "clean", read_only);
      vlk::testing::write_file(tmp / "MAP01" / ".velkor-0123456789abcdef.plan",
                               std::vector<std::uint8_t>((1u << 20) + 1, 'x'));
      check_map_info(tmp / "MAP01", "an unreadable plan", read_only);
    }
    static int at = 0;
    static int seen = 0;
    int killed = 0;
    for (at = 0;; ++at) {
      const TempDir tmp;
      const fs::path folder = tmp / "MAP01";
      ASSERT_TRUE(write_map(old_map, folder));
      const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
        seen = 0;
        files::detail::entries_hook = [](std::string_view) {
          if (seen++ == at) ::kill(::getpid(), SIGKILL);
          return 0;
        };
        (void)write_map(new_map, folder);
      });
      if (child.exited) break;
      ASSERT_EQ(child.signal, SIGKILL) << child.err;
      ++killed;
      check_map_info(folder, "a write killed at step " + std::to_string(at), read_only);
    }
    EXPECT_GT(killed, 10);
  }
}

}  // namespace
