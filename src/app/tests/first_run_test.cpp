/*
 * Tests the texts that describe an import result and the job that runs an import on a worker
 * thread. The text tests feed hand-built results and a small edition database to describe_import
 * and compare whole outcomes, so they import nothing. Most job tests build a synthetic CD image in
 * a temporary folder and import it for real. There the worker calls back into the test through the
 * options while the test thread polls, cancels or destroys the job. Whatever those callbacks
 * capture has to be declared before the job, so that it outlives the worker.
 */
#include <vlk/app/first_run.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <vlk/content/fixtures.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

namespace vlk::app {
namespace {

namespace fs = std::filesystem;
using content::ImportResult;
using content::ImportStatus;
using vlk::testing::LogCapture;
using vlk::testing::TempDir;

// Sets four fields; everything else about the edition keeps its default.
content::Edition edition(std::string id, std::string name, std::string medium, bool exe_only) {
  content::Edition e;
  e.id = std::move(id);
  e.name = std::move(name);
  e.medium = std::move(medium);
  e.exe_only = exe_only;
  return e;
}

// One ordinary edition, one program-only edition and one without a name. The order of adding
// matters, because the list of supported editions is expected in the same order.
content::EditionDb test_db() {
  content::EditionDb db;
  db.add(edition("de-cd", "German CD", "cd", false));
  db.add(edition("xx-exe", "Program only", "floppy", true));
  db.add(edition("en-floppy", "", "floppy", false));
  return db;
}

// Expected in each successful English case below, after the map count and before any music line.
// The adjacent literals join into one line of text.
const std::string kPlayNote =
    "Note: Velkor cannot play with this edition alone yet; it also needs the German CD, the US CD (Meridan) or the "
    "English floppy edition (their program file holds the game's tables). The maps of this edition are then offered "
    "too.";

// Whole line lists are compared, so a missing, additional or reordered line fails the case as much
// as a wrong word does.
TEST(ImportOutcomeText, DescribeTable) {
  const content::EditionDb db = test_db();
  struct Case {
    std::string name;
    ImportResult result;
    bool cancelled;
    Language language;
    bool ok;
    std::string headline;
    std::vector<std::string> lines;
  };
  // A default-constructed result already counts as a success with no maps. Several results below
  // start as copies of it and change only what their case is about.
  ImportResult empty_ok;
  ImportResult full_ok;
  // The list with three empty elements stands for three music tracks and 120 is the file count,
  // giving "120 files, 3 music tracks". The next edition has no name, so its line falls back to
  // the id en-floppy.
  full_ok.editions.push_back({"de-cd", "German CD", {}, 120, 0, 0, 0, 0, {{}, {}, {}}, 0});
  full_ok.editions.push_back({"en-floppy", "", {}, 7, 0, 0, 0, 0, {}, 0});
  // Three entries but "Maps: 2": the second names de-cd/MAP01 as the map it duplicates, and
  // duplicates are not counted.
  full_ok.maps = {{"de-cd", "MAP01", "A", ""}, {"en-floppy", "MAP01", "A", "de-cd/MAP01"}, {"de-cd", "MAP02", "B", ""}};
  full_ok.music = "cd-audio:x";
  full_ok.warnings = {"one", "two"};
  ImportResult opl = empty_ok;
  opl.music = "opl:";
  // The music kind is recognised with its colon. "opl:" gives a music line even with nothing after
  // it, while "cd-audio" without the colon gives none.
  ImportResult no_colon = empty_ok;
  no_colon.music = "cd-audio";
  // Cancelling has no status of its own: the result says failed, and the separate flag passed to
  // describe_import turns the headline into "Import cancelled". The flag does not override a
  // success, as "ok though cancelled" shows.
  ImportResult cancelled = empty_ok;
  cancelled.status = ImportStatus::failed;
  cancelled.message = "import cancelled by the player";
  cancelled.sources.push_back({"/cd.iso", "iso", "", false, false, 0, 0, 0, "the report"});
  ImportResult invalid;
  invalid.status = ImportStatus::invalid_arguments;
  invalid.message = "no source given";
  ImportResult failed;
  failed.status = ImportStatus::failed;
  failed.message = "disk full";
  ImportResult no_sources;
  no_sources.status = ImportStatus::source_problem;
  no_sources.message = "nothing to read";
  ImportResult problems;
  problems.status = ImportStatus::source_problem;
  // The sources cover four shapes: not recognised, program-only, known but incomplete, and an id
  // the database lacks. Of the three counts the second is missing files and the third different
  // ones, so 3, 2, 1 reads "2 missing, 1 different". The unknown edition is shown by its id.
  problems.sources = {{"/a", "", "", false, false, 0, 0, 0, ""},
                      {"/b", "folder", "xx-exe", true, true, 0, 0, 0, ""},
                      {"/c", "folder", "de-cd", true, true, 3, 2, 1, ""},
                      {"/d", "folder", "zz-unknown", false, false, 0, 4, 0, ""}};
  // Keeps only the program-only source, to show that such a source does not bring up the hint
  // about adding the CD.
  ImportResult exe_only_cd = problems;
  exe_only_cd.sources = {{"/b", "folder", "xx-exe", true, true, 0, 0, 0, ""}};

  // The two spaces before (en-floppy) are intended: unlike the per-edition lines, this list prints
  // the empty name as it is and puts the id behind it.
  const std::string supported = "Supported editions: German CD (de-cd),  (en-floppy)";
  const std::vector<Case> cases{
      {"empty ok", empty_ok, false, Language::en, true, "Import complete", {"Maps: 0", kPlayNote}},
      {"ok with editions",
       full_ok,
       false,
       Language::en,
       true,
       "Import complete",
       {"German CD: 120 files, 3 music tracks (FLAC)", "en-floppy: 7 files, 0 music tracks (FLAC)", "Maps: 2", kPlayNote,
        "Music: CD audio", "Note: one", "Note: two"}},
      {"ok in German", empty_ok, false, Language::de, true, "Import abgeschlossen",
       {"Karten: 0",
        "Hinweis: Mit dieser Ausgabe allein kann Velkor noch nicht spielen; es braucht zusätzlich die deutsche CD, die "
        "US-CD (Meridan) oder die englische Diskettenausgabe (ihr Programm enthält die Tabellen des Spiels). Ihre Karten "
        "werden dann ebenfalls angeboten."}},
      {"synthesizer music", opl, false, Language::en, true, "Import complete",
       {"Maps: 0", kPlayNote, "Music: synthesizer music of the floppy edition"}},
      {"cd-audio without colon", no_colon, false, Language::en, true, "Import complete", {"Maps: 0", kPlayNote}},
      {"ok though cancelled", empty_ok, true, Language::en, true, "Import complete", {"Maps: 0", kPlayNote}},
      {"cancelled", cancelled, true, Language::en, false, "Import cancelled",
       {"Files that were already verified are kept; the next import continues from there."}},
      {"invalid", invalid, false, Language::en, false, "The import could not start", {"no source given"}},
      {"failed", failed, false, Language::de, false, "Der Import ist fehlgeschlagen",
       {"disk full", "Bitte freien Speicherplatz und die Lesbarkeit der Quelle prüfen; Einzelheiten stehen im Log."}},
      {"source problem without sources", no_sources, false, Language::en, false, "This source cannot be imported",
       {"nothing to read", supported}},
      {"source problems",
       problems,
       false,
       Language::en,
       false,
       "This source cannot be imported",
       {"/a: not a supported edition of the game (or not readable)",
        "/b: Program only - recognised, but its file list is not recorded yet, so it cannot be imported yet",
        "/c: German CD (2 missing, 1 different)", "/d: zz-unknown (4 missing, 0 different)",
        "An installed game lacks the maps, videos and music of the CD: add the CD or its image as another source.",
        supported}},
      {"exe-only never gives the CD hint", exe_only_cd, false, Language::en, false, "This source cannot be imported",
       {"/b: Program only - recognised, but its file list is not recorded yet, so it cannot be imported yet",
        supported}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ImportOutcome outcome = describe_import(c.result, db, c.cancelled, c.language);
    EXPECT_EQ(outcome.ok, c.ok);
    EXPECT_EQ(outcome.headline, c.headline);
    EXPECT_EQ(outcome.lines, c.lines);
  }
  // The details carry each source's own report, then the status and message as a last line.
  const ImportOutcome details = describe_import(cancelled, db, true, Language::en);
  EXPECT_EQ(details.details, (std::vector<std::string>{"the report", "failed: import cancelled by the player"}));
  // These sources have empty reports, so the path alone stands for each, and with no message set
  // there is no status line at the end.
  const ImportOutcome source_names = describe_import(problems, db, false, Language::en);
  EXPECT_EQ(source_names.details, (std::vector<std::string>{"/a", "/b", "/c", "/d"}));

  // Only program-only editions: no empty list of supported editions, but the plain fact and where
  // to read on.
  content::EditionDb only_exe;
  only_exe.add(edition("xx-exe", "Program only", "floppy", true));
  EXPECT_TRUE(importable_editions(only_exe).empty());
  EXPECT_EQ(describe_import(no_sources, only_exe, false, Language::en).lines.back(),
            "No edition is recorded in this build yet, so no copy can be imported yet. docs/installer.md tells how "
            "editions are recorded.");
  EXPECT_EQ(describe_import(no_sources, only_exe, false, Language::de).lines.back(),
            "Dieses Programm kennt noch keine Ausgabe mit erfasster Dateiliste, daher kann es noch keine Ausgabe "
            "importieren. Wie Ausgaben erfasst werden, steht in docs/installer.md.");
  // An empty database must read the same as one that holds only program-only editions. The
  // sentence is the last line, because the result's own message comes before it.
  EXPECT_EQ(describe_import(no_sources, content::EditionDb{}, false, Language::en).lines.back(),
            describe_import(no_sources, only_exe, false, Language::en).lines.back());
  EXPECT_EQ(importable_editions(db), (std::vector<std::string>{"German CD (de-cd)", " (en-floppy)"}));
}

// Stage names are matched exactly: "Copy" is not "copy" and gets the general text, as does a stage
// without a text of its own such as "hash". The empty name is the state before the first progress
// report.
TEST(ImportOutcomeText, StageTexts) {
  EXPECT_EQ(import_stage_text("", Language::en), "Starting the import");
  EXPECT_EQ(import_stage_text("", Language::de), "Import wird gestartet");
  EXPECT_EQ(import_stage_text("copy", Language::en), "Copying and verifying files");
  EXPECT_EQ(import_stage_text("copy", Language::de), "Dateien werden kopiert und geprüft");
  EXPECT_EQ(import_stage_text("audio", Language::en), "Converting the CD music to FLAC");
  EXPECT_EQ(import_stage_text("audio", Language::de), "CD-Musik wird nach FLAC umgewandelt");
  EXPECT_EQ(import_stage_text("Copy", Language::en), "Identifying and checking the source");
  EXPECT_EQ(import_stage_text("hash", Language::de), "Quelle wird erkannt und geprüft");
}

// Imported data means a regular file import.json beside a folder editions. Each negative case
// breaks one of these conditions; the content of import.json is not looked at closely, since "{}"
// is enough.
TEST(ImportOutcomeText, HasImportedData) {
  TempDir dir;
  EXPECT_FALSE(has_imported_data(""));
  EXPECT_FALSE(has_imported_data(dir / "missing"));
  dir.write("a/import.json", "{}");
  EXPECT_FALSE(has_imported_data(dir / "a"));  // no editions folder
  fs::create_directories(dir / "a" / "editions");
  EXPECT_TRUE(has_imported_data(dir / "a"));
  fs::create_directories(dir / "b" / "import.json");
  fs::create_directories(dir / "b" / "editions");
  EXPECT_FALSE(has_imported_data(dir / "b"));  // import.json is a folder
  dir.write("c/import.json", "{}");
  dir.write("c/editions", "a file");
  EXPECT_FALSE(has_imported_data(dir / "c"));
}

// Waits for the job to finish (hang guard 120 s).
void wait_for(const ImportJob& job) {
  // The steady clock keeps the limit right even if the system time is changed during the wait.
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (!job.finished() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // ASSERT_TRUE leaves only this helper, not the test that called it. After a timeout the failure
  // is recorded and the caller continues.
  ASSERT_TRUE(job.finished());
}

// The member order matters: cd is built inside dir, so dir has to be initialised first. An object
// of this type must also outlive any job that reads its image.
struct SyntheticSource {
  TempDir dir;
  content::fixtures::SyntheticCd cd = content::fixtures::make_synthetic_cd(dir / "kit");
  content::EditionDb db() const {
    content::EditionDb db;
    db.add(cd.edition);
    return db;
  }
  content::ImportOptions options(const std::string& target) const {
    content::ImportOptions o;
    o.sources = {cd.iso};
    o.target = dir / target;
    // Without audio there is no music conversion stage, so a finished import can be expected to
    // end in the stage "copy".
    o.audio = false;
    return o;
  }
};

TEST(ImportJob, ImportsTheSyntheticIsoWithProgress) {
  vlk::testing::require_tools({"xorriso", "sox"});
  const SyntheticSource source;
  content::ImportOptions options = source.options("data");
  bool callers_progress = false;
  // This callback is set only to show that the job puts its own in its place; the flag must still
  // be false at the end.
  options.progress = [&](std::string_view, std::string_view, std::uint64_t, std::uint64_t) { callers_progress = true; };
  ImportJob job(std::move(options), source.db());
  // Polling meanwhile never waits on the import.
  std::vector<std::string> stages;
  while (!job.finished()) {
    const ImportProgress p = job.progress();
    if (stages.empty() || stages.back() != p.stage) stages.push_back(p.stage);
    // Both numbers come from one progress() call. Two calls could mix two different reports while
    // the worker is running. A total of 0 is allowed for the time before a total is known.
    EXPECT_TRUE(p.total == 0 || p.done <= p.total);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(callers_progress);  // replaced by the job's own
  EXPECT_EQ(job.result().status, ImportStatus::ok) << job.result().message;
  EXPECT_FALSE(job.cancelled());
  EXPECT_TRUE(has_imported_data(source.dir / "data"));
  EXPECT_EQ(job.progress().stage, "copy");
  EXPECT_EQ(job.progress().done, job.progress().total);
  const ImportOutcome outcome = describe_import(job.result(), source.db(), job.cancelled(), Language::en);
  EXPECT_TRUE(outcome.ok);
  std::size_t maps = 0;
  // Counts as the outcome text does, leaving out duplicates. The text is expected at index 1
  // because the line of the single imported edition comes first.
  for (const content::MapEntry& map : job.result().maps) maps += map.duplicate_of.empty() ? 1u : 0u;
  EXPECT_GT(maps, 0u);
  EXPECT_EQ(outcome.lines.at(1), "Maps: " + std::to_string(maps));
}

// A handshake fixes the moment of the cancel. Without it the small import could be over before
// cancel() is called, and the test would pass or fail by timing.
TEST(ImportJob, CancelStopsTheImportAtItsNextReport) {
  vlk::testing::require_tools({"xorriso", "sox"});
  const SyntheticSource source;
  content::ImportOptions options = source.options("data");
  std::mutex mutex;
  std::condition_variable changed;
  bool identified = false;
  bool cancelled = false;
  // The worker waits after identifying its source until the test has asked it to stop.
  options.event = [&](const std::string& event) {
    // The quotes belong to the search, so a longer word that merely contains source does not
    // match. Other events pass without waiting.
    if (event.find("\"source\"") == std::string::npos) return;
    std::unique_lock lock(mutex);
    identified = true;
    changed.notify_all();
    // Waiting releases the mutex, so the test thread can take it and set the flag. The predicate
    // covers spurious wake-ups, and the time limit keeps a failing run from hanging.
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return cancelled; });
  };
  const LogCapture log;
  ImportJob job(std::move(options), source.db());
  {
    // The lock is held from here until after cancel(), so the worker cannot leave its wait before
    // the request is made. This relies on cancel() returning without waiting for the worker, which
    // needs this mutex to go on.
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return identified; });
    EXPECT_FALSE(job.cancelled());
    job.cancel();
    cancelled = true;
    changed.notify_all();
  }
  wait_for(job);
  EXPECT_TRUE(job.cancelled());
  EXPECT_EQ(job.result().status, ImportStatus::failed);
  EXPECT_EQ(job.result().message, "import cancelled by the player");
  const ImportOutcome outcome = describe_import(job.result(), source.db(), true, Language::en);
  EXPECT_EQ(outcome.headline, "Import cancelled");
  EXPECT_EQ(outcome.lines.size(), 1u);
  EXPECT_EQ(outcome.details.back(), "failed: import cancelled by the player");
  // The job's own line (the importer's lines say "import failed: ...").
  EXPECT_EQ(log.count("): import cancelled by the player"), 1u);
  // A cancelled import may leave verified files behind, but the target must not pass for a
  // complete import.
  EXPECT_FALSE(has_imported_data(source.dir / "data"));
}

TEST(ImportJob, DestroyingARunningJobWaitsForTheWorker) {
  vlk::testing::require_tools({"xorriso", "sox"});
  const SyntheticSource source;
  content::ImportOptions options = source.options("data");
  // Atomic because the worker sets it while the test thread owns the job. The "result" event is
  // expected even from an import that was cancelled.
  std::atomic<bool> result_sent{false};
  options.event = [&](const std::string& event) {
    if (event.find("\"result\"") != std::string::npos) result_sent = true;
  };
  const LogCapture log;
  { const ImportJob job(std::move(options), source.db()); }
  EXPECT_TRUE(result_sent.load());  // the worker ran to its end before the job was gone
  // The test never calls cancel() itself, so this line shows that destroying the job also asks the
  // import to stop instead of letting it run to completion.
  EXPECT_EQ(log.count("): import cancelled by the player"), 1u);
}

// Default options name no source, so the import is refused before any work. The progress then
// keeps its starting values, an empty stage and a total of 0.
TEST(ImportJob, RefusedArgumentsFinishWithoutAReport) {
  ImportJob job(content::ImportOptions{}, test_db());
  wait_for(job);
  EXPECT_EQ(job.result().status, ImportStatus::invalid_arguments);
  EXPECT_EQ(job.progress().stage, "");
  EXPECT_EQ(job.progress().total, 0u);
}

}  // namespace
}  // namespace vlk::app
