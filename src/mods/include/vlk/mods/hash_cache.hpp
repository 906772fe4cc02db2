#pragma once
// The SHA-256 of mod package files kept between runs, by the stamp of what holds them: the file
// itself in a folder package, the zip file for an entry of a zip package. The stamp is the size,
// the modification time, and what no user can set back: the change time, the device and the
// inode. A copy that keeps the times, or a file put back in place with its old size and time,
// still gets a new change time (and a new file a new inode). An unchanged package is then not
// unpacked and hashed again at the next start; a package whose file changed is. What a run uses
// of a package is read again and proved against these hashes anyway (read_package_file), so a
// stale hash cannot put other bytes into the game.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vlk::mods {

// The size, the modification and change times (nanoseconds since the epoch) and the place on
// disk (device and inode) of a file.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t mtime_ns = 0;
  std::int64_t ctime_ns = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file at `path` as lstat sees it; nothing when it is no regular file.
std::optional<FileStamp> stamp_of(const std::filesystem::path& path);

// Not thread-safe: one scan of the mods folder uses it at a time.
class PackageHashCache {
 public:
  // The cache file's largest accepted size; a larger one is ignored (and rewritten).
  static constexpr std::uint64_t kFileLimit = 67108864;
  // A file modified or changed this recently may still change within the same tick of its time
  // stamps: its hash is not kept.
  static constexpr std::int64_t kSettleNs = 2'000'000'000;

  PackageHashCache() = default;
  // The entries of the cache file; a missing, unreadable or foreign file gives an empty cache
  // (said on a debug line), and lines that do not read are left out.
  static PackageHashCache load(const std::filesystem::path& file);

  // The hash of `entry` (a package-relative path) of the package at `package`, when its holder
  // still has `stamp` and the entry `size` bytes; counts as used.
  const std::string* find(const std::string& package, std::string_view entry, const FileStamp& stamp,
                          std::uint64_t size);
  // Whether any entry of the package was kept with this stamp of its holder (for a zip: the
  // same file was read completely before).
  bool knows(const std::string& package, const FileStamp& stamp) const;
  // Keeps the hash of a read entry, unless its holder was modified or changed within kSettleNs
  // of now.
  void put(const std::string& package, std::string_view entry, const FileStamp& stamp, std::uint64_t size,
           std::string sha256);

  // New entries were put, loaded ones were not used (their packages are gone or changed), or the
  // file held lines that do not read.
  bool changed() const noexcept { return added_ || stale_ || used_ != entries_.size(); }
  // Writes the used entries to `file` through a temporary file renamed over it, never through a
  // link; the reason on failure.
  std::optional<std::string> save(const std::filesystem::path& file) const;

  std::size_t hits() const noexcept { return hits_; }
  std::size_t size() const noexcept { return entries_.size(); }

 private:
  struct Entry {
    FileStamp stamp;
    std::uint64_t size = 0;
    std::string sha256;
    bool used = false;
  };
  using Key = std::pair<std::string, std::string>;  // package location, entry

  std::map<Key, Entry, std::less<>> entries_;
  std::size_t used_ = 0;
  std::size_t hits_ = 0;
  bool added_ = false;
  bool stale_ = false;
};

}  // namespace vlk::mods
