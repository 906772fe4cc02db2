#include <vlk/mods/resolver.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <utility>

#include <vlk/core/log.hpp>

namespace vlk::mods {

namespace {

constexpr std::size_t kLogDetailLimit = 400;
constexpr std::size_t kLogIdLimit = 128;

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// The working state of one resolve call. Every map and set is keyed by mod id in byte order.
class Resolver {
 public:
  explicit Resolver(const ResolveRequest& request) : request_(request) {}

  Resolution run(std::span<const Package* const> available) {
    index(available);
    place();
    for (const auto& [id, package] : installed_) {
      if (!position_.contains(id)) exclude(id, ExclusionReason::disabled, "installed, but not enabled");
    }
    for (const auto& [id, position] : position_) {
      if (installed_.contains(id)) {
        remaining_.insert(id);
      } else {
        exclude(id, ExclusionReason::not_installed, "enabled, but no usable package with this id is in the mods folder");
      }
    }
    check_compatibility();
    check_dependencies();
    check_conflicts();
    check_dependencies();
    sort();
    return result();
  }

 private:
  const ModManifest& manifest(const std::string& id) const { return *installed_.at(id)->manifest; }

  void index(std::span<const Package* const> available) {
    for (const Package* package : available) {
      if (package == nullptr || !package->manifest) continue;
      installed_.emplace(package->manifest->id, package);
    }
  }

  void place() {
    const auto add = [&](const std::string& id) {
      if (!position_.contains(id)) position_.emplace(id, position_.size());
    };
    if (request_.enabled) {
      for (const auto& id : *request_.enabled) add(id);
    } else {
      for (const auto& [id, package] : installed_) add(id);
    }
  }

  void exclude(const std::string& id, ExclusionReason reason, std::string detail) {
    ExcludedMod record;
    record.id = id;
    record.reason = reason;
    record.detail = std::move(detail);
    std::string label = fmt::format("'{}'", log::untrusted(id, kLogIdLimit));
    if (const auto it = installed_.find(id); it != installed_.end()) {
      record.version = it->second->manifest->version.to_string();
      record.file = it->second->location;
      label = it->second->label();
    }
    if (reason == ExclusionReason::disabled) {
      VLK_LOG_DEBUG("mods", "mod {} not loaded: {}", label, log::untrusted(record.to_string(), kLogDetailLimit));
    } else {
      VLK_LOG_WARN("mods", "mod {} not loaded: {}", label, log::untrusted(record.to_string(), kLogDetailLimit));
    }
    remaining_.erase(id);
    excluded_.insert_or_assign(id, std::move(record));
  }

  void check_compatibility() {
    const std::set<std::string> ids = remaining_;
    for (const auto& id : ids) {
      const ModManifest& m = manifest(id);
      if (!m.game.contains(request_.game_version)) {
        exclude(id, ExclusionReason::incompatible_game,
                fmt::format("needs Velkor {}, this is {}", m.game.text(), request_.game_version.to_string()));
        continue;
      }
      if (m.api && !(m.api->major == request_.api.major && m.api->revision <= request_.api.revision)) {
        exclude(id, ExclusionReason::incompatible_api,
                fmt::format("needs Lua API {}.{}, this Velkor provides {}.{}", m.api->major, m.api->revision,
                            request_.api.major, request_.api.revision));
        continue;
      }
      if (!request_.edition.empty()) {
        const auto& list = m.editions;
        const bool fits = std::find(list.begin(), list.end(), "any") != list.end() ||
                          std::find(list.begin(), list.end(), request_.edition) != list.end();
        if (!fits) {
          exclude(id, ExclusionReason::wrong_edition,
                  fmt::format("made for edition(s) {}, the installed edition is {}", join(list, ", "),
                              request_.edition));
        }
      }
    }
  }

  struct Problem {
    ExclusionReason reason;
    std::string detail;
  };

  std::optional<Problem> dependency_problem(const Dependency& dep) const {
    const std::string wants = fmt::format("needs '{}' {}", dep.id, dep.range.text());
    const auto installed = installed_.find(dep.id);
    const bool remaining = remaining_.contains(dep.id);
    if (installed != installed_.end()) {
      const Semver& version = installed->second->manifest->version;
      if (!dep.range.contains(version)) {
        if (dep.optional && !remaining) return std::nullopt;
        return Problem{ExclusionReason::dependency_version,
                       fmt::format("{}{}, but {} is installed", wants, dep.optional ? " (optional)" : "",
                                   version.to_string())};
      }
    }
    if (remaining || dep.optional) return std::nullopt;
    if (installed == installed_.end()) {
      return Problem{ExclusionReason::missing_dependency, fmt::format("{}, which is not installed", wants)};
    }
    const auto record = excluded_.find(dep.id);
    if (record != excluded_.end() && record->second.reason != ExclusionReason::disabled) {
      return Problem{ExclusionReason::dependency_excluded,
                     fmt::format("{}, which is not loaded ({})", wants, record->second.to_string())};
    }
    return Problem{ExclusionReason::dependency_disabled, fmt::format("{}, which is installed but not enabled", wants)};
  }

  void check_dependencies() {
    for (bool again = true; again;) {
      again = false;
      const std::set<std::string> ids = remaining_;
      for (const auto& id : ids) {
        for (const auto& dep : manifest(id).dependencies) {
          if (auto problem = dependency_problem(dep)) {
            exclude(id, problem->reason, std::move(problem->detail));
            again = true;
            break;
          }
        }
      }
    }
  }

  void check_conflicts() {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& id : remaining_) {
      for (const auto& conflict : manifest(id).conflicts) {
        if (!remaining_.contains(conflict.id)) continue;
        const Semver& other = manifest(conflict.id).version;
        if (!conflict.range.contains(other)) continue;
        found.emplace_back(id, fmt::format("declares a conflict with '{}' {} (conflict range {})", conflict.id,
                                           other.to_string(), conflict.range.text()));
        break;
      }
    }
    for (auto& [id, detail] : found) exclude(id, ExclusionReason::conflict, std::move(detail));
  }

  using Edges = std::map<std::string, std::set<std::string>>;

  Edges edges() const {
    Edges successors;
    for (const auto& id : remaining_) successors[id];
    for (const auto& id : remaining_) {
      const ModManifest& m = manifest(id);
      for (const auto& dep : m.dependencies) {
        if (remaining_.contains(dep.id)) successors[dep.id].insert(id);
      }
      for (const auto& after : m.load_after) {
        if (remaining_.contains(after)) successors[after].insert(id);
      }
      for (const auto& before : m.load_before) {
        if (remaining_.contains(before)) successors[id].insert(before);
      }
    }
    return successors;
  }

  // The cycle through `start` as "start -> ... -> start", following only edges between stuck
  // mods, breadth first with successors in id order; nothing when `start` lies on no cycle.
  std::optional<std::vector<std::string>> find_path(const std::string& start, const Edges& successors,
                                                    const std::set<std::string>& stuck) const {
    std::map<std::string, std::string> parent;
    std::deque<std::string> queue{start};
    std::set<std::string> seen{start};
    while (!queue.empty()) {
      const std::string node = queue.front();
      queue.pop_front();
      for (const auto& next : successors.at(node)) {
        if (!stuck.contains(next)) continue;
        if (next == start) {
          std::vector<std::string> path{start};
          for (std::string at = node; at != start; at = parent.at(at)) path.insert(path.begin() + 1, at);
          path.push_back(start);
          return path;
        }
        if (seen.insert(next).second) {
          parent.emplace(next, node);
          queue.push_back(next);
        }
      }
    }
    return std::nullopt;
  }

  void sort() {
    for (;;) {
      const Edges successors = edges();
      std::map<std::string, std::size_t> in_degree;
      for (const auto& [id, next] : successors) in_degree[id];
      for (const auto& [id, next] : successors) {
        for (const auto& n : next) ++in_degree[n];
      }
      std::set<std::pair<std::size_t, std::string>> ready;
      for (const auto& [id, degree] : in_degree) {
        if (degree == 0) ready.emplace(position_.at(id), id);
      }
      order_.clear();
      while (!ready.empty()) {
        const std::string id = ready.begin()->second;
        ready.erase(ready.begin());
        order_.push_back(id);
        for (const auto& n : successors.at(id)) {
          if (--in_degree[n] == 0) ready.emplace(position_.at(n), n);
        }
      }
      if (order_.size() == remaining_.size()) return;

      std::set<std::string> stuck;
      for (const auto& [id, degree] : in_degree) {
        if (degree > 0) stuck.insert(id);
      }
      std::vector<std::pair<std::string, std::vector<std::string>>> cycles;
      for (const auto& id : stuck) {
        if (auto path = find_path(id, successors, stuck)) cycles.emplace_back(id, std::move(*path));
      }
      for (const auto& [id, path] : cycles) {
        exclude(id, ExclusionReason::cycle,
                fmt::format("load-order cycle {} (each must load before the next: dependencies, load_after, "
                            "load_before)",
                            join(path, " -> ")));
      }
      check_dependencies();
    }
  }

  Resolution result() const {
    Resolution out;
    for (const auto& id : order_) {
      LoadedMod mod;
      mod.package = installed_.at(id);
      mod.id = id;
      for (const auto& dep : manifest(id).dependencies) {
        if (!dep.optional || remaining_.contains(dep.id)) continue;
        mod.missing_optional.push_back(dep.id);
        VLK_LOG_INFO("mods", "mod {}: optional dependency '{}' is not loaded", mod.package->label(), dep.id);
      }
      out.load_order.push_back(std::move(mod));
    }
    for (const auto& [id, record] : excluded_) out.excluded.push_back(record);
    VLK_LOG_INFO("mods", "mod load order: [{}]; {} excluded", join(order_, ", "), out.excluded.size());
    return out;
  }

  const ResolveRequest& request_;
  std::map<std::string, const Package*> installed_;
  std::map<std::string, std::size_t> position_;
  std::set<std::string> remaining_;
  std::map<std::string, ExcludedMod> excluded_;
  std::vector<std::string> order_;
};

}  // namespace

std::string_view to_string(ExclusionReason reason) noexcept {
  switch (reason) {
    case ExclusionReason::disabled: return "disabled";
    case ExclusionReason::not_installed: return "not installed";
    case ExclusionReason::incompatible_game: return "incompatible game version";
    case ExclusionReason::incompatible_api: return "incompatible Lua API";
    case ExclusionReason::wrong_edition: return "wrong edition";
    case ExclusionReason::missing_dependency: return "missing dependency";
    case ExclusionReason::dependency_disabled: return "dependency disabled";
    case ExclusionReason::dependency_version: return "dependency version";
    case ExclusionReason::dependency_excluded: return "dependency not loaded";
    case ExclusionReason::conflict: return "conflict";
    case ExclusionReason::cycle: return "cycle";
  }
  return "?";
}

std::string ExcludedMod::to_string() const { return fmt::format("{}: {}", mods::to_string(reason), detail); }

const ExcludedMod* Resolution::find_excluded(std::string_view id) const noexcept {
  for (const auto& record : excluded) {
    if (record.id == id) return &record;
  }
  return nullptr;
}

std::vector<std::string> Resolution::load_order_ids() const {
  std::vector<std::string> ids;
  ids.reserve(load_order.size());
  for (const auto& mod : load_order) ids.push_back(mod.id);
  return ids;
}

Resolution resolve(std::span<const Package* const> available, const ResolveRequest& request) {
  VLK_LOG_SCOPE("resolve_mods", "available={} game={} edition={}", available.size(),
                request.game_version.to_string(), log::untrusted(request.edition, 64));
  return Resolver(request).run(available);
}

}  // namespace vlk::mods
