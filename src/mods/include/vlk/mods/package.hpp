#pragma once
// Mod packages, read whole before anything of them is used: every file listed, its path and type
// checked, sized and hashed, copies of the DOS game's own files refused, the manifest parsed and
// one hash taken over the package. Single files are read again later and proved unchanged. Also
// the catalogue of the mods folder: every package in it, usable, rejected or shadowed.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/mods/hash_cache.hpp>
#include <vlk/mods/manifest.hpp>
#include <vlk/mods/zip_reader.hpp>

namespace vlk::content {
class EditionDb;
}

namespace vlk::mods {

// The largest JSON data file of a mod (rule patches, texts and the like).
inline constexpr std::uint64_t kMaxDataFileBytes = 4194304;

enum class PackageKind : std::uint8_t { folder = 0, zip = 1 };

// One file of a package.
struct PackageFile {
  std::string path;  // package-relative, "/" separators, spelled as in the package
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hexadecimal digits
};

struct Package {
  std::filesystem::path location;  // the folder or zip file (a label for a zip read from memory)
  PackageKind kind = PackageKind::folder;
  std::optional<ModManifest> manifest;  // present when mod.json parsed, even beside other errors
  std::vector<PackageFile> files;       // sorted by path once the package is read completely
  std::string hash;                     // the package hash, empty when not read completely
  std::vector<PackageError> errors;     // in the order found

  // No errors and a manifest: the package can be used.
  bool ok() const noexcept { return errors.empty() && manifest.has_value(); }
  // The file with exactly this path (case matters), or null.
  const PackageFile* find(std::string_view path) const noexcept;
  // "'{id}' {version} ({location})", or "({location})" without a manifest.
  std::string label() const;
};

// The index of the DOS game's files by size and SHA-256, to refuse copies of them inside mods.
class OriginalFiles {
 public:
  struct Match {
    std::string edition;  // edition id
    std::string path;     // the file's path in that edition's manifest
  };
  struct Known {
    std::string sha256;
    Match where;
  };

  // Every file line of every edition of the database.
  static OriginalFiles from(const content::EditionDb& db);

  // Adds one known file. Empty files, files of at most 65536 zero bytes (their content proves
  // nothing), the layer files of a new blank map (`sim::transport::MapLayers::blank`: the map
  // editor writes them for every map made from nothing, so an edition's flat or empty layer of
  // the same bytes is no sign of a copy) and a hash already listed for the size are left out.
  void add(std::uint64_t size, std::string_view sha256, Match where);
  const Match* find(std::uint64_t size, std::string_view sha256) const noexcept;
  std::size_t size() const noexcept { return count_; }

 private:
  std::unordered_map<std::uint64_t, std::vector<Known>> by_size_;
  std::size_t count_ = 0;
};

// How long the reads of folder packages wait for another program that writes into one, shared by
// several reads (the packages of a mods folder): the first read that finds its package held starts
// the wait, and every later read waits only until that wait ends, so that any number of held
// packages costs one wait in all. A package still held then is read as refused ("another program
// is writing into it; nothing was read").
struct PackageWait {
  std::chrono::milliseconds length = std::chrono::seconds(10);
  std::optional<std::chrono::steady_clock::time_point> deadline;  // set when the first wait starts
};

struct PackageOptions {
  PackageLimits limits;
  const OriginalFiles* originals = nullptr;   // null: copies of the game's files are not looked for
  const std::atomic<bool>* cancel = nullptr;  // set: reading a zip stops before its next entry
  // Set: a file whose holder (the file of a folder package, the zip file) has the size and time
  // kept there is taken with its kept hash instead of being read (mod.json is always read), and
  // the hashes of files read are kept in it.
  PackageHashCache* hashes = nullptr;
  // The wait that a read of a folder package shares with other reads; null: a read waits up to
  // 10 s of its own (scan_mods_dir then shares one wait among the packages of its folder).
  PackageWait* wait = nullptr;
};

// Reads a folder or a zip file. Never throws for bad content; every problem is in `errors`. A
// folder is read through one files::FolderRead: its lock held shared for the whole read, every
// file opened through the open folder, a write that was stopped part way read as finished; nothing
// in the package is changed.
Package read_package(const std::filesystem::path& location, const PackageOptions& options);
// A folder package through a read of it that the caller holds (a writer's check of what it wrote,
// under its lock); the package's location is the read's path.
Package read_package(const files::FolderRead& read, const PackageOptions& options);
// Reads a zip held in memory; `location` only labels the package.
Package read_zip_package(std::span<const std::uint8_t> bytes, const std::filesystem::path& location,
                         const PackageOptions& options);
// Reads one file of a scanned package into `out` and proves it is the file that was hashed at
// the scan; the error text on failure, with `out` emptied when the content differs. A folder
// package is read as read_package reads it, without waiting for another program that writes into
// it (what it writes differs from the scan anyway).
std::optional<std::string> read_package_file(const Package& package, std::string_view path,
                                             std::vector<std::uint8_t>& out, const PackageLimits& limits);
// SHA-256 over "path\0sha256\n" of every file in list order, as lower-case hex.
std::string package_hash(std::span<const PackageFile> files);

// --- The mods folder ------------------------------------------------------------------------

enum class PackageStatus : std::uint8_t {
  ok = 0,        // usable
  rejected = 1,  // at least one problem, or no manifest
  shadowed = 2,  // usable, but another package with the same mod id is used instead
};

std::string_view to_string(PackageStatus status) noexcept;

struct CatalogEntry {
  Package package;
  PackageStatus status = PackageStatus::ok;
  std::string reason;  // empty for ok; the first problem, or why it is shadowed
};

struct Catalog {
  std::filesystem::path dir;          // the scanned folder, set even when it does not exist
  std::vector<CatalogEntry> entries;  // by the packages' file names, ascending

  // The packages of the ok entries, sorted by mod id; valid until the catalogue changes.
  std::vector<const Package*> available() const;
};

// Reads every folder and .zip file directly in `dir` and resolves duplicate mod ids. A missing
// folder gives an empty catalogue; bad packages are rejected entries. Never throws for either.
// The packages share one wait for other programs that write into them (`options.wait`, or one of
// the scan's own).
Catalog scan_mods_dir(const std::filesystem::path& dir, const PackageOptions& options);
// Replaces or adds `added`, drops the packages at the `removed` locations, and resolves the
// duplicate ids again.
void update_catalog(Catalog& catalog, const std::vector<std::filesystem::path>& removed, Package added);

}  // namespace vlk::mods
