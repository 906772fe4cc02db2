// Optical drives from /proc/self/mounts.
#include <vlk/content/drives.hpp>

#include <cstdint>


#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

namespace vlk::content {

namespace {

// The mount table writes blanks, tabs, line feeds and backslashes of a path as \ooo.
std::string unescape_mount(std::string_view word) {
  std::string out;
  out.reserve(word.size());
  for (std::size_t i = 0; i < word.size(); ++i) {
    // An escape needs three characters after the backslash; a shorter or non-octal sequence is
    // copied as it stands.
    if (word[i] == '\\' && i + 3 < word.size()) {
      const char a = word[i + 1], b = word[i + 2], c = word[i + 3];
      // The first digit stops at 3 so that the value fits a byte: \040 gives 0 * 64 + 4 * 8 + 0 =
      // 32, a blank, and \377 gives 255.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
        i += 3;
        continue;
      }
    }
    out.push_back(word[i]);
  }
  return out;
}

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

}  // namespace

std::vector<OpticalDrive> parse_optical_mounts(std::string_view table) {
  std::vector<OpticalDrive> drives;
  std::size_t pos = 0;
  while (pos < table.size()) {
    std::size_t end = table.find('\n', pos);
    if (end == std::string_view::npos) end = table.size();
    const std::string_view line = table.substr(pos, end - pos);
    pos = end + 1;
    // The first three words of a mount line are the device, the mount point and the file system
    // type; the rest is ignored.
    std::string_view words[3];
    std::size_t count = 0, i = 0;
    while (count < 3) {
      while (i < line.size() && is_blank(line[i])) ++i;
      // A blank or short line leaves count below 3 and is skipped below.
      if (i == line.size()) break;
      const std::size_t start = i;
      while (i < line.size() && !is_blank(line[i])) ++i;
      words[count++] = line.substr(start, i - start);
    }
    if (count < 3 || (words[2] != "iso9660" && words[2] != "udf")) continue;
    // Unescaped only after the split, since a decoded blank would otherwise cut the mount point in
    // two. The label stays empty here; optical_drives fills it in.
    drives.push_back(OpticalDrive{unescape_mount(words[1]), {}, true});
  }
  return drives;
}

namespace {

constexpr std::uint64_t kMountTableLimit = 16u << 20;

}  // namespace

std::vector<OpticalDrive> optical_drives() { return optical_drives("/proc/self/mounts"); }

std::vector<OpticalDrive> optical_drives(const std::filesystem::path& mount_table) {
  // The kernel's table names every mount: a few hundred kilobytes at most.
  const files::Result<std::string> table = files::try_read_file(mount_table, kMountTableLimit);
  if (!table) {
    VLK_LOG_DEBUG("content", "optical drives: {} not readable: {}", log::path_str(mount_table), table.error().reason());
    // An unreadable table gives the same empty list as one without optical mounts; only the debug
    // log tells them apart.
    return {};
  }
  std::vector<OpticalDrive> drives = parse_optical_mounts(*table);
  for (OpticalDrive& d : drives) {
    // The last component of the mount point: /media/cdrom gives "cdrom".
    d.label = d.root.filename().string();
    VLK_LOG_DEBUG("content", "optical drive {} '{}' medium={}", log::path_str(d.root), log::untrusted(d.label, 200),
                  d.has_medium);
  }
  return drives;
}

}  // namespace vlk::content
