// image: looks into a CD image without importing it. `tracks` lists the image's tracks, `ls` the
// ISO 9660 file system of its first data track (one directory, or everything below it with
// --recursive), and `cat` copies one file of that file system to standard output or to a file.
// Errors of the image readers leave as FormatError and the frame turns them into exit code 1.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/disc_image.hpp>
#include <vlk/formats/iso9660.hpp>
#include <vlk/formats/write_file.hpp>

namespace vlk::cli {
namespace {

constexpr std::string_view kUsage =
    "usage: image tracks <image>\n"
    "       image ls <image> [path] [--recursive]\n"
    "       image cat <image> <path> [--out <file>]   (writes the file to stdout or <file>)\n";

constexpr std::size_t kCopyBuffer = 1048576;

// Names, volume labels and paths come from the image or the command line: control bytes and
// broken UTF-8 are shown escaped, and nothing is cut off.
std::string shown(std::string_view text) { return log::untrusted(text, text.size()); }

// Writes `bytes` straight to standard output, past the stream's buffer (flushed first), so that
// a failed write is seen at once and large chunks are not copied into the buffer on the way.
files::Result<void> write_stdout(std::span<const std::uint8_t> bytes) {
  if (std::fflush(stdout) != 0) {
    const int code = errno;
    return files::FileError("standard output", "cannot flush", files::system_reason(code), code);
  }
  return files::try_write_all(STDOUT_FILENO, bytes, "standard output");
}

int usage_error(std::string_view message) {
  VLK_LOG_ERROR("cli", "image: {}", shown(message));
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  return 2;
}

void print_entry(const formats::IsoEntry& entry, const std::string& path) {
  const auto& d = entry.date;
  out(fmt::format("{:>10}  {:04}-{:02}-{:02} {:02}:{:02}  {}{}\n",
                  entry.is_directory ? std::string("<dir>") : std::to_string(entry.size), d.year, d.month, d.day,
                  d.hour, d.minute, shown(path), entry.is_directory ? "/" : ""));
}

// One line per entry of the directory at `path`; with `recursive` a directory's contents follow
// its own line at once. The walk refuses directories that loop back and absurd nesting.
void list(const formats::Iso9660& iso, const std::string& path, bool recursive) {
  const std::string prefix = path.empty() || path == "/" ? std::string() : path + "/";
  if (!recursive) {
    for (const formats::IsoEntry& entry : iso.list(path)) print_entry(entry, prefix + entry.name);
    return;
  }
  iso.walk(path, [&](const std::string& relative, const formats::IsoEntry& entry, int) {
    print_entry(entry, prefix + relative);
  });
}

int tracks(const formats::DiscImage& image) {
  const auto& all = image.tracks();
  out(fmt::format("{}: {} tracks, {} sectors\n", shown(image.name()), all.size(), image.total_sectors()));
  for (const formats::Track& t : all) {
    out(fmt::format("  track {:2}  {:<11}  start {:>7}  length {:>7} ({:6.1f} s)  pregap {:>3}  stride {}\n", t.number,
                    formats::to_string(t.mode), t.start_lba, t.length, t.length / 75.0, t.pregap, t.sector_size));
  }
  return 0;
}

int cat(const formats::DiscImage& image, const std::string& path, const std::optional<std::string>& out_path) {
  const auto iso = formats::Iso9660::open(image, 0);
  const auto entry = iso.find(path);
  if (!entry || entry->is_directory) {
    VLK_LOG_ERROR("cli", "image cat: '{}' is not a file on the image", shown(path));
    return 1;
  }
  // --out replaces its file only when the whole entry was copied: a read that fails half-way
  // leaves an earlier file of that name as it was.
  std::optional<formats::FileReplacer> file;
  if (out_path) {
    try {
      file.emplace(*out_path);
    } catch (const formats::FormatError&) {
      VLK_LOG_ERROR("cli", "image cat: cannot create '{}'", shown(*out_path));
      return 1;
    }
  }
  // Filled by each read before it is written: no need to clear it first.
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBuffer);
  for (std::uint64_t offset = 0; offset < entry->size;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(entry->size - offset, kCopyBuffer));
    const std::span<std::uint8_t> chunk(buffer.get(), n);
    iso.read_file_range(*entry, offset, chunk);
    if (file) {
      try {
        file->write(chunk);
      } catch (const formats::FormatError&) {
        VLK_LOG_ERROR("cli", "image cat: writing '{}' failed", shown(*out_path));
        return 1;
      }
    } else if (const files::Result<void> written = write_stdout(chunk); !written) {
      VLK_LOG_ERROR("cli", "image cat: writing to stdout failed after {} bytes: {}", offset, written.error().reason());
      return 1;
    }
    offset += n;
  }
  if (file) {
    try {
      file->commit();
    } catch (const formats::FormatError&) {
      VLK_LOG_ERROR("cli", "image cat: writing '{}' failed", shown(*out_path));
      return 1;
    }
  }
  return 0;
}

int run(const Context& context) {
  static constexpr std::string_view kValueOptions[] = {"--out"};
  static constexpr std::string_view kFlagOptions[] = {"--recursive"};
  std::string error;
  const auto args = parse_args(context.args, kValueOptions, kFlagOptions, error);
  if (!args || args->positional.size() < 2) return usage_error(args ? "missing arguments" : error);
  const std::string& action = args->positional[0];
  const std::string& image_path = args->positional[1];

  VLK_LOG_SCOPE("ImageCommand", "action={} image={}", shown(action), shown(image_path));
  const formats::DiscImage image = formats::open_disc_image(image_path);
  if (action == "tracks") return tracks(image);
  if (action == "ls") {
    const auto iso = formats::Iso9660::open(image, 0);
    out(fmt::format("volume '{}', {} sectors\n", shown(iso.volume_id()), iso.volume_sectors()));
    list(iso, args->positional.size() > 2 ? args->positional[2] : std::string("/"), args->has("--recursive"));
    return 0;
  }
  if (action == "cat" && args->positional.size() > 2) return cat(image, args->positional[2], args->value("--out"));
  return usage_error(fmt::format("unknown action '{}' or missing path", action));
}

const Registration kRegistration{
    Command{"image", "tracks|ls|cat <image> [path]", "list tracks or files of a CD image, or extract a file", &run}};

}  // namespace
}  // namespace vlk::cli
