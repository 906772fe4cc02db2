/*
 * Applies the rule files of loaded mods to one RuleSet and collects a report of what happened. The
 * driver walks the mods in load order and hands each file's text to a single RulePatcher, whose
 * record of the last setter of each key lets it notice mods that disagree. A file is first checked
 * as a whole, and one problem anywhere rejects it before a value is set. When two files set the
 * same key, the later one wins.
 */
#include <vlk/mods/rule_patch.hpp>

#include <fmt/format.h>

#include <utility>

#include <vlk/core/log.hpp>
#include <vlk/mods/json_value.hpp>

namespace vlk::mods {

namespace {

constexpr std::size_t kKeyLimit = 128;
constexpr std::size_t kValueLimit = 80;
constexpr std::size_t kFileLimit = 200;
constexpr std::size_t kReasonLimit = 400;

// A value of the file as bounded JSON text; JSON leaves DEL and C1 characters as they are, so the
// excerpt is escaped once more.
std::string value_text(const JsonValue& value) {
  // The outer limit is four times the excerpt's, which leaves room for characters that grow when
  // escaped.
  return log::untrusted(json_excerpt(value, kValueLimit), 4 * kValueLimit);
}

// A member name as a JSON pointer token (RFC 6901), made safe and bounded for logs.
std::string pointer_token(std::string_view name) {
  std::string escaped;
  escaped.reserve(name.size());
  // One pass over the original characters keeps the '~' of an inserted escape from being escaped
  // again: "a/b~c" becomes "a~1b~0c".
  for (char c : name) {
    if (c == '~') {
      escaped += "~0";
    } else if (c == '/') {
      escaped += "~1";
    } else {
      escaped += c;
    }
  }
  return log::untrusted(escaped, kKeyLimit);
}

// A checked key and value, held back until the whole file is known to be good.
struct Accepted {
  const sim::RuleDef* def;
  std::int64_t value;
};

}  // namespace

std::string RulePatchProblem::to_string() const {
  return fmt::format("mod {}: {}{}{}: {}", mod, file, pointer.empty() ? "" : " ", pointer, message);
}

std::string RuleConflict::to_string() const {
  return fmt::format("rule key {} is set by mod {} ({}) to {} and by mod {} ({}) to {}; the later one wins", key,
                     first_mod, first_file, first_value, second_mod, second_file, second_value);
}

bool RulePatcher::apply_file(std::string_view mod_name, std::string_view file_name, std::string_view text) {
  // Labels and paths come from the mod: they enter records and log lines escaped and bounded.
  const std::string mod = log::untrusted(mod_name, kKeyLimit);
  const std::string file = log::untrusted(file_name, kFileLimit);
  std::vector<RulePatchProblem> problems;
  std::size_t dropped = 0;
  // Beyond kMaxRulePatchProblems only a count is kept, so a file full of mistakes cannot flood the
  // report or the log.
  const auto problem = [&](std::string pointer, std::string message) {
    if (problems.size() < kMaxRulePatchProblems) {
      problems.push_back({mod, file, std::move(pointer), std::move(message)});
    } else {
      ++dropped;
    }
  };

  std::vector<Accepted> accepted;
  std::optional<JsonParseResult> parsed;
  // The order of the tests matters: size is checked before any parsing is paid for, and root may
  // be dereferenced only once a value exists and is an object.
  if (text.size() > kMaxDataFileBytes) {
    problem({}, fmt::format("{} bytes, more than the limit of {}", text.size(), kMaxDataFileBytes));
  } else if (parsed = parse_json(text); !parsed->value) {
    problem({}, fmt::format("not valid JSON ({})", parsed->error));
  } else if (!parsed->value->is_object()) {
    problem({}, R"(must be a JSON object {"set": {...}})");
  } else {
    const JsonValue& root = *parsed->value;
    for (const auto& member : root.members) {
      // An unknown property is noted without stopping, so the author of the mod sees it together
      // with the problems inside "set".
      if (member.key != "set") problem("/" + pointer_token(member.key), R"(is an unknown property (only "set" is allowed))");
    }
    const JsonValue* set = root.find("set");
    if (set == nullptr) {
      problem({}, R"(has no "set" object)");
    } else if (!set->is_object()) {
      problem("/set", "must be an object of rule key: integer");
    } else {
      for (const auto& [key, value] : set->members) {
        std::string pointer = "/set/" + pointer_token(key);
        const sim::RuleDef* def = sim::RuleSet::find(key);
        if (def == nullptr) {
          problem(std::move(pointer), fmt::format("unknown rule key '{}' (value {})", log::untrusted(key, kKeyLimit),
                                                  value_text(value)));
          continue;
        }
        if (!value.is_integer()) {
          problem(std::move(pointer), fmt::format("{} must be an integer, not {}", key, value_text(value)));
          continue;
        }
        const std::int64_t v = value.as_integer();
        // Both ends of the range are allowed: with min 0 and max 10, the values 0 and 10 pass and
        // 11 is a problem.
        if (v < def->min || v > def->max) {
          problem(std::move(pointer),
                  fmt::format("{} = {} is outside {}..{} ({})", key, v, def->min, def->max, sim::to_string(def->type)));
          continue;
        }
        // Constants can be set without the EXE; a key from any other source needs it loaded.
        if (def->source != sim::RuleSource::constant && !set_.exe_loaded()) {
          problem(std::move(pointer),
                  fmt::format("{} = {} cannot be applied: the key is a field of the game's EXE, which is not loaded here",
                              key, v));
          continue;
        }
        accepted.push_back({def, v});
      }
    }
  }
  if (dropped > 0) {
    // Pushed directly because the lambda would only count it. With 3 dropped, the list ends in
    // "and 3 more problems" and is one longer than the limit.
    problems.push_back({mod, file, {}, fmt::format("and {} more problems", dropped)});
  }

  // Nothing has touched set_ yet, so returning here leaves the rules and the owners as earlier
  // files left them.
  if (!problems.empty()) {
    for (auto& p : problems) {
      VLK_LOG_WARN("mods", "rule patch rejected: {}", p.to_string());
      report_.problems.push_back(std::move(p));
    }
    report_.rejected_files.push_back(fmt::format("{}: {}", mod, file));
    return false;
  }

  for (const auto& [def, value] : accepted) {
    std::string refusal;
    // A refusal at this stage skips just this key: its owner and keys_set stay as they were, and
    // the remaining keys still go in.
    if (!set_.set(def->key, value, &refusal)) {
      VLK_LOG_ERROR("mods", "mod {}: {}: {} could not be set: {}", mod, file, def->key, refusal);
      continue;
    }
    // Only a different value counts as a conflict, and the comparison is with the latest setter.
    // If three files set a key to 5, 5 and 7, the second is silent but becomes the owner, so the
    // one conflict names the second and third.
    const auto owner = owners_.find(def->key);
    if (owner != owners_.end() && owner->second.value != value) {
      RuleConflict conflict{def->key, owner->second.mod, owner->second.file, owner->second.value, mod, file, value};
      VLK_LOG_WARN("mods", "rule patch conflict: {}", conflict.to_string());
      report_.conflicts.push_back(std::move(conflict));
    }
    owners_.insert_or_assign(def->key, Owner{mod, file, value});
    ++report_.keys_set;
  }
  ++report_.files_applied;
  VLK_LOG_INFO("mods", "rule patch applied: mod {} {} ({} keys)", mod, file, accepted.size());
  return true;
}

// For files whose text never became available: they enter the report like rejected patches, with
// an empty pointer because no place in the JSON is at fault.
void RulePatcher::reject(std::string_view mod, std::string_view file, std::string message) {
  RulePatchProblem p{log::untrusted(mod, kKeyLimit), log::untrusted(file, kFileLimit), {},
                     log::untrusted(message, kReasonLimit)};
  VLK_LOG_WARN("mods", "rule patch rejected: {}", p.to_string());
  report_.problems.push_back(std::move(p));
  report_.rejected_files.push_back(fmt::format("{}: {}", mod, file));
}

RulePatchReport apply_rule_patches(sim::RuleSet& set, std::span<const LoadedMod> load_order,
                                   const PackageLimits& limits) {
  // One patcher serves all mods; a new one per mod would lose the owners and with them the
  // conflicts between mods.
  RulePatcher patcher(set);
  std::vector<std::uint8_t> bytes;
  for (const auto& mod : load_order) {
    if (mod.package == nullptr || !mod.package->manifest) continue;
    const ModManifest& manifest = *mod.package->manifest;
    const std::string label = fmt::format("{} {}", manifest.id, manifest.version.to_string());
    for (const auto& path : manifest.contents.rules) {
      // A returned string means failure; the file is recorded as rejected and the loop goes on
      // with the next.
      if (auto error = read_package_file(*mod.package, path, bytes, limits)) {
        patcher.reject(label, path, "cannot be read: " + *error);
        continue;
      }
      // The view borrows the buffer that the next read reuses, so it must not be kept beyond this
      // call.
      patcher.apply_file(label, path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
  }
  return patcher.report();
}

}  // namespace vlk::mods
