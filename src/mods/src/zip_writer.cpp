#include <vlk/mods/zip_writer.hpp>

#include <zip.h>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>
#include <vlk/mods/zip_reader.hpp>

namespace vlk::mods {
namespace {

std::string libzip_error(zip_error_t& error) {
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// Copies the finished archive out of the in-memory source; empty when anything fails.
std::optional<std::vector<std::uint8_t>> read_source(zip_source_t* src) {
  if (zip_source_open(src) < 0) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  if (zip_source_seek(src, 0, SEEK_END) == 0) {
    const zip_int64_t size = zip_source_tell(src);
    if (size > 0 && zip_source_seek(src, 0, SEEK_SET) == 0) {
      bytes.resize(static_cast<std::size_t>(size));
      if (zip_source_read(src, bytes.data(), static_cast<zip_uint64_t>(size)) != size) bytes.clear();
    }
  }
  zip_source_close(src);
  return bytes;
}

std::optional<std::vector<std::uint8_t>> build(const std::vector<ZipFile>& entries, zip_source_t* src,
                                               std::string& error) {
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &zerr);
  if (!za) {
    error = fmt::format("cannot create the zip: {}", libzip_error(zerr));
    return std::nullopt;
  }
  zip_error_fini(&zerr);
  for (const auto& e : entries) {
    // The writer makes packages, so it refuses names that no package reader would accept.
    std::optional<std::string> why = check_package_path(e.path);
    if (!why && !is_allowed_file_type(e.path)) why = "file type not allowed in mod packages";
    if (why) {
      error = fmt::format("cannot add '{}' to the zip: {}", e.path, *why);
      zip_discard(za);
      return std::nullopt;
    }
    zip_source_t* data = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
    const zip_int64_t index = data ? zip_file_add(za, e.path.c_str(), data, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0) {
      error = fmt::format("cannot add '{}' to the zip: {}", e.path, zip_strerror(za));
      if (data) zip_source_free(data);
      zip_discard(za);
      return std::nullopt;
    }
    if (zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 9) < 0) {
      error = fmt::format("cannot compress '{}': {}", e.path, zip_strerror(za));
      zip_discard(za);
      return std::nullopt;
    }
  }
  if (zip_close(za) < 0) {
    error = fmt::format("cannot finish the zip: {}", zip_strerror(za));
    zip_discard(za);
    return std::nullopt;
  }
  auto bytes = read_source(src);
  // An archive without entries is removed from its source on closing, so the source cannot be
  // opened then: that is an empty result, not a read failure.
  if (!bytes && !entries.empty()) {
    error = "cannot read the finished zip buffer";
    return std::nullopt;
  }
  if (!bytes || bytes->empty()) {
    error = "the finished zip buffer is empty";
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> build_zip(const std::vector<ZipFile>& entries, std::string& error) {
  VLK_LOG_SCOPE("build_zip", "entries={}", entries.size());
  zip_error_t zerr;
  zip_error_init(&zerr);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &zerr);
  if (!src) {
    error = fmt::format("cannot create the zip buffer: {}", libzip_error(zerr));
    return std::nullopt;
  }
  zip_error_fini(&zerr);
  zip_source_keep(src);  // the source outlives the archive, which would otherwise free it
  auto result = build(entries, src, error);
  zip_source_free(src);
  return result;
}

std::optional<std::string> write_zip(const std::filesystem::path& path, const std::vector<ZipFile>& entries) {
  VLK_LOG_SCOPE("write_zip", "file={} entries={}", log::path_str(path), entries.size());
  std::string error;
  const auto bytes = build_zip(entries, error);
  if (!bytes) {
    VLK_LOG_ERROR("mods", "zip {}: {}", log::path_str(path), error);
    return error;
  }
  // Staged beside the package and renamed over it: a failed write keeps the earlier package.
  try {
    files::write_file(path, *bytes, files::Links::follow);
  } catch (const files::FileError& e) {
    const std::string message = fmt::format("cannot write '{}': {}", log::path_str(path), e.reason());
    VLK_LOG_ERROR("mods", "{}", message);
    return message;
  }
  VLK_LOG_INFO("mods", "wrote {} ({} entries, {} bytes)", log::path_str(path), entries.size(), bytes->size());
  return std::nullopt;
}

}  // namespace vlk::mods
