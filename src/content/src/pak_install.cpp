// The installer-archive source: the installer disks' ".PAK" archives unpacked on read, with
// the disks' other files beside them.
#include "pak_install.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include <vlk/content/edition.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/pak.hpp>

namespace vlk::content::detail {

namespace {

// The most bytes of an unpacked entry handed to the sink in one call.
constexpr std::size_t kSlice = 1048576;

std::string shown(std::string_view text) { return log::untrusted(text, 300); }

std::string_view base_name(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Case-sensitive: a name ending in ".pak" doesn't count.
bool is_pak_name(std::string_view name) { return name.size() >= 4 && name.ends_with(".PAK"); }

using Piece = std::pair<std::size_t, std::size_t>;  // archive index, entry index

// The constructor builds the whole listing and keeps the parsed archives in memory; entries_ maps
// each listed path to where its bytes come from, and read() unpacks them only on demand.
class PakInstallSource final : public Source {
 public:
  PakInstallSource(std::string name, std::string type, const std::vector<Disk>& disks) : type_(std::move(type)) {
    name_ = std::move(name);
    VLK_LOG_SCOPE("PakInstall", "source={} disks={}", shown(name_), disks.size());
    // Archives are grouped by base name, whatever their folder: the same name on several disks
    // means parts of one archive, in disk order. Loose files go by full path, and there a repeat
    // is dropped. The pointers refer to the caller's disks and are used only inside this
    // constructor.
    std::map<std::string, std::vector<const DiskFile*>> archives;
    std::map<std::string, const DiskFile*> loose;
    for (const Disk& disk : disks) {
      for (const DiskFile& file : disk) {
        const std::string_view base = base_name(file.path);
        if (is_pak_name(base)) {
          archives[std::string(base)].push_back(&file);
        } else if (!loose.try_emplace(file.path, &file).second) {
          VLK_LOG_WARN("content", "{}: '{}' is on several disks; using the first", shown(name_), shown(file.path));
        }
      }
    }
    // The order sets who wins a path: archive entries first, in name order of the archives, then
    // the joined speech file, then loose disk files.
    for (const auto& [base, pieces] : archives) load_pak(base, pieces);
    if (!voice_.empty()) add_joined_voice();
    for (const auto& [path, file] : loose) {
      if (entries_.contains(path)) {
        VLK_LOG_WARN("content", "{}: '{}' is both an archive entry and a disk file; using the entry", shown(name_),
                     shown(path));
        continue;
      }
      // The DiskFile is copied, since read() needs it after the constructor's argument may be
      // gone.
      entries_.emplace(path, Entry{{}, *file});
      files_.push_back(SourceFile{path, file->size, {}});
    }
    finish_listing();
    VLK_LOG_INFO("content", "installer source {}: {} archive(s), {} files after unpacking", shown(name_), paks_.size(),
                 files_.size());
  }

  std::string_view type() const override { return type_; }

  void read(const SourceFile& file, const ChunkSink& sink) const override {
    const auto it = entries_.find(file.path);
    if (it == entries_.end()) {
      throw ContentError(fmt::format("{}: file '{}' is not in the installer set", shown(name_), shown(file.path)));
    }
    const Entry& entry = it->second;
    if (entry.pieces.empty()) {
      entry.disk_file->read(sink);
      return;
    }
    // Pieces are unpacked one at a time and sent in order, so only one is held in memory. If a
    // later piece fails, the sink has already received the earlier ones.
    for (const auto& [archive, index] : entry.pieces) {
      std::vector<std::uint8_t> bytes;
      try {
        bytes = paks_[archive].extract(paks_[archive].entries()[index]);
      } catch (const formats::FormatError& e) {
        throw ContentError(fmt::format("cannot unpack '{}': {}", shown(file.path), e.what()));
      }
      for (std::size_t at = 0; at < bytes.size(); at += kSlice) {
        sink(std::span<const std::uint8_t>(bytes.data() + at, std::min(kSlice, bytes.size() - at)));
      }
    }
  }

 private:
  // Where a listed file comes from: either one or more archive pieces to join, or, when `pieces`
  // is empty, a disk file, which must then be set.
  struct Entry {
    std::vector<Piece> pieces;
    std::optional<DiskFile> disk_file;
  };

  void load_pak(const std::string& base, const std::vector<const DiskFile*>& pieces) {
    std::vector<std::uint8_t> bytes;
    for (const DiskFile* piece : pieces) {
      // The parts are put end to end before parsing, so the disks must be given in the order of
      // the parts.
      piece->read([&](std::span<const std::uint8_t> chunk) { bytes.insert(bytes.end(), chunk.begin(), chunk.end()); });
    }
    const std::string label = pieces.size() > 1 ? fmt::format("{} ({} parts)", base, pieces.size()) : base;
    try {
      paks_.push_back(formats::Pak::parse(std::move(bytes), label));
    } catch (const formats::FormatError& e) {
      throw ContentError(fmt::format("{}: installer archive {}", shown(name_), e.what()));
    }
    // Pieces store an index and not a pointer, because paks_ may move its elements when a later
    // archive is added.
    const std::size_t archive = paks_.size() - 1;
    // MAPn.PAK holds map n, which the installed game keeps in MAP0n/.
    std::string prefix;
    // The length of 8 allows exactly one digit: "MAP3.PAK" gives "MAP03/", while "MAP12.PAK" gets
    // no prefix.
    if (base.size() == 8 && base.starts_with("MAP") && base[3] >= '0' && base[3] <= '9' && base.ends_with(".PAK")) {
      prefix = fmt::format("MAP0{}/", base[3]);
    }
    const auto& entries = paks_[archive].entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      std::string path = normalize_path(prefix + entries[i].name);
      // The speech file is split into parts TOTO*.VO over the archives; it is joined below.
      if (prefix.empty() && path.size() > 3 && path.starts_with("TOTO") && path.ends_with(".VO")) {
        // Speech parts are not listed on their own. If two archives hold a part of the same name,
        // the first one loaded is kept.
        voice_.try_emplace(path, archive, i);
        continue;
      }
      if (entries_.contains(path)) {
        VLK_LOG_WARN("content", "{}: '{}' is in several archives; using the first", shown(name_), shown(path));
        continue;
      }
      // Must come before the emplace below, which moves `path` away.
      files_.push_back(SourceFile{path, entries[i].size, {}});
      entries_.emplace(std::move(path), Entry{{Piece{archive, i}}, std::nullopt});
    }
    VLK_LOG_DEBUG("content", "{}: {} with {} entries into '{}'", shown(name_), shown(label), entries.size(), prefix);
  }

  void add_joined_voice() {
    constexpr std::string_view kVoice = "FINFO15.VOC";
    // A complete file from an archive takes precedence over joining the parts.
    if (entries_.contains(std::string(kVoice))) return;
    Entry entry;
    std::uint64_t size = 0;
    // The map yields the parts in text order of their paths, whichever archive each came from, and
    // read() follows the same order. The listed size is the sum of the parts: 1000 and 500 bytes
    // give 1500.
    for (const auto& [path, piece] : voice_) {
      entry.pieces.push_back(piece);
      size += paks_[piece.first].entries()[piece.second].size;
    }
    entries_.emplace(std::string(kVoice), std::move(entry));
    files_.push_back(SourceFile{std::string(kVoice), size, {}});
  }

  std::string type_;
  std::vector<formats::Pak> paks_;
  std::map<std::string, Piece> voice_;
  std::map<std::string, Entry> entries_;
};

}  // namespace

// The two files may lie on different disks and in any folder, as only base names are compared.
// Archives without UNPAK.EXE are not enough.
bool is_pak_installer(const std::vector<Disk>& disks) {
  bool unpak = false, pak = false;
  for (const Disk& disk : disks) {
    for (const DiskFile& file : disk) {
      const std::string_view base = base_name(file.path);
      unpak = unpak || base == "UNPAK.EXE";
      pak = pak || is_pak_name(base);
    }
  }
  return unpak && pak;
}

std::unique_ptr<Source> make_pak_install_source(std::string name, std::string type, const std::vector<Disk>& disks) {
  return std::make_unique<PakInstallSource>(std::move(name), std::move(type), disks);
}

}  // namespace vlk::content::detail
