#include <vlk/formats/byte_source.hpp>

#include <cstring>
#include <limits>
#include <system_error>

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

}  // namespace

std::vector<std::uint8_t> ByteSource::read_vector(std::uint64_t offset, std::size_t count) const {
  check_range(*this, offset, count);
  std::vector<std::uint8_t> bytes(count);
  read(offset, bytes);
  return bytes;
}

FileSource::FileSource(const std::filesystem::path& path) : name_(path.native()) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) detail::fail(name_, ": cannot get file size: ", ec.message());
  size_ = size;
  stream_.open(path, std::ios::in | std::ios::binary);
  if (!stream_) detail::fail(name_, ": cannot open file for reading");
}

void FileSource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  check_range(*this, offset, out.size());
  if (out.empty()) return;
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    detail::fail(name_, ": offset ", detail::hex(offset), " exceeds the supported file position range");
  }
  std::lock_guard lock(mutex_);
  stream_.clear();
  stream_.seekg(static_cast<std::streamoff>(offset), std::ios::beg);
  std::streamsize got = 0;
  if (stream_) {
    stream_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    got = stream_.gcount();
  }
  if (!stream_ || static_cast<std::size_t>(got) != out.size()) {
    detail::fail(name_, ": I/O error reading ", out.size(), " bytes at offset ", detail::hex(offset), " (got ",
                 got, ")");
  }
}

void MemorySource::read(std::uint64_t offset, std::span<std::uint8_t> out) const {
  check_range(*this, offset, out.size());
  if (!out.empty()) std::memcpy(out.data(), bytes_.data() + offset, out.size());
}

}  // namespace vlk::formats
