// The importer: argument checks, opening and identifying the sources, the plan of every edition,
// the import of each edition (files with SHA-256 checks before and after writing, CD tracks to
// FLAC with a lossless round trip), and the summary of the data folder in import.json.
#include <vlk/content/importer.hpp>

#include <sys/file.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include <vlk/content/edition.hpp>
#include <vlk/content/flac.hpp>
#include <vlk/content/identify.hpp>
#include <vlk/content/json_writer.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/core/version.hpp>
#include <vlk/formats/disc_image.hpp>

#include "audio_hash.hpp"
#include "import_record.hpp"
#include "importer_support.hpp"

namespace vlk::content {

namespace fs = std::filesystem;
using detail::AtomicFile;
using detail::AudioRecord;
using detail::ImportRecord;
using detail::Opened;

std::string_view to_string(ImportStatus status) noexcept {
  switch (status) {
    case ImportStatus::ok: return "ok";
    case ImportStatus::invalid_arguments: return "invalid-arguments";
    case ImportStatus::source_problem: return "source-problem";
    case ImportStatus::failed: return "failed";
  }
  return "?";
}

namespace {

// Files are read back for verification in blocks of this size.
constexpr std::size_t kVerifyBlock = 1048576;
constexpr std::uint64_t kSectorBytes = formats::DiscImage::kRawSectorSize;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Processor seconds of the whole process (all its threads) so far, for the log of the passes:
// unlike their wall time it hardly depends on what else the machine runs.
double process_cpu_seconds() {
  timespec t{};
  if (::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

fs::path utf8_path(std::string_view text) { return fs::path(std::u8string(text.begin(), text.end())); }

// The SHA-256 of a regular file of exactly `size` bytes, or nothing (a link, a FIFO, a file that
// cannot be read).
std::optional<std::string> file_sha256(const fs::path& path, std::uint64_t size) {
  try {
    const files::ReadableFile file = files::open_for_reading(path, files::Links::refuse);
    if (file.size != size) return std::nullopt;
    Sha256 hash;
    const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kVerifyBlock);  // read into, never zeroed
    std::uint64_t total = 0;
    for (;;) {
      const std::size_t n = files::read_at(file, std::span(block.get(), kVerifyBlock), total, path);
      if (n == 0) break;
      hash.update(std::span<const std::uint8_t>(block.get(), n));
      total += n;
    }
    if (total != size) return std::nullopt;
    return to_hex(hash.finish());
  } catch (const files::FileError& e) {
    VLK_LOG_DEBUG("content", "no verified copy at {}: {}", log::path_str(path), e.reason());
    return std::nullopt;
  }
}

// Writes a file's chunks on a second thread while the caller hashes them. The caller keeps each
// chunk until both are done, so no byte is copied between the threads; a write's error is
// thrown on the caller's thread.
class OverlappedWriter {
 public:
  explicit OverlappedWriter(AtomicFile& out) : out_(out), worker_([this] { run(); }) {}
  ~OverlappedWriter() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_one();
    worker_.join();
  }
  OverlappedWriter(const OverlappedWriter&) = delete;
  OverlappedWriter& operator=(const OverlappedWriter&) = delete;

  // Writes `chunk` while `hash` takes it here; returns when both are done.
  void write(std::span<const std::uint8_t> chunk, Sha256& hash) {
    {
      const std::lock_guard lock(mutex_);
      chunk_ = chunk;
      queued_ = true;
    }
    work_.notify_one();
    hash.update(chunk);
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return !queued_; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return queued_ || stopping_; });
      if (!queued_) return;
      const std::span<const std::uint8_t> chunk = chunk_;
      lock.unlock();
      std::exception_ptr error;
      try {
        out_.write(chunk);
      } catch (...) {
        error = std::current_exception();
      }
      lock.lock();
      error_ = error;
      queued_ = false;
      idle_.notify_one();
    }
  }

  AtomicFile& out_;
  std::mutex mutex_;
  std::condition_variable work_, idle_;
  std::span<const std::uint8_t> chunk_;
  bool queued_ = false;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::thread worker_;  // last: it starts with every other member in place
};

// Files above this size are written on a second thread while they are hashed.
constexpr std::uint64_t kOverlapBytes = 2u << 20;

// An exclusive lock on the target's lock file, held for the import.
class TargetLock {
 public:
  // A lock file that is a link, a FIFO or anything but a regular file is refused with its reason,
  // never opened in a way that waits.
  explicit TargetLock(const fs::path& target) {
    files::make_folders(target);
    const fs::path file = target / "import.lock";
    fd_ = files::open_for_appending(file);
    if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error == EWOULDBLOCK) {
        throw ContentError(fmt::format("another import into '{}' is running", log::path_str(target)));
      }
      throw ContentError(fmt::format("cannot lock '{}': {}", log::path_str(file), std::strerror(error)));
    }
  }

 private:
  files::Fd fd_;
};

// What became of one planned file, with the seconds of its passes.
struct FileOutcome {
  bool copied = false;  // false: a verified copy was kept
  double copy = 0;      // reading, hashing and writing
  double flush = 0;     // to disk, and the rename
  double check = 0;     // the check after writing
};

// Files copied at the same time, each on a thread of its own: one SHA-256 stream is slower than
// the disk, so several files are read, hashed, written and checked at once. Two per core, as a
// file that waits for the disk to flush it holds no core.
std::size_t files_in_flight() { return std::clamp<std::size_t>(2 * std::thread::hardware_concurrency(), 2, 16); }

// What became of one audio track: converted (with its record) or an earlier conversion kept.
struct TrackOutcome {
  bool skipped = false;
  AudioRecord record;
};

// Tracks converted at the same time, each on a thread of its own (FLAC encoding keeps a core busy).
std::size_t tracks_in_flight() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16); }

// The FLAC stream of a track written straight into its temporary file: the frames in order,
// gathered into large writes, and the stream's header written again in place at the end.
class PartFileOutput final : public FlacOutput {
 public:
  explicit PartFileOutput(AtomicFile& file) : file_(file) { buffer_.reserve(kBuffer); }

  void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) override {
    if (offset == file_.size() + buffer_.size()) {
      if (buffer_.size() + bytes.size() > kBuffer) flush();
      buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
      return;
    }
    flush();
    file_.write_at(offset, bytes);
  }

  void flush() {
    if (!buffer_.empty()) file_.write(buffer_);
    buffer_.clear();
  }

 private:
  static constexpr std::size_t kBuffer = 1u << 20;
  AtomicFile& file_;
  std::vector<std::uint8_t> buffer_;
};

struct EditionPlan {
  const Edition* edition = nullptr;
  std::vector<const Opened*> sources;
  std::vector<std::pair<const ManifestFile*, const Opened*>> files;
};

// One completely imported edition of the data folder.
struct Present {
  Edition edition;
  ImportRecord record;
  std::int32_t priority = 0;
};

class Importer {
 public:
  Importer(const ImportOptions& options, const EditionDb& db) : opt_(options), db_(db) {}
  ImportResult run();

 private:
  void fail(ImportStatus status, std::string message);
  bool check_arguments();
  bool open_and_identify();
  bool plan();
  void warn(const std::string& message);
  void send(detail::EventWriter& event);
  void import_edition(const EditionPlan& plan);
  // Copies the file to `dest` through a temporary file with its checks, unless a verified copy
  // is there. Runs on a worker thread: it only reads the importer's options.
  FileOutcome copy_file(const ManifestFile& file, const Opened& source, const fs::path& files_dir,
                        const fs::path& dest) const;
  // Converts the CD tracks of the edition's disc image; `meanwhile` (the copy step) runs once
  // the first tracks are under way.
  void import_audio(const EditionPlan& plan, const fs::path& edition_dir, ImportRecord& record, EditionReport& report,
                    const std::function<void()>& meanwhile);
  // Converts one track to FLAC with its checks, unless the record's earlier conversion is there
  // and verified. Runs on a worker thread: it only reads the importer's options; `done` counts
  // the PCM bytes read, and `stop` set ends the conversion early (with an exception).
  TrackOutcome convert_track(const formats::DiscImage& disc, const formats::Track& track, const fs::path& edition_dir,
                             const std::optional<AudioRecord>& earlier, std::atomic<std::uint64_t>& done,
                             const std::atomic<bool>& stop) const;
  std::vector<Present> present_editions() const;
  void summarise(const std::vector<Present>& present);
  void collect_maps(const std::vector<Present>& present);
  void write_import_json(const std::vector<Present>& present) const;
  void send_result();

  const ImportOptions& opt_;
  const EditionDb& db_;
  ImportResult res_;
  bool status_set_ = false;
  std::vector<std::unique_ptr<Opened>> opened_;
  std::vector<EditionPlan> plans_;
  std::vector<std::string> no_audio_;
  // Seconds spent in each pass over the bytes, for the log.
  // The processor seconds of the process are noted for identification and the copy step.
  struct Passes {
    double identification = 0, copy_step = 0, copy = 0, flush = 0, check = 0, audio = 0;
    double identification_cpu = 0, copy_step_cpu = 0;
  } passes_;
};

void Importer::fail(ImportStatus status, std::string message) {
  if (status_set_) return;
  status_set_ = true;
  res_.status = status;
  res_.message = std::move(message);
}

void Importer::warn(const std::string& message) {
  VLK_LOG_WARN("content", "{}", message);
  if (opt_.event) {
    detail::EventWriter e("warning");
    e.w().key("message").value(message);
    send(e);
  }
  res_.warnings.push_back(message);
}

void Importer::send(detail::EventWriter& event) {
  if (opt_.event) opt_.event(event.text());
}

ImportResult Importer::run() {
  VLK_LOG_SCOPE("Import", "sources={} target={}", opt_.sources.size(), log::path_str(opt_.target));
  const auto start = std::chrono::steady_clock::now();
  try {
    if (check_arguments() && open_and_identify() && plan()) {
      // Nothing was written before this point; from here on only one import works in the target.
      const TargetLock lock(opt_.target);
      for (const EditionPlan& p : plans_) import_edition(p);
      const std::vector<Present> present = present_editions();
      summarise(present);
      collect_maps(present);
      write_import_json(present);
    }
  } catch (const std::exception& e) {
    VLK_LOG_ERROR("content", "import failed: {}", e.what());
    fail(ImportStatus::failed, e.what());
  }
  res_.seconds = seconds_since(start);
  VLK_LOG_INFO("content",
               "import passes: identification {:.3f} s (processor {:.3f} s), copy step {:.3f} s (processor {:.3f} s; "
               "summed over its threads: copy {:.3f} s, flush {:.3f} s, check after writing {:.3f} s), audio {:.3f} s",
               passes_.identification, passes_.identification_cpu, passes_.copy_step, passes_.copy_step_cpu,
               passes_.copy, passes_.flush, passes_.check, passes_.audio);
  if (res_.status == ImportStatus::ok) {
    res_.message = fmt::format("imported {} edition(s) into {}", res_.editions.size(), log::path_str(opt_.target));
  }
  VLK_LOG_INFO("content", "import {}: {} ({:.1f} s)", to_string(res_.status), res_.message, res_.seconds);
  send_result();
  return std::move(res_);
}

void Importer::send_result() {
  if (!opt_.event) return;
  detail::EventWriter e("result");
  std::string available;
  for (const std::string& id : res_.available) available += (available.empty() ? "" : ",") + id;
  std::uint64_t maps = 0;
  for (const MapEntry& m : res_.maps) maps += m.duplicate_of.empty() ? 1u : 0u;
  e.w().key("status").value(to_string(res_.status)).key("message").value(res_.message);
  e.w().key("available").value(available).key("primary").value(res_.primary).key("music").value(res_.music);
  e.w().key("maps").value(maps).key("seconds").value(res_.seconds);
  send(e);
}

bool Importer::check_arguments() {
  if (opt_.sources.empty()) {
    fail(ImportStatus::invalid_arguments, "no source given");
    return false;
  }
  if (opt_.target.empty()) {
    fail(ImportStatus::invalid_arguments, "no target folder given");
    return false;
  }
  const files::Result<fs::path> resolved_target = files::try_resolved_path(opt_.target);
  const fs::path target = resolved_target ? *resolved_target : fs::path();
  for (const fs::path& source : opt_.sources) {
    const files::Result<fs::path> resolved = files::try_resolved_path(source);
    const fs::path folder = resolved ? *resolved : fs::path();
    const files::Result<files::PathInfo> there = files::try_look_at(folder, files::Links::follow);
    if (!there || there->kind != files::Kind::folder) continue;
    const fs::path rel = target.lexically_relative(folder);
    if (!rel.empty() && rel.begin()->string() != "..") {
      fail(ImportStatus::invalid_arguments, fmt::format("target '{}' lies inside source '{}'",
                                                        log::path_str(opt_.target), log::path_str(source)));
      return false;
    }
  }
  return true;
}

bool Importer::open_and_identify() {
  const detail::FloppySets floppies(opt_.sources);
  bool usable = true;
  for (std::size_t i = 0; i < opt_.sources.size(); ++i) {
    if (floppies.is_follower(i)) continue;
    auto opened = std::make_unique<Opened>();
    SourceReport report;
    report.source = log::path_str(opt_.sources[i]);
    try {
      opened->source = floppies.open_slot(opt_.sources, i);
      report.type = std::string(opened->source->type());
      IdentifyOptions io;
      io.check_audio = false;  // the audio is checked while it is converted
      io.progress = opt_.progress;
      const auto started = std::chrono::steady_clock::now();
      const double cpu_started = process_cpu_seconds();
      opened->id = identify(*opened->source, db_, io);
      passes_.identification += seconds_since(started);
      passes_.identification_cpu += process_cpu_seconds() - cpu_started;
    } catch (const std::exception& e) {
      report.report = e.what();
      VLK_LOG_ERROR("content", "source {}: {}", report.source, e.what());
      res_.sources.push_back(std::move(report));
      fail(ImportStatus::source_problem, fmt::format("cannot read source '{}': {}", res_.sources.back().source, e.what()));
      usable = false;
      continue;
    }
    const Identification& id = opened->id;
    report.report = describe(id, 20);
    if (id.edition != nullptr) {
      report.edition = id.edition->id;
      report.exe_match = id.exe_match;
      report.installed_layout = id.installed_layout;
      report.ok = id.count(CheckStatus::ok, false);
      report.missing = id.count(CheckStatus::missing, false);
      report.different = id.count(CheckStatus::mismatch, false);
    }
    if (opt_.event) {
      detail::EventWriter e("source");
      e.w().key("source").value(report.source).key("edition").value(report.edition);
      e.w().key("exe_match").value(report.exe_match).key("ok").value(std::uint64_t{report.ok});
      e.w().key("missing").value(std::uint64_t{report.missing}).key("different").value(std::uint64_t{report.different});
      send(e);
    }
    if (id.edition == nullptr) {
      fail(ImportStatus::source_problem, fmt::format("source '{}' is not a known edition", report.source));
      usable = false;
    } else if (id.edition->exe_only) {
      fail(ImportStatus::source_problem, fmt::format("source '{}' is {}, whose file list has not been recorded yet",
                                                     report.source, id.edition->id));
      usable = false;
    }
    res_.sources.push_back(std::move(report));
    opened_.push_back(std::move(opened));
  }
  return usable;
}

bool Importer::plan() {
  for (const Edition& edition : db_.editions()) {
    EditionPlan p;
    p.edition = &edition;
    for (const auto& o : opened_) {
      if (o->id.edition == &edition) p.sources.push_back(o.get());
    }
    if (!p.sources.empty()) plans_.push_back(std::move(p));
  }
  bool complete = true;
  for (EditionPlan& p : plans_) {
    std::vector<const Identification*> ids;
    for (const Opened* o : p.sources) ids.push_back(&o->id);
    std::vector<std::string> missing;
    for (const detail::PickedFile& f : detail::pick_sources(*p.edition, ids)) {
      if (f.source) {
        p.files.emplace_back(f.file, p.sources[*f.source]);
      } else {
        missing.push_back(f.file->path);
      }
    }
    if (!missing.empty()) {
      fail(ImportStatus::source_problem,
           fmt::format("edition {} is incomplete: {} needed file(s) missing or different in every source ({})",
                       p.edition->id, missing.size(), detail::list_paths(missing)));
      complete = false;
    }
  }
  return complete;
}

// ---- one edition ----

void Importer::import_edition(const EditionPlan& plan) {
  const Edition& edition = *plan.edition;
  VLK_LOG_SCOPE("ImportEdition", "edition={} files={}", edition.id, plan.files.size());
  const auto start = std::chrono::steady_clock::now();
  EditionReport report;
  report.id = edition.id;
  report.name = edition.name;
  for (const Opened* o : plan.sources) report.sources.push_back(o->source->name());

  const fs::path edition_dir = opt_.target / "editions" / utf8_path(edition.id);
  const fs::path files_dir = edition_dir / "files";
  // Under the target's lock no other import writes here: what a killed one staged goes now.
  detail::remove_import_leftovers(edition_dir);
  ImportRecord record = detail::read_record(edition_dir / "imported.tsv");
  record.edition = edition.id;
  record.complete = false;
  detail::write_text_atomic(edition_dir / "manifest.tsv", format_manifest(edition));
  if (opt_.event) {
    detail::EventWriter e("edition_start");
    e.w().key("edition").value(edition.id).key("files").value(std::uint64_t{plan.files.size()});
    send(e);
  }

  // The copy step; on a CD image with audio it runs while the first tracks are converted.
  const auto copy_step = [&] {
    std::uint64_t total = 0;
    for (const auto& [file, source] : plan.files) total += file->size;
    std::uint64_t done = 0;
    // Files are copied on worker threads, a few at a time; they are counted, and their events
    // sent, in the plan's order as they end. Unwinding waits for the copies still running (their
    // futures block), which end verified or leave no temporary file.
    struct Pending {
      const ManifestFile* file = nullptr;
      std::future<FileOutcome> outcome;
    };
    std::deque<Pending> pending;
    const std::size_t in_flight = files_in_flight();
    const auto copy_started = std::chrono::steady_clock::now();
    const double copy_cpu_started = process_cpu_seconds();
    const auto finish_first = [&] {
      Pending p = std::move(pending.front());
      pending.pop_front();
      const FileOutcome o = p.outcome.get();
      passes_.copy += o.copy;
      passes_.flush += o.flush;
      passes_.check += o.check;
      if (o.copied) {
        ++report.files_copied;
        report.bytes_copied += p.file->size;
      } else {
        ++report.files_skipped;
      }
      if (opt_.event) {
        detail::EventWriter e("file");
        e.w().key("edition").value(edition.id).key("path").value(p.file->path).key("size").value(p.file->size);
        e.w().key("action").value(o.copied ? "copied" : "verified");
        send(e);
      }
    };
    for (const auto& [file, source] : plan.files) {
      if (opt_.progress) opt_.progress("copy", file->path, done, total);
      const fs::path dest = files_dir / utf8_path(file->path);
      pending.push_back(Pending{file, std::async(std::launch::async, [this, file, source, &files_dir, dest] {
                                  return copy_file(*file, *source, files_dir, dest);
                                })});
      done += file->size;
      while (pending.size() >= in_flight) finish_first();
    }
    while (!pending.empty()) finish_first();
    passes_.copy_step += seconds_since(copy_started);
    passes_.copy_step_cpu += process_cpu_seconds() - copy_cpu_started;
    if (opt_.progress) opt_.progress("copy", "", total, total);
    report.files_total = plan.files.size();
    report.bytes_total = total;
    record.files = plan.files.size();
    record.bytes = total;
  };
  if (edition.is_cd() && opt_.audio) {
    import_audio(plan, edition_dir, record, report, copy_step);
  } else {
    copy_step();
  }


  record.complete = true;
  record.imported = detail::utc_now();
  detail::write_record(edition_dir / "imported.tsv", record);
  report.seconds = seconds_since(start);
  VLK_LOG_INFO("content", "{}: {} files ({} copied, {} already verified), {} audio tracks, {:.1f} s", edition.id,
               report.files_total, report.files_copied, report.files_skipped, report.audio.size(), report.seconds);
  if (opt_.event) {
    detail::EventWriter e("edition_done");
    e.w().key("edition").value(edition.id).key("files_copied").value(std::uint64_t{report.files_copied});
    e.w().key("files_skipped").value(std::uint64_t{report.files_skipped}).key("seconds").value(report.seconds);
    send(e);
  }
  res_.editions.push_back(std::move(report));
}

FileOutcome Importer::copy_file(const ManifestFile& file, const Opened& source, const fs::path& files_dir,
                                const fs::path& dest) const {
  if (!detail::lies_below(dest, files_dir)) {
    throw ContentError(fmt::format("refusing to write '{}': it does not lie below '{}'", log::path_str(dest),
                                   log::path_str(files_dir)));
  }
  FileOutcome outcome;
  const bool user = is_user_data(file);
  if (!user && !opt_.force && file_sha256(dest, file.size) == file.sha256) {
    VLK_LOG_DEBUG("content", "{}: already present and verified", file.path);
    return outcome;
  }
  // The file that identification checked: of several that fold to one path, the matching one.
  const SourceFile* from = source.id.source_file(file.path);
  if (from == nullptr) {
    throw ContentError(fmt::format("{}: '{}' vanished since identification", source.source->name(), file.path));
  }
  auto started = std::chrono::steady_clock::now();
  AtomicFile out(dest);
  Sha256 hash;
  if (from->size > kOverlapBytes) {
    OverlappedWriter writer(out);
    source.source->read(*from, [&](std::span<const std::uint8_t> chunk) { writer.write(chunk, hash); });
  } else {
    source.source->read(*from, [&](std::span<const std::uint8_t> chunk) {
      hash.update(chunk);
      out.write(chunk);
    });
  }
  const std::string digest = to_hex(hash.finish());
  if (digest != file.sha256 && !user) {
    throw ContentError(fmt::format("{}: '{}' changed while copying: sha256 {} (expected {})", source.source->name(),
                                   from->path, digest, file.sha256));
  }
  outcome.copy = seconds_since(started);
  // Only a file whose complete temporary copy hashes to the expected digest takes its name.
  const std::string& expected = user ? digest : file.sha256;
  started = std::chrono::steady_clock::now();
  out.commit([&](const fs::path& part) {
    const auto check_started = std::chrono::steady_clock::now();
    const std::optional<std::string> found = file_sha256(part, file.size);
    outcome.check = seconds_since(check_started);
    if (found != expected) {
      throw ContentError(fmt::format("verification of '{}' failed after writing: sha256 {} (expected {})",
                                     log::path_str(part), found.value_or("unreadable"), expected));
    }
  });
  outcome.flush = seconds_since(started) - outcome.check;
  outcome.copied = true;
  VLK_LOG_DEBUG("content", "{}: copied from {} ({} bytes)", file.path, source.source->name(), file.size);
  return outcome;
}

void Importer::import_audio(const EditionPlan& plan, const fs::path& edition_dir, ImportRecord& record,
                            EditionReport& report, const std::function<void()>& meanwhile) {
  std::vector<const Identification*> ids;
  for (const Opened* o : plan.sources) ids.push_back(&o->id);
  const std::optional<std::size_t> chosen = detail::pick_audio_image(ids);
  if (!chosen) {
    meanwhile();
    no_audio_.push_back(plan.edition->id);
    VLK_LOG_DEBUG("content", "{}: no CD image among its sources, no CD music from it", plan.edition->id);
    return;
  }
  const Edition& edition = *plan.edition;
  const formats::DiscImage& disc = *plan.sources[*chosen]->source->disc();
  const auto started = std::chrono::steady_clock::now();
  std::uint64_t total = 0;
  for (const formats::Track& t : disc.tracks()) total += t.is_audio() ? std::uint64_t{t.length} * kSectorBytes : 0;

  // Tracks are converted on worker threads, a few at a time; their results are recorded, and
  // their events sent, in the disc's order as they end. Progress is reported here on the
  // caller's thread, for the first track not yet recorded. When anything throws, `stop` ends the
  // conversions still running (their futures block until then) and no temporary file is left.
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> stop{false};
  struct Pending {
    const formats::Track* track = nullptr;
    std::future<TrackOutcome> outcome;
  };
  std::deque<Pending> pending;
  struct StopOnUnwind {
    std::atomic<bool>& stop;
    ~StopOnUnwind() { stop = true; }
  } stop_on_unwind{stop};
  const auto finish_first = [&] {
    Pending& p = pending.front();
    const std::string item = fmt::format("track {}", p.track->number);
    if (opt_.progress) {
      opt_.progress("audio", item, done.load(), total);
      while (p.outcome.wait_for(std::chrono::milliseconds(250)) != std::future_status::ready) {
        opt_.progress("audio", item, done.load(), total);
      }
    }
    const TrackOutcome o = p.outcome.get();
    const formats::Track& track = *p.track;
    pending.pop_front();
    const std::uint64_t pcm_bytes = std::uint64_t{track.length} * kSectorBytes;
    if (o.skipped) {
      report.audio.push_back(AudioReport{track.number, track.length, pcm_bytes, o.record.flac_bytes, true,
                                         o.record.reference});
      detail::write_record(edition_dir / "imported.tsv", record);
      return;
    }
    const auto ref = std::find_if(edition.audio.begin(), edition.audio.end(),
                                  [&](const AudioTrack& a) { return a.number == track.number; });
    const bool matches =
        ref != edition.audio.end() && ref->sectors == track.length && ref->pcm_sha256 == o.record.pcm_sha256;
    if (!matches) {
      warn(fmt::format("{} track {}: audio differs from the reference rip ({} sectors, sha256 {}); imported anyway "
                       "(rips of the same CD can differ in gaps and offsets)",
                       edition.id, track.number, track.length, o.record.pcm_sha256));
    }
    AudioRecord converted = o.record;
    converted.reference = matches;
    record.audio[track.number] = converted;
    VLK_LOG_INFO("content", "{} track {}: {} PCM bytes -> {} FLAC bytes ({:.1f} %), verified", edition.id,
                 track.number, pcm_bytes, converted.flac_bytes,
                 pcm_bytes == 0 ? 0.0
                                : static_cast<double>(converted.flac_bytes) * 100.0 / static_cast<double>(pcm_bytes));
    if (opt_.event) {
      detail::EventWriter e("audio");
      e.w().key("edition").value(edition.id).key("track").value(track.number);
      e.w().key("pcm_bytes").value(pcm_bytes).key("flac_bytes").value(converted.flac_bytes);
      e.w().key("reference").value(matches);
      send(e);
    }
    report.audio.push_back(AudioReport{track.number, track.length, pcm_bytes, converted.flac_bytes, false, matches});
    detail::write_record(edition_dir / "imported.tsv", record);
  };
  const std::size_t in_flight = tracks_in_flight();
  bool copied = false;
  const auto copy_once = [&] {
    if (!copied) meanwhile();
    copied = true;
  };
  for (const formats::Track& t : disc.tracks()) {
    if (!t.is_audio()) continue;
    std::optional<AudioRecord> earlier;
    if (const auto it = record.audio.find(t.number); it != record.audio.end()) earlier = it->second;
    pending.push_back(Pending{&t, std::async(std::launch::async, [this, &disc, &t, &edition_dir, earlier, &done, &stop] {
                                return convert_track(disc, t, edition_dir, earlier, done, stop);
                              })});
    if (pending.size() >= in_flight) copy_once();
    while (pending.size() >= in_flight) finish_first();
  }
  copy_once();
  while (!pending.empty()) finish_first();
  passes_.audio += seconds_since(started);
  if (opt_.progress) opt_.progress("audio", "", total, total);
}

TrackOutcome Importer::convert_track(const formats::DiscImage& disc, const formats::Track& track,
                                     const fs::path& edition_dir, const std::optional<AudioRecord>& earlier,
                                     std::atomic<std::uint64_t>& done, const std::atomic<bool>& stop) const {
  VLK_LOG_SCOPE("ImportTrack", "track={} sectors={}", track.number, track.length);
  const fs::path dest = edition_dir / "audio" / fmt::format("track{:02}.flac", track.number);
  const std::uint64_t pcm_bytes = std::uint64_t{track.length} * kSectorBytes;
  if (earlier && !opt_.force && earlier->sectors == track.length &&
      file_sha256(dest, earlier->flac_bytes) == earlier->flac_sha256) {
    VLK_LOG_DEBUG("content", "track {}: already converted and verified", track.number);
    done += pcm_bytes;
    return TrackOutcome{true, *earlier};
  }
  if (track.length > kMaxTrackSectors) {
    throw ContentError(fmt::format("track {}: {} sectors is longer than 99 minutes ({} sectors at most)", track.number,
                                   track.length, kMaxTrackSectors));
  }

  // The PCM streams through the hash and the encoder, and the FLAC stream straight into the
  // temporary file: neither is ever held whole.
  AtomicFile out(dest);
  PartFileOutput output(out);
  FlacStreamEncoder encoder(pcm_bytes, opt_.flac_level, &output);
  Sha256 pcm_hash;
  detail::read_audio_track(
      disc, track,
      [&](std::span<const std::uint8_t> chunk) {
        if (stop) throw ContentError(fmt::format("track {}: conversion stopped", track.number));
        pcm_hash.update(chunk);
        encoder.add(chunk);
        done += chunk.size();
      },
      {});
  const std::string pcm_sha256 = to_hex(pcm_hash.finish());
  encoder.finish();
  output.flush();
  const std::uint64_t flac_bytes = encoder.size();

  // The lossless round trip, read back from the file: its bytes are hashed as they are decoded.
  const fs::path part = out.part_path();
  const files::ReadableFile in = files::open_for_reading(part, files::Links::refuse);
  std::uint64_t read = 0;
  Sha256 flac_hash;
  Sha256 decoded_hash;
  decode_flac_stream(
      [&](std::span<std::uint8_t> buffer) {
        const std::size_t n = files::read_at(in, buffer, read, part);
        read += n;
        flac_hash.update(std::span<const std::uint8_t>(buffer.data(), n));
        return n;
      },
      kNoFrameLimit, [&](std::span<const std::uint8_t> chunk) { decoded_hash.update(chunk); });
  const std::string decoded = to_hex(decoded_hash.finish());
  if (decoded != pcm_sha256) {
    throw ContentError(fmt::format("track {}: FLAC round trip changed the audio (PCM sha256 {}, decoded {})",
                                   track.number, pcm_sha256, decoded));
  }
  // The decoder stops at the stream's end: whatever follows it in the file is hashed too.
  std::array<std::uint8_t, 4096> rest{};
  for (std::size_t n = files::read_at(in, rest, read, part); n > 0; n = files::read_at(in, rest, read, part)) {
    read += n;
    flac_hash.update(std::span<const std::uint8_t>(rest.data(), n));
  }
  const std::string flac_sha256 = to_hex(flac_hash.finish());
  out.commit([&](const fs::path& staged) {
    if (file_sha256(staged, flac_bytes) != flac_sha256) {
      throw ContentError(fmt::format("verification of '{}' failed after writing", log::path_str(staged)));
    }
  });
  return TrackOutcome{false, AudioRecord{track.number, track.length, pcm_sha256, flac_bytes, flac_sha256, false}};
}

// ---- the data folder's summary ----

std::vector<Present> Importer::present_editions() const {
  std::vector<Present> present;
  const fs::path editions = opt_.target / "editions";
  for (const files::Entry& entry : files::list_folder(editions, files::Links::follow)) {
    const fs::path dir = editions / entry.name;
    ImportRecord record = detail::read_record(dir / "imported.tsv");
    if (!record.complete) continue;
    Present p;
    try {
      p.edition = parse_manifest(detail::read_text_file(dir / "manifest.tsv"), log::path_str(dir / "manifest.tsv"));
    } catch (const std::exception& e) {
      VLK_LOG_WARN("content", "skipping {} in the summary: {}", log::path_str(dir), e.what());
      continue;
    }
    const Edition* known = db_.find(p.edition.id);
    p.priority = known != nullptr ? known->priority : p.edition.priority;
    p.record = std::move(record);
    present.push_back(std::move(p));
  }
  std::sort(present.begin(), present.end(), [](const Present& a, const Present& b) {
    return a.priority != b.priority ? a.priority < b.priority : a.edition.id < b.edition.id;
  });
  return present;
}

void Importer::summarise(const std::vector<Present>& present) {
  if (present.empty()) return;
  for (const Present& p : present) res_.available.push_back(p.edition.id);
  res_.primary = res_.available.front();
  res_.music = "opl:" + res_.primary;
  const auto cd = std::find_if(present.begin(), present.end(), [](const Present& p) { return !p.record.audio.empty(); });
  if (cd != present.end()) res_.music = "cd-audio:" + cd->edition.id;
  if (!no_audio_.empty() && !res_.music.starts_with("cd-audio:")) {
    std::string ids;
    for (const std::string& id : no_audio_) ids += (ids.empty() ? "" : ", ") + id;
    warn(fmt::format("{}: no CD image among the sources, so there is no CD music; add a CD image of the game to the "
                     "import (a CD drive cannot be read as audio yet)",
                     ids));
  }
}

void Importer::collect_maps(const std::vector<Present>& present) {
  std::map<std::string, std::string> first_of;  // content key -> label
  for (const Present& p : present) {
    std::map<std::string, std::vector<const ManifestFile*>> folders;
    for (const ManifestFile& f : p.edition.files) {
      if (f.kind == FileKind::map) folders[std::string(detail::map_folder(f.path))].push_back(&f);
    }
    for (const auto& [folder, files] : folders) {
      const std::string label = p.edition.id + "/" + folder;
      Sha256 hash;
      int found = 0;
      for (const ManifestFile* f : files) {
        const std::string_view rest = std::string_view(f->path).substr(std::min(f->path.size(), folder.size() + 1));
        if (rest == "MA.DAT" || rest == "MB.DAT" || rest == "MH.DAT" || rest == "MR.DAT") {
          hash.update(std::span(reinterpret_cast<const std::uint8_t*>(rest.data()), rest.size()));
          hash.update(std::span(reinterpret_cast<const std::uint8_t*>(f->sha256.data()), f->sha256.size()));
          ++found;
        }
      }
      const std::string key = found == 4 ? to_hex(hash.finish()) : label;

      std::string name;
      std::string head;
      try {
        head = files::read_start(opt_.target / "editions" / utf8_path(p.edition.id) / "files" / utf8_path(folder) / "AV.DAT",
                                 48, files::Links::refuse);
      } catch (const files::FileError& e) {
        VLK_LOG_DEBUG("content", "{}: no map name: {}", log::untrusted(folder, 200), e.reason());
      }
      if (head.size() == 48) {
        for (std::size_t i = 32; i < 48; ++i) {
          const auto byte = static_cast<unsigned char>(head[i]);
          name += byte >= 0x20 && byte <= 0x7E ? static_cast<char>(byte) : '?';
        }
        while (!name.empty() && (name.back() == ' ' || name.back() == '?')) name.pop_back();
      }

      MapEntry entry{p.edition.id, folder, std::move(name), {}};
      if (const auto [it, added] = first_of.try_emplace(key, label); !added) entry.duplicate_of = it->second;
      res_.maps.push_back(std::move(entry));
    }
  }
}

void Importer::write_import_json(const std::vector<Present>& present) const {
  JsonWriter w(true);
  w.begin_object();
  w.key("format").value(std::uint64_t{1});
  w.key("generator").value(vlk::version_string());
  w.key("updated").value(detail::utc_now());
  w.key("primary").value(res_.primary);
  w.key("music").value(res_.music);
  w.key("editions").begin_array();
  for (const Present& p : present) {
    w.begin_object();
    w.key("id").value(p.edition.id).key("name").value(p.edition.name);
    w.key("language").value(p.edition.language).key("medium").value(p.edition.medium);
    w.key("path").value("editions/" + p.edition.id);
    w.key("files").value(std::uint64_t{p.record.files}).key("bytes").value(p.record.bytes);
    w.key("audio_tracks").value(std::uint64_t{p.record.audio.size()});
    w.key("imported").value(p.record.imported);
    w.end_object();
  }
  w.end_array();
  w.key("maps").begin_array();
  for (const MapEntry& m : res_.maps) {
    w.begin_object().key("edition").value(m.edition).key("folder").value(m.folder).key("name").value(m.name);
    w.key("duplicate_of");
    if (m.duplicate_of.empty()) {
      w.null();
    } else {
      w.value(m.duplicate_of);
    }
    w.end_object();
  }
  w.end_array();
  w.end_object();
  detail::write_text_atomic(opt_.target / "import.json", w.str() + "\n");
}

}  // namespace

ImportResult run_import(const ImportOptions& options, const EditionDb& db) { return Importer(options, db).run(); }

std::string ImportResult::to_json(bool pretty) const {
  JsonWriter w(pretty);
  w.begin_object();
  w.key("status").value(content::to_string(status)).key("message").value(message).key("seconds").value(seconds);
  w.key("sources").begin_array();
  for (const SourceReport& s : sources) {
    w.begin_object().key("source").value(s.source).key("type").value(s.type).key("edition").value(s.edition);
    w.key("exe_match").value(s.exe_match).key("installed_layout").value(s.installed_layout);
    w.key("ok").value(std::uint64_t{s.ok}).key("missing").value(std::uint64_t{s.missing});
    w.key("different").value(std::uint64_t{s.different}).key("report").value(s.report).end_object();
  }
  w.end_array();
  w.key("editions").begin_array();
  for (const EditionReport& e : editions) {
    w.begin_object().key("id").value(e.id).key("name").value(e.name).key("sources").begin_array();
    for (const std::string& s : e.sources) w.value(s);
    w.end_array();
    w.key("files_total").value(std::uint64_t{e.files_total}).key("files_copied").value(std::uint64_t{e.files_copied});
    w.key("files_skipped").value(std::uint64_t{e.files_skipped}).key("bytes_total").value(e.bytes_total);
    w.key("bytes_copied").value(e.bytes_copied).key("seconds").value(e.seconds).key("audio").begin_array();
    for (const AudioReport& a : e.audio) {
      w.begin_object().key("track").value(a.track).key("sectors").value(std::uint64_t{a.sectors});
      w.key("pcm_bytes").value(a.pcm_bytes).key("flac_bytes").value(a.flac_bytes).key("skipped").value(a.skipped);
      w.key("reference").value(a.matches_reference).end_object();
    }
    w.end_array().end_object();
  }
  w.end_array();
  w.key("available").begin_array();
  for (const std::string& id : available) w.value(id);
  w.end_array();
  w.key("primary").value(primary).key("music").value(music);
  w.key("maps").begin_array();
  for (const MapEntry& m : maps) {
    w.begin_object().key("edition").value(m.edition).key("folder").value(m.folder).key("name").value(m.name);
    w.key("duplicate_of").value(m.duplicate_of).end_object();
  }
  w.end_array();
  w.key("warnings").begin_array();
  for (const std::string& text : warnings) w.value(text);
  w.end_array();
  w.end_object();
  return w.str();
}

}  // namespace vlk::content
