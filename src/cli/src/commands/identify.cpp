// identify: names the edition found in one source and checks it file by file, without importing
// anything. Prints the report, or a JSON object with --json; exits 0 when the copy is complete
// and 3 when it is unknown, unreadable or incomplete.
#include <string>
#include <string_view>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/content/edition.hpp>
#include <vlk/content/identify.hpp>
#include <vlk/content/json_writer.hpp>
#include <vlk/content/source.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>

#include "../edition_db.hpp"

namespace vlk::cli {
namespace {

// Builds the whole report as one string. id.files is walked once for the missing files and once
// for the differing ones, so each array holds one status and files that match show up only in the
// "ok" count. id holds pointers (source, edition, and the file and track of a check), so the
// objects behind them must still be alive here.
std::string json_report(const content::Identification& id) {
  using content::CheckStatus;
  content::JsonWriter w(true);
  w.begin_object();
  w.key("source").value(id.source->name());
  w.key("type").value(id.source->type());
  // A null edition means that none was recognised. It is written as an empty string, so the key is
  // present in either case.
  w.key("edition").value(id.edition != nullptr ? std::string_view(id.edition->id) : std::string_view());
  w.key("exe_match").value(id.exe_match);
  w.key("installed_layout").value(id.installed_layout);
  w.key("root").value(id.root);
  w.key("exe").value(id.exe_found);
  w.key("exe_sha256").value(id.exe_sha256);
  w.key("complete").value(id.complete());
  w.key("ok").value(std::uint64_t{id.count(CheckStatus::ok, false)});
  w.key("missing").begin_array();
  for (const content::FileCheck& c : id.files) {
    if (c.status != CheckStatus::missing) continue;
    w.begin_object().key("path").value(c.file->path).key("kind").value(content::to_string(c.file->kind));
    // Missing files of kind extra are listed too, but with needed set to false; every other kind
    // gives true.
    w.key("needed").value(c.file->kind != content::FileKind::extra).end_object();
  }
  w.end_array();
  w.key("different").begin_array();
  for (const content::FileCheck& c : id.files) {
    if (c.status != CheckStatus::mismatch) continue;
    w.begin_object().key("path").value(c.file->path);
    // Only this loop reads source_file, because a file that differs has a counterpart in the
    // source to compare with. Keep the status test in front of it: a check without such a
    // counterpart must not get here.
    w.key("size").value(std::uint64_t{c.source_file->size}).key("expected_size").value(std::uint64_t{c.file->size});
    w.key("sha256").value(c.actual_sha256).key("expected_sha256").value(c.file->sha256).end_object();
  }
  w.end_array();
  w.key("unknown").begin_array();
  for (const std::string& path : id.unknown) w.value(path);
  w.end_array();
  w.key("audio").begin_array();
  // Audio checks are not filtered by status, unlike the files above, so matching tracks appear
  // here as well.
  for (const content::AudioCheck& a : id.audio) {
    w.begin_object().key("track").value(a.track->number).key("status").value(content::to_string(a.status));
    w.key("sectors").value(std::uint64_t{a.actual_sectors}).key("expected_sectors").value(std::uint64_t{a.track->sectors});
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.str() + "\n";
}

// Parses, opens, identifies and prints, in that order. Bad arguments end with 2 before anything is
// opened.
int run(const Context& context) {
  static constexpr std::string_view kValueOptions[] = {"--editions"};
  static constexpr std::string_view kFlagOptions[] = {"--json", "--no-audio"};
  std::string error;
  const auto args = parse_args(context.args, kValueOptions, kFlagOptions, error);
  // The order of the tests matters: args may be dereferenced only once it is known to hold a
  // value. The message below makes the same distinction, using the parser's error text only when
  // parsing failed.
  if (!args || args->positional.size() != 1) {
    VLK_LOG_ERROR("cli", "identify: {} (usage: identify <source> [--json] [--no-audio] [--editions <dir>])",
                  log::untrusted(args ? std::string("expected exactly one source") : error, 1000));
    return 2;
  }
  // This stands outside the try block below, so an exception thrown while loading is not turned
  // into exit code 3 here. db and source are locals of run and so outlive the report that is built
  // from id.
  const content::EditionDb db = load_edition_db(*args);
  std::unique_ptr<content::Source> source;
  try {
    source = content::open_source(args->positional.front());
  } catch (const content::ContentError& e) {
    VLK_LOG_ERROR("cli", "identify: {}", e.what());
    return 3;
  } catch (const formats::FormatError& e) {
    VLK_LOG_ERROR("cli", "identify: {}", e.what());
    return 3;
  }
  content::IdentifyOptions options;
  options.check_audio = !args->has("--no-audio");
  const content::Identification id = content::identify(*source, db, options);
  out(args->has("--json") ? json_report(id) : content::describe(id, 20));
  // The same complete() fills the "complete" key of the JSON, so the exit code and the report
  // agree.
  return id.complete() ? 0 : 3;
}

// Nothing else in this file refers to run; it is reached through the pointer handed over here.
const Registration kRegistration{{"identify", "<source> [--json] [--no-audio] [--editions <dir>]",
                                  "name the edition of a CD image/drive/folder; exit 3 if unknown or incomplete", &run}};

}  // namespace
}  // namespace vlk::cli
