// make-manifest: records an edition from a genuine copy (a CD image, a folder, or a set of
// floppy images): every file with its kind, size and SHA-256, every CD audio track's length and
// PCM digest, and the program file. Writes the manifest to standard output or --out.
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/content/edition.hpp>
#include <vlk/content/source.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/formats/disc_image.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/core/files.hpp>

#include "../numbers.hpp"

namespace vlk::cli {
namespace {

// Opens a source, sorts and hashes the files it lists, hashes the audio tracks of a disc and turns
// the result into manifest text. run() settles the medium, the install prefix and the program path
// first, because kind_of() sorts files by the first two and the program file must exist before the
// slow hashing starts. The edition is built in memory and formatted once at the end, so a failure
// before that point writes nothing. Exit code 2 stands for wrong arguments, 3 for a program file
// the source does not hold and 1 for an output file that cannot be written.
constexpr std::string_view kUsage =
    "usage: make-manifest <source> <edition-id> --name <text> --language <xx> [--medium cd|floppy]\n"
    "                     [--priority <n>] [--install-prefix <dir>] [--exe <path>] [--out <file>]\n";

// Audio is hashed in chunks of at most this many sectors.
constexpr std::uint32_t kAudioChunk = 446;

std::string shown(std::string_view text) { return log::untrusted(text, 1000); }

// The part after the last slash, or the whole path when it has none. The view points into the
// caller's text and must not outlive it.
std::string_view name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Installers, read-me texts, icons, videos for Windows and other programs on a medium.
bool is_extra(std::string_view path) {
  if (path.empty()) return false;
  // Matching is byte for byte and in upper case, and the two folders count only at the root of the
  // medium.
  if (path.starts_with("DEMO/") || path.starts_with("VFW/") || path.ends_with(".AVI") || path.ends_with(".WRI")) return true;
  const std::string_view name = name_of(path);
  // Compared with the bare name, so an installer counts in whatever folder it lies. VER must be
  // the whole name, not just its start.
  for (const std::string_view installer : {"INSTALL.EXE", "INSTALL.OPT", "INSTALL.BAT", "PAKINST.BAT", "WINSTALL.EXE",
                                           "HD_PRE_I.PCX", "DINSTALL.EXE", "UNPAK.EXE", "VER"}) {
    if (name == installer) return true;
  }
  if (name.size() >= 4 && (name.ends_with(".PIF") || name.ends_with(".ICO"))) return true;
  return name.starts_with("README") || name.starts_with("LIESMICH") || name.starts_with("LISEZMOI");
}

// Two digits are required, and the folder must be at the root. The length test comes first because
// it covers path[3] to path[5]; it also asks for something after the slash, so "MAP07/X" passes
// and "MAP07/" does not.
bool is_map_path(std::string_view path) {
  return path.size() >= 7 && path.starts_with("MAP") && path[3] >= '0' && path[3] <= '9' && path[4] >= '0' &&
         path[4] <= '9' && path[5] == '/';
}

// The order of the tests decides. A map folder wins over everything, so MAP01/README.TXT is a map
// file. On a CD the install prefix beats the extras, on other media the extras beat the prefix:
// with prefix HD/, HD/README.TXT is game on a CD and extra on floppies.
content::FileKind kind_of(std::string_view path, std::string_view medium, std::string_view prefix) {
  using content::FileKind;
  if (is_map_path(path)) return FileKind::map;
  const bool inside = !prefix.empty() && path.starts_with(prefix);
  if (medium == "cd") {
    if (inside) return FileKind::game;
    return is_extra(path) ? FileKind::extra : FileKind::media;
  }
  if (is_extra(path)) return FileKind::extra;
  // Without a prefix nothing marks the game's own folder, so what is left after the extras all
  // counts as game.
  return prefix.empty() || inside ? FileKind::game : FileKind::media;
}

int usage_error(std::string_view message) {
  VLK_LOG_ERROR("cli", "make-manifest: {}", shown(message));
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  return 2;
}

int run(const Context& context) {
  static constexpr std::string_view kValueOptions[] = {"--name", "--language", "--medium", "--priority",
                                                       "--install-prefix", "--exe", "--out"};
  std::string error;
  const auto args = parse_args(context.args, kValueOptions, {}, error);
  if (!args) return usage_error(error);
  if (args->positional.size() < 2 || !args->value("--name") || !args->value("--language")) {
    return usage_error("missing arguments");
  }
  std::int32_t priority = 100;
  std::string problem;
  if (!number_option(*args, "--priority", std::numeric_limits<std::int32_t>::min(),
                     std::numeric_limits<std::int32_t>::max(), priority, problem)) {
    return usage_error(problem);
  }
  const std::vector<std::string>& words = args->positional;
  // The last word is the edition id and the words before it are sources; the size test above makes
  // sure there is one of each.
  const std::string& id = words.back();
  VLK_LOG_SCOPE("MakeManifest", "source={} id={}", shown(words.front()), shown(id));

  std::unique_ptr<content::Source> source;
  if (words.size() == 2) {
    source = content::open_source(words.front());
  } else {
    std::vector<std::filesystem::path> images;
    // Stops before the last word, which is the id: of three words, the first two are images.
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
      if (!content::is_floppy_image_path(words[i])) {
        VLK_LOG_ERROR("cli", "make-manifest: several sources must all be floppy disk images; '{}' is not", shown(words[i]));
        return 2;
      }
      images.emplace_back(words[i]);
    }
    source = content::open_floppy_source(images);
  }

  content::Edition e;
  e.id = id;
  e.name = *args->value("--name");
  e.language = *args->value("--language");
  // Without --medium only a source with a disc image counts as a CD. A folder copied from a CD is
  // taken as floppy unless --medium cd is given, which changes how kind_of() sorts it.
  e.medium = args->value("--medium").value_or(source->disc() != nullptr ? "cd" : "floppy");
  e.priority = priority;
  e.exe_only = false;
  if (const auto prefix = args->value("--install-prefix")) {
    // The slash is added after normalizing, so that prefix HD/ does not match a folder such as
    // HDX. An option that normalizes to nothing means no prefix and also turns off the HD/
    // detection below.
    const std::string canonical = content::normalize_path(*prefix);
    e.install_prefix = canonical.empty() ? std::string() : canonical + "/";
  } else if (source->find("HD/_.EXE") != nullptr) {
    e.install_prefix = "HD/";
  }
  // The default follows the prefix: HD/_.EXE with HD/, plain _.EXE without one.
  e.exe_path = content::normalize_path(args->value("--exe").value_or(e.install_prefix + "_.EXE"));
  if (source->find(e.exe_path) == nullptr) {
    VLK_LOG_ERROR("cli", "make-manifest: EXE '{}' not found in {} (use --exe)", shown(e.exe_path), shown(source->name()));
    return 3;
  }

  std::uint64_t total = 0;
  for (const content::SourceFile& file : source->files()) {
    // Of several files of a folder that fold to one path, the manifest lists the first.
    if (&file != source->find(file.path)) continue;
    content::ManifestFile entry{file.path, kind_of(file.path, e.medium, e.install_prefix), file.size, source->sha256(file)};
    total += file.size;
    VLK_LOG_DEBUG("cli", "{} {} {} {}", content::to_string(entry.kind), entry.size, entry.sha256, shown(entry.path));
    e.files.push_back(std::move(entry));
  }
  // Relies on the check before the loop: the path was found in the source, and the loop lists the
  // file that find() gives for a path.
  const content::ManifestFile* exe = e.find_file(e.exe_path);
  e.exe_size = exe->size;
  e.exe_sha256 = exe->sha256;

  if (const formats::DiscImage* disc = source->disc()) {
    for (const formats::Track& track : disc->tracks()) {
      if (!track.is_audio()) continue;
      Sha256 hash;
      // The step is the chunk just read, so the last one may be short: a track of 1000 sectors is
      // read as 446, 446 and 108.
      for (std::uint32_t sector = 0; sector < track.length;) {
        const std::uint32_t count = std::min(kAudioChunk, track.length - sector);
        hash.update(disc->read_audio(track.number, sector, count));
        sector += count;
      }
      e.audio.push_back(content::AudioTrack{track.number, track.length, to_hex(hash.finish())});
    }
  }

  // The text is parsed back before it is written, and the result is dropped: the call matters only
  // for the error it raises on text that does not parse.
  const std::string text = content::format_manifest(e);
  (void)content::parse_manifest(text, "generated manifest");
  VLK_LOG_INFO("cli", "manifest {}: {} files ({} bytes), {} audio tracks, exe {} {}", e.id, e.files.size(), total,
               e.audio.size(), e.exe_size, e.exe_sha256);

  const auto out_path = args->value("--out");
  if (!out_path) {
    out(text);
    return 0;
  }
  try {
    vlk::files::write_file(*out_path, text);
  } catch (const vlk::files::FileError& failure) {
    VLK_LOG_ERROR("cli", "make-manifest: cannot write '{}': {}", shown(*out_path), failure.reason());
    return 1;
  }
  return 0;
}

const Registration kRegistration{{"make-manifest", "<source> <edition-id> --name <text> --language <xx> [...]",
                                  "write an edition manifest (file names, sizes, SHA-256)", &run}};

}  // namespace
}  // namespace vlk::cli
