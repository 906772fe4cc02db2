#include <vlk/formats/byte_source.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <limits>
#include <system_error>
#include <vector>

#include <vlk/core/files.hpp>

#include "detail.hpp"

namespace vlk::formats {

namespace detail {

std::string hex(std::uint64_t value) {
  std::ostringstream out;
  out << "0x" << std::hex << value;
  return out.str();
}

}  // namespace detail

namespace {

void check_range(const ByteSource& source, std::uint64_t offset, std::size_t count) {
  const std::uint64_t size = source.size();
  // offset + count is never formed, so it cannot overflow.
  if (size < offset || size - offset < count) {
    detail::fail(source.name(), ": read of ", count, " bytes at offset ", detail::hex(offset),
                 " is outside the data (size ", size, ")");
  }
}

// The total size of the pieces; a sum beyond 64 bits cannot lie inside any source.
std::uint64_t total_size(std::span<const std::span<std::uint8_t>> pieces) {
  std::uint64_t total = 0;
  for (const auto& piece : pieces) {
    if (piece.size() > ~std::uint64_t{0} - total) return ~std::uint64_t{0};
    total += piece.size();
  }
  return total;
}

void check_position(const std::string& name, std::uint64_t offset) {
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    detail::fail(name, ": offset ", detail::hex(offset), " exceeds the supported file position range");
  }
}

}  // namespace

void ByteSource::read_pieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const {
  const std::uint64_t total = total_size(pieces);
  if (size() < offset || size() - offset < total) {
    detail::fail(name(), ": read of ", total, " bytes at offset ", detail::hex(offset), " is outside the data (size ",
                 size(), ")");
  }
  for (const auto& piece : pieces) {
    read(offset, piece);
    offset += piece.size();
  }
}

std::vector<std::uint8_t> ByteSource::read_vector(std::uint64_t offset, std::size_t count) const {
  check_range(*this, offset, count);
  std::vector<std::uint8_t> bytes(count);
  read(offset, bytes);
  return bytes;
}

namespace {

// The reason for a message in the module's words: the system's text where there is an errno, the
// file layer's own for a refusal ("a FIFO, not a regular file").
std::string reason_of(const files::FileError& e) { return e.code() != 0 ? files::system_reason(e.code()) : e.reason(); }

}  // namespace

FileSource::FileSource(const std::filesystem::path& path) : name_(path.native()) {
  // Without waiting: a FIFO or device in the file's place is refused, never waited on.
  files::ReadableFile file;
  try {
    file = files::open_for_reading(path);
  } catch (const files::FileError& e) {
    if (e.code() == EACCES) detail::fail(name_, ": cannot open file for reading: ", reason_of(e));
    detail::fail(name_, ": cannot get file size: ", reason_of(e));
  }
  size_ = file.size;
  fd_ = file.fd.release();
}

FileSource::FileSource(std::string name, int fd) : name_(std::move(name)), fd_(fd) {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    const int error = errno;
    ::close(fd_);
    detail::fail(name_, ": cannot get file size: ", files::system_reason(error));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd_);
    detail::fail(name_, ": cannot get file size: ", files::not_regular_reason(files::kind_of_mode(st.st_mode)));
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
}

FileSource::~FileSource() { ::close(fd_); }

void FileSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  check_range(*this, offset, out.size());
  if (out.empty()) return;
  check_position(name_, offset);
  // The range test keeps offset + got below the size, which a file position holds.
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::pread(fd_, out.data() + got, out.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != out.size()) {
    detail::fail(name_, ": I/O error reading ", out.size(), " bytes at offset ", detail::hex(offset), " (got ", got,
                 ")");
  }
}

void FileSource::read_pieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const {
  const std::uint64_t total = total_size(pieces);
  if (size_ < offset || size_ - offset < total) {
    detail::fail(name_, ": read of ", total, " bytes at offset ", detail::hex(offset), " is outside the data (size ", size_,
                 ")");
  }
  check_position(name_, offset);
  // `next` is the first piece not yet filled and `filled` the bytes of it that are.
  std::vector<iovec> batch;
  batch.reserve(std::min<std::size_t>(pieces.size(), IOV_MAX));
  std::size_t next = 0;
  std::size_t filled = 0;
  std::uint64_t got = 0;
  while (got < total) {
    batch.clear();
    std::size_t asked = 0;
    for (std::size_t i = next; i < pieces.size() && batch.size() < IOV_MAX; ++i) {
      const std::size_t skip = i == next ? filled : 0;
      batch.push_back(iovec{pieces[i].data() + skip, pieces[i].size() - skip});
      asked += pieces[i].size() - skip;
    }
    const ssize_t n = ::preadv(fd_, batch.data(), static_cast<int>(batch.size()), static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::uint64_t>(n);
    if (static_cast<std::size_t>(n) == asked) {
      // The whole batch arrived (the usual case): no need to find where a short read stopped.
      next += batch.size();
      filled = 0;
    } else {
      for (auto left = static_cast<std::size_t>(n); left > 0 && next < pieces.size();) {
        const std::size_t room = pieces[next].size() - filled;
        const std::size_t take = std::min(left, room);
        filled += take;
        left -= take;
        if (filled == pieces[next].size()) {
          ++next;
          filled = 0;
        }
      }
    }
    while (next < pieces.size() && pieces[next].empty()) ++next;
  }
  if (got != total) {
    detail::fail(name_, ": I/O error reading ", total, " bytes at offset ", detail::hex(offset), " (got ", got, ")");
  }
}

void MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  check_range(*this, offset, out.size());
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

}  // namespace vlk::formats
