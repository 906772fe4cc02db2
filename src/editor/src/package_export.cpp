// The mod package export: an edited map written as a package folder or .zip and read back
// through the mods' package reader.
#include <vlk/editor/package.hpp>

#include <cctype>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/core/sha256.hpp>
#include <vlk/editor/autosave.hpp>
#include <vlk/editor/scenario.hpp>
#include <vlk/formats/error.hpp>
#include <vlk/formats/game_text.hpp>
#include <vlk/formats/write_file.hpp>
#include <vlk/mods/mod_maps.hpp>
#include <vlk/mods/package.hpp>
#include <vlk/mods/zip_reader.hpp>
#include <vlk/mods/zip_writer.hpp>
#include <vlk/save/json.hpp>
#include <vlk/save/new_game.hpp>

namespace vlk::editor {
namespace {

namespace fs = std::filesystem;
using save::Json;

constexpr std::string_view kWhat = "mod package";
constexpr std::size_t kModIdLength = 48;
constexpr std::size_t kNameText = 200;
constexpr std::size_t kReasonText = 1000;

// Builds an id from letters, digits and underscores: in the C locale "My Map-1" gives
// "map_my_map_1". Each byte of a multi-byte UTF-8 character becomes its own underscore.
std::string default_mod_id(std::string_view folder) {
  std::string id = "map_";
  for (const char c : folder) {
    // isalnum and tolower are undefined for negative values other than EOF, which a plain char
    // above 127 may be, hence the cast first.
    const int byte = static_cast<unsigned char>(c);
    id += std::isalnum(byte) != 0 ? static_cast<char>(std::tolower(byte)) : '_';
  }
  // The limit includes the "map_" prefix, so at most 44 bytes come from the folder name. Longer
  // names that agree in those bytes share one id.
  if (id.size() > kModIdLength) id.resize(kModIdLength);
  return id;
}

// Leaves an empty language out instead of writing an empty string; with both empty the result is
// an empty object, which is why callers ask has_description first.
Json texts(const std::string& de, const std::string& en) {
  Json out = Json::object();
  if (!de.empty()) out.set("de", Json::string(de));
  if (!en.empty()) out.set("en", Json::string(en));
  return out;
}

// A missing key and a value that is not a string both give an empty string, which export_package
// treats as not set.
std::string map_info_string(const Document& doc, std::string_view key) {
  const Json* value = doc.map_info().find(key);
  return value != nullptr && value->kind() == Json::Kind::string ? value->as_string() : std::string();
}

std::vector<std::uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

bool has_description(const ScenarioOptions& options) {
  return !options.description_de.empty() || !options.description_en.empty();
}

// Makes the text of map.json. The document has one name, so it stands for both languages, while
// the descriptions may differ. The same text is parsed again by export_package before it is
// packed.
std::string map_json_text(const std::string& name, unsigned profile, const ScenarioOptions& options) {
  Json map = Json::object();
  map.set("name", texts(name, name));
  if (has_description(options)) map.set("description", texts(options.description_de, options.description_en));
  map.set("scenario", Json::number(profile));
  // The key is left out entirely when remake_only_json has nothing to give.
  if (std::optional<Json> remake = remake_only_json(options)) map.set("remake_only", std::move(*remake));
  return map.dump(true);
}

// Makes the text of mod.json for a package with exactly one map. The path under contents must name
// the same maps/ folder that export_package uses for its entries, so both take it from s.folder.
std::string mod_json_text(const std::string& name, const PackageSettings& s, const ScenarioOptions& options) {
  Json mod = Json::object();
  mod.set("manifest", Json::number(1));
  mod.set("id", Json::string(s.mod_id));
  mod.set("name", texts(name, name));
  if (has_description(options)) mod.set("description", texts(options.description_de, options.description_en));
  mod.set("version", Json::string(s.version));
  Json authors = Json::array();
  authors.push_back(Json::string(s.author));
  mod.set("authors", std::move(authors));
  mod.set("license", Json::string(s.license));
  mod.set("game", Json::string("*"));
  Json maps = Json::array();
  maps.push_back(Json::string("maps/" + s.folder));
  Json contents = Json::object();
  contents.set("maps", std::move(maps));
  mod.set("contents", std::move(contents));
  Json tags = Json::array();
  tags.push_back(Json::string("maps"));
  mod.set("tags", std::move(tags));
  return mod.dump(true);
}

}  // namespace

namespace detail {

// Joins the package's errors with "; " into one line. A package can fail without listing an error,
// and the fixed text covers that case so that the message is not left blank.
std::string package_errors(const mods::Package& package) {
  std::string out;
  for (const mods::PackageError& error : package.errors) {
    if (!out.empty()) out += "; ";
    out += error.to_string();
  }
  return out.empty() ? std::string("mod.json is missing or invalid") : out;
}

// The options keep a pointer to originals, not a copy, so originals must outlive each use of the
// returned value.
mods::PackageOptions package_options(const mods::OriginalFiles& originals) {
  mods::PackageOptions options;
  options.limits = mods::PackageLimits{10000, 536870912, 134217728, 100, 65536};
  options.originals = &originals;
  return options;
}

}  // namespace detail

// Runs in stages: origin and validator, then the settings and their defaults, then the entries in
// memory, a trial read of them, and last the write. A refusal comes back as a result with its
// reason. A failure after the folder was written also sets written, so the caller can tell that
// files are there.
ExportResult export_package(Document& doc, const fs::path& out, const PackageSettings& settings,
                            const mods::OriginalFiles& originals, const ExportOptions& options) {
  const std::string out_text = log::path_str(out);
  VLK_LOG_SCOPE("editor::export_package", "map={} out={} zip={} hash={}",
                log::untrusted(formats::game_name_to_utf8(doc.name()), kNameText), out_text, settings.zip,
                doc.state_hash());
  const std::string name = detail::name_utf8(doc);
  const std::string shown_name = log::untrusted(name, kNameText);
  const Provenance& provenance = doc.provenance();
  // Only a map started blank gets past this point; any other origin is refused before the
  // validator runs or a setting is looked at.
  if (provenance.origin != Origin::blank) {
    return detail::refused(fmt::format(
        "mod package refused: '{}' is derived from the original map '{}' ({}). Maps made from the original maps may "
        "be edited and played locally, but never packaged or shared (see docs/editor.md). Start from \"New blank map\" "
        "for a map you can share.",
        shown_name, log::untrusted(formats::game_name_to_utf8(provenance.base_name), kNameText),
        origin_name(provenance.origin)));
  }
  std::vector<Finding> blocking = detail::blocking_findings(doc, options.validate);
  if (!blocking.empty()) return detail::refused_by_validator(doc, std::move(blocking), kWhat);

  // Worked on as a copy, since the empty fields are filled in below. An explicit setting wins over
  // the map info, and author and license must come from one of the two.
  PackageSettings s = settings;
  if (s.author.empty()) s.author = map_info_string(doc, "author");
  if (s.license.empty()) s.license = map_info_string(doc, "license");
  if (s.author.empty() || s.license.empty())
    return detail::refused("mod package refused: set an author and a license (map info, or CLI --author/--license)");
  // The default comes from the map's name and then passes the same checks as a folder name given
  // by the caller.
  if (s.folder.empty()) s.folder = folder_name(name);
  // The folder is joined below the output path: a name that leaves maps/ would write elsewhere.
  std::optional<std::string> unusable;
  // The path check below sees only the joined path, where "a/b" would look like two ordinary
  // folders. The result, maps/a/b/map.json, lies one level too deep for map_folders to find when
  // the package is opened again.
  if (s.folder.find('/') != std::string::npos) {
    unusable = "it holds a '/'";
  } else {
    unusable = mods::check_package_path("maps/" + s.folder + "/map.json");
  }
  if (unusable) {
    return detail::refused(fmt::format("mod package refused: maps/{} is not a usable folder name: {}",
                                       log::untrusted(s.folder, kNameText), *unusable));
  }
  if (detail::reserved_map_folder(s.folder)) {
    return detail::refused(fmt::format(
        "mod package refused: maps/{} is reserved for the original maps (MAP01..MAP99); choose another folder name",
        s.folder));
  }
  // Must come after the folder is settled, because the default id is derived from it.
  if (s.mod_id.empty()) s.mod_id = default_mod_id(s.folder);
  const unsigned profile = doc.av().scenario();
  if (profile < 1 || profile > save::kScenarioCount)
    return detail::refused(fmt::format("mod package refused: scenario profile {} outside 1..10", profile));
  // An early answer before the work of building the package. For a folder the target is judged
  // again under the write's lock, since it may change in between.
  if (const std::optional<std::string> refusal = detail::check_target_place(out, options.overwrite))
    return detail::refused(fmt::format("{} refused: {}", kWhat, *refusal));

  // The entries, the comparison with the original files and files_hash in the result all use this
  // one set, so they describe the same bytes.
  const save::SaveSet set = doc.written_set();
  if (std::optional<ExportResult> refusal = detail::refuse_unlimited(set, kWhat)) return std::move(*refusal);
  std::vector<mods::ZipFile> entries;
  // One entry for each map file, plus map.json and mod.json.
  entries.reserve(save::kMapFileCount + 2);
  for (std::size_t slot = 0; slot < save::kMapFileCount; ++slot) {
    const std::string_view file = save::kSpecs[slot].name;
    const std::vector<std::uint8_t>& bytes = set.file(static_cast<save::SaveFile>(slot));
    // Size and hash must both match. One matching file refuses the whole export, and nothing has
    // been written at this point.
    if (const mods::OriginalFiles::Match* match = originals.find(bytes.size(), sha256_hex(bytes))) {
      return detail::refused(fmt::format(
          "mod package refused: {} equals the original game's file {} ({}); packages may only contain your own maps",
          file, match->path, match->edition));
    }
    entries.push_back({"maps/" + s.folder + "/" + std::string(file), bytes});
  }

  // Collected while the options are read and handed on as notes of a successful export; they do
  // not refuse it.
  std::vector<std::string> problems;
  const ScenarioOptions scenario = scenario_options_from_json(doc.map_info(), &problems);
  std::vector<std::uint8_t> map_json = bytes_of(map_json_text(name, profile, scenario));
  mods::ModMap parsed;
  // Parses the generated text with the same reader that import_package_map uses, so a map.json
  // that the import could not read is refused here. The parsed value itself is not used further.
  if (const std::optional<std::string> error = mods::read_map_json(map_json, parsed))
    return detail::refused(fmt::format("{} refused: {}", kWhat, *error));
  entries.push_back({"maps/" + s.folder + "/map.json", std::move(map_json)});
  // Put in front of the map's files, so the manifest is the first entry of the package.
  entries.insert(entries.begin(), mods::ZipFile{"mod.json", bytes_of(mod_json_text(name, s, scenario))});

  // The package's own entries are read back from memory before anything is written: a zip
  // whole, a folder's entries before they go among the folder's other files, and the folder
  // again once they are there.
  const auto refused_package = [&](const mods::Package& package) {
    return detail::refused(fmt::format("{} refused: {} would not be a valid mod package: {}", kWhat, out_text,
                                       detail::package_errors(package)));
  };
  std::string error;
  // Built for a folder export too, where the archive is not written out but serves as the trial
  // package for the read below.
  const std::optional<std::vector<std::uint8_t>> zip = mods::build_zip(entries, error);
  if (!zip) return detail::refused(fmt::format("writing {} failed: {}", out_text, error));
  // The output path is passed along, but the bytes come from memory. For a zip, this package also
  // supplies the hash in the final message.
  mods::Package package = mods::read_zip_package(*zip, out, detail::package_options(originals));
  if (!package.ok()) return refused_package(package);
  if (s.zip) {
    try {
      formats::write_file(out, *zip, formats::Links::refuse);
    } catch (const formats::FormatError& e) {
      return detail::refused(fmt::format("writing {} failed: {}", out_text, log::untrusted(e.what(), kReasonText)));
    }
  } else {
    // The package's entries go into the folder among what else it holds, which stays.
    std::vector<files::NewFile> files;
    files.reserve(entries.size());
    // Copies each entry's data, so the files handed to the write do not depend on the entries.
    for (const mods::ZipFile& entry : entries) files.push_back(files::NewFile{entry.path, entry.data});
    // The guard looks at the folder under the write's lock.
    files::EntriesOptions write_options;
    write_options.wait = options.wait;
    // The judge below captures this by reference, which works because write_entries is called
    // within the same block.
    const auto guard = detail::target_guard(options.overwrite, true);
    write_options.judge = [&](const files::EntriesLook& look) { return files::EntriesDecision{guard(look), {}}; };
    // What was written is read back through the folder the write went into, under its lock.
    std::optional<std::string> unread;
    // Replaces the package read from memory with the one read from the folder, so the validity
    // check and the hash reported below describe what is really on disk, other files included.
    write_options.check = [&](const files::Result<files::FolderRead>& read) {
      if (read) {
        package = mods::read_package(*read, detail::package_options(originals));
      } else {
        // Only noted here; the refusal is made after write_entries has returned.
        unread = read.error().what();
      }
    };
    // Three kinds of failure are told apart: the folder was busy, the write was refused for
    // another reason, or it was tried and failed. The first two are worded as refusals, the last
    // as a failed write.
    if (const std::optional<files::EntriesFailure> failed = files::write_entries(out, files, write_options)) {
      if (failed->refused == files::EntriesFailure::Refused::busy)
        return detail::refused(fmt::format("{} refused: {}: {}", kWhat, out_text, failed->text(out)));
      if (failed->refused != files::EntriesFailure::Refused::no)
        return detail::refused(fmt::format("{} refused: {}", kWhat, failed->text(out)));
      return detail::refused(
          fmt::format("writing {} failed: {}", out_text, log::untrusted(failed->text(out), kReasonText)));
    }
    // From here on the files are in place. The result is still not ok, but it names the output
    // path so that the caller does not take the folder for untouched.
    if (unread) {
      ExportResult result = detail::refused(fmt::format("{} was written but cannot be read back: {}", out_text,
                                                        log::untrusted(*unread, kReasonText)));
      result.written = out;
      return result;
    }
    // The trial read has already passed, so a failure here comes from the state of the folder as a
    // whole, for instance from a file that was there before.
    if (!package.ok()) {
      ExportResult result = detail::refused(
          fmt::format("{} was written but is not a valid mod package: {}", out_text, detail::package_errors(package)));
      result.written = out;
      return result;
    }
  }
  ExportResult result;
  result.ok = true;
  result.notes = std::move(problems);
  result.written = out;
  // Hash of the map files alone, unlike the package hash in the message, which comes from the
  // package reader.
  result.files_hash = Document::files_hash(set);
  result.message = fmt::format("'{}' written as mod package {} (mod '{}' {}, maps/{}, package hash {})", shown_name,
                               out_text, log::untrusted(s.mod_id, kNameText), log::untrusted(s.version, kNameText),
                               s.folder, package.hash);
  VLK_LOG_INFO("editor.export", "{}", result.message);
  return result;
}

}  // namespace vlk::editor
