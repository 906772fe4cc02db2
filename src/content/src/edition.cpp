// Edition manifests of format 1: reading, writing and the path form they share with sources.
#include <vlk/content/edition.hpp>

#include <algorithm>
#include <charconv>
#include <system_error>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

#include "text_fields.hpp"

namespace vlk::content {

namespace {

// Values quoted in messages come from files; they are escaped so a message cannot drive a terminal.
constexpr std::size_t kQuoteLimit = 200;

std::string q(std::string_view text) { return log::untrusted(text, kQuoteLimit); }

// Carries the position for error texts of the form "origin:line: message". It escapes only the
// origin, so callers pass file values through q first. It keeps a view of the origin, which must
// outlive it.
class LineError {
 public:
  explicit LineError(std::string_view origin) : origin_(origin) {}
  void at(std::size_t line) noexcept { line_ = line; }
  [[noreturn]] void fail(std::string_view message) const {
    throw ContentError(fmt::format("{}:{}: {}", q(origin_), line_, message));
  }

 private:
  std::string_view origin_;
  std::size_t line_ = 0;
};

// Accepts a text only when all of it is one decimal number that fits T. Empty text, "12x", " 12",
// "+5" and an overflowing value give nothing, as does "-1" for an unsigned T.
template <typename T>
std::optional<T> parse_number(std::string_view text) noexcept {
  T value{};
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// The id names a folder below editions/, so neither "/" nor "." is allowed in it.
bool is_edition_id(std::string_view text) noexcept {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// Upper-case digits are refused, so digests can be compared as plain text with the lower-case ones
// that Source::sha256 returns.
bool is_sha256(std::string_view text) noexcept {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// A path that, placed below an edition's folder, could lead elsewhere or be cut short.
bool is_unsafe_path(std::string_view normalized) noexcept {
  if (normalized.find('\0') != std::string_view::npos) return true;
  std::size_t start = 0;
  // Compares whole components, so "A/../B" is refused and "A..B" passes. Only "/" separates here,
  // so the path must have been through normalize_path first. With <= the part after the last slash
  // is looked at too, even when empty.
  while (start <= normalized.size()) {
    std::size_t end = normalized.find('/', start);
    if (end == std::string_view::npos) end = normalized.size();
    const std::string_view part = normalized.substr(start, end - start);
    if (part == "." || part == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

std::string_view to_string(FileKind kind) noexcept {
  switch (kind) {
    case FileKind::game: return "game";
    case FileKind::map: return "map";
    case FileKind::media: return "media";
    case FileKind::extra: return "extra";
  }
  // Reached only for a value outside the enum; parse_file_kind does not accept this text.
  return "?";
}

std::optional<FileKind> parse_file_kind(std::string_view text) noexcept {
  // Compares with to_string, so reading and writing share one spelling. A new kind must be added
  // both to this list and to the switch above.
  for (const FileKind kind : {FileKind::game, FileKind::map, FileKind::media, FileKind::extra}) {
    if (to_string(kind) == text) return kind;
  }
  return std::nullopt;
}

// Folds case and separators so that paths from different media compare equal: "\Data\\maps/"
// becomes "DATA/MAPS". Only ASCII letters change, and "." and ".." components stay. Normalising a
// result again changes nothing, which the check of file lines in parse_manifest relies on.
std::string normalize_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    if (c == '/' || c == '\\') {
      // Drops leading separators, because the output is still empty, and merges runs into one
      // slash.
      if (!out.empty() && out.back() != '/') out.push_back('/');
    } else if (c >= 'a' && c <= 'z') {
      out.push_back(static_cast<char>(c - 'a' + 'A'));
    } else {
      out.push_back(c);
    }
  }
  // Runs are already merged, so at most one slash can be left at the end.
  if (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

// Looks at the last component only, in any case: "SOUND/dip.dat" matches, "DIP.DAT/X" does not.
bool is_user_data(const ManifestFile& file) noexcept {
  const std::size_t slash = file.path.rfind('/');
  const std::string_view name = slash == std::string::npos ? std::string_view(file.path)
                                                           : std::string_view(file.path).substr(slash + 1);
  constexpr std::string_view kDip = "DIP.DAT";
  if (name.size() != kDip.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != kDip[i]) return false;
  }
  return true;
}

// A binary search, so the files must be sorted by path as parse_manifest leaves them, and the path
// must already be normalised. The pointer is valid only until the file list changes.
const ManifestFile* Edition::find_file(std::string_view path) const noexcept {
  const auto it = std::lower_bound(files.begin(), files.end(), path,
                                   [](const ManifestFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

// Works in two passes: each line is checked and stored by itself, then the edition is checked as a
// whole, so the lines may come in any order. A single-valued key given again replaces the earlier
// value, while "audio" and "file" lines add up. The first problem throws ContentError and no
// partial edition is returned.
Edition parse_manifest(std::string_view text, std::string_view origin) {
  Edition ed;
  LineError err(origin);
  bool format_seen = false;
  std::size_t line_no = 0;

  // Normalises before checking, so that "..\X" is seen as "../X" and refused.
  const auto checked_path = [&](std::string_view value) {
    std::string path = normalize_path(value);
    if (is_unsafe_path(path)) err.fail(fmt::format("path '{}' has a '.' or '..' component or a NUL byte", q(value)));
    return path;
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank lines and comments are skipped, so the number in a message matches the
    // text.
    err.at(++line_no);
    // Manifests with CR LF line ends read the same; a stray CR would otherwise become part of the
    // last value.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    const std::vector<std::string_view> fields = detail::split_tabs(line);
    const std::string_view key = fields.front();
    const std::size_t values = fields.size() - 1;
    // Must run before value(i), which does not check its index.
    const auto want = [&](std::size_t n) {
      if (values != n) err.fail(fmt::format("'{}' needs {} tab-separated value(s), found {}", q(key), n, values));
    };
    // Field 0 is the key, so values count from 1.
    const auto value = [&](std::size_t i) { return fields[i]; };

    // Handled ahead of the other keys because its value is optional: the bare key means that there
    // is no prefix.
    if (key == "install-prefix") {
      if (values > 1) err.fail("'install-prefix' takes at most one value");
      const std::string prefix = values == 0 ? std::string() : checked_path(value(1));
      // The closing slash makes the prefix test at the end match whole components: "GAME/" does
      // not match "GAMES/PLAY.EXE".
      ed.install_prefix = prefix.empty() ? std::string() : prefix + "/";
      continue;
    }
    if (key == "format") {
      want(1);
      if (value(1) != "1") err.fail(fmt::format("unsupported manifest format '{}' (this build reads format 1)", q(value(1))));
      format_seen = true;
    } else if (key == "id") {
      want(1);
      if (!is_edition_id(value(1))) err.fail(fmt::format("edition id '{}' must be lower-case letters, digits and '-'", q(value(1))));
      ed.id = value(1);
    } else if (key == "name") {
      want(1);
      ed.name = value(1);
    } else if (key == "language") {
      want(1);
      ed.language = value(1);
    } else if (key == "medium") {
      want(1);
      if (value(1) != "cd" && value(1) != "floppy") err.fail(fmt::format("medium '{}' must be 'cd' or 'floppy'", q(value(1))));
      ed.medium = value(1);
    } else if (key == "priority") {
      want(1);
      const auto n = parse_number<std::int32_t>(value(1));
      if (!n) err.fail(fmt::format("priority '{}' is not a number", q(value(1))));
      ed.priority = *n;
    } else if (key == "status") {
      want(1);
      if (value(1) == "full") {
        ed.exe_only = false;
      } else if (value(1) == "exe-only") {
        ed.exe_only = true;
      } else {
        err.fail(fmt::format("status '{}' must be 'full' or 'exe-only'", q(value(1))));
      }
    } else if (key == "exe") {
      want(1);
      ed.exe_path = checked_path(value(1));
    } else if (key == "exe-size") {
      want(1);
      // A size of 0 parses here but counts as missing in the whole-edition check.
      const auto n = parse_number<std::uint64_t>(value(1));
      if (!n) err.fail(fmt::format("exe-size '{}' is not a number", q(value(1))));
      ed.exe_size = *n;
    } else if (key == "exe-sha256") {
      want(1);
      if (!is_sha256(value(1))) err.fail(fmt::format("exe-sha256 '{}' is not 64 lower-case hex digits", q(value(1))));
      ed.exe_sha256 = value(1);
    } else if (key == "audio") {
      want(3);
      const auto track = parse_number<std::int32_t>(value(1));
      const auto sectors = parse_number<std::uint32_t>(value(2));
      // 1 to 99 are the track numbers a CD can have.
      if (!track || *track < 1 || *track > 99 || !sectors) {
        err.fail(fmt::format("audio track '{}' / sectors '{}' invalid", q(value(1)), q(value(2))));
      }
      if (!is_sha256(value(3))) err.fail(fmt::format("audio sha256 '{}' is not 64 lower-case hex digits", q(value(3))));
      ed.audio.push_back(AudioTrack{*track, *sectors, std::string(value(3))});
    } else if (key == "file") {
      want(4);
      const auto kind = parse_file_kind(value(1));
      if (!kind) err.fail(fmt::format("file kind '{}' must be game, map, media or extra", q(value(1))));
      const auto size = parse_number<std::uint64_t>(value(2));
      if (!size) err.fail(fmt::format("file size '{}' is not a number", q(value(2))));
      if (!is_sha256(value(3))) err.fail(fmt::format("file sha256 '{}' is not 64 lower-case hex digits", q(value(3))));
      const std::string path = normalize_path(value(4));
      // File lines must already be in normal form, unlike the exe path, which is normalised
      // silently: "data\a.dat" is refused with "DATA/A.DAT" as the expected spelling.
      if (value(4).empty() || path != value(4)) {
        err.fail(fmt::format("file path '{}' is not normalized (expected '{}')", q(value(4)), q(path)));
      }
      // Called only for its exception: normalising leaves ".", ".." and NUL bytes in place, so the
      // test above does not catch them.
      checked_path(value(4));
      ed.files.push_back(ManifestFile{path, *kind, *size, std::string(value(3))});
    } else {
      err.fail(fmt::format("unknown key '{}'", q(key)));
    }
  }

  // The whole-edition tests report the number of the last line.
  if (!format_seen) err.fail("missing 'format' line");
  if (ed.id.empty() || ed.name.empty() || ed.language.empty() || ed.medium.empty() || ed.exe_path.empty() ||
      ed.exe_sha256.empty() || ed.exe_size == 0) {
    err.fail(fmt::format("edition '{}' lacks one of id, name, language, medium, exe, exe-size, exe-sha256", ed.id));
  }
  // Sorting puts equal paths side by side for the duplicate test and sets up the binary search of
  // find_file, used below for the exe.
  std::sort(ed.files.begin(), ed.files.end(), [](const ManifestFile& a, const ManifestFile& b) { return a.path < b.path; });
  for (std::size_t i = 1; i < ed.files.size(); ++i) {
    if (ed.files[i].path == ed.files[i - 1].path) err.fail(fmt::format("file '{}' is listed twice", q(ed.files[i].path)));
  }
  std::sort(ed.audio.begin(), ed.audio.end(), [](const AudioTrack& a, const AudioTrack& b) { return a.number < b.number; });
  for (std::size_t i = 1; i < ed.audio.size(); ++i) {
    if (ed.audio[i].number == ed.audio[i - 1].number) err.fail(fmt::format("audio track {} is listed twice", ed.audio[i].number));
  }
  // Compares two flags: a full edition needs at least one file line and an exe-only edition must
  // have none.
  if (ed.exe_only != ed.files.empty()) {
    err.fail(fmt::format("edition '{}': status {} but {} file lines", ed.id, ed.exe_only ? "exe-only" : "full", ed.files.size()));
  }
  // The exe is described twice in a full edition, by its own keys and by its file line, and both
  // must agree. An exe-only edition has no list to compare with.
  if (!ed.exe_only) {
    const ManifestFile* exe = ed.find_file(ed.exe_path);
    if (exe == nullptr) err.fail(fmt::format("exe '{}' is not in the file list", q(ed.exe_path)));
    if (exe->size != ed.exe_size || exe->sha256 != ed.exe_sha256) {
      err.fail(fmt::format("exe-size/exe-sha256 ({}, {}) differ from the file line ({}, {})", ed.exe_size, ed.exe_sha256,
                           exe->size, exe->sha256));
    }
  }
  if (!ed.install_prefix.empty() && !ed.exe_path.starts_with(ed.install_prefix)) {
    err.fail(fmt::format("exe '{}' lies outside install-prefix '{}'", q(ed.exe_path), q(ed.install_prefix)));
  }
  return ed;
}

// Writes keys and field order as parse_manifest expects them; the lines starting with "#" are
// skipped on reading. Audio and file entries keep the order they have in the edition, so a parsed
// one comes out sorted.
std::string format_manifest(const Edition& ed) {
  std::string out;
  const auto line = [&](std::string_view key, std::string_view value) {
    out += key;
    out += '\t';
    out += value;
    out += '\n';
  };
  out += "# Velkor edition manifest (docs/installer.md): file names, sizes and SHA-256 only, no game data.\n";
  line("format", "1");
  line("id", ed.id);
  line("name", ed.name);
  line("language", ed.language);
  line("medium", ed.medium);
  line("priority", std::to_string(ed.priority));
  line("status", ed.exe_only ? "exe-only" : "full");
  line("exe", ed.exe_path);
  line("exe-size", std::to_string(ed.exe_size));
  line("exe-sha256", ed.exe_sha256);
  if (ed.install_prefix.empty()) {
    out += "install-prefix\n";
  } else {
    // Written with its closing slash; reading strips it in normalize_path and adds it again, so
    // the value survives a round trip.
    line("install-prefix", ed.install_prefix);
  }
  if (!ed.audio.empty()) {
    out += "# audio\t<track>\t<sectors>\t<pcm sha256>\n";
    for (const AudioTrack& t : ed.audio) out += fmt::format("audio\t{}\t{}\t{}\n", t.number, t.sectors, t.pcm_sha256);
  }
  if (!ed.files.empty()) {
    out += "# file\t<kind>\t<size>\t<sha256>\t<path>\n";
    for (const ManifestFile& f : ed.files) out += fmt::format("file\t{}\t{}\t{}\t{}\n", to_string(f.kind), f.size, f.sha256, f.path);
  }
  return out;
}

}  // namespace vlk::content
