// The importer on the synthetic CD edition (CUE/BIN with twelve audio tracks, ISO, folder) and
// a floppy set made by mkfs.fat and mcopy: arguments, planning, copying with verification,
// FLAC tracks, resuming, faults, the lock, the data folder's summary and the probe.
#include <vlk/content/importer.hpp>

#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/content/fixtures.hpp>
#include <vlk/content/flac.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/testing/disc_tree.hpp>
#include <vlk/testing/support.hpp>
#include <vlk/testing/tools.hpp>

#include "import_record.hpp"
#include "importer_support.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vlk::content;
using vlk::testing::contains_pattern;
using vlk::testing::matches_pattern;
using vlk::testing::TempDir;

// Lists staged files left anywhere below the folder; tests expect an empty list after a run,
// whether it succeeded or failed.
std::vector<std::string> parts_below(const fs::path& dir) {
  std::vector<std::string> found;
  std::error_code ec;
  // The error code keeps the walk from throwing. A folder that is missing or cannot be read ends
  // the loop, so an empty result alone does not prove that the folder exists.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    // An earlier release's "<name>.part" and the file layer's hidden staged files.
    const std::string name = it->path().filename().string();
    if (it->path().extension() == ".part" || name.starts_with(".")) found.push_back(it->path().string());
  }
  return found;
}

// The text of a string member of a compact JSON event ("?" when it has none).
std::string member(const std::string& event, std::string_view key) {
  // The search text includes the opening quote of the value, so a number such as "seconds":3 is
  // not found, nor is a member with a space after the colon. The first match in the event wins.
  const std::string open = "\"" + std::string(key) + "\":\"";
  const std::size_t at = event.find(open);
  if (at == std::string::npos) return "?";
  const std::size_t from = at + open.size();
  // The value runs to the next quote and is not unescaped, which suits the plain types and paths
  // read here.
  return event.substr(from, event.find('"', from) - from);
}

std::string type_of(const std::string& event) { return member(event, "type"); }

// Events and progress calls of one run.
struct Recorder {
  // Kept in the order in which the callbacks were called, since several tests compare that order.
  std::vector<std::string> events;
  // Stage, item, amount done and total, in the order of the callback's arguments.
  std::vector<std::tuple<std::string, std::string, std::uint64_t, std::uint64_t>> progress;
  // Both callbacks hold a pointer to this recorder, so it must outlive the run and stay where it
  // is.
  void attach(ImportOptions& o) {
    o.event = [this](const std::string& e) { events.push_back(e); };
    o.progress = [this](std::string_view stage, std::string_view item, std::uint64_t done, std::uint64_t total) {
      // The views are copied into strings because they need not stay valid after the callback
      // returns.
      progress.emplace_back(std::string(stage), std::string(item), done, total);
    };
  }
  // Folds a run of "file" events into one entry and keeps every other repeat: file, file, audio,
  // audio becomes file, audio, audio.
  std::vector<std::string> types() const {
    std::vector<std::string> t;
    for (const std::string& e : events) {
      if (t.empty() || t.back() != type_of(e) || type_of(e) != "file") t.push_back(type_of(e));
    }
    return t;
  }
};

// Shares one set of generated sources among all tests of the suite, because building the disc
// images with external tools is slow. The shared files and the database are only read: a test that
// has to change a source copies it into its own TempDir first, and one that needs another edition
// uses its own database.
class Importer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Comes first, because the fixtures below are made with these programs.
    vlk::testing::require_tools({"xorriso", "sox", "mkfs.fat", "mcopy"});
    dir_ = new TempDir;
    cd_ = new fixtures::SyntheticCd(fixtures::make_synthetic_cd(dir_->path()));
    floppy_ = new fixtures::FloppySet(fixtures::make_floppy_set(dir_->path()));
    // Knows the synthetic CD and the floppy set and nothing else, so any other content counts as
    // unknown.
    db_ = new EditionDb;
    db_->add(cd_->edition);
    db_->add(floppy_->edition);
  }
  // Frees in reverse order of creation; the folder goes last because the generated images lie in
  // it.
  static void TearDownTestSuite() {
    delete db_;
    delete floppy_;
    delete cd_;
    delete dir_;
  }

  static ImportOptions options(std::vector<fs::path> sources, fs::path target) {
    ImportOptions o;
    o.sources = std::move(sources);
    o.target = std::move(target);
    return o;
  }
  // Runs with default options. Tests that need force or callbacks build their options themselves
  // and call run_import.
  static ImportResult import(std::vector<fs::path> sources, fs::path target) {
    return run_import(options(std::move(sources), std::move(target)), *db_);
  }
  // Fixed to the CD edition's id; tests of other editions spell out their folder.
  static fs::path edition_dir(const fs::path& target) { return target / "editions/de-cd"; }

  static TempDir* dir_;
  static fixtures::SyntheticCd* cd_;
  static fixtures::FloppySet* floppy_;
  static EditionDb* db_;
};

TempDir* Importer::dir_ = nullptr;
fixtures::SyntheticCd* Importer::cd_ = nullptr;
fixtures::FloppySet* Importer::floppy_ = nullptr;
EditionDb* Importer::db_ = nullptr;

}  // namespace

TEST(ImportStatusText, NamesEveryStatusAndUnknownValues) {
  EXPECT_EQ(to_string(ImportStatus::ok), "ok");
  EXPECT_EQ(to_string(ImportStatus::invalid_arguments), "invalid-arguments");
  EXPECT_EQ(to_string(ImportStatus::source_problem), "source-problem");
  EXPECT_EQ(to_string(ImportStatus::failed), "failed");
  // A number that matches no status gives "?" instead of failing.
  EXPECT_EQ(to_string(static_cast<ImportStatus>(9)), "?");
}

TEST(ImportDestination, OnlyPathsStrictlyBelowTheFilesFolderAreWritten) {
  const fs::path files = "/data/editions/de-cd/files";
  struct Case {
    fs::path path;
    bool below;
  };
  // ".." is resolved before comparing, so "HD/../../imported.tsv" ends up beside the files folder
  // and is refused, while "MAP01/../MAP02/AV.DAT" stays inside. The folder itself does not count
  // as below itself. "files2" shares the leading text but not the path component, so a plain
  // string prefix check would wrongly accept it.
  for (const Case& c : {Case{files / "HD/_.EXE", true}, Case{files / "MAP01/../MAP02/AV.DAT", true},
                        Case{files / "../manifest.tsv", false}, Case{files / "HD/../../imported.tsv", false},
                        Case{files, false}, Case{files / ".", false}, Case{"/data/other/x", false},
                        Case{"/data/editions/de-cd/files2/x", false}}) {
    EXPECT_EQ(detail::lies_below(c.path, files), c.below) << c.path;
  }
}

TEST_F(Importer, ArgumentsAreCheckedBeforeAnythingIsOpened) {
  TempDir tmp;
  fs::create_directories(tmp / "src/sub");
  struct Case {
    std::vector<fs::path> sources;
    fs::path target;
    ImportStatus status;
    std::string message;
  };
  const std::string src = vlk::log::path_str(tmp / "src");
  // The order of the checks shows in the first row: source and target are both missing, and the
  // source is named. The target need not exist to be found inside a source, a target equal to a
  // source counts as inside, and the message quotes the source as it was given, trailing slash
  // included.
  const Case cases[] = {
      {{}, "", ImportStatus::invalid_arguments, "no source given"},
      {{tmp / "src"}, "", ImportStatus::invalid_arguments, "no target folder given"},
      {{tmp / "src"}, tmp / "src/sub/data", ImportStatus::invalid_arguments,
       "target '" + vlk::log::path_str(tmp / "src/sub/data") + "' lies inside source '" + src + "'"},
      {{cd_->iso, tmp / "src/"}, tmp / "src", ImportStatus::invalid_arguments,
       "target '" + vlk::log::path_str(tmp / "src") + "' lies inside source '" + vlk::log::path_str(tmp / "src/") + "'"},
      // Beside the source is fine: the empty folder is then no known edition.
      {{tmp / "src"}, tmp / "data", ImportStatus::source_problem, "source '" + src + "' is not a known edition"},
      // An image file is never a folder to lie inside.
      {{cd_->iso}, cd_->iso / "data", ImportStatus::failed, ""},
  };
  for (const Case& c : cases) {
    const ImportResult r = import(c.sources, c.target);
    EXPECT_EQ(r.status, c.status) << r.message;
    // An empty message in the table means that only the status is fixed.
    if (!c.message.empty()) {
      EXPECT_EQ(r.message, c.message);
    }
  }
  // The run into this folder got as far as examining its source, yet it must not have created the
  // target.
  EXPECT_FALSE(fs::exists(tmp / "data"));
}

TEST_F(Importer, CueBinImportCopiesVerifiesAndConvertsEverything) {
  TempDir tmp;
  ImportOptions o = options({cd_->cue}, tmp / "data");
  Recorder rec;
  rec.attach(o);
  const ImportResult r = run_import(o, *db_);
  ASSERT_EQ(r.status, ImportStatus::ok) << r.message;
  EXPECT_EQ(r.message, "imported 1 edition(s) into " + vlk::log::path_str(tmp / "data"));
  ASSERT_EQ(r.sources.size(), 1u);
  EXPECT_EQ(r.sources[0].type, "image");
  EXPECT_EQ(r.sources[0].edition, "de-cd");
  EXPECT_TRUE(r.sources[0].report.ends_with("result:  complete, can be imported\n")) << r.sources[0].report;

  const fs::path files = edition_dir(tmp / "data") / "files";
  std::size_t needed = 0;
  for (const ManifestFile& f : cd_->edition.files) {
    // Extra files belong to the edition's manifest but are not needed, so the import must leave
    // them out.
    if (f.kind == FileKind::extra) {
      EXPECT_FALSE(fs::exists(files / f.path)) << f.path;
      continue;
    }
    ++needed;
    // Compared with the manifest's digest, not with the source image, so a mistake in reading the
    // image would show too.
    EXPECT_EQ(vlk::sha256_hex(vlk::testing::read_file(files / f.path)), f.sha256) << f.path;
  }
  ASSERT_EQ(r.editions.size(), 1u);
  const EditionReport& e = r.editions[0];
  EXPECT_EQ(e.files_total, needed);
  EXPECT_EQ(e.files_copied, needed);
  EXPECT_EQ(e.files_skipped, 0u);
  // The target was empty, so nothing could be skipped and copied and total bytes must agree.
  EXPECT_EQ(e.bytes_copied, e.bytes_total);

  ASSERT_EQ(e.audio.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    const AudioTrack& ref = cd_->edition.audio[i];
    // Files are named by track number with two digits. Track 1 holds the data, so the first audio
    // file is track02.flac.
    const fs::path flac = edition_dir(tmp / "data") / "audio" / fmt::format("track{:02}.flac", ref.number);
    const std::vector<std::uint8_t> flac_bytes = vlk::testing::read_file(flac);
    const std::vector<std::uint8_t> pcm = decode_flac(flac_bytes);
    // Decoding back to samples proves that the conversion lost nothing.
    EXPECT_EQ(vlk::sha256_hex(pcm), ref.pcm_sha256) << flac;
    // Streamed into its file, the stream is the one the encoder gives in memory.
    EXPECT_EQ(flac_bytes, vlk::content::encode_flac(pcm, 8)) << flac;
    EXPECT_EQ(e.audio[i].track, ref.number);
    // An audio sector holds 2352 bytes. Widening first keeps the product out of 32-bit arithmetic.
    EXPECT_EQ(e.audio[i].pcm_bytes, std::uint64_t{ref.sectors} * 2352);
    EXPECT_EQ(e.audio[i].flac_bytes, fs::file_size(flac));
    EXPECT_TRUE(e.audio[i].matches_reference);
    EXPECT_FALSE(e.audio[i].skipped);
  }
  const detail::ImportRecord record = detail::read_record(edition_dir(tmp / "data") / "imported.tsv");
  EXPECT_TRUE(record.complete);
  EXPECT_EQ(record.files, needed);
  ASSERT_EQ(record.audio.size(), 12u);
  // The record is keyed by track number, not by position: twelve tracks starting at 2 end at 13.
  EXPECT_EQ(record.audio.at(13).pcm_sha256, cd_->edition.audio.back().pcm_sha256);
  // The manifest is stored exactly as the edition supplied it, byte for byte.
  EXPECT_EQ(vlk::testing::read_text(edition_dir(tmp / "data") / "manifest.tsv"), cd_->manifest);
  EXPECT_TRUE(parts_below(tmp / "data").empty());

  EXPECT_EQ(r.available, std::vector<std::string>{"de-cd"});
  EXPECT_EQ(r.primary, "de-cd");
  EXPECT_EQ(r.music, "cd-audio:de-cd");
  ASSERT_EQ(r.maps.size(), 10u);
  EXPECT_EQ(r.maps[0].folder, "MAP01");
  EXPECT_EQ(r.maps[0].name, "ZWEI STAEDTE");
  EXPECT_TRUE(r.warnings.empty());
  const std::string summary = vlk::testing::read_text(tmp / "data/import.json");
  EXPECT_TRUE(contains_pattern(summary, "  \"primary\": \"de-cd\",")) << summary;
  EXPECT_TRUE(contains_pattern(summary, "      \"audio_tracks\": 12,")) << summary;

  // Events: each begins with the time and its type, in the order of the work.
  for (const std::string& ev : rec.events) {
    EXPECT_TRUE(matches_pattern(ev, "{\"time\":\"{n}-{n}-{n}T{n}:{n}:{n}Z\",\"type\":\"{*}\"{*}}")) << ev;
  }
  const std::vector<std::string> order{"source", "edition_start", "file", "audio", "edition_done", "result"};
  std::vector<std::string> types = rec.types();
  // types() folds only the file events, so the remaining runs, such as one event per audio track,
  // are folded here to leave the bare order of the stages.
  types.erase(std::unique(types.begin(), types.end()), types.end());
  EXPECT_EQ(types, order);
  // The files' events follow the plan, although their checks after writing overlap.
  std::vector<std::string> file_paths, planned;
  for (const std::string& ev : rec.events) {
    if (type_of(ev) == "file") file_paths.push_back(member(ev, "path"));
  }
  for (const ManifestFile& f : cd_->edition.files) {
    if (f.kind != FileKind::extra) planned.push_back(f.path);
  }
  // Comparing whole lists catches a missing or doubled event as well as a wrong order.
  EXPECT_EQ(file_paths, planned);
  EXPECT_TRUE(contains_pattern(rec.events.back(), "{*}\"status\":\"ok\",{*}\"available\":\"de-cd\",\"primary\":\"de-cd\""
                                                  ",\"music\":\"cd-audio:de-cd\",\"maps\":{n},\"seconds\":{*}"))
      << rec.events.back();
  // Progress: identification hashes, then copy and audio end on their totals.
  std::map<std::string, std::tuple<std::string, std::string, std::uint64_t, std::uint64_t>> last;
  // Later calls overwrite earlier ones, leaving the final call of each stage.
  for (const auto& p : rec.progress) last[std::get<0>(p)] = p;
  EXPECT_TRUE(last.contains("hash"));
  // The closing call of the copy stage names no item, as it stands for the whole stage.
  EXPECT_EQ(std::get<1>(last["copy"]), "");
  EXPECT_EQ(std::get<2>(last["copy"]), e.bytes_total);
  EXPECT_EQ(std::get<2>(last["audio"]), std::get<3>(last["audio"]));
}

TEST_F(Importer, SecondRunKeepsVerifiedFilesAndForceRedoesThem) {
  TempDir tmp;
  // Two images of the same edition; the later runs get only one of them and must still recognise
  // the files already copied.
  ASSERT_EQ(import({cd_->iso, cd_->cue}, tmp / "data").status, ImportStatus::ok);
  const ImportResult again = import({cd_->cue}, tmp / "data");
  ASSERT_EQ(again.status, ImportStatus::ok) << again.message;
  const EditionReport& e = again.editions.at(0);
  // DIP.DAT, which the game rewrites, is copied afresh every time.
  EXPECT_EQ(e.files_copied, 1u);
  EXPECT_EQ(e.files_skipped, e.files_total - 1);
  for (const AudioReport& a : e.audio) EXPECT_TRUE(a.skipped) << a.track;

  // A changed byte and a wrong size are both copied again.
  const fs::path fmt_file = edition_dir(tmp / "data") / "files/HD/T6.FMT";
  std::vector<std::uint8_t> bytes = vlk::testing::read_file(fmt_file);
  // Same length, different content: only hashing the file in the target can reveal this change.
  bytes[10] ^= 1;
  vlk::testing::write_file(fmt_file, bytes);
  // Three bytes instead of the full file, which the length alone gives away.
  vlk::testing::write_file(edition_dir(tmp / "data") / "files/HD/GAME.DAT", {1, 2, 3});
  // T6.FMT, GAME.DAT and the DIP.DAT that is copied on every run make three.
  EXPECT_EQ(import({cd_->cue}, tmp / "data").editions.at(0).files_copied, 3u);

  ImportOptions o = options({cd_->cue}, tmp / "data");
  o.force = true;
  const ImportResult forced = run_import(o, *db_);
  // With force even files that would pass verification are written again.
  EXPECT_EQ(forced.editions.at(0).files_copied, forced.editions.at(0).files_total);
  for (const AudioReport& a : forced.editions.at(0).audio) EXPECT_FALSE(a.skipped) << a.track;
}

TEST_F(Importer, InterruptedAudioResumesAndADeletedTrackIsRedoneAlone) {
  TempDir tmp;
  ImportOptions o = options({cd_->cue}, tmp / "data");
  // Throwing from the progress callback stands in for a player who cancels. The import must turn
  // the exception into a failed result that carries its text, not let it escape.
  o.progress = [](std::string_view stage, std::string_view item, std::uint64_t, std::uint64_t) {
    if (stage == "audio" && item == "track 5") throw std::runtime_error("stopped by the player");
  };
  const ImportResult stopped = run_import(o, *db_);
  EXPECT_EQ(stopped.status, ImportStatus::failed);
  EXPECT_EQ(stopped.message, "stopped by the player");
  const fs::path record_path = edition_dir(tmp / "data") / "imported.tsv";
  detail::ImportRecord record = detail::read_record(record_path);
  EXPECT_FALSE(record.complete);
  // Tracks 2, 3 and 4 were finished before track 5 stopped the run. Each is recorded as it is
  // completed, which is what makes resuming possible.
  EXPECT_EQ(record.audio.size(), 3u);
  // The summary is written only at the end, so a first run that stops leaves none.
  EXPECT_FALSE(fs::exists(tmp / "data/import.json"));
  EXPECT_TRUE(parts_below(tmp / "data").empty());

  const ImportResult resumed = import({cd_->cue}, tmp / "data");
  ASSERT_EQ(resumed.status, ImportStatus::ok) << resumed.message;
  // Tracks below 5 are kept from the stopped run; 5 and later are converted now.
  for (const AudioReport& a : resumed.editions.at(0).audio) EXPECT_EQ(a.skipped, a.track < 5) << a.track;
  EXPECT_TRUE(detail::read_record(record_path).complete);

  // The record still lists track 7, but an entry without its file must not count as done.
  fs::remove(edition_dir(tmp / "data") / "audio/track07.flac");
  const ImportResult redone = import({cd_->cue}, tmp / "data");
  for (const AudioReport& a : redone.editions.at(0).audio) EXPECT_EQ(a.skipped, a.track != 7) << a.track;

  // A record entry whose length differs from the disc's track is not trusted.
  record = detail::read_record(record_path);
  // The FLAC file itself is intact; only the recorded length is off by one sector.
  record.audio.at(9).sectors += 1;
  detail::write_record(record_path, record);
  const ImportResult longer = import({cd_->cue}, tmp / "data");
  for (const AudioReport& a : longer.editions.at(0).audio) EXPECT_EQ(a.skipped, a.track != 9) << a.track;
}

TEST_F(Importer, SourceChangedWhileCopyingStopsAndKeepsTheOldCopy) {
  TempDir tmp;
  // A private copy, because the test damages its source.
  fs::copy(cd_->folder, tmp / "cd", fs::copy_options::recursive);
  ASSERT_EQ(import({tmp / "cd"}, tmp / "data").status, ImportStatus::ok);
  const fs::path dest = edition_dir(tmp / "data") / "files/HD/T6.FMT";
  const std::vector<std::uint8_t> before = vlk::testing::read_file(dest);

  ImportOptions o = options({tmp / "cd"}, tmp / "data");
  // Without force the verified copy from the first run would be kept and the source file not read
  // again.
  o.force = true;
  // The callback serves as a hook: by the time the copy stage reports this file, the source has
  // been identified, so the change falls between the check and the copy.
  o.progress = [&](std::string_view stage, std::string_view item, std::uint64_t, std::uint64_t) {
    if (stage != "copy" || item != "HD/T6.FMT") return;
    std::vector<std::uint8_t> bytes = vlk::testing::read_file(tmp / "cd/HD/T6.FMT");
    // The length stays the same, so only the digest taken while copying can notice.
    bytes[0] ^= 0xFF;
    vlk::testing::write_file(tmp / "cd/HD/T6.FMT", bytes);
  };
  const ImportResult r = run_import(o, *db_);
  EXPECT_EQ(r.status, ImportStatus::failed);
  const ManifestFile* file = cd_->edition.find_file("HD/T6.FMT");
  EXPECT_TRUE(matches_pattern(r.message, vlk::log::path_str(tmp / "cd") +
                                             ": 'HD/T6.FMT' changed while copying: sha256 {*} (expected " +
                                             file->sha256 + ")"))
      << r.message;
  // The new data goes to a staged file first, so the earlier copy survives the refusal.
  EXPECT_EQ(vlk::testing::read_file(dest), before);
  EXPECT_TRUE(parts_below(tmp / "data").empty());

  // A source that grows after identification is caught by the folder's length check.
  vlk::testing::write_file(tmp / "cd/HD/T6.FMT", before);
  // The source is whole again at this point, so identification passes; force is still set from the
  // run before.
  o.progress = [&](std::string_view stage, std::string_view item, std::uint64_t, std::uint64_t) {
    if (stage == "copy" && item == "HD/T6.FMT") {
      // Five bytes longer than identified. The run now fails while reading, before any digest is
      // compared.
      vlk::testing::write_file(tmp / "cd/HD/T6.FMT", std::vector<std::uint8_t>(before.size() + 5, 1));
    }
  };
  const ImportResult grown = run_import(o, *db_);
  EXPECT_EQ(grown.status, ImportStatus::failed);
  EXPECT_TRUE(contains_pattern(grown.message, "reading '{*}T6.FMT' failed after {n} of {n} bytes{*}")) << grown.message;
  EXPECT_EQ(vlk::testing::read_file(dest), before);
}

TEST_F(Importer, FailingWriteEndsFailedWithoutPartFilesOrANewSummary) {
  TempDir tmp;
  ASSERT_EQ(import({cd_->cue}, tmp / "data").status, ImportStatus::ok);
  // Taken after a good run, to show later that the failed one did not replace it.
  const std::string summary = vlk::testing::read_text(tmp / "data/import.json");
  // A file size limit between the largest other file and the program file: the manifest and
  // every other file are still written, the program file not.
  const std::uint64_t exe_size = cd_->edition.exe_size;
  // The manifest is written into the target too, so it has to fit under the limit as well.
  std::uint64_t largest_other = cd_->manifest.size();
  for (const ManifestFile& f : cd_->edition.files) {
    if (f.path != "HD/_.EXE") largest_other = std::max<std::uint64_t>(largest_other, f.size);
  }
  // Leaves room for a whole number strictly between the two sizes, so the midpoint below separates
  // them: with 100 and 102 it is 101.
  ASSERT_LT(largest_other + 1, exe_size);
  const rlimit limit{(largest_other + exe_size) / 2, (largest_other + exe_size) / 2};
  const fs::path target = tmp / "data";
  // The limit applies to the whole process, and a lowered hard limit cannot be raised again
  // without privileges, so it is set in a child that then ends.
  const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
    // By default this signal kills a process that exceeds the limit; when it is ignored, the write
    // fails with "File too large" instead.
    std::signal(SIGXFSZ, SIG_IGN);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
    ImportOptions o = options({cd_->cue}, target);
    // Otherwise the verified program file from the first run would be kept and nothing would hit
    // the limit.
    o.force = true;
    const ImportResult r = run_import(o, *db_);
    const std::string expected =
        (target / "editions/de-cd/files/HD/_.EXE").string() + ": writing {n} bytes failed: File too large";
    // A mismatch is thrown rather than checked with EXPECT, because the parent sees only the
    // child's exit code and error text.
    if (r.status != ImportStatus::failed || !matches_pattern(r.message, expected))
      throw std::runtime_error("got: " + r.message);
  });
  EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
  EXPECT_TRUE(parts_below(target).empty());
  EXPECT_EQ(vlk::testing::read_text(target / "import.json"), summary);
}

TEST_F(Importer, SecondImportIntoALockedTargetWritesNothing) {
  TempDir tmp;
  fs::create_directories(tmp / "data");
  // The test plays the other import by holding the lock itself. flock locks belong to the open
  // file, so the importer's own open of the same path conflicts even within one process.
  const int fd = ::open((tmp / "data/import.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const ImportResult r = import({cd_->iso}, tmp / "data");
  ::close(fd);
  EXPECT_EQ(r.status, ImportStatus::failed);
  EXPECT_EQ(r.message, "another import into '" + vlk::log::path_str(tmp / "data") + "' is running");
  // The lock must be taken before any edition folder is made.
  EXPECT_FALSE(fs::exists(tmp / "data/editions"));
  // The lock file is still there, so it is the held lock that counts, not the existence of the
  // file.
  EXPECT_EQ(import({cd_->iso}, tmp / "data").status, ImportStatus::ok);  // released with its holder
}

TEST_F(Importer, UnusableSourcesStopTheWholeImport) {
  TempDir tmp;
  // The first source alone would be enough for a complete import, yet one unreadable source stops
  // everything.
  const ImportResult unreadable = import({cd_->cue, tmp / "nothing-here"}, tmp / "data");
  EXPECT_EQ(unreadable.status, ImportStatus::source_problem);
  EXPECT_EQ(unreadable.message, "cannot read source '" + vlk::log::path_str(tmp / "nothing-here") + "': source '" +
                                    vlk::log::path_str(tmp / "nothing-here") + "' does not exist");
  ASSERT_EQ(unreadable.sources.size(), 2u);
  // The failed source keeps its place in the list, with an empty type.
  EXPECT_EQ(unreadable.sources[1].type, "");
  EXPECT_FALSE(fs::exists(tmp / "data"));

  // 25 needed files missing: ten are named, the rest counted; the probe says the same.
  fs::copy(cd_->folder, tmp / "cd", fs::copy_options::recursive);
  std::vector<std::string> removed;
  for (const ManifestFile& f : cd_->edition.files) {
    // Removes the first 25 map files and leaves the rest, so identification still succeeds and
    // only completeness fails.
    if (f.kind != FileKind::map || removed.size() == 25) continue;
    fs::remove(tmp / "cd" / f.path);
    removed.push_back(f.path);
  }
  // Ten of the 25 are named, which leaves 15 to count.
  const std::string listed = fmt::format("{} and 15 more", fmt::join(removed.begin(), removed.begin() + 10, ", "));
  const ImportResult incomplete = import({tmp / "cd"}, tmp / "data");
  EXPECT_EQ(incomplete.status, ImportStatus::source_problem);
  EXPECT_EQ(incomplete.message,
            "edition de-cd is incomplete: 25 needed file(s) missing or different in every source (" + listed + ")");
  EXPECT_FALSE(fs::exists(tmp / "data"));
  // Probing writes nothing, so it needs no target.
  const ProbeResult probe = probe_sources(options({tmp / "cd"}, {}), *db_);
  EXPECT_EQ(probe.message, incomplete.message);
  ASSERT_EQ(probe.editions.size(), 1u);
  EXPECT_EQ(probe.editions[0].missing_count, 25u);
  EXPECT_EQ(probe.editions[0].missing, std::vector<std::string>(removed.begin(), removed.begin() + 10));

  // A second source with the missing files completes the edition; each file comes from the first
  // source that has it intact.
  const ImportResult both = import({tmp / "cd", cd_->iso}, tmp / "data");
  ASSERT_EQ(both.status, ImportStatus::ok) << both.message;
  EXPECT_EQ(both.editions.at(0).sources.size(), 2u);
}

TEST_F(Importer, SummaryRanksEditionsMarksDuplicateMapsAndWarnsWithoutCdMusic) {
  TempDir tmp;
  // A second edition on a copied folder: its own program file, a map name with byte 0xE4, and
  // a map folder without MH.DAT.
  fs::copy(cd_->folder, tmp / "us", fs::copy_options::recursive);
  Edition us = cd_->edition;
  us.id = "us-cd";
  us.name = "US test";
  us.language = "en";
  us.priority = 20;
  // No tracks are expected for this edition, so its import has no CD music to offer.
  us.audio.clear();
  // Writes the file and updates its manifest entry together. Changing only one of them would make
  // the file count as different and the edition as incomplete.
  const auto rewrite = [&](const std::string& path, const std::vector<std::uint8_t>& bytes) {
    vlk::testing::write_file(tmp / "us" / path, bytes);
    for (ManifestFile& f : us.files) {
      if (f.path == path) f = ManifestFile{path, f.kind, bytes.size(), vlk::sha256_hex(bytes)};
    }
  };
  std::vector<std::uint8_t> exe = vlk::testing::read_file(tmp / "us/HD/_.EXE");
  // One extra byte gives the program file its own size and digest, which sets this edition apart
  // from the German one.
  exe.push_back(0x55);
  rewrite("HD/_.EXE", exe);
  us.exe_size = exe.size();
  us.exe_sha256 = vlk::sha256_hex(exe);
  std::vector<std::uint8_t> av = vlk::testing::read_file(tmp / "us/MAP02/AV.DAT");
  const std::string name = "Gr\xE4nzland   ";
  // The map name fills bytes 32 to 47. It is cleared first so that nothing of the longer old name
  // is left behind the new one.
  std::fill(av.begin() + 32, av.begin() + 48, std::uint8_t{0});
  std::copy(name.begin(), name.end(), av.begin() + 32);
  rewrite("MAP02/AV.DAT", av);
  fs::remove(tmp / "us/MAP03/MH.DAT");
  // Dropped from the manifest as well, or the edition would be reported as incomplete.
  std::erase_if(us.files, [](const ManifestFile& f) { return f.path == "MAP03/MH.DAT"; });
  // A copy, so the shared database does not learn about this edition.
  EditionDb db = *db_;
  db.add(us);

  // Alone, from a folder: OPL music and the warning about the missing CD music.
  ImportOptions alone = options({tmp / "us"}, tmp / "alone");
  const ImportResult a = run_import(alone, db);
  ASSERT_EQ(a.status, ImportStatus::ok) << a.message;
  EXPECT_EQ(a.music, "opl:us-cd");
  EXPECT_EQ(a.warnings, std::vector<std::string>{"us-cd: no CD image among the sources, so there is no CD music; add a "
                                                 "CD image of the game to the import (a CD drive cannot be read as "
                                                 "audio yet)"});
  EXPECT_FALSE(fs::exists(tmp / "alone/editions/us-cd/audio"));

  // Two runs into one folder: the German CD ranks first in every later summary.
  ASSERT_EQ(run_import(options({tmp / "us"}, tmp / "data"), db).status, ImportStatus::ok);
  // Only the German CD is imported here, but the summary covers every complete edition in the
  // target.
  const ImportResult r = run_import(options({cd_->cue}, tmp / "data"), db);
  ASSERT_EQ(r.status, ImportStatus::ok) << r.message;
  EXPECT_EQ(r.available, (std::vector<std::string>{"de-cd", "us-cd"}));
  EXPECT_EQ(r.primary, "de-cd");
  EXPECT_EQ(r.music, "cd-audio:de-cd");
  EXPECT_TRUE(r.warnings.empty());
  // Ten maps from each edition; duplicates are marked, not removed.
  ASSERT_EQ(r.maps.size(), 20u);
  // Dereferences the search result directly, so it may only be asked for maps that are in the
  // list.
  const auto find = [&](std::string_view edition, std::string_view folder) {
    return *std::find_if(r.maps.begin(), r.maps.end(),
                         [&](const MapEntry& m) { return m.edition == edition && m.folder == folder; });
  };
  EXPECT_EQ(r.maps.front().edition, "de-cd");
  EXPECT_EQ(find("de-cd", "MAP01").duplicate_of, "");
  EXPECT_EQ(find("us-cd", "MAP01").duplicate_of, "de-cd/MAP01");
  // The byte outside ASCII becomes "?" and the trailing spaces are trimmed.
  EXPECT_EQ(find("us-cd", "MAP02").name, "Gr?nzland");
  // Its AV.DAT differs through the new name, but the map still counts as a duplicate.
  EXPECT_NE(find("us-cd", "MAP02").duplicate_of, "");
  // Without MH.DAT the folder is not matched with its German counterpart.
  EXPECT_EQ(find("us-cd", "MAP03").duplicate_of, "");
  const std::string summary = vlk::testing::read_text(tmp / "data/import.json");
  EXPECT_TRUE(contains_pattern(summary, "      \"duplicate_of\": \"de-cd/MAP01\"")) << summary;
  EXPECT_TRUE(contains_pattern(summary, "      \"duplicate_of\": null")) << summary;

  // An edition folder whose record is partial is not part of the summary.
  const fs::path record_path = tmp / "data/editions/us-cd/imported.tsv";
  detail::ImportRecord record = detail::read_record(record_path);
  // Makes the edition look like an interrupted import while all its files stay in place.
  record.complete = false;
  detail::write_record(record_path, record);
  EXPECT_EQ(run_import(options({cd_->cue}, tmp / "data"), db).available, std::vector<std::string>{"de-cd"});
}

TEST_F(Importer, FloppyImagesGivenOneBySourceImportAsOneSet) {
  TempDir tmp;
  ImportOptions o = options({floppy_->disks[0], floppy_->disks[1]}, tmp / "data");
  Recorder rec;
  rec.attach(o);
  const ImportResult r = run_import(o, *db_);
  ASSERT_EQ(r.status, ImportStatus::ok) << r.message;
  // Both disk images end up in one source report, because together they form one set.
  ASSERT_EQ(r.sources.size(), 1u);
  EXPECT_EQ(r.sources[0].type, "floppy");
  EXPECT_EQ(r.editions.at(0).files_copied, floppy_->edition.files.size());
  for (const ManifestFile& f : floppy_->edition.files) {
    EXPECT_EQ(vlk::sha256_hex(vlk::testing::read_file(tmp / "data/editions/xx-floppy-test/files" / f.path)), f.sha256);
  }
  EXPECT_EQ(r.music, "opl:xx-floppy-test");
  // The missing CD music is no cause for a warning with an edition that came on floppy disks.
  EXPECT_TRUE(r.warnings.empty());
  ASSERT_EQ(r.maps.size(), 1u);
  EXPECT_EQ(r.maps[0].name, "FLOPPY MAP");

  // The same disks as a folder of images, next to another source.
  fs::create_directories(tmp / "disks");
  for (const fs::path& d : floppy_->disks) fs::copy_file(d, tmp / "disks" / d.filename());
  const ImportResult folder = import({tmp / "disks", cd_->iso}, tmp / "data2");
  ASSERT_EQ(folder.status, ImportStatus::ok) << folder.message;
  EXPECT_EQ(folder.sources.size(), 2u);
  // Ranked by edition, not by source order: the floppy folder was given first.
  EXPECT_EQ(folder.available, (std::vector<std::string>{"de-cd", "xx-floppy-test"}));
}

TEST_F(Importer, ProbeReportsSourcesAndEditionsWithoutWriting) {
  TempDir tmp;
  ImportOptions none;
  Recorder rec;
  rec.attach(none);
  const ProbeResult empty = probe_sources(none, *db_);
  EXPECT_EQ(empty.status, ImportStatus::invalid_arguments);
  EXPECT_EQ(empty.message, "no source given");
  // Even a probe refused at once sends its closing event, so a listener can rely on getting a
  // result.
  ASSERT_EQ(rec.events.size(), 1u);
  EXPECT_EQ(type_of(rec.events[0]), "result");

  // A folder, an image, two single disks and a missing path, with a target set to show that
  // probing leaves it alone.
  ImportOptions o = options({cd_->folder, cd_->cue, floppy_->disks[0], floppy_->disks[1], tmp / "missing"}, tmp / "t");
  Recorder events;
  events.attach(o);
  const ProbeResult p = probe_sources(o, *db_);
  EXPECT_FALSE(fs::exists(tmp / "t"));
  // One unusable source does not spoil the probe as long as an edition can be imported, whereas
  // run_import stops in that case.
  EXPECT_EQ(p.status, ImportStatus::ok);
  EXPECT_EQ(p.message, "4 of 5 source(s) usable, 2 edition(s) can be imported");
  EXPECT_EQ(p.usable_sources(), (std::vector<std::string>{vlk::log::path_str(cd_->folder), vlk::log::path_str(cd_->cue),
                                                          vlk::log::path_str(floppy_->disks[0]),
                                                          vlk::log::path_str(floppy_->disks[1])}));
  ASSERT_EQ(p.sources.size(), 5u);
  EXPECT_FALSE(p.sources[0].audio);
  EXPECT_TRUE(p.sources[1].audio);
  // Each disk given on its own reports the size of the whole set, while keeping its own path as
  // the source.
  EXPECT_EQ(p.sources[2].disks, 2u);
  EXPECT_EQ(p.sources[3].disks, 2u);
  EXPECT_EQ(p.sources[3].edition, "xx-floppy-test");
  EXPECT_EQ(p.sources[3].source, vlk::log::path_str(floppy_->disks[1]));
  EXPECT_EQ(p.sources[4].error, "source '" + vlk::log::path_str(tmp / "missing") + "' does not exist");
  ASSERT_EQ(p.editions.size(), 2u);
  EXPECT_EQ(p.editions[0].id, "de-cd");
  // Indices into the list of sources, so the folder and the image both serve the CD edition.
  EXPECT_EQ(p.editions[0].sources, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(p.editions[0].audio_tracks, 12u);
  EXPECT_EQ(p.editions[0].maps, 10u);
  // The set is listed once, under the index of its first disk, although the disk at index 3
  // belongs to it too.
  EXPECT_EQ(p.editions[1].sources, std::vector<std::size_t>{2});
  // extras count among the checks, never among the needed files
  EXPECT_EQ(p.sources[0].ok, cd_->edition.files.size());
  EXPECT_LT(p.editions[0].files, cd_->edition.files.size());

  std::vector<std::string> types;
  for (const std::string& e : events.events) types.push_back(type_of(e));
  // All sources are announced before the first one is reported, then the editions follow, and the
  // result comes last.
  EXPECT_EQ(types, (std::vector<std::string>{"probe_start", "probe_start", "probe_start", "probe_start", "probe_start",
                                             "probe_source", "probe_source", "probe_source", "probe_source",
                                             "probe_source", "probe_edition", "probe_edition", "result"}));
  const std::string json = p.to_json(false);
  EXPECT_TRUE(json.starts_with("{\"status\":\"ok\",\"message\":\"4 of 5 source(s) usable")) << json;
  EXPECT_EQ(json.find("\"disks\""), std::string::npos);

  const ProbeResult folder_only = probe_sources(options({cd_->folder}, {}), *db_);
  // A plain folder holds the data files but no audio tracks. The probe marks this, and the edition
  // itself stays importable.
  EXPECT_TRUE(folder_only.editions.at(0).audio_unavailable);
  EXPECT_EQ(folder_only.editions.at(0).audio_tracks, 0u);
  const ProbeResult unknown = probe_sources(options({tmp / "missing"}, {}), *db_);
  EXPECT_EQ(unknown.status, ImportStatus::source_problem);
  EXPECT_EQ(unknown.message, "no source is a known edition");
  EXPECT_TRUE(unknown.usable_sources().empty());
}

TEST_F(Importer, LargeFilesAreHashedWhileWrittenWithTheSameChecks) {
  TempDir tmp;
  fs::copy(cd_->folder, tmp / "cd", fs::copy_options::recursive);
  Edition big = cd_->edition;
  // 5 MiB plus 17 bytes, so the file is large and does not end on a whole mebibyte.
  const std::vector<std::uint8_t> bytes = vlk::testing::pattern_bytes((5u << 20) + 17, 3);
  vlk::testing::write_file(tmp / "cd/BIG.DAT", bytes);
  big.files.push_back(ManifestFile{"BIG.DAT", FileKind::media, bytes.size(), vlk::sha256_hex(bytes)});
  // The new entry was appended at the end; sorting puts it in its place by path again.
  std::sort(big.files.begin(), big.files.end(), [](const ManifestFile& a, const ManifestFile& b) { return a.path < b.path; });
  EditionDb db;
  // The only edition in this database. It keeps the id de-cd, so edition_dir still points to its
  // folder.
  db.add(big);
  const ImportResult r = run_import(options({tmp / "cd"}, tmp / "data"), db);
  ASSERT_EQ(r.status, ImportStatus::ok) << r.message;
  EXPECT_EQ(vlk::testing::read_file(edition_dir(tmp / "data") / "files/BIG.DAT"), bytes);

  ImportOptions o = options({tmp / "cd"}, tmp / "data");
  o.force = true;
  // Changes the source after identification, as in the test with the small file, but deep inside a
  // large one.
  o.progress = [&](std::string_view stage, std::string_view item, std::uint64_t, std::uint64_t) {
    if (stage != "copy" || item != "BIG.DAT") return;
    std::vector<std::uint8_t> changed = bytes;
    changed[(4u << 20) + 1] ^= 0x80;  // in the fifth chunk
    // The length is unchanged, so the digest has to catch it.
    vlk::testing::write_file(tmp / "cd/BIG.DAT", changed);
  };
  const ImportResult changed = run_import(o, db);
  EXPECT_EQ(changed.status, ImportStatus::failed);
  EXPECT_TRUE(contains_pattern(changed.message, "{*}: 'BIG.DAT' changed while copying: sha256 {*} (expected " +
                                                    big.find_file("BIG.DAT")->sha256 + ")"))
      << changed.message;
  // The copy from the first run must outlive the refused one.
  EXPECT_EQ(vlk::testing::read_file(edition_dir(tmp / "data") / "files/BIG.DAT"), bytes);
  EXPECT_TRUE(parts_below(tmp / "data").empty());

  // A write that fails on the writing thread ends the import with its text on the caller's.
  vlk::testing::write_file(tmp / "cd/BIG.DAT", bytes);
  const fs::path target = tmp / "data";
  const vlk::testing::ChildResult child = vlk::testing::run_in_child([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    // A limit of 3 MiB is reached partway through the 5 MiB of BIG.DAT.
    const rlimit limit{3u << 20, 3u << 20};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit");
    ImportOptions forced = options({tmp / "cd"}, target);
    // Makes the importer write the file again although the target already holds a verified copy.
    forced.force = true;
    const ImportResult full = run_import(forced, db);
    const std::string expected = (edition_dir(target) / "files/BIG.DAT").string() + ": writing {n} bytes failed: File too large";
    if (full.status != ImportStatus::failed || !matches_pattern(full.message, expected))
      throw std::runtime_error("got: " + full.message);
  });
  EXPECT_TRUE(child.exited && child.exit_code == 0) << child.err;
  EXPECT_EQ(vlk::testing::read_file(edition_dir(target) / "files/BIG.DAT"), bytes);
  EXPECT_TRUE(parts_below(target).empty());
}

TEST_F(Importer, TrackLongerThanNinetyNineMinutesIsRefused) {
  TempDir tmp;
  // A sparse BIN: the track is never read, so its size costs nothing.
  fs::copy_file(cd_->iso, tmp / "data.bin");
  // The maximum is 99 minutes of 60 seconds with 75 sectors each, 445500 in all; one more is the
  // smallest length to be refused.
  const std::uint64_t sectors = kMaxTrackSectors + 1;
  // Growing an empty file leaves a hole of about 1 GB that occupies hardly any disk space.
  fs::resize_file(tmp.write("long.bin", ""), sectors * 2352);
  // Track 1 is the real data image, so the edition is recognised and the import gets as far as the
  // audio. Track 2 starts at the beginning of its own file, so its length is that of the whole
  // file.
  tmp.write("disc.cue", "FILE \"data.bin\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n"
                        "FILE \"long.bin\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
  const ImportResult r = import({tmp / "disc.cue"}, tmp / "data");
  EXPECT_EQ(r.status, ImportStatus::failed);
  EXPECT_EQ(r.message, "track 2: 445501 sectors is longer than 99 minutes (445500 sectors at most)");
  // The refusal comes before any output for the track, so neither a finished nor a staged file
  // remains.
  EXPECT_FALSE(fs::exists(edition_dir(tmp / "data") / "audio/track02.flac"));
  EXPECT_TRUE(parts_below(tmp / "data").empty());
}
