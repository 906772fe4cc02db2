#include <vlk/mods/zip_reader.hpp>

#include <zip.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

namespace vlk::mods {
namespace {

constexpr std::size_t kMaxPathBytes = 255;
constexpr std::size_t kChunk = 65536;

constexpr std::array<std::string_view, 8> kExtensions = {"json", "lua", "png", "wav", "flac", "ogg", "txt", "md"};
constexpr std::array<std::string_view, 6> kDocs = {"LICENSE", "LICENCE", "COPYING", "README", "NOTICE", "AUTHORS"};
constexpr std::array<std::string_view, 16> kMapFiles = {"AP.DAT", "AS.DAT", "AT.DAT", "AV.DAT", "DB.DAT", "DC.DAT",
                                                        "DR.DAT", "MA.DAT", "MB.DAT", "MH.DAT", "MR.DAT", "PB.DAT",
                                                        "SB.DAT", "TV.DAT", "MAP",    "SAV"};
constexpr std::array<std::string_view, 6> kPlain = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};

template <std::size_t N>
bool in(const std::array<std::string_view, N>& table, std::string_view s) noexcept {
  return std::find(table.begin(), table.end(), s) != table.end();
}

std::string to_upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string to_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The text of a libzip error record, which is released afterwards.
std::string libzip_error(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

std::string ratio_text(std::uint64_t unpacked, std::uint64_t packed) {
  if (packed == 0) return "infinite";
  return fmt::format("{}:1", unpacked / packed);
}

bool is_device_name(std::string_view component) {
  const std::string stem = to_upper(component.substr(0, component.find('.')));
  if (in(kPlain, stem)) return true;
  return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

std::string PackageError::to_string() const {
  if (file.empty()) return message;
  return fmt::format("{}: {}", file, message);
}

std::optional<std::string> check_package_path(std::string_view path) {
  if (path.empty()) return "empty path";
  if (path.size() > kMaxPathBytes) return fmt::format("path is longer than {} characters ({})", kMaxPathBytes, path.size());
  if (path[0] == '/') return "absolute path";
  if (path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':')
    return "drive letter in the path";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\\') return "backslash in the path (zip paths use '/')";
    if (byte < 0x20 || byte == 0x7F) return fmt::format("control character 0x{:02x} in the path", byte);
    if (byte >= 0x80) return "non-ASCII character in the path";
    if (std::string_view(":*?\"<>|").find(c) != std::string_view::npos)
      return fmt::format("character '{}' is not allowed in paths", c);
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    const std::string_view comp =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (comp.empty()) return "empty path component ('//' or trailing '/')";
    if (comp == "..") return "path traversal ('..' component)";
    if (comp == ".") return "'.' path component";
    if (comp.back() == '.' || comp.back() == ' ')
      return fmt::format("path component '{}' ends with a dot or space", comp);
    if (is_device_name(comp)) return fmt::format("'{}' is a Windows device name", comp);
    if (slash == std::string_view::npos) return std::nullopt;
    start = slash + 1;
  }
}

bool is_allowed_file_type(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    if (in(kExtensions, to_lower(name.substr(dot + 1)))) return true;
  } else if (in(kDocs, to_upper(name))) {
    return true;
  }
  return to_lower(path).starts_with("maps/") && in(kMapFiles, to_upper(name));
}

namespace {

char fold(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The number of leading path components that two paths share when letter case is ignored.
std::size_t common_components(std::string_view a, std::string_view b) noexcept {
  std::size_t i = 0;
  std::size_t slashes = 0;
  while (i < a.size() && i < b.size() && fold(a[i]) == fold(b[i])) {
    if (a[i] == '/') ++slashes;
    ++i;
  }
  const bool a_ends = i == a.size() || a[i] == '/';
  const bool b_ends = i == b.size() || b[i] == '/';
  return slashes + (a_ends && b_ends ? 1 : 0);
}

// Range minimum over a fixed sequence in constant time (a sparse table).
class RangeMin {
 public:
  explicit RangeMin(std::vector<std::uint32_t> values) {
    levels_.push_back(std::move(values));
    const std::size_t n = levels_[0].size();
    for (std::size_t width = 2; width <= n; width *= 2) {
      const auto& below = levels_.back();
      std::vector<std::uint32_t> level(n - width + 1);
      for (std::size_t i = 0; i < level.size(); ++i) level[i] = std::min(below[i], below[i + width / 2]);
      levels_.push_back(std::move(level));
    }
  }
  // The least value of [first, last], first <= last.
  std::uint32_t min(std::size_t first, std::size_t last) const noexcept {
    const std::size_t k = static_cast<std::size_t>(std::bit_width(last - first + 1)) - 1;
    return std::min(levels_[k][first], levels_[k][last + 1 - (std::size_t{1} << k)]);
  }

 private:
  std::vector<std::vector<std::uint32_t>> levels_;
};

}  // namespace

// Every path prefix (a folder or the path itself) is compared with the first entry, in
// directory order, whose prefix is the same but for letter case. Instead of keeping every prefix,
// the paths are sorted component by component ignoring case: the entries that share a prefix
// then lie next to each other, and range minimums over the sorted order give the group of a
// prefix and its first entry. Memory follows the number of entries; each entry reports its
// first collision, each spelling once.
void check_case_collisions(const std::vector<std::string>& paths, std::vector<PackageError>& errors) {
  const std::size_t n = paths.size();
  if (n < 2) return;
  std::vector<std::uint32_t> sorted(n);
  for (std::size_t i = 0; i < n; ++i) sorted[i] = static_cast<std::uint32_t>(i);
  // '/' before every other byte: the order of the component lists.
  const auto key = [](char c) { return c == '/' ? 0 : static_cast<unsigned char>(fold(c)); };
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) {
    return std::lexicographical_compare(paths[a].begin(), paths[a].end(), paths[b].begin(), paths[b].end(),
                                        [&](char x, char y) { return key(x) < key(y); });
  });
  std::vector<std::uint32_t> position(n);
  for (std::size_t p = 0; p < n; ++p) position[sorted[p]] = static_cast<std::uint32_t>(p);
  // shared[p]: components that the entries at p - 1 and p share (0 for p = 0).
  std::vector<std::uint32_t> shared(n, 0);
  for (std::size_t p = 1; p < n; ++p)
    shared[p] = static_cast<std::uint32_t>(common_components(paths[sorted[p - 1]], paths[sorted[p]]));
  const RangeMin shared_min(shared);
  const RangeMin first_entry(sorted);

  std::set<std::string> reported;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& path = paths[i];
    const std::size_t p = position[i];
    // The group of entries sharing the prefix only shrinks as the depth grows: [lo, hi] in
    // sorted order, found by binary search over the shared component counts.
    std::size_t lo = 0;
    std::size_t hi = n - 1;
    std::size_t compared_with = i;
    std::size_t same_bytes = path.size();
    for (std::size_t end = 0, depth = 1; end < path.size(); ++depth) {
      end = path.find('/', end + 1);
      if (end == std::string::npos) end = path.size();
      const auto shares = [&](std::size_t first, std::size_t last) {
        return first > last || shared_min.min(first, last) >= depth;
      };
      for (std::size_t top = p; lo < top;) {
        const std::size_t mid = lo + (top - lo) / 2;
        if (shares(mid + 1, p)) {
          top = mid;
        } else {
          lo = mid + 1;
        }
      }
      for (std::size_t bottom = p; bottom < hi;) {
        const std::size_t mid = bottom + (hi - bottom + 1) / 2;
        if (shares(p + 1, mid)) {
          bottom = mid;
        } else {
          hi = mid - 1;
        }
      }
      const std::size_t first = first_entry.min(lo, hi);
      if (first == i) break;  // the first of its group at this depth, and so at every deeper one
      if (first != compared_with) {
        compared_with = first;
        const std::string& other = paths[first];
        same_bytes = static_cast<std::size_t>(
            std::mismatch(path.begin(), path.end(), other.begin(), other.end()).first - path.begin());
      }
      if (same_bytes >= end) continue;
      const std::string prefix = path.substr(0, end);
      if (reported.insert(prefix).second) {
        errors.push_back(
            {prefix, fmt::format("differs only in letter case from '{}' (case collision)", paths[first].substr(0, end))});
      }
      break;
    }
  }
}

// Sorted component by component ignoring case ('/' before every other byte), the entries below a
// path follow right after the path itself and its spellings in other letter case: so a file whose
// next entry with a longer path lies below it is also a folder.
void check_file_folder_clashes(const std::vector<std::string>& paths, const std::vector<bool>& folders,
                               std::vector<PackageError>& errors) {
  const std::size_t n = std::min(paths.size(), folders.size());
  std::vector<std::string> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    keys[i] = paths[i];
    for (char& c : keys[i]) c = c == '/' ? '\0' : fold(c);
  }
  std::vector<std::uint32_t> sorted(n);
  for (std::size_t i = 0; i < n; ++i) sorted[i] = static_cast<std::uint32_t>(i);
  std::stable_sort(sorted.begin(), sorted.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  for (std::size_t p = 0; p < n; ++p) {
    const std::uint32_t file = sorted[p];
    if (folders[file]) continue;
    std::size_t q = p + 1;
    while (q < n && keys[sorted[q]] == keys[file]) ++q;
    if (q == n) continue;
    const std::string& below = keys[sorted[q]];
    if (below.size() > keys[file].size() && below.starts_with(keys[file]) && below[keys[file].size()] == '\0') {
      errors.push_back({printable_path(paths[file]),
                        fmt::format("is a file, but '{}' makes it a folder too (a file and a folder of one name)",
                                    printable_path(paths[sorted[q]]))});
    }
  }
}

std::string printable_path(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (out.size() > 254) {
      out += "...";
      break;
    }
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte <= 0x7E && c != '\\') {
      out += c;
    } else {
      out += fmt::format("\\x{:02x}", byte);
    }
  }
  return out;
}

std::string printable_location(const std::filesystem::path& path) {
  const std::string& text = path.native();  // the path's own bytes; control bytes are escaped below
  const std::string last = path.filename().string();
  if (!last.empty() && text.ends_with(last)) return text.substr(0, text.size() - last.size()) + printable_path(last);
  return printable_path(text);
}

void ZipArchive::Closer::operator()(::zip* z) const noexcept { zip_discard(z); }

ZipArchive::ZipArchive(ZipArchive&& other) noexcept
    : zip_(std::move(other.zip_)), entries_(std::move(other.entries_)) {
  other.entries_.clear();
}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
  if (this != &other) {
    zip_ = std::move(other.zip_);
    entries_ = std::move(other.entries_);
    other.entries_.clear();
  }
  return *this;
}

ZipArchive::~ZipArchive() = default;

namespace {

// Opens a read-only archive over the source that `make` creates; `what` names the zip ("file" or
// "data") in the messages. libzip's consistency check of the layout is tried first; an archive
// that fails only that check (data descriptors as Info-ZIP writes them, bytes after the end
// record) is opened without it, and `verify` is set so that every entry must read back intact
// before the archive is taken. Null with one error when it cannot be opened.
::zip* open_source(const std::function<zip_source_t*(zip_error_t&)>& make, std::string_view what, bool& verify,
                   std::vector<PackageError>& errors) {
  for (const int flags : {ZIP_RDONLY | ZIP_CHECKCONS, ZIP_RDONLY}) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = make(error);
    if (src == nullptr) {
      errors.push_back({{}, fmt::format("cannot open the zip {}: {}", what, libzip_error(error))});
      return nullptr;
    }
    ::zip* z = zip_open_from_source(src, flags, &error);
    if (z != nullptr) {
      zip_error_fini(&error);
      verify = (flags & ZIP_CHECKCONS) == 0;
      return z;
    }
    zip_source_free(src);
    if ((flags & ZIP_CHECKCONS) != 0 && zip_error_code_zip(&error) == ZIP_ER_INCONS) {
      zip_error_fini(&error);
      continue;
    }
    errors.push_back({{}, fmt::format("not a valid zip file: {}", libzip_error(error))});
    return nullptr;
  }
  return nullptr;
}

// Reads up to `out.size()` bytes of the archive at `offset`; returns the count read.
using ReadAt = std::function<std::size_t(std::span<std::uint8_t> out, std::uint64_t offset)>;

std::uint64_t little_endian(const std::uint8_t* bytes, std::size_t count) noexcept {
  std::uint64_t value = 0;
  for (std::size_t i = count; i-- > 0;) value = (value << 8) | bytes[i];
  return value;
}

constexpr std::size_t kEndRecord = 22;       // the end record without its comment
constexpr std::size_t kMaxComment = 65535;   // the end record's comment
constexpr std::size_t kZip64Locator = 20;    // right before the end record
constexpr std::size_t kZip64EndRecord = 56;  // without its extensible data

// The entry count that the end record at `at` declares (the Zip64 end record's, when a Zip64
// locator stands before it); nothing when a Zip64 record it points to cannot be read.
std::optional<std::uint64_t> end_record_entries(const ReadAt& read_at, std::uint64_t size,
                                                std::span<const std::uint8_t> tail, std::uint64_t tail_offset,
                                                std::size_t at) {
  const std::uint64_t plain = little_endian(&tail[at + 10], 2);
  if (at < kZip64Locator) {
    if (tail_offset != 0) return std::nullopt;  // a locator may lie before the bytes read
    return plain;
  }
  const std::uint8_t* locator = &tail[at - kZip64Locator];
  if (little_endian(locator, 4) != 0x07064b50u) return plain;
  std::array<std::uint8_t, kZip64EndRecord> record{};
  const std::uint64_t offset = little_endian(locator + 8, 8);
  if (offset > size || size - offset < record.size()) return std::nullopt;
  if (read_at(record, offset) != record.size() || little_endian(record.data(), 4) != 0x06064b50u) return std::nullopt;
  return little_endian(&record[32], 8);
}

// The least entry count that an end record of the central directory declares, found in the last
// bytes of the archive without reading the directory itself (every candidate counts, since a
// comment may hold bytes that look like an end record); nothing when none is found.
std::optional<std::uint64_t> declared_entries(const ReadAt& read_at, std::uint64_t size) {
  if (size < kEndRecord) return std::nullopt;
  const std::uint64_t length = std::min<std::uint64_t>(size, kEndRecord + kMaxComment);
  std::vector<std::uint8_t> tail(static_cast<std::size_t>(length));
  const std::uint64_t tail_offset = size - length;
  if (read_at(tail, tail_offset) != tail.size()) return std::nullopt;
  std::optional<std::uint64_t> least;
  for (std::size_t at = tail.size() - kEndRecord + 1; at-- > 0;) {
    if (tail[at] != 0x50 || little_endian(&tail[at], 4) != 0x06054b50u) continue;
    const std::optional<std::uint64_t> entries = end_record_entries(read_at, size, tail, tail_offset, at);
    if (!entries) return std::nullopt;
    if (!least || *entries < *least) least = entries;
  }
  return least;
}

// An error when the end record declares more entries than the limit: such an archive is refused
// before libzip reads its whole directory into memory.
bool too_many_entries(const ReadAt& read_at, std::uint64_t size, const PackageLimits& limits,
                      std::vector<PackageError>& errors) {
  const std::optional<std::uint64_t> declared = declared_entries(read_at, size);
  if (!declared || *declared <= limits.max_entries) return false;
  errors.push_back({{}, fmt::format("{} entries, more than the limit of {}", *declared, limits.max_entries)});
  VLK_LOG_DEBUG("mods", "zip end record: {} entries declared; the directory is not read", *declared);
  return true;
}

}  // namespace

ZipArchive ZipArchive::open_file(const std::filesystem::path& path, const PackageLimits& limits,
                                 std::vector<PackageError>& errors, bool proved) {
  VLK_LOG_SCOPE("ZipArchive::open_file", "file={}", log::path_str(path));
  // libzip would open the path itself and wait on a FIFO put in the package's place: the file
  // layer opens it (only a regular file, never waiting) and libzip reads the stream it is given.
  std::uint64_t size = 0;
  try {
    const files::ReadableFile file = files::open_for_reading(path);
    size = file.size;
    const ReadAt read_at = [&](std::span<std::uint8_t> out, std::uint64_t offset) {
      return files::read_at(file, out, offset, path);
    };
    if (too_many_entries(read_at, size, limits, errors)) return {};
  } catch (const files::FileError& e) {
    errors.push_back(
        {{}, fmt::format("cannot read the zip file: {}", e.code() != 0 ? files::system_reason(e.code()) : e.reason())});
    return {};
  }
  const auto make = [&](zip_error_t& error) -> zip_source_t* {
    files::ReadableFile file;
    try {
      file = files::open_for_reading(path);
    } catch (const files::FileError& e) {
      zip_error_set(&error, ZIP_ER_OPEN, e.code());
      return nullptr;
    }
    FILE* stream = ::fdopen(file.fd.get(), "rb");
    if (stream == nullptr) {
      zip_error_set(&error, ZIP_ER_OPEN, errno);
      return nullptr;
    }
    (void)file.fd.release();  // the stream owns the descriptor now, and the source the stream
    zip_source_t* src = zip_source_filep_create(stream, 0, -1, &error);
    if (src == nullptr) std::fclose(stream);
    return src;
  };
  bool verify = false;
  ::zip* z = open_source(make, "file", verify, errors);
  if (z == nullptr) return {};
  return open_checked(z, size, limits, verify && !proved, errors);
}

ZipArchive ZipArchive::open_memory(std::span<const std::uint8_t> bytes, const PackageLimits& limits,
                                   std::vector<PackageError>& errors) {
  const ReadAt read_at = [&](std::span<std::uint8_t> out, std::uint64_t offset) -> std::size_t {
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::uint64_t>(out.size(), bytes.size() - offset);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, out.begin());
    return n;
  };
  if (too_many_entries(read_at, bytes.size(), limits, errors)) return {};
  bool verify = false;
  ::zip* z = open_source(
      [&](zip_error_t& error) { return zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error); }, "data",
      verify, errors);
  if (z == nullptr) return {};
  return open_checked(z, bytes.size(), limits, verify, errors);
}

ZipArchive ZipArchive::open_checked(::zip* handle, std::uint64_t archive_size, const PackageLimits& limits,
                                    bool verify, std::vector<PackageError>& errors) {
  ZipArchive archive;
  archive.zip_.reset(handle);
  const std::size_t errors_before = errors.size();
  const zip_int64_t count = zip_get_num_entries(handle, 0);
  if (count < 0) {
    errors.push_back({{}, "cannot read the zip directory"});
    return {};
  }
  const auto n = static_cast<std::uint64_t>(count);
  if (n > limits.max_entries) {
    errors.push_back({{}, fmt::format("{} entries, more than the limit of {}", n, limits.max_entries)});
    return {};
  }
  std::set<std::string> seen;
  std::vector<std::string> case_paths;
  std::vector<bool> case_folders;
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(handle, i, ZIP_FL_ENC_RAW, &st) != 0 || !(st.valid & ZIP_STAT_NAME) || !st.name) {
      errors.push_back({fmt::format("entry #{}", i), "cannot read the entry header"});
      continue;
    }
    const std::string raw = st.name;
    const std::string file = printable_path(raw);
    const bool folder = raw.ends_with('/');
    const std::string path = folder ? raw.substr(0, raw.size() - 1) : raw;
    const auto refuse = [&](std::string message) { errors.push_back({file, std::move(message)}); };
    if (auto why = check_package_path(path)) {
      refuse(std::move(*why));
      continue;
    }
    if (!seen.insert(path).second) {
      refuse("duplicate entry");
      continue;
    }
    case_paths.push_back(path);
    case_folders.push_back(folder);
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(handle, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX) {
      const std::uint32_t type = (attributes >> 16) & 0xF000u;
      if (type == 0xA000u) {
        refuse("symbolic link (not allowed in mod packages)");
        continue;
      }
      if (type != 0 && type != 0x4000u && type != 0x8000u) {
        refuse(fmt::format("special file (Unix file type 0{:o}) is not allowed", type));
        continue;
      }
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
      refuse("encrypted entries are not supported");
      continue;
    }
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method != ZIP_CM_STORE && st.comp_method != ZIP_CM_DEFLATE) {
      refuse(fmt::format("compression method {} is not supported (only stored and deflate)", st.comp_method));
      continue;
    }
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) {
      refuse("entry without size information");
      continue;
    }
    if (folder) {
      if (st.size > 0) refuse(fmt::format("folder entry with {} bytes of data", st.size));
      continue;
    }
    if (!is_allowed_file_type(path)) {
      refuse("file type not allowed (allowed: json lua png wav flac ogg txt md, LICENSE/README, and the original map "
             "file names inside maps/)");
      continue;
    }
    if (st.size > limits.max_file_size) {
      refuse(fmt::format("uncompressed size {} bytes exceeds the per-file limit of {} bytes", st.size,
                         limits.max_file_size));
      continue;
    }
    if (st.comp_method == ZIP_CM_STORE && st.size != st.comp_size) {
      refuse(fmt::format("stored entry declares {} bytes but {} compressed bytes", st.size, st.comp_size));
      continue;
    }
    if (st.size >= limits.ratio_min_size &&
        ((st.comp_size == 0 && st.size != 0) || (st.comp_size != 0 && st.size / st.comp_size > limits.max_ratio))) {
      refuse(fmt::format("compression ratio {} ({} of {} bytes) exceeds the limit of {}:1 (zip bomb?)",
                         ratio_text(st.size, st.comp_size), st.comp_size, st.size, limits.max_ratio));
      continue;
    }
    total += st.size;
    archive.entries_.push_back({path, i, st.size, st.comp_size});
  }
  if (total > limits.max_total_size)
    errors.push_back({{}, fmt::format("total uncompressed size {} bytes exceeds the limit of {} bytes", total,
                                      limits.max_total_size)});
  if (total >= limits.ratio_min_size &&
      ((archive_size == 0 && total > 0) || (archive_size != 0 && total / archive_size > limits.max_ratio)))
    errors.push_back({{}, fmt::format("overall compression ratio {} ({} bytes unpack to {}) exceeds the limit of {}:1 "
                                      "(zip bomb?)",
                                      ratio_text(total, archive_size), archive_size, total, limits.max_ratio)});
  check_case_collisions(case_paths, errors);
  check_file_folder_clashes(case_paths, case_folders, errors);
  // The limits above bound what reading every entry costs.
  if (verify && errors.size() == errors_before) {
    for (const ZipEntry& entry : archive.entries_) {
      if (auto why = archive.read(entry, [](std::span<const std::uint8_t>) {})) {
        errors.push_back({printable_path(entry.name), std::move(*why)});
      }
    }
    VLK_LOG_DEBUG("mods", "zip outside the strict layout check: {} entries read back", archive.entries_.size());
  }
  if (errors.size() != errors_before)
    VLK_LOG_DEBUG("mods", "zip directory: {} problem(s), {} valid entries", errors.size() - errors_before,
                  archive.entries_.size());
  std::sort(archive.entries_.begin(), archive.entries_.end(),
            [](const ZipEntry& a, const ZipEntry& b) { return a.name < b.name; });
  return archive;
}

const ZipEntry* ZipArchive::find(std::string_view name) const noexcept {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                                   [](const ZipEntry& e, std::string_view n) { return e.name < n; });
  if (it == entries_.end() || it->name != name) return nullptr;
  return &*it;
}

std::optional<std::string> ZipArchive::read(const ZipEntry& entry, const Sink& sink) const {
  if (!zip_) return "the zip file is not open";
  zip_file_t* f = zip_fopen_index(zip_.get(), entry.index, 0);
  if (!f) return fmt::format("cannot open the entry: {}", zip_strerror(zip_.get()));
  std::vector<std::uint8_t> buffer(kChunk);
  std::uint64_t total = 0;
  std::optional<std::string> error;
  for (;;) {
    const zip_int64_t n = zip_fread(f, buffer.data(), buffer.size());
    if (n < 0) {
      error = fmt::format("read error: {}", zip_file_strerror(f));
      break;
    }
    if (n == 0) break;
    const auto got = static_cast<std::uint64_t>(n);
    if (total + got > entry.size) {
      error = fmt::format("unpacks to more than the declared {} bytes", entry.size);
      break;
    }
    total += got;
    sink(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
  }
  zip_fclose(f);
  if (error) return error;
  if (total != entry.size) return fmt::format("unpacks to {} bytes, but declares {}", total, entry.size);
  return std::nullopt;
}

std::optional<std::string> ZipArchive::read_all(const ZipEntry& entry, std::vector<std::uint8_t>& out) const {
  out.clear();
  out.reserve(static_cast<std::size_t>(entry.size));
  return read(entry, [&out](std::span<const std::uint8_t> chunk) { out.insert(out.end(), chunk.begin(), chunk.end()); });
}

}  // namespace vlk::mods
