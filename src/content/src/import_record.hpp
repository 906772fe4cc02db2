#pragma once
// The importer's file writing: atomic files through a ".part" sibling, whole-file text reads and
// writes, the UTC time stamp, and the import record `imported.tsv` of each edition folder.
// Private to the content module.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace vlk::content::detail {

// The time as "YYYY-MM-DDTHH:MM:SSZ", cut down to whole seconds.
std::string utc_now();
std::string format_utc(std::chrono::system_clock::time_point time);

// The whole file, bytes unchanged. Throws ContentError "cannot open '{}'".
std::string read_text_file(const std::filesystem::path& path);

// A file written under its final name plus ".part" and renamed over the final name by `commit`;
// the final name holds either its old content or all of the new. Dropped without commit, the
// ".part" file is removed. Commit flushes the file to disk before the rename and the folder
// after it, so that a crash right after commit cannot leave an empty or missing file. The disk
// starts writing a large file while it is still being written, so that the flush at commit
// waits only for its last bytes.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path path);
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;
  ~AtomicFile();

  void write(std::span<const std::uint8_t> bytes);
  void write(std::string_view text);
  // Writes over bytes already written, from `offset` on (a header completed at the end).
  void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes);
  std::uint64_t size() const noexcept { return written_; }
  // `verify` (when set) sees the complete temporary file and throws to refuse it; it runs while
  // the disk writes the file's last bytes, before the flush and the rename.
  void commit(const std::function<void(const std::filesystem::path&)>& verify = {});

  const std::filesystem::path& part_path() const noexcept { return part_; }

 private:
  std::filesystem::path path_;
  std::filesystem::path part_;
  int fd_ = -1;
  bool committed_ = false;
  std::uint64_t written_ = 0;    // bytes written so far
  std::uint64_t writeback_ = 0;  // bytes handed to the disk's writeback so far
};

void write_text_atomic(const std::filesystem::path& path, std::string_view text);

struct AudioRecord {
  int track = 0;
  std::uint32_t sectors = 0;
  std::string pcm_sha256;
  std::uint64_t flac_bytes = 0;
  std::string flac_sha256;
  bool reference = false;
  bool operator==(const AudioRecord&) const = default;
};

struct ImportRecord {
  std::string edition;
  bool complete = false;
  std::string imported;
  std::size_t files = 0;
  std::uint64_t bytes = 0;
  std::map<int, AudioRecord> audio;
  bool operator==(const ImportRecord&) const = default;
};

std::string format_record(const ImportRecord& record);
void write_record(const std::filesystem::path& path, const ImportRecord& record);
// The record of a file; the empty record when the file does not exist. Unreadable lines are
// skipped with a warning.
ImportRecord read_record(const std::filesystem::path& path);

}  // namespace vlk::content::detail
