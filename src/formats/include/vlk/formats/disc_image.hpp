#pragma once
// CD images: the track model and the readers of the image files that describe it (plain ISO,
// cue sheets with BINARY data files, CloneCD .ccd/.img and MDS .mds/.mdf).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/formats/byte_source.hpp>

namespace vlk::formats {

enum class TrackMode : std::uint8_t {
  Mode1Cooked = 0,  // 2048 bytes of user data per stored sector
  Mode1Raw = 1,     // raw 2352-byte mode 1 sectors
  Mode2Raw = 2,     // raw 2352-byte mode 2 (XA) sectors
  Audio = 3,        // 2352 bytes of CD-DA audio per sector
};

// "MODE1/2048", "MODE1/2352", "MODE2/2352", "AUDIO", or "?" for any other value.
std::string_view to_string(TrackMode mode);

// One track: a run of disc sectors stored in a byte source.
struct Track {
  int number = 0;                          // 1..99
  TrackMode mode = TrackMode::Mode1Cooked;
  std::uint32_t start_lba = 0;             // disc address of the first stored sector
  std::uint32_t length = 0;                // stored sectors, at least 1
  std::uint32_t pregap = 0;                // as the image file declares it; informational
  std::shared_ptr<const ByteSource> source;
  std::uint64_t file_offset = 0;           // byte offset of the first stored sector in `source`
  std::uint32_t sector_size = 0;           // 2048 (cooked), 2352 or 2448 (raw + subchannel)

  bool is_audio() const { return mode == TrackMode::Audio; }
  std::uint32_t end_lba() const { return start_lba + length; }
};

// A CD image as a name and validated tracks in disc order. Immutable; copies share the sources.
class DiscImage {
 public:
  static constexpr std::uint32_t kDataSectorSize = 2048;
  static constexpr std::uint32_t kRawSectorSize = 2352;

  // Validates the tracks (numbers 1..99 ascending, no overlap, sector sizes that fit the
  // modes, every sector inside its source); throws FormatError on the first rule broken.
  DiscImage(std::string name, std::vector<Track> tracks);

  const std::string& name() const { return name_; }
  const std::vector<Track>& tracks() const { return tracks_; }
  std::uint32_t total_sectors() const { return tracks_.back().end_lba(); }

  const Track* find_track(int number) const;
  const Track* find_track_at(std::uint32_t lba) const;
  const Track* first_data_track() const;

  // The 2048 bytes of user data of a data sector (cooked, raw mode 1 or mode 2 form 1).
  void read_data_sector(std::uint32_t lba, std::span<std::uint8_t, kDataSectorSize> out) const;
  std::array<std::uint8_t, kDataSectorSize> read_data_sector(std::uint32_t lba) const;
  // The user data of out.size() / 2048 consecutive data sectors from `lba` on, as
  // read_data_sector gives them one by one; the stored sectors are read in large runs.
  void read_data_sectors(std::uint32_t lba, std::span<std::uint8_t> out) const;

  // count × 2352 bytes of CD-DA audio, exactly as stored, from sector `first_sector` of the
  // audio track numbered `track_number` (subchannel bytes of 2448-byte sectors are skipped).
  std::vector<std::uint8_t> read_audio(int track_number, std::uint32_t first_sector, std::uint32_t count) const;

 private:
  std::string name_;
  std::vector<Track> tracks_;
};

// Opens a data file that a control file names.
using SourceOpener = std::function<std::shared_ptr<const ByteSource>(const std::filesystem::path&)>;

// The largest control file (cue sheet, .ccd) that is read.
inline constexpr std::uint64_t kMaxTextSize = 1048576;

// Opens a CD image by its extension (.iso, .cue/.bin, .mds/.mdf, .ccd/.img, any case); the
// companion files are found beside it whatever the case of their names.
DiscImage open_disc_image(const std::filesystem::path& path);

// A plain ISO file of 2048-byte sectors: one MODE1/2048 track.
DiscImage read_iso(std::shared_ptr<const ByteSource> source);

// The default opener for the data files of a cue sheet in `folder`: opens a path below the folder
// as a shared FileSource, finding its last component in any case. It follows no symbolic link
// below the folder and refuses paths outside it, so a sheet reaches only the files beside it.
SourceOpener file_opener(const std::filesystem::path& folder);

// A cue sheet's text; `cue_path` names the image and is the folder its data files lie in. The
// opener is called once per distinct FILE name; a sheet of more than 99 FILE lines is refused.
DiscImage read_cue(std::string_view text, const std::filesystem::path& cue_path, const SourceOpener& opener);

// A CloneCD control file's text over its .img data.
DiscImage read_ccd(std::string_view text, std::string_view name, std::shared_ptr<const ByteSource> img);

// An MDS descriptor over its .mdf data.
DiscImage read_mds(const ByteSource& mds, std::shared_ptr<const ByteSource> mdf);

}  // namespace vlk::formats
