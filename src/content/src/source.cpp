// Sources over CD images, floppy sets and folders.
#include <vlk/content/source.hpp>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <system_error>
#include <tuple>
#include <utility>

#include <vlk/content/edition.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/byte_source.hpp>
#include <vlk/formats/disc_image.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/fat12.hpp>
#include <vlk/formats/iso9660.hpp>

#include "pak_install.hpp"

namespace vlk::content {

namespace fs = std::filesystem;

namespace {

// Files are streamed through one buffer of at most this many bytes per read.
constexpr std::uint64_t kChunk = 1048576;

// A buffer that reads fill; it is not zeroed first.
std::unique_ptr<std::uint8_t[]> chunk_buffer(std::size_t size) {
  return std::make_unique_for_overwrite<std::uint8_t[]>(size);
}

// Names from images and folders, made safe for log lines and messages.
std::string shown(std::string_view text) { return log::untrusted(text, 300); }

std::string lower_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) {
    // Folds ASCII letters alone, so the result does not depend on the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

bool is_regular(const fs::path& path) {
  const files::Result<files::PathInfo> info = files::try_look_at(path, files::Links::follow);
  // Links are followed, and a path that cannot be looked at counts as not regular.
  return info && info->kind == files::Kind::regular;
}

// ---- CD image ----

class ImageSource final : public Source {
 public:
  // Lists the whole image once at construction. read later finds an entry by its normalized path,
  // so the keys of entries_ and the paths in files_ must match exactly.
  explicit ImageSource(formats::DiscImage image) : fs_(formats::Iso9660::open(std::move(image), 0)) {
    name_ = fs_.image().name();
    fs_.walk("/", [&](const std::string& path, const formats::IsoEntry& entry, int) {
      if (entry.is_directory) return;
      std::string key = normalize_path(path);
      // The first entry in walk order wins when two paths normalize to the same key.
      if (entries_.contains(key)) {
        VLK_LOG_WARN("content", "{}: duplicate entry '{}' ignored", shown(name_), shown(key));
        return;
      }
      // The key is copied here before the next line moves it; the other way round the listing
      // would receive a moved-from string.
      files_.push_back(SourceFile{key, entry.size, {}});
      entries_.emplace(std::move(key), entry);
    });
    finish_listing();
    VLK_LOG_INFO("content", "image source {}: volume '{}', {} files, {} tracks", shown(name_), shown(fs_.volume_id()),
                 files_.size(), fs_.image().tracks().size());
  }

  std::string_view type() const override { return "image"; }
  // Points into fs_, so the pointer is good only while this source lives.
  const formats::DiscImage* disc() const override { return &fs_.image(); }

  void read(const SourceFile& file, const ChunkSink& sink) const override {
    const auto it = entries_.find(file.path);
    if (it == entries_.end()) {
      throw ContentError(fmt::format("{}: file '{}' is not on the image", shown(name_), shown(file.path)));
    }
    const formats::IsoEntry& entry = it->second;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(entry.size, kChunk));
    const auto buffer = chunk_buffer(size);
    // A file of 2.5 MiB reaches the sink as 1, 1 and 0.5 MiB. An empty file makes no sink call at
    // all. The buffer is reused, so a sink must copy what it wants to keep.
    for (std::uint64_t offset = 0; offset < entry.size;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, entry.size - offset));
      fs_.read_file_range(entry, offset, std::span(buffer.get(), n));
      sink(std::span<const std::uint8_t>(buffer.get(), n));
      offset += n;
    }
  }

 private:
  formats::Iso9660 fs_;
  std::map<std::string, formats::IsoEntry> entries_;
};

// ---- floppy set ----

using Disks = std::vector<formats::Fat12>;

// Shared by FloppySource::read and the per-file readers that make_floppy_source hands to the pak
// installer, so both report a broken image in the same words.
void read_fat_file(const formats::Fat12& disk, const formats::FatFile& file, const ChunkSink& sink) {
  try {
    std::vector<std::uint8_t> buffer(std::min<std::uint64_t>(file.size, kChunk));
    for (std::uint64_t offset = 0; offset < file.size;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), file.size - offset));
      disk.read_file_range(file, offset, std::span(buffer.data(), n));
      sink(std::span<const std::uint8_t>(buffer.data(), n));
      offset += n;
    }
  } catch (const formats::FormatError& e) {
    throw ContentError(fmt::format("floppy image {}", e.what()));
  }
}

std::string floppy_set_name(const Disks& disks) {
  // Needs at least one disk. As open_disks has sorted the set, this is the first disk by label:
  // three disks give its name followed by "(+2 more disks)".
  std::string name = disks.front().name();
  const std::size_t more = disks.size() - 1;
  if (more > 0) name += fmt::format(" (+{} more disk{})", more, more > 1 ? "s" : "");
  return name;
}

// Opens the images and puts them in a fixed order. That order decides the name of the set, which
// copy of a duplicated file wins and the order in which the installer gets its disks.
std::shared_ptr<const Disks> open_disks(std::vector<std::shared_ptr<const formats::ByteSource>> images) {
  auto disks = std::make_shared<Disks>();
  disks->reserve(images.size());
  for (auto& image : images) {
    try {
      disks->push_back(formats::Fat12::open(std::move(image)));
    } catch (const formats::FormatError& e) {
      throw ContentError(fmt::format("floppy image {}", e.what()));
    }
  }
  // Sorted by volume label, then by image name, so the order in which the caller lists the images
  // matters only when both are equal.
  std::stable_sort(disks->begin(), disks->end(), [](const formats::Fat12& a, const formats::Fat12& b) {
    return a.volume_label() != b.volume_label() ? a.volume_label() < b.volume_label() : a.name() < b.name();
  });
  return disks;
}

// Presents several disks as one flat listing. entries_ maps a normalized path to a pair of
// indices, the disk and the file on it, which stay valid because the disk set is const and shared.
class FloppySource final : public Source {
 public:
  FloppySource(std::string name, std::shared_ptr<const Disks> disks) : disks_(std::move(disks)) {
    name_ = std::move(name);
    for (std::size_t d = 0; d < disks_->size(); ++d) {
      const auto& files = (*disks_)[d].files();
      for (std::size_t f = 0; f < files.size(); ++f) {
        std::string key = normalize_path(files[f].path);
        // try_emplace keeps an existing entry, so the disk that sorts first supplies the file. The
        // key is passed as a copy because the warning and the listing still need it.
        const auto [it, added] = entries_.try_emplace(key, d, f);
        if (!added) {
          VLK_LOG_WARN("content", "{}: '{}' is on several disks; using the first ({})", shown(name_), shown(key),
                       shown((*disks_)[it->second.first].name()));
          continue;
        }
        files_.push_back(SourceFile{std::move(key), files[f].size, {}});
      }
    }
    // Must follow the last push_back: find and candidates search files_ by bisection and rely on
    // the sorted order.
    finish_listing();
    VLK_LOG_INFO("content", "floppy source {}: {} disk(s), {} files", shown(name_), disks_->size(), files_.size());
  }

  std::string_view type() const override { return "floppy"; }

  void read(const SourceFile& file, const ChunkSink& sink) const override {
    const auto it = entries_.find(file.path);
    if (it == entries_.end()) {
      throw ContentError(fmt::format("{}: file '{}' is not on the disks", shown(name_), shown(file.path)));
    }
    const formats::Fat12& disk = (*disks_)[it->second.first];
    read_fat_file(disk, disk.files()[it->second.second], sink);
  }

 private:
  std::shared_ptr<const Disks> disks_;
  std::map<std::string, std::pair<std::size_t, std::size_t>> entries_;
};

// ---- folder ----

class FolderSource final : public Source {
 public:
  explicit FolderSource(const fs::path& root) : root_(root) {
    name_ = log::path_str(root);
    // Every file is kept, also when several fold to one path: which of them is the genuine one
    // is for identification to tell by size and digest, not for the directory's order.
    std::map<std::string, std::vector<std::pair<std::string, std::uintmax_t>>> found;
    // A link to a file is read as the file (a copied game may hold them); a link to a folder is
    // not entered, and a folder that may not be read is passed over.
    files::WalkOptions walk;
    walk.links = files::Links::follow;
    walk.max_depth = INT_MAX;
    try {
      files::walk(root, walk, [&](const files::Entry& entry) {
        if (entry.kind != files::Kind::regular) return files::Visit::next;
        // One unreadable file stops the whole listing, because without its size the entry could
        // not be checked when it is read. The second look at the path serves to obtain a reason
        // for the message.
        if (!entry.readable) {
          const fs::path real = root / fs::path(entry.path);
          const files::Result<files::PathInfo> info = files::try_look_at(real);
          throw ContentError(fmt::format("cannot get size of '{}': {}", log::path_str(real),
                                         info ? std::string("it cannot be asked") : info.error().reason()));
        }
        // Files are first gathered by normalized path. Only when the walk is over is it known
        // which paths have several files and therefore need names to tell them apart.
        found[normalize_path(entry.path)].emplace_back(entry.path, entry.size);
        return files::Visit::next;
      });
    } catch (const files::FileError& e) {
      const std::string reason = e.code() != 0 ? files::system_reason(e.code()) : e.reason();
      // A failure at the root means the folder itself cannot be read; for anything deeper the
      // message also names the place where the walk stopped.
      if (e.path() == root) throw ContentError(fmt::format("cannot read folder '{}': {}", name_, reason));
      throw ContentError(fmt::format("error while listing folder '{}': {}: {}", name_, log::path_str(e.path()), reason));
    }
    for (auto& [key, group] : found) {
      // Sorting by relative path makes the first of a group the same on every file system,
      // whatever order the directory returns.
      std::sort(group.begin(), group.end());
      if (group.size() > 1) {
        VLK_LOG_WARN("content", "{}: {} files fold to '{}' (the first is '{}')", name_, group.size(), shown(key),
                     shown(group.front().first));
      }
      for (auto& [relative, size] : group) {
        // The name stays empty for a unique path. If "Data/a.txt" and "DATA/A.TXT" fold to one
        // path, each gets its relative path as its name, so the pair of path and name remains a
        // unique key.
        std::string name = group.size() > 1 ? relative : std::string();
        paths_.emplace(std::pair(key, name), root / fs::path(relative));
        files_.push_back(SourceFile{key, size, std::move(name)});
      }
    }
    finish_listing();
    VLK_LOG_INFO("content", "folder source {}: {} files", name_, files_.size());
  }

  std::string_view type() const override { return "folder"; }

  void read(const SourceFile& file, const ChunkSink& sink) const override {
    // Looks up path and name together; the path alone would not tell apart files that fold to the
    // same one.
    const auto it = paths_.find(std::pair(file.path, file.name));
    if (it == paths_.end()) {
      throw ContentError(fmt::format("{}: file '{}' is not in the folder", name_, shown(file.path)));
    }
    // A file that became a FIFO or device since it was listed is refused, never waited on.
    files::ReadableFile in;
    try {
      in = files::open_for_reading(it->second);
    } catch (const files::FileError& e) {
      throw ContentError(fmt::format("cannot open '{}' for reading: {}", log::path_str(it->second), e.reason()));
    }
    // Full size whatever the listed length, since the loop reads to the real end of the file to
    // notice growth.
    const auto buffer = chunk_buffer(kChunk);
    // Serves both as the offset of the next read and as the total compared with the listed size at
    // the end.
    std::uint64_t count = 0;
    std::string failure;
    for (;;) {
      std::size_t n = 0;
      // Only the read's own failure is this source's; what the sink throws (a full target) passes.
      try {
        n = files::read_at(in, std::span<std::uint8_t>(buffer.get(), static_cast<std::size_t>(kChunk)), count,
                           it->second);
      } catch (const files::FileError& e) {
        failure = e.reason();
        break;
      }
      if (n == 0) break;
      sink(std::span<const std::uint8_t>(buffer.get(), n));
      count += n;
    }
    // A file that shrank or grew since it was listed is an error even if each read succeeded. The
    // sink has already received the chunks by then, so its output counts as complete only once
    // read returns normally.
    if (!failure.empty() || count != file.size) {
      throw ContentError(fmt::format("reading '{}' failed after {} of {} bytes ({})", log::path_str(it->second),
                                     count, file.size, failure.empty() ? "file changed or I/O error" : failure));
    }
  }

 private:
  fs::path root_;
  std::map<std::pair<std::string, std::string>, fs::path> paths_;  // (path, name) -> the file
};

bool ends_with_name(std::string_view path, std::string_view name) {
  // Matches a whole last path part: "DISK1/UNPAK.EXE" matches "UNPAK.EXE", but "MYUNPAK.EXE" does
  // not. The size test keeps the index of the slash from wrapping.
  return path == name || (path.size() > name.size() && path.ends_with(name) && path[path.size() - name.size() - 1] == '/');
}

}  // namespace

// ---- Source ----

const SourceFile* Source::find(std::string_view path) const noexcept {
  // Finds the first of several files with this path, which is the one with the lowest name. The
  // pointer goes into files_ and lives no longer than that list.
  const auto it = std::lower_bound(files_.begin(), files_.end(), path,
                                   [](const SourceFile& f, std::string_view p) { return f.path < p; });
  return it != files_.end() && it->path == path ? &*it : nullptr;
}

std::span<const SourceFile> Source::candidates(std::string_view path) const noexcept {
  // Yields the whole run of files that share the path, side by side thanks to the sort, or an
  // empty span if there is none.
  const auto found = std::ranges::equal_range(files_, path, std::less<>{}, &SourceFile::path);
  return {found.begin(), found.end()};
}

// Hashes chunk by chunk through the virtual read, so a large file is not collected in memory, and
// a failed read throws before a digest is returned.
std::string Source::sha256(const SourceFile& file) const {
  Sha256 hash;
  read(file, [&](std::span<const std::uint8_t> chunk) { hash.update(chunk); });
  return to_hex(hash.finish());
}

// Each listing constructor here calls this once after filling files_. The path comes first for the
// bisection; the name then fixes which of several equal paths find returns.
void Source::finish_listing() {
  std::sort(files_.begin(), files_.end(),
            [](const SourceFile& a, const SourceFile& b) { return std::tie(a.path, a.name) < std::tie(b.path, b.name); });
}

// ---- opening ----

bool is_floppy_image_path(const fs::path& path) {
  const std::string ext = lower_extension(path);
  // These two are settled by the extension alone; .img is shared with CD images and needs the look
  // at its neighbours below.
  if (ext == ".ima" || ext == ".vfd") return true;
  if (ext != ".img") return false;
  // An .img beside a .ccd of the same stem is the data of a CloneCD image; the sibling's
  // extension may be written in any case.
  const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  const std::string stem = path.stem().string();
  for (const files::Entry& entry : files::list_folder(dir, files::Links::follow)) {
    const fs::path other = dir / entry.name;
    if (other.stem().string() == stem && lower_extension(other) == ".ccd") return false;
  }
  return true;
}

std::unique_ptr<Source> make_image_source(formats::DiscImage image) {
  return std::make_unique<ImageSource>(std::move(image));
}

std::unique_ptr<Source> make_floppy_source(std::vector<std::shared_ptr<const formats::ByteSource>> images) {
  // Also guards floppy_set_name, which takes the front of the set.
  if (images.empty()) throw ContentError("no floppy image given");
  std::shared_ptr<const Disks> disks = open_disks(std::move(images));
  // Taken before disks is moved into the FloppySource below.
  const std::string name = floppy_set_name(*disks);
  std::vector<detail::Disk> listed;
  for (const formats::Fat12& disk : *disks) {
    detail::Disk files;
    for (const formats::FatFile& f : disk.files()) {
      // The closure refers to disk and f by reference, so it also holds a copy of the shared
      // pointer. Without that copy the disks could be gone when the installer source reads a file
      // later.
      files.push_back(detail::DiskFile{normalize_path(f.path), f.size, [disks, &disk, &f](const ChunkSink& sink) {
                                         read_fat_file(disk, f, sink);
                                       }});
    }
    listed.push_back(std::move(files));
  }
  // The set is tested as an installer first; otherwise its files are listed as they lie on the
  // disks.
  if (detail::is_pak_installer(listed)) return detail::make_pak_install_source(name, "floppy", listed);
  return std::make_unique<FloppySource>(name, std::move(disks));
}

std::unique_ptr<Source> open_floppy_source(const std::vector<fs::path>& images) {
  std::vector<std::shared_ptr<const formats::ByteSource>> sources;
  for (const fs::path& path : images) {
    // Checked before opening, so a missing path or a folder gets this message and not one from the
    // image reader.
    if (!is_regular(path)) throw ContentError(fmt::format("floppy image '{}' does not exist", log::path_str(path)));
    try {
      sources.push_back(std::make_shared<formats::FileSource>(path));
    } catch (const formats::FormatError& e) {
      throw ContentError(fmt::format("cannot open floppy image: {}", e.what()));
    }
  }
  return make_floppy_source(std::move(sources));
}

// Picks the kind of source from what lies at the path. A folder is tried as a floppy set, then as
// the home of one CD image, and then taken as plain files; a file is a floppy image by its name or
// else must open as a disc image.
std::unique_ptr<Source> open_source(const fs::path& path) {
  VLK_LOG_SCOPE("OpenSource", "path={}", log::path_str(path));
  const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
  // A path that cannot be examined is kept apart from one that is missing, so the message can
  // carry the system's reason.
  if (!there) throw ContentError(fmt::format("source '{}' cannot be asked for: {}", log::path_str(path), there.error().reason()));
  if (there->kind == files::Kind::missing) throw ContentError(fmt::format("source '{}' does not exist", log::path_str(path)));
  if (there->kind == files::Kind::folder) {
    if (std::vector<fs::path> images = floppy_images_of(path); !images.empty()) return open_floppy_source(images);
    // The recursion goes one level deep: the result is a regular file with a descriptor or .iso
    // extension, which takes the disc image branch below.
    if (const fs::path image = cd_image_in_folder(path); !image.empty()) return open_source(image);
    return open_folder_source(path);
  }
  if (is_floppy_image_path(path)) return open_floppy_source({path});
  try {
    return make_image_source(formats::open_disc_image(path));
  } catch (const formats::FormatError& e) {
    throw ContentError(fmt::format("source '{}' is not a readable CD image: {}", log::path_str(path), e.what()));
  }
}

// ---- folders ----

std::vector<fs::path> floppy_images_of(const fs::path& path) {
  // A folder counts as a floppy set only if all it holds are floppy images and text notes. An
  // empty result means "not a floppy set", and open_source then tries the next kind.
  if (const files::Result<files::PathInfo> there = files::try_look_at(path, files::Links::follow);
      there && there->kind == files::Kind::folder) {
    std::vector<fs::path> images;
    for (const files::Entry& item : files::list_folder(path, files::Links::follow)) {
      const fs::path entry = path / item.name;
      const std::string ext = lower_extension(entry);
      // With GAME.img beside GAME.ccd the image is not a floppy, so the whole folder is turned
      // down here and cd_image_in_folder can pick the .ccd.
      if (item.kind == files::Kind::regular && is_floppy_image_path(entry)) {
        images.push_back(entry);
      } else if (ext != ".txt" && ext != ".nfo" && ext != ".diz") {
        return {};
      }
    }
    return images;
  }
  if (is_floppy_image_path(path)) return {path};
  return {};
}

// Returns the one file through which a CD image should be opened, or an empty path if the folder
// holds anything else or the choice is not clear.
fs::path cd_image_in_folder(const fs::path& dir) {
  std::vector<fs::path> descriptors, isos;
  for (const files::Entry& item : files::list_folder(dir, files::Links::follow)) {
    const fs::path entry = dir / item.name;
    // A subfolder or other special entry means this is more than an image folder, so it is left to
    // be read as plain files.
    if (item.kind != files::Kind::regular) return {};
    const std::string ext = lower_extension(entry);
    if (ext == ".cue" || ext == ".mds" || ext == ".ccd") {
      descriptors.push_back(entry);
    } else if (ext == ".iso") {
      isos.push_back(entry);
    } else if (ext != ".bin" && ext != ".mdf" && ext != ".img" && ext != ".sub" && ext != ".txt" && ext != ".nfo" &&
               ext != ".diz" && ext != ".sbi" && ext != ".m3u") {
      return {};
    }
  }
  // A single .cue beside its .bin gives the .cue. Two descriptors, or a descriptor together with
  // an .iso, fall through to the empty path, and nothing is guessed.
  if (descriptors.size() == 1 && isos.empty()) return descriptors.front();
  if (descriptors.empty() && isos.size() == 1) return isos.front();
  return {};
}

std::unique_ptr<Source> open_folder_source(const fs::path& dir) {
  // Held by a shared pointer because the installer's readers below keep the folder alive after
  // this function returns.
  auto folder = std::make_shared<FolderSource>(dir);
  bool unpak = false, pak = false;
  for (const SourceFile& f : folder->files()) {
    // A file of this name settles the folder as plain files, even if the installer's files are
    // there too. Moving out of the shared object is fine here, as no reader holds it yet and the
    // loop ends with the return.
    if (ends_with_name(f.path, "_.EXE")) return std::make_unique<FolderSource>(std::move(*folder));
    unpak = unpak || ends_with_name(f.path, "UNPAK.EXE");
    pak = pak || (f.path.size() >= 4 && f.path.ends_with(".PAK"));
  }
  // Both signs are needed: an UNPAK.EXE without a .PAK file, or the reverse, is an ordinary
  // folder.
  if (!unpak || !pak) return std::make_unique<FolderSource>(std::move(*folder));
  // The installer disks: each first path part is one disk; top-level files form a disk of
  // their own, which sorts first.
  std::map<std::string, detail::Disk> disks;
  for (const SourceFile& f : folder->files()) {
    // Of several files that fold to one path the installer sees the first.
    if (&f != folder->find(f.path)) continue;
    const std::size_t slash = f.path.find('/');
    // "DISK1/DATA/X.PAK" goes to disk "DISK1" as "DATA/X.PAK", while a top-level "UNPAK.EXE" goes
    // to the disk with the empty name.
    const std::string disk = slash == std::string::npos ? std::string() : f.path.substr(0, slash);
    const std::string rest = slash == std::string::npos ? f.path : f.path.substr(slash + 1);
    // f is captured by value and folder by shared pointer, so the reader depends on nothing local
    // to this loop. From here on folder must not be moved from.
    disks[disk].push_back(detail::DiskFile{rest, f.size, [folder, f](const ChunkSink& sink) { folder->read(f, sink); }});
  }
  std::vector<detail::Disk> ordered;
  // The map hands the disks over in the order of their names; the names themselves are dropped, so
  // position is all that tells them apart.
  for (auto& [name, files] : disks) ordered.push_back(std::move(files));
  return detail::make_pak_install_source(folder->name(), "folder", ordered);
}

}  // namespace vlk::content
