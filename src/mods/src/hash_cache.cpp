// The hashes of mod package files kept between runs in a small text file: a header line, then one
// line per file: "<sha256> <size> <holder size> <holder modification time> <holder change time>
// <holder device> <holder inode> <package> <entry>", the two paths with every byte below 0x21,
// 0x7F and "%" written as %XX. A file of the earlier form (without change time, device and
// inode) is no cache: every package is hashed once more.
#include <vlk/mods/hash_cache.hpp>

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <span>
#include <vector>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/write_file.hpp>

namespace vlk::mods {
namespace {

// load() compares the whole first line with this text, so changing it makes existing files be
// discarded. A change to the meaning of the fields needs a new header, or old lines with nine
// fields would be misread.
constexpr std::string_view kHeader = "velkor mod package hashes 2";

// Keeps blanks and line ends out of the paths, since these separate the fields and the lines: "my
// mod.zip" becomes "my%20mod.zip" and "100%" becomes "100%25".
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // With a signed char, bytes from 0x80 on would be negative and pass the test against 0x20; as
    // unsigned they are kept as they are.
    const auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F || c == '%') {
      out += fmt::format("%{:02X}", c);
    } else {
      out += ch;
    }
  }
  return out;
}

// Takes capital digits only, the form escape() writes; -1 for any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> unescape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // Two digits must follow the "%". In "a%2" the sign is at 1 and 1 + 2 reaches the size of 3,
    // so the text is refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = hex_value(text[i + 1]);
    const int low = hex_value(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    // Skips the two digits; the loop itself steps over the "%".
    i += 2;
  }
  return out;
}

bool is_sha256(std::string_view text) {
  return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

template <typename Number>
bool parse_number(std::string_view text, Number& out) {
  // The number must fill the whole field: an empty text, "12x" or a value too large for the type
  // fails.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

// The fields of a line separated by single blanks.
std::vector<std::string_view> fields(std::string_view line) {
  // Two blanks in a row give an empty field between them, and a blank at the end gives an empty
  // last one, so an empty path still counts as a field. The views point into the text of the line,
  // which must outlive them.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = line.find(' ', start);
    out.push_back(line.substr(start, blank == std::string_view::npos ? std::string_view::npos : blank - start));
    if (blank == std::string_view::npos) return out;
    start = blank + 1;
  }
}

std::int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::optional<FileStamp> stamp_of(const std::filesystem::path& path) {
  const files::PathInfo info = files::look_at(path);
  // Only a regular file has a stamp; a folder has none.
  if (info.kind != files::Kind::regular) return std::nullopt;
  FileStamp stamp;
  stamp.size = info.size;
  stamp.mtime_ns = info.mtime_ns;
  stamp.ctime_ns = info.ctime_ns;
  // Device and inode tell a file apart from another one put at the same path, even if size and
  // times agree.
  stamp.device = info.device;
  stamp.inode = info.inode;
  return stamp;
}

// Does not report failure to the caller: a file that cannot be read or has another header gives an
// empty cache, which only costs hashing again.
PackageHashCache PackageHashCache::load(const std::filesystem::path& file) {
  PackageHashCache cache;
  const files::Result<std::string> read = files::try_read_file(file, kFileLimit, files::Links::refuse);
  if (!read) {
    // A missing file is the first start's; anything else in its place (a FIFO, a folder, a link)
    // is refused without waiting and said, since the file cannot be written there either.
    if (read.missing()) {
      VLK_LOG_DEBUG("mods", "mod package hashes {}: {}; every package is hashed", log::path_str(file), read.error().reason());
    } else {
      VLK_LOG_WARN("mods", "mod package hashes {} cannot be read: {}; every package is hashed", log::path_str(file),
                   log::untrusted(read.error().reason(), 200));
    }
    return cache;
  }
  const std::string_view text = *read;
  std::size_t start = 0;
  std::size_t skipped = 0;
  bool first = true;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a line end is read too; `start` then passes the end of the text and the
    // loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (first) {
      first = false;
      if (line != kHeader) {
        cache.stale_ = true;
        VLK_LOG_DEBUG("mods", "mod package hashes {}: not a file of this program's form; every package is hashed",
                      log::path_str(file));
        return cache;
      }
      continue;
    }
    const std::vector<std::string_view> f = fields(line);
    Entry entry;
    std::optional<std::string> package;
    std::optional<std::string> name;
    // The count comes first because the later tests index up to f[8]. The order of the fields is
    // the one save() writes. One bad line is left out and marks the cache stale, while the others
    // are kept.
    if (f.size() != 9 || !is_sha256(f[0]) || !parse_number(f[1], entry.size) || !parse_number(f[2], entry.stamp.size) ||
        !parse_number(f[3], entry.stamp.mtime_ns) || !parse_number(f[4], entry.stamp.ctime_ns) ||
        !parse_number(f[5], entry.stamp.device) || !parse_number(f[6], entry.stamp.inode) ||
        !(package = unescape(f[7])) || !(name = unescape(f[8]))) {
      ++skipped;
      cache.stale_ = true;
      continue;
    }
    entry.sha256 = std::string(f[0]);
    // If a key appears twice, the later line wins.
    cache.entries_.insert_or_assign(Key{std::move(*package), std::move(*name)}, std::move(entry));
  }
  VLK_LOG_DEBUG("mods", "mod package hashes {}: {} file(s){}", log::path_str(file), cache.entries_.size(),
                skipped == 0 ? std::string() : fmt::format(", {} line(s) left out", skipped));
  return cache;
}

const std::string* PackageHashCache::find(const std::string& package, std::string_view entry, const FileStamp& stamp,
                                          std::uint64_t size) {
  const auto it = entries_.find(Key{package, std::string(entry)});
  // The path alone is not enough: a changed stamp or entry size makes the kept hash count as
  // absent. The pointer returned leads into the cache's entry, so a later put() for the same key
  // replaces the text behind it.
  if (it == entries_.end() || it->second.stamp != stamp || it->second.size != size) return nullptr;
  // `used_` counts entries and `hits_` counts lookups: finding one entry three times adds at most
  // 1 to the first and 3 to the second.
  if (!it->second.used) {
    it->second.used = true;
    ++used_;
  }
  ++hits_;
  return &it->second.sha256;
}

bool PackageHashCache::knows(const std::string& package, const FileStamp& stamp) const {
  // Keys are ordered by package and then by entry, and the empty name sorts before the others, so
  // the search starts at the package's first entry. Nothing is marked as used here, so this
  // question alone does not keep an entry in the saved file.
  for (auto it = entries_.lower_bound(Key{package, std::string()}); it != entries_.end() && it->first.first == package;
       ++it) {
    if (it->second.stamp == stamp) return true;
  }
  return false;
}

void PackageHashCache::put(const std::string& package, std::string_view entry, const FileStamp& stamp,
                           std::uint64_t size, std::string sha256) {
  // A file changed very recently could change again within the resolution of its times and keep
  // the same stamp, so its hash is not kept yet. A file last changed at T is accepted from T +
  // kSettleNs on; times in the future are refused as well.
  const std::int64_t settled = now_ns() - kSettleNs;
  if (stamp.mtime_ns > settled || stamp.ctime_ns > settled) return;
  Entry& kept = entries_[Key{package, std::string(entry)}];
  // Must come before the assignment, which sets `used`; otherwise a new entry would not be
  // counted.
  if (!kept.used) ++used_;
  kept = Entry{stamp, size, std::move(sha256), true};
  added_ = true;
}

std::optional<std::string> PackageHashCache::save(const std::filesystem::path& file) const {
  std::string text(kHeader);
  text += '\n';
  for (const auto& [key, entry] : entries_) {
    // Entries that neither find() nor put() marked are dropped, so hashes of packages that are
    // gone or have changed do not pile up in the file.
    if (!entry.used) continue;
    text +=
        fmt::format("{} {} {} {} {} {} {} {} {}\n", entry.sha256, entry.size, entry.stamp.size, entry.stamp.mtime_ns,
                    entry.stamp.ctime_ns, entry.stamp.device, entry.stamp.inode, escape(key.first), escape(key.second));
  }
  try {
    // The whole text is built first and written in one call. A FormatError becomes the returned
    // error text.
    formats::write_file(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                        formats::Links::refuse);
  } catch (const formats::FormatError& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace vlk::mods
