/*
 * Forwards each step of replacing a folder to the wrapped replacer and rethrows its FileError as a
 * FormatError with the same message, so callers handle one error type.
 */
#include <vlk/formats/replace_folder.hpp>

#include <vlk/formats/error.hpp>

namespace vlk::formats {

FolderReplacer::FolderReplacer(const std::filesystem::path& target) {
  try {
    replacer_.emplace(target);
  } catch (const files::FileError& e) {
    throw FormatError(e.what());
  }
}

void FolderReplacer::carry_over(const std::function<bool(std::string_view)>& keep) {
  try {
    replacer_->carry_over(keep);
  } catch (const files::FileError& e) {
    throw FormatError(e.what());
  }
}

void FolderReplacer::commit() {
  try {
    replacer_->commit();
  } catch (const files::FileError& e) {
    throw FormatError(e.what());
  }
}

}  // namespace vlk::formats
