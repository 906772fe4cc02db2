// The first run without game data: the import job and what the player reads about it.
#include <vlk/app/first_run.hpp>

#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <vlk/core/crash.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/exe_layout.hpp>

namespace vlk::app {
namespace {

// Thrown from the progress callback to end the import at its next report.
class ImportCancelled : public std::runtime_error {
 public:
  // The text reaches the result's message if run() is where the exception is caught;
  // describe_import words a cancelled import by its own flag instead.
  ImportCancelled() : std::runtime_error("import cancelled by the player") {}
};

// Returns a view of its argument, so callers pass literals, which outlive the outcome; a temporary
// string here would dangle.
std::string_view pick(Language language, std::string_view german, std::string_view english) {
  return language == Language::de ? german : english;
}

// Falls back to the id when the database has no such record or the record has no name, so a report
// line is never left without a subject.
std::string edition_name(const content::EditionDb& db, const std::string& id) {
  const content::Edition* edition = db.find(id);
  return edition && !edition->name.empty() ? edition->name : id;
}

// One available edition whose program file, identified by size and SHA-256, has a known layout is
// enough. Ids missing from the database are passed over.
bool playable(const content::EditionDb& db, const std::vector<std::string>& available) {
  for (const std::string& id : available) {
    const content::Edition* edition = db.find(id);
    if (edition && formats::find_exe_layout(edition->exe_size, edition->exe_sha256)) return true;
  }
  return false;
}

}  // namespace

// The callback and the thread both capture this, so the job must stay at one address for its whole
// life.
ImportJob::ImportJob(content::ImportOptions options, content::EditionDb db)
    : options_(std::move(options)), db_(std::move(db)) {
  // Runs inside the import, so throwing here unwinds the import itself. Any progress callback the
  // caller put into the options is replaced.
  options_.progress = [this](std::string_view stage, std::string_view item, std::uint64_t done, std::uint64_t total) {
    if (cancel_.load()) throw ImportCancelled();
    // Stage, item and counts change under one lock, so progress() cannot return the item of one
    // report with the counts of another.
    const std::lock_guard lock(mutex_);
    progress_.stage.assign(stage);
    progress_.item.assign(item);
    progress_.done = done;
    progress_.total = total;
  };
  // Started last: run() uses the options, the database and the callback at once, so they must be
  // complete before the thread exists.
  worker_ = std::thread([this] { run(); });
}

// Asks the import to stop and waits for it. The wait lasts until the next progress report or the
// import's end, so destroying a job in the middle of a long step can block. The join must come
// before the members go, as the worker still uses them.
ImportJob::~ImportJob() {
  cancel_.store(true);
  if (worker_.joinable()) worker_.join();
}

ImportProgress ImportJob::progress() const {
  const std::lock_guard lock(mutex_);
  return progress_;
}

// Body of the worker thread. An exception must not leave it, since that would end the process, so
// a standard exception becomes a failed result with its text as the message.
void ImportJob::run() {
  (void)crash::use_alternate_signal_stack();
  VLK_LOG_SCOPE("ImportJob", "sources={} target={}", options_.sources.size(), log::path_str(options_.target));
  try {
    result_ = content::run_import(options_, db_);
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("app", "import job failed: {}", e.what());
    result_.status = content::ImportStatus::failed;
    result_.message = e.what();
  }
  if (cancel_.load()) VLK_LOG_INFO("app", "import cancelled by the player");
  // Stored last, after the result is written without the lock: another thread may read the result
  // once it has seen this flag set, and not earlier.
  finished_.store(true);
}

// Maps the stage names of the progress reports to text. An empty stage means no report has come
// yet; a name other than the two known ones counts as the identifying and checking phase.
std::string_view import_stage_text(std::string_view stage, Language language) noexcept {
  if (stage.empty()) return pick(language, "Import wird gestartet", "Starting the import");
  if (stage == "copy") return pick(language, "Dateien werden kopiert und geprüft", "Copying and verifying files");
  if (stage == "audio") return pick(language, "CD-Musik wird nach FLAC umgewandelt", "Converting the CD music to FLAC");
  return pick(language, "Quelle wird erkannt und geprüft", "Identifying and checking the source");
}

// Needs both the summary as a regular file and the editions as a folder; a lookup error counts as
// no data. It checks presence alone and does not read the contents.
bool has_imported_data(const std::filesystem::path& folder) noexcept {
  if (folder.empty()) return false;
  try {
    const files::Result<files::PathInfo> summary = files::try_look_at(folder / "import.json", files::Links::follow);
    const files::Result<files::PathInfo> editions = files::try_look_at(folder / "editions", files::Links::follow);
    return summary && summary->kind == files::Kind::regular && editions && editions->kind == files::Kind::folder;
  } catch (...) {
    return false;  // out of memory for a failure's text
  }
}

// Editions known by their program file alone are left out, because without a file list they cannot
// be imported. The id follows the name, so editions of the same name can be told apart.
std::vector<std::string> importable_editions(const content::EditionDb& db) {
  std::vector<std::string> names;
  for (const content::Edition& edition : db.editions()) {
    if (!edition.exe_only) names.push_back(fmt::format("{} ({})", edition.name, edition.id));
  }
  return names;
}

// Builds the player's text in three layers: a headline, lines in the chosen language and details
// as the import reported them. The details are filled before any return, so they are there for
// success, failure and cancellation alike.
ImportOutcome describe_import(const content::ImportResult& result, const content::EditionDb& db, bool cancelled,
                              Language language) {
  ImportOutcome outcome;
  const auto line = [&](std::string text) { outcome.lines.push_back(std::move(text)); };
  for (const content::SourceReport& source : result.sources) {
    // A source without a report still gets an entry under its own name.
    outcome.details.push_back(!source.report.empty() ? source.report : source.source);
  }
  if (!result.message.empty()) {
    outcome.details.push_back(fmt::format("{}: {}", content::to_string(result.status), result.message));
  }
  // A cancel can arrive after the last progress report, when the import finishes anyway; such a
  // run has status ok and is described as complete.
  if (cancelled && result.status != content::ImportStatus::ok) {
    outcome.headline = pick(language, "Import abgebrochen", "Import cancelled");
    line(std::string(pick(language, "Bereits geprüfte Dateien bleiben erhalten; ein neuer Import setzt dort fort.",
                          "Files that were already verified are kept; the next import continues from there.")));
    return outcome;
  }
  switch (result.status) {
    case content::ImportStatus::ok: {
      outcome.ok = true;
      outcome.headline = pick(language, "Import abgeschlossen", "Import complete");
      for (const content::EditionReport& edition : result.editions) {
        line(fmt::format("{}: {} {}, {} {}", edition.name.empty() ? edition.id : edition.name, edition.files_total,
                         pick(language, "Dateien", "files"), edition.audio.size(),
                         pick(language, "Musikstücke (FLAC)", "music tracks (FLAC)")));
      }
      std::size_t maps = 0;
      // Counts distinct maps: of five entries where two name another in duplicate_of, three are
      // shown.
      for (const content::MapEntry& map : result.maps) maps += map.duplicate_of.empty() ? 1u : 0u;
      line(fmt::format("{}: {}", pick(language, "Karten", "Maps"), maps));
      // The import itself succeeded, so this is a note among the lines and ok stays true. It looks
      // at all the available editions, not just those of this run.
      if (!playable(db, result.available)) {
        line(std::string(pick(
            language,
            "Hinweis: Mit dieser Ausgabe allein kann Velkor noch nicht spielen; es braucht zusätzlich die deutsche CD, "
            "die US-CD (Meridan) oder die englische Diskettenausgabe (ihr Programm enthält die Tabellen des Spiels). "
            "Ihre Karten werden dann ebenfalls angeboten.",
            "Note: Velkor cannot play with this edition alone yet; it also needs the German CD, the US CD (Meridan) "
            "or the English floppy edition (their program file holds the game's tables). The maps of this edition "
            "are then offered too.")));
      }
      // The prefix alone decides the line; music of another kind, or none, adds nothing.
      if (result.music.starts_with("cd-audio:")) {
        line(std::string(pick(language, "Musik: CD-Audio", "Music: CD audio")));
      } else if (result.music.starts_with("opl:")) {
        line(std::string(pick(language, "Musik: Synthesizer-Musik der Diskettenversion",
                              "Music: synthesizer music of the floppy edition")));
      }
      for (const std::string& warning : result.warnings) {
        line(fmt::format("{}: {}", pick(language, "Hinweis", "Note"), warning));
      }
      return outcome;
    }
    case content::ImportStatus::invalid_arguments:
      outcome.headline = pick(language, "Der Import konnte nicht starten", "The import could not start");
      line(result.message);
      return outcome;
    case content::ImportStatus::failed:
      outcome.headline = pick(language, "Der Import ist fehlgeschlagen", "The import failed");
      line(result.message);
      line(std::string(pick(language,
                            "Bitte freien Speicherplatz und die Lesbarkeit der Quelle prüfen; Einzelheiten stehen im Log.",
                            "Check the free disk space and that the source is readable; the log has the details.")));
      return outcome;
    // The remaining statuses share the account below, which goes through the sources one by one to
    // tell why each was not importable.
    default: break;
  }
  outcome.headline = pick(language, "Diese Quelle kann nicht importiert werden", "This source cannot be imported");
  bool cd_hint = false;
  for (const content::SourceReport& source : result.sources) {
    // An empty id means the source was not recognised. An id the database lacks gives null, and
    // that source falls to the last branch, named by its id.
    const content::Edition* edition = source.edition.empty() ? nullptr : db.find(source.edition);
    if (source.edition.empty()) {
      line(fmt::format("{}: {}", source.source,
                       pick(language, "keine unterstützte Ausgabe des Spiels (oder nicht lesbar)",
                            "not a supported edition of the game (or not readable)")));
    } else if (edition && edition->exe_only) {
      line(fmt::format("{}: {} - {}", source.source, edition_name(db, source.edition),
                       pick(language, "erkannt, aber ihre Dateiliste ist noch nicht erfasst; Import noch nicht möglich",
                            "recognised, but its file list is not recorded yet, so it cannot be imported yet")));
    } else {
      line(fmt::format("{}: {} ({} {}, {} {})", source.source, edition_name(db, source.edition), source.missing,
                       pick(language, "fehlen", "missing"), source.different, pick(language, "abweichend", "different")));
      // Collected as a flag and written once after the loop, so several installed copies do not
      // repeat the hint. It applies to a recognised CD edition with a file list whose source has
      // the layout of an installed game.
      if (edition && source.installed_layout && edition->medium == "cd") cd_hint = true;
    }
  }
  if (cd_hint) {
    line(std::string(pick(language,
                          "Einem installierten Spiel fehlen die Karten, Videos und Musik der CD: bitte die CD oder ihr "
                          "Abbild als weitere Quelle hinzufügen.",
                          "An installed game lacks the maps, videos and music of the CD: add the CD or its image as "
                          "another source.")));
  }
  // With no source there was no line above to give a reason, so the import's own message stands
  // in.
  if (result.sources.empty()) line(result.message);
  const std::vector<std::string> editions = importable_editions(db);
  if (editions.empty()) {
    // A build whose edition records all lack their file lists can import nothing at all.
    line(std::string(pick(language,
                          "Dieses Programm kennt noch keine Ausgabe mit erfasster Dateiliste, daher kann es noch keine "
                          "Ausgabe importieren. Wie Ausgaben erfasst werden, steht in docs/installer.md.",
                          "No edition is recorded in this build yet, so no copy can be imported yet. docs/installer.md "
                          "tells how editions are recorded.")));
  } else {
    line(fmt::format("{}: {}", pick(language, "Unterstützte Ausgaben", "Supported editions"),
                     fmt::join(editions, ", ")));
  }
  return outcome;
}

}  // namespace vlk::app
