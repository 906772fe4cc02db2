#pragma once
// The importer: brings a player's copy of the DOS game (CD images, drives, floppy images,
// installed folders) into a data folder. It identifies every source, plans which source each
// needed file of an edition comes from, copies and verifies the files, converts the CD music to
// FLAC and sums the data folder up in import.json. The probe is its dry run: the same opening,
// identification and planning, with nothing written.
//
// Both report problems in their results instead of throwing; callers map the status to exit
// codes: ok 0, invalid_arguments 2, source_problem 3, failed 1.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/content/source.hpp>

namespace vlk::content {

class EditionDb;

// The longest CD track that is converted: 99 minutes of 75 sectors a second.
inline constexpr std::uint32_t kMaxTrackSectors = 445500;

struct ImportOptions {
  std::vector<std::filesystem::path> sources;  // in the order the player gave them
  std::filesystem::path target;                // the data folder
  bool audio = true;                           // convert the CD music of CD editions
  bool force = false;                          // copy and convert again what is already verified
  std::uint32_t flac_level = 8;                // 0..8
  ProgressFn progress;                         // stages "hash", "copy", "audio"; may be empty
  std::function<void(const std::string&)> event;  // one compact JSON object per call; may be empty
};

enum class ImportStatus : std::uint8_t { ok = 0, invalid_arguments = 1, source_problem = 2, failed = 3 };

// "ok", "invalid-arguments", "source-problem", "failed"; "?" for any other value.
std::string_view to_string(ImportStatus status) noexcept;

struct SourceReport {
  std::string source;  // the path as given
  std::string type;    // empty when the source could not be opened
  std::string edition;
  bool exe_match = false;
  bool installed_layout = false;
  std::size_t ok = 0;
  std::size_t missing = 0;
  std::size_t different = 0;
  std::string report;  // the identification report, or the error text
};

struct AudioReport {
  std::int32_t track = 0;
  std::uint32_t sectors = 0;
  std::uint64_t pcm_bytes = 0;
  std::uint64_t flac_bytes = 0;
  bool skipped = false;            // already converted and verified
  bool matches_reference = false;  // equals the edition's reference rip
};

struct EditionReport {
  std::string id;
  std::string name;
  std::vector<std::string> sources;  // names of the sources it was planned from
  std::size_t files_total = 0;
  std::size_t files_copied = 0;
  std::size_t files_skipped = 0;
  std::uint64_t bytes_total = 0;
  std::uint64_t bytes_copied = 0;
  std::vector<AudioReport> audio;  // in disc track order
  double seconds = 0;
};

struct MapEntry {
  std::string edition;
  std::string folder;        // MAP01 ...
  std::string name;          // from the map's AV.DAT; "?" for bytes outside printable ASCII
  std::string duplicate_of;  // "<edition>/<folder>" of an earlier map with the same content, or empty
};

struct ImportResult {
  ImportStatus status = ImportStatus::ok;
  std::string message;
  std::vector<SourceReport> sources;
  std::vector<EditionReport> editions;  // the editions imported by this run
  std::vector<std::string> available;   // every completely imported edition of the data folder
  std::string primary;
  std::string music;  // "cd-audio:<id>" or "opl:<id>"; empty without editions
  std::vector<MapEntry> maps;
  std::vector<std::string> warnings;
  double seconds = 0;

  std::string to_json(bool pretty) const;
};

struct ProbeSource {
  std::string source;
  std::string type;
  std::size_t disks = 0;  // floppy images of the set (leader and followers)
  std::string error;
  std::string edition;
  std::string name;
  std::string language;
  std::string medium;
  std::string exe_sha256;
  bool exe_match = false;
  bool installed_layout = false;
  bool exe_only = false;
  bool audio = false;  // the CD image chosen for its edition's music, with audio tracks
  std::size_t ok = 0;
  std::size_t missing = 0;
  std::size_t different = 0;
  bool usable = false;  // its edition can be imported completely
};

struct ProbeEdition {
  std::string id;
  std::string name;
  std::string language;
  std::string medium;
  std::vector<std::size_t> sources;  // indices into ProbeResult::sources
  bool complete = false;
  std::size_t files = 0;  // needed files (every kind but extra)
  std::uint64_t bytes = 0;
  std::size_t maps = 0;
  std::size_t audio_tracks = 0;
  bool audio_unavailable = false;  // a CD edition without a CD image among its sources
  std::vector<std::string> missing;  // the first ten needed files no source holds intact
  std::size_t missing_count = 0;
};

struct ProbeResult {
  ImportStatus status = ImportStatus::ok;
  std::string message;
  std::vector<ProbeSource> sources;
  std::vector<ProbeEdition> editions;
  double seconds = 0;

  std::string to_json(bool pretty) const;
  std::vector<std::string> usable_sources() const;
};

// Imports the sources into options.target. The callbacks are called on the caller's thread, in
// order; hashing and copying use a few helper threads, which have ended when it returns. Only
// one import runs into a target at a time: a second one fails while the first holds the
// target's lock.
ImportResult run_import(const ImportOptions& options, const EditionDb& db);

// The dry run: uses only the sources and the callbacks of the options, writes nothing.
ProbeResult probe_sources(const ImportOptions& options, const EditionDb& db);

}  // namespace vlk::content
