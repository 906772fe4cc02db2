// The importer's atomic files, their leftovers and its import record.
#include "import_record.hpp"
#include "text_fields.hpp"

#include <iterator>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/version.hpp>

namespace vlk::content::detail {

namespace fs = std::filesystem;

namespace {

// Makes the folder of a file to be written; a failure says why.
fs::path made_parent(const fs::path& path) {
  if (path.has_parent_path()) files::make_folders(path.parent_path());
  return path;
}

}  // namespace

std::string format_utc(std::chrono::system_clock::time_point time) {
  return fmt::format("{:%Y-%m-%dT%H:%M:%SZ}", std::chrono::floor<std::chrono::seconds>(time));
}

std::string utc_now() { return format_utc(std::chrono::system_clock::now()); }

std::string read_text_file(const fs::path& path) {
  // The data folder's records (a manifest, the list of imported files) are a few megabytes at most.
  constexpr std::uint64_t kRecordLimit = 64u << 20;
  try {
    return files::read_file(path, kRecordLimit, files::Links::refuse);
  } catch (const files::FileError& e) {
    throw ContentError(fmt::format("cannot open '{}': {}", log::path_str(path), e.reason()));
  }
}

AtomicFile::AtomicFile(const fs::path& path) : file_(made_parent(path), files::Links::refuse) {}

void AtomicFile::commit(const std::function<void(const fs::path&)>& verify) {
  // Every byte is in the file once write returned, so the check may read it while the disk is
  // still writing the tail; the bytes reach the disk before the name does.
  if (verify) verify(file_.staged_path());
  file_.commit();
}

void remove_import_leftovers(const fs::path& folder) {
  std::vector<fs::path> leftovers = files::staging_leftovers_in(folder);
  std::vector<fs::path> below;
  for (const files::Entry& entry : files::list_folder(folder)) {
    // An earlier release wrote "<name>.part" beside each file.
    if (entry.kind == files::Kind::regular && entry.name.ends_with(".part") && entry.name.size() > 5)
      leftovers.push_back(folder / entry.name);
    if (entry.kind == files::Kind::folder && !entry.name.starts_with(".")) below.push_back(folder / entry.name);
  }
  for (const fs::path& path : leftovers) {
    if (const files::Result<void> gone = files::try_remove_tree(path); gone) {
      VLK_LOG_INFO("content", "removed {}, left by an import that did not end", log::path_str(path));
    } else {
      VLK_LOG_WARN("content", "cannot remove {}, left by an import that did not end: {}", log::path_str(path),
                   gone.error().reason());
    }
  }
  for (const fs::path& path : below) remove_import_leftovers(path);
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
  const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
  if (!there || there->kind == files::Kind::missing) return record;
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
