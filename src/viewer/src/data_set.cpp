// The data set: folder walk, kinds by name, edition ranking from the manifests and the sort.
#include <vlk/viewer/data_set.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <tuple>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/log.hpp>

namespace vlk::viewer {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kLogLimit = 200;
constexpr std::size_t kManifestLines = 64;
// The manifest's header lines come first; what lies beyond this many bytes is never looked at.
constexpr std::size_t kManifestReadBytes = 1 << 20;
constexpr std::string_view kVocSignature = "Creative Voice File";

struct ManifestHeader {
  std::int32_t priority = 1000000;
  std::string language;
};

struct EditionEntry {
  std::int32_t priority = 0;
  std::string id;
  std::string language;
};

std::string shown(std::string_view text) { return log::untrusted(text, kLogLimit); }

// Reads up to `limit` bytes of a regular file (never waiting on a FIFO or a device); empty when
// it cannot be read.
std::string read_head(const fs::path& path, std::size_t limit) {
  try {
    return files::read_start(path, limit);
  } catch (const files::FileError& e) {
    VLK_LOG_DEBUG("viewer", "{} not read: {}", log::path_str(path), e.reason());
    return {};
  }
}

bool is_c_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// A decimal integer as strtol reads it: leading white space, a sign, digits up to the first other
// character. None without a digit or outside 32 bits.
std::optional<std::int32_t> parse_priority(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && is_c_space(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{1} << 32) break;  // already outside the range either way
  }
  if (!digits) return std::nullopt;
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

ManifestHeader read_manifest_header(const fs::path& manifest) {
  ManifestHeader header;
  const std::string contents = read_head(manifest, kManifestReadBytes);
  std::size_t start = 0;
  for (std::size_t n = 0; n < kManifestLines && start < contents.size(); ++n) {
    const std::size_t end = std::min(contents.find('\n', start), contents.size());
    std::string_view line(contents.data() + start, end - start);
    start = end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.size() < 9) continue;
    if (line.starts_with("priority\t")) {
      const std::string_view value = line.substr(9);
      if (const auto priority = parse_priority(value)) {
        header.priority = *priority;
      } else {
        VLK_LOG_WARN("viewer", "{}: priority '{}' is not a number", log::path_str(manifest), shown(value));
      }
    } else if (line.starts_with("language\t")) {
      header.language = std::string(line.substr(9));
    }
  }
  return header;
}

bool is_voc_file(const fs::path& path) {
  return read_head(path, kVocSignature.size()) == kVocSignature;
}

void scan_folder(const fs::path& folder, const std::string& edition, std::vector<AssetFile>& out,
                 std::vector<std::string>& errors) {
  const files::Result<files::PathInfo> there = files::try_look_at(folder, files::Links::follow);
  if (!there || there->kind != files::Kind::folder) {
    VLK_LOG_DEBUG("viewer", "scan_folder: {} is not a folder, skipped", log::path_str(folder));
    return;
  }
  // A link to a file is listed as the file; a link to a folder is not entered, and a folder that
  // may not be read is passed over. What was found before an error stays listed.
  files::WalkOptions options;
  options.links = files::Links::follow;
  options.max_depth = INT_MAX;
  try {
    files::walk(folder, options, [&](const files::Entry& entry) {
      if (entry.kind != files::Kind::regular) return files::Visit::next;
      AssetFile file;
      file.path = folder / fs::path(entry.path);
      file.name = entry.name;
      file.key = to_upper(file.name);
      file.edition = edition;
      file.kind = classify_name(file.key);
      file.size = entry.readable ? entry.size : std::numeric_limits<std::uint64_t>::max();
      if (file.kind == AssetKind::sound_voc && !is_voc_file(file.path)) {
        VLK_LOG_DEBUG("viewer", "{} is not a Creative Voice file; not listed", log::path_str(file.path));
        file.kind = AssetKind::other;
      }
      out.push_back(std::move(file));
      return files::Visit::next;
    });
  } catch (const files::FileError& e) {
    VLK_LOG_WARN("viewer", "listing {} stopped: {}", log::path_str(folder), e.what());
    errors.push_back(fmt::format("listing {} stopped: {}", log::path_str(folder), e.what()));
  }
}

}  // namespace

std::string AssetFile::label() const { return edition.empty() ? name : name + " [" + edition + "]"; }

std::string AssetFile::stem() const {
  const std::size_t dot = key.rfind('.');
  return dot == std::string::npos ? key : key.substr(0, dot);
}

std::string to_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

AssetKind classify_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (name.empty() || dot == std::string_view::npos) return AssetKind::other;
  const std::string_view ext = name.substr(dot);
  const std::string_view base = name.substr(0, dot);
  if (ext == ".256") return AssetKind::image_256;
  if (ext == ".LBM") return AssetKind::image_lbm;
  if (ext == ".COL") return AssetKind::palette_col;
  if (ext == ".PAL") return AssetKind::palette_pal;
  if (ext == ".X32" && base.size() == 3 && base[0] == 'T' && base[1] == '0' && base[2] >= '1' && base[2] <= '8') {
    return AssetKind::sprite_sheet;
  }
  if (name == "TILE.DAT") return AssetKind::tile_directory;
  if (ext == ".M16") return AssetKind::font_m16;
  if (ext == ".M08") return AssetKind::font_m08;
  if (name == "T6.FMT") return AssetKind::layout_fmt;
  if (ext == ".TXT" && base.size() >= 4 && base.starts_with("DIAL")) return AssetKind::messages_dial;
  if (name == "PNAME.TXT") return AssetKind::messages_pname;
  if (ext == ".VOC" || ext == ".CD") return AssetKind::sound_voc;
  if (ext == ".FLAC") return AssetKind::sound_flac;
  return AssetKind::other;
}

std::string_view to_string(AssetKind kind) {
  switch (kind) {
    case AssetKind::image_256: return ".256 picture";
    case AssetKind::image_lbm: return "IFF picture";
    case AssetKind::palette_col: return ".COL palette banks";
    case AssetKind::palette_pal: return ".PAL palette";
    case AssetKind::sprite_sheet: return "sprite sheet";
    case AssetKind::tile_directory: return "sprite directory";
    case AssetKind::font_m16: return "16-pixel font";
    case AssetKind::font_m08: return "8-pixel font";
    case AssetKind::layout_fmt: return "window layout";
    case AssetKind::messages_dial: return "dialogue texts";
    case AssetKind::messages_pname: return "speaker titles";
    case AssetKind::sound_voc: return "Creative Voice sound";
    case AssetKind::sound_flac: return "FLAC track";
    case AssetKind::other: break;
  }
  return "other";
}

std::string_view group_title(AssetKind kind) {
  switch (kind) {
    case AssetKind::image_256:
    case AssetKind::image_lbm: return "Images";
    case AssetKind::palette_col:
    case AssetKind::palette_pal: return "Palettes";
    case AssetKind::sprite_sheet:
    case AssetKind::tile_directory: return "Sprites";
    case AssetKind::font_m16:
    case AssetKind::font_m08: return "Fonts";
    case AssetKind::layout_fmt:
    case AssetKind::messages_dial:
    case AssetKind::messages_pname: return "Texts";
    case AssetKind::sound_voc:
    case AssetKind::sound_flac: return "Sounds";
    case AssetKind::other: break;
  }
  return "Other";
}

DataSet DataSet::scan(const fs::path& root) {
  VLK_LOG_SCOPE("DataSet::scan", "root={}", log::path_str(root));
  const files::Result<files::PathInfo> there = files::try_look_at(root, files::Links::follow);
  if (!there || there->kind != files::Kind::folder) {
    std::string message = "data folder '" + root.string() + "' is not a folder";
    if (!there) {
      message += ": " + there.error().reason();
    } else if (there->kind == files::Kind::missing) {
      message += ": " + files::system_reason(ENOENT);
    }
    throw std::runtime_error(message);
  }
  DataSet set;
  set.root_ = root;

  const fs::path editions = root / "editions";
  if (const files::Result<files::PathInfo> listed = files::try_look_at(editions, files::Links::follow);
      listed && listed->kind != files::Kind::missing) {
    set.imported_ = true;
    std::vector<EditionEntry> found;
    std::vector<files::Entry> entries;
    try {
      files::walk(editions, files::WalkOptions{.links = files::Links::follow}, [&](const files::Entry& entry) {
        entries.push_back(entry);
        return files::Visit::next;
      });
    } catch (const files::FileError& e) {
      VLK_LOG_WARN("viewer", "listing {} stopped: {}", log::path_str(editions), e.what());
      set.listing_errors_.push_back(fmt::format("listing {} stopped: {}", log::path_str(editions), e.what()));
    }
    for (const files::Entry& entry : entries) {
      if (entry.kind != files::Kind::folder) continue;
      ManifestHeader header = read_manifest_header(editions / entry.name / "manifest.tsv");
      found.push_back({header.priority, entry.name, std::move(header.language)});
    }
    std::sort(found.begin(), found.end(), [](const EditionEntry& a, const EditionEntry& b) {
      return std::tie(a.priority, a.id, a.language) < std::tie(b.priority, b.id, b.language);
    });
    for (const EditionEntry& e : found) {
      VLK_LOG_DEBUG("viewer", "edition {} (priority {}, language '{}')", shown(e.id), e.priority, shown(e.language));
      set.editions_.push_back(e.id);
      set.languages_.push_back(e.language);
      scan_folder(editions / e.id / "files", e.id, set.files_, set.listing_errors_);
      scan_folder(editions / e.id / "audio", e.id, set.files_, set.listing_errors_);
    }
  } else {
    scan_folder(root, {}, set.files_, set.listing_errors_);
  }

  std::stable_sort(set.files_.begin(), set.files_.end(), [&set](const AssetFile& a, const AssetFile& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    if (a.key != b.key) return a.key < b.key;
    return set.edition_rank(a.edition) < set.edition_rank(b.edition);
  });
  const auto listed = static_cast<std::size_t>(std::count_if(
      set.files_.begin(), set.files_.end(), [](const AssetFile& f) { return f.kind != AssetKind::other; }));
  VLK_LOG_INFO("viewer", "data folder {}: {} files, {} listed assets ({})", log::path_str(root), set.files_.size(),
               listed, set.imported_ ? "imported layout" : "plain folder");
  return set;
}

std::size_t DataSet::edition_rank(std::string_view edition) const {
  const auto it = std::find(editions_.begin(), editions_.end(), edition);
  return static_cast<std::size_t>(it - editions_.begin());
}

std::string_view DataSet::edition_language(std::string_view edition) const {
  const std::size_t rank = edition_rank(edition);
  return rank < languages_.size() ? std::string_view(languages_[rank]) : std::string_view{};
}

const AssetFile* DataSet::find(std::string_view name) const {
  const std::string key = to_upper(name);
  for (const AssetFile& file : files_) {
    if (file.key == key) return &file;
  }
  return nullptr;
}

const AssetFile* DataSet::find(std::string_view name, std::string_view edition) const {
  const std::string key = to_upper(name);
  for (const AssetFile& file : files_) {
    if (file.key == key && file.edition == edition) return &file;
  }
  return nullptr;
}

std::size_t DataSet::count(AssetKind kind) const {
  return static_cast<std::size_t>(
      std::count_if(files_.begin(), files_.end(), [kind](const AssetFile& f) { return f.kind == kind; }));
}

}  // namespace vlk::viewer
