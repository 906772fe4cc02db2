#pragma once
// Identification of the edition a source holds, with a check of every listed file (and, on
// request, of the CD audio tracks), and its report for people.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/content/edition.hpp>
#include <vlk/content/source.hpp>

namespace vlk::content {

enum class CheckStatus : std::uint8_t { ok = 0, missing = 1, mismatch = 2 };

// "ok", "missing", "different"; "?" for any other value.
std::string_view to_string(CheckStatus status) noexcept;

struct FileCheck {
  const ManifestFile* file = nullptr;
  CheckStatus status = CheckStatus::missing;
  const SourceFile* source_file = nullptr;
  std::string actual_sha256;  // set only when the contents differ
};

struct AudioCheck {
  const AudioTrack* track = nullptr;
  CheckStatus status = CheckStatus::missing;
  std::uint32_t actual_sectors = 0;
  std::string actual_pcm_sha256;
};

struct IdentifyOptions {
  bool check_audio = false;
  ProgressFn progress;
};

// Points into the source and the edition database, which must outlive it.
struct Identification {
  const Source* source = nullptr;
  const Edition* edition = nullptr;
  bool exe_match = false;
  bool installed_layout = false;
  std::string root;  // empty or ending in "/"
  std::string exe_found;
  std::string exe_sha256;
  std::vector<FileCheck> files;
  std::vector<AudioCheck> audio;
  std::vector<std::string> unknown;  // paths; the file's own name where several fold to one path
  std::vector<std::int32_t> extra_audio;

  std::size_t count(CheckStatus status, bool skip_extra) const noexcept;
  bool complete() const noexcept;
  // Where the manifest file is expected in the source; empty when it cannot be there.
  std::string source_path(std::string_view manifest_path) const;
  // The source's file that the check of this manifest file took (of several that fold to one
  // path, the one that matched), or null when it is missing.
  const SourceFile* source_file(std::string_view manifest_path) const;
};

Identification identify(const Source& source, const EditionDb& db, const IdentifyOptions& options);

// The report in English, every line ending in a line feed; each list shows at most `limit`
// entries. Names from the source are escaped.
std::string describe(const Identification& id, std::size_t limit);

}  // namespace vlk::content
