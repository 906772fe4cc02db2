// The import probe: opens and identifies the sources as the importer does, groups them by
// edition and tells what could be imported, without writing anything.
#include <vlk/content/importer.hpp>

#include <chrono>
#include <set>

#include <vlk/content/edition.hpp>
#include <vlk/content/identify.hpp>
#include <vlk/content/json_writer.hpp>
#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/disc_image.hpp>

#include "importer_support.hpp"

namespace vlk::content {

namespace fs = std::filesystem;
using detail::Opened;

namespace {

// Carries a single probe, because run() moves the result out at the end. Sources are identified
// one by one into res_.sources and opened_, then matched to editions. The opened sources stay
// alive in opened_ until then, since group() still reads their identifications and disc tracks.
class Prober {
 public:
  Prober(const ImportOptions& options, const EditionDb& db) : opt_(options), db_(db) {}
  ProbeResult run();

 private:
  void identify_one(std::size_t index, const detail::FloppySets& floppies);
  void group();
  void copy_to_followers(const detail::FloppySets& floppies);
  void conclude();
  void send(detail::EventWriter& event) {
    if (opt_.event) opt_.event(event.text());
  }

  // Both are references, so the options and the database must outlive the prober.
  const ImportOptions& opt_;
  const EditionDb& db_;
  ProbeResult res_;
  std::vector<std::unique_ptr<Opened>> opened_;  // parallel to res_.sources; null when none
};

// The order of the steps matters: group() sets usable and audio, copy_to_followers() needs those
// values on the leader, and conclude() counts usable sources with the followers included. With no
// sources the steps are skipped, and a listener gets just the final result event.
ProbeResult Prober::run() {
  VLK_LOG_SCOPE("Probe", "sources={}", opt_.sources.size());
  const auto start = std::chrono::steady_clock::now();
  if (opt_.sources.empty()) {
    res_.status = ImportStatus::invalid_arguments;
    res_.message = "no source given";
  } else {
    const detail::FloppySets floppies(opt_.sources);
    for (std::size_t i = 0; i < opt_.sources.size(); ++i) identify_one(i, floppies);
    group();
    copy_to_followers(floppies);
    if (opt_.event) {
      for (std::size_t i = 0; i < res_.sources.size(); ++i) {
        const ProbeSource& s = res_.sources[i];
        detail::EventWriter e("probe_source");
        JsonWriter& w = e.w();
        w.key("index").value(std::uint64_t{i}).key("source").value(s.source).key("source_type").value(s.type);
        w.key("disks").value(std::uint64_t{s.disks}).key("error").value(s.error).key("edition").value(s.edition);
        w.key("name").value(s.name).key("language").value(s.language).key("medium").value(s.medium);
        w.key("exe_sha256").value(s.exe_sha256).key("exe_match").value(s.exe_match);
        w.key("installed_layout").value(s.installed_layout).key("exe_only").value(s.exe_only);
        w.key("ok").value(std::uint64_t{s.ok}).key("missing").value(std::uint64_t{s.missing});
        w.key("different").value(std::uint64_t{s.different}).key("audio").value(s.audio).key("usable").value(s.usable);
        send(e);
      }
      for (const ProbeEdition& ed : res_.editions) {
        detail::EventWriter e("probe_edition");
        JsonWriter& w = e.w();
        w.key("edition").value(ed.id).key("name").value(ed.name).key("language").value(ed.language);
        w.key("medium").value(ed.medium).key("complete").value(ed.complete).key("files").value(std::uint64_t{ed.files});
        w.key("bytes").value(ed.bytes).key("maps").value(std::uint64_t{ed.maps});
        w.key("audio_tracks").value(std::uint64_t{ed.audio_tracks}).key("audio_unavailable").value(ed.audio_unavailable);
        w.key("missing").value(std::uint64_t{ed.missing_count});
        w.key("missing_files").value(detail::list_paths(ed.missing, ed.missing_count));
        send(e);
      }
    }
    conclude();
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start);
  res_.seconds = static_cast<double>(elapsed.count()) / 1e9;
  VLK_LOG_INFO("content", "probe {}: {} ({:.1f} s)", to_string(res_.status), res_.message, res_.seconds);
  if (opt_.event) {
    detail::EventWriter e("result");
    e.w().key("status").value(to_string(res_.status)).key("message").value(res_.message);
    e.w().key("seconds").value(res_.seconds);
    send(e);
  }
  return std::move(res_);
}

// Adds exactly one entry to res_.sources and one to opened_, even on failure, so that an index
// means the same source in both. A follower gets an entry with just its path and a null pointer;
// copy_to_followers() fills in the rest later.
void Prober::identify_one(std::size_t index, const detail::FloppySets& floppies) {
  ProbeSource s;
  s.source = log::path_str(opt_.sources[index]);
  if (opt_.event) {
    detail::EventWriter e("probe_start");
    e.w().key("index").value(std::uint64_t{index}).key("source").value(s.source);
    send(e);
  }
  std::unique_ptr<Opened> opened;
  if (!floppies.is_follower(index)) {
    try {
      opened = std::make_unique<Opened>();
      opened->source = floppies.open_slot(opt_.sources, index);
      if (floppies.leader() == index) s.disks = floppies.disks().size();
      s.type = std::string(opened->source->type());
      IdentifyOptions io;
      io.check_audio = false;
      io.progress = opt_.progress;
      opened->id = identify(*opened->source, db_, io);
      const Identification& id = opened->id;
      // Recorded before the edition test, so a source that matches no edition still shows its
      // hash.
      s.exe_sha256 = id.exe_sha256;
      if (id.edition != nullptr) {
        s.edition = id.edition->id;
        s.name = id.edition->name;
        s.language = id.edition->language;
        s.medium = id.edition->medium;
        s.exe_only = id.edition->exe_only;
        s.exe_match = id.exe_match;
        s.installed_layout = id.installed_layout;
        s.ok = id.count(CheckStatus::ok, false);
        s.missing = id.count(CheckStatus::missing, false);
        s.different = id.count(CheckStatus::mismatch, false);
      }
      VLK_LOG_INFO("content", "probe: source {} ({}): edition '{}', exe match {}, {} ok, {} missing, {} different",
                   s.source, s.type, s.edition, s.exe_match, s.ok, s.missing, s.different);
    } catch (const std::exception& e) {
      // A source that cannot be opened or identified does not stop the others. Fields filled
      // before the throw stay, such as the type, and the null pointer left in opened_ keeps the
      // source out of group().
      s.error = e.what();
      VLK_LOG_WARN("content", "probe: source {}: {}", s.source, e.what());
      opened.reset();
    }
  }
  res_.sources.push_back(std::move(s));
  opened_.push_back(std::move(opened));
}

// Builds one entry per edition that at least one source was identified as, in database order.
// Files are picked from all sources of the edition together, so two sources that each hold half of
// the files can make it complete between them.
void Prober::group() {
  for (const Edition& edition : db_.editions()) {
    if (edition.exe_only) continue;
    std::vector<std::size_t> indices;
    std::vector<const Identification*> ids;
    for (std::size_t i = 0; i < opened_.size(); ++i) {
      // Compared by address, so an identification must point into this same database.
      if (opened_[i] != nullptr && opened_[i]->id.edition == &edition) {
        // indices and ids grow in step: position n in ids belongs to source indices[n]. With
        // sources 0 and 3 matching, ids[1] is source 3.
        indices.push_back(i);
        ids.push_back(&opened_[i]->id);
      }
    }
    if (indices.empty()) continue;
    ProbeEdition ed;
    ed.id = edition.id;
    ed.name = edition.name;
    ed.language = edition.language;
    ed.medium = edition.medium;
    ed.sources = indices;
    std::set<std::string_view> folders;
    // The list holds files without a source too, so files and bytes describe the whole edition,
    // not just what was found.
    for (const detail::PickedFile& f : detail::pick_sources(edition, ids)) {
      ++ed.files;
      ed.bytes += f.file->size;
      if (f.file->kind == FileKind::map) folders.insert(detail::map_folder(f.file->path));
      if (!f.source) {
        ++ed.missing_count;
        // Just the first ten paths are kept for messages, while missing_count has the full number:
        // 14 missing files give a count of 14 and 10 paths.
        if (ed.missing.size() < 10) ed.missing.push_back(f.file->path);
      }
    }
    ed.maps = folders.size();
    ed.complete = ed.missing_count == 0;
    if (edition.is_cd()) {
      // A position in ids, not a source index, so the result is stored through indices. Finding no
      // image sets audio_unavailable but leaves complete as it is.
      const std::optional<std::size_t> chosen = detail::pick_audio_image(ids);
      if (!chosen) {
        ed.audio_unavailable = true;
      } else {
        for (const formats::Track& t : ids[*chosen]->source->disc()->tracks()) ed.audio_tracks += t.is_audio() ? 1u : 0u;
        res_.sources[indices[*chosen]].audio = ed.audio_tracks != 0;
      }
    }
    // The sources of an edition share the verdict, even one that added no file of its own.
    for (std::size_t i : indices) res_.sources[i].usable = ed.complete;
    res_.editions.push_back(std::move(ed));
  }
}

// Followers were not opened, so they take over the leader's whole entry and keep their own path.
// An edition's list of source indices still names just the leader.
void Prober::copy_to_followers(const detail::FloppySets& floppies) {
  if (!floppies.leader()) return;
  const ProbeSource& leader = res_.sources[*floppies.leader()];
  for (std::size_t i = 0; i < res_.sources.size(); ++i) {
    if (!floppies.is_follower(i)) continue;
    ProbeSource copy = leader;
    copy.source = std::move(res_.sources[i].source);
    res_.sources[i] = std::move(copy);
  }
}

// Picks the status and one message, in this order: editions that can be imported, the first
// incomplete one in database order, a source whose edition is exe_only, nothing known. One
// complete edition is enough for ok, whatever the other sources hold. Why a source failed to open
// is told in its own error field, not here.
void Prober::conclude() {
  std::size_t complete = 0, usable = 0;
  for (const ProbeEdition& ed : res_.editions) complete += ed.complete ? 1u : 0u;
  for (const ProbeSource& s : res_.sources) usable += s.usable ? 1u : 0u;
  if (complete > 0) {
    res_.status = ImportStatus::ok;
    res_.message = fmt::format("{} of {} source(s) usable, {} edition(s) can be imported", usable, res_.sources.size(),
                               complete);
    return;
  }
  res_.status = ImportStatus::source_problem;
  for (const ProbeEdition& ed : res_.editions) {
    if (ed.complete) continue;
    res_.message = fmt::format("edition {} is incomplete: {} needed file(s) missing or different in every source ({})",
                               ed.id, ed.missing_count, detail::list_paths(ed.missing, ed.missing_count));
    return;
  }
  for (const ProbeSource& s : res_.sources) {
    if (s.exe_only && !s.edition.empty()) {
      res_.message = "source '" + s.source + "' is " + s.edition + ", whose file list has not been recorded yet";
      return;
    }
  }
  res_.message = "no source is a known edition";
}

}  // namespace

ProbeResult probe_sources(const ImportOptions& options, const EditionDb& db) { return Prober(options, db).run(); }

// Paths come in the order the sources were given. The disks of a usable floppy set are all listed,
// since followers carry the leader's usable flag.
std::vector<std::string> ProbeResult::usable_sources() const {
  std::vector<std::string> out;
  for (const ProbeSource& s : sources) {
    if (s.usable) out.push_back(s.source);
  }
  return out;
}

// Key names differ from the events that run() sends: here missing is the list of paths and
// missing_count the number, while in the probe_edition event missing is the number and
// missing_files the list. The same goes for type here and source_type there.
std::string ProbeResult::to_json(bool pretty) const {
  JsonWriter w(pretty);
  w.begin_object();
  w.key("status").value(content::to_string(status)).key("message").value(message).key("seconds").value(seconds);
  w.key("sources").begin_array();
  for (const ProbeSource& s : sources) {
    w.begin_object().key("source").value(s.source).key("type").value(s.type).key("error").value(s.error);
    w.key("edition").value(s.edition).key("name").value(s.name).key("language").value(s.language);
    w.key("medium").value(s.medium).key("exe_sha256").value(s.exe_sha256).key("exe_match").value(s.exe_match);
    w.key("installed_layout").value(s.installed_layout).key("exe_only").value(s.exe_only);
    w.key("ok").value(std::uint64_t{s.ok}).key("missing").value(std::uint64_t{s.missing});
    w.key("different").value(std::uint64_t{s.different}).key("audio").value(s.audio).key("usable").value(s.usable);
    w.end_object();
  }
  w.end_array();
  w.key("editions").begin_array();
  for (const ProbeEdition& ed : editions) {
    w.begin_object().key("id").value(ed.id).key("name").value(ed.name).key("language").value(ed.language);
    w.key("medium").value(ed.medium).key("sources").begin_array();
    for (std::size_t i : ed.sources) w.value(std::uint64_t{i});
    w.end_array();
    w.key("complete").value(ed.complete).key("files").value(std::uint64_t{ed.files}).key("bytes").value(ed.bytes);
    w.key("maps").value(std::uint64_t{ed.maps}).key("audio_tracks").value(std::uint64_t{ed.audio_tracks});
    w.key("audio_unavailable").value(ed.audio_unavailable).key("missing_count").value(std::uint64_t{ed.missing_count});
    w.key("missing").begin_array();
    for (const std::string& p : ed.missing) w.value(p);
    w.end_array().end_object();
  }
  w.end_array();
  w.end_object();
  return w.str();
}

}  // namespace vlk::content
