#pragma once
// Edition manifests: what one known edition of the DOS game holds (identity, program file, CD
// audio tracks, every file with its kind, size and SHA-256), read from and written to the
// tab-separated manifest text of format 1, and the edition database over them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vlk::content {

// The error of the content module: manifests, folders and sources that cannot be used.
class ContentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The role of a listed file.
enum class FileKind : std::uint8_t { game = 0, map = 1, media = 2, extra = 3 };

std::string_view to_string(FileKind kind) noexcept;
std::optional<FileKind> parse_file_kind(std::string_view text) noexcept;

// One `file` line.
struct ManifestFile {
  std::string path;  // normalised
  FileKind kind = FileKind::game;
  std::uint64_t size = 0;
  std::string sha256;  // 64 lower-case hex digits
  bool operator==(const ManifestFile&) const = default;
};

// One `audio` line.
struct AudioTrack {
  std::int32_t number = 0;
  std::uint32_t sectors = 0;
  std::string pcm_sha256;
  bool operator==(const AudioTrack&) const = default;
};

struct Edition {
  std::string id;
  std::string name;
  std::string language;
  std::string medium;
  std::int32_t priority = 100;
  bool exe_only = false;
  std::string exe_path;
  std::uint64_t exe_size = 0;
  std::string exe_sha256;
  std::string install_prefix;  // normalised with a final "/", or empty
  std::vector<ManifestFile> files;  // sorted by path, unique
  std::vector<AudioTrack> audio;    // sorted by number, unique

  // The entry of `files` with exactly this (normalised) path, or null.
  const ManifestFile* find_file(std::string_view path) const noexcept;
  bool is_cd() const noexcept { return medium == "cd"; }
  bool operator==(const Edition&) const = default;
};

// Reads a manifest text. Every error reads "{origin}:{line}: {message}". Besides the checks of
// format 1, paths of `file`, `exe` and `install-prefix` lines that hold a "." or ".." component
// or a NUL byte are refused: they would lead outside an edition's folder on import.
Edition parse_manifest(std::string_view text, std::string_view origin);
// The manifest text of an edition (line feeds only); writes what it is given.
std::string format_manifest(const Edition& edition);
// The one form in which paths of the game's files are compared: "\" and "/" both separate, runs
// of separators become one "/", no leading or trailing "/", "a".."z" upper-cased.
std::string normalize_path(std::string_view path);
// True for the game's settings file DIP.DAT (any case), which a player's copy changes.
bool is_user_data(const ManifestFile& file) noexcept;

namespace detail {
// One built-in manifest: its file name (<id>.tsv) and its whole text, byte for byte.
struct BuiltinManifest {
  std::string_view name;
  std::span<const std::uint8_t> text;
};
// The generated table of the seven built-in manifests (file names ascending).
std::span<const BuiltinManifest> builtin_manifests() noexcept;
}  // namespace detail

// The editions the program knows, sorted by priority, then id; ids are unique.
class EditionDb {
 public:
  // The seven manifests embedded at build time. A placeholder (a manifest whose file list and
  // program file are not recorded yet) is left out with a debug line.
  static EditionDb builtin();
  // The same over other texts (tests).
  static EditionDb from_texts(std::span<const detail::BuiltinManifest> texts);

  void add(Edition edition);
  // Adds every regular "*.tsv" file of the folder (exact case), in path order; an edition of an
  // id already known replaces the older one.
  void load_dir(const std::filesystem::path& dir);

  std::span<const Edition> editions() const noexcept { return editions_; }
  const Edition* find(std::string_view id) const noexcept;
  std::vector<const Edition*> find_by_exe(std::uint64_t size, std::string_view sha256) const;

 private:
  std::vector<Edition> editions_;
};

// True when a manifest text is a placeholder of a built-in edition that has not been recorded:
// a "# not recorded" comment line and no exe-size, exe-sha256, audio or file line.
bool is_placeholder_manifest(std::string_view text) noexcept;

}  // namespace vlk::content
