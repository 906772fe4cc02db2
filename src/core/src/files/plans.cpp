// The plan of a write into a folder of the user's, the folder's lock, and the one judgement of
// what such a folder holds for its readers and its writers.
#include "plans.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>

#include <vlk/core/format.hpp>
#include <vlk/core/log.hpp>

#include "internal.hpp"

namespace vlk::files::detail {

namespace fs = std::filesystem;

bool of_shape(std::string_view name, std::string_view suffix) {
  return name.starts_with(kPrefix) && name.ends_with(suffix) && name.size() > kPrefix.size() + suffix.size() &&
         name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

std::vector<std::string> parts_of(std::string_view path) {
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  for (const char c : path) {
    if (c == '\n' || c == '\t' || c == '\0') return {};
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = path.find('/', start);
    const std::string_view part =
        path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return {};
    parts.emplace_back(part);
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

namespace {

std::string_view verb_word(PlanLine::Verb verb) {
  switch (verb) {
    case PlanLine::Verb::put: return "put";
    case PlanLine::Verb::create: return "create";
    case PlanLine::Verb::remove: return "remove";
  }
  return "remove";
}

constexpr unsigned kStatMask = STATX_TYPE | STATX_MODE | STATX_UID | STATX_GID | STATX_SIZE | STATX_MTIME | STATX_CTIME;

}  // namespace

std::string plan_text(const std::vector<PlanLine>& lines) {
  std::string text = std::string(kPlanHeader) + "\n";
  for (const PlanLine& line : lines) {
    if (line.places()) {
      text += fmt::format("{}\t{}\t{}\n", verb_word(line.verb), line.temp, line.path);
    } else {
      text += fmt::format("remove\t{}\n", line.path);
    }
  }
  return text;
}

std::optional<std::vector<PlanLine>> parse_plan(std::string_view text) {
  std::vector<PlanLine> out;
  bool header = true;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    if (end == std::string_view::npos) break;
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    if (header) {
      if (line != kPlanHeader) return std::nullopt;
      header = false;
      continue;
    }
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
      const std::size_t tab = line.find('\t', start);
      fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
      if (tab == std::string_view::npos) break;
      start = tab + 1;
    }
    PlanLine entry;
    const bool places = fields.size() == 3 && (fields[0] == "put" || fields[0] == "create") &&
                        of_shape(fields[1], kPartSuffix);
    const bool remove = fields.size() == 2 && fields[0] == "remove";
    entry.parts = parts_of(fields.back());
    if ((!places && !remove) || entry.parts.empty() || (remove && entry.parts.size() != 1)) continue;
    if (places) {
      entry.verb = fields[0] == "put" ? PlanLine::Verb::put : PlanLine::Verb::create;
      entry.temp = std::string(fields[1]);
    } else {
      entry.verb = PlanLine::Verb::remove;
    }
    entry.path = std::string(fields.back());
    out.push_back(std::move(entry));
  }
  if (header) return std::nullopt;
  return out;
}

int stat_at(int dir, const std::string& name, struct statx& out) {
  out = {};
  if (::statx(dir, name.c_str(), AT_SYMLINK_NOFOLLOW, kStatMask, &out) != 0) return errno;
  return 0;
}

int stat_fd(int fd, struct statx& out) {
  out = {};
  if (::statx(fd, "", AT_EMPTY_PATH, kStatMask, &out) != 0) return errno;
  return 0;
}

std::int64_t changed_ns(const struct statx& info) {
  return static_cast<std::int64_t>(info.stx_ctime.tv_sec) * 1'000'000'000 + info.stx_ctime.tv_nsec;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) (void)::flock(fd_, LOCK_UN);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) (void)::flock(fd_, LOCK_UN);
}

int FolderLock::take(int fd, const fs::path& folder, bool exclusive, std::chrono::steady_clock::time_point deadline) {
  const int how = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto attempt = [&]() {
    while (true) {
      if (::flock(fd, how) == 0) return 0;
      if (errno != EINTR) return errno;
    }
  };
  int code = attempt();
  if (code == 0) {
    fd_ = fd;
    return 0;
  }
  if (code != EWOULDBLOCK) {
    VLK_LOG_DEBUG("core", "{}: no lock on this file system ({}); gone on without it", log::path_str(folder),
                  system_reason(code));
    return 0;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now >= deadline) return EWOULDBLOCK;
  const auto seconds = std::chrono::ceil<std::chrono::seconds>(deadline - now).count();
  VLK_LOG_WARN("core", "another program is writing into {}; waiting for it, at most {} s", log::path_str(folder),
               seconds);
  const EndableWait endable;
  while (true) {
    // A signal (an interrupt, a request to end) ends the wait: one the program handles itself
    // interrupts the pause, one it leaves to the system is noted while the wait runs.
    if (EndableWait::ended() != 0) return EINTR;
    const struct timespec pause = {0, 20'000'000};
    if (::nanosleep(&pause, nullptr) != 0 && errno == EINTR) return EINTR;
    if (EndableWait::ended() != 0) return EINTR;
    code = attempt();
    if (code == 0) {
      fd_ = fd;
      return 0;
    }
    if (code != EWOULDBLOCK) return 0;
    if (std::chrono::steady_clock::now() >= deadline) return EWOULDBLOCK;
  }
}



// A file at a plan's name that holds no plan is named once for each folder and name while the
// program runs, however often the folder is read.
void tell_not_plans(const fs::path& folder, const std::vector<std::string>& names) {
  static std::mutex mutex;
  static std::set<std::string> told;
  for (const std::string& name : names) {
    const std::string key = (folder / name).native();
    {
      const std::lock_guard<std::mutex> hold(mutex);
      if (!told.insert(key).second) continue;
    }
    VLK_LOG_INFO("core", "{}: {} holds no plan of a write; passed over", log::path_str(folder),
                 log::untrusted(name, kShownName));
  }
}

namespace {

// Whether an entry of the given path below the open folder is there (never through a link).
bool there_below(int top, const std::vector<std::string>& parts) {
  int at = top;
  Fd held;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    Fd next(::openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return false;
    held = std::move(next);
    at = held.get();
  }
  struct statx info {};
  return stat_at(at, parts.back(), info) == 0;
}

}  // namespace

Holding judge_folder(const fs::path& folder, int top, const struct statx& top_info, const std::vector<Entry>& listed,
                     Judge judge) {
  Holding out;
  const uid_t me = ::geteuid();
  const uid_t owner_of_folder = top_info.stx_uid;
  // A reader follows its own user's plans, the folder owner's and root's (whom nobody else can
  // stand in for); a writer only its own user's, whose rights the finish acts with.
  const auto follows = [&](uid_t owner) {
    if (judge == Judge::writer) return owner == me;
    return owner == me || owner == owner_of_folder || owner == 0;
  };
  // A temporary file of a plan is its user's; root's are given to the folder's owner.
  const auto temp_of = [&](uid_t plan_owner, const struct statx& temp) {
    return S_ISREG(temp.stx_mode) && (temp.stx_uid == plan_owner || (plan_owner == 0 && temp.stx_uid == owner_of_folder));
  };
  // A temporary file of a write stopped before its plan that the writer may take away: its own
  // (for root also those given to the folder's owner).
  const auto own_temp = [&](const struct statx& temp) {
    return S_ISREG(temp.stx_mode) && (temp.stx_uid == me || (me == 0 && temp.stx_uid == owner_of_folder));
  };
  const auto refuse = [&](FolderState state, std::string reason, int code) {
    if (out.refusal) return;
    out.state = state;
    out.refusal = FileError(folder, "", std::move(reason), code);
  };
  const auto foreign = [&](const std::string& name, uid_t owner) {
    refuse(FolderState::foreign,
           fmt::format("{} is the plan of a write by another user (uid {}) that was stopped before all its files "
                       "took their names; that user's next write into the folder finishes it",
                       log::untrusted(name, kShownName), owner),
           EPERM);
  };

  std::vector<std::pair<std::int64_t, StoppedPlan>> found;
  for (const Entry& entry : listed) {
    if (!of_shape(entry.name, kPlanSuffix)) continue;
    struct statx info {};
    if (stat_at(top, entry.name, info) != 0) continue;  // gone
    if (!S_ISREG(info.stx_mode)) {
      out.not_plans.push_back(entry.name);
      continue;
    }
    std::string text;
    try {
      const ReadableFile file = open_for_reading_at(top, entry.name, folder / entry.name);
      const std::vector<std::uint8_t> bytes = read_all(file, kPlanLimit, folder / entry.name);
      text.assign(bytes.begin(), bytes.end());
    } catch (const FileError& e) {
      if (judge == Judge::writer && info.stx_uid == me) {
        out.unreadable_own.push_back(entry.name);
      } else if (judge == Judge::writer) {
        foreign(entry.name, info.stx_uid);
      } else {
        refuse(FolderState::unreadable,
               fmt::format("the plan {} of a write that was stopped before all its files took their names cannot be "
                           "read ({}); the next write into the folder by the user who made it clears it",
                           log::untrusted(entry.name, kShownName), e.reason()),
               e.code() != 0 ? e.code() : EIO);
      }
      continue;
    }
    std::optional<std::vector<PlanLine>> lines = parse_plan(text);
    if (!lines) {
      out.not_plans.push_back(entry.name);
      continue;
    }
    if (!follows(info.stx_uid)) {
      foreign(entry.name, info.stx_uid);
      continue;
    }
    StoppedPlan plan{entry.name, info.stx_uid, std::move(*lines)};
    for (PlanLine& line : plan.lines) {
      if (!line.places()) continue;
      // A temporary file that is not the plan's user's is none of the plan's: its own took its
      // name already (nobody else can take away a file of the plan's user in a sticky folder).
      struct statx temp {};
      if (stat_at(top, line.temp, temp) != 0 || !temp_of(plan.owner, temp)) line.temp.clear();
    }
    found.emplace_back(changed_ns(info), std::move(plan));
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second.name < b.second.name;
  });
  for (auto& [changed, plan] : found) out.plans.push_back(std::move(plan));

  // The temporary files that a followed plan still needs; every other one of the writer's own is
  // loose.
  std::set<std::string> needed;
  for (const StoppedPlan& plan : out.plans) {
    for (const PlanLine& line : plan.lines) {
      if (!line.temp.empty()) needed.insert(line.temp);
    }
  }
  if (judge == Judge::writer) {
    for (const Entry& entry : listed) {
      if (!of_shape(entry.name, kPartSuffix) || needed.contains(entry.name)) continue;
      struct statx info {};
      if (stat_at(top, entry.name, info) == 0 && own_temp(info)) out.loose.push_back(entry.name);
    }
  }
  if (out.refusal) return out;

  // The set as the plans will leave it, the older first and the newer over it.
  for (const StoppedPlan& plan : out.plans) {
    if (plan.done()) continue;
    for (const PlanLine& line : plan.lines) {
      if (line.places()) continue;
      out.removed.insert(line.path);
      out.puts.erase(line.path);
    }
    for (const PlanLine& line : plan.lines) {
      if (!line.places()) continue;
      const bool pending = !line.temp.empty();
      // A name that the write found free and that holds something now, while the write's file
      // waits: another program's file, which stays.
      if (!pending || (line.verb == PlanLine::Verb::create && there_below(top, line.parts))) {
        out.puts.erase(line.path);
        continue;
      }
      out.puts[line.path] = line.temp;
      if (line.parts.size() == 1) out.removed.erase(line.path);
    }
  }
  out.state = out.plans.empty() ? FolderState::whole : FolderState::stopped;
  return out;
}

}  // namespace vlk::files::detail
