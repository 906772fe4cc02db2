/*
 * Forwards file output to the files layer and rethrows its FileError as a FormatError with the
 * same text, so that callers need to handle only one error type for these failures.
 */
#include <vlk/formats/write_file.hpp>

#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>

namespace vlk::formats {

FileReplacer::FileReplacer(const std::filesystem::path& path, Links links) {
  try {
    // Constructed in the body and not in an initializer list, so that the try block also covers
    // errors from this constructor.
    file_.emplace(path, layer_links(links));
  } catch (const files::FileError& e) {
    throw FormatError(e.what());
  }
}

void FileReplacer::write(std::span<const std::uint8_t> bytes) {
  try {
    file_->write(bytes);
  } catch (const files::FileError& e) {
    throw FormatError(e.what());
  }
}

void FileReplacer::commit() {
  try {
    file_->commit();
  } catch (const files::FileError& e) {
    throw FormatError(e.what());
  }
}

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes, Links links) {
  VLK_LOG_SCOPE("write_file", "file={} size={}", log::path_str(path), bytes.size());
  try {
    files::write_file(path, bytes, layer_links(links));
  } catch (const files::FileError& e) {
    throw FormatError(e.what());
  }
}

}  // namespace vlk::formats
