#include <vlk/mods/resolver.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include <vlk/core/log.hpp>

namespace vlk::mods {

namespace {

constexpr std::size_t kLogDetailLimit = 400;
constexpr std::size_t kLogIdLimit = 128;
// A cycle of more mods than this is shown with its first mods and a count of the rest, so that
// a long cycle costs each of its members a short detail rather than the whole ring.
constexpr std::size_t kCycleShown = 32;
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (const auto& item : items) {
    if (!out.empty()) out += separator;
    out += item;
  }
  return out;
}

// The working state of one resolve call. The installed mods are numbered in id order (byte
// order), so every ordered walk over numbers is a walk in id order.
class Resolver {
 public:
  explicit Resolver(const ResolveRequest& request) : request_(request) {}

  Resolution run(std::span<const Package* const> available) {
    index(available);
    place();
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].position == kNone) exclude(i, ExclusionReason::disabled, "installed, but not enabled");
    }
    for (const auto& [id, position] : position_) {
      const std::size_t i = node_of(id);
      if (i != kNone) {
        nodes_[i].remaining = true;
      } else {
        record(id, nullptr, ExclusionReason::not_installed,
               "enabled, but no usable package with this id is in the mods folder");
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
  struct Node {
    const Package* package = nullptr;
    std::size_t position = kNone;
    bool remaining = false;
    std::vector<std::size_t> dependencies;  // per manifest dependency: its node, or kNone
    std::vector<std::size_t> dependants;    // nodes whose manifest depends on this one
  };

  const std::string& id_of(std::size_t i) const { return nodes_[i].package->manifest->id; }
  const ModManifest& manifest(std::size_t i) const { return *nodes_[i].package->manifest; }
  std::size_t node_of(const std::string& id) const {
    const auto it = installed_.find(id);
    return it == installed_.end() ? kNone : it->second;
  }
  bool remaining(std::size_t i) const { return i != kNone && nodes_[i].remaining; }

  void index(std::span<const Package* const> available) {
    std::map<std::string, const Package*> first;
    for (const Package* package : available) {
      if (package == nullptr || !package->manifest) continue;
      first.emplace(package->manifest->id, package);
    }
    nodes_.reserve(first.size());
    for (const auto& [id, package] : first) {
      installed_.emplace(id, nodes_.size());
      nodes_.push_back(Node{package, kNone, false, {}, {}});
    }
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      for (const auto& dep : manifest(i).dependencies) {
        const std::size_t d = node_of(dep.id);
        nodes_[i].dependencies.push_back(d);
        if (d != kNone) nodes_[d].dependants.push_back(i);
      }
    }
  }

  void place() {
    const auto add = [&](const std::string& id) {
      if (position_.contains(id)) return;
      const std::size_t position = position_.size();
      position_.emplace(id, position);
      if (const std::size_t i = node_of(id); i != kNone) nodes_[i].position = position;
    };
    if (request_.enabled) {
      for (const auto& id : *request_.enabled) add(id);
    } else {
      for (std::size_t i = 0; i < nodes_.size(); ++i) add(id_of(i));
    }
  }

  // Stores the record of `id` (with the package's fields when there is one) and logs it.
  void record(const std::string& id, const Package* package, ExclusionReason reason, std::string detail) {
    ExcludedMod out;
    out.id = id;
    out.reason = reason;
    out.detail = std::move(detail);
    std::string label;
    if (package != nullptr) {
      out.version = package->manifest->version.to_string();
      out.file = package->location;
      label = package->label();
    } else {
      label = fmt::format("'{}'", log::untrusted(id, kLogIdLimit));
    }
    if (reason == ExclusionReason::disabled) {
      VLK_LOG_DEBUG("mods", "mod {} not loaded: {}", label, log::untrusted(out.to_string(), kLogDetailLimit));
    } else {
      VLK_LOG_WARN("mods", "mod {} not loaded: {}", label, log::untrusted(out.to_string(), kLogDetailLimit));
    }
    excluded_.insert_or_assign(id, std::move(out));
  }

  void exclude(std::size_t i, ExclusionReason reason, std::string detail) {
    nodes_[i].remaining = false;
    reasons_.emplace(i, reason);
    record(id_of(i), nodes_[i].package, reason, std::move(detail));
  }

  std::vector<std::size_t> remaining_nodes() const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < nodes_.size(); ++i) {
      if (nodes_[i].remaining) out.push_back(i);
    }
    return out;
  }

  void check_compatibility() {
    for (const std::size_t i : remaining_nodes()) {
      const ModManifest& m = manifest(i);
      if (!m.game.contains(request_.game_version)) {
        exclude(i, ExclusionReason::incompatible_game,
                fmt::format("needs Velkor {}, this is {}", m.game.text(), request_.game_version.to_string()));
        continue;
      }
      if (m.api && !(m.api->major == request_.api.major && m.api->revision <= request_.api.revision)) {
        exclude(i, ExclusionReason::incompatible_api,
                fmt::format("needs Lua API {}.{}, this Velkor provides {}.{}", m.api->major, m.api->revision,
                            request_.api.major, request_.api.revision));
        continue;
      }
      if (!request_.edition.empty()) {
        const auto& list = m.editions;
        const bool fits = std::find(list.begin(), list.end(), "any") != list.end() ||
                          std::find(list.begin(), list.end(), request_.edition) != list.end();
        if (!fits) {
          exclude(i, ExclusionReason::wrong_edition,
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

  // The problem of dependency `d` (the manifest's entry and its node, kNone when not installed).
  std::optional<Problem> dependency_problem(const Dependency& dep, std::size_t d) const {
    const std::string wants = fmt::format("needs '{}' {}", dep.id, dep.range.text());
    const bool in = remaining(d);
    if (d != kNone) {
      const Semver& version = manifest(d).version;
      if (!dep.range.contains(version)) {
        if (dep.optional && !in) return std::nullopt;
        return Problem{ExclusionReason::dependency_version,
                       fmt::format("{}{}, but {} is installed", wants, dep.optional ? " (optional)" : "",
                                   version.to_string())};
      }
    }
    if (in || dep.optional) return std::nullopt;
    if (d == kNone) return Problem{ExclusionReason::missing_dependency, fmt::format("{}, which is not installed", wants)};
    // Only the dependency's reason: its own detail may in turn name its dependency, and so on
    // down a chain.
    const auto reason = reasons_.find(d);
    if (reason != reasons_.end() && reason->second != ExclusionReason::disabled) {
      return Problem{ExclusionReason::dependency_excluded,
                     fmt::format("{}, which is not loaded ({})", wants, mods::to_string(reason->second))};
    }
    return Problem{ExclusionReason::dependency_disabled, fmt::format("{}, which is installed but not enabled", wants)};
  }

  // Excludes `i` for its first dependency with a problem; true when it did.
  bool check_mod(std::size_t i) {
    const auto& deps = manifest(i).dependencies;
    for (std::size_t k = 0; k < deps.size(); ++k) {
      if (auto problem = dependency_problem(deps[k], nodes_[i].dependencies[k])) {
        exclude(i, problem->reason, std::move(problem->detail));
        return true;
      }
    }
    return false;
  }

  // Passes over the remaining mods in id order until one excludes nothing. A mod's outcome
  // changes only when one of its dependencies leaves, so after the first pass only the
  // dependants of mods excluded since are looked at again: those after the mod being checked
  // in this pass, those before it in the next, exactly as whole passes would find them.
  void check_dependencies() {
    // Both are heaps with the smallest node on top; a node may be in one twice, which only
    // checks it again.
    const std::greater<> top_is_least;
    std::vector<std::size_t> pass = remaining_nodes();  // ascending, so already a heap
    std::vector<std::size_t> next;
    while (!pass.empty()) {
      while (!pass.empty()) {
        std::pop_heap(pass.begin(), pass.end(), top_is_least);
        const std::size_t i = pass.back();
        pass.pop_back();
        if (!nodes_[i].remaining || !check_mod(i)) continue;
        for (const std::size_t d : nodes_[i].dependants) {
          if (!nodes_[d].remaining) continue;
          if (d > i) {
            pass.push_back(d);
            std::push_heap(pass.begin(), pass.end(), top_is_least);
          } else {
            next.push_back(d);
          }
        }
      }
      std::make_heap(next.begin(), next.end(), top_is_least);
      pass.swap(next);
    }
  }

  void check_conflicts() {
    std::vector<std::pair<std::size_t, std::string>> found;
    for (const std::size_t i : remaining_nodes()) {
      for (const auto& conflict : manifest(i).conflicts) {
        const std::size_t other = node_of(conflict.id);
        if (!remaining(other)) continue;
        const Semver& version = manifest(other).version;
        if (!conflict.range.contains(version)) continue;
        found.emplace_back(i, fmt::format("declares a conflict with '{}' {} (conflict range {})", conflict.id,
                                          version.to_string(), conflict.range.text()));
        break;
      }
    }
    for (auto& [i, detail] : found) exclude(i, ExclusionReason::conflict, std::move(detail));
  }

  // Successors of every node among the remaining ones, each list in id order without repeats.
  std::vector<std::vector<std::size_t>> edges() const {
    std::vector<std::vector<std::size_t>> successors(nodes_.size());
    for (const std::size_t i : remaining_nodes()) {
      const ModManifest& m = manifest(i);
      for (const std::size_t d : nodes_[i].dependencies) {
        if (remaining(d)) successors[d].push_back(i);
      }
      for (const auto& after : m.load_after) {
        if (const std::size_t a = node_of(after); remaining(a)) successors[a].push_back(i);
      }
      for (const auto& before : m.load_before) {
        if (const std::size_t b = node_of(before); remaining(b)) successors[i].push_back(b);
      }
    }
    for (auto& next : successors) {
      std::sort(next.begin(), next.end());
      next.erase(std::unique(next.begin(), next.end()), next.end());
    }
    return successors;
  }

  // The strongly connected component of every stuck node (Tarjan's algorithm without
  // recursion), following only edges between stuck nodes; kNone for the others.
  std::vector<std::size_t> components(const std::vector<std::vector<std::size_t>>& successors,
                                      const std::vector<bool>& stuck) const {
    const std::size_t n = nodes_.size();
    std::vector<std::size_t> component(n, kNone), order(n, kNone), low(n, 0);
    std::vector<bool> on_stack(n, false);
    std::vector<std::size_t> stack;
    std::vector<std::pair<std::size_t, std::size_t>> calls;  // node, next successor to look at
    std::size_t counter = 0;
    std::size_t count = 0;
    for (std::size_t root = 0; root < n; ++root) {
      if (!stuck[root] || order[root] != kNone) continue;
      calls.emplace_back(root, 0);
      order[root] = low[root] = counter++;
      stack.push_back(root);
      on_stack[root] = true;
      while (!calls.empty()) {
        auto& [v, k] = calls.back();
        if (k < successors[v].size()) {
          const std::size_t w = successors[v][k++];
          if (!stuck[w]) continue;
          if (order[w] == kNone) {
            order[w] = low[w] = counter++;
            stack.push_back(w);
            on_stack[w] = true;
            calls.emplace_back(w, 0);
          } else if (on_stack[w]) {
            low[v] = std::min(low[v], order[w]);
          }
          continue;
        }
        const std::size_t done = v;
        calls.pop_back();
        if (!calls.empty()) low[calls.back().first] = std::min(low[calls.back().first], low[done]);
        if (low[done] == order[done]) {
          for (;;) {
            const std::size_t w = stack.back();
            stack.pop_back();
            on_stack[w] = false;
            component[w] = count;
            if (w == done) break;
          }
          ++count;
        }
      }
    }
    return component;
  }

  // The cycle through `start` as "start -> ... -> start": breadth first with successors in id
  // order (a node's first visit wins) until an edge leads back to `start`. Every cycle through
  // `start` lies within its component, and a node outside it never is the parent of one inside,
  // so the search stays inside. Empty when `start` lies on no cycle.
  std::vector<std::size_t> find_path(std::size_t start, const std::vector<std::vector<std::size_t>>& successors,
                                     const std::vector<std::size_t>& component) {
    const std::size_t c = component[start];
    ++search_;
    std::vector<std::size_t>& queue = queue_;
    queue.assign(1, start);
    seen_[start] = search_;
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::size_t node = queue[head];
      for (const std::size_t next : successors[node]) {
        if (component[next] != c) continue;
        if (next == start) {
          std::vector<std::size_t> path{start};
          for (std::size_t at = node; at != start; at = parent_[at]) path.push_back(at);
          path.push_back(start);
          std::reverse(path.begin(), path.end());
          return path;
        }
        if (seen_[next] != search_) {
          seen_[next] = search_;
          parent_[next] = node;
          queue.push_back(next);
        }
      }
    }
    return {};
  }

  // `walk`: the mods of the cycle from its start on, at least as many as are shown; `mods`: how
  // many mods the cycle has.
  std::string cycle_text(std::span<const std::size_t> walk, std::size_t mods) const {
    std::string out;
    const std::size_t shown = mods > kCycleShown ? kCycleShown - 1 : mods;
    for (std::size_t k = 0; k < shown; ++k) {
      out += id_of(walk[k]);
      out += " -> ";
    }
    if (mods > kCycleShown) out += fmt::format("({} more) -> ", mods - shown);
    out += id_of(walk[0]);
    return out;
  }

  void sort() {
    seen_.assign(nodes_.size(), 0);
    parent_.assign(nodes_.size(), kNone);
    for (;;) {
      const auto successors = edges();
      std::vector<std::size_t> in_degree(nodes_.size(), 0);
      for (const auto& next : successors) {
        for (const std::size_t n : next) ++in_degree[n];
      }
      std::set<std::pair<std::size_t, std::size_t>> ready;
      const std::vector<std::size_t> left = remaining_nodes();
      for (const std::size_t i : left) {
        if (in_degree[i] == 0) ready.emplace(nodes_[i].position, i);
      }
      order_.clear();
      while (!ready.empty()) {
        const std::size_t i = ready.begin()->second;
        ready.erase(ready.begin());
        order_.push_back(i);
        for (const std::size_t n : successors[i]) {
          if (--in_degree[n] == 0) ready.emplace(nodes_[n].position, n);
        }
      }
      if (order_.size() == left.size()) return;

      std::vector<bool> stuck(nodes_.size(), false);
      for (const std::size_t i : left) stuck[i] = in_degree[i] > 0;
      const std::vector<std::size_t> component = components(successors, stuck);
      // A component whose every mod has one successor inside it is one plain cycle (a ring):
      // each member's path is the ring walked from that member, found without a search.
      std::vector<std::size_t> single_next(nodes_.size(), kNone);
      std::vector<std::size_t> members(nodes_.size(), 0);
      std::vector<bool> plain(nodes_.size(), true);
      for (const std::size_t i : left) {
        if (!stuck[i]) continue;
        const std::size_t c = component[i];
        ++members[c];
        std::size_t inside = 0;
        for (const std::size_t next : successors[i]) {
          if (component[next] != c) continue;
          ++inside;
          single_next[i] = next;
        }
        if (inside != 1) plain[c] = false;
      }
      std::vector<std::pair<std::size_t, std::string>> cycles;
      std::vector<std::size_t> walk;
      for (const std::size_t i : left) {
        if (!stuck[i]) continue;
        const std::size_t c = component[i];
        if (plain[c]) {
          walk.clear();
          for (std::size_t at = i; walk.size() < std::min(members[c], kCycleShown); at = single_next[at]) {
            walk.push_back(at);
          }
          cycles.emplace_back(i, cycle_text(walk, members[c]));
          continue;
        }
        const auto path = find_path(i, successors, component);
        if (!path.empty()) cycles.emplace_back(i, cycle_text(path, path.size() - 1));
      }
      for (auto& [i, path] : cycles) {
        exclude(i, ExclusionReason::cycle,
                fmt::format("load-order cycle {} (each must load before the next: dependencies, load_after, "
                            "load_before)",
                            path));
      }
      check_dependencies();
    }
  }

  Resolution result() const {
    Resolution out;
    std::vector<std::string> ids;
    for (const std::size_t i : order_) {
      LoadedMod mod;
      mod.package = nodes_[i].package;
      mod.id = id_of(i);
      const auto& deps = manifest(i).dependencies;
      for (std::size_t k = 0; k < deps.size(); ++k) {
        if (!deps[k].optional || remaining(nodes_[i].dependencies[k])) continue;
        mod.missing_optional.push_back(deps[k].id);
        VLK_LOG_INFO("mods", "mod {}: optional dependency '{}' is not loaded", mod.package->label(), deps[k].id);
      }
      ids.push_back(mod.id);
      out.load_order.push_back(std::move(mod));
    }
    out.excluded.reserve(excluded_.size());
    for (const auto& [id, record] : excluded_) out.excluded.push_back(record);
    VLK_LOG_INFO("mods", "mod load order: [{}]; {} excluded", join(ids, ", "), out.excluded.size());
    return out;
  }

  const ResolveRequest& request_;
  std::vector<Node> nodes_;
  std::map<std::string, std::size_t> installed_;   // id -> node
  std::map<std::string, std::size_t> position_;    // id -> place in the player's order
  std::map<std::size_t, ExclusionReason> reasons_;  // node -> why it left
  std::map<std::string, ExcludedMod> excluded_;
  std::vector<std::size_t> order_;
  std::vector<std::size_t> seen_;    // search number of the last visit, per node
  std::vector<std::size_t> parent_;  // breadth-first parent in the current search
  std::vector<std::size_t> queue_;   // of the current search
  std::size_t search_ = 0;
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
