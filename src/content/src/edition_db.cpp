// The edition database: the built-in manifests and folders of further manifests.
#include <vlk/content/edition.hpp>

#include <algorithm>
#include <system_error>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

namespace vlk::content {

namespace fs = std::filesystem;

namespace {

// 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB; load_dir passes it as the limit for
// reading one manifest.
constexpr std::uint64_t kManifestLimit = 64u << 20;

}  // namespace

// True only when the marker line is present and no line begins with one of the data keys. An empty
// text gives false, so from_texts hands it to the parser like a real manifest.
bool is_placeholder_manifest(std::string_view text) noexcept {
  bool marked = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // For a last line without a newline this lands one past the end of the text, which ends the
    // loop.
    pos = end + 1;
    // The marker is compared as a whole line, so the carriage return of a CRLF file has to go
    // first.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == "# not recorded") marked = true;
    for (const std::string_view key : {"exe-size\t", "exe-sha256\t", "audio\t", "file\t"}) {
      // One data line settles the answer, whether the marker comes before or after it.
      if (line.starts_with(key)) return false;
    }
  }
  return marked;
}

EditionDb EditionDb::builtin() { return from_texts(detail::builtin_manifests()); }

EditionDb EditionDb::from_texts(std::span<const detail::BuiltinManifest> texts) {
  EditionDb db;
  for (const detail::BuiltinManifest& entry : texts) {
    const std::string_view text(reinterpret_cast<const char*>(entry.text.data()), entry.text.size());
    if (is_placeholder_manifest(text)) {
      VLK_LOG_DEBUG("content", "built-in manifest {} is not recorded yet; its edition is left out", entry.name);
      continue;
    }
    db.add(parse_manifest(text, fmt::format("builtin:{}", entry.name)));
  }
  return db;
}

// Puts an edition into the list, replacing the one with the same id. The vector is rebuilt and
// sorted, so pointers handed out earlier by find and find_by_exe must not be used after this call.
void EditionDb::add(Edition edition) {
  VLK_LOG_DEBUG("content", "edition {} ({}): {} files, {} audio tracks, priority {}", edition.id,
                log::untrusted(edition.name, 200), edition.files.size(), edition.audio.size(), edition.priority);
  // Erasing before the push keeps ids unique: the edition added last wins, so a manifest from a
  // folder can replace a built-in one.
  std::erase_if(editions_, [&](const Edition& e) { return e.id == edition.id; });
  editions_.push_back(std::move(edition));
  std::sort(editions_.begin(), editions_.end(), [](const Edition& a, const Edition& b) {
    // Lower priority numbers come first. Ids are unique here, so the tie-break gives one fixed
    // order although std::sort is not stable.
    return a.priority != b.priority ? a.priority < b.priority : a.id < b.id;
  });
}

// Collects the paths first and parses them afterwards, in the order the walk reports them. A
// failure throws at that manifest, with the ones before it already added.
void EditionDb::load_dir(const fs::path& dir) {
  VLK_LOG_SCOPE("LoadEditionDir", "dir={}", log::path_str(dir));
  std::vector<fs::path> paths;
  try {
    files::walk(dir, files::WalkOptions{.links = files::Links::follow}, [&](const files::Entry& entry) {
      const fs::path path = dir / entry.name;
      // The extension is compared exactly, so a name ending in ".TSV" is passed over.
      if (entry.kind == files::Kind::regular && path.extension() == ".tsv") paths.push_back(path);
      return files::Visit::next;
    });
  } catch (const files::FileError& e) {
    throw ContentError(fmt::format("cannot list edition folder '{}': {}", log::path_str(dir),
                                   e.code() != 0 ? files::system_reason(e.code()) : e.reason()));
  }
  for (const fs::path& path : paths) {
    // A manifest lists a few thousand files: far below the limit.
    const files::Result<std::string> text = files::try_read_file(path, kManifestLimit);
    if (!text) {
      throw ContentError(fmt::format("cannot open edition manifest '{}': {}", log::path_str(path), text.error().reason()));
    }
    add(parse_manifest(*text, log::path_str(path)));
  }
  VLK_LOG_INFO("content", "loaded {} edition manifest(s) from {}", paths.size(), log::path_str(dir));
}

const Edition* EditionDb::find(std::string_view id) const noexcept {
  for (const Edition& e : editions_) {
    if (e.id == id) return &e;
  }
  return nullptr;
}

// Several editions may share one EXE, hence a list. It follows the order of editions_, lowest
// priority number first, and is empty for an unknown EXE.
std::vector<const Edition*> EditionDb::find_by_exe(std::uint64_t size, std::string_view sha256) const {
  std::vector<const Edition*> out;
  for (const Edition& e : editions_) {
    if (e.exe_size == size && e.exe_sha256 == sha256) out.push_back(&e);
  }
  return out;
}

}  // namespace vlk::content
