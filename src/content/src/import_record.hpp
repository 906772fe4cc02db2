#pragma once
// The importer's file writing: atomic files through the file layer, whole-file text reads and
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

#include <vlk/core/files.hpp>

namespace vlk::content::detail {

// The time as "YYYY-MM-DDTHH:MM:SSZ", cut down to whole seconds.
std::string utc_now();
std::string format_utc(std::chrono::system_clock::time_point time);

// The whole file, bytes unchanged. Throws ContentError "cannot open '{}'".
std::string read_text_file(const std::filesystem::path& path);

// A file of the data folder written through the file layer's atomic writer (files::AtomicFile):
// staged beside its final name, synced and renamed over it by `commit`, so that the final name
// holds either its old content or all of the new, and a link or anything but a regular file in
// its place is refused. Dropped without commit (or ended by Ctrl-C), the staged file is removed;
// a staged file of a killed import is a leftover that the next import removes. The disk starts
// writing a large file while it is still being written, so that the sync at commit waits only
// for its last bytes. Throws files::FileError with the system's reason.
class AtomicFile {
 public:
  explicit AtomicFile(const std::filesystem::path& path);

  void write(std::span<const std::uint8_t> bytes) { file_.write(bytes); }
  void write(std::string_view text) { file_.write(text); }
  // Writes over bytes already written, from `offset` on (a header completed at the end).
  void write_at(std::uint64_t offset, std::span<const std::uint8_t> bytes) { file_.write_at(offset, bytes); }
  std::uint64_t size() const noexcept { return file_.size(); }
  // `verify` (when set) sees the complete staged file and throws to refuse it; it runs while the
  // disk writes the file's last bytes, before the sync and the rename.
  void commit(const std::function<void(const std::filesystem::path&)>& verify = {});

  // The staged file, to read the written bytes back before the commit.
  std::filesystem::path part_path() const { return file_.staged_path(); }

 private:
  files::AtomicFile file_;
};

// Removes the staged files that an import ended by a kill (or an earlier release's ".part"
// siblings) left in `folder` and the folders below it. Run under the target's import lock, when
// no other import writes there.
void remove_import_leftovers(const std::filesystem::path& folder);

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
