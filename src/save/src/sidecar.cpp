/*
 * Turns the text of VELKOR.JSON into a Sidecar and back, and compares the mods a save records with
 * those installed. Reading goes from the plain fields to the mods and then to the pending events,
 * because a mod event is checked against the mods already read. Bad or surplus entries are dropped
 * with a note in the sidecar's problems, while a top level that is not an object throws. Keys that
 * the reader does not know are kept in order and written back at the end. The scenario queries at
 * the bottom look into those kept keys.
 */
#include <vlk/save/sidecar.hpp>

#include <algorithm>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>
#include <vlk/formats/error.hpp>

#include "sidecar_text.hpp"

namespace vlk::save {

namespace detail {

std::string excerpt(const Json& value) { return log::untrusted(value.dump(false), 200); }

}  // namespace detail

namespace {

using detail::excerpt;

constexpr std::size_t kExcerptBytes = 200;
// The order counts: hidden_scenario() takes the first usable number, so the catalogue section goes
// before the piece layer.
constexpr std::array<std::string_view, 2> kHidingKeys = {kCatalogueKey, kPieceLayerKey};

// Text from the file (a mod id, an event name) inside a message.
std::string file_text(std::string_view text) { return log::untrusted(text, kExcerptBytes); }

void note(std::vector<std::string>& problems, std::string text) {
  // Logs before the move, since the text may be empty afterwards.
  VLK_LOG_WARN("save", "VELKOR.JSON: {}", text);
  problems.push_back(std::move(text));
}

bool contains(std::span<const std::string_view> keys, std::string_view key) {
  return std::find(keys.begin(), keys.end(), key) != keys.end();
}

// 1 to 16 hexadecimal digits of either case, nothing else.
std::optional<std::uint64_t> parse_rng(const Json& value) {
  if (value.kind() != Json::Kind::string) return std::nullopt;
  const std::string& text = value.as_string();
  // Sixteen digits of four bits fill exactly 64 bits, so this limit also keeps the sum below from
  // overflowing. "1F" gives 1 * 16 + 15 = 31.
  if (text.empty() || text.size() > 16) return std::nullopt;
  std::uint64_t result = 0;
  for (const char c : text) {
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    result = result * 16 + digit;
  }
  return result;
}

// A missing value and one of another kind both become the empty string, so callers treat a wrong
// type like an absent field.
std::string string_or_empty(const Json* value) {
  return value != nullptr && value->kind() == Json::Kind::string ? value->as_string() : std::string();
}

// A mod's own event is named after its id: the id, a point and at least one more character.
bool sent_by_recorded_mod(std::string_view name, const std::vector<SidecarMod>& mods) {
  return std::any_of(mods.begin(), mods.end(), [&](const SidecarMod& mod) {
    // The length test comes first and keeps the index in the last test inside the name. For the id
    // "abc", "abc.x" passes, "abc." is too short, and "abcd.x" fails because a 'd' stands where
    // the point belongs.
    return name.size() > mod.id.size() + 1 && name.substr(0, mod.id.size()) == mod.id && name[mod.id.size()] == '.';
  });
}

// Needs read_version to be set already, as it decides how a refused entry is reported.
void read_mods(const Json& list, Sidecar& sidecar) {
  for (const Json& item : list.items()) {
    // Tested before an entry is read, so a list of exactly the maximum length gives no note and a
    // longer one gives a single note.
    if (sidecar.mods.size() >= kMaxSidecarMods) {
      note(sidecar.problems, fmt::format("more than {} mod records; the rest is dropped", kMaxSidecarMods));
      return;
    }
    std::string refusal;
    std::optional<SidecarMod> mod = SidecarMod::from_json(item, &refusal);
    if (mod) {
      // The first record of an id wins, which keeps ids unique for find_mod() and compare_mods().
      if (sidecar.find_mod(mod->id) != nullptr) {
        note(sidecar.problems,
             fmt::format("mod '{}' is listed twice; the second record is dropped", file_text(mod->id)));
      } else {
        sidecar.mods.push_back(std::move(*mod));
      }
    } else if (sidecar.read_version < 2) {
      VLK_LOG_INFO("save", "VELKOR.JSON version 1: placeholder mod entry {} dropped", excerpt(item));
    } else {
      note(sidecar.problems, std::move(refusal));
    }
  }
}

// Must run after read_mods(), because a mod event is accepted only when its name starts with the
// id of a recorded mod.
void read_pending_events(const Json& list, Sidecar& sidecar) {
  for (const Json& item : list.items()) {
    if (sidecar.pending_events.size() >= kMaxPendingEvents) {
      note(sidecar.problems, fmt::format("more than {} pending events; the rest is dropped", kMaxPendingEvents));
      return;
    }
    const Json* hook = item.find("hook");
    const sim::HookInfo* info =
        hook != nullptr && hook->kind() == Json::Kind::string ? sim::find_hook(hook->as_string()) : nullptr;
    // A hook that is missing, not a string, unknown or not of the event kind ends here, so info
    // can be used freely below.
    if (info == nullptr || info->kind != sim::HookKind::event) {
      note(sidecar.problems, fmt::format("pending event {} is not a known event hook; dropped", excerpt(item)));
      continue;
    }
    const Json* name = item.find("name");
    // Refused whole instead of cut, as a shortened name would be a different event.
    if (name != nullptr && name->kind() == Json::Kind::string && name->as_string().size() > kMaxEventNameBytes) {
      note(sidecar.problems, fmt::format("pending event {} has a name longer than {} characters; dropped",
                                         excerpt(item), kMaxEventNameBytes));
      continue;
    }
    sim::HookEvent event;
    event.id = info->id;
    event.name = string_or_empty(name);
    if (const Json* args = item.find("args"); args != nullptr && args->is_array()) {
      // Surplus arguments are ignored, and those the list lacks keep the event's initial values.
      const std::size_t count = std::min(args->items().size(), event.args.size());
      for (std::size_t i = 0; i < count; ++i) event.args[i] = args->items()[i].as_int(0);
    }
    if (const Json* depth = item.find("depth"); depth != nullptr) {
      // Clamped as a signed 64-bit number before the cast, so -3 becomes 0 and not a huge unsigned
      // depth.
      event.depth = static_cast<unsigned>(std::clamp<std::int64_t>(depth->as_int(0), 0, kMaxEventDepth));
    }
    if (event.id == sim::HookId::mod_event) {
      // Only mod events need a name. For other hooks an absent name, or one that is not a string,
      // is accepted as empty.
      if (event.name.empty()) {
        note(sidecar.problems, "pending mod event without a name; dropped");
        continue;
      }
      // A mod event is delivered to the mods as coming from its sender; one that names no mod
      // of this game would be delivered as if a mod had sent it.
      if (!sent_by_recorded_mod(event.name, sidecar.mods)) {
        note(sidecar.problems,
             fmt::format("pending mod event '{}' names no recorded mod; dropped", file_text(event.name)));
        continue;
      }
    }
    sidecar.pending_events.push_back(std::move(event));
  }
}

// Writes the form that read_pending_events() takes. An empty name and a depth of 0 are left out to
// keep the entry short.
Json event_to_json(const sim::HookEvent& event) {
  Json out = Json::object();
  out.set("hook", Json::string(std::string(sim::to_string(event.id))));
  Json args = Json::array();
  for (const std::int64_t arg : event.args) args.push_back(Json::number(arg));
  out.set("args", std::move(args));
  if (!event.name.empty()) out.set("name", Json::string(event.name));
  if (event.depth != 0) out.set("depth", Json::number(event.depth));
  return out;
}

}  // namespace

// Only three things refuse a record: it is not an object, it has no id, or its "rng" cannot be
// read. Other fields of the wrong kind fall back to a default. The refusal text is written only on
// failure, and the pointer to it may be null.
std::optional<SidecarMod> SidecarMod::from_json(const Json& value, std::string* refusal) {
  const auto refuse = [&](std::string_view reason) -> std::optional<SidecarMod> {
    if (refusal != nullptr) *refusal = fmt::format("mod record {} {}; dropped", excerpt(value), reason);
    return std::nullopt;
  };
  if (!value.is_object()) return refuse("is not an object");
  SidecarMod mod;
  mod.id = string_or_empty(value.find("id"));
  if (mod.id.empty()) return refuse("has no \"id\"");
  mod.version = string_or_empty(value.find("version"));
  mod.package = string_or_empty(value.find("package"));
  mod.api = string_or_empty(value.find("api"));
  if (const Json* remake = value.find("remake_only")) mod.remake_only = remake->as_bool(false);
  if (const Json* settings = value.find("settings"); settings != nullptr && settings->is_object()) {
    mod.settings = *settings;
  }
  if (const Json* storage = value.find("storage"); storage != nullptr && storage->kind() == Json::Kind::string) {
    mod.storage = storage->as_string();
  }
  // A missing "rng" is accepted and keeps the initial value, but one that is present and malformed
  // refuses the whole record.
  if (const Json* rng = value.find("rng")) {
    const std::optional<std::uint64_t> state = parse_rng(*rng);
    if (!state) return refuse("has a bad \"rng\" (16 hex digits expected)");
    mod.rng = *state;
  }
  // to_json() writes null for a mod that is not suspended, and null fails the object test, so the
  // mod stays active.
  if (const Json* suspended = value.find("suspended"); suspended != nullptr && suspended->is_object()) {
    mod.suspended = string_or_empty(suspended->find("reason"));
    mod.suspended_at = string_or_empty(suspended->find("date"));
    // An empty string stands for "not suspended", so a suspension without a reason needs some
    // text, or the next save would lose it.
    if (mod.suspended.empty()) mod.suspended = "suspended";
  }
  if (const Json* errors = value.find("errors"); errors != nullptr && errors->kind() == Json::Kind::number) {
    // Clamped before narrowing to 32 bits; a negative count becomes 0.
    mod.errors = static_cast<std::int32_t>(std::clamp<std::int64_t>(errors->as_int(0), 0, kMaxModErrors));
  }
  for (std::size_t i = 0; i < value.keys().size(); ++i) {
    // Known keys are skipped before the limit is tested, so they do not use it up. Keys and items
    // run in parallel, with the same index for a key and its value.
    if (contains(kModKeys, value.keys()[i])) continue;
    if (mod.unknown.keys().size() >= kMaxModUnknownKeys) break;
    mod.unknown.set(value.keys()[i], value.items()[i]);
  }
  return mod;
}

// Writes the basic fields even when they are empty, while "remake_only" and "errors" appear only
// when set.
Json SidecarMod::to_json() const {
  Json out = Json::object();
  out.set("id", Json::string(id));
  out.set("version", Json::string(version));
  out.set("package", Json::string(package));
  out.set("api", Json::string(api));
  if (remake_only) out.set("remake_only", Json::boolean(true));
  out.set("settings", settings.is_object() ? settings : Json::object());
  out.set("storage", Json::string(storage));
  // Padded to 16 digits, so 31 becomes 000000000000001f, which parse_rng() reads back unchanged.
  out.set("rng", Json::string(fmt::format("{:016x}", rng)));
  if (suspended.empty()) {
    out.set("suspended", Json());
  } else {
    Json reason = Json::object();
    reason.set("reason", Json::string(suspended));
    reason.set("date", Json::string(suspended_at));
    out.set("suspended", std::move(reason));
  }
  if (errors > 0) out.set("errors", Json::number(errors));
  // from_json() has filtered out the known keys, so what it kept here does not replace a field
  // written above.
  for (std::size_t i = 0; i < unknown.keys().size(); ++i) out.set(unknown.keys()[i], unknown.items()[i]);
  return out;
}

std::string_view to_string(ModChange change) noexcept {
  switch (change) {
    case ModChange::missing:
      return "missing";
    case ModChange::version:
      return "other version";
    case ModChange::package:
      return "changed files";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

std::string ModDifference::to_string() const {
  // A missing mod has no installed side to show, so the message names the saved version alone.
  if (change == ModChange::missing) return fmt::format("{}: missing (saved with {})", id, saved);
  return fmt::format("{}: {} (saved {}, installed {})", id, save::to_string(change), saved, installed);
}

// Gives at most one difference for each recorded mod, in the order missing, version, package. A
// mod saved as 1.0 and installed as 1.1 is reported for its version only, even when its package
// differs too.
ModComparison compare_mods(std::span<const SidecarMod> recorded, std::span<const SidecarMod> installed) {
  ModComparison result;
  for (const SidecarMod& saved : recorded) {
    const auto match =
        std::find_if(installed.begin(), installed.end(), [&](const SidecarMod& mod) { return mod.id == saved.id; });
    if (match == installed.end()) {
      result.differences.push_back({ModChange::missing, saved.id, saved.version, {}});
    } else if (match->version != saved.version) {
      result.differences.push_back({ModChange::version, saved.id, saved.version, match->version});
    } else if (!saved.package.empty() && saved.package != match->package) {
      result.differences.push_back({ModChange::package, saved.id, saved.package, match->package});
    }
  }
  // The reverse pass: installed mods that the save does not know are listed by id, apart from the
  // differences.
  for (const SidecarMod& mod : installed) {
    const bool recorded_too =
        std::any_of(recorded.begin(), recorded.end(), [&](const SidecarMod& saved) { return saved.id == mod.id; });
    if (!recorded_too) result.not_in_save.push_back(mod.id);
  }
  return result;
}

Sidecar Sidecar::from_json_text(std::string_view text) {
  const Json root = Json::parse(text);
  if (!root.is_object()) throw formats::FormatError("VELKOR.JSON: the top level must be an object");
  Sidecar sidecar;
  if (const Json* version = root.find("version")) {
    // Clamped before the cast, so -1 becomes 0 and 4294967296 becomes 4294967295 instead of
    // wrapping to 0.
    sidecar.read_version =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(version->as_int(1), 0, INT64_C(4294967295)));
  } else {
    // A file without a version counts as version 1, which makes read_mods() treat its refused
    // entries as placeholders.
    sidecar.read_version = 1;
  }
  if (const Json* release = root.find("release")) sidecar.release = release->as_string();
  if (const Json* vanilla = root.find("vanilla")) sidecar.vanilla = vanilla->as_bool(true);
  if (const Json* remake = root.find("remake_only")) sidecar.remake_only = remake->as_bool(false);
  if (const Json* options = root.find("options"); options != nullptr && options->is_object()) {
    sidecar.options = *options;
  }
  // Mods come before events; in the other order every pending mod event would be dropped for
  // naming no recorded mod.
  if (const Json* mods = root.find("mods"); mods != nullptr && mods->is_array()) read_mods(*mods, sidecar);
  if (const Json* events = root.find("pending_events"); events != nullptr && events->is_array()) {
    read_pending_events(*events, sidecar);
  }
  if (const Json* hash = root.find("rules_hash"); hash != nullptr && hash->kind() == Json::Kind::string) {
    sidecar.rules_hash = hash->as_string();
  }
  // Keeps keys this reader does not handle, so that loading and saving does not lose them. The
  // save set looks up its own sections here too, such as the money beyond 32 bits, and they count
  // towards the limit.
  for (std::size_t i = 0; i < root.keys().size(); ++i) {
    if (contains(kKnownKeys, root.keys()[i])) continue;
    if (sidecar.unknown.keys().size() >= kMaxUnknownKeys) {
      note(sidecar.problems, fmt::format("more than {} unknown keys; the rest is dropped", kMaxUnknownKeys));
      break;
    }
    sidecar.unknown.set(root.keys()[i], root.items()[i]);
  }
  return sidecar;
}

std::string Sidecar::to_json_text() const {
  Json out = Json::object();
  out.set("format", Json::string(std::string(kSidecarFormat)));
  // Writes the current version, not read_version, so an older file is brought up to date when it
  // is saved. The problems are not written.
  out.set("version", Json::number(kSidecarVersion));
  out.set("release", Json::string(release));
  out.set("vanilla", Json::boolean(vanilla));
  if (remake_only) out.set("remake_only", Json::boolean(true));
  out.set("options", options.is_object() ? options : Json::object());
  if (!rules_hash.empty()) out.set("rules_hash", Json::string(rules_hash));
  Json mod_list = Json::array();
  for (const SidecarMod& mod : mods) mod_list.push_back(mod.to_json());
  out.set("mods", std::move(mod_list));
  if (!pending_events.empty()) {
    Json events = Json::array();
    for (const sim::HookEvent& event : pending_events) events.push_back(event_to_json(event));
    out.set("pending_events", std::move(events));
  }
  // Written last and in the order they were read or added.
  for (std::size_t i = 0; i < unknown.keys().size(); ++i) out.set(unknown.keys()[i], unknown.items()[i]);
  return out.dump(true);
}

// The pointer leads into the mods vector, so adding or removing a mod can invalidate it. Null
// means the id is not recorded.
const SidecarMod* Sidecar::find_mod(std::string_view id) const noexcept {
  for (const SidecarMod& mod : mods) {
    if (mod.id == id) return &mod;
  }
  return nullptr;
}

std::span<const std::string_view> hiding_keys() noexcept { return kHidingKeys; }

// One section that is an object is enough, whatever it contains. This can therefore be true while
// hidden_scenario() returns 0, so the two are not interchangeable.
bool hides_scenario(const Sidecar& sidecar) noexcept {
  return std::any_of(kHidingKeys.begin(), kHidingKeys.end(), [&](std::string_view key) {
    const Json* section = sidecar.unknown.find(key);
    return section != nullptr && section->is_object();
  });
}

std::uint32_t hidden_scenario(const Sidecar& sidecar) noexcept {
  for (const std::string_view key : kHidingKeys) {
    const Json* section = sidecar.unknown.find(key);
    if (section == nullptr || !section->is_object()) continue;
    const Json* scenario = section->find("scenario");
    if (scenario == nullptr) continue;
    const std::int64_t value = scenario->as_int(0);
    // A number out of range does not end the search. With 0 or 70000 in the first section and 7 in
    // the second, the result is 7.
    if (value >= 1 && value <= 65535) return static_cast<std::uint32_t>(value);
  }
  // Zero lies outside the accepted range and so clearly means that no number was found.
  return 0;
}

}  // namespace vlk::save
