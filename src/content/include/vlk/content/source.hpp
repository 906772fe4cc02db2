#pragma once
// Sources: read-only views of what a player offers as the DOS game (a CD image, a set of floppy
// images, a folder, the installer's archives). A source lists every file once, when it is
// opened, under its normalised path, and streams any listed file to a callback in chunks.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::formats {
class DiscImage;
class ByteSource;
}  // namespace vlk::formats

namespace vlk::content {

struct SourceFile {
  std::string path;  // normalised (normalize_path)
  std::uint64_t size = 0;
  // Empty, unless several files of a folder fold to this path (names that differ in case, or a
  // backslash in a name): then each of them is listed, under the same path, with its name in the
  // folder (the relative path with "/") here.
  std::string name;
};

// Takes one chunk of a file's bytes; the chunk is valid only during the call.
using ChunkSink = std::function<void(std::span<const std::uint8_t>)>;

// Progress of long work: the stage ("hash", "copy", "audio"), the item (a path or "track n"),
// the bytes done and the bytes in total.
using ProgressFn = std::function<void(std::string_view stage, std::string_view item, std::uint64_t done,
                                      std::uint64_t total)>;

class Source {
 public:
  virtual ~Source() = default;

  const std::string& name() const noexcept { return name_; }
  // "image", "floppy", "folder" or the type of an installer source.
  virtual std::string_view type() const = 0;
  // The files sorted by path in plain byte order (then by name).
  const std::vector<SourceFile>& files() const noexcept { return files_; }
  // The listed file with exactly this (normalised) path, or null; the first by name when
  // several fold to it.
  const SourceFile* find(std::string_view path) const noexcept;
  // Every listed file with exactly this path, ordered by name (usually one or none).
  std::span<const SourceFile> candidates(std::string_view path) const noexcept;
  // Hands the file's bytes to `sink` in order. Throws ContentError (or, for a CD image,
  // formats::FormatError) on a read error.
  virtual void read(const SourceFile& file, const ChunkSink& sink) const = 0;
  // The disc image of a source opened from a CD image, else null.
  virtual const formats::DiscImage* disc() const { return nullptr; }
  // The SHA-256 of a listed file as 64 lower-case hex digits.
  std::string sha256(const SourceFile& file) const;

 protected:
  Source() = default;
  Source(const Source&) = default;
  Source& operator=(const Source&) = default;
  void finish_listing();

  std::string name_;
  std::vector<SourceFile> files_;
};

// Opens a folder, a CD image, a floppy image or a drive's mount point. Throws ContentError (or
// formats::FormatError) with a readable text when the path is none of them.
std::unique_ptr<Source> open_source(const std::filesystem::path& path);
std::unique_ptr<Source> make_image_source(formats::DiscImage image);
// The floppy images (disks in any order) as one set, ordered by volume label.
std::unique_ptr<Source> open_floppy_source(const std::vector<std::filesystem::path>& images);
std::unique_ptr<Source> make_floppy_source(std::vector<std::shared_ptr<const formats::ByteSource>> images);
// True for names of floppy images: .ima, .vfd, and .img without a .ccd sibling (any case).
bool is_floppy_image_path(const std::filesystem::path& path);

// The floppy images a path stands for: a folder's images when it holds nothing else but text
// files (.txt, .nfo, .diz), sorted; a floppy image path alone; else nothing. Never throws for
// a folder that cannot be opened.
std::vector<std::filesystem::path> floppy_images_of(const std::filesystem::path& path);
// The one CD image (descriptor or ISO) of a folder, or an empty path.
std::filesystem::path cd_image_in_folder(const std::filesystem::path& dir);
// The folder as a case-insensitive file set, or the installer source over its disks.
std::unique_ptr<Source> open_folder_source(const std::filesystem::path& dir);

}  // namespace vlk::content
