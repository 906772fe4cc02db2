// The readers of CD image files: plain ISO, cue sheets, CloneCD control files and MDS
// descriptors, and the text helpers the control-file readers share.
#include <vlk/formats/disc_image.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <system_error>
#include <utility>

#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

#include "detail.hpp"

namespace vlk::formats {

namespace fs = std::filesystem;

namespace {

// ---- control-file text -----------------------------------------------------------------------

std::string read_text(const fs::path& path) {
  // Opening through FileSource means a folder, FIFO or device under this name fails here with the
  // path in the message, before a byte is read.
  const FileSource file(path);
  // The size is tested before read_vector allocates a buffer of that size, so a huge file given as
  // a control file costs no memory.
  if (file.size() > kMaxTextSize) {
    detail::fail(path.native(), ": file is ", file.size(), " bytes, too large for a control file (limit ", kMaxTextSize,
                 ")");
  }
  const auto bytes = file.read_vector(0, static_cast<std::size_t>(file.size()));
  return std::string(bytes.begin(), bytes.end());
}

// Splits at LF, CR LF or a lone CR, and drops a leading UTF-8 byte order mark, which would
// otherwise stick to the first command word. The views point into `text`, so the caller's text
// must outlive them.
std::vector<std::string_view> split_lines(std::string_view text) {
  if (text.size() > 2 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      lines.push_back(text.substr(start, i - start));
      start = i + 1;
    } else if (text[i] == '\r') {
      lines.push_back(text.substr(start, i - start));
      // Steps over the LF of a CR LF pair, so the pair ends one line and not two; the line numbers
      // in error messages depend on this.
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = i + 1;
    }
  }
  // What follows the last line end is a line too, even when empty: "a\n" gives "a" and "", and an
  // empty text gives one empty line. Both readers skip blank lines.
  lines.push_back(text.substr(start));
  return lines;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns a view into the same characters, without a copy; a text of blanks alone becomes empty.
std::string_view trim(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// Changes ASCII letters only and does not depend on the locale; bytes of UTF-8 sequences pass
// through untouched.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Accepts decimal digits alone: no sign, no blanks, no empty text. Leading zeros are fine, so "01"
// is 1.
std::optional<std::uint32_t> parse_uint(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Tested after each digit, so the 64-bit value stays below 2^32 before the next multiplication
    // and cannot overflow, however long the text is.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Like parse_uint, but with an optional leading '-' and the full signed 64-bit range. A lone "-"
// is no number.
std::optional<std::int64_t> parse_int(std::string_view s) {
  const bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // The magnitude is gathered unsigned, because the negative range reaches one further than the
  // positive one.
  const std::uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  for (const char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so nothing overflows. With the positive limit and a value of
    // 922337203685477580, the digit 7 still fits, while 8 lowers the quotient to
    // 922337203685477579 and is refused.
    if (value > (limit - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  // The smallest value is returned by name, since its magnitude does not fit a signed 64-bit
  // integer and could not be negated there.
  if (negative) return value == limit ? INT64_MIN : -static_cast<std::int64_t>(value);
  return static_cast<std::int64_t>(value);
}

// Turns mm:ss:ff into a count of sectors, at 75 frames to the second: "00:02:00" is (0 * 60 + 2) *
// 75 + 0 = 150. No disc offset is subtracted; cue times count from the start of the data file.
// `where` only prefixes the messages.
std::uint32_t parse_msf(const std::string& text, const std::string& where) {
  std::optional<std::uint32_t> fields[3];
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    const std::size_t colon = text.find(':', start);
    const bool last = i == 2;
    // The first two fields must end at a colon and the third must not contain one, so both "1:2"
    // and "1:2:3:4" are refused.
    if (last ? colon != std::string::npos : colon == std::string::npos) {
      detail::fail(where, ": '", text, "' is not a time in mm:ss:ff form");
    }
    const std::size_t end = last ? text.size() : colon;
    fields[i] = parse_uint(std::string_view(text).substr(start, end - start));
    if (!fields[i]) detail::fail(where, ": '", text, "' is not a time in mm:ss:ff form");
    start = end + 1;
  }
  // The bound on minutes also keeps the result within 32 bits: 99999:59:74 gives 449999999
  // sectors.
  if (*fields[0] > 99999 || *fields[1] > 59 || *fields[2] > 74) {
    detail::fail(where, ": time '", text, "' out of range (seconds < 60, frames < 75)");
  }
  return (*fields[0] * 60 + *fields[1]) * 75 + *fields[2];
}

// ---- companion files ---------------------------------------------------------------------------

fs::path resolve_existing(const fs::path& wanted) {
  // An exact match wins, whatever kind of entry it is; a wrong kind is refused later, when the
  // file is opened. The folder is searched without regard to case only if this look finds nothing.
  if (const files::Result<files::PathInfo> there = files::try_look_at(wanted); there && there->kind != files::Kind::missing)
    return wanted;
  // A bare file name has an empty parent path, which stands for the current folder and is spelled
  // "." for the listing.
  const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
  // A folder that cannot be listed leaves the name as it is: opening it says why.
  const files::Result<std::vector<files::Entry>> listed = files::try_list_folder(folder, files::Links::refuse);
  if (!listed) return wanted;
  const files::Entry* found = files::find_ignoring_case(*listed, wanted.filename().native());
  return found != nullptr ? folder / found->name : wanted;
}

// Finds the partner of an image file by its stem: for "game.bin" and ".cue" it tries "game.cue",
// then a name such as "GAME.CUE" in the same folder. If neither exists, the plain name comes back
// and opening it reports the error.
fs::path sibling(const fs::path& path, std::string_view extension) {
  fs::path p = path;
  p.replace_extension(fs::path(std::string(extension)));
  return resolve_existing(p);
}

// ---- data files confined to a folder ---------------------------------------------------------------

// The entry of the open folder named `name`, or else the first whose name matches it in any
// case; `name` itself when none does.
std::string entry_in_any_case(const files::Folder& dir, const std::string& name) {
  std::vector<files::Entry> entries;
  try {
    entries = dir.entries();
  } catch (const files::FileError&) {
    // A folder that cannot be listed may still allow files in it to be opened, so the name is
    // tried as written and the open call gives the verdict.
    return name;
  }
  const files::Entry* found = files::find_ignoring_case(entries, name);
  return found != nullptr ? found->name : name;
}

// Opens the file `path` names below `folder`, one component at a time from the folder on and
// without following a symbolic link anywhere below it: a cue sheet names its data files, and a
// linked folder or file beside it must not lead the reader to any other file of the machine. The
// last component is found in any case. Errors name the path as the sheet gave it.
std::shared_ptr<const ByteSource> open_below(const fs::path& folder, const fs::path& path) {
  // First strips the components of `folder` from the front of `path`, comparing them as text, then
  // collects the rest in `parts`. For the folder "/games/x" and the path "/games/x/sub/a.bin" that
  // leaves "sub" and "a.bin". An empty folder path strips nothing.
  std::vector<std::string> parts;
  bool inside = true;
  auto it = path.begin();
  for (const fs::path& step : folder) {
    if (step.empty()) continue;
    if (it == path.end() || *it != step) {
      inside = false;
      break;
    }
    ++it;
  }
  for (; inside && it != path.end(); ++it) {
    // Any ".." ends the walk as outside the folder, even one that would lead back in, such as
    // "sub/../a.bin". Empty and "." components are simply dropped.
    if (*it == "..") inside = false;
    if (!it->empty() && *it != ".") parts.push_back(it->native());
  }
  const std::string shown = vlk::log::path_str(path);
  if (!inside || parts.empty()) detail::fail(shown, ": is not a file inside the folder ", vlk::log::path_str(folder));

  // Chooses the message for a failed step and throws in every case, so the code after each catch
  // block runs only on success. The second look at the path serves only to name a symbolic link as
  // the cause; it plays no part in opening the file.
  const auto fail_open = [&](const std::string& part, const files::FileError& e) {
    const files::Result<files::PathInfo> there = files::try_look_at(e.path());
    if (e.reason() == files::not_regular_reason(files::Kind::link) || (there && there->kind == files::Kind::link)) {
      detail::fail(shown, ": '", vlk::log::untrusted(part, 1024),
                   "' is a symbolic link; a cue sheet's data files must lie in its folder, where links are not followed");
    }
    if (e.code() == EACCES) detail::fail(shown, ": cannot open file for reading");
    detail::fail(shown, ": cannot get file size: ", e.code() != 0 ? files::system_reason(e.code()) : e.reason());
  };
  std::optional<files::Folder> dir;
  try {
    dir = files::Folder::open(folder);
  } catch (const files::FileError& e) {
    detail::fail(shown, ": cannot get file size: ", e.code() != 0 ? files::system_reason(e.code()) : e.reason());
  }
  // Walks through the folders in between and leaves the last part for the file. Each child is
  // opened relative to the folder already held, which then gives way to it. These names must match
  // exactly; with a single part the loop does not run.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    try {
      dir = dir->child(parts[i]);
    } catch (const files::FileError& e) {
      fail_open(parts[i], e);
    }
  }
  const std::string name = entry_in_any_case(*dir, parts.back());
  files::ReadableFile file;
  try {
    file = dir->open_file(name);
  } catch (const files::FileError& e) {
    fail_open(name, e);
  }
  // release() hands the descriptor to the FileSource, which closes it in its destructor, or in its
  // constructor if its own checks fail. The name carries the spelling found in the folder, which
  // may differ in case from the sheet's.
  return std::make_shared<FileSource>((path.parent_path() / name).native(), file.fd.release());
}

// ---- cue sheets ----------------------------------------------------------------------------------

// A disc holds at most 99 tracks and every FILE of a sheet at least one of them.
constexpr std::size_t kMaxCueFiles = 99;

// One FILE line of the sheet. Several entries may share one source when the sheet repeats a name.
struct CueFile {
  std::shared_ptr<const ByteSource> source;
};

// A TRACK entry as the sheet states it, before it is placed on the disc. The indexes count sectors
// from the start of the data file, and are optional because a missing index means something other
// than index 0:0:0.
struct CueTrack {
  int number = 0;
  TrackMode mode = TrackMode::Audio;
  // Bytes per stored sector, derived from the track type.
  std::uint32_t stride = 0;
  // Position in the list of FILE lines, not a track or disc number.
  std::size_t file = 0;
  std::optional<std::uint32_t> index0;
  std::optional<std::uint32_t> index1;
  // Sectors from a PREGAP line. They take up disc addresses but have no bytes in the data file,
  // unlike the gap between INDEX 00 and INDEX 01.
  std::uint32_t virtual_pregap = 0;
};

// Splits a line at spaces and tabs, keeping quoted text together without its quotes: FILE "My
// Disc.bin" BINARY gives three words. There are no escapes, a quote inside an unquoted word is an
// ordinary character, and "" yields an empty word.
std::vector<std::string> cue_words(std::string_view line, const std::string& where) {
  std::vector<std::string> words;
  const std::string_view s = trim(line);
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t') {
      ++i;
    } else if (s[i] == '"') {
      const std::size_t close = s.find('"', i + 1);
      if (close == std::string_view::npos) detail::fail(where, ": unterminated quote");
      words.emplace_back(s.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      std::size_t end = i;
      while (end < s.size() && s[end] != ' ' && s[end] != '\t') ++end;
      words.emplace_back(s.substr(i, end - i));
      i = end;
    }
  }
  return words;
}

// A FILE name may only name a file in the sheet's own folder (or below it): a sheet that names
// an absolute path or climbs out with ".." could make the reader open any file of the machine.
void check_cue_file_name(const std::string& name, const std::string& where) {
  const fs::path p(name);
  // A root path must be caught before the name is joined to the sheet's folder, because joining an
  // absolute path replaces the left side altogether. A NUL byte is refused since system calls
  // would end the name there. read_cue accepts any opener, so this test applies whichever one it
  // is given.
  bool bad = name.empty() || p.has_root_path() || name.find('\0') != std::string::npos;
  for (const auto& part : p) {
    if (part == "..") bad = true;
  }
  if (bad) {
    detail::fail(where, ": FILE '", vlk::log::untrusted(name, 1024),
                 "' must name a file in the cue sheet's folder (no absolute path, no '..')");
  }
}

// ---- MDS descriptors ------------------------------------------------------------------------------

constexpr char kSignature[16] = {'M', 'E', 'D', 'I', 'A', ' ', 'D', 'E', 'S', 'C', 'R', 'I', 'P', 'T', 'O', 'R'};
// Tested before the descriptor is read, since read_mds loads it whole into memory.
constexpr std::uint64_t kMaxMdsSize = 16777216;

// Holds the whole descriptor in memory and checks the bounds of each field as it is read. read_mds
// follows offsets stored in the file itself, so no earlier check could cover them all.
class MdsReader {
 public:
  MdsReader(std::string name, std::vector<std::uint8_t> d) : name_(std::move(name)), d_(std::move(d)) {}

  std::size_t size() const { return d_.size(); }
  const std::string& name() const { return name_; }

  template <typename T>
  T get(std::uint64_t offset, const char* label) const {
    // The remaining size is compared by subtraction, so an offset near the 64-bit limit cannot
    // wrap around and pass.
    if (offset > d_.size() || d_.size() - offset < sizeof(T)) {
      detail::fail(name_, ": field ", label, " at offset ", detail::hex(offset), " is outside the file (size ", d_.size(),
                   ")");
    }
    T value = 0;
    // Assembles the value from its lowest byte up, so fields are little-endian whatever the host's
    // byte order and need no alignment: the bytes 34 12 give 0x1234.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<T>(T{d_[offset + i]} << (8 * i));
    return value;
  }
  std::uint8_t byte(std::uint64_t offset, const char* label) const { return get<std::uint8_t>(offset, label); }

 private:
  std::string name_;
  std::vector<std::uint8_t> d_;
};

}  // namespace

// ---- plain ISO and the entry point ------------------------------------------------------------

DiscImage read_iso(std::shared_ptr<const ByteSource> source) {
  if (!source) detail::fail("ISO image: no data source");
  const std::uint64_t size = source->size();
  // Zero needs its own test because it is a multiple of 2048 as well.
  if (size == 0 || size % DiscImage::kDataSectorSize != 0) {
    detail::fail(source->name(), ": size ", size, " is not a multiple of the 2048-byte sector size");
  }
  const std::uint64_t sectors = size / DiscImage::kDataSectorSize;
  // Keeps the cast to the 32-bit track length below from dropping bits.
  if (sectors > 0xFFFFFFFFull) detail::fail(source->name(), ": too many sectors (", sectors, ")");
  Track t;
  t.number = 1;
  t.mode = TrackMode::Mode1Cooked;
  t.length = static_cast<std::uint32_t>(sectors);
  t.file_offset = 0;
  t.sector_size = DiscImage::kDataSectorSize;
  // The name must be copied before the next line moves `source` away, which leaves the pointer
  // null.
  std::string name = source->name();
  t.source = std::move(source);
  return DiscImage(std::move(name), {std::move(t)});
}

// The folder is captured by value, so the opener stays usable after the caller's path is gone.
SourceOpener file_opener(const fs::path& folder) {
  return [folder](const fs::path& path) { return open_below(folder, path); };
}

// Picks the reader by extension, in any case, and not by content. For the formats made of two
// files either one may be given, and sibling() finds the other by its stem.
DiscImage open_disc_image(const fs::path& path) {
  VLK_LOG_SCOPE("open_disc_image", "file={}", vlk::log::path_str(path));
  const std::string extension = path.extension().native();
  const std::string ext = lower(extension);
  if (ext == ".iso") return read_iso(std::make_shared<FileSource>(path));
  if (ext == ".cue" || ext == ".bin") {
    // A .bin serves only to find the sheet. The data files opened are the ones the sheet names,
    // confined to the sheet's folder by file_opener.
    const fs::path cue = ext == ".cue" ? path : sibling(path, ".cue");
    return read_cue(read_text(cue), cue, file_opener(cue.parent_path()));
  }
  if (ext == ".mds" || ext == ".mdf") {
    const fs::path mds_path = ext == ".mds" ? path : sibling(path, ".mds");
    // A local is enough for the descriptor, because read_mds copies what it needs before
    // returning. The .mdf is shared instead, since the tracks go on reading from it.
    const FileSource mds(mds_path);
    const fs::path mdf_path = ext == ".mdf" ? path : sibling(path, ".mdf");
    auto mdf = std::make_shared<FileSource>(mdf_path);
    return read_mds(mds, std::move(mdf));
  }
  if (ext == ".ccd" || ext == ".img") {
    const fs::path ccd_path = ext == ".ccd" ? path : sibling(path, ".ccd");
    const fs::path img_path = ext == ".img" ? path : sibling(path, ".img");
    // The image is opened before the control file is read, so if both are unusable the message is
    // about the image.
    auto img = std::make_shared<FileSource>(img_path);
    const std::string text = read_text(ccd_path);
    return read_ccd(text, ccd_path.native(), std::move(img));
  }
  detail::fail(path.native(), ": unsupported image type '", extension,
               "' (expected .iso, .cue, .bin, .mds, .mdf, .ccd or .img)");
}

// ---- cue sheets ----------------------------------------------------------------------------------

DiscImage read_cue(std::string_view text, const fs::path& cue_path, const SourceOpener& opener) {
  // Works in two passes: the first collects FILE and TRACK entries line by line, the second places
  // them on the disc. Placement has to wait because a track's end is known only from the track
  // after it or from the size of its file.
  const std::string cue_name = cue_path.native();
  std::vector<CueFile> files;
  std::vector<CueTrack> tracks;
  // One source per distinct FILE name, however often the sheet names it.
  std::map<std::string, std::shared_ptr<const ByteSource>> opened;
  const auto lines = split_lines(text);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string where = cue_name + ":" + std::to_string(n + 1);
    const auto words = cue_words(lines[n], where);
    if (words.empty()) continue;
    // Commands match in any case, and those not handled below are ignored, as are blank lines.
    const std::string command = lower(words[0]);
    const std::size_t args = words.size() - 1;
    if (command == "file") {
      // Counts FILE lines, repeats included, and comes before the opener is called, so a sheet
      // cannot make the reader open files without limit.
      if (files.size() == kMaxCueFiles) {
        detail::fail(where, ": more than ", kMaxCueFiles, " FILE lines (a disc holds at most 99 tracks)");
      }
      if (args != 2) detail::fail(where, ": FILE needs a name and a type, found ", args, " arguments");
      if (lower(words[2]) != "binary") detail::fail(where, ": FILE type '", words[2], "' is not supported (only BINARY)");
      check_cue_file_name(words[1], where);
      const fs::path data = cue_path.has_parent_path() ? cue_path.parent_path() / words[1] : fs::path(words[1]);
      // A reference into the map: a new name creates an empty entry, which the next line fills,
      // and a repeated name finds the source already open. Names that differ only in case are
      // separate keys.
      std::shared_ptr<const ByteSource>& source = opened[words[1]];
      if (!source) source = opener(data);
      files.push_back(CueFile{source});
    } else if (command == "track") {
      // The test for a preceding FILE is needed for `files.size() - 1` below, which would wrap
      // around on an empty list.
      if (args != 2 || files.empty()) detail::fail(where, ": TRACK must follow a FILE and have a number and a type");
      const auto number = parse_uint(words[1]);
      if (!number || *number < 1 || *number > 99) detail::fail(where, ": bad track number '", words[1], "'");
      CueTrack t;
      t.number = static_cast<int>(*number);
      const std::string type = lower(words[2]);
      if (type == "audio") {
        t.mode = TrackMode::Audio;
        t.stride = 2352;
      } else if (type == "mode1/2048") {
        t.mode = TrackMode::Mode1Cooked;
        t.stride = 2048;
      } else if (type == "mode1/2352") {
        t.mode = TrackMode::Mode1Raw;
        t.stride = 2352;
      } else if (type == "mode2/2352") {
        t.mode = TrackMode::Mode2Raw;
        t.stride = 2352;
      } else {
        detail::fail(where, ": track type '", words[2], "' is not supported");
      }
      // A track belongs to the latest FILE line above it.
      t.file = files.size() - 1;
      tracks.push_back(t);
    } else if (command == "index") {
      if (tracks.empty()) detail::fail(where, ": ", words[0], " before any TRACK");
      if (args != 2) detail::fail(where, ": INDEX needs a number and a time");
      const auto number = parse_uint(words[1]);
      const std::uint32_t time = parse_msf(words[2], where);
      if (!number) detail::fail(where, ": bad index number '", words[1], "'");
      // Only indexes 0 and 1 affect the layout. Higher ones are checked for form and then dropped;
      // if an index is repeated, the last one counts.
      if (*number == 0) tracks.back().index0 = time;
      if (*number == 1) tracks.back().index1 = time;
    } else if (command == "pregap") {
      if (tracks.empty()) detail::fail(where, ": ", words[0], " before any TRACK");
      if (args != 1) detail::fail(where, ": PREGAP needs one time argument");
      tracks.back().virtual_pregap = parse_msf(words[1], where);
    }
  }
  if (tracks.empty()) detail::fail(cue_name, ": no TRACK entries found");

  std::vector<Track> out;
  // Disc address at which the current data file begins. Files follow one another on the disc in
  // the order of their FILE lines.
  std::uint64_t base = 0;
  for (std::size_t f = 0; f < files.size(); ++f) {
    const ByteSource& source = *files[f].source;
    // Pointers into `tracks` stay valid because that vector no longer grows after the first pass.
    std::vector<const CueTrack*> own;
    for (const CueTrack& t : tracks) {
      if (t.file == f) own.push_back(&t);
    }
    if (own.empty()) detail::fail(cue_name, ": FILE ", source.name(), " has no tracks");
    // All tracks of a file must share one sector size: an index counts sectors from the file's
    // start, and turning it into a byte offset by one multiplication works only if every sector
    // before it has the same size.
    const std::uint32_t stride = own.front()->stride;
    for (const CueTrack* t : own) {
      if (t->stride != stride) {
        detail::fail(cue_name, ": track ", t->number, " has sector size ", t->stride, " but track ", own.front()->number,
                     " in the same file has ", stride);
      }
    }
    if (source.size() % stride != 0) {
      detail::fail(source.name(), ": size ", source.size(), " is not a multiple of the sector size ", stride,
                   " given by the cue sheet");
    }
    const std::uint64_t file_sectors64 = source.size() / stride;
    // Also keeps the cast of the sector count below free of loss.
    if (file_sectors64 > 2147483647) detail::fail(source.name(), ": too many sectors (", file_sectors64, ")");
    const auto file_sectors = static_cast<std::uint32_t>(file_sectors64);
    // Sum of the PREGAP lengths met so far in this file. Each one moves its own track and all
    // later ones. Take a file of 1000 sectors with track 1 at index 0, and track 2 at index 600
    // with a PREGAP of 150: track 1 starts at 0 with length 600, track 2 at 0 + 150 + 600 = 750
    // with length 400, and the next file's base is 1150.
    std::uint64_t shift = 0;
    for (std::size_t i = 0; i < own.size(); ++i) {
      const CueTrack& t = *own[i];
      if (!t.index1) detail::fail(cue_name, ": track ", t.number, " has no INDEX 01");
      shift += t.virtual_pregap;
      std::uint32_t data_end = file_sectors;
      if (i + 1 < own.size()) {
        const CueTrack& next = *own[i + 1];
        // A track's data ends where the next track's INDEX 00 begins, so a gap stored in the file
        // counts as neither track's data. Without INDEX 00 it ends at the next INDEX 01. A next
        // track with neither index is refused on its own turn.
        data_end = next.index0 ? *next.index0 : next.index1 ? *next.index1 : file_sectors;
      }
      const std::uint32_t index1 = *t.index1;
      // Guarantees at least one sector, so the subtraction for the length cannot wrap. Indexes
      // that run backwards from one track to the next are caught here too.
      if (data_end > file_sectors || index1 >= data_end) {
        detail::fail(cue_name, ": track ", t.number, " has INDEX 01 at sector ", index1, " but its data ends at sector ",
                     data_end, " of ", source.name(), " (", file_sectors64, " sectors)");
      }
      // Pregaps of up to 99999 minutes per track can push a start past the 32-bit address
      // space; such a sheet describes no real disc.
      const std::uint64_t start = base + shift + index1;
      if (start > 0xFFFFFFFFull) {
        detail::fail(cue_name, ": track ", t.number, " would start at sector ", start, ", beyond the largest LBA");
      }
      Track track;
      track.number = t.number;
      track.mode = t.mode;
      track.start_lba = static_cast<std::uint32_t>(start);
      track.length = data_end - index1;
      std::uint64_t pregap = t.virtual_pregap;
      // Adds the part of the gap that is stored in the file: INDEX 00 at 450 and INDEX 01 at 600
      // add 150. An INDEX 00 after INDEX 01 adds nothing, as the difference would wrap.
      if (t.index0 && *t.index0 <= index1) pregap += index1 - *t.index0;
      track.pregap = static_cast<std::uint32_t>(std::min<std::uint64_t>(pregap, 0xFFFFFFFFull));
      track.source = files[f].source;
      // Uses the index alone, without `shift`, because PREGAP sectors are absent from the file.
      track.file_offset = std::uint64_t{index1} * stride;
      track.sector_size = stride;
      out.push_back(std::move(track));
    }
    base += file_sectors + shift;
  }
  // Tracks are passed on in the sheet's order without sorting, so a sheet whose track numbers do
  // not ascend is refused by the DiscImage constructor.
  return DiscImage(cue_name, std::move(out));
}

// ---- CloneCD ---------------------------------------------------------------------------------------

DiscImage read_ccd(std::string_view text, std::string_view name_view, std::shared_ptr<const ByteSource> img) {
  // Collects the [TRACK n] sections first, then turns them into tracks. The image is treated as
  // the whole disc from LBA 0 on, so an index serves both as disc address and as sector position
  // in the file.
  const std::string name(name_view);
  if (!img) detail::fail(name, ": no .img data source");
  if (img->size() % 2352 != 0) detail::fail(img->name(), ": size ", img->size(), " is not a multiple of 2352");
  const std::uint64_t total64 = img->size() / 2352;
  if (total64 > 2147483647) detail::fail(img->name(), ": too many sectors (", total64, ")");
  const auto total = static_cast<std::int64_t>(total64);

  // One [TRACK n] section. Optional fields tell a missing key from a zero, which is a valid value
  // for each of them.
  struct CcdTrack {
    int number = 0;
    std::optional<std::int64_t> mode;
    std::optional<std::int64_t> index0;
    std::optional<std::int64_t> index1;
  };
  std::vector<CcdTrack> tracks;
  // Points at the section being filled, or is null outside track sections. Adding to `tracks` may
  // move its elements, so the pointer is set anew right after each push_back.
  CcdTrack* current = nullptr;
  const auto lines = split_lines(text);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const std::string where = name + ":" + std::to_string(n + 1);
    const std::string_view line = trim(lines[n]);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      if (line.back() != ']' || line.size() < 2) detail::fail(where, ": unterminated section header '", line, "'");
      const std::string section = lower(line.substr(1, line.size() - 2));
      // Cleared at each header, so keys of a section that is not a track cannot land in the track
      // before it.
      current = nullptr;
      if (section.size() > 5 && section.compare(0, 6, "track ") == 0) {
        const auto number = parse_uint(trim(std::string_view(section).substr(6)));
        if (!number || *number < 1 || *number > 99) detail::fail(where, ": bad track section '", line, "'");
        tracks.push_back(CcdTrack{static_cast<int>(*number), {}, {}, {}});
        current = &tracks.back();
      }
      continue;
    }
    // Lines of other sections are skipped before their form is checked; key=value is demanded only
    // inside a track section.
    if (current == nullptr) continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) detail::fail(where, ": expected key=value, found '", line, "'");
    const std::string key = lower(trim(line.substr(0, eq)));
    const std::string_view value_text = trim(line.substr(eq + 1));
    std::optional<std::int64_t>* slot = key == "mode"      ? &current->mode
                                        : key == "index 0" ? &current->index0
                                        : key == "index 1" ? &current->index1
                                                           : nullptr;
    // Unknown keys are dropped before their value is parsed, so they may hold text that is not a
    // number.
    if (slot == nullptr) continue;
    const auto value = parse_int(value_text);
    if (!value) detail::fail(where, ": value of '", key, "' is not a number: '", value_text, "'");
    // An index is a sector of the image: anything else would wrap in the arithmetic below.
    if (slot != &current->mode && (*value < 0 || *value > total)) {
      detail::fail(where, ": ", key == "index 0" ? "INDEX 0=" : "INDEX 1=", *value, " is outside the image (",
                   total64, " sectors)");
    }
    *slot = value;
  }
  if (tracks.empty()) detail::fail(name, ": no [TRACK n] sections found");
  // The end of a track is taken from its successor, so the order must be by number before the loop
  // below. A number given twice stays in the list, and DiscImage does not accept it.
  std::stable_sort(tracks.begin(), tracks.end(), [](const CcdTrack& a, const CcdTrack& b) { return a.number < b.number; });

  std::vector<Track> out;
  for (std::size_t i = 0; i < tracks.size(); ++i) {
    const CcdTrack& t = tracks[i];
    if (!t.mode || !t.index1) detail::fail(name, ": [TRACK ", t.number, "] lacks MODE or INDEX 1");
    if (*t.mode < 0 || *t.mode > 2) {
      detail::fail(name, ": [TRACK ", t.number, "] MODE=", *t.mode, " (expected 0 audio, 1 mode 1, 2 mode 2)");
    }
    const std::int64_t start = *t.index1;
    std::int64_t end = total;
    bool bad = false;
    if (i + 1 < tracks.size()) {
      const CcdTrack& next = tracks[i + 1];
      // If the next track has no index at all, the end becomes 0, which is never past `start`, so
      // the range test on the next line fails.
      end = next.index0 ? *next.index0 : next.index1 ? *next.index1 : 0;
      bad = start < 0 || end <= start || end > total;
    } else {
      // The last track runs to the end of the image, so it needs only a start inside it. An empty
      // image therefore fails here.
      bad = start < 0 || start >= total;
    }
    if (bad) {
      detail::fail(name, ": [TRACK ", t.number, "] INDEX 1=", start, " but its data ends at sector ", end,
                   " (image has ", total64, " sectors)");
    }
    Track track;
    track.number = t.number;
    track.mode = *t.mode == 0 ? TrackMode::Audio : *t.mode == 1 ? TrackMode::Mode1Raw : TrackMode::Mode2Raw;
    // The range tests above give 0 <= start < end <= total, and total fits 31 bits, so the casts
    // lose nothing. With 20000 sectors, track 1 at INDEX 1=0, and track 2 at INDEX 0=8850 and
    // INDEX 1=9000, the lengths are 8850 and 11000 and the second pregap is 150.
    track.start_lba = static_cast<std::uint32_t>(start);
    track.length = static_cast<std::uint32_t>(end - start);
    track.pregap = t.index0 && *t.index0 <= start ? static_cast<std::uint32_t>(start - *t.index0) : 0;
    track.source = img;
    track.file_offset = static_cast<std::uint64_t>(start) * 2352;
    track.sector_size = 2352;
    out.push_back(std::move(track));
  }
  return DiscImage(name, std::move(out));
}

// ---- MDS -----------------------------------------------------------------------------------------

DiscImage read_mds(const ByteSource& mds, std::shared_ptr<const ByteSource> mdf) {
  // Checks the header, then follows its offsets to the session block, from there to the track
  // blocks, and from each of those to an extra block with pregap and length. The descriptor is
  // copied into the reader, so `mds` is not kept.
  const std::string& name = mds.name();
  if (!mdf) detail::fail(name, ": no .mdf data source");
  if (mds.size() > kMaxMdsSize) detail::fail(name, ": file is ", mds.size(), " bytes, too large for an MDS descriptor");
  const MdsReader r(name, mds.read_vector(0, static_cast<std::size_t>(mds.size())));
  // Covers the fixed header fields up to the session offset at 0x50 with one clear message; fields
  // beyond are checked one at a time by the reader.
  if (r.size() < 0x58) detail::fail(name, ": only ", r.size(), " bytes, too short for an MDS header (0x58)");
  for (std::size_t i = 0; i < sizeof kSignature; ++i) {
    const std::uint8_t b = r.byte(i, "signature");
    if (b != static_cast<std::uint8_t>(kSignature[i])) {
      detail::fail(name, ": offset 0x0: signature is not 'MEDIA DESCRIPTOR' (byte ", i, " is ", unsigned{b}, ")");
    }
  }
  const unsigned major = r.byte(0x10, "version");
  const unsigned minor = r.byte(0x11, "version");
  if (major != 1) detail::fail(name, ": offset 0x10: unsupported MDS version ", major, ".", minor, " (expected 1.x)");
  const unsigned sessions = r.get<std::uint16_t>(0x14, "session count");
  if (sessions != 1) detail::fail(name, ": offset 0x14: ", sessions, " sessions, only single-session images are supported");
  // Offsets are stored in 32 bits and widened to 64, so the small additions to them below cannot
  // wrap.
  const std::uint64_t session_off = r.get<std::uint32_t>(0x50, "session block offset");
  const unsigned num_blocks = r.byte(session_off + 10, "track block count");
  const std::uint64_t tracks_off = r.get<std::uint32_t>(session_off + 20, "track blocks offset");

  std::vector<Track> out;
  for (unsigned i = 0; i < num_blocks; ++i) {
    // Track blocks are 80 bytes each, back to back: with tracks_off at 0x70, block 2 begins at
    // 0x70 + 160 = 0x110.
    const std::uint64_t block = tracks_off + 80ull * i;
    const std::uint8_t mode = r.byte(block, "track mode");
    const std::uint8_t point = r.byte(block + 4, "track point");
    // Such a value cannot be a track number, so the block is skipped before its mode is judged; an
    // unknown mode there is no error.
    if (point > 99) continue;
    if (point == 0) detail::fail(name, ": offset ", detail::hex(block + 4), ": track point 0 in block ", i);
    TrackMode track_mode{};
    if (mode == 0xA9) {
      track_mode = TrackMode::Audio;
    } else if (mode == 0xAA) {
      track_mode = TrackMode::Mode1Raw;
    } else if (mode >= 0xAB && mode <= 0xAD) {
      track_mode = TrackMode::Mode2Raw;
    } else {
      detail::fail(name, ": offset ", detail::hex(block), ": track ", unsigned{point}, " has unknown mode ",
                   detail::hex(mode), " (known: 0xA9 audio, 0xAA mode 1, 0xAB-0xAD mode 2)");
    }
    // An offset from the start of the descriptor, not from the track block.
    const std::uint64_t extra = r.get<std::uint32_t>(block + 12, "extra block offset");
    Track t;
    t.number = point;
    t.mode = track_mode;
    // Taken from the file rather than derived from the mode, since sectors may be stored with
    // subchannel bytes. DiscImage accepts 2352 or 2448 for these modes.
    t.sector_size = r.get<std::uint16_t>(block + 16, "sector size");
    t.start_lba = r.get<std::uint32_t>(block + 36, "start sector");
    // Not yet compared with the size of the .mdf; the DiscImage constructor tests that offset and
    // length lie inside it.
    t.file_offset = r.get<std::uint64_t>(block + 40, "start offset");
    t.pregap = r.get<std::uint32_t>(extra, "pregap");
    t.length = r.get<std::uint32_t>(extra + 4, "length");
    t.source = mdf;
    out.push_back(std::move(t));
  }
  // Reached both when the block count is 0 and when each block was skipped for its point.
  if (out.empty()) {
    detail::fail(name, ": no track blocks (", num_blocks, " blocks at offset ", detail::hex(tracks_off), ")");
  }
  // DiscImage demands ascending numbers, while the blocks may come in any order.
  std::stable_sort(out.begin(), out.end(), [](const Track& a, const Track& b) { return a.number < b.number; });
  return DiscImage(name, std::move(out));
}

}  // namespace vlk::formats
