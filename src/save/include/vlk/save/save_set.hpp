#pragma once
// A map or save folder of the DOS game held in memory: its 16 fixed-size files (a map uses the
// first 13), the optional marker file ("SAV" or "MAP") and the optional sidecar VELKOR.JSON.
// Reading never fails for a damaged folder: every problem becomes an entry of an IoReport and
// the set keeps what could be read. Writing reports its problems the same way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/save/av_codec.hpp>
#include <vlk/save/sidecar.hpp>

namespace vlk::sim {
class World;
struct RuleOptions;
namespace transport {
class Network;
}
}  // namespace vlk::sim

namespace vlk::save {

enum class SaveFile : std::uint8_t {
  mb = 0, mr, mh, ma, dc, db, dr, ap, pb, as, sb, at, av, ci, ce, cj,
};

struct FileSpec {
  SaveFile id;
  std::string_view name;  // upper case, as written
  std::size_t size;       // the exact size in bytes
};

inline constexpr std::size_t kSaveFileCount = 16;
// A map folder holds the first 13 files; a save all 16.
inline constexpr std::size_t kMapFileCount = 13;

inline constexpr std::array<FileSpec, kSaveFileCount> kSpecs{{
    {SaveFile::mb, "MB.DAT", 16384},
    {SaveFile::mr, "MR.DAT", 32768},
    {SaveFile::mh, "MH.DAT", 16384},
    {SaveFile::ma, "MA.DAT", 16384},
    {SaveFile::dc, "DC.DAT", 3072},
    {SaveFile::db, "DB.DAT", 8192},
    {SaveFile::dr, "DR.DAT", 12288},
    {SaveFile::ap, "AP.DAT", 700},
    {SaveFile::pb, "PB.DAT", 3450},
    {SaveFile::as, "AS.DAT", 3600},
    {SaveFile::sb, "SB.DAT", 2080},
    {SaveFile::at, "AT.DAT", 3328},
    {SaveFile::av, "AV.DAT", 7168},
    {SaveFile::ci, "CI.DAT", 149},
    {SaveFile::ce, "CE.DAT", 149},
    {SaveFile::cj, "CJ.DAT", 149},
}};

std::span<const FileSpec> file_specs() noexcept;
const FileSpec& file_spec(SaveFile file) noexcept;

inline constexpr std::string_view kSaveMarker = "SAV";
inline constexpr std::string_view kMapMarker = "MAP";
// A sidecar above this size is not read.
inline constexpr std::uint64_t kSidecarSizeLimit = 67108864;
// A marker file above this size is skipped.
inline constexpr std::uint64_t kMarkerSizeLimit = 65536;
// A table file above this size is no file of the game (the largest holds 32 KiB) and is refused;
// a smaller one that is longer than its table size is read with the extra bytes ignored.
inline constexpr std::uint64_t kTableFileLimit = 1048576;

enum class SetKind : std::uint8_t { map = 0, save = 1, detect = 2 };
enum class WriteKind : std::uint8_t { map_folder = 0, save_folder = 1 };
enum class IssueKind : std::uint8_t {
  missing = 0, unreadable = 1, short_file = 2, long_file = 3, bad_sidecar = 4, newer_sidecar = 5,
};

struct FileIssue {
  std::string file;  // a table name, "VELKOR.JSON", a marker name, or the folder
  IssueKind kind = IssueKind::missing;
  std::size_t actual_size = 0;
  std::size_t expected_size = 0;
  std::string message;
  // The system's own reason when a write or a read failed (a full disk, an I/O error); empty when
  // it gave none.
  std::string reason;
};

struct IoReport {
  std::vector<FileIssue> issues;
  // After reading: the DOS game itself could not load the folder. After writing: anything failed.
  bool original_failed = false;
  // After writing: why the write was refused before anything was written, the issue's message
  // being the refusal: the writer's own look at the folder (`guard`), or another program writing
  // into it for all of the wait (`busy`), so that the same write may succeed once it is done.
  enum class Refusal : std::uint8_t { none, guard, busy };
  Refusal refused = Refusal::none;
  // After a failed write: files of the new set took their names (some or all of them), so the
  // folder is not as it was.
  bool changed = false;
  // After a failed write that was not refused: what the folder holds, for a line that names the
  // folder already (files::EntriesFailure::on_disk, the end of the issue's message).
  std::string on_disk;

  bool ok() const noexcept { return issues.empty(); }
  // "no problems", or every issue as "{file}: {message}" joined by "; ".
  std::string summary() const;
};

// A set as `SaveSet::write` puts it into a folder, made without touching the disk: every file's
// name and bytes in the order written. Owns all its bytes, so it can be written later or on
// another thread (`write_encoded`).
struct EncodedSet {
  struct File {
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::size_t expected = 0;  // the size the format needs (the bytes' own size for the marker and sidecar)
    std::string failure;       // the issue text when it cannot be written ("cannot write sidecar", ...)
    bool wrong_size = false;   // a table whose buffer is not its size: reported, never written
  };
  std::vector<File> files;
  // The scenario that a remake-only set keeps in its sidecar while AV.DAT says 0; 0 otherwise.
  std::uint16_t hidden_scenario = 0;
};

class SaveSet {
 public:
  // Zero-filled buffers at their table sizes, no marker, no sidecar; `detect` makes a save.
  explicit SaveSet(SetKind kind = SetKind::map);

  // Reads the set through one read of the folder (files::FolderRead): the folder's lock is held
  // shared while its files are read, and a write stopped in it is read as finished, without
  // anything being changed. Throws vlk::formats::FormatError only when `folder` is not an
  // existing folder, or with the one line of the read's refusal (another program writing into it
  // past the wait, a plan that cannot be read or is another user's). A table file (found by its
  // exact name first, then in any letter case)
  // that is there but no regular file (a FIFO, a device, a folder or, with Links::refuse, any
  // link) or is larger than kTableFileLimit is not read: its issue names its kind or size, and the
  // set counts as one the DOS game cannot load (`original_failed`). Such a sidecar is an issue of
  // its own (the game's files load without it), such a marker no marker. A missing file stays an
  // issue of its own kind, and with Links::follow so does a link that leads nowhere: it is no
  // file at all.
  static SaveSet read(const std::filesystem::path& folder, SetKind kind, IoReport& report,
                      files::Links links = files::Links::follow);
  // The same through a read of the folder that the caller holds (which reads other files of the
  // same set): never throws.
  static SaveSet read(const files::FolderRead& read, SetKind kind, IoReport& report,
                      files::Links links = files::Links::follow);
  void read_into(const std::filesystem::path& folder, SetKind kind, IoReport& report,
                 files::Links links = files::Links::follow);
  void read_into(const files::FolderRead& read, SetKind kind, IoReport& report,
                 files::Links links = files::Links::follow);
  // Writes the set into `folder` (created with its parents); never throws for I/O problems.
  void write(const std::filesystem::path& folder, WriteKind kind, IoReport& report) const;
  // The files that `write` would write, with their bytes; `write` is `encode` then `write_encoded`.
  EncodedSet encode(WriteKind kind) const;
  // Writes what `encode` made into `folder` (created with its parents) exactly as `write` does:
  // each file through a temporary file and a rename (in a FolderReplacer's staging folder, under
  // its own name, the staging folder being what is swapped in whole), the folder synced; the
  // folder's other entries (files whose names differ from the set's only in case among them)
  // stay. Never throws for I/O problems; touches nothing but the encoded bytes and the folder.
  static void write_encoded(const std::filesystem::path& folder, const EncodedSet& set, IoReport& report);
  // The bytes that `write` puts into the file: the buffer, with the event files reset when a map
  // is written as a save, and the scenario word 0 in AV.DAT of a remake-only set.
  std::vector<std::uint8_t> written_bytes(SaveFile id, WriteKind kind) const;

  bool is_save() const noexcept { return is_save_; }
  void set_save(bool save) noexcept { is_save_ = save; }

  // Callers change bytes in place and keep the size.
  std::vector<std::uint8_t>& file(SaveFile id) noexcept { return files_[static_cast<std::size_t>(id)]; }
  const std::vector<std::uint8_t>& file(SaveFile id) const noexcept { return files_[static_cast<std::size_t>(id)]; }

  const std::optional<std::string>& marker_name() const noexcept { return marker_name_; }
  const std::vector<std::uint8_t>& marker_data() const noexcept { return marker_data_; }
  void set_marker(std::string name, std::vector<std::uint8_t> data);
  void clear_marker() noexcept;

  bool has_sidecar() const noexcept { return sidecar_.has_value(); }
  const std::optional<Sidecar>& sidecar_opt() const noexcept { return sidecar_; }
  void clear_sidecar() noexcept { sidecar_.reset(); }
  // The sidecar, created with its defaults when the set has none.
  Sidecar& sidecar();

  // Zeroes CI.DAT and CE.DAT and clears bit 7 of every byte of CJ.DAT.
  void reset_events() noexcept;

  // ---- the set and the game state ----
  // AV.DAT decoded, with the sidecar's "money64" and "count_limits" applied. Throws
  // vlk::formats::FormatError when the AV.DAT buffer is not 7168 bytes long.
  AvImage av() const;
  // Encodes the image into AV.DAT and keeps in the sidecar what AV.DAT cannot hold; a section
  // with nothing to hold is erased (and no sidecar is created for it).
  void set_av(const AvImage& image, AvWriteMode mode);
  // The station, bus-stop and vehicle summaries of AS.DAT, SB.DAT and AT.DAT (records 0..49).
  void read_network(sim::GameState& state) const;
  // The summaries written back in place; a station's or stop's first byte changes only when its
  // truth differs from `active`.
  void write_network(const sim::GameState& state);
  // The five record files and the sidecar's "freight_stops" and "extra_buses"; false when the
  // records do not load (the network is then as Network::load_records left it).
  bool read_network(sim::transport::Network& net) const;
  // The network's records into the five files (a record image of another size is logged and
  // not copied) and its sections into the sidecar.
  void write_network(const sim::transport::Network& net);

 private:
  bool is_save_ = false;
  std::array<std::vector<std::uint8_t>, kSaveFileCount> files_;
  std::optional<std::string> marker_name_;
  std::vector<std::uint8_t> marker_data_;
  std::optional<Sidecar> sidecar_;
};

// What the caller rebuilds after a load; either may be empty.
struct LoadHooks {
  std::function<void()> rebuild_city_blocks;
  std::function<void(sim::GameState&)> after_load;
};

// Does to a freshly loaded or newly started game what loading does in the DOS game: the money
// limits of the rules, with `vanilla_quirks` the lost-on-load words cleared in `image.raw`, the
// clock moved on to the next full hour, the day type, the cleared load flags, the tax rule of a
// load, then the hooks. The events raised on the way are dropped.
void apply_load_rules(AvImage& image, const LoadHooks& hooks, bool vanilla_quirks, sim::World& world,
                      const sim::RuleOptions& rules);

}  // namespace vlk::save
