// import: brings a player's copy of the game into a data folder (identify, copy and verify, CD
// audio to FLAC), or with --probe only says what could be imported. Output: progress lines and a
// summary, one JSON document (--silent), or JSON lines (--json-progress); --json-log appends the
// importer's event lines to a file. Exit codes: 0 ok, 1 failed, 2 usage, 3 unusable source.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <span>
#include <memory>
#include <string>
#include <string_view>

#include <vlk/cli/args.hpp>
#include <vlk/cli/command.hpp>
#include <vlk/content/edition.hpp>
#include <vlk/content/importer.hpp>
#include <vlk/content/json_writer.hpp>
#include <vlk/core/files.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

#include "../edition_db.hpp"

#include "../numbers.hpp"

namespace vlk::cli {
namespace {

// usage_error passes data() to fputs, which reads up to a terminating zero. That works because the
// view covers a whole string literal; a view of part of a string would not do.
constexpr std::string_view kUsage =
    "usage: import --source <cd image|floppy image(s)|drive|folder> [--source ...] --target <dir>\n"
    "              [--silent] [--json-log <file>] [--json-progress] [--no-audio] [--force] [--flac-level 0-8]\n"
    "              [--editions <dir>]\n"
    "       import --probe --source <src> [--source ...] [--silent | --json-progress] [--editions <dir>]\n"
    "exit codes: 0 ok, 1 error, 2 usage, 3 source not recognised/incomplete/modified\n";

void print_line(const std::string& line) { out(line + "\n"); }

// Rounds down, so 999 of 1000 gives 99, and 100 appears only once done has reached total. An empty
// job (total 0) counts as finished, which also avoids a division by zero. The product done * 100
// must fit into 64 bits, which holds for done up to about 1.8e17.
int percent_of(std::uint64_t done, std::uint64_t total) {
  return total == 0 ? 100 : static_cast<int>(done * 100 / total);
}

// Progress for people: a line when a stage begins, when its percentage has grown by five points
// and when it reaches 100.
struct ProgressPrinter {
  std::string stage_;
  // Far enough below zero that the first call prints at 0 percent, even if its stage name equals
  // the initial empty string.
  int last_ = -100;

  void operator()(std::string_view stage, std::string_view item, std::uint64_t done, std::uint64_t total) {
    const int percent = percent_of(done, total);
    // After a line at 42, the values 43 to 46 stay silent and 47 prints. After one at 97, 98 and
    // 99 stay silent, but 100 prints through the last condition; a repeated 100 is then dropped
    // because last_ is already 100. A new stage prints whatever its percentage.
    if (stage == stage_ && percent <= last_ + 4 && !(percent == 100 && last_ != 100)) return;
    stage_ = stage;
    last_ = percent;
    out(fmt::format("  {:<8} {:3} %  {}\n", stage, percent, log::untrusted(item, 300)));
  }
};

// Progress as JSON lines: one whenever the stage or the percentage changes.
struct JsonProgress {
  std::string stage_;
  // No percentage is ever -1, so the first call always prints.
  int last_ = -1;

  void operator()(std::string_view stage, std::string_view item, std::uint64_t done, std::uint64_t total) {
    const int percent = percent_of(done, total);
    // A change of item or of the byte count alone gives no line, so a stage whose percentage only
    // rises prints at most 101 lines from 0 to 100.
    if (stage == stage_ && percent == last_) return;
    stage_ = stage;
    last_ = percent;
    // A fresh writer per call makes every line a complete JSON object of its own.
    content::JsonWriter w;
    w.begin_object().key("type").value("progress").key("stage").value(stage).key("item").value(item);
    w.key("done").value(done).key("total").value(total).key("percent").value(percent).end_object();
    print_line(w.str());
  }
};

// Puts the text together in a fixed order: source reports, one paragraph per edition, available
// editions with their maps, warnings, and the status last. Sections without entries are left out,
// so a failed import can shrink to little more than its status line. MB figures are whole numbers
// rounded down: 1572864 bytes show as 1 MB.
std::string summary(const content::ImportResult& r) {
  std::string text;
  for (const content::SourceReport& s : r.sources) text += "\n" + s.report;
  for (const content::EditionReport& e : r.editions) {
    text += fmt::format("\n{} ({}): {} files, {} MB ({} copied, {} already verified), {} audio tracks", e.id, e.name,
                        e.files_total, e.bytes_total / 1048576, e.files_copied, e.files_skipped, e.audio.size());
    std::uint64_t pcm = 0, flac = 0;
    std::size_t matching = 0;
    for (const content::AudioReport& a : e.audio) {
      pcm += a.pcm_bytes;
      flac += a.flac_bytes;
      matching += a.matches_reference ? 1u : 0u;
    }
    // The test keeps the percentage below from dividing by zero when there are no tracks or they
    // hold no data. With 600 MB of PCM and 330 MB of FLAC the text shows 55.0 %.
    if (pcm != 0) {
      text += fmt::format(" ({} MB PCM -> {} MB FLAC, {:.1f} %; {} of {} match the reference rip)", pcm / 1048576,
                          flac / 1048576, static_cast<double>(flac) * 100.0 / static_cast<double>(pcm), matching,
                          e.audio.size());
    }
    text += fmt::format(", {:.1f} s\n", e.seconds);
  }
  // The primary edition, the music and the map list are printed only together with at least one
  // available edition.
  if (!r.available.empty()) {
    text += "\navailable editions:";
    for (const std::string& id : r.available) text += " " + id;
    text += fmt::format("\nprimary: {}, music: {}\nmaps:\n", r.primary, r.music);
    for (const content::MapEntry& m : r.maps) {
      text += fmt::format("  {:<22} {:<16} {}\n", m.edition + "/" + m.folder, m.name,
                          m.duplicate_of.empty() ? std::string() : "(same map as " + m.duplicate_of + ")");
    }
  }
  for (const std::string& w : r.warnings) text += "warning: " + w + "\n";
  text += fmt::format("\n{}: {} ({:.1f} s)\n", content::to_string(r.status), r.message, r.seconds);
  return text;
}

// Each source gets one line, and the tests run from worst to best known: a read error first, then
// a recognised or closest edition, then no edition at all. The editions follow with their own
// totals, and the status comes last.
std::string probe_report(const content::ProbeResult& r) {
  std::string text;
  for (const content::ProbeSource& s : r.sources) {
    if (!s.error.empty()) {
      text += fmt::format("{}: cannot be read: {}\n", s.source, s.error);
    } else if (!s.edition.empty()) {
      // The suffix depends on the order of the tests: exe_only wins over usable, so a source
      // without a recorded file list is not also called incomplete.
      text += fmt::format("{} ({}): {} ({}, {}{}){}{}\n", s.source, s.type, s.edition, s.name,
                          s.exe_match ? "recognised by the EXE" : "closest match",
                          s.installed_layout ? ", installed copy" : "", s.audio ? ", CD music" : "",
                          s.exe_only ? " - file list not recorded yet" : (s.usable ? "" : " - incomplete"));
    } else {
      text += fmt::format("{} ({}): not a known edition\n", s.source, s.type);
    }
  }
  for (const content::ProbeEdition& e : r.editions) {
    text += fmt::format("{}: {} file(s), {} MB, {} map folder(s), {} audio track(s): {}\n", e.id, e.files,
                        e.bytes / 1048576, e.maps, e.audio_tracks,
                        e.complete ? std::string("complete")
                                   : fmt::format("{} file(s) missing or different", e.missing_count));
  }
  text += fmt::format("\n{}: {} ({:.1f} s)\n", content::to_string(r.status), r.message, r.seconds);
  return text;
}

// The switch has no default label, so a compiler that warns about unhandled enumerators can point
// out a status added later. The return after it covers values outside the enumeration and counts
// them as failure.
int exit_code(content::ImportStatus status) {
  switch (status) {
    case content::ImportStatus::ok: return 0;
    case content::ImportStatus::invalid_arguments: return 2;
    case content::ImportStatus::source_problem: return 3;
    case content::ImportStatus::failed: return 1;
  }
  return 1;
}

// Returns the usage exit code itself, so that callers can write return usage_error(...).
int usage_error(const std::string& text) {
  VLK_LOG_ERROR("cli", "import: {}", log::untrusted(text, 1000));
  std::fputs(kUsage.data(), stderr);
  std::fflush(stderr);
  return 2;
}

// Everything that can be refused cheaply, such as arguments, the compression level and the log
// file, is checked before the edition data is loaded and the sources are touched.
int run(const Context& context) {
  static constexpr std::string_view kValueOptions[] = {"--source", "--target", "--json-log", "--flac-level",
                                                       "--editions"};
  static constexpr std::string_view kFlagOptions[] = {"--silent", "--no-audio", "--force", "--probe",
                                                      "--json-progress"};
  std::string error;
  const auto args = parse_args(context.args, kValueOptions, kFlagOptions, error);
  if (!args) return usage_error(error);
  const bool probe = args->has("--probe");
  const std::vector<std::string> sources = args->all("--source");
  // A target is demanded only for a real import; a probe does without one, and options.target is
  // then left empty below.
  if (!args->positional.empty() || sources.empty() || (!probe && !args->value("--target"))) {
    return usage_error(probe ? "--source is required" : "--source and --target are required");
  }

  content::ImportOptions options;
  for (const std::string& s : sources) options.sources.emplace_back(s);
  options.target = args->value("--target").value_or("");
  options.audio = !args->has("--no-audio");
  options.force = args->has("--force");
  std::string problem;
  // The message dereferences the option's value, which relies on number_option failing only when
  // --flac-level was given.
  if (!number_option(*args, "--flac-level", std::uint32_t{0}, std::uint32_t{8}, options.flac_level, problem)) {
    VLK_LOG_ERROR("cli", "import: --flac-level '{}' must be 0..8", log::untrusted(*args->value("--flac-level"), 100));
    return 2;
  }
  const bool json_lines = args->has("--json-progress");
  // --json-progress wins when both options are given: JSON lines are printed, and the single
  // closing document is not.
  const bool silent = args->has("--silent") && !json_lines;

  // The JSON log is appended to, line by line; a FIFO that a front end reads, or a device, is
  // written in place, and one that nothing reads is refused instead of waited on.
  vlk::files::Fd json_log;
  // A copy that outlives the if below, because the event callback still names the file in its
  // error message.
  std::string json_log_path;
  bool json_log_failed = false;
  if (const auto path = args->value("--json-log")) {
    json_log_path = *path;
    try {
      json_log = vlk::files::open_for_appending(*path, false, vlk::files::Links::follow);
    } catch (const vlk::files::FileError& e) {
      VLK_LOG_ERROR("cli", "import: cannot open JSON log '{}': {}", log::untrusted(*path, 1000), e.reason());
      return 1;
    }
  }
  // Without a reader for the events no callback is set. The lambda captures locals of run by
  // reference, which holds because both calls that receive options finish before run returns.
  if (json_lines || json_log) {
    options.event = [&](const std::string& line) {
      // After the first failed write the log is left alone, so the error is reported once, while
      // lines for --json-progress go on.
      if (json_log && !json_log_failed) {
        // Text and newline are joined first, so that a line goes out in one call instead of two.
        const std::string text = line + '\n';
        const vlk::files::Result<void> written = vlk::files::try_write_all(
            json_log.get(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), json_log_path);
        if (!written) {
          // A log that silently stops would look complete; say so and fail the command.
          json_log_failed = true;
          VLK_LOG_ERROR("cli", "import: writing JSON log '{}' failed: {}", log::untrusted(json_log_path, 1000),
                        written.error().reason());
        }
      }
      if (json_lines) print_line(line);
    };
  }
  if (json_lines) {
    // The lambda holds a shared pointer, so copies of the callback share one stage_ and last_.
    // Separate copies of the state would repeat lines.
    auto printer = std::make_shared<JsonProgress>();
    options.progress = [printer](std::string_view s, std::string_view i, std::uint64_t d, std::uint64_t t) {
      (*printer)(s, i, d, t);
    };
  } else if (!silent) {
    auto printer = std::make_shared<ProgressPrinter>();
    options.progress = [printer](std::string_view s, std::string_view i, std::uint64_t d, std::uint64_t t) {
      (*printer)(s, i, d, t);
    };
  }

  const content::EditionDb db = load_edition_db(*args);
  int code = 0;
  // Both branches choose the output alike: one JSON document when silent, nothing more when JSON
  // lines were asked for, otherwise a text report.
  if (probe) {
    const content::ProbeResult result = content::probe_sources(options, db);
    if (silent) {
      out(result.to_json(true) + "\n");
    } else if (!json_lines) {
      out(probe_report(result));
    }
    code = exit_code(result.status);
  } else {
    const content::ImportResult result = content::run_import(options, db);
    if (silent) {
      out(result.to_json(true) + "\n");
    } else if (!json_lines) {
      out(summary(result));
    }
    code = exit_code(result.status);
  }
  // A broken log turns only success into 1. A result such as 3 for an unusable source is kept,
  // since it says more than the log failure.
  return json_log_failed && code == 0 ? 1 : code;
}

const Registration kRegistration{{"import",
                                  "[--probe] --source <src> [--source ...] --target <dir> [--silent] [--json-progress]",
                                  "identify, copy and verify the original's files, CD audio to FLAC (exit 3: bad source)",
                                  &run}};

}  // namespace
}  // namespace vlk::cli
