// The importer's atomic files and its import record.
#include "import_record.hpp"
#include "text_fields.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>

namespace vlk::content::detail {

namespace fs = std::filesystem;

namespace {

// A file's written bytes are handed to the disk in runs of this size while it is written.
constexpr std::uint64_t kWritebackRun = 8u << 20;

// Starts writing the bytes [from, to) of a file to disk without waiting for them; the flush at
// commit still waits for everything. Where the system has no such call, the flush does it all.
void start_writeback(int fd, std::uint64_t from, std::uint64_t to) {
#if defined(__linux__)
  if (to > from) {
    ::sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(to - from), SYNC_FILE_RANGE_WRITE);
  }
#else
  (void)fd;
  (void)from;
  (void)to;
#endif
}

// Flushes a folder's entries to disk; a failure only costs durability, so it is logged.
void sync_folder(const fs::path& dir) {
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) {
    VLK_LOG_DEBUG("content", "cannot flush folder {}: {}", log::path_str(dir), std::strerror(errno));
  }
  if (fd >= 0) ::close(fd);
}

}  // namespace

std::string format_utc(std::chrono::system_clock::time_point time) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", std::chrono::floor<std::chrono::seconds>(time));
}

std::string utc_now() { return format_utc(std::chrono::system_clock::now()); }

std::string read_text_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(fmt::format("cannot open '{}'", log::path_str(path)));
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

AtomicFile::AtomicFile(fs::path path) : path_(std::move(path)), part_(path_) {
  part_ += ".part";
  const fs::path parent = path_.parent_path();
  if (!parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) throw ContentError(fmt::format("cannot create folder '{}': {}", log::path_str(parent), ec.message()));
  }
  fd_ = ::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) throw ContentError(fmt::format("cannot create '{}'", log::path_str(part_)));
}

AtomicFile::~AtomicFile() {
  if (committed_) return;
  if (fd_ >= 0) ::close(fd_);
  std::error_code ec;
  fs::remove(part_, ec);
}

void AtomicFile::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = fd_ < 0 ? -1 : ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ContentError(fmt::format("writing '{}' failed (disk full?)", log::path_str(part_)));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    written_ += static_cast<std::uint64_t>(n);
  }
  if (written_ - writeback_ >= kWritebackRun) {
    start_writeback(fd_, writeback_, written_);
    writeback_ = written_;
  }
}

void AtomicFile::write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
  if (offset > written_ || bytes.size() > written_ - offset) {
    throw ContentError(fmt::format("writing '{}' failed: {} bytes at {} lie beyond its {} bytes", log::path_str(part_),
                                   bytes.size(), offset, written_));
  }
  while (!bytes.empty()) {
    const ssize_t n = fd_ < 0 ? -1 : ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ContentError(fmt::format("writing '{}' failed (disk full?)", log::path_str(part_)));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
}

void AtomicFile::write(std::string_view text) {
  write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void AtomicFile::commit(const std::function<void(const fs::path&)>& verify) {
  if (fd_ < 0) throw ContentError(fmt::format("closing '{}' failed", log::path_str(part_)));
  // Every byte is in the file once write returned, so the check may read it while the disk is
  // still writing the tail; the bytes reach the disk before the name does.
  if (writeback_ > 0) start_writeback(fd_, writeback_, written_);
  if (verify) verify(part_);
  const int fd = fd_;
  fd_ = -1;
  const bool synced = ::fsync(fd) == 0;
  if (::close(fd) != 0 || !synced) throw ContentError(fmt::format("closing '{}' failed", log::path_str(part_)));
  std::error_code ec;
  fs::rename(part_, path_, ec);
  if (ec) {
    throw ContentError(fmt::format("cannot rename '{}' to '{}': {}", log::path_str(part_),
                                   log::path_str(path_.filename()), ec.message()));
  }
  committed_ = true;
  sync_folder(path_.parent_path());
}

void write_text_atomic(const fs::path& path, std::string_view text) {
  AtomicFile file(path);
  file.write(text);
  file.commit();
}

std::string format_record(const ImportRecord& record) {
  std::string out = "# Velkor import record (docs/installer.md); written by the importer, do not edit.\n";
  out += "format\t1\n";
  out += fmt::format("edition\t{}\n", record.edition);
  out += fmt::format("status\t{}\n", record.complete ? "complete" : "partial");
  out += fmt::format("imported\t{}\n", record.imported);
  out += fmt::format("generator\t{}\n", vlk::version_string());
  out += fmt::format("files\t{}\t{}\n", record.files, record.bytes);
  for (const auto& [track, a] : record.audio) {
    out += fmt::format("audio\t{}\t{}\t{}\t{}\t{}\t{}\n", track, a.sectors, a.pcm_sha256, a.flac_bytes, a.flac_sha256,
                       a.reference ? "yes" : "no");
  }
  return out;
}

void write_record(const fs::path& path, const ImportRecord& record) { write_text_atomic(path, format_record(record)); }

ImportRecord read_record(const fs::path& path) {
  ImportRecord record;
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec || !fs::exists(status)) return record;
  const std::string text = read_text_file(path);
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line = std::string_view(text).substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::vector<std::string_view> f = split_tabs(line);
    const std::string_view key = f.front();
    try {
      if (key == "edition" && f.size() == 2) {
        record.edition = f[1];
      } else if (key == "status" && f.size() == 2) {
        record.complete = f[1] == "complete";
      } else if (key == "imported" && f.size() == 2) {
        record.imported = f[1];
      } else if (key == "files" && f.size() == 3) {
        const auto files = std::stoul(std::string(f[1]));
        const auto bytes = std::stoull(std::string(f[2]));
        record.files = files;
        record.bytes = bytes;
      } else if (key == "audio" && f.size() == 7) {
        AudioRecord a;
        a.track = std::stoi(std::string(f[1]));
        a.sectors = static_cast<std::uint32_t>(std::stoul(std::string(f[2])));
        a.pcm_sha256 = f[3];
        a.flac_bytes = std::stoull(std::string(f[4]));
        a.flac_sha256 = f[5];
        a.reference = f[6] == "yes";
        record.audio[a.track] = std::move(a);
      }
    } catch (const std::logic_error& e) {  // invalid_argument and out_of_range of the conversions
      VLK_LOG_WARN("content", "{}: ignoring unreadable line '{}': {}", log::path_str(path), log::untrusted(line, 200),
                   e.what());
    }
  }
  return record;
}

}  // namespace vlk::content::detail
