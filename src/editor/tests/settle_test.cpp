// Opening a folder in the editor reads a save into it that was killed while its files took their
// names as finished, and one killed earlier as the old set, so that the map opens as one whole
// set; the open changes nothing in the folder.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/editor/document.hpp>
#include <vlk/editor/export.hpp>
#include <vlk/editor/validate.hpp>
#include <vlk/save/folder_write.hpp>
#include <vlk/sim/rule_options.hpp>
#include <vlk/testing/support.hpp>

#include "editor_kit.hpp"
#include "files/internal.hpp"

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using testkit::game_tables;

// The stamp of a writer that is gone: this process's start and boot with the id of a child that
// has ended and been reaped.
std::string dead_writer() {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  ::waitpid(pid, nullptr, 0);
  files::ProcessStamp stamp = files::this_process();
  stamp.pid = pid;
  return stamp.text();
}

// The hidden files a killed save left: its files of the second map under temporary names, with or
// without the plan that lets them take their names.
void lay_killed_save(const fs::path& folder, const fs::path& second, bool planned) {
  const std::string stamp = dead_writer();
  std::string plan = "velkor files 1\n";
  for (std::size_t i = 0; i < save::kMapFileCount; ++i) {
    const std::string name(save::kSpecs[i].name);
    const std::string temp = ".velkor-" + stamp + "-" + std::to_string(i) + ".part";
    // Those before the fifth had taken their names when the save was killed.
    if (i < 5) {
      fs::copy_file(second / name, folder / name, fs::copy_options::overwrite_existing);
    } else {
      fs::copy_file(second / name, folder / temp);
    }
    plan += "put\t" + temp + "\t" + name + "\n";
  }
  if (planned) testing::write_file(folder / (".velkor-" + stamp + "-99.plan"), {plan.begin(), plan.end()});
}

TEST(DocumentOpen, ReadsASaveKilledWhileItsFilesTookTheirNamesAsFinishedAndChangesNothing) {
  for (const bool planned : {true, false}) {
    SCOPED_TRACE(planned ? "killed after its plan" : "killed before its plan");
    testing::TempDir dir;
    const std::unique_ptr<Document> first = Document::create_blank(game_tables(), 1, "FIRST");
    const std::unique_ptr<Document> second = Document::create_blank(game_tables(), 2, "SECOND");
    ASSERT_TRUE(first->save(dir / "map").ok());
    ASSERT_TRUE(second->save(dir / "second").ok());
    const std::map<std::string, std::string> old_set = testing::tree(dir / "map");
    dir.write("map/notes.txt", "mine");
    if (planned) {
      lay_killed_save(dir / "map", dir / "second", true);
    } else {
      // Killed while its files were written: nothing had taken its name.
      const std::string stamp = dead_writer();
      dir.write("map/.velkor-" + stamp + "-0.part", "half of a file");
    }
    const std::map<std::string, std::string> stopped = testing::tree(dir / "map");
    save::IoReport report;
    const std::unique_ptr<Document> opened = Document::open(dir / "map", game_tables(), report);
    EXPECT_EQ(opened->av().scenario(), planned ? 2u : 1u);
    EXPECT_EQ(testing::tree(dir / "map"), stopped) << "the open changed the folder";
    // The next write into the folder leaves one whole set and nothing beside it.
    save::IoReport written;
    ASSERT_TRUE(save::write_into_folder(opened->written_set(), dir / "map", save::WriteKind::map_folder, written))
        << written.summary();
    const std::map<std::string, std::string> now = testing::tree(dir / "map");
    EXPECT_EQ(now.at("notes.txt"), "mine");
    for (const auto& [path, text] : now) EXPECT_FALSE(path.starts_with(".velkor-")) << path;
    save::IoReport again;
    EXPECT_EQ(Document::open(dir / "map", game_tables(), again)->av().scenario(), planned ? 2u : 1u);
  }
}

}  // namespace
}  // namespace vlk::editor

namespace vlk::editor {
namespace {

// A map export killed at every step over an earlier export: the next export with overwrite
// finishes or drops what the killed one left before its guard looks, so it is never refused as a
// map the editor did not write; the folder rules and a reader then see one whole set.
TEST(ExportMap, KilledAtEveryStepNeverKeepsTheNextExportFromTheFolder) {
  const std::unique_ptr<Document> first = Document::create_blank(game_tables(), 1, "FIRST");
  const std::unique_ptr<Document> second = Document::create_blank(game_tables(), 2, "SECOND");
  ExportOptions overwrite;
  overwrite.overwrite = true;
  static int at = 0;
  static int seen = 0;
  for (at = 0;; ++at) {
    SCOPED_TRACE("kill at step " + std::to_string(at));
    testing::TempDir dir;
    const fs::path folder = dir / "MAP01";
    ASSERT_TRUE(export_map(*first, folder, ExportOptions{}).ok);
    dir.write("MAP01/notes.txt", "mine");
    const testing::ChildResult child = testing::run_in_child([&] {
      seen = 0;
      files::detail::entries_hook = [](std::string_view) {
        if (seen++ == at) ::kill(::getpid(), SIGKILL);
        return 0;
      };
      (void)export_map(*second, folder, overwrite);
    });
    if (child.exited) break;
    ASSERT_EQ(child.signal, SIGKILL) << child.err;
    // A reader sees one whole map: the first or the second.
    save::IoReport report;
    const save::SaveSet read = save::SaveSet::read(folder, save::SetKind::detect, report);
    EXPECT_TRUE(read.av().scenario() == 1u || read.av().scenario() == 2u);
    EXPECT_EQ(count_severity(validate_folder(folder), Severity::error), 0u);
    const ExportResult next = export_map(*first, folder, overwrite);
    EXPECT_TRUE(next.ok) << next.message;
    EXPECT_EQ(testing::read_text(folder / "notes.txt"), "mine");
    for (const auto& [path, bytes] : testing::tree(folder)) EXPECT_FALSE(path.starts_with(".velkor-")) << path;
  }
  EXPECT_GT(at, 10) << "the export has fewer steps than it should";
}

// Two of the editor's writers into one folder at once, the first held between its first file and
// its renames: the second's guard and removals look at what the first left, so the folder holds
// one whole set of the second's kind and nothing of the first's other kind.
TEST(ExportMap, WritersOfEachPairOfKindsAtOnceLeaveOneWholeSet) {
  const std::unique_ptr<Document> doc = Document::create_blank(game_tables(), 2, "PAIRS");
  ExportOptions overwrite;
  overwrite.overwrite = true;
  struct Writer {
    const char* name;
    bool save;  // writes a save
    std::function<bool(const fs::path&)> write;
  };
  const std::vector<Writer> writers = {
      {"map export", false, [&](const fs::path& f) { return export_map(*doc, f, overwrite).ok; }},
      {"save export", true,
       [&](const fs::path& f) { return export_scenario_save(*doc, f, overwrite, sim::RuleOptions{}).ok; }},
      {"the editor's Save", false, [&](const fs::path& f) { return doc->save(f).ok(); }},
      {"save to-save", true,
       [&](const fs::path& f) {
         save::IoReport report;
         save::SaveSet set = doc->written_set();
         set.set_save(true);
         return save::write_into_folder(set, f, save::WriteKind::save_folder, report);
       }},
  };
  for (const Writer& first : writers) {
    for (const Writer& second : writers) {
      SCOPED_TRACE(std::string(first.name) + ", then " + second.name);
      testing::TempDir dir;
      const fs::path folder = dir / "MAP02";
      fs::create_directories(folder);
      dir.write("MAP02/notes.txt", "mine");
      std::fflush(nullptr);
      const pid_t held = ::fork();
      ASSERT_GE(held, 0);
      if (held == 0) {
        files::detail::entries_hook = files::detail::stop_before_first_place;
        std::_Exit(first.write(folder) ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(held, &status, WUNTRACED), held);
      ASSERT_TRUE(WIFSTOPPED(status));
      const pid_t next = ::fork();
      ASSERT_GE(next, 0);
      if (next == 0) std::_Exit(second.write(folder) ? 0 : 1);
      ::kill(held, SIGCONT);
      for (const pid_t pid : {held, next}) {
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
      }
      const std::map<std::string, std::string> after = testing::tree(folder);
      for (const char* name : {"CI.DAT", "CE.DAT", "CJ.DAT", "SAV"})
        EXPECT_EQ(after.contains(name), second.save) << name;
      EXPECT_FALSE(second.save && after.contains("MAP"));
      EXPECT_EQ(after.at("notes.txt"), "mine");
      for (const auto& [path, bytes] : after) EXPECT_FALSE(path.starts_with(".velkor-")) << path;
      save::IoReport report;
      EXPECT_EQ(save::SaveSet::read(folder, save::SetKind::detect, report).is_save(), second.save);
    }
  }
}

}  // namespace
}  // namespace vlk::editor
