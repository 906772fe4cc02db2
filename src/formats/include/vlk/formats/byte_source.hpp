#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <vlk/formats/error.hpp>

namespace vlk::formats {

// Readable bytes with a size and a name; every read is range-checked and throws FormatError.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::uint64_t size() const = 0;
  virtual const std::string& name() const = 0;
  // Fills the whole span with the bytes starting at `offset`, or throws FormatError.
  virtual void read(std::uint64_t offset, std::span<std::uint8_t> out) const = 0;

  // Fills the spans of `pieces` in turn from the bytes that follow each other from `offset` on,
  // as one read of their total size would, or throws FormatError. Lets a reader scatter a run of
  // records straight to where their parts belong; this version reads piece by piece.
  virtual void read_pieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const;

  // The `count` bytes at `offset`; nothing is allocated for a range outside the source.
  std::vector<std::uint8_t> read_vector(std::uint64_t offset, std::size_t count) const;
};

// A byte source over a file, opened once. Each read goes straight from the file descriptor into
// the caller's span at its own offset (no stream buffer, no shared position), so reads of any
// size cost one system call and several threads may read at once.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& path);
  // Takes over `fd`, open for reading on a regular file; `name` names the source in messages.
  // The descriptor is closed even when this throws.
  FileSource(std::string name, int fd);
  ~FileSource() override;
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  std::uint64_t size() const override { return size_; }
  const std::string& name() const override { return name_; }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;
  // One system call (preadv) for up to the system's limit of pieces.
  void read_pieces(std::uint64_t offset, std::span<const std::span<std::uint8_t>> pieces) const override;

 private:
  std::string name_;
  std::uint64_t size_ = 0;
  int fd_ = -1;
};

// A byte source over bytes held in memory.
class MemorySource final : public ByteSource {
 public:
  MemorySource(std::string name, std::vector<std::uint8_t> bytes)
      : name_(std::move(name)), bytes_(std::move(bytes)) {}

  std::uint64_t size() const override { return bytes_.size(); }
  const std::string& name() const override { return name_; }
  void read(std::uint64_t offset, std::span<std::uint8_t> out) const override;

 private:
  std::string name_;
  std::vector<std::uint8_t> bytes_;
};

}  // namespace vlk::formats
