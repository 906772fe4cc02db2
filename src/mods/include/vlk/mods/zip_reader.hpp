#pragma once
// The guarded door for mod packages in zip form, and the path rules every package shares: the
// whole central directory is judged (paths, file types, links, encryption, methods, sizes and
// ratios) before a byte is unpacked, and reading enforces each entry's declared size.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace vlk::mods {

// Limits of reading a mod package; every caller uses the defaults.
struct PackageLimits {
  std::uint64_t max_entries = 10000;
  std::uint64_t max_total_size = 536870912;  // 512 MiB unpacked in all
  std::uint64_t max_file_size = 134217728;   // 128 MiB unpacked per file
  std::uint64_t max_ratio = 100;             // N for N:1
  std::uint64_t ratio_min_size = 65536;      // ratio rules apply from this unpacked size on
};

// One problem of a package; `file` is empty for the package as a whole.
struct PackageError {
  std::string file;
  std::string message;

  std::string to_string() const;
};

struct ZipEntry {
  std::string name;  // package-relative path, "/" separators, no trailing "/"
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::uint64_t compressed_size = 0;
};

class ZipArchive {
 public:
  using Sink = std::function<void(std::span<const std::uint8_t>)>;

  ZipArchive() = default;
  ZipArchive(ZipArchive&& other) noexcept;
  ZipArchive& operator=(ZipArchive&& other) noexcept;
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;
  ~ZipArchive();

  // Opens a zip file; every problem found is appended to `errors`. Never throws for bad input.
  // `proved`: the same file (by size and time) was read back intact before, so an archive outside
  // the strict layout check is not read back again at the open.
  static ZipArchive open_file(const std::filesystem::path& path, const PackageLimits& limits,
                              std::vector<PackageError>& errors, bool proved = false);
  // The same for a zip in memory; the bytes must outlive the archive unchanged.
  static ZipArchive open_memory(std::span<const std::uint8_t> bytes, const PackageLimits& limits,
                                std::vector<PackageError>& errors);

  bool is_open() const noexcept { return zip_ != nullptr; }
  // The accepted file entries, sorted by name.
  const std::vector<ZipEntry>& entries() const noexcept { return entries_; }
  const ZipEntry* find(std::string_view name) const noexcept;

  // Unpacks one entry to the sink in chunks of at most 65536 bytes; an error text on failure.
  std::optional<std::string> read(const ZipEntry& entry, const Sink& sink) const;
  std::optional<std::string> read_all(const ZipEntry& entry, std::vector<std::uint8_t>& out) const;

 private:
  struct Closer {
    void operator()(::zip* z) const noexcept;
  };

  // `verify`: the archive failed libzip's consistency check of its layout (for example data
  // descriptors, or bytes after the end record), so every entry is read once to prove it.
  static ZipArchive open_checked(::zip* handle, std::uint64_t archive_size, const PackageLimits& limits, bool verify,
                                 std::vector<PackageError>& errors);

  std::unique_ptr<::zip, Closer> zip_;
  std::vector<ZipEntry> entries_;
};

// No value when the package-relative path is acceptable, otherwise the reason.
std::optional<std::string> check_package_path(std::string_view path);
// Whether a file with this package-relative path may be part of a package.
bool is_allowed_file_type(std::string_view path);
// Appends a problem for every path prefix that differs from an earlier one only in letter case.
void check_case_collisions(const std::vector<std::string>& paths, std::vector<PackageError>& errors);
// Appends a problem for every file (`folders[i]` false) whose path, letter case ignored, is also a
// folder of another entry, such as a file "a.json" beside "a.json/b.json".
void check_file_folder_clashes(const std::vector<std::string>& paths, const std::vector<bool>& folders,
                               std::vector<PackageError>& errors);
// Any byte string in a form that is safe to show on one line; long texts end with "...".
std::string printable_path(std::string_view text);
// A package's location for messages: the folder part as it is, the last component printable.
std::string printable_location(const std::filesystem::path& path);

}  // namespace vlk::mods
