// Reading mod packages (folders and zip files) whole, the index of the DOS game's files that
// mods may not carry, and reading single files of a scanned package again.
#include <vlk/mods/package.hpp>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include <vlk/content/edition.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/sim/transport/map_layers.hpp>

namespace vlk::mods {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kManifestName = "mod.json";
constexpr std::size_t kChunk = 65536;
// All-zero files up to this size prove nothing about where they came from.
constexpr std::uint64_t kZeroFileLimit = 65536;
constexpr std::string_view kTypeRefused =
    "file type not allowed (allowed: json lua png wav flac ogg txt md, LICENSE/README, and the original map file "
    "names inside maps/)";

void add_error(Package& package, std::string file, std::string message) {
  package.errors.push_back({std::move(file), std::move(message)});
}

// The first part of `rel` in the package that is a symbolic link ("rules", "rules/a.json"), if one is.
std::optional<std::string> link_part(const files::FolderRead& read, std::string_view rel) {
  for (std::size_t end = rel.find('/');; end = rel.find('/', end + 1)) {
    const std::string_view prefix = rel.substr(0, end);
    const files::Result<files::PathInfo> info = read.try_look(prefix, files::Links::refuse);
    if (info && info->kind == files::Kind::link) return std::string(prefix);
    if (end == std::string_view::npos) return std::nullopt;
  }
}

struct ReadResult {
  std::uint64_t size = 0;
  std::string sha256;
  std::optional<std::string> error;
  std::optional<std::string> link;  // set with `error` when a part of the path is a link
};

// Reads and hashes one file of a folder package in 65536-byte chunks, refusing more than
// `limit` bytes; the bytes are appended to `keep` when it is given.
ReadResult hash_file(const files::FolderRead& read, std::string_view rel, std::uint64_t limit,
                     std::vector<std::uint8_t>* keep) {
  ReadResult result;
  // The folder itself may be reached through links (the mods folder may link to a package); in
  // it nothing is followed, and a file that became a pipe or device is never waited on.
  files::ReadableFile file;
  const fs::path shown = read.path() / fs::path(std::string(rel));
  try {
    file = read.open_file(rel, files::Links::refuse);
  } catch (const files::FileError& e) {
    result.error = "cannot open the file";
    result.link = link_part(read, rel);
    VLK_LOG_DEBUG("mods", "{}: {}", log::path_str(e.path()), e.reason());
    return result;
  }
  Sha256 hasher;
  std::vector<std::uint8_t> buffer(kChunk);
  try {
    for (;;) {
      const std::size_t got = files::read_at(file, buffer, result.size, shown);
      if (got == 0) break;
      result.size += got;
      if (result.size > limit) {
        result.error = fmt::format("larger than the per-file limit of {} bytes", limit);
        return result;
      }
      const std::span<const std::uint8_t> chunk(buffer.data(), got);
      hasher.update(chunk);
      if (keep != nullptr) keep->insert(keep->end(), chunk.begin(), chunk.end());
    }
  } catch (const files::FileError& e) {
    result.error = fmt::format("read error: {}", e.reason());
    return result;
  }
  result.sha256 = to_hex(hasher.finish());
  return result;
}

// The stamp of a file of a folder package, as the read sees it (a file that a stopped write puts
// is its temporary file); nothing when it is no regular file.
std::optional<FileStamp> stamp_in(const files::FolderRead& read, const std::string& rel) {
  const files::Result<files::PathInfo> info = read.try_look(rel, files::Links::refuse);
  if (!info || info->kind != files::Kind::regular) return std::nullopt;
  FileStamp stamp;
  stamp.size = info->size;
  stamp.mtime_ns = info->mtime_ns;
  stamp.ctime_ns = info->ctime_ns;
  stamp.device = info->device;
  stamp.inode = info->inode;
  return stamp;
}

// The one read of a folder package. With a shared wait, a package that is free is read at once;
// the first one found held starts the wait, and the others wait only until it ends.
files::Result<files::FolderRead> open_folder(const fs::path& location, PackageWait* wait) {
  files::ReadOptions options;
  if (wait == nullptr) return files::FolderRead::try_open(location, options);
  if (!wait->deadline) {
    options.deadline = std::chrono::steady_clock::time_point::min();
    files::Result<files::FolderRead> read = files::FolderRead::try_open(location, options);
    if (read || read.error().code() != EWOULDBLOCK) return read;
    wait->deadline = std::chrono::steady_clock::now() + wait->length;
  }
  options.deadline = wait->deadline;
  return files::FolderRead::try_open(location, options);
}

bool has_zip_extension(const fs::path& path) {
  std::string ext = path.extension().native();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return ext == ".zip";
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

void apply_manifest(Package& package, const std::optional<std::string>& text) {
  if (text) {
    ManifestResult result = parse_manifest(*text);
    for (const auto& e : result.errors) add_error(package, std::string(kManifestName), e.to_string());
    package.manifest = std::move(result.manifest);
    return;
  }
  std::string hint;
  for (const auto& file : package.files) {
    const std::string name = lower(file.path);
    if (name == kManifestName || name.ends_with("/mod.json")) {
      hint = fmt::format(" (found '{}': mod.json must be at the top level of the package, spelled in lower case; zip "
                         "the folder's contents, not the folder)",
                         file.path);
      break;
    }
  }
  add_error(package, {}, fmt::format("no mod.json at the package root{}", hint));
}

void finish(Package& package, const std::optional<std::string>& manifest_text, const PackageOptions& options) {
  std::sort(package.files.begin(), package.files.end(),
            [](const PackageFile& a, const PackageFile& b) { return a.path < b.path; });
  if (options.originals != nullptr) {
    for (const auto& file : package.files) {
      if (file.size == 0) continue;
      const OriginalFiles::Match* match = options.originals->find(file.size, file.sha256);
      if (match == nullptr) continue;
      add_error(package, file.path,
                fmt::format("is a copy of the original game file {} (edition {}, {} bytes, SHA-256 {}); mods must not "
                            "contain original game data, the game reads it from the player's own installation",
                            match->path, match->edition, file.size, file.sha256));
    }
  }
  apply_manifest(package, manifest_text);
  package.hash = package_hash(package.files);
}

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// The package's name in the hash cache: its kind and location.
std::string cache_key(const Package& package) {
  return (package.kind == PackageKind::zip ? "zip:" : "folder:") + package.location.native();
}

void read_folder_through(Package& package, const files::FolderRead& read, const PackageOptions& options);

void read_folder(Package& package, const PackageOptions& options) {
  // One read of the folder for all of its files: no writer changes the set meanwhile, and a write
  // that was stopped part way (an export killed) is read as it will be once finished.
  files::Result<files::FolderRead> opened = open_folder(package.location, options.wait);
  if (!opened) {
    const files::FileError& e = opened.error();
    if (e.action() == "cannot open folder" || e.action() == "cannot list") {
      add_error(package, {}, fmt::format("cannot list the folder: {}", e.reason()));
    } else {
      add_error(package, {}, e.reason());
    }
    return;
  }
  read_folder_through(package, *opened, options);
}

void read_folder_through(Package& package, const files::FolderRead& read, const PackageOptions& options) {
  const PackageLimits& limits = options.limits;
  std::optional<std::string> manifest_text;
  bool walked = false;
  const std::string key = cache_key(package);
  std::vector<std::string> case_paths;
  std::uint64_t total = 0;
  bool stopped = false;
  std::optional<std::string> list_error;
  files::WalkOptions walk;
  walk.max_depth = INT_MAX;
  walk.max_entries = limits.max_entries;
  try {
    // The writer's own hidden files at the top are no part of the package; the read passes them
    // over.
    read.walk(walk, [&](const files::Entry& entry) {
      const std::string& rel = entry.path;
      if (auto why = check_package_path(rel)) {
        add_error(package, printable_path(rel), std::move(*why));
        return files::Visit::skip;
      }
      if (entry.kind == files::Kind::link) {
        add_error(package, rel, "symbolic link (not allowed in mod packages)");
        return files::Visit::skip;
      }
      if (!entry.readable) {
        list_error = files::system_reason(EACCES);
        return files::Visit::stop;
      }
      case_paths.push_back(rel);
      if (entry.kind == files::Kind::folder) return files::Visit::next;
      if (entry.kind != files::Kind::regular) {
        add_error(package, rel, "not a regular file or folder (junction, device or other special file)");
        return files::Visit::skip;
      }
      if (!is_allowed_file_type(rel)) {
        add_error(package, rel, std::string(kTypeRefused));
        return files::Visit::next;
      }
      const bool is_manifest = rel == kManifestName;
      // The stamp is taken before the file is read: a change after it makes the next stamp differ.
      const std::optional<FileStamp> stamp =
          options.hashes != nullptr && !is_manifest ? stamp_in(read, rel) : std::nullopt;
      const std::string* kept = nullptr;
      if (stamp && stamp->size <= limits.max_file_size) kept = options.hashes->find(key, rel, *stamp, stamp->size);
      std::vector<std::uint8_t> text;
      ReadResult hashed;
      if (kept != nullptr) {
        hashed.size = stamp->size;
        hashed.sha256 = *kept;
      } else {
        hashed =
            hash_file(read, rel, is_manifest ? kMaxManifestBytes : limits.max_file_size, is_manifest ? &text : nullptr);
      }
      if (hashed.error) {
        add_error(package, rel, std::move(*hashed.error));
        return files::Visit::next;
      }
      total += hashed.size;
      if (total > limits.max_total_size) {
        add_error(package, {}, fmt::format("total size exceeds the limit of {} bytes", limits.max_total_size));
        stopped = true;
        return files::Visit::stop;
      }
      if (stamp && kept == nullptr && hashed.size == stamp->size)
        options.hashes->put(key, rel, *stamp, hashed.size, hashed.sha256);
      package.files.push_back({rel, hashed.size, std::move(hashed.sha256)});
      if (is_manifest) manifest_text = as_text(text);
      return files::Visit::next;
    });
  } catch (const files::FileError& e) {
    // The walk's limit has no system reason; a folder that cannot be listed has one.
    if (e.code() == 0) {
      add_error(package, {}, e.reason());
      stopped = true;
    } else {
      list_error = files::system_reason(e.code());
    }
  }
  if (list_error && !stopped) add_error(package, {}, fmt::format("cannot list the folder: {}", *list_error));
  walked = !list_error && !stopped;
  if (walked) check_case_collisions(case_paths, package.errors);
  if (walked && package.errors.empty()) {
    finish(package, manifest_text, options);
    return;
  }
  // Not usable; still show the mod's id and version when its mod.json reads.
  if (!manifest_text) {
    std::vector<std::uint8_t> text;
    if (!hash_file(read, kManifestName, kMaxManifestBytes, &text).error) manifest_text = as_text(text);
  }
  if (manifest_text) apply_manifest(package, manifest_text);
}

// `stamp`: the zip file's, taken before it was opened; null for a zip in memory.
void read_zip(Package& package, const ZipArchive& archive, const PackageOptions& options, const FileStamp* stamp) {
  if (!archive.is_open()) return;
  const bool had_errors = !package.errors.empty();
  PackageHashCache* const hashes = stamp != nullptr ? options.hashes : nullptr;
  const std::string key = hashes != nullptr ? cache_key(package) : std::string();
  std::optional<std::string> manifest_text;
  Sha256 hasher;
  for (const ZipEntry& entry : archive.entries()) {
    if (options.cancel != nullptr && options.cancel->load()) {
      add_error(package, {}, "reading was cancelled");
      return;
    }
    const bool is_manifest = entry.name == kManifestName;
    if (is_manifest && entry.size > kMaxManifestBytes) {
      add_error(package, std::string(kManifestName),
                fmt::format("{} bytes, more than the limit of {}", entry.size, kMaxManifestBytes));
      continue;
    }
    // Only the manifest is read from a zip whose directory has problems.
    if (!is_manifest && had_errors) continue;
    if (hashes != nullptr && !is_manifest) {
      if (const std::string* kept = hashes->find(key, entry.name, *stamp, entry.size)) {
        package.files.push_back({entry.name, entry.size, *kept});
        continue;
      }
    }
    std::string text;
    hasher.reset();
    const auto error = archive.read(entry, [&](std::span<const std::uint8_t> chunk) {
      hasher.update(chunk);
      if (is_manifest) text.append(chunk.begin(), chunk.end());
    });
    if (error) {
      add_error(package, entry.name, *error);
      continue;
    }
    package.files.push_back({entry.name, entry.size, to_hex(hasher.finish())});
    if (hashes != nullptr && !is_manifest && !had_errors)
      hashes->put(key, entry.name, *stamp, entry.size, package.files.back().sha256);
    if (is_manifest) manifest_text = std::move(text);
  }
  if (!had_errors) {
    finish(package, manifest_text, options);
  } else if (manifest_text) {
    apply_manifest(package, manifest_text);
  }
}

// SHA-256 of `size` zero bytes, computed once per size for the life of the process.
std::string zero_hash(std::uint64_t size) {
  static std::mutex mutex;
  static std::unordered_map<std::uint64_t, std::string> cache;
  const std::lock_guard lock(mutex);
  auto [it, inserted] = cache.try_emplace(size);
  if (inserted) it->second = sha256_hex(std::vector<std::uint8_t>(static_cast<std::size_t>(size), 0));
  return it->second;
}

// Whether the bytes of this size and hash are one of the layer files of a new blank map.
bool blank_map_file(std::uint64_t size, std::string_view sha256) {
  struct Known {
    std::uint64_t size;
    std::string sha256;
  };
  static const std::vector<Known> files = [] {
    std::vector<Known> out;
    for (const std::vector<std::uint8_t>& bytes : sim::transport::MapLayers::blank().files())
      out.push_back({bytes.size(), sha256_hex(bytes)});
    return out;
  }();
  return std::any_of(files.begin(), files.end(), [&](const Known& k) { return k.size == size && k.sha256 == sha256; });
}

}  // namespace

const PackageFile* Package::find(std::string_view path) const noexcept {
  const auto it = std::lower_bound(files.begin(), files.end(), path,
                                   [](const PackageFile& f, std::string_view p) { return f.path < p; });
  if (it == files.end() || it->path != path) return nullptr;
  return &*it;
}

std::string Package::label() const {
  if (!manifest) return fmt::format("({})", printable_location(location));
  return fmt::format("'{}' {} ({})", manifest->id, manifest->version.to_string(), printable_location(location));
}

std::string package_hash(std::span<const PackageFile> files) {
  Sha256 hasher;
  const std::uint8_t zero = 0;
  for (const auto& file : files) {
    hasher.update(file.path);
    hasher.update(std::span<const std::uint8_t>(&zero, 1));
    hasher.update(file.sha256);
    hasher.update("\n");
  }
  return to_hex(hasher.finish());
}

OriginalFiles OriginalFiles::from(const content::EditionDb& db) {
  OriginalFiles index;
  for (const content::Edition& edition : db.editions()) {
    for (const content::ManifestFile& file : edition.files) index.add(file.size, file.sha256, {edition.id, file.path});
  }
  VLK_LOG_DEBUG("mods", "index of original game files: {} files of {} editions", index.size(), db.editions().size());
  return index;
}

void OriginalFiles::add(std::uint64_t size, std::string_view sha256, Match where) {
  if (size == 0) return;
  if (size <= kZeroFileLimit && sha256 == zero_hash(size)) return;
  if (blank_map_file(size, sha256)) return;
  std::vector<Known>& known = by_size_[size];
  if (std::any_of(known.begin(), known.end(), [&](const Known& k) { return k.sha256 == sha256; })) return;
  known.push_back({std::string(sha256), std::move(where)});
  ++count_;
}

const OriginalFiles::Match* OriginalFiles::find(std::uint64_t size, std::string_view sha256) const noexcept {
  const auto it = by_size_.find(size);
  if (it == by_size_.end()) return nullptr;
  for (const Known& k : it->second) {
    if (k.sha256 == sha256) return &k.where;
  }
  return nullptr;
}

Package read_package(const files::FolderRead& read, const PackageOptions& options) {
  VLK_LOG_SCOPE("read_package", "path={}", log::path_str(read.path()));
  Package package;
  package.location = read.path();
  read_folder_through(package, read, options);
  return package;
}

Package read_package(const fs::path& location, const PackageOptions& options) {
  VLK_LOG_SCOPE("read_package", "path={}", log::path_str(location));
  Package package;
  package.location = location;
  const files::Result<files::PathInfo> there = files::try_look_at(location, files::Links::follow);
  const files::Kind kind = there ? there->kind : files::Kind::missing;
  if (kind == files::Kind::folder) {
    read_folder(package, options);
  } else if (has_zip_extension(location) && kind == files::Kind::regular) {
    package.kind = PackageKind::zip;
    // The stamp is taken before the file is read: a change after it makes the next stamp differ.
    const std::optional<FileStamp> stamp = options.hashes != nullptr ? stamp_of(location) : std::nullopt;
    // A zip read completely before in this very state needs no second proof of its layout.
    const bool proved = stamp && options.hashes->knows(cache_key(package), *stamp);
    const ZipArchive archive = ZipArchive::open_file(location, options.limits, package.errors, proved);
    read_zip(package, archive, options, stamp ? &*stamp : nullptr);
  } else if (has_zip_extension(location)) {
    // Named like a package, but no file to read (never opened: a FIFO or device could block).
    package.kind = PackageKind::zip;
    const files::Result<void> regular = there ? files::try_check_regular(*there, location) : there.error();
    add_error(package, {}, regular ? std::string("not a regular file") : regular.error().reason());
  } else {
    add_error(package, {}, "not a folder or .zip file");
  }
  return package;
}

Package read_zip_package(std::span<const std::uint8_t> bytes, const fs::path& location,
                         const PackageOptions& options) {
  VLK_LOG_SCOPE("read_package", "path={}", log::path_str(location));
  Package package;
  package.location = location;
  package.kind = PackageKind::zip;
  const ZipArchive archive = ZipArchive::open_memory(bytes, options.limits, package.errors);
  read_zip(package, archive, options, nullptr);
  return package;
}

std::optional<std::string> read_package_file(const Package& package, std::string_view path,
                                             std::vector<std::uint8_t>& out, const PackageLimits& limits) {
  VLK_LOG_SCOPE("read_package_file", "package={} file={}", log::path_str(package.location), printable_path(path));
  out.clear();
  const PackageFile* file = package.find(path);
  if (file == nullptr) return fmt::format("{} is not in the package", printable_path(path));
  // Failures leave nothing behind in `out`.
  const auto fail = [&out](std::string message) {
    out.clear();
    return std::optional<std::string>(std::move(message));
  };
  std::string sha256;
  if (package.kind == PackageKind::zip) {
    std::vector<PackageError> errors;
    const ZipArchive archive = ZipArchive::open_file(package.location, limits, errors);
    if (!errors.empty()) return fail(errors.front().to_string());
    if (!archive.is_open()) return fail("cannot open the zip file");
    const ZipEntry* entry = archive.find(path);
    if (entry == nullptr) return fail(fmt::format("{} is no longer in the zip file", file->path));
    if (auto error = archive.read_all(*entry, out)) return fail(fmt::format("{}: {}", file->path, *error));
    sha256 = sha256_hex(out);
  } else {
    // No wait for another program that writes into the package: what it writes is no longer the
    // package that was scanned.
    files::ReadOptions no_wait;
    no_wait.deadline = std::chrono::steady_clock::time_point::min();
    const files::Result<files::FolderRead> opened = files::FolderRead::try_open(package.location, no_wait);
    if (!opened) return fail(opened.error().what());
    ReadResult read = hash_file(*opened, file->path, limits.max_file_size, &out);
    if (read.link) return fail(fmt::format("{} is now a symbolic link", *read.link));
    if (read.error) return fail(fmt::format("{}: {}", file->path, *read.error));
    sha256 = std::move(read.sha256);
  }
  if (out.size() != file->size || sha256 != file->sha256)
    return fail(fmt::format("{} changed since the package was scanned (hash differs)", file->path));
  return std::nullopt;
}

}  // namespace vlk::mods
