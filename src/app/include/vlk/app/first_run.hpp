#pragma once
// The first run without game data: the import of the player's own copy on a worker thread with
// its progress, the bilingual description of its result, and whether a data folder holds an
// imported game.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/content/importer.hpp>
#include <vlk/texts/texts.hpp>

namespace vlk::app {

struct ImportProgress {
  std::string stage;  // the importer's stage word; empty before its first report
  std::string item;
  std::uint64_t done = 0;
  std::uint64_t total = 0;  // 0: unknown
};

struct ImportOutcome {
  bool ok = false;
  std::string headline;
  std::vector<std::string> lines;    // shown in full
  std::vector<std::string> details;  // technical lines, shown on request
};

// Runs the importer on a worker thread. The main thread polls `progress` and `finished`, may ask
// it to stop with `cancel` (the importer stops at its next progress report) and reads `result`
// once `finished` is true. Destroying a running job cancels it and waits for the worker.
class ImportJob {
 public:
  // The options' progress callback is replaced by the job's own; their event callback stays.
  ImportJob(content::ImportOptions options, content::EditionDb db);
  ~ImportJob();
  ImportJob(const ImportJob&) = delete;
  ImportJob& operator=(const ImportJob&) = delete;
  ImportJob(ImportJob&&) = delete;
  ImportJob& operator=(ImportJob&&) = delete;

  ImportProgress progress() const;
  bool finished() const noexcept { return finished_.load(); }
  void cancel() noexcept { cancel_.store(true); }
  bool cancelled() const noexcept { return cancel_.load(); }
  // Only after finished() returned true.
  const content::ImportResult& result() const noexcept { return result_; }

 private:
  void run();

  content::ImportOptions options_;
  content::EditionDb db_;
  mutable std::mutex mutex_;
  ImportProgress progress_;
  content::ImportResult result_;
  std::atomic<bool> cancel_{false};
  std::atomic<bool> finished_{false};
  std::thread worker_;
};

// The screen's line for an importer stage: "copy", "audio", empty (starting) and every other
// word (identifying).
std::string_view import_stage_text(std::string_view stage, Language language) noexcept;

// True when the folder holds "import.json" as a regular file and "editions" as a folder; false
// for an empty path and on any file-system error.
bool has_imported_data(const std::filesystem::path& folder) noexcept;

// "<name> (<id>)" of every edition whose files are recorded, in the database's order.
std::vector<std::string> importable_editions(const content::EditionDb& db);

// What the player reads about a finished import.
ImportOutcome describe_import(const content::ImportResult& result, const content::EditionDb& db, bool cancelled,
                              Language language);

}  // namespace vlk::app
