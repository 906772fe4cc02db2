// Identification of a source's edition and its report.
#include <vlk/content/identify.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/disc_image.hpp>

#include "audio_hash.hpp"

namespace vlk::content {

namespace {

// Names from a source or manifest go through this before they enter a log line or the report; 300
// is the length limit given to log::untrusted.
std::string shown(std::string_view text) { return log::untrusted(text, 300); }

std::string_view basename(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The root that puts `tail` at `path`: "" when they are equal, the part before the tail when a
// "/" precedes it, none otherwise.
std::optional<std::string> root_for(std::string_view path, std::string_view tail) {
  // For the tail "game/a.exe", the path "cd/game/a.exe" gives the root "cd/", slash included, so
  // that a root and a path can simply be joined.
  if (tail.empty() || path.size() < tail.size() || !path.ends_with(tail)) return std::nullopt;
  if (path.size() == tail.size()) return std::string();
  const std::size_t cut = path.size() - tail.size();
  // The tail must begin at a folder boundary: "mygame/a.exe" ends with "game/a.exe" but is another
  // folder.
  if (path[cut - 1] != '/') return std::nullopt;
  return std::string(path.substr(0, cut));
}

// The digests of a source's files, each read once. Files announced with prefetch are hashed by
// worker threads in the order given while the caller goes through them, so that a large copy
// is hashed on several cores; get waits for the digest of a prefetched file. Sources are
// immutable after opening and their reads may run at the same time.
class HashCache {
 public:
  explicit HashCache(const Source& source) : source_(source) {}
  HashCache(const HashCache&) = delete;
  HashCache& operator=(const HashCache&) = delete;
  // Workers finish the file they are on and take no more. They use the members of this object, so
  // they are joined before those are destroyed, also when identify leaves by an exception.
  ~HashCache() {
    stop_ = true;
    for (std::thread& t : workers_) t.join();
  }

  // Called at most once, before the workers exist.
  void prefetch(const std::vector<const SourceFile*>& files, std::uint64_t bytes) {
    if (!workers_.empty()) return;
    for (const SourceFile* f : files) {
      // Leaves out files already hashed by get, such as the EXE candidates, and files listed
      // twice.
      if (!digests_.contains(f) && !job_of_.contains(f)) {
        job_of_.emplace(f, jobs_.size());
        jobs_.push_back(std::make_unique<Job>(Job{f, {}, {}, false}));
      }
    }
    // Small sources are hashed on the caller's thread as they come.
    if (bytes < kPrefetchBytes || jobs_.size() < 2) return;
    // hardware_concurrency may return 0 when the number is unknown.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // 16 cores and 5 files give 5 workers; 16 cores and 1,000 files give 8. `jobs_` must be
    // complete before the first thread starts, as the workers read the vector without a lock.
    const std::size_t count = std::min<std::size_t>({kMaxWorkers, cores, jobs_.size()});
    for (std::size_t i = 0; i < count; ++i) workers_.emplace_back([this] { work(); });
  }

  // Called from one thread only: `digests_` has no lock, and workers leave their results in their
  // Job instead. The reference stays valid through later calls because a std::map does not move
  // its entries.
  const std::string& get(const SourceFile& file) {
    const auto it = digests_.find(&file);
    if (it != digests_.end()) return it->second;
    const auto job = job_of_.find(&file);
    // Covers files that were not announced and sources too small for workers, where jobs may be
    // listed but nobody runs them.
    if (job == job_of_.end() || workers_.empty()) return digests_.emplace(&file, source_.sha256(file)).first->second;
    Job& j = *jobs_[job->second];
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so a job finished earlier returns at once.
    done_.wait(lock, [&] { return j.done; });
    // A read error in a worker surfaces here, on the caller's thread, when the file is asked for.
    if (j.error) std::rethrow_exception(j.error);
    // The digest can be moved out because the next call for this file is answered from `digests_`.
    return digests_.emplace(&file, std::move(j.digest)).first->second;
  }

 private:
  // 16 MiB of files to hash; below this prefetch starts no threads.
  static constexpr std::uint64_t kPrefetchBytes = 16u << 20;
  static constexpr std::size_t kMaxWorkers = 8;

  // One file for a worker. `digest` and `error` are written under the mutex and may be read once
  // `done` is true.
  struct Job {
    const SourceFile* file;
    std::string digest;
    std::exception_ptr error;
    bool done;
  };

  void work() {
    // The atomic counter hands each index to one worker. `stop_` is looked at between files, not
    // within one.
    for (std::size_t i = next_++; i < jobs_.size() && !stop_; i = next_++) {
      Job& j = *jobs_[i];
      std::string digest;
      std::exception_ptr error;
      try {
        // Hashing runs outside the lock, otherwise the workers would take turns.
        digest = source_.sha256(*j.file);
      } catch (...) {
        // An exception leaving a thread's function would end the program, so it is stored for get.
        error = std::current_exception();
      }
      const std::lock_guard lock(mutex_);
      j.digest = std::move(digest);
      j.error = error;
      j.done = true;
      done_.notify_all();
    }
  }

  const Source& source_;
  // By file, not by path: several files of a folder may fold to one path.
  std::map<const SourceFile*, std::string> digests_;
  std::map<const SourceFile*, std::size_t> job_of_;
  std::vector<std::unique_ptr<Job>> jobs_;
  std::vector<std::thread> workers_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::condition_variable done_;
};

// One EXE of the source paired with one edition it fits. The same file yields several candidates
// when editions share an EXE.
struct Candidate {
  const Edition* edition = nullptr;
  std::string root;
  bool installed = false;
  const SourceFile* exe = nullptr;
};

}  // namespace

std::string_view to_string(CheckStatus status) noexcept {
  switch (status) {
    case CheckStatus::ok: return "ok";
    case CheckStatus::missing: return "missing";
    case CheckStatus::mismatch: return "different";
  }
  // Reached only for a value outside the enumeration.
  return "?";
}

std::size_t Identification::count(CheckStatus status, bool skip_extra) const noexcept {
  return static_cast<std::size_t>(std::count_if(files.begin(), files.end(), [&](const FileCheck& c) {
    return c.status == status && !(skip_extra && c.file->kind == FileKind::extra);
  }));
}

// Files of kind extra may be in any state; all others must be ok. An edition known by its EXE
// alone has no list to check and is not complete.
bool Identification::complete() const noexcept {
  if (edition == nullptr || edition->exe_only) return false;
  return std::all_of(files.begin(), files.end(),
                     [](const FileCheck& c) { return c.file->kind == FileKind::extra || c.status == CheckStatus::ok; });
}

// Null both for a path the manifest does not list and for a listed file the source lacks.
const SourceFile* Identification::source_file(std::string_view manifest_path) const {
  for (const FileCheck& c : files) {
    if (c.file->path == manifest_path) return c.source_file;
  }
  return nullptr;
}

// Turns a manifest path into the path to look for in the source. With install prefix "data/" and
// root "x/", an installed copy has "data/a.bin" at "x/a.bin". An empty result means the file lies
// outside the prefix and has no place in an installed copy.
std::string Identification::source_path(std::string_view manifest_path) const {
  if (!installed_layout) return root + std::string(manifest_path);
  if (edition == nullptr || !manifest_path.starts_with(edition->install_prefix)) return {};
  return root + std::string(manifest_path.substr(edition->install_prefix.size()));
}

// Settles the edition and root first, by a known EXE or else by names and sizes, since the paths
// of all later checks come from them. Then it compares the manifest's files, collects unknown ones
// and checks the audio tracks. The result points into `source` and `db`, so both must outlive it
// and `db` must not be changed meanwhile.
Identification identify(const Source& source, const EditionDb& db, const IdentifyOptions& options) {
  VLK_LOG_SCOPE("Identify", "source={}", shown(source.name()));
  const std::string name = shown(source.name());
  Identification result;
  result.source = &source;
  HashCache hashes(source);

  // Names and sizes of all known EXEs sort out most files without reading them.
  std::set<std::string, std::less<>> exe_names;
  std::set<std::uint64_t> exe_sizes;
  for (const Edition& e : db.editions()) {
    exe_names.emplace(basename(e.exe_path));
    exe_sizes.insert(e.exe_size);
  }

  std::vector<Candidate> candidates;
  for (const SourceFile& file : source.files()) {
    // Name and size are tested apart, so the name of one edition with the size of another passes;
    // the lookup by size and digest below decides.
    if (!exe_names.contains(basename(file.path)) || !exe_sizes.contains(file.size)) continue;
    const std::string& digest = hashes.get(file);
    VLK_LOG_DEBUG("content", "{}: EXE candidate '{}' size {} sha256 {}", name, shown(file.path), file.size, digest);
    // Remembers the first file that looked like a game EXE, so that the report can name it if no
    // digest matches.
    if (result.exe_found.empty()) {
      result.exe_found = file.path;
      result.exe_sha256 = digest;
    }
    for (const Edition* e : db.find_by_exe(file.size, digest)) {
      Candidate c{e, {}, false, &file};
      const std::string_view exe = e->exe_path;
      if (auto root = root_for(file.path, exe)) {
        // The file lies at the edition's full EXE path, so the source is laid out like the medium.
        c.root = std::move(*root);
      } else if (auto inst = root_for(file.path, exe.starts_with(e->install_prefix) ? exe.substr(e->install_prefix.size()) : exe);
                 inst && !e->install_prefix.empty()) {
        // The path fits without the install prefix: for "inst/game.exe" with prefix "inst/", the
        // file "copy/game.exe" gives the root "copy/" and an installed copy.
        c.root = std::move(*inst);
        c.installed = true;
      } else {
        // The digest is known but the path fits neither layout, as with a renamed EXE. Its own
        // folder becomes the root, and an edition with an install prefix is taken as installed.
        const std::size_t slash = file.path.rfind('/');
        c.root = slash == std::string::npos ? std::string() : file.path.substr(0, slash + 1);
        c.installed = !e->install_prefix.empty();
      }
      candidates.push_back(std::move(c));
    }
  }

  if (!candidates.empty()) {
    // The lowest priority number wins, then the shortest root, so a copy at the top goes before
    // one in a deeper folder. Remaining ties keep the order in which the files were found.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.edition->priority != b.edition->priority) return a.edition->priority < b.edition->priority;
      return a.root.size() < b.root.size();
    });
    const Candidate& best = candidates.front();
    result.edition = best.edition;
    result.exe_match = true;
    result.installed_layout = best.installed;
    result.root = best.root;
    result.exe_found = best.exe->path;
    result.exe_sha256 = hashes.get(*best.exe);
    VLK_LOG_INFO("content", "{}: {} recognised by '{}' (sha256 {}), layout {}, root '{}'", name, best.edition->id,
                 shown(result.exe_found), result.exe_sha256, best.installed ? "installed" : "medium", shown(result.root));
  } else {
    // No known EXE: picks the edition with the most files of the right name and size, without
    // hashing. Paths are tried from the top of the source, so the root stays empty.
    const Edition* best = nullptr;
    bool best_installed = false;
    std::size_t best_count = 0;
    for (const Edition& e : db.editions()) {
      if (e.exe_only) continue;
      for (const bool installed : {false, true}) {
        // Without an install prefix both layouts are the same and one pass is enough.
        if (installed && e.install_prefix.empty()) continue;
        std::size_t n = 0;
        for (const ManifestFile& f : e.files) {
          if (installed && !f.path.starts_with(e.install_prefix)) continue;
          const SourceFile* s = source.find(installed ? std::string_view(f.path).substr(e.install_prefix.size()) : f.path);
          if (s != nullptr && s->size == f.size) ++n;
        }
        VLK_LOG_DEBUG("content", "{}: {} ({}) matches {} of {} files by name and size", name, e.id,
                      installed ? "installed" : "medium", n, e.files.size());
        // At least 2 files and a tenth of the list must match: 30 of 300, but 2 of 15. A few
        // common names are thus not taken for an edition. The strict comparison leaves a tie with
        // the earlier edition and with the medium layout.
        if (n > best_count && n >= 2 && n * 10 >= e.files.size()) {
          best = &e;
          best_installed = installed;
          best_count = n;
        }
      }
    }
    if (best == nullptr) {
      VLK_LOG_WARN("content", "{}: not recognised (no known EXE, no edition with matching files)", name);
      // Without an edition there is nothing to compare, so the file and audio lists stay empty.
      return result;
    }
    result.edition = best;
    result.installed_layout = best_installed;
    VLK_LOG_WARN("content", "{}: no known EXE (found '{}' sha256 '{}'); closest edition by file names: {}", name,
                 shown(result.exe_found), result.exe_sha256, best->id);
  }

  const Edition& edition = *result.edition;
  std::uint64_t total = 0;
  std::vector<const SourceFile*> to_hash;
  const auto candidates_of = [&](const ManifestFile& f) {
    const std::string path = result.source_path(f.path);
    return path.empty() ? std::span<const SourceFile>() : source.candidates(path);
  };
  for (const ManifestFile& f : edition.files) {
    bool counted = false;
    for (const SourceFile& s : candidates_of(f)) {
      // A file of another size cannot have the right digest and is not read.
      if (s.size != f.size) continue;
      // Each manifest file adds its size once, even if several source files fold to its path, so
      // that `done` below ends at `total`.
      if (!counted) total += f.size;
      counted = true;
      to_hash.push_back(&s);
    }
  }
  // Queued in manifest order, the order in which the loop below asks for the digests, so the
  // workers stay ahead of it.
  hashes.prefetch(to_hash, total);
  std::set<const SourceFile*> accounted;
  std::uint64_t done = 0;
  for (const ManifestFile& f : edition.files) {
    FileCheck check{&f, CheckStatus::missing, nullptr, {}};
    const std::string path = result.source_path(f.path);
    const std::span<const SourceFile> folded = candidates_of(f);
    // Of several files that fold to this path the one with the manifest's size and digest is
    // taken, else the first of the right size, else the first.
    const SourceFile* s = folded.empty() ? nullptr : &folded.front();
    bool size_found = false;
    for (const SourceFile& c : folded) {
      if (c.size != f.size) continue;
      if (!size_found) s = &c;
      size_found = true;
      // Digests are needed here only to choose among several files; a lone file is hashed further
      // down.
      if (folded.size() > 1 && hashes.get(c) == f.sha256) {
        s = &c;
        break;
      }
    }
    if (s != nullptr) {
      // Marks just the chosen file, so others that fold to the same path are listed as unknown.
      accounted.insert(s);
      check.source_file = s;
      if (s->size != f.size) {
        check.status = CheckStatus::mismatch;
      } else {
        // Called before the wait for the digest, with the bytes finished so far; this file's size
        // is not in `done` yet.
        if (options.progress) options.progress("hash", f.path, done, total);
        const std::string& digest = hashes.get(*s);
        done += f.size;
        if (digest == f.sha256) {
          // Only files of the right size get here, so user data with changed contents is accepted
          // but user data of another length counts as different.
          check.status = CheckStatus::ok;
        } else if (is_user_data(f)) {
          check.status = CheckStatus::ok;
          VLK_LOG_INFO("content", "{}: '{}' was changed by the game (user data); accepted", name, shown(path));
        } else {
          check.status = CheckStatus::mismatch;
          // Filled in only when the digest was compared; with a wrong size it stays empty, and
          // describe reports the sizes instead.
          check.actual_sha256 = digest;
        }
      }
      if (check.status == CheckStatus::mismatch) {
        VLK_LOG_WARN("content", "{}: '{}' differs: size {} (expected {}), sha256 {} (expected {})", name, shown(path),
                     s->size, f.size, check.actual_sha256, f.sha256);
      }
    }
    result.files.push_back(std::move(check));
  }
  for (const SourceFile& s : source.files()) {
    // Files outside the root do not belong to the recognised copy and are not reported.
    if (s.path.starts_with(result.root) && !accounted.contains(&s)) {
      result.unknown.push_back(s.name.empty() ? s.path : s.name);
    }
  }

  if (options.check_audio && source.disc() != nullptr) {
    const formats::DiscImage& disc = *source.disc();
    std::set<std::int32_t> listed;
    std::vector<const formats::Track*> hashed;
    std::vector<std::size_t> check_of;  // the entry of result.audio of each hashed track
    for (const AudioTrack& t : edition.audio) {
      listed.insert(t.number);
      // Starts as missing and remains so if the disc has no such track or has a data track under
      // that number.
      AudioCheck check{&t, CheckStatus::missing, 0, {}};
      const formats::Track* track = disc.find_track(t.number);
      if (track != nullptr && track->is_audio()) {
        check.actual_sectors = track->length;
        // `hashed` and `check_of` grow together, so index i of the digests leads back to its entry
        // in result.audio even when missing tracks lie in between.
        hashed.push_back(track);
        check_of.push_back(result.audio.size());
      }
      result.audio.push_back(std::move(check));
    }
    // The tracks are hashed at the same time, each on a thread of its own.
    const std::vector<std::string> digests = detail::audio_pcm_sha256s(disc, hashed, options.progress);
    for (std::size_t i = 0; i < hashed.size(); ++i) {
      AudioCheck& check = result.audio[check_of[i]];
      check.actual_pcm_sha256 = digests[i];
      // Both length and digest must agree for a track to count as ok.
      check.status = check.actual_sectors == check.track->sectors && check.actual_pcm_sha256 == check.track->pcm_sha256
                         ? CheckStatus::ok
                         : CheckStatus::mismatch;
    }
    for (const formats::Track& track : disc.tracks()) {
      // Audio tracks the manifest does not list are reported by number and not hashed.
      if (track.is_audio() && !listed.contains(track.number)) result.extra_audio.push_back(track.number);
    }
  }

  VLK_LOG_INFO("content", "{}: {} files ok, {} missing, {} different, {} unknown; complete={}", name,
               result.count(CheckStatus::ok, false), result.count(CheckStatus::missing, false),
               result.count(CheckStatus::mismatch, false), result.unknown.size(), result.complete());
  return result;
}

// Builds the text report from a finished identification without reading any file again.
// `id.source` must be set and still alive. `limit` cuts each list of file names, while the counts
// stay exact.
std::string describe(const Identification& id, std::size_t limit) {
  const Source& source = *id.source;
  std::string out = fmt::format("source:  {} ({}, {} files", shown(source.name()), source.type(), source.files().size());
  if (source.disc() != nullptr) out += fmt::format(", {} tracks", source.disc()->tracks().size());
  out += ")\n";
  if (id.edition == nullptr) {
    out += "edition: not recognised";
    if (!id.exe_found.empty()) out += fmt::format(" (found {} with unknown sha256 {})", shown(id.exe_found), id.exe_sha256);
    out += "\n";
    return out;
  }
  const Edition& e = *id.edition;
  out += fmt::format("edition: {} - {}", e.id, shown(e.name));
  if (id.exe_match) {
    out += fmt::format(" (recognised by {})\n", shown(id.exe_found));
  } else {
    out += "\n         CLOSEST MATCH by file names only: ";
    out += id.exe_found.empty() ? std::string("no game EXE found")
                                : fmt::format("{} has an unknown sha256 {} (modified or unknown build)", shown(id.exe_found),
                                              id.exe_sha256);
    out += "\n";
  }
  out += "layout:  ";
  if (id.installed_layout) {
    out += fmt::format("installed copy (contents of the medium's {})", shown(e.install_prefix));
  } else {
    out += e.medium == "cd" ? "CD medium" : "game folder";
  }
  if (!id.root.empty()) out += " in sub folder " + shown(id.root);
  out += "\n";
  // Without a file list the counts would all be 0 and the verdict at the end would read as
  // complete, so the report stops here.
  if (e.exe_only) {
    out += "result:  this build is known by its EXE only; its file list has not been recorded yet, so it cannot be "
           "verified or imported\n";
    return out;
  }
  // Gives the counts twice: over all files, and without those of kind extra, which an import does
  // not need.
  out += fmt::format("files:   {} ok, {} missing, {} different (of {}; needed for import: {} ok, {} missing, {} different)\n",
                     id.count(CheckStatus::ok, false), id.count(CheckStatus::missing, false),
                     id.count(CheckStatus::mismatch, false), e.files.size(), id.count(CheckStatus::ok, true),
                     id.count(CheckStatus::missing, true), id.count(CheckStatus::mismatch, true));

  // Prints nothing for an empty list. With a limit of 10 and 12 items it shows 10 lines and "...
  // and 2 more"; the header still says 12.
  const auto list = [&](std::string_view header, const std::vector<const FileCheck*>& items, auto&& line) {
    if (items.empty()) return;
    out += fmt::format("{} ({}):\n", header, items.size());
    for (std::size_t i = 0; i < items.size() && i < limit; ++i) out += "  " + line(*items[i]) + "\n";
    if (items.size() > limit) out += fmt::format("  ... and {} more\n", items.size() - limit);
  };
  std::vector<const FileCheck*> different, missing;
  std::size_t missing_extra = 0;
  for (const FileCheck& c : id.files) {
    if (c.status == CheckStatus::mismatch) different.push_back(&c);
    if (c.status == CheckStatus::missing) {
      // Missing extra files are only counted, so that they do not hide the ones that matter.
      if (c.file->kind == FileKind::extra) {
        ++missing_extra;
      } else {
        missing.push_back(&c);
      }
    }
  }
  list("different", different, [](const FileCheck& c) {
    // Size comes first because a file of the wrong size was not hashed and has no digest to show.
    // A different file has a source file, so the pointer is not null here.
    if (c.source_file->size != c.file->size) {
      return fmt::format("{}: size {}, expected {}", shown(c.file->path), c.source_file->size, c.file->size);
    }
    return fmt::format("{}: sha256 {}, expected {}", shown(c.file->path), c.actual_sha256, c.file->sha256);
  });
  list("missing (needed)", missing,
       [](const FileCheck& c) { return fmt::format("{} ({})", shown(c.file->path), to_string(c.file->kind)); });
  if (missing_extra > 0) out += fmt::format("missing (not needed, ignored): {}\n", missing_extra);
  if (!id.unknown.empty()) {
    out += fmt::format("unknown files (not in the manifest, ignored): {}:", id.unknown.size());
    for (std::size_t i = 0; i < id.unknown.size() && i < limit; ++i) out += " " + shown(id.unknown[i]);
    out += id.unknown.size() > limit ? " ...\n" : "\n";
  }
  // Also entered when the edition expects tracks but none were checked, so that the report can say
  // why.
  if (!id.audio.empty() || !e.audio.empty()) {
    if (source.disc() == nullptr) {
      out += fmt::format("audio:   {} CD-audio tracks expected; a folder has no audio tracks (use a CD image to import "
                         "the music)\n",
                         e.audio.size());
    } else if (id.audio.empty()) {
      out += "audio:   not checked\n";
    } else {
      std::size_t ok = 0;
      for (const AudioCheck& a : id.audio) {
        if (a.status == CheckStatus::ok) {
          ++ok;
        } else if (a.status == CheckStatus::missing) {
          out += fmt::format("audio:   track {} missing\n", a.track->number);
        } else {
          out += fmt::format("audio:   track {} differs from the reference rip ({} sectors, expected {}); still imported\n",
                             a.track->number, a.actual_sectors, a.track->sectors);
        }
      }
      out += fmt::format("audio:   {} of {} tracks match the reference\n", ok, e.audio.size());
    }
  }
  // The verdict rests on the needed files alone: extra files and differing or missing audio tracks
  // do not change it.
  if (id.count(CheckStatus::missing, true) == 0 && id.count(CheckStatus::mismatch, true) == 0) {
    out += "result:  complete, can be imported\n";
  } else if (id.installed_layout) {
    // In an installed copy, files outside the install prefix count as missing, so the advice is to
    // add the medium rather than to repair the copy.
    out += "result:  incomplete: an installed copy lacks the files that stay on the CD (maps, videos, music); add the CD "
           "or a CD image as another source\n";
  } else {
    out += "result:  incomplete or modified: the files listed above must be present and unchanged\n";
  }
  return out;
}

}  // namespace vlk::content
